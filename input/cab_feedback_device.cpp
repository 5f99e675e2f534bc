#include "input/cab_feedback_device.h"

#include "foundation/config.h"

cab_feedback_device FeedbackDevice;

void cab_feedback_device::set_mode(int kind, int port) {
    kind_ = kind;
    port_ = port;
}

void install_feedback_mode_hook() {
    SettingsHooks.feedback_set_mode = [](int kind, int port) { FeedbackDevice.set_mode(kind, port); };
}
