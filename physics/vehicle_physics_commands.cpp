/*
 * Runs named commands on a vehicle and passes many of them along the train. A command waits in a
 * single pending slot, is matched by name, changes this vehicle's state and is then usually handed
 * to the coupled neighbour, which executes it within the same call. Success empties the slot,
 * while failure leaves it for another attempt. Loading uses the slot as its progress record,
 * counting the pending value down over several steps. The damage flags that a command can change
 * are also turned into a text here.
 */
#include <algorithm>
#include <cmath>

#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/definition_keys.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

// The command travels away from where it started: a neighbour that faces the
// other way gets the direction negated, in its own terms.
bool TVehiclePhysics::SendToCoupled(const std::string &name, double value1, double value2, int mask) {
    // The sign of value2 selects the coupler to leave by, so zero names no side and the command
    // cannot travel.
    if (value2 == 0.0)
        return false;
    const int side = value2 >= 0.0 ? 1 : 0;
    const TCouplerData &c = Couplers[side];
    // The train ends here for this command when there is no neighbour or when one of the mask's
    // coupling bits is missing. That counts as success, so the sender can empty its slot.
    if (c.Neighbour == nullptr || (c.CouplingBits & mask) != mask)
        return true;
    // Leaving by side 1 into a neighbour's side 1 turns 1 into -1; the neighbour then sends it on
    // through its side 0, away from the sender.
    const double direction = c.NeighbourSide == side ? -value2 : value2;
    // A neighbour already holding the identical command is not made to run it again. Otherwise its
    // result comes back, so a refusal further along keeps the command pending here too.
    if (!c.Neighbour->SetPendingCommand(name, value1, direction, mask))
        return true;
    return c.Neighbour->ExecutePendingCommand();
}

bool TVehiclePhysics::SetPendingCommand(const std::string &name, double value1, double value2, int mask) {
    if (name == PendingCommand && value1 == PendingValue1 && value2 == PendingValue2 && mask == PendingMask)
        return false;
    PendingCommand = name;
    PendingValue1 = value1;
    PendingValue2 = value2;
    PendingMask = mask;
    // A new command starts its own time count, because LoadStep turns the time on this timer into
    // an amount of load.
    CommandTimer = 0.0;
    return true;
}

// Kept for the next execution; the mask and the command timer stay as they were.
void TVehiclePhysics::ReceiveCommand(const std::string &name, double value1, double value2, const Vector3D &location) {
    LastCommand = name;
    PendingCommand = name;
    PendingValue1 = value1;
    PendingValue2 = value2;
    PendingLocation = location;
}

// A command that fails stays pending and is offered again at every step.
bool TVehiclePhysics::ExecutePendingCommand() {
    if (PendingCommand.empty())
        return false;
    // A copy: the slot may be rewritten while the command runs.
    const std::string command = PendingCommand;
    if (!ExecuteCommand(command, PendingValue1, PendingValue2, PendingMask))
        return false;
    // Cleared only after the run, since LoadByCommand reads PendingLocation and LoadStep counts
    // PendingValue1 down in the slot itself.
    PendingCommand.clear();
    PendingValue1 = 0.0;
    PendingValue2 = 0.0;
    PendingMask = 0;
    PendingLocation = Vector3D{};
    if (!PhysicsActive)
        WakeUp();
    return true;
}

void TVehiclePhysics::SetPantographByCommand(bool front, double value) {
    bool &raised = front ? FrontPantographRaised : RearPantographRaised;
    int &lowering = front ? FrontPantographLowering : RearPantographLowering;
    // Exact values only: anything other than 1 or 0 leaves both the pantograph and its lowering
    // flag as they are.
    if (value == 1.0) {
        raised = true;
        lowering = 0;
    } else if (value == 0.0) {
        raised = false;
        lowering = 1;
    }
}

// A standing vehicle near the place the command names takes or gives load at
// most at its loading speed; the command stays pending until LoadStep is done.
bool TVehiclePhysics::LoadByCommand(const std::string &name, double value2, bool unload) {
    const std::string cargo = to_lower_copy(find_key_value(unload ? "UnLoad" : "Load", name));
    const bool near = CouplerGap(Location, PendingLocation, L, L) < 10.0;
    const bool able = unload ? LoadAmount > 0.0f : MaxLoad > 0.0f && (OverLoadFactor + 1.0) * MaxLoad > LoadAmount;
    // The timer restarts on refusal, so time spent moving, out of reach or unable to load is not
    // later counted as loading time.
    if (!(SpeedKmh < 0.1) || !able || !near) {
        CommandTimer = 0.0;
        return false;
    }
    // An empty vehicle takes on the cargo name first with nothing loaded, because LoadStep moves
    // load only when its name equals CargoName.
    if (!unload && LoadAmount == 0.0f)
        SetLoad(cargo, 0.0f);
    // For loading, value2 is a rate and not a direction. The sign given to LoadStep tells
    // unloading from loading.
    const float rate = static_cast<float>(std::min(value2, static_cast<double>(LoadSpeed)));
    return LoadStep(unload ? -rate : rate, cargo);
}

