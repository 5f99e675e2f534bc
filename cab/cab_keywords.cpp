/*
 * Maps the words of a cab definition to rows describing gauges and indicators, and finds a row by
 * its word. Two constant arrays hold the rows, and small helpers fill in the fields that a kind of
 * gauge row leaves open. Each find function builds a hash index over its array on the first call,
 * then answers from it with a pointer into the array, or null. cab_gauge_keyword goes the other
 * way, from a gauge id to its word, through a table that is also built once.
 */
#include "cab/cab_keywords.h"

#include <unordered_map>

namespace {

using kind = cab_control_kind;
using source = cab_value_source;

// Pressure meters are scaled for the reading in MPa times 0.1; the physics
// keeps its pressures in bar, a tenth of which is the MPa reading.
constexpr float bar_pressure_multiplier = 0.1f * 0.1f;

// Row for a control with a cab_gauge id of its own, no value source and a neutral multiplier of 1.
// The keyword is kept as a view, so it must be a string literal or other text that lives as long
// as the table.
constexpr cab_control_keyword member(std::string_view keyword, cab_gauge id) {
    return {keyword, kind::member, id, 1.0f, source::none};
}
// Also has its own id and no source, but under another kind and with a choice of multiplier. The
// row of limpipepress: passes the pressure factor; the others made here leave it at 1.
constexpr cab_control_keyword unmapped(std::string_view keyword, cab_gauge id, float multiplier = 1.0f) {
    return {keyword, kind::member_unmapped, id, multiplier, source::none};
}
constexpr cab_control_keyword gauge(std::string_view keyword, source followed, float multiplier = 1.0f) {
    return {keyword, kind::record_gauge, cab_gauge::count, multiplier, followed};
}
// Like gauge() with multiplier 1, but with the sixth field set to true. The other helpers leave
// that field at its default, so a tachometer row written with gauge() would lose the flag without
// a compile error.
constexpr cab_control_keyword tacho(std::string_view keyword, source followed) {
    return {keyword, kind::record_gauge, cab_gauge::count, 1.0f, followed, true};
}
// Differs from gauge() in the kind and in offering no multiplier. The row has no id either, so it
// can be found by its keyword but not by a gauge id.
constexpr cab_control_keyword indexed(std::string_view keyword, source followed) {
    return {keyword, kind::indexed_gauge, cab_gauge::count, 1.0f, followed};
}

} // namespace

