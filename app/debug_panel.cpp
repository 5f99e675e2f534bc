/*
 * Gathers live simulation data into lists of text lines and draws them as collapsible sections of
 * an ImGui window. refresh() first picks the cab, vehicle, physics and driver to inspect, then
 * empties the eight lists and lets one update method refill each; the vehicle and engine ones are
 * in debug_panel_vehicle.cpp. The update methods read those shared pointers, so they rely on
 * refresh() having set them, and a missing input leaves a section empty. draw() only shows what
 * the last refresh left and skips empty sections.
 */
#include "app/debug_panel.h"

#include "ai/auto_driver.h"
#include "ai/scan_point.h"
#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "events/basic_event.h"
#include "events/event_scheduler.h"
#include "foundation/build_info.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

namespace {

constexpr float inspect_radius_m = 20.0f;
// Leaves room for 29 events below the header.
constexpr std::size_t max_queue_lines = 30; // header included
constexpr int max_scan_lines = 30;

// The position in the table is the bit number in DriveFlags, so the order must follow the bits: a
// value of 5 (bits 0 and 2) lists "StopCloser" and "Active".
constexpr std::array<const char *, 21> drive_flag_names{
    "StopCloser", "StopPoint",   "Active",       "Press",         "Connect",      "Primary",     "Late",
    "StopHere",   "StartHorn",   "StartHornNow", "StartHornDone", "Oerlikons",    "IncSpeed",    "TrackEnd",
    "SwitchFound", "GuardSignal", "Visibility",  "DoorOpened",    "PushPull",     "SemaphorFound", "StopPointFound"};

} // namespace

// clear() resets only the count, so old texts stay in lines_ beyond used_. Readers must go by
// size(), not by the vector's length.
void debug_section_lines::add(std::string_view text, const glm::vec4 &colour) {
    set_panel_line(lines_, used_++, text, colour);
}

debug_panel::debug_panel(std::string name, bool open) : ui_panel(std::move(name), open) {}

// The compiler does not see a mismatch when the format is a run-time string, so callers must match
// arguments to it themselves. Each call overwrites m_buffer.
void debug_panel::add_formatted(debug_section_lines &lines, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(m_buffer.data(), m_buffer.size(), format, arguments);
    va_end(arguments);
    lines.add(m_buffer.data(), Global.ui_text_colour);
}

// While the window is closed, the pointers and lines keep their last values, so they may be stale
// until the next refresh with the window open.
void debug_panel::refresh() {
    if (!is_open) {
        return;
    }
    m_cab = simulation::World.driven_cab;
    m_cab_vehicle = m_cab != nullptr ? m_cab->TargetVehicle() : nullptr;
    m_camera = &Camera;
    m_vehicle = m_cab_vehicle;
    // With the free camera, the vehicle nearest to it replaces the cab's own, and none in range
    // means null. m_cab and m_cab_vehicle still refer to the driven cab.
    if (FreeFlyModeFlag) {
        m_vehicle = simulation::World.region != nullptr
                        ? simulation::World.region->nearest_vehicle(m_camera->position, inspect_radius_m, false, false).vehicle
                        : nullptr;
    }
    m_physics = m_vehicle != nullptr ? m_vehicle->Physics.get() : nullptr;
    m_driver = m_vehicle != nullptr ? m_vehicle->Driver.get() : nullptr;

    text_lines.clear();
    text_lines.push_back({std::string("Version ") + vk38::build_label(), Global.ui_text_colour});

    // The lists must be empty before the updates run: an update that returns early then leaves its
    // section hidden, and the scan table and event queue take a size of 1 to mean that only their
    // header was added.
    for (debug_section_lines *lines : {&m_vehicle_lines, &m_engine_lines, &m_ai_lines, &m_scantable_lines,
                                       &m_camera_lines, &m_scenario_lines, &m_eventqueue_lines, &m_renderer_lines}) {
        lines->clear();
    }
    update_vehicle_section(m_vehicle_lines);
    update_engine_section(m_engine_lines);
    update_ai_section(m_ai_lines);
    update_scantable_section(m_scantable_lines);
    update_scenario_section(m_scenario_lines);
    update_eventqueue_section(m_eventqueue_lines);
    update_camera_section(m_camera_lines);
    update_renderer_section(m_renderer_lines);
}

