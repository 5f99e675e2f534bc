/*
 * Reads a scenario text token by token and passes each top-level keyword to a member function that
 * consumes its section. A scratch_data made for the load carries the origin stack, the rotation,
 * the open trainset and the cache and initialized flags from one handler to the next, while the
 * results go into the global tables, scheduler, settings and clock. read_scenario prepares the
 * grid and the parser, lets read_sections do the reading and then deals with an unclosed trainset
 * and the cache. run_firstinit connects what has been read so far, so it has to come after the
 * definitions it serves.
 */
#include "simulation/state_serializer.h"

#include "ai/auto_driver.h"
#include "events/basic_event.h"
#include "events/event_reader.h"
#include "events/event_scheduler.h"
#include "events/lua_scripting.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/simulation_clock.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "scene/group_manager.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/scenario_text.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "simulation/world_state.h"
#include "track/isolated.h"
#include "track/track_registry.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace simulation {

using scenario_text::finite_or_zero;
using scenario_text::within_world;
using scenario_text::next_token;
using scenario_text::place;

namespace {

using section_handler = void (state_serializer::*)(cParser &, scene::scratch_data &);

// Keywords are written in lower case because next_token lowers what it reads; a capital letter
// here would never match.
struct section_row {
    std::string_view keyword;
    section_handler handler;
};

// Closing words such as endarea have no row, since the section's own handler consumes them.
// endgroup, endorigin and endtrainset have one because other top-level sections are read between
// the opening and the closing word. The array size has to grow with a new row.
constexpr std::array<section_row, 20> sections{{
    {"area", &state_serializer::read_area},
    {"atmo", &state_serializer::read_atmo},
    {"camera", &state_serializer::read_camera},
    {"config", &state_serializer::read_config},
    {"description", &state_serializer::read_description},
    {"event", &state_serializer::read_event},
    {"lua", &state_serializer::read_lua},
    {"firstinit", &state_serializer::run_firstinit},
    {"group", &state_serializer::read_group},
    {"endgroup", &state_serializer::read_endgroup},
    {"light", &state_serializer::read_light},
    {"node", &state_serializer::read_node},
    {"origin", &state_serializer::read_origin},
    {"endorigin", &state_serializer::read_endorigin},
    {"rotate", &state_serializer::read_rotate},
    {"sky", &state_serializer::read_sky},
    {"test", &state_serializer::read_test},
    {"time", &state_serializer::read_time},
    {"trainset", &state_serializer::read_trainset},
    {"endtrainset", &state_serializer::read_endtrainset},
}};

constexpr auto progress_interval = std::chrono::milliseconds(200);
constexpr double degrees_to_radians = 0.017453292519943295;

} // namespace

// The grid is replaced before the file is opened, so a false result still leaves a new grid
// behind. The cache is checked before parsing because run_firstinit, reached through
// read_sections, goes by that flag when it decides whether to load the cached grid.
bool state_serializer::read_scenario(const std::string &file_name) {
    scene::region_grid &grid = World.replace_region();
    scene::scratch_data scratch;
    scratch.scenario_file = file_name;
    const bool cached_scenario = file_name != no_cache_name;
    if (cached_scenario) {
        scratch.cache_in_use = grid.cache_is_valid(file_name);
    }
    cParser parser(file_name, cParser::buffer_FILE, Global.scenery_path, Global.load_traction);
    if (!parser.IsOpen()) {
        return false;
    }
    parser.SetIncludesConfined(true);
    read_sections(parser, scratch);
    // Without this the vehicles of an unclosed trainset would stay uncoupled and their driver
    // would get no timetable, since read_endtrainset does that work.
    if (scratch.trainset.is_open) {
        write_error_log("Bad scenario: trainset \"" + scratch.trainset.name + "\" has no \"endtrainset\"" +
                            place(parser, parser.CurrentLineNumber()) + ", closed at the end of the input",
                        log_category::general);
        read_endtrainset(parser, scratch);
    }
    // Comes last, when the sections have been read into the grid; a cache that was in use is not
    // written again.
    if (!scratch.cache_in_use && cached_scenario) {
        grid.write_cache(file_name);
    }
    return true;
}

