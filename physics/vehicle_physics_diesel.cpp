/*
 * Advances a diesel engine by one time step: pumps, water heater, start sequence, injection,
 * clutch, automatic gears, and the torque balance between engine and shaft. DieselEngineStep
 * settles the auxiliaries and the start before it moves clutch and gears. AutoGearStep and
 * ClutchStep work as a pair through ClutchTarget, Clutch and GearShift, so a gear change takes
 * several steps. DieselEngineTorque integrates EngineRevs, the speed that the oil pressure, the
 * governor and the starter logic all read back. Engine and shaft speeds are in revolutions per
 * second.
 */
#include <algorithm>
#include <cmath>

#include "foundation/numeric.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

constexpr double half_pi = 1.5707963267948966;

// Clutch modes of a notch (the SeriesCount column of the diesel list).
constexpr int clutch_half = 1, clutch_full = 2, clutch_speed = 3, clutch_speed_two_thirds = 4,
              clutch_by_injection = 5;

// A pump starts by its switch (manual), by the engine's need (automatic), by
// either (mixed), or never (any other mode).
bool started_by(int mode, bool switch_on, bool needed) {
    switch (mode) {
    case start_mode::Manual:
        return switch_on;
    case start_mode::Automatic:
        return needed;
    case start_mode::Mixed:
        return switch_on || needed;
    default:
        return false;
    }
}

} // namespace

// The field list holds rpm, so a first row of 600 gives 10 rev/s; nmin is already in rev/s.
double TVehiclePhysics::IdleEngineRevs() const {
    if (EngineType == engine_kind::DieselElectric)
        return FFListTable[0].Column1 / 60.0;
    return nmin;
}

// Pumps first, so the start conditions see this step's oil pressure; the
// gearbox follows the clutch it waits on; the heat step last, with the power
// of the traction step before.
bool TVehiclePhysics::DieselEngineStep(double dt) {
    // The heater step compares last step's heater state with this step's pump state, so the water
    // pump has to be settled before it.
    WaterPumpStep();
    WaterHeaterStep();
    OilPumpStep(dt);
    FuelPumpStep();

    // EngineStarting latches: once the conditions have passed, they are not asked again while
    // MainSwitchTimer runs up to IniCDelay.
    if (EngineStartRequest && EngineStartConditions())
        EngineStarting = true;
    const double idle = IdleEngineRevs();
    // Closing the main switch hands over to the starter. The revs are raised to at least 35% of
    // idle, so an idle of 10 rev/s starts from 3.5. The timer is cleared so that it does not carry
    // over into a later start.
    if (EngineStarting && MainSwitchTimer >= IniCDelay) {
        EngineStartRequest = false;
        EngineStarting = false;
        MainSwitchTimer = 0.0;
        MainSwitchClosed = true;
        EngineStarter = true;
        EngineRevs = std::max(EngineRevs, 0.35 * idle);
    }
    // The starter lets go at 95% of idle, or as soon as the main switch opens.
    if (EngineStarter && !(MainSwitchClosed && EngineRevs < 0.95 * idle))
        EngineStarter = false;
    if (MainSwitchClosed && !FuelPumpRunning)
        SetMainSwitch(false, 2);

    bool gear_changed = false;
    if (EngineType == engine_kind::DieselEngine) {
        ClutchStep(dt);
        gear_changed = AutoGearStep();
        // Injection lags behind its target: each step closes 2 * dt of the gap, so a step of 0.1 s
        // closes a fifth of it.
        DriveControlLevel += (InjectionTarget(MainControllerStep) - DriveControlLevel) * 2.0 * dt;
    }
    EngineHeatStep(dt);
    return gear_changed;
}

// Not a pure test, as it may also withdraw the start request. A manual pump that is not ready
// cancels the request, since the request cannot start that pump. With automatic or mixed pumps the
// request stays pending, because it is what starts them, and the engine follows once they are
// ready.
bool TVehiclePhysics::EngineStartConditions() {
    bool result = FuelPumpRunning;
    if (!FuelPumpRunning && FuelStart == start_mode::Manual)
        EngineStartRequest = false;
    if (!OilPumpRunning || OilPressure < OilMinPressure) {
        result = false;
        if (OilStart == start_mode::Manual)
            EngineStartRequest = false;
    }
    // The alarm was computed by EngineHeatStep at the end of an earlier step, and it cancels the
    // request whatever the pump modes are.
    if (TemperatureAlarm) {
        EngineStartRequest = false;
        result = false;
    }
    return result;
}

