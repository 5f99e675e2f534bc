#pragma once

// Where the gamepad's state comes from: the window system's first joystick, or a
// test's script. Pointers stay valid until the next call on the source.
class joystick_source {
public:
    virtual ~joystick_source() = default;

    // The connected pad's name; null when there is none.
    virtual const char *name() = 0;
    // Axis values in -1..1 and button states (non-zero pressed), with their
    // number in count; null (count 0) when the pad is gone.
    virtual const float *axes(int &count) = 0;
    virtual const unsigned char *buttons(int &count) = 0;
};