// An empty token marks the end of the input. A handler has to consume its section completely:
// whatever it leaves is looked up here as a keyword and, if unknown, reported token by token.
void state_serializer::read_sections(cParser &parser, scene::scratch_data &scratch) {
    std::unordered_map<std::string_view, section_handler> table;
    table.reserve(sections.size());
    for (const section_row &row : sections) {
        table.emplace(row.keyword, row.handler);
    }
    auto last_report = std::chrono::steady_clock::now();
    for (std::string token = next_token(parser); !token.empty(); token = next_token(parser)) {
        if (const auto found = table.find(token); found != table.end()) {
            (this->*found->second)(parser, scratch);
        } else {
            write_error_log("Bad scenario: unexpected token \"" + token + "\" defined" +
                                place(parser, parser.CurrentLineNumber() - 1),
                            log_category::general);
        }
        // The clock is checked only between sections, so a long one, such as a Lua script that
        // runs for seconds, holds back the next report.
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report >= progress_interval) {
            if (progress) {
                progress(static_cast<float>(parser.StreamProgress()), static_cast<float>(parser.OverallProgress()));
            }
            last_report = now;
        }
    }
    // Serves scenarios without a firstinit keyword. The map lines are built afterwards, when a
    // cached grid has been read in and the items are connected.
    if (!scratch.initialized) {
        run_firstinit(parser, scratch);
    }
    if (Global.map_enabled && World.region) {
        World.region->build_map_lines();
    }
}

// The terminator must be passed in lower case, because tokens are lowered before the comparison.
// If it is missing, the rest of the input is consumed and read_sections ends at the next empty
// token.
void state_serializer::skip_until(cParser &parser, const std::string &terminator) {
    for (std::string token = next_token(parser); !token.empty() && token != terminator; token = next_token(parser)) {
    }
}

// Turns the point about the y axis first and shifts it afterwards. With a y angle of 90 and the
// origin (100, 0, 0), the point (1, 2, 0) turns to about (0, 2, -1) and ends at (100, 2, -1).
// Adding the top of the stack is enough, because read_origin stores running sums there.
glm::dvec3 state_serializer::transform_point(const glm::dvec3 &point, const scene::scratch_data &scratch) {
    glm::dvec3 result = point;
    if (scratch.rotation != glm::vec3(0.0f)) {
        const float a = scratch.rotation.y * 0.017453292f;
        const double c = std::cos(a);
        const double s = std::sin(a);
        result.x = point.x * c + point.z * s;
        result.z = point.z * c - point.x * s;
    }
    if (!scratch.origins.empty()) {
        result += scratch.origins.back();
    }
    return result;
}

// The first token names the parent circuit, the others its members. A circuit listed in two areas
// keeps the parent from the later one, as the pointer is simply overwritten.
void state_serializer::read_area(cParser &parser, scene::scratch_data &) {
    TIsolated *area = TIsolated::FindOrCreate(next_token(parser));
    for (std::string token = next_token(parser); !token.empty() && token != "endarea"; token = next_token(parser)) {
        TIsolated *member = TIsolated::FindOrCreate(token);
        // A circuit is never its own parent: the occupancy walk climbs the chain.
        if (member != area) {
            member->ParentCircuit = area;
        }
    }
}

// The section is positional: three tokens are skipped, two give the fog range, and three more are
// expected only when the fog end is above 0. The overcast after them may be absent.
void state_serializer::read_atmo(cParser &parser, scene::scratch_data &) {
    parser.SkipToken(3);
    parser.FetchTokens(2);
    parser >> Global.fog_start_m >> Global.fog_end_m;
    if (Global.fog_end_m > 0.0) {
        parser.SkipToken(3);
    }
    std::string token = next_token(parser);
    if (!token.empty() && token != "endatmo") {
        char *end = nullptr;
        const float overcast = std::strtof(token.c_str(), &end);
        // The number must fill the whole token, so "0.5x" is refused and the previous overcast
        // stays.
        if (end == token.c_str() || *end != '\0' || !std::isfinite(overcast)) {
            write_error_log("Bad scenario: overcast \"" + token + "\" is not a number" +
                                place(parser, parser.CurrentLineNumber()),
                            log_category::general);
        } else {
            // A negative value asks for a random overcast up to its size, capped at 2: -1.5 draws
            // between 0 and 1.5, and -5 between 0 and 2.
            Global.overcast = overcast < 0.0f
                                  ? static_cast<float>(random_between(0.0, std::min(std::abs(overcast), 2.0f)))
                                  : overcast;
            Environment.weather_from_overcast();
        }
    }
    // Tests the token in hand before fetching another. Otherwise a section without an overcast
    // would run past its endatmo and swallow the sections behind it.
    while (!token.empty() && token != "endatmo") {
        token = next_token(parser);
    }
}