// A keyword includes its closing colon and must be unique, since the index keeps only the first
// row of a repeated one. Sources may repeat: hvcurrent1: and hvcurrent1b: follow the same one. The
// size is part of the array's type, so cab_control_keyword_count must change with the rows: too
// many rows fail to compile, too few leave default rows at the end. clock: and shuntmodepower: are
// written out because no helper makes that kind or sets the seventh field.
const std::array<cab_control_keyword, cab_control_keyword_count> cab_control_keywords{{
    member("mainctrl:", cab_gauge::mainctrl),
    member("scndctrl:", cab_gauge::scndctrl),
    member("dirkey:", cab_gauge::dirkey),
    member("brakectrl:", cab_gauge::brakectrl),
    member("localbrake:", cab_gauge::localbrake),
    member("manualbrake:", cab_gauge::manualbrake),
    member("alarmchain:", cab_gauge::alarmchain),
    member("brakeprofile_sw:", cab_gauge::brakeprofile_sw),
    member("brakeprofileg_sw:", cab_gauge::brakeprofileg_sw),
    member("brakeprofiler_sw:", cab_gauge::brakeprofiler_sw),
    member("brakeopmode_sw:", cab_gauge::brakeopmode_sw),
    member("maxcurrent_sw:", cab_gauge::maxcurrent_sw),
    member("main_off_bt:", cab_gauge::main_off_bt),
    member("main_on_bt:", cab_gauge::main_on_bt),
    member("security_reset_bt:", cab_gauge::security_reset_bt),
    member("releaser_bt:", cab_gauge::releaser_bt),
    member("sand_bt:", cab_gauge::sand_bt),
    member("antislip_bt:", cab_gauge::antislip_bt),
    member("horn_bt:", cab_gauge::horn_bt),
    member("hornlow_bt:", cab_gauge::hornlow_bt),
    member("hornhigh_bt:", cab_gauge::hornhigh_bt),
    member("whistle_bt:", cab_gauge::whistle_bt),
    member("fuse_bt:", cab_gauge::fuse_bt),
    member("converterfuse_bt:", cab_gauge::converterfuse_bt),
    member("stlinoff_bt:", cab_gauge::stlinoff_bt),
    member("door_left_sw:", cab_gauge::door_left_sw),
    member("door_right_sw:", cab_gauge::door_right_sw),
    member("doorlefton_sw:", cab_gauge::doorlefton_sw),
    member("doorrighton_sw:", cab_gauge::doorrighton_sw),
    member("doorleftoff_sw:", cab_gauge::doorleftoff_sw),
    member("doorrightoff_sw:", cab_gauge::doorrightoff_sw),
    member("dooralloff_sw:", cab_gauge::dooralloff_sw),
    member("departure_signal_bt:", cab_gauge::departure_signal_bt),
    member("upperlight_sw:", cab_gauge::upperlight_sw),
    member("leftlight_sw:", cab_gauge::leftlight_sw),
    member("rightlight_sw:", cab_gauge::rightlight_sw),
    member("dimheadlights_sw:", cab_gauge::dimheadlights_sw),
    member("leftend_sw:", cab_gauge::leftend_sw),
    member("rightend_sw:", cab_gauge::rightend_sw),
    member("lights_sw:", cab_gauge::lights_sw),
    member("rearupperlight_sw:", cab_gauge::rearupperlight_sw),
    member("rearleftlight_sw:", cab_gauge::rearleftlight_sw),
    member("rearrightlight_sw:", cab_gauge::rearrightlight_sw),
    member("rearleftend_sw:", cab_gauge::rearleftend_sw),
    member("rearrightend_sw:", cab_gauge::rearrightend_sw),
    member("compressor_sw:", cab_gauge::compressor_sw),
    member("compressorlocal_sw:", cab_gauge::compressorlocal_sw),
    member("converter_sw:", cab_gauge::converter_sw),
    member("converterlocal_sw:", cab_gauge::converterlocal_sw),
    member("converteroff_sw:", cab_gauge::converteroff_sw),
    member("main_sw:", cab_gauge::main_sw),
    member("waterpumpbreaker_sw:", cab_gauge::waterpumpbreaker_sw),
    member("waterpump_sw:", cab_gauge::waterpump_sw),
    member("waterheaterbreaker_sw:", cab_gauge::waterheaterbreaker_sw),
    member("waterheater_sw:", cab_gauge::waterheater_sw),
    member("water1tempb:", cab_gauge::water1tempb),
    member("watercircuitslink_sw:", cab_gauge::watercircuitslink_sw),
    member("fuelpump_sw:", cab_gauge::fuelpump_sw),
    member("oilpump_sw:", cab_gauge::oilpump_sw),
    member("oilpressb:", cab_gauge::oilpressb),
    member("motorblowersfront_sw:", cab_gauge::motorblowersfront_sw),
    member("motorblowersrear_sw:", cab_gauge::motorblowersrear_sw),
    member("motorblowersalloff_sw:", cab_gauge::motorblowersalloff_sw),
    member("radio_sw:", cab_gauge::radio_sw),
    member("radiochannel_sw:", cab_gauge::radiochannel_sw),
    member("radiochannelprev_sw:", cab_gauge::radiochannelprev_sw),
    member("radiochannelnext_sw:", cab_gauge::radiochannelnext_sw),
    member("radiostop_sw:", cab_gauge::radiostop_sw),
    member("radiotest_sw:", cab_gauge::radiotest_sw),
    member("pantfront_sw:", cab_gauge::pantfront_sw),
    member("pantrear_sw:", cab_gauge::pantrear_sw),
    member("pantfrontoff_sw:", cab_gauge::pantfrontoff_sw),
    member("pantrearoff_sw:", cab_gauge::pantrearoff_sw),
    member("pantalloff_sw:", cab_gauge::pantalloff_sw),
    member("pantselected_sw:", cab_gauge::pantselected_sw),
    member("pantselectedoff_sw:", cab_gauge::pantselectedoff_sw),
    member("pantcompressor_sw:", cab_gauge::pantcompressor_sw),
    member("pantcompressorvalve_sw:", cab_gauge::pantcompressorvalve_sw),
    member("trainheating_sw:", cab_gauge::trainheating_sw),
    member("signalling_sw:", cab_gauge::signalling_sw),
    member("door_signalling_sw:", cab_gauge::door_signalling_sw),
    member("nextcurrent_sw:", cab_gauge::nextcurrent_sw),
    member("instrumentlight_sw:", cab_gauge::instrumentlight_sw),
    member("dashboardlight_sw:", cab_gauge::dashboardlight_sw),
    member("timetablelight_sw:", cab_gauge::timetablelight_sw),
    member("cablight_sw:", cab_gauge::cablight_sw),
    member("cablightdim_sw:", cab_gauge::cablightdim_sw),
    member("battery_sw:", cab_gauge::battery_sw),
    member("universal0:", cab_gauge::universal0),
    member("universal1:", cab_gauge::universal1),
    member("universal2:", cab_gauge::universal2),
    member("universal3:", cab_gauge::universal3),
    member("universal4:", cab_gauge::universal4),
    member("universal5:", cab_gauge::universal5),
    member("universal6:", cab_gauge::universal6),
    member("universal7:", cab_gauge::universal7),
    member("universal8:", cab_gauge::universal8),
    member("universal9:", cab_gauge::universal9),
    unmapped("mainctrlact:", cab_gauge::mainctrlact),
    tacho("tachometer:", source::tacho_display),
    tacho("tachometerb:", source::tacho_display),
    tacho("tachometern:", source::tacho_speed),
    tacho("tachometerd:", source::tacho_speed),
    gauge("hvcurrent1:", source::motor_current_1),
    gauge("hvcurrent1b:", source::motor_current_1),
    gauge("hvcurrent2:", source::motor_current_2),
    gauge("hvcurrent2b:", source::motor_current_2),
    gauge("hvcurrent3:", source::motor_current_3),
    gauge("hvcurrent3b:", source::motor_current_3),
    gauge("hvcurrent:", source::motor_current_0),
    gauge("hvcurrentb:", source::motor_current_0),
    indexed("eimscreen:", source::eim_screen),
    indexed("brakes:", source::vehicle_brakes),
    gauge("brakepress:", source::occupied_brake_cylinder, bar_pressure_multiplier),
    gauge("brakepressb:", source::occupied_brake_cylinder, bar_pressure_multiplier),
    gauge("pipepress:", source::occupied_brake_pipe, bar_pressure_multiplier),
    gauge("pipepressb:", source::occupied_brake_pipe, bar_pressure_multiplier),
    unmapped("limpipepress:", cab_gauge::limpipepress, bar_pressure_multiplier),
    gauge("cntrlpress:", source::controlled_control_air, bar_pressure_multiplier),
    gauge("compressor:", source::occupied_main_reservoir, bar_pressure_multiplier),
    gauge("compressorb:", source::occupied_main_reservoir, bar_pressure_multiplier),
    gauge("oilpress:", source::controlled_oil_pressure),
    gauge("oiltemp:", source::controlled_oil_temperature),
    gauge("water1temp:", source::controlled_water_temperature_1),
    gauge("water2temp:", source::controlled_water_temperature_2),
    unmapped("hvbcurrent1:", cab_gauge::hvbcurrent1),
    unmapped("hvbcurrent2:", cab_gauge::hvbcurrent2),
    unmapped("hvbcurrent3:", cab_gauge::hvbcurrent3),
    unmapped("hvbcurrent:", cab_gauge::hvbcurrent),
    {"clock:", kind::clock, cab_gauge::clock_seconds, 1.0f, source::none},
    unmapped("evoltage:", cab_gauge::evoltage),
    gauge("hvoltage:", source::high_voltage),
    unmapped("lvoltage:", cab_gauge::lvoltage),
    gauge("enrot1m:", source::engine_speed_1),
    gauge("enrot2m:", source::engine_speed_2),
    gauge("enrot3m:", source::engine_speed_3),
    gauge("engageratio:", source::controlled_clutch),
    unmapped("maingearstatus:", cab_gauge::maingearstatus),
    unmapped("ignitionkey:", cab_gauge::ignitionkey),
    gauge("distcounter:", source::controlled_distance),
    {"shuntmodepower:", kind::record_gauge, cab_gauge::count, 1.0f, source::controlled_shunt_power, false, true},
}};

