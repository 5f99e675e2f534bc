/*
 * Passes pick requests on to the global renderer and reads the keyboard repeat rate over a
 * short-lived X connection of its own.
 */
#include "input/mouse_services.h"

#include "render/renderer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>

void renderer_pick_source::queue_control_pick(std::function<void(const TSubModel *)> answer) {
    GfxRenderer.queue_control_pick(std::move(answer));
}

void renderer_pick_source::queue_node_pick(std::function<void(scene::basic_node *)> answer) {
    GfxRenderer.queue_node_pick(std::move(answer));
}

double system_repeat_interval() {
    constexpr double fastest = 0.04;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return fastest;
    }
    unsigned delay_ms = 0;
    unsigned interval_ms = 0;
    const bool read = XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay_ms, &interval_ms) == True;
    // Closed before the result is tested, so a failed query does not leak the connection.
    XCloseDisplay(display);
    if (!read) {
        return fastest;
    }
    // 30 ms becomes 0.04 s and 700 ms becomes 0.5 s.
    return std::clamp(interval_ms / 1000.0, fastest, 0.5);
}
