/*
 * Builds the text lines of a timetable afresh at each refresh of the open panel. It goes from a
 * vehicle to its driver and on to the driver's timetable; where a link is missing, it stops and
 * leaves the lines added so far. build_row puts the two lines of one station into m_row_a and
 * m_row_b, which refresh must use before the next call overwrites them. Texts stay in code page
 * 1250, one byte a character, until they are added, so the padding helpers can count bytes as
 * columns.
 */
#include "app/timetable_panel.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "app/ui_strings.h"
#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr float inspect_radius_m = 20.0f;
constexpr std::uint32_t primary_driver_flag = 32;
constexpr const glm::vec4 highlight_colour{84.0f / 255.0f, 164.0f / 255.0f, 132.0f / 255.0f, 1.0f};
// The dashes span each column with a blank on either side: 3 + 2 = 5 for numbers, 5 + 2 = 7 for
// times. A change to name_width or number_width needs the same change here and in the fixed cells
// of build_row.
constexpr std::string_view separator = "+-----+------------------------------------+-------+-----+";
constexpr std::size_t name_width = 34;
constexpr std::size_t number_width = 3;
// Five characters like "hh:mm", so a row without a time keeps its width.
constexpr std::string_view no_time = "  |  ";

// Two digits for 0..99; a value outside is written whole rather than cut.
void append_two_digits(std::string &out, int value) {
    // 7 becomes "07"; a negative value gets no zero in front.
    if (value >= 0 && value < 10) {
        out.push_back('0');
    }
    out.append(std::to_string(value));
}

// "hh:mm", or a blank cell for an hour below 0 (no time).
void append_time(std::string &out, int hour, int minute) {
    if (hour < 0) {
        out.append(no_time);
        return;
    }
    append_two_digits(out, hour);
    out.push_back(':');
    append_two_digits(out, minute);
}

// Right-aligned columns widen rather than lose a sign or digits.
void append_right_aligned(std::string &out, std::string_view text) {
    // The sizes are unsigned, so the comparison must come before the subtraction: a text of 4
    // characters would otherwise ask for a huge number of blanks. "40" gets one blank, "120" none.
    out.append(text.size() < number_width ? number_width - text.size() : 0, ' ');
    out.append(text);
}

// The text followed by blanks and cut to the width.
void append_padded(std::string &out, std::string_view text, std::size_t width) {
    const std::size_t kept = std::min(text.size(), width);
    out.append(text.substr(0, kept));
    out.append(width - kept, ' ');
}

// Wide enough for any hour a timetable file can give.
std::int64_t minutes_of_day(int hour, int minute) {
    // The hour is widened before the multiplication, so the product cannot overflow an int. 14:05
    // gives 845.
    return static_cast<std::int64_t>(hour) * 60 + minute;
}

// The vehicle nearest the camera within the radius in free-fly, otherwise the one of the driven
// cab. Null when there is no region, no cab or no vehicle, which refresh has to check.
TDynamicObject *shown_vehicle() {
    if (FreeFlyModeFlag) {
        scene::region_grid *region = simulation::World.region;
        return region != nullptr ? region->nearest_vehicle(Camera.position, inspect_radius_m, false, false).vehicle
                                 : nullptr;
    }
    const TDriverCab *cab = simulation::World.driven_cab;
    return cab != nullptr ? cab->vehicle : nullptr;
}

} // namespace