// Six numbers give the position and the rotation in degrees, an optional seventh the slot, and
// further tokens are dropped. A token that is not a number counts as 0 but still takes its place,
// so those after it do not shift.
void state_serializer::read_camera(cParser &parser, scene::scratch_data &) {
    std::array<double, 6> values{};
    int index = -1;
    int count = 0;
    for (std::string token = next_token(parser); !token.empty() && token != "endcamera"; token = next_token(parser)) {
        if (count < 6) {
            char *end = nullptr;
            const double value = std::strtod(token.c_str(), &end);
            values[static_cast<std::size_t>(count)] = end != token.c_str() && std::isfinite(value) ? value : 0.0;
        } else if (count == 6) {
            char *end = nullptr;
            const long value = std::strtol(token.c_str(), &end, 10);
            // Clamped while still a long, so that the cast to int cannot change the value. A
            // negative slot becomes -1 and is treated like a missing one.
            index = end != token.c_str() ? static_cast<int>(std::clamp(value, -1L, 1000L)) : 0;
        }
        ++count;
    }
    // Without a slot the camera goes into the one after the last slot set, for example 4 after 3.
    // The bounds check below drops a camera whose slot lies beyond the array.
    if (index < 0) {
        index = ++Global.free_camera_last;
    }
    if (index < static_cast<int>(Global.free_camera_positions.size())) {
        const auto i = static_cast<std::size_t>(index);
        Global.free_camera_positions[i] = {values[0], values[1], values[2]};
        Global.free_camera_rotations_rad[i] = glm::dvec3(values[3], values[4], values[5]) * degrees_to_radians;
        Global.free_camera_last = index;
    }
}

void state_serializer::read_config(cParser &parser, scene::scratch_data &) { Global.read_settings(parser); }

void state_serializer::read_description(cParser &parser, scene::scratch_data &) {
    skip_until(parser, "enddescription");
}

void state_serializer::read_event(cParser &parser, scene::scratch_data &scratch) {
    std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
    if (!event) {
        // With no event object there is nothing to consume the body, so it is dropped here instead
        // of reaching read_sections as unknown keywords.
        skip_until(parser, "endevent");
        return;
    }
    if (!event->read_definition(parser, scratch)) {
        return;
    }
    // The plain pointer is taken before the move empties the owner. The current group receives it
    // only if the scheduler accepted the event.
    basic_event *raw = event.get();
    if (Events.add_event(std::move(event))) {
        scene::Groups.add_event(scene::Groups.current_group(), raw);
    }
}

// The name keeps its letter case, since file systems can tell cases apart. It is checked before it
// is joined to the scenery path, and a refused script does not stop the load.
void state_serializer::read_lua(cParser &parser, scene::scratch_data &) {
    const int line = parser.CurrentLineNumber();
    const std::string name = next_token(parser, false);
    if (!is_confined_path(name)) {
        write_error_log("Bad scenario: lua file \"" + name + "\" is outside the scenery folder" + place(parser, line),
                        log_category::general);
        return;
    }
    // The interpreter logs why a script failed; loading goes on.
    Lua.run_file(Global.scenery_path + name);
}

// Runs once per load, because the flag lives in the load's scratch data; a repeated firstinit
// returns at once. The cached grid is read first, as the traction step works with the grid and the
// power sources.
void state_serializer::run_firstinit(cParser &, scene::scratch_data &scratch) {
    if (scratch.initialized) {
        return;
    }
    if (scratch.cache_in_use && World.region) {
        World.region->read_cache(scratch.scenario_file);
    }
    track_registry.first_init();
    if (World.region) {
        Traction.first_init(*World.region, Powergrid);
    }
    Events.prepare_events();
    Events.bind_launchers();
    memcell_registry.first_init();
    scratch.initialized = true;
}

