/*
 * Computes the traction force of a vehicle with induction motors for one time step. Controller
 * position, brake demand and set speed become a target, the control level ramps towards it, and
 * limit curves turn the level into a wanted force. That force fixes the slip frequency, from which
 * flux, currents, torque and finally the force at the wheels follow. Several results are read
 * before they are rewritten, so a step works with the demand, realized force and force ratio left
 * by the previous one. The helpers handle the set speed and a table lookup.
 */
#include <algorithm>
#include <cmath>

#include "foundation/numeric.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

constexpr double two_pi = 6.283185307179586;
// Scales the logarithmic force curves below so that a level of 0 gives 0 and a level of 1 gives
// exactly 1.
const double ln5 = std::log(5.0);

} // namespace

// Forces in kN inside the drive (F0, Fh, FMaxAvail, RealizedForce), powers in
// kW, the ramp DriveControlLevel from -1 (full electric brake) to 1.
double TVehiclePhysics::InductionMotorForce(double dt) {
    const TCurrentCollector &collector = EnginePower.CollectorParameters;
    const double supply = std::max(CouplerSupplyVoltage(), std::abs(MotorSupplyVoltage));
    // Too low or too high a voltage opens the switch before anything is calculated, so the same
    // call already ends in the zero-force branch below. Overvoltage has a margin of 200 above the
    // collector limit.
    if (MainSwitchClosed && (supply < collector.MinV || supply > collector.MaxVoltage + 200.0))
        SetMainSwitch(false, 0, VehicleTypeBits == train_type::ezt);

    if (!MainSwitchClosed) {
        MotorCurrent = MotorTorque = WheelTorque = AxleForce = TractionForce = 0.0;
        TotalCurrent = DriveControlLevel = PowerOutput = 0.0;
        InductionState.fill(0.0);
        if (Brake)
            Brake->SetBlendingResult(0.0);
        return TractionForce;
    }

    InductionSpeedControl(dt);

    const double demand = Brake ? Brake->BlendingDemand() : 0.0;
    const double local_state = LocalHandle ? LocalHandle->StatePressure() : 0.0;
    // The thresholds leave a gap between release and application. When no branch matches, the
    // previous state stays, which keeps the electric brake from flickering on and off around a
    // limit.
    if (LeftDoorsOpen || RightDoorsOpen)
        DynamicBrakeActive = true;
    else if (demand < 0.25 &&
             ((local_state < 0.25 && ShuntMode < 0.01) || (ShuntModeOn != 0 && LocalBrakeLevel < 0.01)))
        DynamicBrakeActive = false;
    else if ((BrakeCylinderPressure > 0.25 && demand > 0.25) || local_state > 0.25 || ShuntMode > 0.02)
        DynamicBrakeActive = true;

    const double direction = DriveDirection;
    const double moving = sign_of(Velocity);
    double target = 0.0;
    double rate = 0.0;
    if (DynamicBrakeActive) {
        const double bd = demand * abed();
        double effort = 0.0;
        // Only a braking demand above 1 kN from the previous step counts as electric effort;
        // otherwise the brake is told 0 and has to supply everything itself.
        if (moving * direction * ForceDemand() < -1.0) {
            const double full = ratio_or_zero(std::max(bd, std::max(0.01, demand)) * Fh(), MaxLBP);
            double u = std::clamp(ratio_or_zero(-(direction * moving * RealizedForce()), full), 0.0, 1.0);
            // Rounds to steps of 0.05, and anything short of full effort is reported 10% lower. A
            // ratio of 0.62 becomes 0.6 and then 0.54, while 0.98 rounds to 1 and stays there.
            u = truncate_to_int(u * 20.0 + 0.5) / 20.0;
            if (u < 0.975)
                u *= 0.9;
            effort = std::clamp(u, 0.0, 1.0);
        }
        if (Brake)
            Brake->SetBlendingResult(effort);
        if (demand > 0.25 && abed() < 0.001) {
            ForceSetpoint() = 0.0;
            target = 0.0;
        } else {
            // Fades the electric brake out at low speed: with Vh0 at 5 and Vh1 at 15, a speed of
            // 10 km/h leaves half of it.
            const double fade = std::clamp(ratio_or_zero(SpeedKmh - Vh0(), Vh1() - Vh0()), 0.0, 1.0);
            const double share = ratio_or_zero(bd, MaxLBP);
            target = -(fade * std::max(std::min(share, 1.0), ShuntMode));
            ForceSetpoint() = -std::max(share, LocalBrakeDemand());
        }
        rate = 5.0;
    } else {
        ForceSetpoint() = ratio_or_zero(MainControllerStep, MCPN);
        target = ForceSetpoint();
        if (Flat && F0() * SpeedForceLimit() > 0.0)
            target = std::min(target * F0() / SpeedForceLimit(), 1.0);
        // The set speed caps the target within 2 km/h. With 100 set, 99 km/h allows 0.5, 101 gives
        // -0.5, and from 102 on the target is -1, so the drive brakes electrically even though
        // DynamicBrakeActive is false. The factor 2 undoes the halving in InductionSpeedControl.
        if (ShuntStep > 0)
            target = std::min(target, std::max((ShuntStep * (Vmax < 250.0 ? 1.0 : 2.0) - SpeedKmh) * 0.5, -1.0));
        if (Brake)
            Brake->SetBlendingResult(0.0);
        rate = 4.0;
    }
    if (WheelSlip) {
        target = 0.0;
        rate = 10.0;
    }
    if (WheelSlip != SandingOn)
        SetSanding(WheelSlip, 1);

    // The level moves by at most 0.24 times rate per second: 0.96 when driving, 1.2 when braking,
    // 2.4 in a wheel slip. Within 0.02 of the target the step shrinks with the remaining
    // difference.
    DriveControlLevel += std::clamp(target - DriveControlLevel, -0.02, 0.02) * 12.0 * rate * dt;
    const double level = DriveControlLevel;

    AvailableStatorVoltage() = std::min(MotorSupplyVoltage - DU(), DynamicBrakeActive ? Uzh() : Uzmax());
    MaxStatorFrequency() = ratio_or_zero(AvailableStatorVoltage(), fcfu());
    PowerLimit() = level < 0.0 ? Ph()
                               : std::min(Pmax(), ratio_or_zero((Imax() - I0()) * MotorSupplyVoltage * 0.001 * two_pi * cim(),
                                                                p() * cfu()));
    const double revs = std::abs(EngineRevs);
    // Flux is full up to the frequency where the voltage runs out, then falls as one over
    // frequency. The peak force goes with its square, so twice that frequency leaves a quarter.
    const double field = std::min(ratio_or_zero(MaxStatorFrequency(), std::max(dfmax(), revs * p() + dfmax() * ForceRatio())),
                                  1.0) *
                         ratio_or_zero(fcfu(), cfu());
    FMaxAvail() = ratio_or_zero(2.0 * PoweredAxles * TransRatio * dfmax() * dfic() * cim() * 0.001 * field * field, D);

    if (level < 0.0) {
        // Keeps the power hyperbola finite at standstill, where the other two limits then decide.
        const double v = SpeedKmh == 0.0 ? 0.001 : SpeedKmh;
        const double power_force = Ph() * 3.6 / v;
        SpeedForceLimit() = std::min({power_force, Fh(), FMaxAvail()});
        ForceDemand() = -moving * direction * std::min({-Fh() * level, FMaxAvail(), power_force});
        // The curve is steep near zero: level -0.25 gives -(ln 2 / ln 5), about -0.43, instead of
        // -0.25. ForceDemand stays linear.
        const double used = eimclf ? -(std::log(1.0 - 4.0 * level) / ln5) : level;
        RealizedForce() = moving * direction * -std::min({-Fh() * used, FMaxAvail(), power_force});
    } else {
        // The smallest of power, the falling starting-force line and peak force wins. The factor
        // 3.6 suits kW and km/h: 1000 kW at 72 km/h allows 50 kN.
        SpeedForceLimit() =
            std::min({PowerLimit() * 3.6 / std::max(SpeedKmh, 1.0), F0() - a1() * SpeedKmh, FMaxAvail()});
        ForceDemand() = level * SpeedForceLimit();
        const double used = eimclf ? std::log(4.0 * level + 1.0) / ln5 : level;
        RealizedForce() = SpeedForceLimit() * used;
    }

    ForceRatio() = ratio_or_zero(RealizedForce(), FMaxAvail());
    // A negative ratio puts the stator frequency on the other side of the rotor frequency, which
    // reverses the torque.
    SlipFrequency() = dfmax() * ForceRatio();
    const double rotor_frequency = direction * EngineRevs * p();
    StatorFrequency() = rotor_frequency + SlipFrequency();
    const double stator = std::abs(StatorFrequency());
    // Beyond the maximum frequency the voltage can't rise further, so the flux drops and the
    // stator voltage stays at the available value.
    FluxFactor() = MaxStatorFrequency() >= stator ? ratio_or_zero(fcfu(), cfu())
                                                  : ratio_or_zero(ratio_or_zero(AvailableStatorVoltage(), cfu()), stator);
    StatorVoltage() = FluxFactor() * StatorFrequency() * cfu();
    TorqueCurrent() = (StatorFrequency() - rotor_frequency) * dfic() * FluxFactor();
    PhaseCurrent() = TorqueCurrent() * icif();
    InductionTorque() = TorqueCurrent() * FluxFactor() * cim();
    SupplyCurrent() = ratio_or_zero(PoweredAxles * TorqueCurrent() * StatorVoltage(), MotorSupplyVoltage - DU()) + I0();
    MechanicalPower() = ReverserPosition * InductionTorque() * PoweredAxles * EngineRevs * two_pi / 1000.0;
    ElectricalPower() = MotorSupplyVoltage * SupplyCurrent() / 1000.0;
    Efficiency() = ratio_or_zero(MechanicalPower(), ElectricalPower());
    MotorCurrent = PhaseCurrent();

    // The braking resistor takes what the line cannot: more of it the higher
    // regeneration lifts the line voltage.
    const double line_limit = collector.MaxVoltage;
    // With the line exactly at its limit Vadd is at least 0.7, and only 0.3 of the regenerated
    // current goes back. Below the limit or when drawing current, Vadd decays towards zero.
    if (SupplyCurrent() >= 0.0)
        Vadd *= 1.0 - 2.0 * dt;
    else if (MotorSupplyVoltage < line_limit)
        Vadd *= 1.0 - dt;
    else
        Vadd = std::max(Vadd * (1.0 - 0.2 * dt), (MotorSupplyVoltage - (line_limit - 100.0)) * 0.007);
    TotalCurrent = SupplyCurrent() * (std::min(0.99, 0.99 - Vadd) + 0.01);

    PowerOutput = std::abs(TorqueCurrent() * StatorVoltage() * PoweredAxles) / 1000.0;
    FrequencyTableValue() = InductionFrequencyTableValue();

    MotorTorque = direction * InductionTorque();
    WheelTorque = MotorTorque * TransRatio;
    AxleForce = ratio_or_zero(2.0 * WheelTorque, D);
    TractionForce = PoweredAxles * AxleForce;
    // Replaces the wanted force with the one the torque really gives, in kN along the drive
    // direction; the next step's brake blending reads it.
    RealizedForce() = TractionForce * direction / 1000.0;
    return TractionForce;
}

