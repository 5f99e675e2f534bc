/*
 * Turns the actions of the driver's cab into vehicle state and passes many of them on to the
 * coupled vehicles. A typical control checks its interlocks, writes its own field and then hands a
 * named command with a number to SendToCoupled, directly or through NotifyCoupled. ActivatedCab
 * ties the controls together: the controllers refuse to move while it is zero, and commands are
 * sent relative to it. The main and secondary controllers interlock with the reverser, the
 * overload threshold and the dynamic brake, and they share RelayTimer. The train brake handle is a
 * continuous value that is then converted into single brake steps, so that a long movement has the
 * same side effects as several short ones.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

// Values of BrakeHandle that need their own handling below: the first allows one brake step lower
// than the others, the second is required for the electropneumatic command, the third keeps its
// brake mode in a separate field.
constexpr int handle_FV4a = 2;
constexpr int handle_St113 = 12;
constexpr int handle_MHZ_EN57 = 15;

double on_off(bool on) { return on ? 1.0 : 0.0; }

} // namespace

// Notify 1 reaches the whole permanent unit as well, any other non-zero value
// only the control couplings; 0 tells nobody.
void TVehiclePhysics::NotifyCoupled(const char *name, double value, int notify) {
    if (notify == 0)
        return;
    SendToCoupled(name, value, ActivatedCab, notify == 1 ? coupling::control | coupling::permanent : coupling::control);
}

// Both positions go out together, so a coupled vehicle gets a matching pair even when only one of
// the two controllers moved.
void TVehiclePhysics::SendControllerPositions() {
    SendToCoupled("MainCtrl", MainControllerStep, ActivatedCab, coupling::control);
    SendToCoupled("ScndCtrl", SecondControllerStep, ActivatedCab, coupling::control);
}

// A count above 1 asks for a fast move. It is built from recursive single steps, so the
// interlocks, the sending and the relay timer are handled for each position passed, not just for
// the last one.
bool TVehiclePhysics::MainControllerUp(int count) {
    if (MCPN <= 0 || ActivatedCab == 0)
        return false;
    // On this type the main controller is locked in both directions while the secondary one is off
    // zero; MainControllerDown has the same check.
    if (VehicleTypeBits == train_type::et22 && SecondControllerStep != 0)
        return false;
    if (VehicleTypeBits == train_type::ezt && ReverserPosition == 0)
        return false;

    // With CoupledCtrl one lever serves both controllers: when the main one is at its end, further
    // steps up move the secondary one. MainControllerDown unwinds them in reverse, secondary
    // first.
    if (MainControllerStep >= MCPN) {
        if (!CoupledCtrl || SecondControllerStep >= SCPN)
            return false;
        ++SecondControllerStep;
    } else {
        switch (EngineType) {
        case engine_kind::WheelsDriven:
            if (!WheelsDrivenPush(count))
                return false;
            break;
        case engine_kind::ElectricSeriesMotor:
            if (ReverserPosition == 0)
                return false;
            // If positions 1 and 2 have resistance and position 3 has none, a fast move from 0
            // passes 1 and 2 and stops at 3. At least one step is tried, which is how the lever
            // leaves a position that is already free of resistors.
            if (count > 1) {
                if (VehicleTypeBits == train_type::et40)
                    return false;
                // Fast move: on to the next position without resistors.
                do {
                    if (!MainControllerUp(1))
                        break;
                } while (resistor_row(RListTable, MainControllerStep).Resistance > 0.0);
                if (VehicleTypeBits == train_type::et42 && DynamicBrakeActive && MainControllerStep > 20)
                    MainControllerStep = 20;
                return false;
            }
            ++MainControllerStep;
            // The high overload threshold is not kept once the motors run in more than one
            // circuit, so the step that gets there lowers it. On et42 SetOverloadThresholdHigh
            // refuses while the main controller is off zero, so there the step just taken is
            // undone instead.
            if (OverloadCurrent == ImaxHi && resistor_row(RListTable, MainControllerStep).CircuitCount > 1) {
                if (SetOverloadThresholdHigh(false))
                    change_flag_bits(SoundEvents, 16);
                if (VehicleTypeBits == train_type::et42) {
                    --MainControllerStep;
                    return false;
                }
            }
            // While the dynamic brake is active on this type, position 20 is the highest one; a
            // step to 21 is put back and reported as refused.
            if (VehicleTypeBits == train_type::et42 && DynamicBrakeActive && MainControllerStep > 20) {
                MainControllerStep = 20;
                return false;
            }
            break;
        case engine_kind::DieselEngine:
            if (count > 1) {
                while (MainControllerStep < MCPN && MainControllerUp(1)) {
                }
            } else {
                ++MainControllerStep;
                CompressorSwitch = MainControllerStep > 0;
            }
            break;
        case engine_kind::none:
        case engine_kind::Dumb:
        case engine_kind::ElectricInductionMotor:
        case engine_kind::DieselElectric:
            // The recursion takes one step and then the remaining count - 1. False does not mean
            // that nothing moved: without CoupledCtrl, a count of 3 from 0 with MCPN 2 stops at 2
            // and answers false.
            if (count > 1) {
                if (!MainControllerUp(1) || !MainControllerUp(count - 1))
                    return false;
            } else {
                ++MainControllerStep;
            }
            break;
        default:
            return false;
        }
    }

    SendControllerPositions();
    // The timer restarts only if the previous delay has already run out, so quick successive steps
    // do not keep pushing it back. With RelayHold, only arriving at position 1 restarts it on the
    // way up.
    if (RelayHold) {
        if (RelayTimer >= IniCDelay && MainControllerStep == 1)
            RelayTimer = 0.0;
    } else if (RelayTimer > SCDelay) {
        RelayTimer = 0.0;
    }
    return true;
}

bool TVehiclePhysics::MainControllerDown(int count) {
    if (MCPN <= 0 || ActivatedCab == 0)
        return false;

    // At zero there is nothing left to lower, except on a hand-driven vehicle, where the same
    // control pushes the other way with a negative effort.
    if (MainControllerStep <= 0) {
        if (EngineType != engine_kind::WheelsDriven || !WheelsDrivenPush(-count))
            return false;
    } else {
        if (VehicleTypeBits == train_type::et22 && SecondControllerStep != 0)
            return false;
        // One call takes back a single secondary step, even for a fast move; the loops below are
        // reached only when the secondary controller is at zero or is not coupled to this lever.
        if (CoupledCtrl && SecondControllerStep > 0) {
            --SecondControllerStep;
        } else {
            switch (EngineType) {
            case engine_kind::none:
            case engine_kind::Dumb:
            case engine_kind::ElectricInductionMotor:
            case engine_kind::DieselElectric:
                // Any count above 1 means all the way to zero here; the number itself is not used
                // as a distance. The single steps have already sent the positions and handled the
                // timer.
                if (count > 1) {
                    while (MainControllerStep > 0 && MainControllerDown(1)) {
                    }
                    return false;
                }
                --MainControllerStep;
                break;
            case engine_kind::ElectricSeriesMotor:
                // Mirror of the fast move up. With no resistance at 3 and 6, a move from 6 first
                // steps off to 5, then runs through 5 and 4 and stops at 3. Without that first
                // step the loop would end at once on a resistor-free position.
                if (count > 1) {
                    if (resistor_row(RListTable, MainControllerStep).Resistance <= 0.0)
                        MainControllerDown(1);
                    while (MainControllerStep > 0 &&
                           resistor_row(RListTable, MainControllerStep).Resistance > 0.0 && MainControllerDown(1)) {
                    }
                } else {
                    --MainControllerStep;
                }
                break;
            case engine_kind::DieselEngine:
                if (count > 1) {
                    while (MainControllerStep > 0 && MainControllerDown(1)) {
                    }
                } else {
                    --MainControllerStep;
                }
                break;
            default:
                return false;
            }
        }
    }

    SendControllerPositions();
    // Unlike the way up, RelayHold restarts the timer here at any position, and without it the
    // delay compared is SCDDelay instead of SCDelay.
    if (RelayHold) {
        if (RelayTimer >= IniCDelay)
            RelayTimer = 0.0;
    } else if (RelayTimer > SCDDelay) {
        RelayTimer = 0.0;
    }
    return true;
}

bool TVehiclePhysics::WheelsDrivenPush(int effort) {
    if (EngineType != engine_kind::WheelsDriven || EnginePower.SourceType != power_supply_kind::Internal ||
        EnginePower.PowerType != power_kind::BioPower)
        return false;
    ReverserPosition = ActivatedCab;
    // The square gives 1 for either cab, while the reverser takes the sign of the cab. The sense
    // of the push itself comes from the sign of effort.
    DriveDirection = ActivatedCab * ActivatedCab;
    // At a stand the full Ftmax applies. When moving, the force is limited by power: PWR 0.3 at
    // Velocity 1.4 gives 300 / 1.5 = 200, which an Ftmax of 150 would cut to 150. The added 0.1
    // keeps the divisor off zero.
    double force = Ftmax;
    if (SpeedKmh > 0.0)
        force = std::min(PWR * 1000.0 / (std::abs(Velocity) + 0.1), Ftmax);
    // The crew tires: beyond the budget a push gives nothing.
    PushForce = PushEffort > 1000 ? 0.0 : effort * force;
    // The budget was compared before this push is added, so an effort of 20 at 990 still has force
    // and brings the total to 1010; the next push then gives none. The absolute value makes pushes
    // in both directions tire the crew.
    PushEffort += std::abs(effort);
    return PushForce > 0.0;
}

// Each single step and each fast move restart the relay timer after the
// secondary controller moved, and an induction drive with one secondary
// position takes the present speed as its target.
void TVehiclePhysics::SecondControllerMoved(bool up) {
    if (RelayTimer > (up ? SCDelay : SCDDelay))
        RelayTimer = 0.0;
    // Adding 0.5 before the cast rounds to the nearest step. From a Vmax of 250 up, one step
    // covers 2 km/h: 121 km/h becomes 61 there, but 121 on a slower vehicle. Moving down clears
    // the target.
    if (EngineType == engine_kind::ElectricInductionMotor && SCPN == 1) {
        if (up)
            ShuntStep = static_cast<int>(Vmax >= 250.0 ? SpeedKmh * 0.5 + 0.5 : SpeedKmh + 0.5);
        else
            ShuntStep = 0;
        SendToCoupled("SpeedCntrl", ShuntStep, ActivatedCab, coupling::control);
    }
}

bool TVehiclePhysics::SecondControllerUp(int count) {
    // On et42 with both controllers at zero, the first movement up only releases the dynamic
    // brake. The secondary position stays at zero, and the timer is handled as for a normal step.
    if (VehicleTypeBits == train_type::et42 && MainControllerStep == 0 && ActivatedCab != 0 &&
        SecondControllerStep == 0 && DynamicBrakeActive && SetDynamicBrakeSwitch(false)) {
        SecondControllerMoved(true);
        return true;
    }
    if (SCPN <= 0 || ActivatedCab == 0)
        return false;
    if (VehicleTypeBits == train_type::et42 &&
        (OverloadCurrent == ImaxHi || (DynamicBrakeActive && MainControllerStep > 0)))
        return false;
    // With CoupledCtrl the secondary controller belongs to the main lever and cannot be moved
    // separately.
    if (SecondControllerStep >= SCPN || CoupledCtrl)
        return false;
    if (EngineType == engine_kind::DieselElectric && AutoRelayOn)
        return false;
    // A fast move jumps straight to the last position whatever the count is, so the positions are
    // sent once rather than for each step passed.
    SecondControllerStep = count > 1 ? SCPN : SecondControllerStep + 1;
    SendControllerPositions();
    SecondControllerMoved(true);
    return true;
}

bool TVehiclePhysics::SecondControllerDown(int count) {
    // Counterpart of the release in SecondControllerUp: a single step down from zero applies the
    // dynamic brake. A fast move is excluded, so sweeping the lever to zero cannot apply it by
    // accident.
    if (VehicleTypeBits == train_type::et42 && MainControllerStep == 0 && ActivatedCab != 0 &&
        SecondControllerStep == 0 && !DynamicBrakeActive && count == 1 && SetDynamicBrakeSwitch(true)) {
        SecondControllerMoved(false);
        return true;
    }
    if (SCPN <= 0 || ActivatedCab == 0 || SecondControllerStep <= 0 || CoupledCtrl)
        return false;
    if (EngineType == engine_kind::DieselElectric && AutoRelayOn)
        return false;
    SecondControllerStep = count > 1 ? 0 : SecondControllerStep - 1;
    SendControllerPositions();
    SecondControllerMoved(false);
    return true;
}

// Set on the neighbours directly: the switch acts on the whole unit at once.
bool TVehiclePhysics::SetDynamicBrakeSwitch(bool on) {
    // The switch works only on vehicles whose DynamicBrake is 2, and only with the main controller
    // at zero, so motoring and braking cannot be swapped under load.
    if (DynamicBrake != 2 || MainControllerStep != 0)
        return false;
    DynamicBrakeActive = on;
    for (const TCouplerData &c : Couplers)
        if (c.Neighbour != nullptr && (c.CouplingBits & coupling::control) != 0)
            c.Neighbour->DynamicBrakeActive = on;
    return true;
}

void TVehiclePhysics::ReverserMoved() {
    // The reverser is relative to the cab: forward (1) from the rear cab (-1) gives a vehicle
    // direction of -1. With no active cab the direction is 0.
    DriveDirection = ReverserPosition * ActivatedCab;
    // The battery is already on here. The call is repeated for its side effects: it sends the
    // battery state again and sets bit 1 of SecurityState if a cab is occupied.
    if (DriveDirection != 0 && BatteryOn)
        SetBattery(true);
    SendToCoupled("Direction", ReverserPosition, ActivatedCab, coupling::control);
}

bool TVehiclePhysics::StepReverserForward() {
    if (MCPN > 0 && ReverserPosition < 1 && MainControllerStep == 0) {
        ++ReverserPosition;
        ReverserMoved();
        return true;
    }
    // On ezt the reverser has one more notch beyond forward, which selects the high start current.
    // It leaves ReverserPosition at 1, so the direction is not sent again.
    if (VehicleTypeBits == train_type::ezt && ReverserPosition == 1 && MainControllerStep == 0)
        return SetStartCurrentHigh(true);
    return false;
}

bool TVehiclePhysics::StepReverserBackward() {
    // The extra notch has to be left first. If the start current is already low,
    // SetStartCurrentHigh refuses and the same call goes on to move the reverser itself.
    if (VehicleTypeBits == train_type::ezt && ReverserPosition == 1 && MainControllerStep == 0 &&
        SetStartCurrentHigh(false))
        return true;
    if (MCPN > 0 && ReverserPosition > -1 && MainControllerStep == 0) {
        if (EngineType == engine_kind::WheelsDriven)
            --ActivatedCab;
        --ReverserPosition;
        ReverserMoved();
        return true;
    }
    return false;
}

bool TVehiclePhysics::SetOverloadThresholdHigh(bool high) {
    // Only a series motor with two distinct thresholds has something to switch.
    if (EngineType != engine_kind::ElectricSeriesMotor || ImaxLo >= ImaxHi)
        return false;
    if (VehicleTypeBits == train_type::et42 && MainControllerStep != 0)
        return false;
    if (high) {
        // The present threshold serves as the state of the switch, so asking for the value already
        // set is refused. The high one is also refused once the motors are in more than one
        // circuit, in line with the check in MainControllerUp.
        if (OverloadCurrent != ImaxLo || resistor_row(RListTable, MainControllerStep).CircuitCount > 1)
            return false;
        OverloadCurrent = ImaxHi;
    } else {
        if (OverloadCurrent != ImaxHi)
            return false;
        OverloadCurrent = ImaxLo;
    }
    if (ActivatedCab != 0)
        SendToCoupled("MaxCurrentSwitch", on_off(high), ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::SetStartCurrentHigh(bool high) {
    // An ezt passes whatever its engine type; other vehicles need a series motor with two distinct
    // start currents.
    if (!((EngineType == engine_kind::ElectricSeriesMotor && IminLo < IminHi) ||
          VehicleTypeBits == train_type::ezt))
        return false;
    if (high) {
        if (RelayStartCurrent != IminLo)
            return false;
        RelayStartCurrent = IminHi;
    } else {
        if (RelayStartCurrent != IminHi)
            return false;
        RelayStartCurrent = IminLo;
    }
    if (ActivatedCab != 0)
        SendToCoupled("MinCurrentSwitch", on_off(high), ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::SetCurrentThresholdHigh(bool high) {
    if (SetOverloadThresholdHigh(high) && VehicleTypeBits != train_type::ezt)
        return SetStartCurrentHigh(high);
    // SetOverloadThresholdHigh refuses both diesel kinds, so for them this control selects the
    // shunting mode. A diesel engine needs the reverser in neutral, a diesel-electric one the main
    // controller at zero.
    if ((EngineType == engine_kind::DieselEngine && ShuntModeOn != 0 && ReverserPosition == 0) ||
        (EngineType == engine_kind::DieselElectric && ShuntModeOn != 0 && MainControllerStep == 0)) {
        ShuntModeSelected = high;
        return true;
    }
    return false;
}

// A combustion engine closes its switch itself once it runs; opening stops
// the pumps that are not switched on by hand.
void TVehiclePhysics::SwitchMainSwitch(bool on) {
    if (on) {
        if (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::DieselElectric)
            EngineStartRequest = true;
        else
            MainSwitchClosed = true;
    } else {
        WaterPumpRunning = WaterPumpRunning && WaterPumpSwitch;
        FuelPumpRunning = FuelPumpRunning && FuelPumpSwitch;
        MainSwitchClosed = false;
    }
}

// The cars of a multiple unit share one main switch: with unit set, an
// opening reaches the unit's other cars even when nobody is notified.
bool TVehiclePhysics::SetMainSwitch(bool on, int notify, bool unit) {
    // A pending start request counts as on. Otherwise a combustion engine, whose switch closes
    // only later, would report no change for a start that was accepted.
    const bool before = MainSwitchClosed || EngineStartRequest;
    if (on == MainSwitchClosed || MCPN <= 0)
        return false;
    if (on) {
        // Closing needs the secondary controller at zero (an induction drive is exempt), both
        // voltage relays in order, enough time since the last operation, no derailment and no
        // remote fault in bit 1. Opening has no such conditions.
        const bool allowed = (SecondControllerStep == 0 || EngineType == engine_kind::ElectricInductionMotor) &&
                             UnderVoltageRelayOk && OverVoltageRelayOk && MainSwitchTimer > SCDelay &&
                             (DamageFlags & damage::derailed) == 0 && (RemoteFaults & 1) == 0;
        if (allowed)
            SwitchMainSwitch(true);
    } else {
        SwitchMainSwitch(false);
    }
    if (MainSwitchClosed != before)
        MainSwitchTimer = 0.0;
    // The command goes out even if the conditions above refused it on this vehicle.
    if (notify != 0)
        NotifyCoupled("MainSwitch", on_off(on), notify);
    else if (unit && !on)
        SendToCoupled("MainSwitch", 0.0, ActivatedCab, coupling::control | coupling::permanent);
    return (MainSwitchClosed || EngineStartRequest) != before;
}

bool TVehiclePhysics::SetBattery(bool on) {
    BatteryOn = on;
    SendToCoupled("BatterySwitch", on_off(on), ActivatedCab, coupling::control);
    // Bit 1 arms the security system, which takes both battery power and an occupied cab. Without
    // either, all stages are cleared, including a warning or braking in progress.
    if (BatteryOn && OccupiedCab != 0)
        SecurityState |= 1;
    else
        SecurityState = 0;
    return true;
}

bool TVehiclePhysics::ResetOverloadRelay() {
    if (MainControllerStep != 0 || SecondControllerStep != 0 || VehicleTypeBits == train_type::et40 ||
        (VehicleTypeBits == train_type::ezt && !MainSwitchClosed) || (RemoteFaults & 1) != 0)
        return false;
    // Sent before this vehicle's own relay is examined, so a control car with nothing to reset can
    // still reset the coupled ones, although it then answers false.
    SendToCoupled("FuseSwitch", 1.0, ActivatedCab, coupling::control);
    if ((EngineType == engine_kind::ElectricSeriesMotor || EngineType == engine_kind::DieselElectric) &&
        OverloadTripped) {
        OverloadTripped = false;
        change_flag_bits(SoundEvents, 1 | 16);
        return true;
    }
    return false;
}

bool TVehiclePhysics::DisconnectDamagedMotors() {
    if (PoweredAxles < 1 || ActivatedCab != 0 || EngineType != engine_kind::ElectricSeriesMotor)
        return false;
    // The negative value clears the flag. The axles are halved only if that succeeds, so repeating
    // the call for the same damage does not take away more of them.
    if (!change_flag_bits(DamageFlags, -damage::engine))
        return false;
    // Integer division: 4 powered axles become 2, and 1 becomes 0, after which the check at the
    // top refuses further calls.
    PoweredAxles /= 2;
    return true;
}

// An unpowered car shows what a powered neighbour on a control coupling shows;
// the rear one wins when both qualify.
bool TVehiclePhysics::OverloadRelayTripped() const {
    if (PWR > 0.01)
        return OverloadTripped;
    bool answer = false;
    for (const TCouplerData &c : Couplers)
        if (c.Neighbour != nullptr && (c.CouplingBits & coupling::control) != 0 && c.Neighbour->PWR > 0.01)
            answer = c.Neighbour->OverloadTripped;
    return answer;
}

// Follows the same rule as OverloadRelayTripped: own state if powered, otherwise that of a powered
// neighbour on a control coupling, with the last match in the loop winning.
bool TVehiclePhysics::ResistorsEngaged() const {
    if (PWR > 0.01)
        return ResistorsInCircuit;
    bool answer = false;
    for (const TCouplerData &c : Couplers)
        if (c.Neighbour != nullptr && (c.CouplingBits & coupling::control) != 0 && c.Neighbour->PWR > 0.01)
            answer = c.Neighbour->ResistorsInCircuit;
    return answer;
}

// The switch setters tell the train even when the value did not change.
bool TVehiclePhysics::SetSwitch(bool &field, bool on, int notify, const char *command) {
    const bool changed = field != on;
    field = on;
    NotifyCoupled(command, on_off(field), notify);
    return changed;
}

bool TVehiclePhysics::SetConverter(bool on, int notify) {
    return SetSwitch(ConverterSwitch, on, notify, "ConverterSwitch");
}

bool TVehiclePhysics::SetCompressor(bool on, int notify) {
    // The start mode is tested first, so in any other mode neither the switch nor the coupled
    // vehicles are touched. The pump setters below rely on the same short circuit.
    return CompressorStart == start_mode::Manual && SetSwitch(CompressorSwitch, on, notify, "CompressorSwitch");
}

bool TVehiclePhysics::SetFuelPump(bool on, int notify) {
    return FuelStart != start_mode::Automatic && SetSwitch(FuelPumpSwitch, on, notify, "FuelPumpSwitch");
}

bool TVehiclePhysics::SetFuelPumpOffSwitch(bool on, int notify) {
    return FuelStart != start_mode::Automatic && SetSwitch(FuelPumpOffSwitch, on, notify, "FuelPumpSwitchOff");
}

bool TVehiclePhysics::SetOilPump(bool on, int notify) {
    return OilStart != start_mode::Automatic && SetSwitch(OilPumpSwitch, on, notify, "OilPumpSwitch");
}

bool TVehiclePhysics::SetOilPumpOffSwitch(bool on, int notify) {
    return OilStart != start_mode::Automatic && SetSwitch(OilPumpOffSwitch, on, notify, "OilPumpSwitchOff");
}

bool TVehiclePhysics::SetWaterPump(bool on, int notify) {
    // The water pump is withheld from the driver only in the Battery start mode, whereas fuel and
    // oil pumps are withheld in Automatic.
    return WaterStart != start_mode::Battery && SetSwitch(WaterPumpSwitch, on, notify, "WaterPumpSwitch");
}

bool TVehiclePhysics::SetWaterPumpOffSwitch(bool on, int notify) {
    return WaterStart != start_mode::Battery &&
           SetSwitch(WaterPumpOffSwitch, on, notify, "WaterPumpSwitchOff");
}

bool TVehiclePhysics::SetWaterPumpBreaker(bool on, int notify) {
    return SetSwitch(WaterPumpBreaker, on, notify, "WaterPumpBreakerSwitch");
}

bool TVehiclePhysics::SetWaterHeaterBreaker(bool on, int notify) {
    return SetSwitch(WaterHeaterBreaker, on, notify, "WaterHeaterBreakerSwitch");
}

bool TVehiclePhysics::SetWaterHeater(bool on, int notify) {
    return SetSwitch(WaterHeaterSwitch, on, notify, "WaterHeaterSwitch");
}

bool TVehiclePhysics::SetWaterCircuitsLink(bool on, int notify) {
    return WaterAuxCircuit && SetSwitch(WaterCircuitsLink, on, notify, "WaterCircuitsLinkSwitch");
}

// Only the manual and mixed start modes leave the blowers to the driver.
bool TVehiclePhysics::SetMotorBlowers(bool on, int side, int notify) {
    // The side indexes MotorBlowers directly, so it must be 0 for front or 1 for rear before the
    // reference is taken.
    if (side < 0 || side > 1)
        return false;
    TMotorBlower &blower = MotorBlowers[side];
    if (blower.MotorBlowersStart != start_mode::Manual && blower.MotorBlowersStart != start_mode::Mixed)
        return false;
    return SetSwitch(blower.Switch, on, notify, side == 0 ? "MotorBlowersFrontSwitch" : "MotorBlowersRearSwitch");
}

bool TVehiclePhysics::SetMotorBlowersOffSwitch(bool on, int side, int notify) {
    if (side < 0 || side > 1)
        return false;
    TMotorBlower &blower = MotorBlowers[side];
    if (blower.MotorBlowersStart != start_mode::Manual && blower.MotorBlowersStart != start_mode::Mixed)
        return false;
    return SetSwitch(blower.OffSwitch, on, notify,
                     side == 0 ? "MotorBlowersFrontSwitchOff" : "MotorBlowersRearSwitchOff");
}

bool TVehiclePhysics::SetDepartureSignal(bool on, int notify) {
    // Unlike the plain switch setters, repeating the present value stops here and sends nothing.
    if (DepartureSignal == on)
        return false;
    return SetSwitch(DepartureSignal, on, notify, "DepartureSignal");
}

bool TVehiclePhysics::SetAutoRelay(bool on) {
    // The automatic relay can be switched only where AutoRelay is 2; with other values AutoRelayOn
    // stays as it is.
    if (AutoRelay != 2 || on == AutoRelayOn)
        return false;
    AutoRelayOn = on;
    SendToCoupled("AutoRelaySwitch", on_off(on), ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::SetFrontPantograph(bool raise, int notify) {
    if (raise != FrontPantographRaised) {
        FrontPantographRaised = raise;
        FrontPantographLowering = raise ? 0 : 1;
    }
    NotifyCoupled("PantFront", on_off(raise), notify);
    // Returns the resulting position, not whether it changed, so a successful lowering answers
    // false. SetRearPantograph does the same.
    return FrontPantographRaised;
}

bool TVehiclePhysics::SetRearPantograph(bool raise, int notify) {
    if (raise != RearPantographRaised) {
        RearPantographRaised = raise;
        RearPantographLowering = raise ? 0 : 1;
    }
    NotifyCoupled("PantRear", on_off(raise), notify);
    return RearPantographRaised;
}

bool TVehiclePhysics::DoorsSpeedLocked() const { return DoorBlocked && DoorLockEnabled && SpeedKmh >= 10.0; }

// The side value names the doors as seen from the active cab: 1 left, 2 right.
bool TVehiclePhysics::SetDoors(bool left, bool open, int notify) {
    bool &doors = left ? LeftDoorsOpen : RightDoorsOpen;
    double &stay = left ? LeftDoorsStayTimer : RightDoorsStayTimer;
    if (open == doors)
        return false;
    bool changed = false;
    // The speed lock holds back opening only, so doors can still be closed at 10 km/h and above.
    // Without the battery neither works.
    if (BatteryOn && !(open && DoorsSpeedLocked())) {
        doors = open;
        changed = true;
        if (CloseCtrl == 2)
            stay = open ? DoorStayOpen : -1.0;
    }
    // The train is told even if this vehicle's own doors were held back. The side is converted to
    // the cab's view: the left doors are 1 from the front cab and 2 from the rear one.
    if (notify != 0) {
        const bool cab_front = ActivatedCab >= 1;
        const double side = left == cab_front ? 1.0 : 2.0;
        NotifyCoupled(open ? "DoorOpen" : "DoorClose", side, notify);
    }
    return changed;
}

bool TVehiclePhysics::SetLeftDoors(bool open, int notify) { return SetDoors(true, open, notify); }

bool TVehiclePhysics::SetRightDoors(bool open, int notify) { return SetDoors(false, open, notify); }

void TVehiclePhysics::SetTrainBrakePosition(double position) {
    // A NaN or infinite position is dropped, since it would otherwise stay in the handle value and
    // spoil later relative moves.
    if (position == TrainBrakeHandle || !std::isfinite(position))
        return;
    double handle = position;
    if (TrainHandle) {
        const double lowest = TrainHandle->PositionValue(0);
        const double highest = TrainHandle->PositionValue(1);
        handle = std::min(std::max(handle, lowest), highest);
    }
    TrainBrakeHandle = handle;
    TrainBrakeLevel = TrainBrakeHandle;
    // Clamped to the brake steps before it becomes an int.
    const int target = static_cast<int>(std::floor(std::min(std::max(handle, -3.0), BCPN + 1.0)));
    while (BrakeStep < target && BrakeStep < BCPN && IncreaseBrakeStep()) {
    }
    // The loop may still run at -1, because one handle type goes down to -2; for the others
    // DecreaseBrakeStep refuses there and ends it.
    while (BrakeStep > target && BrakeStep >= -1 && DecreaseBrakeStep()) {
    }
    // The row is updated only after both loops. During a move of several steps IncreaseBrakeStep
    // therefore still sees the row in which the move began.
    CurrentBrakeRow = BrakePositionTable[BrakeStep];
}

bool TVehiclePhysics::IncreaseBrakeStep() {
    if (BCPN <= 0 || BrakeStep >= BCPN)
        return false;
    ++BrakeStep;
    // Say a move starts on a row with Value1 of -1 and passes one with 5. On leaving the second
    // row, the handle's pressure is set to the actual pipe pressure, so it continues from there.
    // The lookup uses find so that a missing row is skipped.
    if (CurrentBrakeRow.Value1 < 0.0) {
        const auto previous = BrakePositionTable.find(BrakeStep - 1);
        if (previous != BrakePositionTable.end() && previous->second.Value1 > 0.0)
            HandlePipePressure = PipePressure;
    }
    return true;
}

bool TVehiclePhysics::DecreaseBrakeStep() {
    const int lowest = BrakeHandle == handle_FV4a ? -2 : -1;
    if (BCPN <= 0 || BrakeStep <= lowest)
        return false;
    --BrakeStep;
    return true;
}

bool TVehiclePhysics::ChangeTrainBrakePosition(double delta) {
    SetTrainBrakePosition(TrainBrakeHandle + delta);
    // Tells whether there is room for a further move in the same direction, judged after this one,
    // not whether the handle moved.
    return delta > 0.0 ? TrainBrakeHandle < BCPN : BrakeStep > -1;
}

bool TVehiclePhysics::DecreaseTrainBrakeByStep() { return ChangeTrainBrakePosition(-1.0); }

bool TVehiclePhysics::IncreaseLocalBrake(float step) {
    // Marked as operated even when the lever is already at its end and the call answers false.
    LocalBrakeOperated = true;
    if (LocalBrakeLevel >= 1.0)
        return false;
    // The level runs from 0 to 1 and a step of 1 is a tenth of it; 0.95 plus one step is cut to
    // 1.0.
    LocalBrakeLevel = std::min(LocalBrakeLevel + step / 10.0, 1.0);
    return true;
}

bool TVehiclePhysics::DecreaseLocalBrake(float step) {
    LocalBrakeOperated = true;
    if (LocalBrakeLevel <= 0.0)
        return false;
    LocalBrakeLevel = std::max(LocalBrakeLevel - step / 10.0, 0.0);
    return true;
}

bool TVehiclePhysics::IncreaseManualBrake(int steps) {
    // The range is 0 to 20. Five steps from 18 pass 19 and stop at 20, and the answer is still
    // true because the brake moved.
    if (ManualBrakeStep > 19)
        return false;
    for (int i = 0; i < steps; ++i)
        if (++ManualBrakeStep > 19)
            break;
    return true;
}

bool TVehiclePhysics::DecreaseManualBrake(int steps) {
    if (ManualBrakeStep <= 0)
        return false;
    for (int i = 0; i < steps && ManualBrakeStep > 0; ++i)
        --ManualBrakeStep;
    return true;
}

// Released only at a stand.
bool TVehiclePhysics::SetEmergencyBrake(bool on) {
    if (BrakeSystem == 0 || BCPN <= 0)
        return false;
    if (on) {
        if (EmergencyBrake)
            return false;
        EmergencyBrake = true;
        return true;
    }
    // Uses the absolute speed, so rolling backwards blocks the release too. Applying the brake has
    // no speed condition.
    if (std::abs(Velocity) >= 0.1)
        return false;
    EmergencyBrake = false;
    return true;
}

bool TVehiclePhysics::SetEPBrake(int level) {
    if (BrakeHandle != handle_St113 || OccupiedCab == 0 || !Brake || !TrainHandle)
        return false;
    // The level only selects between on and off; the strength of the command comes from the brake
    // handle's own pressure.
    const double value = level >= 1 ? TrainHandle->StatePressure() : 0.0;
    Brake->ApplyEPCommand(value);
    SendToCoupled("Brake", value, ActivatedCab, coupling::control);
    return false;
}

bool TVehiclePhysics::SetEPBrakeControl(bool on) {
    const bool changed = EPBrakeControl != on;
    EPBrakeControl = on;
    return changed;
}

bool TVehiclePhysics::SetAlarmChain(bool on) {
    const bool changed = (AlarmChain != 0) != on;
    AlarmChain = on ? 1 : 0;
    return changed;
}

bool TVehiclePhysics::SetBrakeDelay(int mode_bits) {
    // With this handle the mode is accepted if it shares a bit with BrakeOpModes: with a mask of
    // 6, mode 4 passes and mode 1 does not. It is stored separately, without going through the
    // brake object or to the train.
    if (BrakeHandle == handle_MHZ_EN57) {
        if (mode_bits == EN57BrakeMode || (mode_bits & BrakeOpModes) < 1)
            return false;
        EN57BrakeMode = mode_bits;
        return true;
    }
    // The brake decides whether it supports the mode; on refusal BrakeDelayMode keeps its old
    // value and nothing is sent.
    if (!Brake || !Brake->SetDelayMode(mode_bits))
        return false;
    BrakeDelayMode = mode_bits;
    Brake->StateBits &= ~64;
    if (ActivatedCab != 0)
        SendToCoupled("BrakeDelay", mode_bits, ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::SetBrakeReleaser(int on) {
    if (Brake)
        Brake->SetReleaser(on);
    // With an active cab the answer is that of sending the command, otherwise true. The vehicle's
    // own releaser has been set by then in either case.
    if (ActivatedCab != 0)
        return SendToCoupled("BrakeReleaser", on, ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::EngageAntiSlipBrake() {
    if (ASB != 1)
        return false;
    if (Brake)
        Brake->SetAntiSlip(1);
    AntiSlipTimer = 0.0;
    return true;
}

bool TVehiclePhysics::AntiSlipBrakeRequest() { return EngageAntiSlipBrake(); }

bool TVehiclePhysics::ActivateCab() {
    if (ActivatedCab != 0)
        return false;
    SecurityState |= 1;
    ActivatedCab = OccupiedCab;
    // Recomputed because the reverser may already be off neutral, and its direction was zero while
    // no cab was active.
    DriveDirection = OccupiedCab * ReverserPosition;
    SendToCoupled("CabActivisation", 1.0, ActivatedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::DeactivateCab() {
    if (ActivatedCab != OccupiedCab)
        return false;
    ActivatedCab = 0;
    DriveDirection = 0;
    DepartureSignal = false;
    SecurityState = 0;
    // ActivatedCab is already zero at this point, so OccupiedCab, which the first check proved
    // equal to it, gives the sending direction.
    SendToCoupled("CabActivisation", 0.0, OccupiedCab, coupling::control);
    return true;
}

bool TVehiclePhysics::ChangeOccupiedCab(int delta) {
    // Cabs run from -1 to 1 with 0 between them, so a move past either end is refused before
    // anything changes.
    if (std::abs(OccupiedCab + delta) > 1)
        return false;
    OccupiedCab += delta;
    if (TrainHandle)
        SetTrainBrakePosition(TrainHandle->PositionValue(4));
    if (BrakeSystem == 1 && BCPN > 0)
        HandlePipePressure = PipePressure;
    // Set directly, because MainControllerDown and SecondControllerDown refuse to move without an
    // active cab.
    MainControllerStep = 0;
    SecondControllerStep = 0;
    return true;
}

bool TVehiclePhysics::AcknowledgeAlerter() {
    if (AwareSystem <= 0 || SecurityState <= 0)
        return false;
    // With both 32 and 64 set the acknowledgement no longer resets anything, though it still
    // answers true. A state of 34 has only one of them and can be reset. Outside ezt the reverser
    // must also be off neutral.
    if ((VehicleTypeBits == train_type::ezt || ReverserPosition != 0) && (SecurityState & (32 | 64)) != (32 | 64))
        ResetAlerterCycle();
    return true;
}

// Clears one chain per call, with bits 2, 8 and 32 taking precedence over 4, 16 and 64. If 2 and 4
// are both set, the first call leaves 4 and a second one clears it.
void TVehiclePhysics::ResetAlerterCycle() {
    SecurityTimer = 0.0;
    if ((SecurityState & 2) != 0) {
        VigilanceWarningTimer = 0.0;
        VigilanceTimer = 0.0;
        for (int bit : {2, 8, 32})
            change_flag_bits(SecurityState, -bit);
        CabSignalSpeed[0] = -1;
    } else if ((SecurityState & 4) != 0) {
        CabSignalWarningTimer = 0.0;
        CabSignalTimer = 0.0;
        for (int bit : {4, 16, 64})
            change_flag_bits(SecurityState, -bit);
        CabSignalSpeed[0] = -1;
    }
}

// Sends the asked value whether or not sanding changed.
bool TVehiclePhysics::SetSanding(bool on, int notify) {
    const bool before = SandingOn;
    // Switching off always works, while switching on needs sand left; with an empty box the
    // request leaves SandingOn as it was.
    if (!on)
        SandingOn = false;
    else if (SandLeft > 0.0)
        SandingOn = true;
    NotifyCoupled("Sandbox", on_off(on), notify);
    return SandingOn != before;
}