void state_serializer::read_group(cParser &, scene::scratch_data &) { scene::Groups.open_group(); }

void state_serializer::read_endgroup(cParser &, scene::scratch_data &) { scene::Groups.close_group(); }

// The content has no effect, but the keyword needs its row: without it, the tokens inside would be
// reported one by one.
void state_serializer::read_light(cParser &parser, scene::scratch_data &) { skip_until(parser, "endlight"); }

// Each entry is the sum of the origins open so far: 100 0 0 followed by 10 0 5 puts (110, 0, 5) on
// top, and endorigin brings (100, 0, 0) back. The distance limit applies to each offset before it
// is added, and the current rotation does not turn the offset.
void state_serializer::read_origin(cParser &parser, scene::scratch_data &scratch) {
    const int line = parser.CurrentLineNumber();
    glm::dvec3 offset(0.0);
    parser.FetchTokens(3);
    parser >> offset.x >> offset.y >> offset.z;
    for (int i = 0; i < 3; ++i) {
        offset[i] = within_world(offset[i], "origin", parser, line);
    }
    scratch.origins.push_back((scratch.origins.empty() ? glm::dvec3(0.0) : scratch.origins.back()) + offset);
}

// A surplus endorigin must return early, because popping an empty stack is undefined. The rotation
// is not restored along with the origin.
void state_serializer::read_endorigin(cParser &parser, scene::scratch_data &scratch) {
    if (scratch.origins.empty()) {
        write_error_log("Bad origin: endorigin instruction with empty origin stack" +
                            place(parser, parser.CurrentLineNumber() - 1),
                        log_category::general);
        return;
    }
    scratch.origins.pop_back();
}

// Replaces the rotation rather than adding to it. There is no closing word, so the angles, in
// degrees, hold until the next rotate, and 0 0 0 switches them off.
void state_serializer::read_rotate(cParser &parser, scene::scratch_data &scratch) {
    glm::vec3 angles(0.0f);
    parser.FetchTokens(3);
    parser >> angles.x >> angles.y >> angles.z;
    scratch.rotation = angles;
}

void state_serializer::read_sky(cParser &parser, scene::scratch_data &) {
    Global.sky_enabled = next_token(parser);
    skip_until(parser, "endsky");
}

void state_serializer::read_test(cParser &parser, scene::scratch_data &) { skip_until(parser, "endtest"); }

void state_serializer::read_time(cParser &parser, scene::scratch_data &) {
    const int line = parser.CurrentLineNumber();
    const std::string token = next_token(parser);
    // Read as numbers, so a value beyond 16 bits is clamped rather than wrapped.
    double hour = 0.0;
    double minute = 0.0;
    cParser time(token, cParser::buffer_TEXT);
    time.FetchTokens(1, false, ":");
    time >> hour;
    if (token.find(':') != std::string::npos) {
        time.FetchTokens(1, false, ":");
        time >> minute;
    }
    // An hour above 23 gives 23:59 whatever the minutes, so "24:30" becomes 23:59. Otherwise the
    // parts are limited separately: "12:75" becomes 12:59 and "-1:30" becomes 0:30.
    if (!std::isfinite(hour) || !std::isfinite(minute) || hour < 0.0 || minute < 0.0 || hour > 23.0 ||
        minute > 59.0) {
        write_log("Bad scenario: time \"" + token + "\" is out of range, 23:59 used" + place(parser, line),
                  log_category::general);
        if (!std::isfinite(hour) || hour > 23.0) {
            hour = 23.0;
            minute = 59.0;
        }
        hour = std::max(hour, 0.0);
        minute = std::isfinite(minute) ? std::clamp(minute, 0.0, 59.0) : 59.0;
    }
    Time.data.hour = static_cast<std::uint16_t>(hour);
    Time.data.minute = static_cast<std::uint16_t>(minute);
    const double start_minutes = Time.data.hour * 60.0 + Time.data.minute;
    // The offset is the wanted time minus the scenario's start, in hours. A start of 7:30 is 450
    // minutes, so an override of 9 gives (540 - 450) / 60 = 1.5. The current local time takes
    // precedence over the override, and a NaN override means that none is set.
    if (Global.scenario_time_current) {
        const calendar_time now = local_time_now();
        Global.scenario_time_offset_h = static_cast<float>((now.hour * 60.0 + now.minute - start_minutes) / 60.0);
    } else if (!std::isnan(Global.scenario_time_override_h)) {
        Global.scenario_time_offset_h =
            static_cast<float>((Global.scenario_time_override_h * 60.0 - start_minutes) / 60.0);
    }
    skip_until(parser, "endtime");
}