// Branches that return directly decide the result themselves; the others fall through to
// SendToCoupled at the end. A setting ignored because of this vehicle's equipment still travels
// on, so vehicles further along can act on it.
bool TVehiclePhysics::ExecuteCommand(const std::string &name, double value1, double value2, int mask) {
    const bool one = value1 == 1.0;
    if (name == "MainCtrl") {
        const int step = floor_to_int(value1);
        // A negative position would index the tables before their start.
        if (step <= MCPN && step >= 0)
            MainControllerStep = step;
    } else if (name == "ScndCtrl") {
        const int step = floor_to_int(value1);
        if (step <= SCPN && step >= 0)
            SecondControllerStep = step;
    } else if (name == "Brake") {
        if (Brake)
            Brake->ApplyEPCommand(value1);
        CurrentBrakeRow = BrakePositionTable[BrakeStep];
    } else if (name == "BrakeReleaser") {
        return SetBrakeReleaser(floor_to_int(value1 + 0.5));
    } else if (name == "WaterPumpBreakerSwitch") {
        WaterPumpBreaker = one;
    } else if (name == "WaterPumpSwitch") {
        if (WaterStart != start_mode::Battery)
            WaterPumpSwitch = one;
    } else if (name == "WaterPumpSwitchOff") {
        if (WaterStart != start_mode::Battery)
            WaterPumpOffSwitch = one;
    } else if (name == "WaterHeaterBreakerSwitch") {
        WaterHeaterBreaker = one;
    } else if (name == "WaterHeaterSwitch") {
        WaterHeaterSwitch = one;
    } else if (name == "WaterCircuitsLinkSwitch") {
        if (WaterAuxCircuit)
            WaterCircuitsLink = one;
    } else if (name == "FuelPumpSwitch") {
        if (FuelStart != start_mode::Automatic)
            FuelPumpSwitch = one;
    } else if (name == "FuelPumpSwitchOff") {
        if (FuelStart != start_mode::Automatic)
            FuelPumpOffSwitch = one;
    } else if (name == "OilPumpSwitch") {
        if (OilStart != start_mode::Automatic)
            OilPumpSwitch = one;
    } else if (name == "OilPumpSwitchOff") {
        if (OilStart != start_mode::Automatic)
            OilPumpOffSwitch = one;
    } else if (name == "MotorBlowersFrontSwitch" || name == "MotorBlowersFrontSwitchOff" ||
               name == "MotorBlowersRearSwitch" || name == "MotorBlowersRearSwitchOff") {
        // Received, the switches act where the driver's setter does not.
        TMotorBlower &blower = MotorBlowers[name.find("Front") != std::string::npos ? 0 : 1];
        if (blower.MotorBlowersStart != start_mode::Manual && blower.MotorBlowersStart != start_mode::Mixed) {
            // Only the names ending in "Off" have f as last letter, which separates the off switch
            // from the on switch.
            if (name.back() == 'f')
                blower.OffSwitch = one;
            else
                blower.Switch = one;
        }
    } else if (name == "MainSwitch") {
        // No interlock: the sender tested its own.
        SwitchMainSwitch(one);
    } else if (name == "Direction") {
        ReverserPosition = floor_to_int(value1);
        // Reverser and cab each count as a sign, so -1 with cab -1 drives in direction 1. Both
        // this branch and the cab branch must refresh the product.
        DriveDirection = ReverserPosition * ActivatedCab;
    } else if (name == "CabActivisation") {
        // Multiplying by the travel direction puts the cab in this vehicle's own terms: cab 1
        // arriving with direction -1 becomes cab -1. A product other than 1 or -1 deactivates the
        // cab.
        const int cab = truncate_to_int(value1 * value2);
        ActivatedCab = cab == 1 || cab == -1 ? cab : 0;
        DriveDirection = ActivatedCab * ReverserPosition;
    } else if (name == "AutoRelaySwitch") {
        AutoRelayOn = one && AutoRelay == 2;
    } else if (name == "FuseSwitch") {
        // The overload relay resets only with both resistor and shunt steps at zero and the main
        // switch closed.
        if ((EngineType == engine_kind::ElectricSeriesMotor || EngineType == engine_kind::DieselElectric) &&
            OverloadTripped && one && ResistorStep == 0 && ShuntStep == 0 && MainSwitchClosed)
            OverloadTripped = false;
    } else if (name == "ConverterSwitch") {
        // Switching off needs an exact 0 here; another value changes nothing, unlike the switches
        // that take every value but 1 as off.
        if (one)
            ConverterSwitch = true;
        else if (value1 == 0.0)
            ConverterSwitch = false;
    } else if (name == "BatterySwitch") {
        if (one)
            BatteryOn = true;
        else if (value1 == 0.0)
            BatteryOn = false;
        SecurityState = BatteryOn && OccupiedCab != 0 ? 1 : 0;
    } else if (name == "CompressorSwitch") {
        if (CompressorStart == start_mode::Manual)
            CompressorSwitch = one;
    } else if (name == "DoorOpen" || name == "DoorClose") {
        const bool open = name == "DoorOpen";
        const int control = open ? OpenCtrl : CloseCtrl;
        if (control == 1 || control == 3 || control == 4) {
            // Bit 1 is the sender's left and bit 2 its right, so 3 means both sides.
            const int sides = floor_to_int(value1);
            bool left = (sides & 1) != 0;
            bool right = (sides & 2) != 0;
            // Seen from a sender facing the other way, its left is our right.
            if (value2 <= 0.0)
                std::swap(left, right);
            // Both directions need the battery, but the speed lock holds back opening only;
            // closing stays possible while it applies.
            const bool may = BatteryOn && !(open && DoorsSpeedLocked());
            if (may && left)
                LeftDoorsOpen = open;
            if (may && right)
                RightDoorsOpen = open;
        }
    } else if (name == "DepartureSignal") {
        DepartureSignal = one;
    } else if (name == "PantFront" || name == "PantRear") {
        const bool named_front = name == "PantFront";
        bool front = named_front;
        if (VehicleTypeBits != train_type::ezt && VehicleTypeBits != train_type::et41) {
            // Which pantograph the sender's front is depends on the side the command came from.
            const bool toward_front = ((Couplers[1].CouplingBits & coupling::control) != 0 && value2 == 1.0) ||
                                      ((Couplers[0].CouplingBits & coupling::control) != 0 && value2 == -1.0);
            // With control coupled on side 1 only, direction 1 keeps the names as sent, while
            // direction -1 makes "PantFront" move the rear one.
            front = named_front == toward_front;
        }
        SetPantographByCommand(front, value1);
    } else if (name == "MaxCurrentSwitch") {
        return SetOverloadThresholdHigh(one);
    } else if (name == "MinCurrentSwitch") {
        return SetStartCurrentHigh(one);
    } else if (name == "SetDamage") {
        const int bits = floor_to_int(value1);
        if (value2 == 1.0)
            return change_flag_bits(DamageFlags, bits);
        // The lowest int has no positive counterpart, so negating it would overflow; it is refused
        // before the change.
        if (value2 == -1.0)
            return bits != std::numeric_limits<int>::min() && change_flag_bits(DamageFlags, -bits);
        return false;
    } else if (name == "Emergency_brake") {
        return SetEmergencyBrake(floor_to_int(value1) == 1);
    } else if (name == "BrakeDelay") {
        const int delay = floor_to_int(value1);
        const bool accepted = Brake && Brake->SetDelayMode(delay);
        if (accepted)
            BrakeDelayMode = delay;
        // Passed on even when this vehicle's brake refuses the mode. The result reports this
        // vehicle's acceptance alone.
        SendToCoupled(name, value1, value2, mask);
        return accepted;
    } else if (name == "Sandbox") {
        return SetSanding(one, 0);
    } else if (name == "CabSignal") {
        // Both values are signal data, so value2 gives no direction and the command ends here. It
        // counts as done even when the conditions fail, which keeps it from being retried.
        if (OccupiedCab != 0 && BatteryOn && (AwareSystem & 2) != 0) {
            CabSignalSpeed = {floor_to_int(value1), floor_to_int(value2)};
            CabSignalTimer = 0.0;
            SecurityState |= 4;
        }
        return true;
    } else if (starts_with("Load=", name)) {
        return LoadByCommand(name, value2, false);
    } else if (starts_with("UnLoad=", name)) {
        return LoadByCommand(name, value2, true);
    } else if (name == "SpeedCntrl") {
        if (EngineType == engine_kind::ElectricInductionMotor)
            ShuntStep = truncate_to_int(std::round(value1));
    } else {
        // An unknown name is neither passed on nor dropped: the false result leaves it in the
        // slot.
        return false;
    }
    return SendToCoupled(name, value1, value2, mask);
}

