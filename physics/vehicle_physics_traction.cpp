/*
 * Turns the state of engine, controllers and relays into the pulling force of one time step.
 * TractionStep settles engine speed, fans and supply relays, then calls the force routine for the
 * engine type. For series motors the current is solved first, and torque, axle force and total
 * force follow from it. AccelerationRelayStep moves the resistor and shunt steps which that
 * solution reads, and itself decides by the MotorCurrent the solution left behind. All of them
 * share the vehicle's fields, so the order of calls matters.
 */
#include <algorithm>
#include <cmath>

#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

constexpr double two_pi = 6.283185307179586;

double sign_of(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

} // namespace

double TVehiclePhysics::TractionStep(double dt) {
    // The force starts from 0 because the switch below is skipped with the reverser in neutral; a
    // force left from the step before would otherwise persist.
    TractionForce = 0.0;

    double diesel_torque = 0.0;
    double gear = 0.0;
    if (EngineType == engine_kind::DieselEngine) {
        // For this engine type ShuntStep is the gear, and the TorqueSaturation column serves as
        // that gear's ratio. The product converts wheel revolutions to engine revolutions here and
        // engine torque to wheel torque further down.
        gear = motor_row(MotorParamTable, ShuntStep).TorqueSaturation * TransRatio;
        if (ShuntModeSelected)
            gear *= ShuntMode;
        diesel_torque = DieselEngineTorque(DriveControlLevel, WheelRevs * gear * ReverserPosition, dt);
    } else if (EngineType == engine_kind::DieselElectric) {
        // The drive sets the power while it runs; the idle share below is
        // added to it, so it must not pile up while the reverser is off.
        PowerOutput = 0.0;
        const double top_revs = FFListTable[static_cast<std::size_t>(std::clamp(MCPN, 0, 32))].Column1;
        double target = 0.0;
        // Column1 is per minute and EngineRevs per second, so a row of 600 gives a target of 10.
        // With the main switch open or the fuel pump off the target is 0, unless train heating
        // asks for more.
        if (MainSwitchClosed && FuelPumpRunning)
            target = FFListTable[static_cast<std::size_t>(std::clamp(MainControllerStep, 0, 32))].Column1 / 60.0;
        if (TrainHeatingOn && HeatingP > 0.0 && HeatingRPM > 0.0)
            target = std::max(target, std::min(HeatingRPM, top_revs) / 60.0);
        if (EngineRevs != target) {
            const double old = EngineRevs;
            // Revolutions rise by 0.8 per second and fall twice as fast: with dt 0.1 a rise adds
            // 0.08 and a fall takes 0.16. The clamp then stops a rise at the target and a fall at
            // 0.
            EngineRevs += (target > old ? 1.0 : -2.0) * dt / 1.25;
            EngineRevs = std::clamp(EngineRevs, 0.0, std::max(old, target));
            if (std::abs(EngineRevs - target) < 0.001)
                EngineRevs = target;
        }
    } else {
        EngineRevs = WheelRevs * TransRatio;
    }

    EngineAngle += EngineRevs * dt;
    if (EngineAngle > two_pi)
        EngineAngle = std::fmod(EngineAngle, two_pi);

    VentilatorStep(dt);

    double controller_ratio = 0.0;
    if (EngineType == engine_kind::DieselEngine) {
        PowerOutput = (2.0 * Mstand + diesel_torque) * EngineRevs * two_pi / 1000.0;
        // Idle drag grows with engine speed and is taken off after PowerOutput was computed, so it
        // lowers the pulling torque but not the reported power. A DListNmax of 0 gives no drag,
        // through ratio_or_zero.
        if (MainControllerStep > 1)
            diesel_torque -= ratio_or_zero(EngineRevs * 0.2, DListNmax) * Mstand;
    } else if (EngineType == engine_kind::Dumb) {
        // The 0.01 keeps the divisor above 0 for a drive without controller positions. It costs a
        // little at the top: 10 of 10 positions give 10 / 10.01, about 0.999.
        controller_ratio = (SecondControllerStep + MainControllerStep) / (SCPN + MCPN + 0.01);
        PowerOutput = controller_ratio * PWR * 1000.0;
    }

    // These checks come before the force because SupplyRelayStep may open the main switch, which
    // the motor current depends on. They stand outside the reverser test, so the supply is watched
    // in neutral too.
    if (EngineType == engine_kind::ElectricSeriesMotor)
        SupplyRelayStep();
    else if (EngineType == engine_kind::DieselElectric)
        TractionCircuitClosed = TractionCircuitCondition();

    if (ReverserPosition != 0) {
        switch (EngineType) {
        case engine_kind::Dumb:
            if (MainSwitchClosed && ActivatedCab != 0) {
                // Constant power: force is power over speed, capped at Ftmax. A PWR of 1000 at a
                // Velocity of 10 gives 100000. At 0.1 km/h or less Ftmax is taken directly, which
                // avoids dividing by a speed near 0.
                const double force = SpeedKmh > 0.1 ? std::min(PWR * 1000.0 / std::abs(Velocity), Ftmax) : Ftmax;
                TractionForce = force * controller_ratio * DriveDirection;
            }
            break;
        case engine_kind::WheelsDriven:
            if (EnginePower.SourceType == power_supply_kind::Internal &&
                EnginePower.PowerType == power_kind::BioPower)
                TractionForce = (std::sin(EngineAngle) >= 0.0 ? 1.0 : -1.0) * PushForce * TransRatio;
            // The push lasts SCDelay of the running time, then the crew rests.
            PushTimer += dt;
            if (PushTimer > SCDelay) {
                PushForce = 0.0;
                // The effort drops by one on every call past the delay, whatever dt is, and the
                // test stops it at 0.
                if (PushEffort > 0)
                    --PushEffort;
            }
            PowerOutput = (SpeedKmh + 1.0) * TractionForce;
            break;
        case engine_kind::ElectricSeriesMotor:
            SeriesMotorForce(dt);
            break;
        case engine_kind::DieselEngine:
            MotorTorque = diesel_torque;
            WheelTorque = diesel_torque * gear;
            // Without powered axles the force is the same, the axle share 0.
            if (PoweredAxles > 0) {
                // Force at the rim is torque over the wheel radius, hence 2 T / D. ratio_or_zero
                // turns a zero diameter into no force.
                AxleForce = ratio_or_zero(2.0 * WheelTorque, D) / PoweredAxles;
                TractionForce = DriveDirection * AxleForce * PoweredAxles;
            } else {
                AxleForce = 0.0;
                TractionForce = DriveDirection * ratio_or_zero(2.0 * WheelTorque, D);
            }
            break;
        case engine_kind::ElectricInductionMotor:
            InductionMotorForce(dt);
            break;
        case engine_kind::DieselElectric:
            DieselElectricForce();
            break;
        default:
            break;
        }
    }

    if (EngineType == engine_kind::DieselElectric) {
        // The idle share is 15 percent of the top row's Column2, scaled by engine speed. At half
        // the top speed with a Column2 of 1000 it adds 75.
        const ListRow4 &top = FFListTable[static_cast<std::size_t>(std::clamp(MCPN, 0, 32))];
        PowerOutput += ratio_or_zero(EngineRevs * 60.0, top.Column1) * 0.15 * top.Column2;
    }
    return TractionForce;
}