void timetable_panel::refresh() {
    if (!is_open) {
        return;
    }
    ui_line_writer lines(text_lines);
    const glm::vec4 &colour = Global.ui_text_colour;
    const calendar_time &now = simulation::Time.data;
    std::snprintf(m_buffer.data(), m_buffer.size(), ui_string(ui_text::timetable_time).c_str(), now.hour, now.minute,
                  now.second);
    lines.add(m_buffer.data(), colour);

    const TDynamicObject *vehicle = shown_vehicle();
    if (vehicle == nullptr) {
        return;
    }
    // The vehicle's own driver counts only with the flag bit set; otherwise the controlling driver
    // is taken, which may be null and is checked next.
    const TAutoDriver *driver = vehicle->Driver != nullptr && (vehicle->Driver->DriveFlags & primary_driver_flag) != 0
                                    ? vehicle->Driver.get()
                                    : vehicle->ControllingDriver;
    const TTimetable *timetable = driver != nullptr ? driver->GetTimetable() : nullptr;
    if (timetable == nullptr) {
        return;
    }

    // Data texts are code page 1250 up to here; the lines are UTF-8.
    m_scratch = transliterate_cp1250(driver->RelationText(), true);
    // An empty relation gets no name in brackets, but its line is still added, blank.
    if (!m_scratch.empty()) {
        m_scratch += " (" + transliterate_cp1250(driver->TimetableName(), true) + ")";
    }
    lines.add(cp1250_to_utf8(m_scratch), colour);
    m_scratch = transliterate_cp1250(driver->NextStopText(), true);
    if (!m_scratch.empty()) {
        lines.add(cp1250_to_utf8(" -> " + m_scratch), colour);
    }

    if (!is_expanded) {
        return;
    }
    lines.add("", colour);
    if (timetable->StationTotal <= 0) {
        lines.add(ui_string(ui_text::timetable_none), colour);
        return;
    }
    lines.add(separator, colour);
    const int current = timetable->CurrentStation;
    const std::int64_t clock_minutes = now.hour * 60 + now.minute;
    // The loop includes this index, so the cap keeps a larger station total from asking for a row
    // beyond station_capacity.
    const int last = std::min(timetable->StationTotal, TTimetable::station_capacity);
    // A negative station seen would be no valid row, so the table starts at 0 at the lowest.
    for (int i = std::max(driver->TimetableStationSeen, 0); i <= last; ++i) {
        const TimetableRow &row = timetable->RowAt(i);
        // A row is highlighted when the driver started before the current station, the row lies
        // before it too, and its departure has come. With a departure at 14:05 that is from minute
        // 845 of the day on. A row without an arrival time does not wait for the clock.
        const bool passed = driver->TimetableStationSeen < current && i < current &&
                            (row.ArrivalHour < 0 || clock_minutes >= minutes_of_day(row.DepartureHour, row.DepartureMinute));
        build_row(*timetable, i);
        const glm::vec4 &row_colour = passed ? highlight_colour : colour;
        lines.add(cp1250_to_utf8(m_row_a), row_colour);
        lines.add(cp1250_to_utf8(m_row_b), row_colour);
        lines.add(separator, colour);
    }
}

void timetable_panel::build_row(const TTimetable &timetable, int i) {
    const TimetableRow &row = timetable.RowAt(i);
    std::string running_time;
    if (i >= 2) {
        const TimetableRow &previous = timetable.RowAt(i - 1);
        if (row.ArrivalHour >= 0) {
            running_time = format_number(clock_minutes_difference(previous.DepartureHour, previous.DepartureMinute,
                                                                  row.ArrivalHour, row.ArrivalMinute),
                                         0);
        } else {
            // Without an arrival, the time runs to this row's departure less half a minute: a
            // difference of 4 gives 3.5, while 0 would give -0.5 and is raised to 0. Rows 0 and 1
            // never get here, as the running time needs a row before them, counted from 1.
            const double minutes = clock_minutes_difference(previous.DepartureHour, previous.DepartureMinute,
                                                            row.DepartureHour, row.DepartureMinute) -
                                   0.5;
            running_time = format_number(minutes > 0.0 ? minutes : 0.0, 0);
        }
    }

    m_row_a.assign("| ");
    append_right_aligned(m_row_a, format_number(row.SpeedLimit, 0));
    m_row_a.append(" | ");
    append_padded(m_row_a, transliterate_cp1250(row.Station, true), name_width);
    m_row_a.append(" | ");
    append_time(m_row_a, row.ArrivalHour, row.ArrivalMinute);
    m_row_a.append(" | ");
    append_right_aligned(m_row_a, running_time);
    m_row_a.append(" |");

    // The kilometre and the remarks share the name column; remarks longer than
    // it widen the row.
    m_row_b.assign("|     | ");
    // A kilometre of 0 or less leaves the cell blank.
    const std::string kilometre = row.Kilometre > 0.0 ? format_number(row.Kilometre, 2) : std::string();
    const std::size_t remark = row.Remark.size();
    // The kilometre gets what the remark leaves of the 34 columns: a remark of 10 leaves 24, one
    // of 34 leaves none. A longer remark follows a full 34 columns, so one of 40 makes the cell 74
    // wide.
    append_padded(m_row_b, kilometre, remark < name_width ? name_width - remark : (remark == name_width ? 0 : name_width));
    m_row_b.append(row.Remark);
    m_row_b.append(" | ");
    append_time(m_row_b, row.DepartureHour, row.DepartureMinute);
    m_row_b.append(" |     |");
}