// The set speed is taken over only once the selector has rested SpeedCtrlDelay.
void TVehiclePhysics::InductionSpeedControl(double dt) {
    if (SCPN <= 1)
        return;
    // Any movement of the selector restarts the wait, so positions passed through on the way are
    // not taken over.
    if (SecondControllerStep != SpeedControlPosition()) {
        SpeedControlTimer() = 0.0;
        SpeedControlPosition() = SecondControllerStep;
        return;
    }
    SpeedControlTimer() += dt;
    if (SpeedControlTimer() <= SpeedCtrlDelay)
        return;
    // Fast vehicles store half the speed: the top position gives 125 at a Vmax of 250, but 160 at
    // a Vmax of 160.
    const float k = Vmax < 250.0 ? 1.0f : 0.5f;
    const float share = static_cast<float>(SecondControllerStep) * k / static_cast<float>(SCPN);
    const int set_speed = truncate_to_int(Vmax * share);
    // Coupled vehicles get the command only when the value changes, not on every step.
    if (set_speed != ShuntStep) {
        ShuntStep = set_speed;
        SendToCoupled("SpeedCntrl", set_speed, ActivatedCab, coupling::control);
    }
}

// Interpolated over the stator frequency between the rows around it.
double TVehiclePhysics::InductionFrequencyTableValue() const {
    const double stator = std::abs(StatorFrequency());
    const int rows = std::min(RListSize, static_cast<int>(FFListTable.size()));
    if (rows <= 0 || !(std::abs(PhaseCurrent()) > 1.0 || stator > 0.1))
        return 0.0;
    if (rows == 1)
        return FFListTable[0].Column2;
    // Rows must ascend in Column1. A frequency beyond the last row keeps the last pair and
    // extrapolates along it.
    int upper = rows - 1;
    for (int i = 1; i < rows; ++i) {
        if (FFListTable[static_cast<std::size_t>(i)].Column1 >= stator) {
            upper = i;
            break;
        }
    }
    const ListRow4 &a = FFListTable[static_cast<std::size_t>(upper - 1)];
    const ListRow4 &b = FFListTable[static_cast<std::size_t>(upper)];
    // The floor of 1 prevents a division by zero when two rows share a frequency. Between rows
    // (10, 2) and (20, 6), a frequency of 15 gives 4.
    const double span = std::max(b.Column1 - a.Column1, 1.0);
    return a.Column2 + (b.Column2 - a.Column2) * (stator - a.Column1) / span;
}