// Fans approach their target by a share of the remaining difference per step, and without a drive
// they lose a share of their speed. The floor of 0 in the decay factor keeps a long dt from
// turning the fan backwards.
void TVehiclePhysics::VentilatorStep(double dt) {
    const double decay = std::max(1.0 - RVentSpeed * dt, 0.0);
    if (EngineType == engine_kind::ElectricSeriesMotor) {
        const RListRow &row = resistor_row(RListTable, ResistorStep);
        bool driven = false;
        if (MainSwitchClosed && RVent == 1) {
            // Fan type 1 aims at full speed whatever the current, as long as the resistor row is
            // above the cut-off and the reverser is set.
            if (ReverserPosition != 0 && row.Resistance > RVentCutOff) {
                VentilatorRevs += (RVentnmax - VentilatorRevs) * RVentSpeed * dt;
                driven = true;
            }
        } else if (MainSwitchClosed && RVent == 2) {
            const double current = std::min(std::abs(MotorCurrent), static_cast<double>(ImaxHi));
            // Fan type 2 follows the current. The share is relative to ImaxLo but the current is
            // capped at ImaxHi, so it can exceed 1: 600 against an ImaxLo of 400 gives 1.5 times
            // RVentnmax.
            const double share = ratio_or_zero(current, ImaxLo);
            if (std::abs(TotalCurrent) > RVentMinI && row.Resistance > RVentCutOff) {
                // Per motor against the least current; 1 when either count is 0.
                const double load = PoweredAxles > 0 && RVentMinI > 0.0
                                        ? std::min(current / PoweredAxles / RVentMinI, 1.0)
                                        : 1.0;
                VentilatorRevs += (RVentnmax * load * share - VentilatorRevs) * RVentSpeed * dt;
                driven = true;
            } else if (DynamicBrake == 8 && DynamicBrakeActive) {
                // In this brake mode the fan follows the current even when the resistor row is
                // below the cut-off.
                VentilatorRevs += (RVentnmax * share - VentilatorRevs) * RVentSpeed * dt;
                driven = true;
            }
        }
        if (!driven)
            VentilatorRevs *= decay;
    } else if (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::DieselElectric) {
        const bool diesel_electric = EngineType == engine_kind::DieselElectric;
        // With the main switch closed a fan gains at most 50 and loses at most 100 per second, so
        // from 0 towards 1000 a dt of 0.1 adds 5. With it open the loss rate is the fan's own
        // speed, so a fast fan brakes harder than a slow one.
        for (std::size_t i = 0; i < FanRevs.size(); ++i) {
            if (MainSwitchClosed)
                FanRevs[i] += static_cast<float>(std::clamp(FanTargetRevs[i] - FanRevs[i], -100.0f, 50.0f) * dt);
            else
                FanRevs[i] *= static_cast<float>(std::max(1.0 - FanRevs[i] * dt, 0.0));
        }
        if (diesel_electric) {
            if (MainSwitchClosed)
                VentilatorRevs += std::clamp(EngineRevs - VentilatorRevs, -100.0, 50.0) * dt;
            else
                VentilatorRevs *= decay;
        }
    }
}

