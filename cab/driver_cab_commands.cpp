/*
 * Binds input commands to the cab functions that run them, and handles the ten generic switches
 * itself. The hand-written entries and the rows of the breaker, pump and lamp tables are walked by
 * one shared routine, which feeds both the builder of the handler table and a compile-time check
 * that no command is registered twice. The finished table is indexed by command number, so finding
 * a handler takes no search. A second table holds the log texts for controls a cab lacks, and with
 * each text the answer that tells the caller whether to go on. The generic switches work out their
 * item number from the command's distance to the first of them, both when they run and when they
 * are reported missing.
 */
#include "cab/cab_auxiliary_rows.h"
#include "cab/cab_command_table.h"
#include "cab/cab_lamp_rows.h"
#include "cab/driver_cab.h"

#include "foundation/log.h"

#include <algorithm>
#include <string>

namespace {

// One hand-written registration. The order of the entries has no effect on the result, because
// make_command_table stores each handler at the index its command gives.
struct command_entry {
    input_command command;
    // A plain function pointer, not a pointer to member: the handlers are static functions that
    // take the cab as their first argument, which is why one array can hold them all and be built
    // at compile time.
    TDriverCab::command_handler handler;
};

// Every command the cab runs but those of the auxiliary and lamp rows, which
// follow; the camera's movement commands have no entry.
constexpr command_entry command_entries[] = {
    {input_command::aidriverenable, &TDriverCab::OnAIDriverEnable},
    {input_command::aidriverdisable, &TDriverCab::OnAIDriverDisable},
    {input_command::mastercontrollerincrease, &TDriverCab::OnMasterControllerIncrease},
    {input_command::mastercontrollerincreasefast, &TDriverCab::OnMasterControllerIncreaseFast},
    {input_command::mastercontrollerdecrease, &TDriverCab::OnMasterControllerDecrease},
    {input_command::mastercontrollerdecreasefast, &TDriverCab::OnMasterControllerDecreaseFast},
    {input_command::mastercontrollerset, &TDriverCab::OnMasterControllerSet},
    {input_command::secondcontrollerincrease, &TDriverCab::OnSecondControllerIncrease},
    {input_command::secondcontrollerincreasefast, &TDriverCab::OnSecondControllerIncreaseFast},
    {input_command::secondcontrollerdecrease, &TDriverCab::OnSecondControllerDecrease},
    {input_command::secondcontrollerdecreasefast, &TDriverCab::OnSecondControllerDecreaseFast},
    {input_command::secondcontrollerset, &TDriverCab::OnSecondControllerSet},
    {input_command::mucurrentindicatorothersourceactivate, &TDriverCab::OnMUCurrentIndicatorOtherSourceActivate},
    {input_command::independentbrakeincrease, &TDriverCab::OnIndependentBrakeIncrease},
    {input_command::independentbrakeincreasefast, &TDriverCab::OnIndependentBrakeIncreaseFast},
    {input_command::independentbrakedecrease, &TDriverCab::OnIndependentBrakeDecrease},
    {input_command::independentbrakedecreasefast, &TDriverCab::OnIndependentBrakeDecreaseFast},
    {input_command::independentbrakeset, &TDriverCab::OnIndependentBrakeSet},
    {input_command::independentbrakebailoff, &TDriverCab::OnIndependentBrakeBailOff},
    {input_command::trainbrakeincrease, &TDriverCab::OnTrainBrakeIncrease},
    {input_command::trainbrakedecrease, &TDriverCab::OnTrainBrakeDecrease},
    {input_command::trainbrakeset, &TDriverCab::OnTrainBrakeSet},
    {input_command::trainbrakecharging, &TDriverCab::OnTrainBrakeCharging},
    {input_command::trainbrakerelease, &TDriverCab::OnTrainBrakeRelease},
    {input_command::trainbrakefirstservice, &TDriverCab::OnTrainBrakeFirstService},
    {input_command::trainbrakeservice, &TDriverCab::OnTrainBrakeService},
    {input_command::trainbrakefullservice, &TDriverCab::OnTrainBrakeFullService},
    {input_command::trainbrakehandleoff, &TDriverCab::OnTrainBrakeHandleOff},
    {input_command::trainbrakeemergency, &TDriverCab::OnTrainBrakeEmergency},
    {input_command::trainbrakebasepressureincrease, &TDriverCab::OnTrainBrakeBasePressureIncrease},
    {input_command::trainbrakebasepressuredecrease, &TDriverCab::OnTrainBrakeBasePressureDecrease},
    {input_command::trainbrakebasepressurereset, &TDriverCab::OnTrainBrakeBasePressureReset},
    {input_command::trainbrakeoperationtoggle, &TDriverCab::OnTrainBrakeOperationToggle},
    {input_command::manualbrakeincrease, &TDriverCab::OnManualBrakeIncrease},
    {input_command::manualbrakedecrease, &TDriverCab::OnManualBrakeDecrease},
    {input_command::alarmchaintoggle, &TDriverCab::OnAlarmChainToggle},
    {input_command::wheelspinbrakeactivate, &TDriverCab::OnWheelspinBrakeActivate},
    {input_command::sandboxactivate, &TDriverCab::OnSandboxActivate},
    {input_command::reverserincrease, &TDriverCab::OnReverserIncrease},
    {input_command::reverserdecrease, &TDriverCab::OnReverserDecrease},
    {input_command::reverserforwardhigh, &TDriverCab::OnReverserForwardHigh},
    {input_command::reverserforward, &TDriverCab::OnReverserForward},
    {input_command::reverserneutral, &TDriverCab::OnReverserNeutral},
    {input_command::reverserbackward, &TDriverCab::OnReverserBackward},
    {input_command::linebreakertoggle, &TDriverCab::OnLineBreakerToggle},
    {input_command::linebreakeropen, &TDriverCab::OnLineBreakerOpen},
    {input_command::linebreakerclose, &TDriverCab::OnLineBreakerClose},
    {input_command::convertertoggle, &TDriverCab::OnConverterToggle},
    {input_command::converterenable, &TDriverCab::OnConverterEnable},
    {input_command::converterdisable, &TDriverCab::OnConverterDisable},
    {input_command::convertertogglelocal, &TDriverCab::OnConverterToggleLocal},
    {input_command::converteroverloadrelayreset, &TDriverCab::OnConverterOverloadRelayReset},
    {input_command::compressortoggle, &TDriverCab::OnCompressorToggle},
    {input_command::compressorenable, &TDriverCab::OnCompressorEnable},
    {input_command::compressordisable, &TDriverCab::OnCompressorDisable},
    {input_command::compressortogglelocal, &TDriverCab::OnCompressorToggleLocal},
    {input_command::motoroverloadrelaythresholdtoggle, &TDriverCab::OnMotorOverloadRelayThresholdToggle},
    {input_command::motoroverloadrelaythresholdsetlow, &TDriverCab::OnMotorOverloadRelayThresholdSetLow},
    {input_command::motoroverloadrelaythresholdsethigh, &TDriverCab::OnMotorOverloadRelayThresholdSetHigh},
    {input_command::motoroverloadrelayreset, &TDriverCab::OnMotorOverloadRelayReset},
    {input_command::notchingrelaytoggle, &TDriverCab::OnNotchingRelayToggle},
    {input_command::epbrakecontroltoggle, &TDriverCab::OnEPBrakeControlToggle},
    {input_command::trainbrakeoperationmodeincrease, &TDriverCab::OnTrainBrakeOperationModeIncrease},
    {input_command::trainbrakeoperationmodedecrease, &TDriverCab::OnTrainBrakeOperationModeDecrease},
    {input_command::brakeactingspeedincrease, &TDriverCab::OnBrakeActingSpeedIncrease},
    {input_command::brakeactingspeeddecrease, &TDriverCab::OnBrakeActingSpeedDecrease},
    {input_command::brakeactingspeedsetcargo, &TDriverCab::OnBrakeActingSpeedSetCargo},
    {input_command::brakeactingspeedsetpassenger, &TDriverCab::OnBrakeActingSpeedSetPassenger},
    {input_command::brakeactingspeedsetrapid, &TDriverCab::OnBrakeActingSpeedSetRapid},
    {input_command::brakeloadcompensationincrease, &TDriverCab::OnBrakeLoadCompensationIncrease},
    {input_command::brakeloadcompensationdecrease, &TDriverCab::OnBrakeLoadCompensationDecrease},
    {input_command::mubrakingindicatortoggle, &TDriverCab::OnMUBrakingIndicatorToggle},
    {input_command::alerteracknowledge, &TDriverCab::OnAlerterAcknowledge},
    {input_command::hornlowactivate, &TDriverCab::OnHornLowActivate},
    {input_command::hornhighactivate, &TDriverCab::OnHornHighActivate},
    {input_command::whistleactivate, &TDriverCab::OnWhistleActivate},
    {input_command::radiotoggle, &TDriverCab::OnRadioToggle},
    {input_command::radiochannelincrease, &TDriverCab::OnRadioChannelIncrease},
    {input_command::radiochanneldecrease, &TDriverCab::OnRadioChannelDecrease},
    {input_command::radiostopsend, &TDriverCab::OnRadioStopSend},
    {input_command::radiostoptest, &TDriverCab::OnRadioStopTest},
    {input_command::cabchangeforward, &TDriverCab::OnCabChangeForward},
    {input_command::cabchangebackward, &TDriverCab::OnCabChangeBackward},
    {input_command::carcouplingincrease, &TDriverCab::OnCarCouplingIncrease},
    {input_command::carcouplingdisconnect, &TDriverCab::OnCarCouplingDisconnect},
    {input_command::doortoggleleft, &TDriverCab::OnDoorToggleLeft},
    {input_command::doortoggleright, &TDriverCab::OnDoorToggleRight},
    {input_command::dooropenleft, &TDriverCab::OnDoorOpenLeft},
    {input_command::dooropenright, &TDriverCab::OnDoorOpenRight},
    {input_command::doorcloseleft, &TDriverCab::OnDoorCloseLeft},
    {input_command::doorcloseright, &TDriverCab::OnDoorCloseRight},
    {input_command::doorcloseall, &TDriverCab::OnDoorCloseAll},
    {input_command::departureannounce, &TDriverCab::OnDepartureAnnounce},
    {input_command::doorlocktoggle, &TDriverCab::OnDoorLockToggle},
    {input_command::pantographcompressorvalvetoggle, &TDriverCab::OnPantographCompressorValveToggle},
    {input_command::pantographcompressoractivate, &TDriverCab::OnPantographCompressorActivate},
    {input_command::pantographtogglefront, &TDriverCab::OnPantographToggleFront},
    {input_command::pantographtogglerear, &TDriverCab::OnPantographToggleRear},
    {input_command::pantographraisefront, &TDriverCab::OnPantographRaiseFront},
    {input_command::pantographraiserear, &TDriverCab::OnPantographRaiseRear},
    {input_command::pantographlowerfront, &TDriverCab::OnPantographLowerFront},
    {input_command::pantographlowerrear, &TDriverCab::OnPantographLowerRear},
    {input_command::pantographlowerall, &TDriverCab::OnPantographLowerAll},
    {input_command::heatingtoggle, &TDriverCab::OnHeatingToggle},
    {input_command::heatingenable, &TDriverCab::OnHeatingEnable},
    {input_command::heatingdisable, &TDriverCab::OnHeatingDisable},
    {input_command::lightspresetactivatenext, &TDriverCab::OnLightsPresetActivateNext},
    {input_command::lightspresetactivateprevious, &TDriverCab::OnLightsPresetActivatePrevious},
    {input_command::redmarkerstoggle, &TDriverCab::OnRedMarkersToggle},
    {input_command::endsignalstoggle, &TDriverCab::OnEndSignalsToggle},
    {input_command::headlightsdimtoggle, &TDriverCab::OnHeadlightsDimToggle},
    {input_command::headlightsdimenable, &TDriverCab::OnHeadlightsDimEnable},
    {input_command::headlightsdimdisable, &TDriverCab::OnHeadlightsDimDisable},
    {input_command::motorconnectorsopen, &TDriverCab::OnMotorConnectorsOpen},
    {input_command::motorconnectorsclose, &TDriverCab::OnMotorConnectorsClose},
    {input_command::motordisconnect, &TDriverCab::OnMotorDisconnect},
    {input_command::interiorlighttoggle, &TDriverCab::OnInteriorLightToggle},
    {input_command::interiorlightenable, &TDriverCab::OnInteriorLightEnable},
    {input_command::interiorlightdisable, &TDriverCab::OnInteriorLightDisable},
    {input_command::interiorlightdimtoggle, &TDriverCab::OnInteriorLightDimToggle},
    {input_command::interiorlightdimenable, &TDriverCab::OnInteriorLightDimEnable},
    {input_command::interiorlightdimdisable, &TDriverCab::OnInteriorLightDimDisable},
    {input_command::instrumentlighttoggle, &TDriverCab::OnInstrumentLightToggle},
    {input_command::instrumentlightenable, &TDriverCab::OnInstrumentLightEnable},
    {input_command::instrumentlightdisable, &TDriverCab::OnInstrumentLightDisable},
    {input_command::dashboardlighttoggle, &TDriverCab::OnDashboardLightToggle},
    {input_command::timetablelighttoggle, &TDriverCab::OnTimetableLightToggle},
    {input_command::generictoggle0, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle1, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle2, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle3, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle4, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle5, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle6, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle7, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle8, &TDriverCab::OnGenericToggle},
    {input_command::generictoggle9, &TDriverCab::OnGenericToggle},
    {input_command::batterytoggle, &TDriverCab::OnBatteryToggle},
    {input_command::batteryenable, &TDriverCab::OnBatteryEnable},
    {input_command::batterydisable, &TDriverCab::OnBatteryDisable},
    {input_command::motorblowersdisableall, &TDriverCab::OnMotorBlowersDisableAll},
};

using command_table = std::array<TDriverCab::command_handler, command_count>;

// Calls enter(command, handler) for every registration; the rows' missing
// commands come as input_command::none.
template <typename Enter>
constexpr void for_each_registration(Enter enter) {
    // These entries name their handler one by one. The ten generic toggles share a single handler
    // here, which tells them apart by the command in the packet.
    for (const command_entry &entry : command_entries) {
        enter(entry.command, entry.handler);
    }
    // A breaker row yields up to three registrations with the same handler. That handler is given
    // just the cab and the packet, so the packet's command is what tells it which breaker is meant
    // and which of the three actions. A new row in the table is registered without any change
    // here, but it does change the totals asserted below.
    for (const cab_breaker_row &row : cab_breakers) {
        for (input_command command : {row.toggle, row.on, row.off}) {
            enter(command, &TDriverCab::OnBreakerCommand);
        }
    }
    // Pumps follow the same pattern as the breakers: the three commands of a row lead to one
    // shared handler, and a command the row lacks is still passed on as none, for the callback to
    // drop.
    for (const cab_pump_row &row : cab_pumps) {
        for (input_command command : {row.toggle, row.enable, row.disable}) {
            enter(command, &TDriverCab::OnPumpCommand);
        }
    }
    // Lamps come last. The order of the three groups would matter only if two of them named the
    // same command, since the later one would then overwrite the earlier, and the assertion below
    // rules that out.
    for (const cab_lamp_row &row : cab_lamps) {
        for (input_command command : {row.toggle, row.enable, row.disable}) {
            enter(command, &TDriverCab::OnLampCommand);
        }
    }
}

// Turns the list of registrations into an array indexed by command number. It runs at compile
// time, so the table needs no set-up call before its first use.
constexpr command_table make_command_table() {
    // The braces set every slot to null. A command that nothing registers, such as a camera
    // movement, therefore keeps a null handler, and code that looks up a handler must be ready to
    // find one.
    command_table table{};
    // The callback is passed by value, so the table has to be captured by reference; with a copy,
    // the handlers would be written to the copy and the returned table would stay empty.
    for_each_registration([&table](input_command command, TDriverCab::command_handler handler) {
        // Rows without some of their commands supply none here. Without this test their handler
        // would be stored under none as if it were a real command.
        if (command != input_command::none) {
            // The command's numeric value is the index, so it has to be below command_count. An
            // assignment to a slot already filled would silently replace the first handler, which
            // is why duplicates are caught separately by the counts.
            table[static_cast<std::size_t>(command)] = handler;
        }
    });
    return table;
}

// Registrations and distinct ids: equal when no command is entered twice.
constexpr std::array<int, 2> registration_counts() {
    // One flag per command number. Setting a flag a second time changes nothing, while the running
    // total still grows, and that difference is what reveals a duplicate.
    std::array<bool, command_count> registered{};
    int registrations = 0;
    for_each_registration([&](input_command command, TDriverCab::command_handler) {
        // The same filter as in make_command_table, so that the counts describe exactly what the
        // table receives. Counting none would make two incomplete rows look like a command entered
        // twice.
        if (command != input_command::none) {
            registered[static_cast<std::size_t>(command)] = true;
            ++registrations;
        }
    });
    // The first number is the total of registrations, the second the number of different commands
    // among them. With 184 different commands and one of them entered again, the result would be
    // 185 and 184.
    return {registrations, static_cast<int>(std::count(registered.begin(), registered.end(), true))};
}
// Stops the build when a command is entered twice, and also when one is added or lost without this
// line being changed. Adding one new command means raising both numbers to 185; if just the first
// one has grown, the new entry repeats an existing command.
static_assert(registration_counts() == std::array<int, 2>{184, 184});

// Distance from generictoggle0: generictoggle3 gives 3, a command declared before the first gives
// a negative number, and one declared after the tenth gives 10 or more. This relies on the ten
// enumerators being consecutive and in order. Callers must check for 0 to 9 before they use the
// result as an item number.
constexpr int generic_item_of(input_command command) {
    return static_cast<int>(command) - static_cast<int>(input_command::generictoggle0);
}

} // namespace