bool TVehiclePhysics::SetLoad(const std::string &name, float amount) {
    if (name == "pantstate") {
        if (EnginePower.SourceType != power_supply_kind::CurrentCollector)
            return false;
        // For this name the amount is a bit set. Bit 4 is handled first because it sets
        // PantographSwap, which decides which pantograph bits 1 and 2 raise: 5 sets the swap to -1
        // and then raises the rear.
        const int bits = truncate_to_int(amount);
        if ((bits & 4) != 0)
            PantographSwap = -1;
        if ((bits & 1) != 0) {
            if (PantographSwap == 1)
                SetFrontPantograph(true, 2);
            else
                SetRearPantograph(true, 2);
        }
        if ((bits & 2) != 0) {
            if (PantographSwap == 1)
                SetRearPantograph(true, 2);
            else
                SetFrontPantograph(true, 2);
        }
        return true;
    }
    if (name.empty()) {
        CargoName.clear();
        CargoOffset = 0.0f;
        LoadAmount = 0.0f;
        return true;
    }
    // Cargo already aboard under the same name is refused, so its amount is not overwritten; a
    // different accepted cargo replaces it.
    if (LoadAmount > 0.0f && name == CargoName)
        return false;
    // The name must match an entry exactly. The amount is stored as given, without a check against
    // MaxLoad.
    for (const TLoadAccepted &accepted : LoadAccepted) {
        if (accepted.Name == name) {
            CargoName = name;
            CargoOffset = accepted.LoadMinOffset;
            LoadAmount = amount;
            return true;
        }
    }
    return false;
}

