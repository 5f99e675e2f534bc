#include "app/simulator_app.h"

#include "app/ui_layer.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "input/companion_link.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "render/texture_window.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <csignal>

namespace {

// Set by SIGINT and SIGTERM: the terminal's and the session's way of asking the
// window to close. The main loop turns it into a close request.
volatile std::sig_atomic_t CloseSignalled = 0;

void on_close_signal(int) {
    CloseSignalled = 1;
}

} // namespace

void simulator_app::close_on_signal() {
    struct sigaction action{};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int simulator_app::main_loop() {
    while (run_frame()) {
    }
    return 0;
}

// The order is the frame's: input first, then the mode's step, the frame drawn
// and shown, then what must follow the shown frame.
bool simulator_app::run_frame() {
    if (m_windows.empty()) {
        return false;
    }
    GLFWwindow *window = m_windows.front();
    if (CloseSignalled != 0) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    if (glfwWindowShouldClose(window) == GLFW_TRUE || mode_stack_.empty()) {
        return false;
    }
    frame_timer::frame_total_timer.start();
    glfwPollEvents();
    // Companion records are window messages: handled with the window's own, between frames.
    companion_link::poll();
    // Render threads cannot resize their windows themselves.
    texture_window::apply_requested_sizes();
    if (mode_stack_.empty() || !m_modes[mode_stack_.top()]->step_frame()) {
        return false;
    }
    if (!GfxRenderer.render_frame()) {
        return false;
    }
    // Before the swap: the back buffer is undefined after it.
    if (screenshot_requested_) {
        screenshot_requested_ = false;
        capture_screenshot();
    }
    GfxRenderer.present_frame();
    if (mode_stack_.empty()) {
        return false;
    }
    // The mode on top now, which may not be the one stepped above.
    m_modes[mode_stack_.top()]->after_event_poll();
    CommandQueue.repeat_held_commands();
    frame_timer::frame_total_timer.stop();
    return true;
}

bool simulator_app::stack_mode(int index) {
    if (index < 0 || index >= mode_index::count || m_modes[index] == nullptr) {
        return false;
    }
    m_modes[index]->activate();
    mode_stack_.push(index);
    return true;
}

bool simulator_app::unstack_mode() {
    if (mode_stack_.empty()) {
        return false;
    }
    m_modes[mode_stack_.top()]->deactivate();
    mode_stack_.pop();
    return true;
}

GLFWwindow *simulator_app::window_at(int index) {
    if (index >= 0) {
        return static_cast<std::size_t>(index) < m_windows.size() ? m_windows[index] : nullptr;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow *helper = glfwCreateWindow(1, 1, "vk38helper", nullptr, m_windows.empty() ? nullptr : m_windows.front());
    if (helper != nullptr) {
        m_windows.push_back(helper);
    }
    return helper;
}

void simulator_app::set_window_title(const std::string &title) {
    if (!m_windows.empty()) {
        glfwSetWindowTitle(m_windows.front(), title.c_str());
    }
}

glm::dvec2 simulator_app::cursor_position() const {
    glm::dvec2 position{0.0, 0.0};
    if (!m_windows.empty()) {
        glfwGetCursorPos(m_windows.front(), &position.x, &position.y);
    }
    return position;
}

void simulator_app::query_cursor_position(double &x, double &y) const {
    glfwGetCursorPos(m_windows.front(), &x, &y);
}

void simulator_app::move_cursor(double x, double y) {
    if (!m_windows.empty()) {
        glfwSetCursorPos(m_windows.front(), x, y);
    }
}

void simulator_app::set_cursor_mode(int mode) {
    ui_layer::set_cursor_mode(mode);
}

void simulator_app::show_progress(float progress, float subprogress) {
    if (!mode_stack_.empty() && m_modes[mode_stack_.top()]->m_userinterface != nullptr) {
        m_modes[mode_stack_.top()]->m_userinterface->set_progress(progress, subprogress);
    }
}

void simulator_app::draw_mode_ui() {
    if (!mode_stack_.empty() && m_modes[mode_stack_.top()]->m_userinterface != nullptr) {
        m_modes[mode_stack_.top()]->m_userinterface->render();
    }
}

bool simulator_app::queue_python_task(const std::string &renderer, PyObject *input, int target) {
    return m_taskqueue->queue_task(renderer, input, target);
}

void simulator_app::lock_python() {
    m_taskqueue->lock_interpreter();
}

void simulator_app::unlock_python() {
    m_taskqueue->release_interpreter();
}

void simulator_app::on_key(int key, int scancode, int action, int modifiers) {
    if (ui_layer::key_callback(key, scancode, action, modifiers) || mode_stack_.empty()) {
        return;
    }
    m_modes[mode_stack_.top()]->handle_key(key, scancode, action, modifiers);
}

void simulator_app::on_char(unsigned int codepoint) {
    ui_layer::char_callback(codepoint);
}

void simulator_app::on_mouse_button(int button, int action, int modifiers) {
    if (ui_layer::mouse_button_callback(button, action, modifiers) || mode_stack_.empty()) {
        return;
    }
    m_modes[mode_stack_.top()]->handle_mouse_button(button, action, modifiers);
}

void simulator_app::on_scroll(double x_offset, double y_offset) {
    if (ui_layer::scroll_callback(x_offset, y_offset) || mode_stack_.empty()) {
        return;
    }
    m_modes[mode_stack_.top()]->handle_scroll(x_offset, y_offset);
}

void simulator_app::on_cursor_pos(double x, double y) {
    // The interface reads the cursor itself every frame.
    if (!mode_stack_.empty()) {
        m_modes[mode_stack_.top()]->handle_cursor_move(x, y);
    }
}

void simulator_app::on_focus(bool focused) {
    if (!Global.inactive_pause) {
        return;
    }
    if (focused) {
        Global.pause_flags &= ~focus_pause_bit;
    } else {
        Global.pause_flags |= focus_pause_bit;
    }
}

// A minimised window reports 0 x 0; keeping the last size spares every reader of
// "width" and "height" a zero-sized view and a division by zero.
void simulator_app::on_framebuffer_resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    Global.window_width = width;
    Global.window_height = height;
    Global.height_base = std::max(static_cast<float>(height) / 768.0f, 0.5f);
    glViewport(0, 0, width, height);
}