// Built from a constant expression, so it is filled before any code runs and does not depend on
// the order in which other global objects are initialised.
const command_table TDriverCab::CommandHandlers = make_command_table();

// One row per command: the text to log, and the value report_missing_control returns for it. That
// value is true for the two overload relay resets and the radio switch, and false for the others.
// Commands that work the same control have a row each with the text repeated, as for enabling and
// disabling the dimmed headlights, because the search compares single commands. The generic
// toggles have no rows, since their text is put together from the item number.
const std::array<cab_missing_control, cab_missing_control_count> cab_missing_controls{{
    {input_command::dashboardlighttoggle, "Dashboard Light switch is missing, or wasn't defined", false},
    {input_command::departureannounce, "Departure Signal button is missing, or wasn't defined", false},
    {input_command::doorcloseall, "Close All Doors switch is missing, or wasn't defined", false},
    {input_command::doorlocktoggle, "Door Lock switch is missing, or wasn't defined", false},
    {input_command::headlightsdimenable, "Dim Headlights switch is missing, or wasn't defined", false},
    {input_command::headlightsdimdisable, "Dim Headlights switch is missing, or wasn't defined", false},
    {input_command::heatingtoggle, "Train Heating switch is missing, or wasn't defined", false},
    {input_command::hornlowactivate, "Horn button is missing, or wasn't defined", false},
    {input_command::hornhighactivate, "Horn button is missing, or wasn't defined", false},
    {input_command::instrumentlightenable, "Instrument Light switch is missing, or wasn't defined", false},
    {input_command::instrumentlightdisable, "Instrument Light switch is missing, or wasn't defined", false},
    {input_command::interiorlightenable, "Interior Light switch is missing, or wasn't defined", false},
    {input_command::interiorlightdisable, "Interior Light switch is missing, or wasn't defined", false},
    {input_command::interiorlightdimenable, "Dim Interior Light switch is missing, or wasn't defined", false},
    {input_command::interiorlightdimdisable, "Dim Interior Light switch is missing, or wasn't defined", false},
    {input_command::timetablelighttoggle, "Timetable Light switch is missing, or wasn't defined", false},
    {input_command::motorconnectorsopen, "Open Motor Power Connectors button is missing, or wasn't defined", false},
    {input_command::motorconnectorsclose, "Open Motor Power Connectors button is missing, or wasn't defined", false},
    {input_command::motoroverloadrelayreset, "Motor Overload Relay Reset button is missing, or wasn't defined", true},
    {input_command::converteroverloadrelayreset, "Converter Overload Relay Reset button is missing, or wasn't defined",
     true},
    {input_command::mubrakingindicatortoggle, "Braking Indicator switch is missing, or wasn't defined", false},
    {input_command::mucurrentindicatorothersourceactivate,
     "Current Indicator Source switch is missing, or wasn't defined", false},
    {input_command::pantographlowerall, "Lower All Pantographs switch is missing, or wasn't defined", false},
    {input_command::radiotoggle, "Radio switch is missing, or wasn't defined", true},
    {input_command::sandboxactivate, "Sandbox activation button is missing, or wasn't defined", false},
    {input_command::wheelspinbrakeactivate, "Wheelspin Brake button is missing, or wasn't defined", false},
    {input_command::whistleactivate, "Whistle button is missing, or wasn't defined", false},
}};

