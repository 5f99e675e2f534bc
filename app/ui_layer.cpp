/*
 * Runs the interface library on the main window and draws the layer's panels, menu, prompts and
 * background with it. init creates the library context and opens a first frame; render fills the
 * open frame, draws it and opens the next, so a frame is open between calls until shut_down ends
 * it. The input callbacks pass events to the library and report whether it claims them, while
 * handle_key serves the layer's own keys. The window, the library state and the map are file-wide,
 * shared by all layers; panels, progress, background and quit prompt belong to each layer.
 */
#include "app/ui_layer.h"

#include "app/imgui_backends/imgui_impl_glfw.h"
#include "app/imgui_backends/imgui_impl_opengl3.h"
#include "app/simulator_app.h"
#include "app/ui_strings.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "model/texture_object.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/map_view.h"
#include "render/renderer.h"
#include "simulation/world_state.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// Not owned: init stores it and shut_down clears it. It is null outside that span, so
// request_close and set_cursor_mode check it first.
GLFWwindow *MainWindow = nullptr;
// Points into the library context and is valid only as long as that is; the callbacks read it only
// after checking BackendsReady.
ImGuiIO *InterfaceIO = nullptr;
// Set by init: the frame goes through the back-ends. Without them (tests that
// make a library context of their own) the layer still builds its frames.
bool BackendsReady = false;
// Stays empty when the map is disabled in the configuration, so each use checks it first.
std::unique_ptr<map_view> Map;
// The "Logging to log.txt" item: takes bit 0 of "debuglog" the first time the menu opens.
bool LogToFile = false;
bool LogToFileTaken = false;

// These are GLFW's key codes, the numbering in which key events arrive.
constexpr int key_y = 89;
constexpr int key_n = 78;
constexpr int key_tab = 258;
constexpr int key_print_screen = 283;
constexpr int key_f9 = 298;
constexpr int key_f10 = 299;

// Polish needs Latin Extended-A beside Latin-1.
constexpr ImWchar glyph_ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0};
constexpr float font_size_px = 13.0f;
constexpr const char *data_font = "fonts/dejavusansmono.ttf";
constexpr float progress_bar_width = 300.0f;
constexpr const char *system_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

void add_font(ImGuiIO &io) {
    // The library asserts on a file it cannot read, so the candidates are checked first.
    for (const char *path : {data_font, system_font}) {
        // With an error code the check returns false for a path it cannot examine, where the plain
        // form would throw, and the next candidate is tried.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            if (io.Fonts->AddFontFromFileTTF(path, font_size_px, nullptr, glyph_ranges) != nullptr) {
                return;
            }
        }
    }
    write_log("Bad file: no interface font \"" + std::string(data_font) + "\" or \"" + system_font +
              "\", the interface uses the library's own font");
    io.Fonts->AddFontDefault();
}

// The application's query when the layer runs on its main window; tests give the
// layer a window of their own.
void query_cursor(double &x, double &y) {
    // Index 0 only looks up the first window and gives null when there is none; a negative index
    // would create a helper window.
    if (Application.window_at(0) == MainWindow) {
        Application.query_cursor_position(x, y);
    } else {
        glfwGetCursorPos(MainWindow, &x, &y);
    }
}

// Translated title + "###" + identity, so the window keeps its place when the
// title changes; one buffer, so a frame allocates nothing once warmed up.
const char *window_label(std::size_t entry, const char *identity) {
    // The returned pointer refers to this shared buffer and holds only until the next call, so it
    // must be used at once.
    static std::string label;
    label.assign(ui_string(entry));
    label.append("###");
    label.append(identity);
    return label.c_str();
}

// The back-ends go first because they hand the library the window size, the time and the input
// that NewFrame works with.
void open_frame() {
    if (BackendsReady) {
        ImGui_ImplVk38OpenGL3_NewFrame();
        ImGui_ImplVk38Glfw_NewFrame();
    }
    ImGui::NewFrame();
}

} // namespace

