#pragma once

#include "app/application_mode.h"
#include "render/python_taskqueue.h"

#include <glm/vec2.hpp>

#include <array>
#include <deque>
#include <memory>
#include <stack>
#include <string>
#include <vector>

struct GLFWwindow;

// The application: start-up, the main loop over the mode stack, the window
// services and shut-down. One global instance, never destroyed.
class simulator_app {
public:
    // Runs the start-up steps in order and stops at the first that fails: 0 when
    // all succeeded, -1 otherwise (the reason is already logged or printed).
    int start_up(int argc, char *argv[]);
    // Until the main window is asked to close, the mode stack is empty, or a
    // mode's frame step or the renderer's frame returns false. Returns 0.
    int main_loop();
    // One iteration of the main loop; false when the loop would end before or in it.
    bool run_frame();
    // Takes down whatever start-up made, coping with anything missing.
    void shut_down();

    // The "-s" and "-v" values as given (the settings record holds them lower-cased),
    // else the settings.
    const std::string &scenario_to_open() const;
    const std::string &vehicle_to_drive() const;

    // The program ends with the start-up failure's exit code once the loop is
    // over (the scenario could not be loaded).
    void mark_failed() { failed_ = true; }
    bool failed() const { return failed_; }

    // True when start-up stopped at an argument it does not know.
    bool command_line_refused() const { return command_line_refused_; }

    // Start-up steps, in their order.
    int install_crash_filter();
    int reset_log_files();
    int read_settings_and_command_line(int argc, char *argv[]);
    int init_locale();
    int create_main_window();
    int init_graphics();
    int install_callbacks();
    int init_audio();
    int create_modes();
    // The second half of create_modes: each mode's set-up in slot order, stopping
    // at the first that fails (-1), then the scenario loader is pushed.
    int set_up_modes();

    // An index outside 0..2 gives false and changes nothing; otherwise the mode
    // is activated, then pushed.
    bool stack_mode(int index);
    // False on an empty stack; otherwise the top mode is deactivated and popped.
    // The mode below is not activated again.
    bool unstack_mode();
    // The current mode's index; the stack must not be empty.
    int top_mode_index() const { return mode_stack_.top(); }
    bool mode_stack_empty() const { return mode_stack_.empty(); }

    // Index 0 and up: that window, or null past the end (0 is the main window).
    // A negative index makes a hidden 1 x 1 window "vk38helper" whose context shares
    // objects with the main window; null when it cannot be made. Main thread only.
    GLFWwindow *window_at(int index);
    void set_window_title(const std::string &title);
    // In the main window's pixels; (0, 0) before the window exists.
    glm::dvec2 cursor_position() const;
    // The main window must exist.
    void query_cursor_position(double &x, double &y) const;
    void move_cursor(double x, double y);
    // GLFW_CURSOR_NORMAL, _HIDDEN or _DISABLED.
    void set_cursor_mode(int mode);
    // Both in percent, to the current mode's layer.
    void show_progress(float progress, float subprogress);
    // The current mode's layer; the renderer calls it at the end of its colour pass.
    void draw_mode_ui();
    // Taken after the frame's buffers were swapped.
    void request_screenshot() { screenshot_requested_ = true; }
    bool screenshot_requested() const { return screenshot_requested_; }
    bool queue_python_task(const std::string &renderer, PyObject *input, int target);
    void lock_python();
    void unlock_python();

    // Window events, in from the callbacks: the interface first, then the current mode.
    void on_key(int key, int scancode, int action, int modifiers);
    void on_char(unsigned int codepoint);
    void on_mouse_button(int button, int action, int modifiers);
    void on_scroll(double x_offset, double y_offset);
    void on_cursor_pos(double x, double y);
    // Sets or clears pause bit 4 when "inactivepause" is on.
    void on_focus(bool focused);
    // Keeps "width", "height" and "heightbase" and the viewport; a 0 x 0 framebuffer
    // (a minimised window) keeps the last size.
    void on_framebuffer_resize(int width, int height);

    // The modes in their slots; empty until create_modes. Tests place modes of their own.
    std::array<std::shared_ptr<application_mode>, mode_index::count> m_modes;

private:
    void write_banner();
    void close_on_signal();

    bool screenshot_requested_ = false;
    std::stack<int, std::deque<int>> mode_stack_;
    // Held apart: its threads and locks cannot move with the application record.
    std::unique_ptr<python_taskqueue> m_taskqueue = std::make_unique<python_taskqueue>();
    // Element 0 is the main window, then the hidden helper windows.
    std::vector<GLFWwindow *> m_windows;
    bool glfw_started_ = false;
    bool command_line_refused_ = false;
    bool failed_ = false;
    std::string scenario_as_given_;
    std::string vehicle_as_given_;
    std::string program_name_{"vk38"};
};

// The application object, built before the entry point like the other globals.
extern simulator_app Application;

// The usage line for an unknown command line argument, without its line end.
std::string usage_text(const std::string &program_name);

// Value of the pause bit set while the window has lost the focus.
constexpr unsigned focus_pause_bit = 4;