// Under- or over-voltage at the collectors opens the main switch.
void TVehiclePhysics::SupplyRelayStep() {
    const TCurrentCollector &collector = EnginePower.CollectorParameters;
    // The higher of the own and the coupled supply counts, so a vehicle fed by its neighbour keeps
    // its main switch closed with its own collectors dead.
    const double voltage = std::max(std::abs(RunningSupply.Voltage), CouplerSupplyVoltage());
    UnderVoltageRelayOk = voltage >= collector.MinV;
    OverVoltageRelayOk = collector.MaxVoltage >= voltage || !collector.OverVoltProt;
    // StateChanged is raised only if SetMainSwitch reports success, so a refused opening is not
    // announced as a change.
    if (MainSwitchClosed && (!UnderVoltageRelayOk || !OverVoltageRelayOk) &&
        SetMainSwitch(false, 0, VehicleTypeBits == train_type::ezt))
        StateChanged = 1;
}

double TVehiclePhysics::SeriesMotorForce(double dt) {
    // Its high overload threshold puts the motors of an "et42" in series pairs.
    const bool halved = VehicleTypeBits == train_type::et42 && OverloadCurrent == ImaxHi;
    // The halving is undone before the return so that the stored voltage leaves unchanged. An
    // early return added in between would leave MotorSupplyVoltage at half.
    if (halved)
        MotorSupplyVoltage *= 0.5;
    // The current must come first: it also updates DynamicBrakeActive, which the torque and relay
    // decisions below read.
    MotorCurrent = SeriesMotorCurrent(EngineRevs, MotorSupplyVoltage);
    MotorTorque = SeriesMotorTorque(MotorCurrent);
    // This trip acts at once, without waiting for OvercurrentTimer as the general overload does.
    if (VehicleTypeBits == train_type::et42 && DynamicBrakeActive && std::abs(MotorCurrent) > 300.0)
        TripOverloadRelay();

    if (DynamicBrake == 8 && DynamicBrakeActive) {
        const double demand = Brake ? Brake->BlendingDemand() : 0.0;
        const double excited = std::abs(MotorCurrent) + Vadd;
        // A regulator with a dead band holds armature current plus excitation near TUHEX_Sum. With
        // a sum of 700 and a difference of 10 the excitation falls by 500 per second above 710,
        // rises by 70 per second below 690 and rests in between. Lack of brake demand also runs it
        // down, and values under 1 snap to 0.
        if (excited > TUHEX_Sum + TUHEX_Diff || demand < 0.25) {
            Vadd -= 500.0 * dt;
            if (Vadd < 1.0)
                Vadd = 0.0;
        } else if (excited < TUHEX_Sum - TUHEX_Diff) {
            Vadd = std::min(std::max(Vadd + 70.0 * dt, TUHEX_MinIw), TUHEX_MaxIw);
        }
        // With a separately fed field the torque depends on Vadd instead of the armature current,
        // so the series torque computed above is replaced, using the unshunted row 0.
        if (Vadd > 0.0)
            MotorTorque = MotorTorqueAtCurrent(MotorCurrent, Vadd, 0);
    }

    const RListRow &row = resistor_row(RListTable, ResistorStep);
    // While the group change is held, one circuit fewer pulls: a CircuitCount of 2 leaves 2/3 of
    // the torque.
    if (VehicleTypeBits == train_type::et22 && RelayHold && row.CircuitCount + 1 != 0)
        MotorTorque *= static_cast<double>(row.CircuitCount) / (row.CircuitCount + 1);

    // The overload must last longer than half of SCDelay without a break; one step at or below the
    // threshold starts the count again.
    if (std::abs(MotorCurrent) > OverloadCurrent)
        OvercurrentTimer += dt;
    else
        OvercurrentTimer = 0.0;
    if (OvercurrentTimer > SCDelay / 2.0)
        TripOverloadRelay();

    // The total counts the parallel circuits. In the dynamic brake there are two whatever the
    // resistor row says, and an "ezt" in the low-current setting with ScndS has all its motors in
    // one circuit.
    if ((DynamicBrake == 8 || DynamicBrake == 2) && DynamicBrakeActive)
        TotalCurrent = 2.0 * MotorCurrent;
    else if (VehicleTypeBits == train_type::ezt && RelayStartCurrent == IminLo && ScndS)
        TotalCurrent = MotorCurrent;
    else
        TotalCurrent = row.CircuitCount * MotorCurrent;

    // MotorTorque already carries the sign of the current, so DriveDirection is not applied here
    // as it is for the diesel drive.
    WheelTorque = TransRatio * MotorTorque;
    AxleForce = ratio_or_zero(2.0 * WheelTorque, D);
    TractionForce = PoweredAxles * AxleForce;
    if (halved)
        MotorSupplyVoltage *= 2.0;
    return TractionForce;
}