void debug_panel::draw() {
    if (!is_open) {
        return;
    }
    // Begin clears is_open when the user closes the window, and it returns false while the window
    // is collapsed. ImGui wants End called in either case, so that stays outside the block.
    if (ImGui::Begin(m_name.c_str(), &is_open, set_next_window_size())) {
        ui_panel::draw_contents();
        ImGui::Separator();
        render_section("Vehicle", m_vehicle_lines);
        render_section("Vehicle Engine", m_engine_lines);
        render_section("Vehicle AI", m_ai_lines);
        render_section("Vehicle Scan Table", m_scantable_lines);
        render_section("Scenario", m_scenario_lines);
        // The checkbox is shown only under an open header; a change acts on the list at the next
        // refresh.
        if (render_section("Scenario Event Queue", m_eventqueue_lines)) {
            ImGui::Checkbox("By This Vehicle Only", &m_by_this_vehicle_only);
        }
        render_section("Camera", m_camera_lines);
        render_section("Gfx Renderer", m_renderer_lines);
        ImGui::Separator();
        ImGui::Checkbox("Debug Mode", &DebugModeFlag);
    }
    ImGui::End();
}

bool debug_panel::render_section(const std::string &title, const debug_section_lines &lines) {
    if (lines.empty()) {
        return false;
    }
    if (!ImGui::CollapsingHeader(title.c_str())) {
        return false;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        draw_panel_line(lines[i]);
    }
    return true;
}

void debug_panel::update_ai_section(debug_section_lines &lines) {
    if (m_physics == nullptr || m_driver == nullptr) {
        return;
    }
    const TAutoDriver &driver = *m_driver;
    const glm::vec4 &colour = Global.ui_text_colour;
    lines.add("Current order: " + driver.CurrentOrderText(), colour);

    // The signal is named only when the next speed is exactly 0 and the stop index points at an
    // existing table entry that has an event.
    if (driver.NextSpeed == 0.0 && driver.StopSignalIndex >= 0 &&
        static_cast<std::size_t>(driver.StopSignalIndex) < driver.ScanTable.size() &&
        driver.ScanTable[static_cast<std::size_t>(driver.StopSignalIndex)].Event != nullptr) {
        lines.add("Current signal: " +
                      transliterate_cp1250(driver.ScanTable[static_cast<std::size_t>(driver.StopSignalIndex)].Event->name,
                                           false),
                  colour);
    }

    lines.add("Distances:\n proximity: " + format_number(driver.DistanceToNextSpeed, 0) +
                  ", braking: " + format_number(driver.BrakingDistance, 0),
              colour);

    std::string velocity = "Velocity:\n desired: " + format_number(driver.SpeedTarget, 0) +
                           ", next: " + format_number(driver.NextSpeed, 0);
    const std::array<std::pair<double, const char *>, 5> limits{{
        {driver.SignalSpeedLimit, "signal"},
        {driver.SectionSpeedLimit, "limit"},
        {driver.RoadSpeedLimit, "road"},
        {driver.PermissiveSpeedLimit, "restricted"},
        {m_physics->RunningTrack.SpeedLimit, "track"},
    }};
    bool first = true;
    for (const auto &[limit, kind] : limits) {
        // A negative limit means no restriction; written this way, the test drops NaN as well.
        // Limits of 40 (signal), -1 (limit) and 60 (road) give "restrictions: 40 (signal), 60
        // (road)".
        if (!(limit >= 0.0)) {
            continue;
        }
        velocity += first ? "\n restrictions: " : ", ";
        first = false;
        velocity += format_number(limit, 0) + " (" + kind + ")";
    }
    lines.add(velocity, colour);

    const double desired = driver.AccelerationTarget;
    const double slope = driver.ConsistGrade;
    const char *slope_sign = slope > 0.01 ? "\\" : (slope < -0.01 ? "/" : "-");
    // Adding 0.001 keeps a tiny negative value from showing a minus sign: -0.0005 becomes 0.0005.
    // The slope's symbol is chosen from the value before this shift.
    lines.add("Acceleration:\n desired: " + format_number(desired, 2) +
                  ", corrected: " + format_number(driver.AccelerationCorrection() * desired, 2) +
                  "\n current: " + format_number(driver.ConsistAcceleration + 0.001f, 2) +
                  ", slope: " + format_number(slope + 0.001f, 2) + " (" + slope_sign + ")" +
                  "\n brake threshold: " + format_number(driver.BrakingDeceleration, 2) +
                  ", delays: " + format_number(driver.BrakeWaitTimer, 2) + "+" +
                  format_number(driver.BrakeReleaseTimer, 2),
              colour);

    lines.add("Brakes:\n consist: " + format_number(driver.BrakeDecelAtSpeed, 2) + " or less", colour);

    std::string flags = "Driving flags:";
    for (std::size_t bit = 0; bit < drive_flag_names.size(); ++bit) {
        if ((driver.DriveFlags & (std::uint32_t{1} << bit)) != 0) {
            flags += "\n ";
            flags += drive_flag_names[bit];
        }
    }
    lines.add(flags, colour);
}