// Only sets the window's close flag. The application's run_frame finds it at the start of its next
// frame and ends the main loop.
void ui_layer::request_close() {
    if (MainWindow != nullptr) {
        glfwSetWindowShouldClose(MainWindow, GLFW_TRUE);
    }
}

// The list holds plain pointers, here to a member of the layer itself, so a panel must live as
// long as it is listed. F9 flips the log panel's open flag whether or not it is listed.
ui_layer::ui_layer() {
    if (Global.loading_log) {
        m_panels.push_back(&m_logpanel);
    }
    m_logpanel.size = {700, 400};
}

// The order matters: the context must exist before its IO is read, and the font is added before
// the first frame is opened at the end.
bool ui_layer::init(GLFWwindow *window) {
    MainWindow = window;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    InterfaceIO = &ImGui::GetIO();
    add_font(*InterfaceIO);
    if (Global.map_enabled) {
        Map = std::make_unique<map_view>();
    }
    ImGui::StyleColorsClassic();
    ImGui_ImplVk38Glfw_InitForOpenGL(window, query_cursor);
    // GLSL ES has no default float precision in fragment shaders, so that header has to state one.
    ImGui_ImplVk38OpenGL3_Init(Global.use_gles ? "#version 300 es\nprecision highp float;" : "#version 330 core");
    BackendsReady = true;
    open_frame();
    return true;
}

// Without a context there is nothing to take down but the window pointer. Otherwise the frame left
// open by init or render is ended first, and the back-ends go before the context they are attached
// to.
void ui_layer::shut_down() {
    if (ImGui::GetCurrentContext() == nullptr) {
        MainWindow = nullptr;
        return;
    }
    ImGui::EndFrame();
    if (BackendsReady) {
        ImGui_ImplVk38OpenGL3_Shutdown();
        ImGui_ImplVk38Glfw_Shutdown();
        BackendsReady = false;
    }
    ImGui::DestroyContext();
    InterfaceIO = nullptr;
    MainWindow = nullptr;
}

bool ui_layer::key_callback(int key, int scancode, int action, int modifiers) {
    if (!BackendsReady) {
        return false;
    }
    ImGui_ImplVk38Glfw_KeyCallback(MainWindow, key, scancode, action, modifiers);
    // True makes the application keep the key from the current mode. The library settles this wish
    // when a frame is opened, so the answer dates from the latest open_frame.
    return InterfaceIO->WantCaptureKeyboard;
}

bool ui_layer::char_callback(unsigned int codepoint) {
    if (!BackendsReady) {
        return false;
    }
    ImGui_ImplVk38Glfw_CharCallback(MainWindow, codepoint);
    return InterfaceIO->WantCaptureKeyboard;
}

bool ui_layer::mouse_button_callback(int button, int action, int modifiers) {
    if (!BackendsReady) {
        return false;
    }
    ImGui_ImplVk38Glfw_MouseButtonCallback(MainWindow, button, action, modifiers);
    return InterfaceIO->WantCaptureMouse;
}

bool ui_layer::scroll_callback(double x_offset, double y_offset) {
    if (!BackendsReady) {
        return false;
    }
    ImGui_ImplVk38Glfw_ScrollCallback(MainWindow, x_offset, y_offset);
    return InterfaceIO->WantCaptureMouse;
}

void ui_layer::set_cursor_mode(int mode) {
    if (MainWindow != nullptr) {
        glfwSetInputMode(MainWindow, GLFW_CURSOR, mode);
    }
    // Set even without a window. A cursor that is merely hidden still counts as usable; only a
    // disabled one turns off the tooltip and the menu's opening at the top edge.
    Global.cursor_usable = mode != GLFW_CURSOR_DISABLED;
}

// Null before init and when the map is disabled; the layer's code keeps ownership.
map_view *ui_layer::map() {
    return Map.get();
}