// Solves the motor current and stores it. It is more than a calculation: it may switch the dynamic
// brake, report to the brake valve, open the main switch and damage the engine, so calling it for
// a mere reading would disturb the state.
double TVehiclePhysics::SeriesMotorCurrent(double motor_revs, double supply_voltage) {
    const double n = motor_revs;
    const double U = supply_voltage;
    if (DynamicBrake == 8) {
        const double demand = Brake ? Brake->BlendingDemand() : 0.0;
        // The brake state latches. It starts with both cylinder pressure and demand above 0.25,
        // and ends when demand has gone and Vadd has run down below 1, or when cylinder pressure
        // passes 2.1. Between these it keeps its last value, so the electric brake fades out
        // before it drops.
        if ((demand < 0.25 && Vadd < 1.0) || BrakeCylinderPressure > 2.1)
            DynamicBrakeActive = false;
        else if (BrakeCylinderPressure > 0.25 && demand > 0.25)
            DynamicBrakeActive = true;
        // The separately excited field is fed by the converter.
        DynamicBrakeActive = DynamicBrakeActive && ConverterRunning;
        // MotorCurrent still holds the value of the step before here, since the new one is stored
        // further down. A current of 175 reports 0.5.
        if (Brake)
            Brake->SetBlendingResult(DynamicBrakeActive ? std::abs(MotorCurrent) / 350.0 : 0.0);
    }

    const RListRow &row = resistor_row(RListTable, ResistorStep);
    ResistorsInCircuit = row.Resistance > 0.01 || (DynamicBrakeActive && DynamicBrake == 8);
    // An "ezt" in the low-current setting with ScndS joins its parallel circuits into one, so 4
    // motors in each of 2 circuits count as 8 in series.
    double series = row.SeriesCount;
    if (VehicleTypeBits == train_type::ezt && RelayStartCurrent == IminLo && ScndS)
        series *= row.CircuitCount;
    // During a held group change part of the resistors is bridged: with 2 circuits half of the
    // row's resistance counts, with 4 three quarters.
    const double share = VehicleTypeBits == train_type::et22 && RelayHold && ResistorStep > 1 && row.CircuitCount != 0
                             ? 1.0 - 1.0 / row.CircuitCount
                             : 1.0;
    const double Rt = WindingRes * series + row.Resistance * share + CircuitRes;

    double I = 0.0;
    if (DynamicBrakeActive && !OverloadTripped && DynamicBrake == 8 && ConverterRunning && MainSwitchClosed) {
        const MotorParamRow &m = MotorParamTable[0];
        const double field = ratio_or_zero(Vadd, m.EmfSaturation + Vadd) - m.EmfOffset;
        // The motors act as generators on the brake resistor, and the minus sign makes the current
        // oppose the rotation. With n of 10, field times gain of 10 and a resistance of 4 the
        // result is -50. The floor at 0 stops a weak field from reversing it.
        I = ratio_or_zero(-2.0 * n * std::max(field * m.EmfGain, 0.0), DynBrakeRes);
    } else if (row.CircuitCount > 0 && TractionCircuitClosed && ShuntStep < 255) {
        // A value of 255 in the row means no forced shunt. SeriesMotorTorque picks its row by the
        // same test; the two must agree, or current and torque would come from different field
        // curves.
        int k = ShuntStep;
        if (SCIM != 0 && row.ForcedShuntStep != 255)
            k = row.ForcedShuntStep;
        const MotorParamRow &m = motor_row(MotorParamTable, k);
        // An active dynamic brake excludes the motoring formula. Modes other than 2 on an "et42"
        // leave the current at 0 here.
        if (DynamicBrakeActive) {
            if (DynamicBrake == 2 && VehicleTypeBits == train_type::et42)
                I = -ratio_or_zero(m.EmfGain * n, WindingRes + row.Resistance * share + CircuitRes);
        } else if (MainSwitchClosed && Rt != 0.0) {
            // Root of U = Rt I + A n w (I / (Cs + I) - o) on the side of U's sign.
            const double w = m.EmfGain;
            const double B = series * n * m.EmfOffset * w + U;
            // Giving Cs the sign of B makes the product B Cs non-negative, so the root has a real
            // solution. At standstill the formula reduces to Ohm's law: U 600, Rt 2 and saturation
            // 200 give Dq -200, E 1000, Bp 200, and (1000 + 200) / 4 is 300.
            const double Cs = m.EmfSaturation * sign_of(B);
            const double Dq = Cs * Rt + w * series * n - B;
            const double E = std::sqrt(std::max(4.0 * B * Cs * Rt + Dq * Dq, 0.0));
            const double Bp = B - Cs * Rt - w * series * n;
            I = U > 0.0 ? (E + Bp) / (2.0 * Rt) : (Bp - E) / (2.0 * Rt);
        }
    }

    // In this mode a strong air brake or a low pipe cuts the current. TotalCurrent is cleared as
    // well because the power below is computed from it.
    if (DynamicBrake == 2 && (BrakeCylinderPressure > 2.0 || PipePressure < 3.6)) {
        I = 0.0;
        TotalCurrent = 0.0;
    }
    MotorCurrent = I;
    // SeriesMotorForce updates TotalCurrent after this call, so the power follows the current with
    // one step of delay.
    PowerOutput = std::abs(TotalCurrent) * (row.SeriesCount + 1) * std::abs(U) / 1000.0;

    if (I != 0.0) {
        const double revs = std::abs(n);
        // Failures are drawn only while current flows. Overspeed opens the main switch from 1.1
        // times EngineNmax and may damage the engine from 1.11 times: an EngineNmax of 20 gives 22
        // and 22.2.
        if (random_failure_check(revs, 1.1 * EngineNmax, 0.01) && SetMainSwitch(false, 2))
            StateChanged = 1;
        if ((DamageFlags & damage::engine) != 0 && random_failure_check(std::abs(I), ImaxLo / 10.0, 0.01) &&
            SetMainSwitch(false, 2))
            StateChanged = 1;
        if ((random_failure_check(std::abs(I), 2.0 * OverloadCurrent, 0.01) ||
             random_failure_check(revs, 1.11 * EngineNmax, 0.01)) &&
            change_flag_bits(DamageFlags, damage::engine))
            StateChanged = 1;
    }
    return MotorCurrent;
}