void debug_panel::update_scantable_section(debug_section_lines &lines) {
    if (m_driver == nullptr) {
        return;
    }
    const glm::vec4 &colour = Global.ui_text_colour;
    lines.add("Flags:       Dist:    Vel:  Name:", colour);
    // A table of 5 entries gives n = 4 and shows entries 0 to 3; one of 40 gives count 31 and n =
    // 30. The loop tests at its end, so entry 0 is requested even from an empty table, and an
    // empty text ends the list.
    const int count = static_cast<int>(std::min<std::size_t>(m_driver->ScanTable.size(), max_scan_lines + 1));
    const int n = std::clamp(count - 1, 0, max_scan_lines);
    int i = 0;
    do {
        const std::string text = m_driver->ScanTableEntryText(static_cast<unsigned>(i));
        if (text.empty()) {
            break;
        }
        lines.add(transliterate_cp1250(text, false), colour);
        ++i;
    } while (i < n);
    // Only the column header was added, so it is replaced in place.
    if (lines.size() == 1) {
        lines[0].data = "(no points of interest)";
    }
}

void debug_panel::update_scenario_section(debug_section_lines &lines) {
    const double vehicles_ms = simulation_stopwatch != nullptr ? simulation_stopwatch->average_ms : 0.0;
    const double update_ms = update_stopwatch != nullptr ? update_stopwatch->average_ms : 0.0;
    const glm::vec4 &colour = Global.ui_text_colour;
    lines.add("vehicles: " + format_number(vehicles_ms / 20.0, 2) + " msec" + " update total: " +
                  format_number(update_ms / 20.0, 2) + " msec",
              colour);
    lines.add("Cloud cover: " + format_number(static_cast<double>(Global.overcast), 3) +
                  "\nLight level: " + format_number(Global.daylight, 3) + (DaylightFlag ? "(*)" : "") +
                  "\nAir temperature: " + format_number(static_cast<double>(Global.air_temperature_c), 1) +
                  " deg C",
              colour);
}