void state_serializer::read_trainset(cParser &parser, scene::scratch_data &scratch) {
    // The open trainset is finished first, because the reset below would discard its vehicle list,
    // couplings and driver before they were used.
    if (scratch.trainset.is_open) {
        read_endtrainset(parser, scratch);
        write_error_log("Bad scenario: encountered nested trainset definitions" +
                            place(parser, parser.CurrentLineNumber()),
                        log_category::general);
    }
    const int line = parser.CurrentLineNumber();
    scratch.trainset = {};
    scratch.trainset.is_open = true;
    parser.FetchTokens(4);
    parser >> scratch.trainset.name >> scratch.trainset.track >> scratch.trainset.offset >>
        scratch.trainset.velocity;
    scratch.trainset.offset = within_world(scratch.trainset.offset, "trainset offset", parser, line);
    scratch.trainset.velocity = finite_or_zero(scratch.trainset.velocity, "trainset velocity", parser, line);
}

// Relies on one coupling entry per vehicle: entry i - 1 joins vehicles i - 1 and i, and the last
// entry describes the end of the train. With three vehicles and the couplings 3, 3, 0, the first
// two entries join the pairs and the 0 marks a free end.
void state_serializer::read_endtrainset(cParser &parser, scene::scratch_data &scratch) {
    scene::scratch_data::trainset_data &trainset = scratch.trainset;
    if (!trainset.is_open || trainset.vehicles.empty()) {
        write_error_log("Bad trainset: empty trainset defined" + place(parser, parser.CurrentLineNumber() - 1),
                        log_category::general);
        trainset.is_open = false;
        return;
    }
    for (std::size_t i = 0; i < trainset.vehicles.size(); ++i) {
        TDynamicObject *vehicle = trainset.vehicles[i];
        // If several vehicles carry a driver with this flag, the last one in the list gets the
        // timetable.
        if (vehicle->Driver && (vehicle->Driver->DriveFlags & drive_flags::drives_consist) != 0) {
            trainset.driver = vehicle;
        }
        if (i > 0) {
            trainset.vehicles[i - 1]->CoupleTo(vehicle, trainset.couplings[i - 1]);
        }
    }
    // Done after the loop, so that the consist is fully coupled when the driver prepares it.
    if (trainset.driver != nullptr) {
        TAutoDriver &driver = *trainset.driver->Driver;
        driver.PrepareConsist();
        driver.HandleCommand("Timetable:" + trainset.name, trainset.velocity, 0.0, nullptr, 8);
    }
    // A free end shows the end signal; the front keeps its lights. The last
    // vehicle may stand either way round, so its free end is found by its
    // neighbours, not by its orientation.
    if (trainset.couplings.back() == 0) {
        TDynamicObject &last = *trainset.vehicles.back();
        const int front_end = last.Orientation == 1 ? 0 : 1;
        // The rear is tried first, so a lone vehicle with no neighbours gets the signal at its
        // rear. With Orientation 1 the front is end 0; if Neighbours[1] is null, the free end is 1
        // and the second argument carries the 64. The arguments thus follow the vehicle's front
        // and rear, not the end numbers.
        const int free_end = last.Neighbours[1 - front_end] == nullptr ? 1 - front_end : front_end;
        if (free_end == front_end) {
            last.SetLightStates(64, -1);
        } else {
            last.SetLightStates(-1, 64);
        }
    }
    trainset.is_open = false;
}

} // namespace simulation
