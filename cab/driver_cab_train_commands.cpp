/*
 * Handles one command packet at a time, moving the cab control and changing the vehicle's physics
 * together so the two agree. Press and release arrive as separate calls, and several controls
 * split their work between them, so a handler must let the release through for its button to
 * spring back. The left and right door handlers share helpers driven by a constant description of
 * each side, and the horns and whistle share one in the same way. Door and departure changes go to
 * the occupied vehicle, while the radio supply is read from the controlled one.
 */
#include "cab/cab_command_table.h"
#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "foundation/command.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "vehicle/dynamic_object.h"

// Doors, horns, radio, the AI driver, cab change and coupling.

namespace {

// "DriverCtrl" among the door control kinds.
constexpr int door_driver_control = 1;
// Door and departure setters pass the change on to the coupled vehicles.
constexpr int notify_coupled = 2;
// The coupling flag over which the user may walk into the neighbour's cab.
constexpr int walk_through = 0x10;
constexpr int first_radio_channel = 1;
constexpr int last_radio_channel = 10;
constexpr int radio_stop_test_channel = 10;
// What the consist rescan is told about a change the user made.
constexpr int coupled_reason = 8;
constexpr int uncoupled_reason = 16;

// The controls of one side of the cab: the open and close buttons and the
// two-way switch used when the open (or close) button is missing.
struct door_side {
    bool cab_left;
    cab_gauge open_button;
    cab_gauge close_button;
    cab_gauge door_switch;
};
constexpr door_side cab_left_side{true, cab_gauge::doorlefton_sw, cab_gauge::doorleftoff_sw, cab_gauge::door_left_sw};
constexpr door_side cab_right_side{false, cab_gauge::doorrighton_sw, cab_gauge::doorrightoff_sw,
                                   cab_gauge::door_right_sw};

// The driver's left is the vehicle's left only in cab 1.
bool physics_left(const TVehiclePhysics &physics, bool cab_left) {
    // Cab 1 gives left for left; in cab -1, cab_left true compares false == true and selects the
    // vehicle's right side.
    return (physics.OccupiedCab == 1) == cab_left;
}

bool cab_doors_open(const TVehiclePhysics &physics, bool cab_left) {
    return physics_left(physics, cab_left) ? physics.LeftDoorsOpen : physics.RightDoorsOpen;
}

// Cab sides are translated here, so callers can stay with what the driver sees; the change also
// reaches coupled vehicles.
void set_cab_doors(TVehiclePhysics &physics, bool cab_left, bool open) {
    if (physics_left(physics, cab_left)) {
        physics.SetLeftDoors(open, notify_coupled);
    } else {
        physics.SetRightDoors(open, notify_coupled);
    }
}

void close_both_sides(TVehiclePhysics &physics) {
    physics.SetRightDoors(false, notify_coupled);
    physics.SetLeftDoors(false, notify_coupled);
}

// The doors open on the press alone; the release merely lets a real button spring back. A two-way
// switch keeps its position of 1 after the release. Nothing moves, not even the button, unless the
// driver controls opening.
void open_doors(TDriverCab &cab, const door_side &side, int action) {
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr || physics->OpenCtrl != door_driver_control) {
        return;
    }
    TCabGauge &button = cab.gauge(side.open_button);
    if (action == command_action::press) {
        if (button.defined()) {
            button.UpdateValue(1.0f, &cab.switchSound);
        } else {
            cab.gauge(side.door_switch).UpdateValue(1.0f, &cab.switchSound);
        }
        set_cab_doors(*physics, side.cab_left, true);
    } else if (action == command_action::release && button.defined()) {
        button.UpdateValue(0.0f, &cab.switchSound);
    }
}

// With the automatic closure warning the press only sounds the warning and
// the release closes.
void close_doors(TDriverCab &cab, const door_side &side, int action) {
    TVehiclePhysics *physics = cab.occupied;
    // CloseCtrl is checked separately from OpenCtrl, so a vehicle may let the driver open doors
    // but not close them.
    if (physics == nullptr || physics->CloseCtrl != door_driver_control) {
        return;
    }
    TCabGauge &button = cab.gauge(side.close_button);
    if (action == command_action::press) {
        if (button.defined()) {
            button.UpdateValue(1.0f, &cab.switchSound);
        } else {
            // The two-way switch shows closing as 0, the opposite of a push button, which goes to
            // 1 for its press.
            cab.gauge(side.door_switch).UpdateValue(0.0f, &cab.switchSound);
        }
        if (physics->DoorClosureWarningAuto) {
            physics->SetDepartureSignal(true, notify_coupled);
        } else {
            set_cab_doors(*physics, side.cab_left, false);
        }
    } else if (action == command_action::release) {
        if (button.defined()) {
            button.UpdateValue(0.0f, &cab.switchSound);
        }
        if (physics->DoorClosureWarningAuto) {
            // The warning ends before the doors are told to close; both happen only on the
            // release, so the doors stay open while the button is held.
            physics->SetDepartureSignal(false, notify_coupled);
            set_cab_doors(*physics, side.cab_left, false);
        }
    }
}

