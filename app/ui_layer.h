#pragma once

#include <string>

struct GLFWwindow;

// A mode's user-interface layer, drawn with the interface library at the end of
// every frame. The process-wide part (library set-up, event forwarding, cursor
// mode) is static.
class ui_layer {
public:
    virtual ~ui_layer() = default;

    // Process-wide start-up with the main window; always true.
    static bool init(GLFWwindow *window);
    static void shut_down();
    // Each hands the event to the interface library; true when the library wants
    // the keyboard (key, character) or the mouse (button, scroll): the event is consumed.
    static bool key_callback(int key, int scancode, int action, int modifiers);
    static bool char_callback(unsigned int codepoint);
    static bool mouse_button_callback(int button, int action, int modifiers);
    static bool scroll_callback(double x_offset, double y_offset);
    // The main window's cursor mode (GLFW_CURSOR_NORMAL, _HIDDEN or _DISABLED);
    // the cursor is usable in every mode but the disabled one.
    static void set_cursor_mode(int mode);

    virtual bool handle_key(int key, int action);
    virtual bool handle_cursor_move(double x, double y) { return false; }
    virtual bool handle_mouse_button(int button, int action) { return false; }
    virtual void refresh();

    // Draws the whole layer.
    void render();
    // Both in percent.
    void set_progress(float progress, float subprogress);
    void set_background(const std::string &texture_name);

    float progress() const { return m_progress; }
    float subprogress() const { return m_subprogress; }

    std::string m_progresstext;

protected:
    virtual void fill_menu();
    virtual void draw_extra_windows() {}

    float m_progress = 0.0f; // 0..1
    float m_subprogress = 0.0f;
    bool m_quit_active = false;
};