// A member row names one button, spelled like the keyword without "i-" and the colon, and with
// underscores for inner hyphens: i-braking-ezt: gives braking_ezt. The three instrument light rows
// share one button and differ in the last number, 0, 1 or 2, so the button alone does not identify
// the row. i-doors: names no single button and holds cab_button::count instead. Here too the count
// constant must change with the rows.
const std::array<cab_indicator_keyword, cab_indicator_keyword_count> cab_indicator_keywords{{
    {"i-maxft:", cab_indicator_kind::member, cab_button::maxft},
    {"i-maxftt:", cab_indicator_kind::member, cab_button::maxftt},
    {"i-radio:", cab_indicator_kind::member, cab_button::radio},
    {"i-radiostop:", cab_indicator_kind::member, cab_button::radiostop},
    {"i-manual_brake:", cab_indicator_kind::member, cab_button::manual_brake},
    {"i-door_blocked:", cab_indicator_kind::member, cab_button::door_blocked},
    {"i-door_blockedoff:", cab_indicator_kind::member, cab_button::door_blockedoff},
    {"i-slippery:", cab_indicator_kind::member, cab_button::slippery},
    {"i-contactors:", cab_indicator_kind::member, cab_button::contactors},
    {"i-conv_ovld:", cab_indicator_kind::member, cab_button::conv_ovld},
    {"i-converter:", cab_indicator_kind::member, cab_button::converter},
    {"i-converteroff:", cab_indicator_kind::member, cab_button::converteroff},
    {"i-converterb:", cab_indicator_kind::member, cab_button::converterb},
    {"i-converterboff:", cab_indicator_kind::member, cab_button::converterboff},
    {"i-diff_relay:", cab_indicator_kind::member, cab_button::diff_relay},
    {"i-diff_relay2:", cab_indicator_kind::member, cab_button::diff_relay2},
    {"i-motor_ovld:", cab_indicator_kind::member, cab_button::motor_ovld},
    {"i-train_controll:", cab_indicator_kind::member, cab_button::train_controll},
    {"i-brake_delay_r:", cab_indicator_kind::member, cab_button::brake_delay_r},
    {"i-mainbreaker:", cab_indicator_kind::member, cab_button::mainbreaker},
    {"i-mainbreakerb:", cab_indicator_kind::member, cab_button::mainbreakerb},
    {"i-mainbreakeroff:", cab_indicator_kind::member, cab_button::mainbreakeroff},
    {"i-mainbreakerboff:", cab_indicator_kind::member, cab_button::mainbreakerboff},
    {"i-vent_ovld:", cab_indicator_kind::member, cab_button::vent_ovld},
    {"i-comp_ovld:", cab_indicator_kind::member, cab_button::comp_ovld},
    {"i-resistors:", cab_indicator_kind::member, cab_button::resistors},
    {"i-no_resistors:", cab_indicator_kind::member, cab_button::no_resistors},
    {"i-no_resistors_b:", cab_indicator_kind::member, cab_button::no_resistors_b},
    {"i-highcurrent:", cab_indicator_kind::member, cab_button::highcurrent},
    {"i-vent_trim:", cab_indicator_kind::member, cab_button::vent_trim},
    {"i-motorblowers:", cab_indicator_kind::member, cab_button::motorblowers},
    {"i-trainheating:", cab_indicator_kind::member, cab_button::trainheating},
    {"i-security_aware:", cab_indicator_kind::member, cab_button::security_aware},
    {"i-security_cabsignal:", cab_indicator_kind::member, cab_button::security_cabsignal},
    {"i-door_left:", cab_indicator_kind::member, cab_button::door_left},
    {"i-door_right:", cab_indicator_kind::member, cab_button::door_right},
    {"i-departure_signal:", cab_indicator_kind::member, cab_button::departure_signal},
    {"i-reserve:", cab_indicator_kind::member, cab_button::reserve},
    {"i-scnd:", cab_indicator_kind::member, cab_button::scnd},
    {"i-scnd1:", cab_indicator_kind::member, cab_button::scnd1},
    {"i-scnd2:", cab_indicator_kind::member, cab_button::scnd2},
    {"i-scnd3:", cab_indicator_kind::member, cab_button::scnd3},
    {"i-scnd4:", cab_indicator_kind::member, cab_button::scnd4},
    {"i-braking:", cab_indicator_kind::member, cab_button::braking},
    {"i-brakingoff:", cab_indicator_kind::member, cab_button::brakingoff},
    {"i-dynamicbrake:", cab_indicator_kind::member, cab_button::dynamicbrake},
    {"i-brakeprofileg:", cab_indicator_kind::member, cab_button::brakeprofileg},
    {"i-brakeprofilep:", cab_indicator_kind::member, cab_button::brakeprofilep},
    {"i-brakeprofiler:", cab_indicator_kind::member, cab_button::brakeprofiler},
    {"i-braking-ezt:", cab_indicator_kind::member, cab_button::braking_ezt},
    {"i-braking-ezt2:", cab_indicator_kind::member, cab_button::braking_ezt2},
    {"i-compressor:", cab_indicator_kind::member, cab_button::compressor},
    {"i-compressorb:", cab_indicator_kind::member, cab_button::compressorb},
    {"i-compressoroff:", cab_indicator_kind::member, cab_button::compressoroff},
    {"i-compressorboff:", cab_indicator_kind::member, cab_button::compressorboff},
    {"i-fuelpumpoff:", cab_indicator_kind::member, cab_button::fuelpumpoff},
    {"i-voltbrake:", cab_indicator_kind::member, cab_button::voltbrake},
    {"i-resistorsb:", cab_indicator_kind::member, cab_button::resistorsb},
    {"i-contactorsb:", cab_indicator_kind::member, cab_button::contactorsb},
    {"i-conv_ovldb:", cab_indicator_kind::member, cab_button::conv_ovldb},
    {"i-hvoltageb:", cab_indicator_kind::member, cab_button::hvoltageb},
    {"i-malfunction:", cab_indicator_kind::member, cab_button::malfunction},
    {"i-malfunctionb:", cab_indicator_kind::member, cab_button::malfunctionb},
    {"i-forward:", cab_indicator_kind::member, cab_button::forward},
    {"i-backward:", cab_indicator_kind::member, cab_button::backward},
    {"i-upperlight:", cab_indicator_kind::member, cab_button::upperlight},
    {"i-leftlight:", cab_indicator_kind::member, cab_button::leftlight},
    {"i-rightlight:", cab_indicator_kind::member, cab_button::rightlight},
    {"i-leftend:", cab_indicator_kind::member, cab_button::leftend},
    {"i-rightend:", cab_indicator_kind::member, cab_button::rightend},
    {"i-rearupperlight:", cab_indicator_kind::member, cab_button::rearupperlight},
    {"i-rearleftlight:", cab_indicator_kind::member, cab_button::rearleftlight},
    {"i-rearrightlight:", cab_indicator_kind::member, cab_button::rearrightlight},
    {"i-rearleftend:", cab_indicator_kind::member, cab_button::rearleftend},
    {"i-rearrightend:", cab_indicator_kind::member, cab_button::rearrightend},
    {"i-dashboardlight:", cab_indicator_kind::member, cab_button::dashboardlight},
    {"i-timetablelight:", cab_indicator_kind::member, cab_button::timetablelight},
    {"i-cablight:", cab_indicator_kind::member, cab_button::cablight},
    {"i-instrumentlight:", cab_indicator_kind::instrument_light, cab_button::instrumentlight, 0},
    {"i-instrumentlight_M:", cab_indicator_kind::instrument_light, cab_button::instrumentlight, 1},
    {"i-instrumentlight_C:", cab_indicator_kind::instrument_light, cab_button::instrumentlight, 2},
    {"i-doors:", cab_indicator_kind::door_flag, cab_button::count},
}};