// A cab whose close-all switch stands in for the side's close button cannot
// close one side alone.
void toggle_doors(TDriverCab &cab, const door_side &side, int action) {
    const TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr || (action != command_action::press && action != command_action::release)) {
        return;
    }
    // The state is read afresh on press and on release, because the press may already have changed
    // it.
    const bool open = cab_doors_open(*physics, side.cab_left);
    // The side's own close button lifts the restriction, and so does the absence of a close-all
    // switch.
    const bool may_close = !cab.gauge(cab_gauge::dooralloff_sw).defined() || cab.gauge(side.close_button).defined();
    const bool closing_started = physics->DoorClosureWarningAuto && physics->DepartureSignal;
    // A press on closed doors opens them; its release then finds them open with no closing begun
    // and goes to open_doors again, which returns the button. A press on open doors with the
    // automatic warning only raises the departure signal, so at release closing_started is true
    // and close_doors finishes the job. Without the closing_started test that release would be
    // taken for the end of an opening.
    const bool opens = action == command_action::press ? !open : open && !closing_started;
    if (opens) {
        open_doors(cab, side, action);
    } else if (may_close) {
        close_doors(cab, side, action);
    }
}

// A push button at 1 while pressed.
void hold_button(TCabGauge &button, int action, sound_source *fallback) {
    if (action == command_action::press) {
        button.UpdateValue(1.0f, fallback);
    } else if (action == command_action::release) {
        button.UpdateValue(0.0f, fallback);
    }
}

// A warning sound of the vehicle: its bit and push button, and where the
// three-position horn lever stands while it sounds (0: the lever is not used).
struct warning_sound {
    input_command command;
    // Bits 1, 2 and 4 are independent, so sounds can be combined in one WarningSignal: both horns
    // give 3.
    int bit;
    cab_gauge button;
    float lever;
};
constexpr warning_sound horn_low{input_command::hornlowactivate, 1, cab_gauge::hornlow_bt, -1.0f};
constexpr warning_sound horn_high{input_command::hornhighactivate, 2, cab_gauge::hornhigh_bt, 1.0f};
constexpr warning_sound whistle{input_command::whistleactivate, 4, cab_gauge::whistle_bt, 0.0f};

// The vehicle's sound update plays the sounds from the bits, so a held key
// must not set a bit anew.
void sound_warning(TDriverCab &cab, const warning_sound &sound, int action) {
    if (action != command_action::press && action != command_action::release) {
        return;
    }
    TCabGauge &lever = cab.gauge(cab_gauge::horn_bt);
    TCabGauge &button = cab.gauge(sound.button);
    const bool uses_lever = sound.lever != 0.0f;
    // A horn can use either its own button or the lever, but the whistle has lever 0 and needs its
    // button. Only the press reports the absence, so the release does not repeat it.
    if (!button.defined() && !(uses_lever && lever.defined())) {
        if (action == command_action::press) {
            report_missing_control(sound.command);
        }
        return;
    }
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr) {
        return;
    }
    if (action == command_action::press) {
        // A repeated press ends here, before either gauge or the bit is touched.
        if ((physics->WarningSignal & sound.bit) != 0) {
            return;
        }
        physics->WarningSignal |= sound.bit;
        if (uses_lever) {
            lever.UpdateValue(sound.lever);
        }
        button.UpdateValue(1.0f);
    } else {
        // Clearing with the inverted mask leaves the other bits set: 3 with the low horn released
        // becomes 2.
        physics->WarningSignal &= ~sound.bit;
        if (uses_lever) {
            lever.UpdateValue(0.0f);
        }
        button.UpdateValue(0.0f);
    }
}

void step_radio_channel(TDriverCab &cab, int step, cab_gauge button, int action) {
    if (action == command_action::press) {
        // Stepping stops at the ends instead of wrapping: channel 10 plus 1 stays 10.
        cab.radioChannel = clamp_value(cab.radioChannel + step, first_radio_channel, last_radio_channel);
        // The selector counts from 0, so channel 1 stands at 0 and channel 10 at 9.
        cab.gauge(cab_gauge::radiochannel_sw).UpdateValue(static_cast<float>(cab.radioChannel - 1));
    }
    hold_button(cab.gauge(button), action, nullptr);
}

// The radio-stop equipment works from the battery or the converter.
bool radio_supplied(const TDriverCab &cab) {
    return cab.controlled != nullptr && (cab.controlled->BatteryOn || cab.controlled->ConverterRunning);
}

} // namespace

