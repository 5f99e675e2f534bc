#pragma once

#include "foundation/command.h"
#include "foundation/command_queue.h"

class TDriverCab;
class mouse_cursor;

// One of the four "set" levers moved with the pointer. The lever's travel is a
// vertical band of 0.75 H centred at 0.5 x span below the middle (H the main
// window's height): down raises a brake lever towards 1, up raises a controller
// towards its top position. The pointer is captured while the drag runs and put
// back where it stood when it ends.
class mouse_lever_drag {
public:
    // mastercontrollerset, secondcontrollerset (the cab's controlled vehicle),
    // independentbrakeset, trainbrakeset (its occupied vehicle). Refused (false,
    // no drag) without a cab or vehicle, for a lever with no positions and for a
    // train brake handle whose lowest and highest positions are the same.
    bool start(input_command command, const TDriverCab *cab, mouse_cursor &cursor);
    // The lever value at pointer height y, posted as parameter 1 with a press.
    void follow_pointer(double y, const command_dispatcher &dispatcher);
    void release(mouse_cursor &cursor);

    bool running() const { return command != -1; }

    // -1 while no drag runs.
    int command = -1;
    double value = 0.0;
    // Positions of a notched lever; 1 for a continuous one.
    double range = 0.0;
    bool continuous = false;
    double saved_x = 0.0;
    double saved_y = 0.0;
};

// The lever band in the main window's pixels.
struct lever_band {
    double span;
    double bottom;
    double top;
};
lever_band current_lever_band();
