#include "app/ui_layer.h"

#include "foundation/config.h"

#include <GLFW/glfw3.h>

namespace {

GLFWwindow *MainWindow = nullptr;

} // namespace

bool ui_layer::init(GLFWwindow *window) {
    MainWindow = window;
    // not yet built: the interface library, its fonts, style and back-ends, and the map view.
    return true;
}

void ui_layer::shut_down() {
    // not yet built: nothing of the interface library was made.
    MainWindow = nullptr;
}

bool ui_layer::key_callback(int key, int scancode, int action, int modifiers) {
    // not yet built: the interface library never wants the keyboard yet.
    return false;
}

bool ui_layer::char_callback(unsigned int codepoint) {
    // not yet built: no text input.
    return false;
}

bool ui_layer::mouse_button_callback(int button, int action, int modifiers) {
    // not yet built: the interface library never wants the mouse yet.
    return false;
}

bool ui_layer::scroll_callback(double x_offset, double y_offset) {
    // not yet built: the interface library never wants the mouse yet.
    return false;
}

void ui_layer::set_cursor_mode(int mode) {
    if (MainWindow != nullptr) {
        glfwSetInputMode(MainWindow, GLFW_CURSOR, mode);
    }
    Global.cursor_usable = mode != GLFW_CURSOR_DISABLED;
}

bool ui_layer::handle_key(int key, int action) {
    // not yet built: the map, screenshot, log and quit keys.
    return false;
}

void ui_layer::refresh() {
    // not yet built: no panels.
}

void ui_layer::render() {
    // not yet built: background, progress window, panels, menu and quit prompt.
}

void ui_layer::set_progress(float progress, float subprogress) {
    m_progress = progress * 0.01f;
    m_subprogress = subprogress * 0.01f;
}

void ui_layer::set_background(const std::string &texture_name) {
    // not yet built: textures cannot be loaded yet.
}

void ui_layer::fill_menu() {
    // not yet built: the main menu.
}
