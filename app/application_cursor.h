#pragma once

#include "input/mouse_services.h"

// The main window's pointer, through the application's window services.
class application_cursor : public mouse_cursor {
public:
    void query_position(double &x, double &y) override;
    void move(double x, double y) override;
    void set_mode(int mode) override;
};