namespace {

// Builds the lookup from keyword to row for either table. The keys are views of the rows' text and
// the values point to the rows themselves, so the array must outlive the index and stay in place.
// A temporary array must not be passed here.
template <typename Entry, std::size_t N>
std::unordered_map<std::string_view, const Entry *> index_of(const std::array<Entry, N> &table) {
    std::unordered_map<std::string_view, const Entry *> index;
    index.reserve(N);
    for (const Entry &entry : table) {
        // The loop variable has to be a reference: by value, its address would be that of a copy
        // gone after each turn. emplace leaves an existing key alone, so the earlier of two rows
        // with the same keyword wins.
        index.emplace(entry.keyword, &entry);
    }
    return index;
}

// Compares the exact text: letter case and the closing colon count, so "clock" finds nothing where
// "clock:" does. The token is needed only during the call and may view a temporary string.
template <typename Entry>
const Entry *find_in(const std::unordered_map<std::string_view, const Entry *> &index, std::string_view token) {
    const auto found = index.find(token);
    return found != index.end() ? found->second : nullptr;
}

} // namespace

// Gives null for a token that is no control keyword, so the caller must test the result before
// using it. The pointer leads to a row of the constant array, which the caller does not own and
// must not delete.
const cab_control_keyword *find_cab_control_keyword(std::string_view token) {
    // Built on the first call and kept. The language runs this initialisation once even if several
    // threads arrive together, and later calls only read the map, so they need no lock.
    static const auto index = index_of(cab_control_keywords);
    return find_in(index, token);
}