// The field grows with current but flattens towards saturation, and multiplying by the signed
// current keeps the direction. With saturation 200, offset 0.1 and gain 10 a current of 300 gives
// (0.6 - 0.1) * 10 * 300, that is 1500.
double TVehiclePhysics::SeriesMotorTorque(double current) const {
    int k = ShuntStep;
    const int forced = resistor_row(RListTable, ResistorStep).ForcedShuntStep;
    if (SCIM != 0 && forced != 255)
        k = forced;
    const MotorParamRow &m = motor_row(MotorParamTable, k);
    const double I = std::abs(current);
    return (ratio_or_zero(I, m.TorqueSaturation + I) - m.TorqueOffset) * m.TorqueGain * current;
}

// Field and armature currents are independent here, so the torque takes its sign from the armature
// alone. The floor at 0 keeps a field too weak to overcome the offset from reversing the torque.
double TVehiclePhysics::MotorTorqueAtCurrent(double armature_current, double field_current, int row) const {
    const MotorParamRow &m = motor_row(MotorParamTable, row);
    const double Iw = std::abs(field_current);
    return std::max(ratio_or_zero(Iw, m.TorqueSaturation + Iw) - m.TorqueOffset, 0.0) * m.TorqueGain *
           armature_current;
}

// The early return lets the sound and the change notice arise once per trip, although callers may
// ask again on each step. Nothing in these methods resets the relay.
void TVehiclePhysics::TripOverloadRelay() {
    if (OverloadTripped)
        return;
    OverloadTripped = true;
    StateChanged = 1;
    change_flag_bits(SoundEvents, 1 | 16);
}