// Only the press acts, and a vehicle without a driver object is left alone.
void TDriverCab::OnAIDriverDisable(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press || cab.vehicle == nullptr || !cab.vehicle->Driver) {
        return;
    }
    cab.vehicle->Driver->SetAIControl(false);
}

// A second enable restarts the driver.
void TDriverCab::OnAIDriverEnable(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press || cab.vehicle == nullptr || !cab.vehicle->Driver) {
        return;
    }
    TAutoDriver &driver = *cab.vehicle->Driver;
    if (driver.AIControlled) {
        driver.SetAIControl(false);
    }
    driver.SetAIControl(true);
}

void TDriverCab::OnCabChangeBackward(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press) {
        cab.change_cab_or_vehicle(-1);
    }
}

void TDriverCab::OnCabChangeForward(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press) {
        cab.change_cab_or_vehicle(1);
    }
}

void TDriverCab::OnCarCouplingDisconnect(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press) {
        cab.change_coupling_near_camera(false);
    }
}

void TDriverCab::OnCarCouplingIncrease(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press) {
        cab.change_coupling_near_camera(true);
    }
}

void TDriverCab::OnDepartureAnnounce(TDriverCab &cab, const command_packet &command) {
    TCabGauge &button = cab.gauge(cab_gauge::departure_signal_bt);
    if (!button.defined()) {
        if (command.action == command_action::press) {
            report_missing_control(command.command);
        }
        return;
    }
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr) {
        return;
    }
    if (command.action == command_action::press) {
        // A press while the signal is already on, for example raised by close_doors, changes
        // nothing; the release still clears it.
        if (!physics->DepartureSignal) {
            button.UpdateValue(1.0f, &cab.switchSound);
            physics->SetDepartureSignal(true, notify_coupled);
        }
    } else if (command.action == command_action::release) {
        button.UpdateValue(0.0f, &cab.switchSound);
        physics->SetDepartureSignal(false, notify_coupled);
    }
}

void TDriverCab::OnDoorCloseAll(TDriverCab &cab, const command_packet &command) {
    // Other actions are dropped first, since the else branch below takes whatever is not a press
    // for a release.
    if (command.action != command_action::press && command.action != command_action::release) {
        return;
    }
    TCabGauge &close_all = cab.gauge(cab_gauge::dooralloff_sw);
    if (!close_all.defined()) {
        if (command.action == command_action::press) {
            report_missing_control(command.command);
        }
        return;
    }
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr || physics->CloseCtrl != door_driver_control) {
        return;
    }
    if (command.action == command_action::press) {
        // Both side switches go to their closed position, so they do not show open doors after the
        // common switch has closed them.
        cab.gauge(cab_gauge::door_left_sw).UpdateValue(0.0f, &cab.switchSound);
        cab.gauge(cab_gauge::door_right_sw).UpdateValue(0.0f, &cab.switchSound);
        close_all.UpdateValue(1.0f, &cab.switchSound);
        // With the automatic warning the closing waits for the release, as in close_doors;
        // otherwise the press closes and the release only resets the switch.
        if (physics->DoorClosureWarningAuto) {
            physics->SetDepartureSignal(true, notify_coupled);
        } else {
            close_both_sides(*physics);
        }
    } else {
        close_all.UpdateValue(0.0f);
        if (physics->DoorClosureWarningAuto) {
            physics->SetDepartureSignal(false, notify_coupled);
            close_both_sides(*physics);
        }
    }
}

void TDriverCab::OnDoorCloseLeft(TDriverCab &cab, const command_packet &command) {
    close_doors(cab, cab_left_side, command.action);
}

void TDriverCab::OnDoorCloseRight(TDriverCab &cab, const command_packet &command) {
    close_doors(cab, cab_right_side, command.action);
}

void TDriverCab::OnDoorLockToggle(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press) {
        return;
    }
    TCabGauge &lock = cab.gauge(cab_gauge::door_signalling_sw);
    if (!lock.defined()) {
        report_missing_control(command.command);
        return;
    }
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr) {
        return;
    }
    // The flag flips first and the switch is then set from it, so the two cannot drift apart.
    physics->DoorLockEnabled = !physics->DoorLockEnabled;
    lock.UpdateValue(physics->DoorLockEnabled ? 1.0f : 0.0f, &cab.switchSound);
}

void TDriverCab::OnDoorOpenLeft(TDriverCab &cab, const command_packet &command) {
    open_doors(cab, cab_left_side, command.action);
}

void TDriverCab::OnDoorOpenRight(TDriverCab &cab, const command_packet &command) {
    open_doors(cab, cab_right_side, command.action);
}

void TDriverCab::OnDoorToggleLeft(TDriverCab &cab, const command_packet &command) {
    toggle_doors(cab, cab_left_side, command.action);
}