void debug_panel::update_eventqueue_section(debug_section_lines &lines) {
    const double now = frame_timer::simulation_time();
    const glm::vec4 &colour = Global.ui_text_colour;
    lines.add("Delay:   Event:", colour);
    Events.queued_in_order(m_queue_scratch);
    std::string line;
    for (const basic_event *event : m_queue_scratch) {
        // Counts the lines written, so events skipped by the filters below do not use up the
        // limit.
        if (lines.size() >= max_queue_lines) {
            break;
        }
        if (event->ignored) {
            continue;
        }
        // With no vehicle selected, m_vehicle is null and the filter keeps just the events without
        // an activator.
        if (m_by_this_vehicle_only && event->activator != m_vehicle) {
            continue;
        }
        // Right-aligned in six characters; a longer delay widens the column.
        const std::string delay = format_number(std::max(event->launch_time - now, 0.0), 1);
        // An overdue event is clamped to "0.0" and gets three spaces in front. The size test keeps
        // the unsigned subtraction from wrapping for delays longer than six characters.
        line.assign(delay.size() < 6 ? 6 - delay.size() : 0, ' ');
        line += delay;
        line += "   ";
        line += event->name;
        if (event->activator != nullptr) {
            line += " (by: ";
            line += event->activator->Name;
            line += ")";
        }
        if (event->next_same_name != nullptr) {
            line += " (joint event)";
        }
        lines.add(line, colour);
    }
    if (lines.size() == 1) {
        lines[0].data = "(no queued events)";
    }
}

void debug_panel::update_camera_section(debug_section_lines &lines) {
    if (m_camera == nullptr) {
        return;
    }
    const glm::dvec3 &position = m_camera->position;
    // The temporary strings live until the call returns, so their c_str() pointers stay valid
    // while formatting.
    add_formatted(lines, "Position: [%s, %s, %s]", format_number(position.x, 2).c_str(),
                  format_number(position.y, 2).c_str(), format_number(position.z, 2).c_str());
    constexpr double pi = std::numbers::pi;
    // A NaN or infinite angle must not reach the conversion to int below, which would be
    // undefined.
    const double yaw = std::isfinite(m_camera->angle.y) ? m_camera->angle.y : 0.0;
    // Each sector spans 45 degrees, and pi/8 centres it on its direction. A yaw of 0 gives 8.5,
    // modulo 8 is 0.5, so sector 0, "S" at 180 degrees; pi/2 gives 10.5, so sector 2, "E" at 90.
    // Adding 8 keeps moderately negative angles positive, and the clamp bounds the rest.
    const int sector =
        std::clamp(static_cast<int>(std::floor(std::fmod((yaw + pi / 8.0) / (pi / 4.0) + 8.0, 8.0))), 0, 7);
    // Two characters per sector, padded with a space, so sector 2 starts at index 4.
    static constexpr std::string_view directions = "S SEE NEN NWW SW";
    lines.add("Azimuth: " + format_number(180.0 - yaw * 180.0 / pi, 0) + " " +
                  std::string(directions.substr(static_cast<std::size_t>(2 * sector), 2)),
              Global.ui_text_colour);
}

void debug_panel::update_renderer_section(debug_section_lines &lines) {
    const glm::vec4 &colour = Global.ui_text_colour;
    const double zoom = Global.zoom_factor > 0.0f ? Global.zoom_factor : 1.0;
    const float fps = GfxRenderer.average_fps();
    // lround has no defined result for values outside long's range, so the rate is bounded first
    // and a non-finite one shows as 0.
    const long rounded_fps = std::isfinite(fps) ? std::lround(std::clamp(fps, -1e6f, 1e6f)) : 0;
    lines.add("FoV: " + format_number(Global.field_of_view_deg / zoom, 1) + ", Draw range x " +
                  format_number(static_cast<double>(Global.height_base), 1) + ", FPS: " + std::to_string(rounded_fps),
              colour);
    // Without an error an empty line is still added, which keeps the following lines at fixed
    // positions in the list.
    lines.add(Global.last_gl_error.empty() ? std::string() : "Last openGL error: " + Global.last_gl_error, colour);
    lines.add(GfxRenderer.timings_text(), colour);
    lines.add(GfxRenderer.statistics_text(), colour);
}