bool TVehiclePhysics::TractionCircuitCondition() const {
    const bool ezt = VehicleTypeBits == train_type::ezt;
    // An "ezt" is exempt from the brake interlock: its circuit may stay closed with the brakes
    // applied.
    if (!ezt && (BrakeCylinderPressure > 2.0 || PipePressure < 3.6))
        return false;
    if (!MainSwitchClosed || OverloadTripped || MotorConnectorsOpen || MainControllerStep == 0 ||
        ReverserPosition == 0)
        return false;
    // A closed circuit may stay closed at any controller position, but an open one closes only
    // from resistor step 0 with the controller at 1. After a trip the driver must therefore come
    // back to the first position; an "ezt" accepts any position from 1 up.
    if (TractionCircuitClosed)
        return true;
    return ResistorStep == 0 && (MainControllerStep == 1 || (ezt && MainControllerStep >= 1));
}

// One step of the acceleration relay at most; a step restarts the relay timer.
bool TVehiclePhysics::AccelerationRelayStep() {
    if (!TractionCircuitCondition()) {
        TractionCircuitClosed = false;
        // An active dynamic brake makes its own current with the traction circuit open, so the
        // currents are cleared only without it.
        if (!DynamicBrakeActive) {
            MotorCurrent = 0.0;
            TotalCurrent = 0.0;
            ResistorsInCircuit = false;
        }
    }
    const double current = std::abs(MotorCurrent);
    // With the automatic relay a current-controlled row waits until the motor current has fallen
    // below RelayStartCurrent. Without it the delay alone sets the pace.
    const bool shunt_up_allowed =
        !AutoRelayOn || (motor_row(MotorParamTable, ShuntStep).CurrentControlled && RelayStartCurrent > current);
    const RListRow &row = resistor_row(RListTable, ResistorStep);
    const bool resistor_up_allowed =
        !AutoRelayOn ||
        (row.CurrentControlled ? RelayStartCurrent > current : row.ControllerPosition < MainControllerStep);

    bool moved = false;
    if (TractionCircuitClosed) {
        // Field shunts move only when the resistors are out and, with coupled controllers, the row
        // belongs to the present position. In all other cases the resistors have their turn.
        if (row.Resistance == 0.0 && (ShuntStep > 0 || SecondControllerStep > 0) &&
            (!CoupledCtrl || row.ControllerPosition == MainControllerStep)) {
            if (ShuntStep < SecondControllerStep) {
                if (RelayTimer > SCDelay && shunt_up_allowed) {
                    ++ShuntStep;
                    change_flag_bits(SoundEvents, 64);
                    moved = true;
                }
            } else if (ShuntStep > SecondControllerStep) {
                if (RelayTimer > SCDDelay && VehicleTypeBits != train_type::ezt) {
                    --ShuntStep;
                    change_flag_bits(SoundEvents, 64);
                    moved = true;
                }
            }
        } else {
            moved = ResistorRelayStep(resistor_up_allowed);
        }
    } else {
        moved = OpenCircuitRelayStep();
    }
    if (moved)
        RelayTimer = 0.0;
    return moved;
}

