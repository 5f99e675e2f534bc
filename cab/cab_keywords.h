#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The vocabulary of a cab section: which keyword binds which control of the
// cab, and the cab's fixed set of levers, switches, meters and lamps.

// The cab's gauge members (TDriverCab::gauge), one per keyword that names one.
// The ten generic items stay contiguous so that a digit addresses them.
enum class cab_gauge : std::uint8_t {
    // controllers and brakes
    mainctrl, mainctrlact, scndctrl, dirkey, brakectrl, localbrake, manualbrake, alarmchain, brakeprofile_sw,
    brakeprofileg_sw, brakeprofiler_sw, brakeopmode_sw, maxcurrent_sw, ignitionkey,
    // meters the cab update drives, and the clock's hands
    limpipepress, lvoltage, evoltage, maingearstatus, hvbcurrent1, hvbcurrent2, hvbcurrent3, hvbcurrent, oilpressb,
    water1tempb, clock_seconds, clock_minutes, clock_hours,
    // push buttons and switches
    main_off_bt, main_on_bt, main_sw, security_reset_bt, releaser_bt, sand_bt, antislip_bt, horn_bt, hornlow_bt,
    hornhigh_bt, whistle_bt, fuse_bt, converterfuse_bt, stlinoff_bt, nextcurrent_sw, battery_sw,
    // doors
    door_left_sw, door_right_sw, doorlefton_sw, doorrighton_sw, doorleftoff_sw, doorrightoff_sw, dooralloff_sw,
    departure_signal_bt, door_signalling_sw,
    // lights
    upperlight_sw, leftlight_sw, rightlight_sw, dimheadlights_sw, leftend_sw, rightend_sw, lights_sw,
    rearupperlight_sw, rearleftlight_sw, rearrightlight_sw, rearleftend_sw, rearrightend_sw, instrumentlight_sw,
    dashboardlight_sw, timetablelight_sw, cablight_sw, cablightdim_sw,
    // power equipment
    compressor_sw, compressorlocal_sw, converter_sw, converterlocal_sw, converteroff_sw, waterpumpbreaker_sw,
    waterpump_sw, waterheaterbreaker_sw, waterheater_sw, watercircuitslink_sw, fuelpump_sw, oilpump_sw,
    motorblowersfront_sw, motorblowersrear_sw, motorblowersalloff_sw, trainheating_sw, signalling_sw,
    // radio
    radio_sw, radiochannel_sw, radiochannelprev_sw, radiochannelnext_sw, radiostop_sw, radiotest_sw,
    // pantographs
    pantfront_sw, pantrear_sw, pantfrontoff_sw, pantrearoff_sw, pantalloff_sw, pantselected_sw, pantselectedoff_sw,
    pantcompressor_sw, pantcompressorvalve_sw,
    // generic items "universal0:" .. "universal9:"
    universal0, universal1, universal2, universal3, universal4, universal5, universal6, universal7, universal8,
    universal9,
    count
};
inline constexpr int cab_gauge_count = static_cast<int>(cab_gauge::count);
static_assert(cab_gauge_count == 111);

// The cab's button members (TDriverCab::button): the lamps an indicator
// keyword names, the instrument light, and two lamps without a keyword that
// exist for the feedback outputs and the hardware record.
enum class cab_button : std::uint8_t {
    maxft, maxftt, radio, radiostop, manual_brake, door_blocked, door_blockedoff, slippery, contactors, conv_ovld,
    converter, converteroff, converterb, converterboff, diff_relay, diff_relay2, motor_ovld, train_controll,
    brake_delay_r, mainbreaker, mainbreakerb, mainbreakeroff, mainbreakerboff, vent_ovld, comp_ovld, resistors,
    no_resistors, no_resistors_b, highcurrent, vent_trim, motorblowers, trainheating, security_aware,
    security_cabsignal, door_left, door_right, departure_signal, reserve, scnd, scnd1, scnd2, scnd3, scnd4, braking,
    brakingoff, dynamicbrake, brakeprofileg, brakeprofilep, brakeprofiler, braking_ezt, braking_ezt2, compressor,
    compressorb, compressoroff, compressorboff, fuelpumpoff, voltbrake, resistorsb, contactorsb, conv_ovldb,
    hvoltageb, malfunction, malfunctionb, forward, backward, upperlight, leftlight, rightlight, leftend, rightend,
    rearupperlight, rearleftlight, rearrightlight, rearleftend, rearrightend, dashboardlight, timetablelight,
    cablight,
    instrumentlight,
    brake_cylinder_lamp, // lit while the brake cylinder pressure is above 0.4
    motor_current_lamp,
    count
};
inline constexpr int cab_button_count = static_cast<int>(cab_button::count);
static_assert(cab_button_count == 81);