// Returns true when the key is used up. Releases and repeats are not, so holding F10 does not make
// the prompt flicker.
bool ui_layer::handle_key(int key, int action) {
    if (action != GLFW_PRESS) {
        return false;
    }
    switch (key) {
    case key_tab:
        if (Map) {
            Map->toggle();
        }
        // Tab is used up even when there is no map to toggle.
        return true;
    case key_print_screen: Application.request_screenshot(); return true;
    case key_f9: m_logpanel.is_open = !m_logpanel.is_open; return true;
    case key_f10: m_quit_active = !m_quit_active; return true;
    default: break;
    }
    // Y and N mean an answer only while the quit prompt is up; otherwise they are left to the
    // caller.
    if (!m_quit_active) {
        return false;
    }
    if (key == key_y) {
        request_close();
        return true;
    }
    if (key == key_n) {
        m_quit_active = false;
        return true;
    }
    return false;
}

void ui_layer::refresh() {
    for (ui_panel *panel : m_panels) {
        panel->refresh();
    }
}

// Takes percentages and stores fractions, as the progress bar expects: 50 becomes 0.5. Two zeros
// hide the progress window, and a non-zero main value hides the menu.
void ui_layer::set_progress(float progress, float subprogress) {
    m_progress = progress * 0.01f;
    m_subprogress = subprogress * 0.01f;
}

void ui_layer::set_background(const std::string &texture_name) {
    // Cleared first, so an empty name or a texture that is not found leaves no background rather
    // than the old one.
    m_background = 0;
    m_background_record = nullptr;
    if (texture_name.empty()) {
        return;
    }
    m_background = GfxRenderer.texture_by_name(texture_name, true, GL_SRGB_ALPHA);
    if (m_background != 0) {
        // The address is kept across frames, so the renderer's record must stay in place while
        // this background is set.
        m_background_record = &GfxRenderer.texture_record(m_background);
    }
}