// The same lookup over the indicator rows, with an index of its own. The two tables have no
// keyword in common, so a reader that accepts both sorts has to ask both functions.
const cab_indicator_keyword *find_cab_indicator_keyword(std::string_view token) {
    static const auto index = index_of(cab_indicator_keywords);
    return find_in(index, token);
}

// Gives the keyword of the row that holds this id, colon included: battery_sw gives "battery_sw:".
// One pass over the rows on the first call fills an array indexed by id, and later calls just read
// it. An id that no row supplies keeps the empty view it started with.
std::string_view cab_gauge_keyword(cab_gauge id) {
    static const auto names = [] {
        std::array<std::string_view, cab_gauge_count> by_member{};
        for (const cab_control_keyword &entry : cab_control_keywords) {
            // cab_gauge::count marks a row without an id and is no place to store at. The clock:
            // row is left out by its kind although it holds clock_seconds, so asking for that id
            // gives an empty view.
            if (entry.member != cab_gauge::count && entry.kind != cab_control_kind::clock) {
                // The write is not range-checked, so ids used in the table must lie below
                // cab_gauge_count. If two rows shared an id, the later one would win, the reverse
                // of index_of.
                by_member[static_cast<std::size_t>(entry.member)] = entry.keyword;
            }
        }
        return by_member;
    }();
    const auto index = static_cast<std::size_t>(id);
    // The cast to an unsigned type turns a negative id into a very large one, so this one
    // comparison rejects both ends of the range and gives an empty view.
    return index < names.size() ? names[index] : std::string_view{};
}
