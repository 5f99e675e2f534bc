/*
 * Hands pointer queries, moves and mode changes straight to the shared Application object and
 * keeps no state of its own.
 */
#include "app/application_cursor.h"

#include "app/simulator_app.h"

void application_cursor::query_position(double &x, double &y) {
    const glm::dvec2 position = Application.cursor_position();
    x = position.x;
    y = position.y;
}

void application_cursor::move(double x, double y) {
    Application.move_cursor(x, y);
}

void application_cursor::set_mode(int mode) {
    Application.set_cursor_mode(mode);
}