// The order is the drawing order: later windows lie over earlier ones.
void ui_layer::render() {
    // Before init (renderer tests that draw a mode's layer) there is no frame to build.
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    frame_timer::section_timer &stopwatch = frame_timer::render_pass_timers[frame_timer::stopwatch::ui];
    stopwatch.start();
    render_background();
    render_progress();
    for (ui_panel *panel : m_panels) {
        panel->draw();
    }
    render_tooltip();
    render_menu();
    render_quit_prompt();
    // The map draws from the world's region, so it waits until the world is ready.
    if (Map && simulation::World.ready) {
        Map->render(simulation::World.region);
    }
    draw_extra_windows();
    // The library's draw binds its own buffers; a bound array buffer of the
    // renderer would be saved and restored around it for nothing.
    if (BackendsReady) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ImGui::Render();
    // The time covers building the frame; sending its draw data to OpenGL comes after and is not
    // counted.
    stopwatch.stop();
    if (BackendsReady) {
        ImGui_ImplVk38OpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    // Opens the next frame at once; the next render and shut_down both rely on finding one open.
    open_frame();
}

void ui_layer::render_background() {
    if (m_background == 0 || m_background_record == nullptr) {
        return;
    }
    // The GL object is created when the picture is first needed; if that fails, no background is
    // drawn.
    if (m_background_record->gl_name == texture_no_gl_name && !m_background_record->create_gl_object()) {
        return;
    }
    const ImGuiIO &io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // Without padding and border the picture reaches the window's edges. Both settings are popped
    // after End, and the early returns stand before the pushes, so the style stack stays balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("Logo", nullptr, flags)) {
        // Texture rows are stored bottom first: (0, 1) at the top left shows the picture upright.
        const auto texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m_background_record->gl_name));
        ImGui::Image(texture, io.DisplaySize, ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void ui_layer::render_progress() {
    if (m_progress == 0.0f && m_subprogress == 0.0f) {
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(50.0f, 50.0f));
    // Title bar and two bars, given at once: a window left to fit itself would
    // stay hidden in the first frame it appears, the first progress report.
    const ImGuiStyle &style = ImGui::GetStyle();
    const float bar_height = ImGui::GetFrameHeight();
    // With the library's default style and a 13 px font a bar is 13 + 2 x 3 = 19 high, so the
    // window gets 3 x 19 + 2 x 8 + 4 = 77 in height and 300 + 2 x 8 = 316 in width.
    ImGui::SetNextWindowSize(ImVec2(progress_bar_width + 2.0f * style.WindowPadding.x,
                                    3.0f * bar_height + 2.0f * style.WindowPadding.y + style.ItemSpacing.y),
                             ImGuiCond_Appearing);
    if (ImGui::Begin(window_label(ui_text::loading, "Loading"), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        // A null text lets the library write the percentage itself; the empty string on the second
        // bar suppresses it.
        ImGui::ProgressBar(m_progress, ImVec2(progress_bar_width, 0.0f),
                           m_progresstext.empty() ? nullptr : m_progresstext.c_str());
        ImGui::ProgressBar(m_subprogress, ImVec2(progress_bar_width, 0.0f), "");
    }
    ImGui::End();
}

void ui_layer::render_tooltip() {
    if (Global.cursor_usable && !m_tooltip.empty()) {
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        ImGui::SetTooltip("%s", m_tooltip.c_str());
    }
}

void ui_layer::render_menu() {
    const ImGuiIO &io = ImGui::GetIO();
    // The library reports a far negative position when there is no mouse, which the lower bound
    // rules out.
    const bool near_top = Global.cursor_usable && io.MousePos.y >= 0.0f && io.MousePos.y < 50.0f;
    // The wish for the mouse keeps the bar while the cursor is in an open menu below the top 50
    // pixels.
    if (!((near_top || io.WantCaptureMouse) && m_progress == 0.0f)) {
        return;
    }
    // Unlike End for windows, EndMainMenuBar and EndMenu may be called only when their Begin
    // returned true.
    if (ImGui::BeginMainMenuBar()) {
        fill_menu();
        ImGui::EndMainMenuBar();
    }
}

void ui_layer::fill_menu() {
    if (ImGui::BeginMenu(ui_string(ui_text::menu_general).c_str())) {
        ImGui::MenuItem(ui_string(ui_text::menu_debug_mode).c_str(), nullptr, &DebugModeFlag);
        ImGui::MenuItem(ui_string(ui_text::menu_quit).c_str(), "F10", &m_quit_active);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(ui_string(ui_text::menu_tools).c_str())) {
        if (!LogToFileTaken) {
            LogToFile = (Global.debug_log & 1) != 0;
            LogToFileTaken = true;
        }
        ImGui::MenuItem(ui_string(ui_text::menu_logging).c_str(), nullptr, &LogToFile);
        // Rewritten in each frame the menu is open, so the item's state overrides bit 0 while the
        // other bits stay: 6 becomes 7 when ticked and 6 again when not.
        Global.debug_log = LogToFile ? (Global.debug_log | 1) : (Global.debug_log & ~1);
        if (ImGui::MenuItem(ui_string(ui_text::menu_screenshot).c_str(), "PrtScr")) {
            Application.request_screenshot();
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(ui_string(ui_text::menu_windows).c_str())) {
        ImGui::MenuItem(ui_string(ui_text::menu_log).c_str(), "F9", &m_logpanel.is_open);
        if (Global.map_enabled && Map) {
            // The item flips only this copy; toggle is what changes the map.
            bool open = Map->is_open();
            if (ImGui::MenuItem(ui_string(ui_text::menu_map).c_str(), "Tab", &open)) {
                Map->toggle();
            }
        }
        ImGui::EndMenu();
    }
}

void ui_layer::render_quit_prompt() {
    if (!m_quit_active) {
        return;
    }
    // The window's close button clears m_quit_active through the pointer, the same as answering
    // no.
    if (ImGui::Begin(window_label(ui_text::menu_quit, "Quit"), &m_quit_active, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize)) {
        ImGui::TextUnformatted(ui_string(ui_text::quit_question).c_str());
        if (ImGui::Button(ui_string(ui_text::yes).c_str())) {
            request_close();
        }
        ImGui::SameLine();
        if (ImGui::Button(ui_string(ui_text::no).c_str())) {
            m_quit_active = false;
        }
    }
    ImGui::End();
}