void TDriverCab::OnDoorToggleRight(TDriverCab &cab, const command_packet &command) {
    toggle_doors(cab, cab_right_side, command.action);
}

void TDriverCab::OnHornHighActivate(TDriverCab &cab, const command_packet &command) {
    sound_warning(cab, horn_high, command.action);
}

void TDriverCab::OnHornLowActivate(TDriverCab &cab, const command_packet &command) {
    sound_warning(cab, horn_low, command.action);
}

void TDriverCab::OnRadioChannelDecrease(TDriverCab &cab, const command_packet &command) {
    step_radio_channel(cab, -1, cab_gauge::radiochannelprev_sw, command.action);
}

void TDriverCab::OnRadioChannelIncrease(TDriverCab &cab, const command_packet &command) {
    step_radio_channel(cab, 1, cab_gauge::radiochannelnext_sw, command.action);
}

// The conditions guard the broadcast alone: radio on, supply present and a region to carry it. The
// button moves with the key even when nothing is sent.
void TDriverCab::OnRadioStopSend(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press && cab.vehicle != nullptr && cab.occupied != nullptr &&
        cab.occupied->RadioOn && radio_supplied(cab) && simulation::Region != nullptr) {
        simulation::Region->broadcast_radio_stop(cab.vehicle->Position);
    }
    hold_button(cab.gauge(cab_gauge::radiostop_sw), command.action, nullptr);
}

// Acts on the driver's own vehicle instead of the region, and only on channel 10. Unlike the
// sending handler it does not look at RadioOn.
void TDriverCab::OnRadioStopTest(TDriverCab &cab, const command_packet &command) {
    if (command.action == command_action::press && cab.vehicle != nullptr &&
        cab.radioChannel == radio_stop_test_channel && radio_supplied(cab)) {
        cab.vehicle->TriggerRadioStop();
    }
    hold_button(cab.gauge(cab_gauge::radiotest_sw), command.action, nullptr);
}

// The radio switches even without its switch in the cab.
void TDriverCab::OnRadioToggle(TDriverCab &cab, const command_packet &command) {
    if (command.action != command_action::press) {
        return;
    }
    TCabGauge &radio = cab.gauge(cab_gauge::radio_sw);
    if (!radio.defined() && !report_missing_control(command.command)) {
        return;
    }
    TVehiclePhysics *physics = cab.occupied;
    if (physics == nullptr) {
        return;
    }
    physics->RadioOn = !physics->RadioOn;
    radio.UpdateValue(physics->RadioOn ? 1.0f : 0.0f, &cab.switchSound);
}

void TDriverCab::OnWhistleActivate(TDriverCab &cab, const command_packet &command) {
    sound_warning(cab, whistle, command.action);
}

// Another cab of the same vehicle first; else the neighbour over the
// walk-through coupling on that side, entered by the driving mode in its next
// frame, from the cab that faces this vehicle.
void TDriverCab::change_cab_or_vehicle(int direction) {
    // The order of the tests matters: ChangeCab runs only with a vehicle that has physics, and
    // when it returns true the neighbour is not considered.
    if (vehicle == nullptr || !vehicle->Physics || ChangeCab(direction)) {
        return;
    }
    // Direction 1 looks at coupler 0 and direction -1 at coupler 1; the same index serves the
    // coupler, neighbour and facing-end arrays.
    const int side = direction > 0 ? 0 : 1;
    if ((vehicle->Physics->Couplers[static_cast<std::size_t>(side)].CouplingBits & walk_through) == 0) {
        return;
    }
    TDynamicObject *neighbour = vehicle->Neighbours[static_cast<std::size_t>(side)];
    if (neighbour == nullptr || !neighbour->Physics) {
        return;
    }
    // If the neighbour is joined by its coupler 0, the user enters its cab 1; otherwise its cab
    // -1.
    neighbour->Physics->OccupiedCab = vehicle->NeighbourCoupler[static_cast<std::size_t>(side)] == 0 ? 1 : -1;
    // Only a request is stored, so this cab's own vehicle pointer stays unchanged here.
    Global.vehicle_change_request = neighbour;
}

// Free camera only. The driver rescans the consist even when no coupler end
// was within reach.
void TDriverCab::change_coupling_near_camera(bool couple) {
    if (!FreeFlyModeFlag || vehicle == nullptr) {
        return;
    }
    // Goes in as the search mode and comes back as the coupler end to act on.
    int end = 0;
    if (TDynamicObject *found = vehicle_near_camera(end)) {
        if (couple) {
            found->AddCoupling(end);
        } else {
            found->Uncouple(end);
        }
    }
    if (vehicle->Driver) {
        // Comes after the coupler change, so the driver scans the consist as it now stands; the
        // reason is 8 after coupling and 16 after uncoupling.
        vehicle->Driver->ScanConsist(couple ? coupled_reason : uncoupled_reason);
    }
}