// Moves the resistor relay one row towards the controller position. The result tells the caller
// whether to restart RelayTimer, which is not the same as whether the row changed.
bool TVehiclePhysics::ResistorRelayStep(bool resistor_up_allowed) {
    const int j = ResistorStep;
    const RListRow &row = resistor_row(RListTable, j);
    const RListRow &next = resistor_row(RListTable, j + 1);
    // With the controller at a position without resistors the relay runs
    // through without waiting.
    const bool fast = resistor_row(RListTable, MainControllerStep).Resistance == 0.0 && MainControllerStep > 0 &&
                      MainControllerStep != MCPN && FSCircuit;

    // Several rows may belong to one position, and the relay runs on to the last of them: with the
    // controller at 2 and rows 3 and 4 both marked 2, row 3 still steps to 4. The limit of 64
    // keeps the next row inside the table.
    if (j < 64 && (row.ControllerPosition < MainControllerStep || next.ControllerPosition == MainControllerStep ||
                   (VehicleTypeBits == train_type::et22 && RelayHold))) {
        // Running backwards the motors stay in series.
        if (ReverserPosition < 0 && VehicleTypeBits != train_type::pseudodiesel && next.CircuitCount > 1)
            return false;
        if (fast) {
            ResistorStep = j + 1;
            // A fast step reports true only next to the goal or at a row without resistance. With
            // the controller at 10, stepping from 5 to 6 returns false and leaves the timer
            // running, while stepping from 8 to 9 returns true.
            bool result = MainControllerStep - (j + 1) == 1;
            if (next.Resistance == 0.0) {
                change_flag_bits(SoundEvents, 1 | 32);
                result = true;
            }
            return result;
        }
        if (!(RelayTimer > SCDelay && resistor_up_allowed))
            return false;
        if (VehicleTypeBits == train_type::et22 && MainControllerStep > 1 &&
            (RelayHold || next.CircuitCount > row.CircuitCount)) {
            // A group change holds the relay four delays long.
            if (!RelayHold) {
                // The first pass steps the row and starts the hold; its true result restarts the
                // timer. Later passes wait, and with an SCDelay of 0.5 the hold ends after 2
                // without a further row change. Meanwhile current and torque are computed with the
                // reduced group.
                RelayHold = true;
                ResistorStep = j + 1;
            } else if (RelayTimer > 4.0 * SCDelay) {
                RelayHold = false;
                return true;
            } else {
                return false;
            }
        } else {
            ResistorStep = j + 1;
        }
        const int now = ResistorStep;
        if (now > 0) {
            const RListRow &reached = resistor_row(RListTable, now);
            if (reached.Resistance == 0.0 && now != MCPN)
                change_flag_bits(SoundEvents, 1 | 32);
            else if (reached.Resistance > 0.0 && resistor_row(RListTable, now - 1).Resistance == 0.0)
                change_flag_bits(SoundEvents, 32);
        }
        return true;
    }

    if (row.ControllerPosition > MainControllerStep && j > 0) {
        if (fast) {
            ResistorStep = j - 1;
            if (resistor_row(RListTable, j - 1).Resistance == 0.0)
                change_flag_bits(SoundEvents, 32);
            return true;
        }
        // An "ezt" does not step back row by row while its circuit is closed.
        if (RelayTimer > SCDDelay && VehicleTypeBits != train_type::ezt) {
            ResistorStep = j - 1;
            if (ResistorStep > 0 && resistor_row(RListTable, ResistorStep).Resistance == 0.0)
                change_flag_bits(SoundEvents, 32);
            return true;
        }
        return false;
    }

    // Reached only when no resistor move was due. Shunts left on while resistors are in the
    // circuit are taken off one at a time.
    if (row.Resistance > 0.0 && ShuntStep > 0 && RelayTimer > SCDDelay) {
        --ShuntStep;
        change_flag_bits(SoundEvents, 64);
        return true;
    }
    return false;
}

// The open circuit closes at the first position after IniCDelay; otherwise the
// relay returns to its rest, which a cam-driven unit reaches by running on.
bool TVehiclePhysics::OpenCircuitRelayStep() {
    if (TractionCircuitCondition()) {
        // The hold marks the closing as pending. Returning false leaves RelayTimer running, so the
        // wait for IniCDelay can complete.
        RelayHold = true;
        if (RelayTimer < IniCDelay)
            return false;
        TractionCircuitClosed = true;
        ResistorStep = 1;
        RelayHold = false;
        change_flag_bits(SoundEvents, 1 | 16);
        return true;
    }
    RelayHold = false;
    if (ResistorStep <= 0 && ShuntStep <= 0)
        return false;
    // Without coupled controllers the relay falls to rest in one step.
    if (!CoupledCtrl) {
        ResistorStep = 0;
        ShuntStep = 0;
        return true;
    }
    if (VehicleTypeBits == train_type::ezt) {
        if (ResistorStep == 1 && ShuntStep == 0) {
            ResistorStep = 0;
            return true;
        }
        if (RelayTimer <= SCDDelay)
            return false;
        // The cam runs forward through its remaining rows and shunts before both return to 0. With
        // an RListSize of 10 and an SCPN of 2, row 9 goes to 10, then shunts 1 and 2, then rest,
        // with SCDDelay before each move.
        if (ResistorStep > 0 && ResistorStep < RListSize)
            ++ResistorStep;
        else if (ShuntStep < SCPN)
            ++ShuntStep;
        else
            ResistorStep = ShuntStep = 0;
        return true;
    }
    if (RelayTimer <= SCDDelay)
        return false;
    // Shunts come off before resistors go back. The earlier test for both being at rest guarantees
    // that ResistorStep is above 0 in the other branch.
    if (ShuntStep > 0) {
        --ShuntStep;
        change_flag_bits(SoundEvents, 64);
    } else {
        --ResistorStep;
    }
    return true;
}

