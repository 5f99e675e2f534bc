/*
 * Builds the driving aid's three text lines: controllers, brakes, warnings. Each refresh follows
 * the driven cab to its vehicle and that vehicle's driver, and starts the lines anew. For each
 * line the expanded details go into a local buffer first, which is then passed as the last text of
 * the line put together in m_buffer. Controller steps come from the physics the driver controls,
 * the other readings from the driven vehicle itself.
 */
#include "app/drivingaid_panel.h"

#include "ai/auto_driver.h"
#include "app/ui_strings.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "physics/pressure_units.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <cmath>
#include <cstdio>

namespace {

using text_buffer = std::array<char, 256>;

// Grades below a quarter per cent are not worth a driver's attention.
constexpr double shown_grade_percent = 0.25;
constexpr double obstacle_shown_m = 75.0;
// One bar is 0.1 MPa, or 100 kPa, so a pressure of 5 bar is shown as 500.
constexpr double kpa_per_bar = bar_to_mpa * 1000.0;
constexpr int alerter_bit = 2;
constexpr int shp_bit = 4;
// The width of both languages' alerter text.
constexpr const char *no_alerter = "          ";
constexpr const char *no_shp = "     ";

// The formats are the interface's own texts; values never reach a format.
template <typename... Values>
void format_entry(text_buffer &out, std::size_t entry, Values... values) {
    // The values must match the entry's placeholders in number, order and type in each language,
    // since the compiler cannot check a format looked up at run time.
    std::snprintf(out.data(), out.size(), ui_string(entry).c_str(), values...);
}

char direction_letter(int reverser) {
    return reverser > 0 ? 'D' : (reverser < 0 ? 'R' : 'N');
}

} // namespace

void drivingaid_panel::refresh() {
    if (!is_open) {
        return;
    }
    // Set up before the checks below, so that without a driven vehicle the panel is empty instead
    // of showing old lines.
    ui_line_writer lines(text_lines);
    const TDriverCab *cab = simulation::World.driven_cab;
    const TDynamicObject *vehicle = cab != nullptr ? cab->vehicle : nullptr;
    const TAutoDriver *driver = vehicle != nullptr ? vehicle->Driver.get() : nullptr;
    // A null cab or vehicle has already become a null driver, so testing the driver first makes
    // reading the vehicle's physics valid.
    if (driver == nullptr || vehicle->Physics == nullptr || driver->TractionPhysics == nullptr) {
        return;
    }
    const TVehiclePhysics &physics = *vehicle->Physics;
    const TVehiclePhysics &controlled = *driver->TractionPhysics;
    const glm::vec4 &colour = Global.ui_text_colour;

    text_buffer extra{};
    if (is_expanded) {
        text_buffer grade_text{};
        // The vertical part of the direction as a percentage: 0.01 gives 1 %. The sign flips for a
        // vehicle whose orientation is not 1.
        const double grade = 100.0 * vehicle->Direction.y * (vehicle->Orientation == 1 ? 1.0 : -1.0);
        if (std::abs(grade) >= shown_grade_percent) {
            format_entry(grade_text, ui_text::driving_aid_grade, grade);
        }
        text_buffer limit_text{};
        const int current = floor_to_int(driver->SpeedTarget);
        const int next = floor_to_int(driver->NextSpeed);
        // Compared as whole numbers, so 60.2 and 60.9 count as the same limit and nothing is
        // announced.
        if (next != current) {
            format_entry(limit_text, ui_text::driving_aid_next_limit, next, driver->DistanceToNextSpeed * 0.001);
        }
        // The limit and grade texts are passed even when empty, because the format expects all
        // four values.
        format_entry(extra, ui_text::driving_aid_speed, floor_to_int(physics.SpeedKmh), current, limit_text.data(),
                     grade_text.data());
    }
    format_entry(m_buffer, ui_text::driving_aid_throttle, controlled.MainControllerStep,
                 controlled.SecondControllerStep, direction_letter(physics.ReverserPosition), extra.data());
    lines.add(m_buffer.data(), colour);

    extra[0] = '\0';
    if (is_expanded) {
        format_entry(extra, ui_text::driving_aid_pressure, physics.BrakeCylinderPressure * kpa_per_bar,
                     physics.PipePressure * kpa_per_bar);
    }
    format_entry(m_buffer, ui_text::driving_aid_brakes, physics.TrainBrakeHandle, physics.LocalBrakeLevel * 10.0,
                 physics.WheelSlip ? '!' : ' ', extra.data());
    lines.add(m_buffer.data(), colour);

    // Ends the text at its first character; otherwise an expanded panel with no wait and no
    // obstacle would repeat the pressures here.
    extra[0] = '\0';
    if (is_expanded) {
        // The waiting time counts up to 0 from minus the seconds still to wait.
        const int left = truncate_to_int(-driver->StopTimer);
        // A timer at -12.7 shows 12; from -0.9 upwards nothing is left, and only then is the
        // obstacle considered.
        if (left > 0) {
            format_entry(extra, ui_text::driving_aid_exchange, left);
        } else if (const double distance = std::abs(driver->ObstacleDistance()); distance <= obstacle_shown_m) {
            format_entry(extra, ui_text::driving_aid_vehicle_ahead, distance);
        }
    }
    const char *alerter = (physics.SecurityState & alerter_bit) != 0 ? ui_string(ui_text::driving_aid_alerter).c_str()
                                                                      : no_alerter;
    const char *shp = (physics.SecurityState & shp_bit) != 0 ? ui_string(ui_text::driving_aid_shp).c_str() : no_shp;
    // Blanks stand in for an inactive warning, so the text after it keeps its column.
    std::snprintf(m_buffer.data(), m_buffer.size(), "%s%s  %s", alerter, shp, extra.data());
    lines.add(m_buffer.data(), colour);
}