// Logs that the control for a command is absent and returns whether the command is to go on
// without it. It changes nothing in the cab, and it logs anew on each call.
bool report_missing_control(input_command command) {
    const int item = generic_item_of(command);
    // Generic items are dealt with before the table is searched, because they have no row there
    // and would otherwise end in the silent false at the bottom. For generictoggle7 the logged
    // text names item 7.
    if (item >= 0 && item <= 9) {
        write_log("Train generic item " + std::to_string(item) + " is missing, or wasn't defined",
                  log_category::general);
        return false;
    }
    // A linear search that stops at the first match, so a second row for the same command would
    // have no effect.
    for (const cab_missing_control &row : cab_missing_controls) {
        if (row.command == command) {
            write_log(std::string(row.text), log_category::general);
            return row.goes_on;
        }
    }
    // A command without a row is not logged at all, and the answer is the same false that most
    // rows give. A control that should be reported needs its own row above.
    return false;
}

// Flips one of the ten generic switches between 0 and 1. The new position is derived from the
// gauge itself, so no separate on or off state has to be kept in step with it.
void TDriverCab::OnGenericToggle(TDriverCab &cab, const command_packet &command) {
    // Acting on a press alone gives one flip per keystroke. If repeats were let through, a held
    // key would keep switching back and forth, and a release would undo the press.
    if (command.action != command_action::press) {
        return;
    }
    const int item = generic_item_of(command.command);
    // Keeps the index passed to universal within 0 to 9, even if this handler is called with, or
    // registered for, some other command.
    if (item < 0 || item > 9) {
        return;
    }
    TCabGauge &control = cab.universal(item);
    // A generic item with no submodel counts as absent from this cab. The result of the report is
    // ignored because there is nothing to go on with: the gauge is the only thing this command
    // changes.
    if (control.subModel == nullptr) {
        report_missing_control(command.command);
        return;
    }
    // The 0.5 threshold turns any reading into one of two positions, so the value need not be
    // exactly 0 or 1: 0.0 and 0.4 lead to 1, while 0.5 and 1.0 lead to 0. The cab's switch sound
    // is handed over with the new value.
    control.UpdateValue(control.GetValue() < 0.5f ? 1.0f : 0.0f, &cab.switchSound);
}