void TVehiclePhysics::FuelPumpStep() {
    const bool by_mode = started_by(FuelStart, FuelPumpSwitch, EngineStartRequest || MainSwitchClosed);
    // The pump holds itself in: after starting, it runs until the battery drops out or the off
    // switch is set, even if the reason for starting is gone.
    FuelPumpRunning = BatteryOn && !FuelPumpOffSwitch && (FuelPumpRunning || by_mode);
}

void TVehiclePhysics::OilPumpStep(double dt) {
    const bool by_mode = started_by(OilStart, OilPumpSwitch, EngineStartRequest);
    // The pump primes the engine before it runs; once running, the engine drives the oil.
    OilPumpRunning = BatteryOn && !MainSwitchClosed && !OilPumpOffSwitch && (OilPumpRunning || by_mode);

    // The pressure scales with the share of top speed, which is read from the last notch of the
    // field list when the engine is not a plain diesel. The clamp keeps the index within its 33
    // rows.
    const double top_revs = EngineType == engine_kind::DieselEngine
                                ? DListNmax
                                : FFListTable[static_cast<std::size_t>(std::clamp(MCPN, 0, 32))].Column1 / 60.0;
    const double pmin = OilMinPressure > 0.0f ? OilMinPressure : 0.15;
    double target = 0.0;
    // A turning engine takes the target from the minimum to the maximum pressure in proportion to
    // its speed: 0.15 and 0.65 at half speed give 0.40 before the factor. At standstill the pump
    // aims 0.1 above the minimum, unless the maximum is lower, so that the start condition can be
    // met.
    if (EngineRevs > 0.1)
        target = vk38::lerp<double>(pmin, OilMaxPressure, std::clamp(ratio_or_zero(EngineRevs, top_revs), 0.0, 1.0)) *
                 OilPressureFactor;
    else if (OilPumpRunning)
        target = std::min(pmin + 0.1, static_cast<double>(OilMaxPressure));
    OilPressureTarget = static_cast<float>(target);

    // Pressure moves at fixed rates and never past the target. Priming from 0 to 0.15 at 0.035 per
    // second takes about 4.3 s; losing 0.1 afterwards takes 10 s, so a recently stopped engine can
    // restart sooner.
    double pressure = OilPressure;
    if (pressure < target)
        pressure = std::min(target, pressure + (EngineRevs > 5.0 ? 0.05 : 0.035) * dt);
    else
        pressure = std::max(target, pressure - 0.01 * dt);
    OilPressure = static_cast<float>(std::clamp(pressure, 0.0, 1.5));
}

void TVehiclePhysics::WaterPumpStep() {
    WaterPumpRunning = BatteryOn && WaterPumpBreaker && !WaterPumpOffSwitch &&
                       (WaterPumpRunning || WaterPumpSwitch || WaterStart == start_mode::Battery);
}

void TVehiclePhysics::WaterHeaterStep() {
    // Heating dry water burns the heater out for good.
    if (WaterHeaterRunning && !WaterPumpRunning)
        WaterHeaterDamaged = true;
    // Between the two limits the heater keeps its state: with 40 and 60 it starts below 40 and
    // runs until the gauge passes 60. A negative minimum lets it start at any temperature below
    // the maximum, and a maximum of 0 or less removes the upper cut-off.
    WaterHeaterRunning = !WaterHeaterDamaged && BatteryOn && WaterHeaterSwitch && WaterHeaterBreaker &&
                         (WaterHeaterRunning || HeaterMinTemperature < 0.0f ||
                          WaterGaugeTemperature < HeaterMinTemperature);
    if (HeaterMaxTemperature > 0.0f && WaterGaugeTemperature > HeaterMaxTemperature)
        WaterHeaterRunning = false;
}

