#pragma once

#include <functional>

class TSubModel;
namespace scene {
class basic_node;
}

// What the mouse needs of the application's window: the pointer's place in the
// main window's pixels and its mode (GLFW_CURSOR_NORMAL, _HIDDEN or _DISABLED).
class mouse_cursor {
public:
    virtual ~mouse_cursor() = default;
    virtual void query_position(double &x, double &y) = 0;
    virtual void move(double x, double y) = 0;
    virtual void set_mode(int mode) = 0;
};

// The renderer's pick requests; each answer comes in a later frame, on the main
// thread, with the item under the pointer or null.
class mouse_pick_source {
public:
    virtual ~mouse_pick_source() = default;
    virtual void queue_control_pick(std::function<void(const TSubModel *)> answer) = 0;
    virtual void queue_node_pick(std::function<void(scene::basic_node *)> answer) = 0;
};

// The global renderer's requests.
class renderer_pick_source : public mouse_pick_source {
public:
    void queue_control_pick(std::function<void(const TSubModel *)> answer) override;
    void queue_node_pick(std::function<void(scene::basic_node *)> answer) override;
};

// The X server's keyboard auto-repeat interval in seconds, within 0.04..0.5;
// 0.04 without a display.
double system_repeat_interval();
