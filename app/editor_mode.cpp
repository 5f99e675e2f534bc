#include "app/editor_mode.h"

#include "app/editor_pick_source.h"
#include "app/editor_ui.h"
#include "app/simulator_app.h"
#include "audio/audio_engine.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "input/cab_feedback_device.h"
#include "render/renderer.h"
#include "scene/node_editor.h"
#include "scene/region_grid.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/constants.hpp>

namespace {

// The real-time tick of the feedback device, the interface and the camera damping.
constexpr double tick_s = 0.02;
// Degrees of turn per pixel of mouse movement.
constexpr float turn_per_pixel_deg = 0.25f;
// Metres of height per pixel of mouse movement; up the screen raises.
constexpr double raise_per_pixel_m = -0.01;
constexpr float turn_snap_deg = 15.0f;

} // namespace

editor_mode::editor_mode(std::unique_ptr<editor_pick_source> picks, std::unique_ptr<scene::node_editor> nodes)
    : m_picks(picks != nullptr ? std::move(picks) : std::make_unique<editor_pick_source>()),
      m_node_editor(nodes != nullptr ? std::move(nodes) : std::make_unique<scene::node_editor>()) {
    m_userinterface = std::make_shared<editor_ui>(*m_picks);
}

editor_mode::editor_mode() : editor_mode(nullptr, nullptr) {}

editor_mode::~editor_mode() = default;

editor_ui &editor_mode::ui() {
    return static_cast<editor_ui &>(*m_userinterface);
}

bool editor_mode::set_up() {
    m_camera.init(glm::dvec3(0.0, 15.0, 0.0), glm::dvec3(-glm::pi<double>() / 6.0, glm::pi<double>(), 0.0),
                  view_camera::free);
    return m_input.set_up();
}

void editor_mode::activate() {
    m_saved = saved_state{Camera, FreeFlyModeFlag, Global.cursor_usable};
    // The editor camera stays where the last visit left it.
    set_main_camera(m_camera);
    FreeFlyModeFlag = true;
    Global.cursor_usable = true;
    EditorModeFlag = true;
    Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
}

void editor_mode::deactivate() {
    // The buttons' releases will go to the driving mode: a button held now
    // must not drag or turn on the next visit.
    m_input.mouse.buttons.fill(GLFW_RELEASE);
    m_input.mouse.looking = false;
    m_picking = false;
    m_first_drag = true;
    EditorModeFlag = false;
    Global.cursor_usable = m_saved.cursor_usable;
    FreeFlyModeFlag = m_saved.free_fly;
    set_main_camera(m_saved.camera);
    if (Global.cursor_usable) {
        Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
    } else {
        // Look-around mode measures movement from the window's origin.
        Application.set_cursor_mode(GLFW_CURSOR_DISABLED);
        Application.move_cursor(0.0, 0.0);
    }
}

// The order follows the driving mode's frame, without the simulation: the
// clock stands, while the camera, the sounds and the renderer go on in real time.
bool editor_mode::step_frame() {
    frame_timer::advance_frame(true);
    simulation::World.compute_clock_angles();
    Environment.tick();
    const double dt = frame_timer::real_frame_delta();

    m_tick_accumulator += dt;
    while (m_tick_accumulator >= tick_s) {
        FeedbackDevice.update();
        m_userinterface->refresh();
        damp_camera_velocity(m_camera);
        m_tick_accumulator -= tick_s;
    }

    m_camera.update();
    Global.window_view = false;
    set_main_camera(m_camera);

    if (simulation::World.region != nullptr) {
        simulation::World.region->refresh_sounds();
    }
    AudioEngine.tick(Global.pause_flags != 0 ? 0.0 : dt);
    GfxRenderer.update_state(dt);
    simulation::World.ready = true;
    return true;
}

void editor_mode::handle_key(int key, int scancode, int action, int modifiers) {
    if (offer_key_to_layer(key, action, modifiers)) {
        return;
    }
    if (m_input.keyboard.on_key_event(key, action)) {
        return;
    }
    if (action == GLFW_RELEASE) {
        return;
    }
    const bool ctrl = Global.ctrl_key;
    const bool shift = Global.shift_key;
    if (key == GLFW_KEY_F11 && action == GLFW_PRESS) {
        if (!ctrl && !shift) {
            Application.unstack_mode();
        } else if (ctrl && shift) {
            // The name as given: its folders are found on disk as written.
            simulation::World.export_scenario(Application.scenario_to_open());
        }
    } else if (key == GLFW_KEY_F12 && ctrl && shift) {
        DebugModeFlag = !DebugModeFlag;
    }
}

void editor_mode::handle_mouse_button(int button, int action, int modifiers) {
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            m_picks->queue_node_pick([this](scene::basic_node *node) { on_node_picked(node); });
            m_picking = true;
        } else if (action == GLFW_RELEASE) {
            if (m_node != nullptr) {
                Application.set_cursor_mode(GLFW_CURSOR_NORMAL);
            }
            m_picking = false;
            m_first_drag = true;
        }
    }
    m_input.mouse.on_button(button, action);
}

void editor_mode::on_node_picked(scene::basic_node *node) {
    if (!m_picking) {
        return;
    }
    m_node = node;
    if (node != nullptr) {
        // Captured, the pointer drags without leaving the window.
        Application.set_cursor_mode(GLFW_CURSOR_DISABLED);
    } else {
        m_picking = false;
    }
    ui().set_node(m_node);
}

void editor_mode::handle_cursor_move(double x, double y) {
    const double dx = x - m_input.mouse.last_position.x;
    const double dy = y - m_input.mouse.last_position.y;
    m_input.mouse.on_move(x, y);
    if (m_input.mouse.button_state(GLFW_MOUSE_BUTTON_LEFT) == GLFW_RELEASE || m_node == nullptr) {
        return;
    }
    m_first_drag = false;
    if (Global.alt_key) {
        // Vertical movement tilts about x, horizontal movement turns about y.
        const glm::vec3 angles = glm::vec3(static_cast<float>(dy), static_cast<float>(dx), 0.0f) * turn_per_pixel_deg;
        m_node_editor->turn_by(m_node, angles, Global.ctrl_key ? turn_snap_deg : 0.0f);
    } else if (Global.shift_key) {
        m_node_editor->raise_by(m_node, static_cast<float>(dy * raise_per_pixel_m));
    } else if (m_picks->cursor_on_surface()) {
        // Over the sky there is no point to go to: the node stays.
        m_node_editor->move_to(m_node, m_picks->cursor_offset() + m_camera.position, Global.ctrl_key);
    }
}

void editor_mode::after_event_poll() {
    m_input.keyboard.poll_movement_keys();
}
