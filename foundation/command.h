/*
 * Defines the vocabulary shared by the input devices, the command queue and the code that takes
 * commands from it. A name in a binding file becomes an input_command through command_from_name,
 * and that value selects the row of command_descriptions that tells where the command goes and
 * whether it repeats while held. It then travels as a command_packet with an action, two
 * parameters and a time step. Enumerators, command_count and table rows form one sequence, so a
 * command is added to or removed from all three together.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every action a user can take on the driven vehicle or the camera. The value is
// the row of command_descriptions; the names are the vocabulary of the
// input-binding files.
enum class input_command : int {
    // Lies below the table's range, so is_valid_command rejects it; it stands for an unknown name
    // or an unset packet and must not index the table.
    none = -1,
    // Gets value 0 because it follows -1. The rest count up without gaps, so inserting a command
    // shifts the row of every later one.
    aidriverenable,
    aidriverdisable,
    mastercontrollerincrease,
    mastercontrollerincreasefast,
    mastercontrollerdecrease,
    mastercontrollerdecreasefast,
    mastercontrollerset,
    secondcontrollerincrease,
    secondcontrollerincreasefast,
    secondcontrollerdecrease,
    secondcontrollerdecreasefast,
    secondcontrollerset,
    mucurrentindicatorothersourceactivate,
    independentbrakeincrease,
    independentbrakeincreasefast,
    independentbrakedecrease,
    independentbrakedecreasefast,
    independentbrakeset,
    independentbrakebailoff,
    trainbrakeincrease,
    trainbrakedecrease,
    trainbrakeset,
    trainbrakecharging,
    trainbrakerelease,
    trainbrakefirstservice,
    trainbrakeservice,
    trainbrakefullservice,
    trainbrakehandleoff,
    trainbrakeemergency,
    trainbrakebasepressureincrease,
    trainbrakebasepressuredecrease,
    trainbrakebasepressurereset,
    trainbrakeoperationtoggle,
    manualbrakeincrease,
    manualbrakedecrease,
    alarmchaintoggle,
    wheelspinbrakeactivate,
    sandboxactivate,
    reverserincrease,
    reverserdecrease,
    reverserforwardhigh,
    reverserforward,
    reverserneutral,
    reverserbackward,
    waterpumpbreakertoggle,
    waterpumpbreakerclose,
    waterpumpbreakeropen,
    waterpumptoggle,
    waterpumpenable,
    waterpumpdisable,
    waterheaterbreakertoggle,
    waterheaterbreakerclose,
    waterheaterbreakeropen,
    waterheatertoggle,
    waterheaterenable,
    waterheaterdisable,
    watercircuitslinktoggle,
    watercircuitslinkenable,
    watercircuitslinkdisable,
    fuelpumptoggle,
    fuelpumpenable,
    fuelpumpdisable,
    oilpumptoggle,
    oilpumpenable,
    oilpumpdisable,
    linebreakertoggle,
    linebreakeropen,
    linebreakerclose,
    convertertoggle,
    converterenable,
    converterdisable,
    convertertogglelocal,
    converteroverloadrelayreset,
    compressortoggle,
    compressorenable,
    compressordisable,
    compressortogglelocal,
    motoroverloadrelaythresholdtoggle,
    motoroverloadrelaythresholdsetlow,
    motoroverloadrelaythresholdsethigh,
    motoroverloadrelayreset,
    notchingrelaytoggle,
    epbrakecontroltoggle,
    trainbrakeoperationmodeincrease,
    trainbrakeoperationmodedecrease,
    brakeactingspeedincrease,
    brakeactingspeeddecrease,
    brakeactingspeedsetcargo,
    brakeactingspeedsetpassenger,
    brakeactingspeedsetrapid,
    brakeloadcompensationincrease,
    brakeloadcompensationdecrease,
    mubrakingindicatortoggle,
    alerteracknowledge,
    hornlowactivate,
    hornhighactivate,
    whistleactivate,
    radiotoggle,
    radiochannelincrease,
    radiochanneldecrease,
    radiostopsend,
    radiostoptest,
    cabchangeforward,
    cabchangebackward,
    viewturn,
    movehorizontal,
    movehorizontalfast,
    movevertical,
    moveverticalfast,
    moveleft,
    moveright,
    moveforward,
    moveback,
    moveup,
    movedown,
    carcouplingincrease,
    carcouplingdisconnect,
    doortoggleleft,
    doortoggleright,
    dooropenleft,
    dooropenright,
    doorcloseleft,
    doorcloseright,
    doorcloseall,
    departureannounce,
    doorlocktoggle,
    pantographcompressorvalvetoggle,
    pantographcompressoractivate,
    pantographtogglefront,
    pantographtogglerear,
    pantographraisefront,
    pantographraiserear,
    pantographlowerfront,
    pantographlowerrear,
    pantographlowerall,
    heatingtoggle,
    heatingenable,
    heatingdisable,
    lightspresetactivatenext,
    lightspresetactivateprevious,
    headlighttoggleleft,
    headlightenableleft,
    headlightdisableleft,
    headlighttoggleright,
    headlightenableright,
    headlightdisableright,
    headlighttoggleupper,
    headlightenableupper,
    headlightdisableupper,
    redmarkertoggleleft,
    redmarkerenableleft,
    redmarkerdisableleft,
    redmarkertoggleright,
    redmarkerenableright,
    redmarkerdisableright,
    headlighttogglerearleft,
    headlighttogglerearright,
    headlighttogglerearupper,
    redmarkertogglerearleft,
    redmarkertogglerearright,
    redmarkerstoggle,
    endsignalstoggle,
    headlightsdimtoggle,
    headlightsdimenable,
    headlightsdimdisable,
    motorconnectorsopen,
    motorconnectorsclose,
    motordisconnect,
    interiorlighttoggle,
    interiorlightenable,
    interiorlightdisable,
    interiorlightdimtoggle,
    interiorlightdimenable,
    interiorlightdimdisable,
    instrumentlighttoggle,
    instrumentlightenable,
    instrumentlightdisable,
    dashboardlighttoggle,
    timetablelighttoggle,
    generictoggle0,
    generictoggle1,
    generictoggle2,
    generictoggle3,
    generictoggle4,
    generictoggle5,
    generictoggle6,
    generictoggle7,
    generictoggle8,
    generictoggle9,
    batterytoggle,
    batteryenable,
    batterydisable,
    motorblowerstogglefront,
    motorblowerstogglerear,
    motorblowersdisableall,
};

// One more than the last enumerator, motorblowersdisableall, which is 194. It sizes both the
// description table and the queue's held set, and a command appended without raising it would be
// rejected as invalid.
constexpr std::size_t command_count = 195;

// Recipient bits of a command's target.
namespace command_target {
// Target bits lie above the low 16 bits, which stay free for the 16-bit recipient that
// post_command ORs in: recipient 5 with this target gives queue key 0x10005.
constexpr std::uint32_t vehicle = 0x10000; // the driven vehicle's cab
constexpr std::uint32_t camera = 0x40000;
} // namespace command_target

// Decides how enqueue treats a command: a single one goes straight to its queue, while a held one
// also updates the set that repeat_held_commands walks.
enum class command_repeat : int {
    single = 0,
    held = 1, // repeated every frame while held
};

// Actions of a packet; other values pass through unchanged.
namespace command_action {
constexpr int release = 0;
constexpr int press = 1;
// For held commands this comes from repeat_held_commands, and enqueue drops it when posted from
// outside; for single commands enqueue lets it through.
constexpr int repeat = 2;
} // namespace command_action

struct command_description {
    // A view owns no characters, so the text must outlive the table, as string literals do.
    std::string_view name;
    std::uint32_t target;
    command_repeat repeat;
};

// Indexed by the command's value; built before start-up and never changed.
extern const std::array<command_description, command_count> command_descriptions;

// Guards the indexing of the table and the held set. The enum can hold any int, so both ends are
// checked: -1 and 195 fail, 0 and 194 pass.
constexpr bool is_valid_command(input_command command) {
    return static_cast<int>(command) >= 0 && static_cast<std::size_t>(command) < command_count;
}
// Row of a valid command.
const command_description &description_of(input_command command);
// The command a binding file names, input_command::none for an unknown name
// (names are matched exactly, as the table holds them).
input_command command_from_name(std::string_view name);

// One posted command.
struct command_packet {
    // A packet left at none is dropped by enqueue, so the sender has to set this.
    input_command command = input_command::none;
    int action = command_action::press;
    // The queue passes both parameters on without reading them. Its own repeats carry 0.0 in both,
    // so the values given with the press are not found there.
    double param1 = 0.0;
    double param2 = 0.0;
    // Simulation step of the frame it was posted in, seconds (0 while paused).
    double time_delta = 0.0;
};