double TVehiclePhysics::InjectionTarget(int controller_position) const {
    if (!MainSwitchClosed || MCPN <= 0 || !FuelPumpRunning)
        return 0.0;
    const RListRow &notch = resistor_row(RListTable, controller_position);
    const double level = notch.Resistance;
    double injection = EngineStarting && MainSwitchTimer >= 0.9 * IniCDelay ? 1.0 : level;

    // The governor picks a speed ceiling from the notch's clutch mode, and idle speed is the
    // default. Because modes 2 and 3 fall back to it while a gear change is pending, the engine
    // slows down for the shift. With nmin 10 and DListNmax 30, mode 4 gives 15 when slow or
    // shifting, and mode 5 at level 0.5 gives 18 when slow.
    if (nmax_cutoff > 0.0) {
        const int mode = notch.SeriesCount;
        const bool shifting = GearShift != 0;
        const bool fast = SpeedKmh > minVelfullengage;
        double governed = nmin;
        if (mode > clutch_by_injection || mode < 0) {
            injection = 0.0;
            governed = 0.0;
        } else if ((mode == clutch_full && !shifting) ||
                   ((mode == clutch_speed || mode == clutch_speed_two_thirds) && !shifting && fast) ||
                   (mode == clutch_by_injection && fast)) {
            governed = DListNmax;
        } else if (mode == clutch_speed_two_thirds) {
            governed = 0.75 * nmin + 0.25 * DListNmax;
        } else if (mode == clutch_by_injection) {
            governed = nmin + (DListNmax - nmin) * 0.8 * level;
        }
        // Above the ceiling fuel is cut. Below 98% of nmin full injection pulls the engine back
        // up, provided the notch asks for any fuel.
        if (EngineRevs > governed)
            injection = 0.0;
        else if (EngineRevs < 0.98 * nmin && level > 0.001)
            injection = 1.0;
    }
    return std::clamp(injection, 0.0, 1.0);
}

// ShuntStep is the gear here. In its table row TorqueGain serves as the speed for shifting up,
// EmfGain as the speed for shifting down and TorqueSaturation as the gear ratio. A shift only sets
// GearShift at first, which forces the clutch target to 0; the gear moves once the clutch has
// opened. The result is true when a shift is begun by speed and when one is completed.
bool TVehiclePhysics::AutoGearStep() {
    const bool running = MainSwitchClosed;
    const RListRow &notch = resistor_row(RListTable, MainControllerStep);
    const int mode = notch.SeriesCount;
    bool changed = false;

    if (motor_row(MotorParamTable, ShuntStep).CurrentControlled && running) {
        const MotorParamRow &gear = motor_row(MotorParamTable, ShuntStep);
        if (mode != 0 || IsTC) {
            if (GearShift == 0) {
                if (SpeedKmh > gear.TorqueGain && ShuntStep < SCPN) {
                    GearShift = 1;
                    changed = true;
                } else if (SpeedKmh < gear.EmfGain && ShuntStep > 0) {
                    GearShift = -1;
                    changed = true;
                }
            }
        } else {
            // In mode 0 without a converter the clutch opens, and with the controller at zero the
            // gears are worked down one after another to the first row.
            ClutchTarget = 0.0;
            if (MainControllerStep == 0 && ShuntStep > 0)
                GearShift = -1;
        }
        // Changing the gear waits for a nearly open clutch, and clearing GearShift lets the target
        // below close it again.
        if (Clutch < 0.1 && GearShift != 0) {
            ShuntStep = std::clamp(ShuntStep + GearShift, 0, static_cast<int>(MotorParamTable.size()) - 1);
            GearShift = 0;
            SetClutchTarget(1.0);
            changed = true;
        }
    }
    if (!running)
        return changed;

    const bool fast = SpeedKmh > minVelfullengage;
    double target = 0.0;
    if (GearShift != 0) {
        target = 0.0;
    } else {
        switch (mode) {
        case clutch_half:
            target = 0.5;
            break;
        case clutch_full:
            target = 1.0;
            break;
        case clutch_speed:
            target = fast ? 1.0 : 0.5;
            break;
        case clutch_speed_two_thirds:
            target = fast ? 1.0 : 0.66;
            break;
        case clutch_by_injection:
            // Closes further as the notch asks for more: level 0.5 gives 1.5 * 0.35 * 0.5 = 0.26,
            // level 1 gives 0.7.
            target = fast ? 1.0 : (notch.Resistance + 1.0) * 0.35 * notch.Resistance;
            break;
        default:
            // A filled converter can slip by itself, so the clutch may stay closed in mode 0 until
            // the converter has drained.
            target = IsTC && ConverterFill > 0.01 ? 1.0 : 0.0;
            break;
        }
    }
    // A ratio of zero or less is neutral, so the clutch is held open whatever the notch says.
    if (motor_row(MotorParamTable, ShuntStep).TorqueSaturation <= 0.0)
        target = 0.0;
    ClutchTarget = target;
    if (!AutoRelayOn)
        ShuntStep = std::clamp(SecondControllerStep, 0, static_cast<int>(MotorParamTable.size()) - 1);
    return changed;
}

