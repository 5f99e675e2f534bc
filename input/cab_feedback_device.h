#pragma once

// Cab feedback hardware (indicator lights and gauges driven from the cab).
// The settings give it its kind and port; the device itself is set up later
// at start-up from what was stored.
class cab_feedback_device {
public:
    // Only stores the two values; nothing is opened here.
    void set_mode(int kind, int port);

    int kind() const { return kind_; }
    int port() const { return port_; }

private:
    int kind_ = 0;
    int port_ = 0;
};

extern cab_feedback_device FeedbackDevice;

// Lets the settings reader hand "feedbackmode" and "feedbackport" to the device.
void install_feedback_mode_hook();
