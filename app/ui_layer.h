#pragma once

#include "app/ui_panel.h"

#include <string>
#include <vector>

struct GLFWwindow;
struct texture_object;
class map_view;

// A mode's user-interface layer, drawn with the interface library at the end of
// every frame: its panels and the common elements (background picture, loading
// progress, tooltip, main menu, quit prompt, the map). The process-wide part
// (library set-up, event forwarding, cursor mode, the map view) is static.
// Labels come from the interface strings of the current language.
class ui_layer {
public:
    // With the "loadinglog" setting on, the log panel is listed for drawing.
    ui_layer();
    virtual ~ui_layer() = default;

    // Process-wide start-up with the main window: the library, its font, style and
    // back-ends, the map view with "map.enabled"; opens the first interface frame,
    // so any code may add windows during the simulation frame. Always true.
    static bool init(GLFWwindow *window);
    // Ends the open frame, then the back-ends and the library; the map view stays.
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
    // Null without "map.enabled" or before init.
    static map_view *map();

    // Presses only: Tab (the map), Print Screen, F9 (the log panel) and F10 (the
    // quit prompt) are always taken; with the prompt open Y closes the program
    // and N the prompt. True when the key was taken.
    virtual bool handle_key(int key, int action);
    virtual bool handle_cursor_move(double x, double y) { return false; }
    virtual bool handle_mouse_button(int button, int action) { return false; }
    // Each listed panel's refresh, in order.
    virtual void refresh();

    // Draws the whole layer, hands the frame to the GL back-end and opens the next one.
    void render();
    // Both in percent.
    void set_progress(float progress, float subprogress);
    // An empty name, or one that names no texture, leaves no background.
    void set_background(const std::string &texture_name);
    // Derived layers rebuild the list.
    void clear_panels() { m_panels.clear(); }

    float progress() const { return m_progress; }
    float subprogress() const { return m_subprogress; }
    bool quit_prompt_open() const { return m_quit_active; }
    const std::vector<ui_panel *> &panels() const { return m_panels; }

    ui_log_panel m_logpanel{"Log", true};
    std::string m_progresstext;
    std::string m_tooltip;

protected:
    // The main menu's menus.
    virtual void fill_menu();
    virtual void draw_extra_windows() {}
    // Asks the main window to close; the main loop then ends.
    static void request_close();

    float m_progress = 0.0f; // 0..1
    float m_subprogress = 0.0f;
    int m_background = 0;    // texture handle, 0 = none
    // Drawn in this order; not owned.
    std::vector<ui_panel *> m_panels;
    bool m_quit_active = false;

private:
    void render_background();
    void render_progress();
    void render_tooltip();
    void render_menu();
    void render_quit_prompt();

    texture_object *m_background_record = nullptr;
};