// The command's first value is what is still to move; CommandTimer measures
// the time since the last amount moved.
bool TVehiclePhysics::LoadStep(float rate, const std::string &name) {
    if (rate == 0.0f) {
        LoadingState = 4;
        return true;
    }
    if (!name.empty() && name == CargoName) {
        const float amount = LoadAmount;
        // A timer at 0.5 and a rate of -4 move 2; the sign only selects the direction.
        float moved = std::abs(static_cast<float>(CommandTimer) * rate);
        // An overloaded vehicle moves at half the rate.
        if (amount > MaxLoad)
            moved *= 0.5f;
        if (rate < 0.0f) {
            LoadingState = 2;
            if (moved > 0.0f) {
                // Reset once the amount is taken, or the same time would move load again at the
                // next step.
                CommandTimer = 0.0;
                LoadAmount = amount - moved;
                PendingValue1 -= moved;
                // Ends when the vehicle is empty or the ordered amount is out. A load of 1 less
                // 1.5 is raised from -0.5 to 0, and the cargo name is then cleared.
                if (LoadAmount <= 0.0f || PendingValue1 <= 0.0) {
                    LoadingState = 4;
                    LoadAmount = std::max(LoadAmount, 0.0f);
                    if (LoadAmount == 0.0f)
                        SetLoad("", 0.0f);
                }
            }
        } else {
            LoadingState = 1;
            if (moved > 0.0f) {
                CommandTimer = 0.0;
                LoadAmount = amount + moved;
                PendingValue1 -= moved;
                // MaxLoad 20 with OverLoadFactor 0.1 allows 22; a step that would reach 23 is cut
                // back to that.
                const float limit = static_cast<float>((OverLoadFactor + 1.0) * MaxLoad);
                if (limit <= LoadAmount || PendingValue1 <= 0.0) {
                    LoadingState = 4;
                    LoadAmount = std::min(limit, LoadAmount);
                }
            }
        }
    }
    // States 1 and 2 mean work in progress and return false, which keeps the command pending for
    // the next step; 4 completes it.
    return LoadingState > 3;
}

// The last check that applies names the damage.
std::string TVehiclePhysics::DamageText(const std::string &qualifier) const {
    if (!qualifier.empty() && qualifier != "0")
        return "Invalid qualifier";
    // Needs the flags to equal this value exactly, and returns before single bits are looked at.
    if (DamageFlags == damage::wrecked)
        return "WRECKED";
    // Some bits have two readings: a vehicle with power reports machinery damage where one without
    // reports damage to its load.
    const bool powered = PWR > 0.1;
    const char *text = "OK";
    if ((DamageFlags & damage::thin_wheel) != 0)
        text = powered ? "Thin wheel" : "Load shifted";
    // A flat deeper than 5 reads as wheel wear even when the flag bit is not set.
    if (WheelFlatDepth > 5.0 || (DamageFlags & damage::wheel_wear) != 0)
        text = "Wheel wear";
    if ((DamageFlags & damage::bearing) != 0)
        text = "Bearing damaged";
    if ((DamageFlags & damage::coupler_broken) != 0)
        text = "Coupler broken";
    if ((DamageFlags & damage::ventilator) != 0)
        text = powered ? "Ventilator damaged" : "Load damaged";
    if ((DamageFlags & damage::engine) != 0)
        text = powered ? "Engine damaged" : "LOAD DESTROYED";
    if ((DamageFlags & damage::axle_broken) != 0)
        text = "Axle broken";
    if ((DamageFlags & damage::derailed) != 0)
        text = "DERAILED";
    return text;
}
