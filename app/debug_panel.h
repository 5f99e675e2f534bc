#pragma once

#include "app/ui_panel.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TDriverCab;
class TDynamicObject;
class TVehiclePhysics;
class TAutoDriver;
class basic_event;
class view_camera;
namespace frame_timer {
struct section_timer;
}

// Lines of one collapsible section. Slots are reused from refresh to refresh,
// so rebuilding the same texts allocates nothing once warmed up.
class debug_section_lines {
public:
    void clear() { used_ = 0; }
    void add(std::string_view text, const glm::vec4 &colour);
    bool empty() const { return used_ == 0; }
    std::size_t size() const { return used_; }
    ui_text_line &operator[](std::size_t index) { return lines_[index]; }
    const ui_text_line &operator[](std::size_t index) const { return lines_[index]; }

private:
    std::vector<ui_text_line> lines_;
    std::size_t used_ = 0;
};

// The driving mode's "Debug Data" window: the version line and eight sections
// of live readouts, rebuilt only while the window is open.
class debug_panel : public ui_panel {
public:
    debug_panel(std::string name, bool open);

    void refresh() override;
    void draw() override;

    // Draws one section; true when its header is open. An empty list draws nothing.
    bool render_section(const std::string &title, const debug_section_lines &lines);

    void update_vehicle_section(debug_section_lines &lines);
    void update_engine_section(debug_section_lines &lines);
    void update_ai_section(debug_section_lines &lines);
    void update_scantable_section(debug_section_lines &lines);
    void update_scenario_section(debug_section_lines &lines);
    void update_eventqueue_section(debug_section_lines &lines);
    void update_camera_section(debug_section_lines &lines);
    void update_renderer_section(debug_section_lines &lines);

    // End 0 the front neighbour, 1 the rear one.
    std::string coupler_text(int end) const;
    std::string brake_delay_text() const;
    // The fourteen characters of the devices line.
    std::array<char, 14> device_characters() const;

    // Formatting buffer: snprintf rules, cut at 1023 characters.
    std::array<char, 1024> m_buffer{};

    // Inputs of the current refresh; each may be null.
    TDriverCab *m_cab = nullptr;
    TDynamicObject *m_cab_vehicle = nullptr;
    const view_camera *m_camera = nullptr;
    TDynamicObject *m_vehicle = nullptr;
    TVehiclePhysics *m_physics = nullptr;
    TAutoDriver *m_driver = nullptr;

    debug_section_lines m_vehicle_lines;
    debug_section_lines m_engine_lines;
    debug_section_lines m_ai_lines;
    debug_section_lines m_scantable_lines;
    debug_section_lines m_camera_lines;
    debug_section_lines m_scenario_lines;
    debug_section_lines m_eventqueue_lines;
    debug_section_lines m_renderer_lines;

    // Acceleration estimate over about one clock second.
    int m_last_second = -1;
    double m_last_velocity_kmh = 0.0;
    double m_acceleration_estimate = 0.0; // m/s^2

    bool m_by_this_vehicle_only = false;

    // The driving mode's decayed stopwatches of the simulation and of the
    // frame update; null reads as 0.
    const frame_timer::section_timer *simulation_stopwatch = nullptr;
    const frame_timer::section_timer *update_stopwatch = nullptr;

private:
    // Formats into m_buffer and adds it as a line of the interface colour.
    void add_formatted(debug_section_lines &lines, const char *format, ...);

    // Queued events in launch order, rebuilt at each refresh; keeps its room.
    std::vector<basic_event *> m_queue_scratch;
};