// Moves by a share of the remaining distance, with EUS closing and EDS opening. Such an approach
// would never quite arrive, so the last 0.11 is jumped, which also makes the exact comparison
// above it work. True is returned only on the step that arrives. Steps longer than 0.2 s count as
// 0.1 s to limit the jump.
bool TVehiclePhysics::ClutchStep(double dt) {
    if (Clutch == ClutchTarget)
        return false;
    const double difference = ClutchTarget - Clutch;
    if (std::abs(difference) >= 0.11) {
        const double rate = Clutch > ClutchTarget ? EDS : EUS;
        Clutch += difference * rate * (dt > 0.2 ? 0.1 : dt);
        return false;
    }
    Clutch = ClutchTarget;
    return true;
}

// True means the target really changed. The range test is written in the negative so that NaN is
// refused too.
bool TVehiclePhysics::SetClutchTarget(double value) {
    if (EngineType != engine_kind::DieselEngine || !(value >= 0.0 && value <= 1.0) || value == ClutchTarget)
        return false;
    ClutchTarget = value;
    return true;
}

double TVehiclePhysics::DieselEngineTorque(double injection, double demanded_shaft_revs, double dt) {
    const double d = EngineRevs;
    const double previous_shaft = ShaftRevs;
    const double gear_ratio = motor_row(MotorParamTable, ShuntStep).TorqueSaturation;
    // In neutral, or with the reverser centred, the shaft is taken to turn with the engine, so no
    // slip is demanded.
    const double e = gear_ratio < 0.001 || ReverserPosition == 0 ? d : ActivatedCab * demanded_shaft_revs;
    ClutchInputRevs = d;
    ClutchOutputRevs = previous_shaft;
    const bool running = MainSwitchClosed;

    double torque = -Mstand;
    if (d > 0.0) {
        // A parabola through Mmax at nMmax and Mnmax at DListNmax, less the drag Mstand. With 1000
        // and 800, halfway between the two speeds x * x is 0.25, giving 950 at full injection.
        const double x = ratio_or_zero(d - nMmax, nMmax - DListNmax);
        torque = (Mmax - (Mmax - Mnmax) * x * x) * injection - Mstand;
    }
    if (d < nmin / 10.0 && EngineAngle < half_pi)
        torque -= Mstand; // compression stroke
    // At standstill the starter gives 3.3 times Mstand, enough to beat the drag and the
    // compression stroke together. At 70% of nmin it only balances the drag, so injection must
    // carry the engine on from there.
    if (EngineStarter)
        torque += Mstand / (std::max(ratio_or_zero(d, nmin), 0.0) + 0.3);
    EngineTorque = torque;

    if (IsTC) {
        // Between 80% and 90% of nmin the engine neither fills nor drains the converter, so small
        // speed dips do not make it flicker.
        const bool pulling = MainControllerStep > 0 && running && d > 0.9 * nmin;
        const bool draining = !running || d < 0.8 * nmin;
        if (pulling)
            ConverterFill += TC_FRI * dt;
        else if ((MainControllerStep == 0 && SpeedKmh < 3.0) || draining)
            ConverterFill -= TC_FRD * dt;
        ConverterFill = std::clamp(ConverterFill, 0.0, 1.0);
        const double release_speed = MainControllerStep == 0 ? TC_ULS : TC_LS;
        if (pulling && SpeedKmh > TC_LS)
            TC_LR += TC_FRI * dt;
        else if (SpeedKmh < release_speed || draining)
            TC_LR -= TC_FRD * dt;
        TC_LR = std::clamp(TC_LR, 0.0, 1.0);
    } else {
        ConverterFill = 0.0;
        TC_LR = 0.0;
    }

    const double capacity = Clutch * engageMaxForce * engageDia * engagefriction;
    double input = 0.0;  // v, the converter's pump torque
    double output = 0.0; // m, the converter's turbine torque
    double lockup = 0.0; // o
    if (IsTC) {
        const double u = previous_shaft / std::max(d, 0.01);
        input = (d * d * TC_TII + (d - previous_shaft) * TC_TIO + previous_shaft * previous_shaft * TC_TOO) *
                ConverterFill;
        // The torque ratio falls from TC_TMMax at standstill to 1 at the coupling point, then in a
        // line to 0 at equal speeds. With 2.5 and 0.8, a speed ratio of 0.4 gives 1.5 * 0.25 + 1 =
        // 1.375, and 0.9 gives 0.5.
        double w = 0.0;
        if (u < TC_CP) {
            const double q = 1.0 - ratio_or_zero(u, TC_CP);
            w = (TC_TMMax - 1.0) * q * q + 1.0;
        } else {
            w = ratio_or_zero(1.0 - u, 1.0 - TC_CP);
        }
        output = input * w;
        TorqueRatio = w;
        // Above the coupling point the converter turns as one fluid coupling.
        if (u >= TC_CP)
            input = output;
        ConverterInputTorque = input;
        ConverterOutputTorque = output;
        lockup = TC_LT * TC_LR;
    } else {
        // Larger than the clutch capacity on purpose: without a converter the first slipping case
        // below is then taken, and the drive behaves as a plain friction clutch.
        lockup = 2.0 * capacity + 1.0;
    }

    const double carried = std::min(capacity, std::abs(input) + lockup);
    const double engine_inertia = EngineAIM;
    double gearbox = 0.0;
    double revs = d;
    if (std::abs(torque) > carried || std::abs(previous_shaft - d) > 0.1) {
        ClutchSlip = d - previous_shaft;
        const double s = sign_of(ClutchSlip);
        double loss = 0.0;
        if (capacity <= lockup) {
            gearbox = s * capacity;
            loss = gearbox;
            ClutchOutputRevs = d;
        } else if (capacity > std::abs(output) + lockup) {
            gearbox = s * (std::abs(output) + lockup);
            loss = s * (std::abs(input) + lockup);
            ClutchOutputRevs = e;
        } else {
            gearbox = s * capacity;
            loss = gearbox;
            ClutchOutputRevs = d - (e - d) * ratio_or_zero(capacity - lockup, output);
        }
        revs = d + ratio_or_zero(torque - loss, engine_inertia) * dt;
        // If the engine speed would cross the shaft speed within the step, it stops there;
        // otherwise the slip would change sign each step and the clutch would chatter. From 12
        // towards a shaft at 10, a result of 9 becomes 10.
        if (capacity > 0.1 && (d - e) * (revs - e) < 0.0)
            revs = e;
        if (d >= 0.0 && revs < 0.0)
            revs = 0.0;
    } else {
        ClutchSlip = 0.0;
        gearbox = torque;
        // The clutch carries at most its capacity either way besides the engine's own torque.
        const double up = ratio_or_zero(carried + torque, engine_inertia) * dt;
        const double down = ratio_or_zero(carried - torque, engine_inertia) * dt;
        revs = std::clamp(e, d - std::max(down, 0.0), d + std::max(up, 0.0));
    }
    EngineRevs = revs;

    // A stalled engine opens the main switch, but not while the starter is still turning it from
    // rest.
    if (EngineRevs <= 0.0 && !EngineStarter) {
        if (MainSwitchClosed)
            SetMainSwitch(false, 2);
        EngineRevs = 0.0;
    }
    ShaftRevs = e;
    return gearbox;
}