// What a cab record's new gauge follows.
enum class cab_value_source : std::uint8_t {
    none,
    tacho_display,
    tacho_speed,
    motor_current_0,
    motor_current_1,
    motor_current_2,
    motor_current_3,
    eim_screen,      // value j of power entry i of the consist snapshot
    vehicle_brakes,  // pressure j of vehicle i of the consist snapshot
    occupied_brake_cylinder,
    occupied_brake_pipe,
    occupied_main_reservoir,
    controlled_control_air,
    controlled_oil_pressure,
    controlled_oil_temperature,
    controlled_water_temperature_1,
    controlled_water_temperature_2,
    high_voltage,
    engine_speed_1,
    engine_speed_2,
    engine_speed_3,
    controlled_clutch,
    controlled_distance,
    controlled_shunt_power,
};

// How a control keyword is read.
enum class cab_control_kind : std::uint8_t {
    member,          // the named gauge member, entered in the control map
    member_unmapped, // a gauge member the cab update drives; not in the control map
    record_gauge,    // a new gauge of the record being loaded, following its source
    indexed_gauge,   // as record_gauge, two integers first (i j)
    clock,           // "analog" binds the three clock hands
};

struct cab_control_keyword {
    std::string_view keyword;
    cab_control_kind kind;
    cab_gauge member; // member kinds only
    float multiplier;
    cab_value_source source;
    bool places_tacho_sound = false; // "tachoclock:" moves to the gauge when it has no offset
    bool mapped = false;             // a record gauge that is entered in the control map too
};

enum class cab_indicator_kind : std::uint8_t {
    member,          // the named button member
    instrument_light, // the instrument-light lamp, with the exterior model as its second model
    door_flag,       // "i-doors:" n: a new button of the record following vehicle n's doors
};

struct cab_indicator_keyword {
    std::string_view keyword;
    cab_indicator_kind kind;
    cab_button member;
    int instrument_light_mode = 0; // 0 plain, 1 with the main switch, 2 with the converter
};

inline constexpr int cab_control_keyword_count = 141;
inline constexpr int cab_indicator_keyword_count = 82;

// Every control keyword: the dedicated members in their order, then the rest
// in the order the loader tries them.
extern const std::array<cab_control_keyword, cab_control_keyword_count> cab_control_keywords;
extern const std::array<cab_indicator_keyword, cab_indicator_keyword_count> cab_indicator_keywords;

// The entry of a keyword (exact, case matters); null for any other token.
const cab_control_keyword *find_cab_control_keyword(std::string_view token);
const cab_indicator_keyword *find_cab_indicator_keyword(std::string_view token);
// The control keyword of a gauge member; empty for the clock hands, which have none.
std::string_view cab_gauge_keyword(cab_gauge member);

// Indicators mirrored on the cab feedback device, by output bit.
struct cab_feedback_bit {
    int bit;
    cab_button indicator;
};
inline constexpr std::array<cab_feedback_bit, 14> cab_feedback_bits{{
    {0, cab_button::security_cabsignal},
    {1, cab_button::security_aware},
    {2, cab_button::resistors},
    {3, cab_button::mainbreaker},
    {4, cab_button::motor_ovld},
    {5, cab_button::contactors},
    {6, cab_button::slippery},
    {7, cab_button::conv_ovld}, // "i-converteroff:" instead on an "ezt" vehicle
    {8, cab_button::comp_ovld},
    {9, cab_button::vent_ovld},
    {10, cab_button::highcurrent}, // none on an "et22" vehicle
    {11, cab_button::trainheating},
    {12, cab_button::brake_cylinder_lamp},
    {13, cab_button::motor_current_lamp},
}};

// Labels put before the brake cylinder pressure of vehicles 1..10 of the
// consist snapshot.
inline constexpr std::array<const char *, 10> cab_brake_value_labels{
    "ch1:  ", "ch2:  ", "ch3:  ", "ch4:  ", "ch5:  ", "ch6:  ", "ch7:  ", "ch8:  ", "ch9:  ", "ch0:  "};