// Only the power lines bring voltage: bit 8 always, bit 64 with the train heating on.
double TVehiclePhysics::CouplerSupplyVoltage() const {
    double voltage = 0.0;
    for (const TCouplerData &c : Couplers) {
        const bool line = (c.CouplingBits & coupling::power) != 0 ||
                          ((c.CouplingBits & coupling::power2) != 0 && TrainHeatingOn);
        // NeighbourSide is used as an index into the neighbour's two couplers, so its range is
        // checked along with the pointer. The highest voltage wins, and without a line the result
        // is 0.
        if (line && c.Neighbour != nullptr && c.NeighbourSide >= 0 && c.NeighbourSide <= 1)
            voltage = std::max(voltage, c.Neighbour->Couplers[c.NeighbourSide].LineVoltage);
    }
    return voltage;
}

// A selector of 0 or less reads the total current, a positive one a single motor circuit. A
// circuit that the present row does not have reads 0, as does selector 2 of 3 on an "et22" during
// a held group change.
double TVehiclePhysics::CurrentReadout(int selector) const {
    if (EngineType == engine_kind::ElectricInductionMotor) {
        if (selector == 1)
            return ratio_or_zero(MotorTorque * WindingRes, Vadd);
        if (selector == 2)
            return WindingRes * DriveControlLevel;
    }
    if (EngineType == engine_kind::DieselElectric)
        return std::abs(MotorCurrent);
    if (PWR > 0.01) {
        int circuits = resistor_row(RListTable, ResistorStep).CircuitCount;
        if (DynamicBrake == 8 && DynamicBrakeActive)
            circuits = DBAM;
        if (selector <= 0)
            return std::floor(std::abs(TotalCurrent));
        if (circuits < selector ||
            (VehicleTypeBits == train_type::et22 && RelayHold && circuits == selector + 1))
            return 0.0;
        return std::floor(std::abs(MotorCurrent));
    }
    double reading = 0.0;
    // A vehicle without its own power shows the reading of a powered neighbour on a control
    // coupling. That neighbour answers from its own values, so the call does not travel further;
    // with two such neighbours the later coupler wins.
    for (const TCouplerData &c : Couplers)
        if (c.Neighbour != nullptr && (c.CouplingBits & coupling::control) != 0 && c.Neighbour->PWR > 0.01)
            reading = std::trunc(c.Neighbour->CurrentReadout(selector));
    return reading;
}

// Selector 1 reads this vehicle, 2 the first powered neighbour on a control coupling, and 3 a
// vehicle one place further. If no such vehicle exists the reading is 0.
double TVehiclePhysics::EngineSpeedReadout(int selector) const {
    auto powered = [](const TCouplerData &c) {
        return c.Neighbour != nullptr && (c.CouplingBits & coupling::control) != 0 && c.Neighbour->PWR > 0.01;
    };
    if (selector == 1)
        return std::abs(EngineRevs);
    if (selector == 2) {
        for (const TCouplerData &c : Couplers)
            if (powered(c))
                return std::abs(c.Neighbour->EngineRevs);
        return 0.0;
    }
    if (selector == 3) {
        for (std::size_t side = 0; side < Couplers.size(); ++side) {
            if (!powered(Couplers[side]))
                continue;
            // The step onward uses the neighbour's coupler of the same index, and both links must
            // carry control between powered vehicles.
            const TCouplerData &further = Couplers[side].Neighbour->Couplers[side];
            if (powered(further))
                return std::abs(further.Neighbour->EngineRevs);
        }
    }
    return 0.0;
}
