/*
 * Works out the tractive force of a diesel-electric drive from engine speed and notch, then the
 * motor current, voltage and output power that go with it. DieselElectricForce goes from force to
 * motor torque to current, and then applies the current, voltage and power limits. Its power
 * figures and the final current feed FieldShuntRelayStep, which chooses the field step in
 * SecondControllerStep. That step selects the motor row, so a change made at the end of one call
 * shows in the current of the next.
 */
#include <algorithm>
#include <cmath>

#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

constexpr double pi = 3.141592653589793;

// An index beyond either end takes the nearest row, so 40 reads row 32.
const ListRow4 &field_row(const std::array<ListRow4, 33> &table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, 32))];
}

const ShuntThresholdRow &threshold_row(const std::array<ShuntThresholdRow, 8> &table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, 7))];
}

} // namespace

// The generator follows the engine: the notch's row of the field list gives
// engine rpm, power (kW), the highest voltage and the highest current.
double TVehiclePhysics::DieselElectricForce() {
    // Positive when rolling in the driving direction. The force is worked out in that same sense
    // and gets its real sign back from DriveDirection further down.
    const double rim_speed = WheelRevs * pi * D * DriveDirection; // m/s
    const int j = std::clamp(MainControllerStep, 0, 32);
    const ListRow4 &notch = field_row(FFListTable, j);
    const double top_power = field_row(FFListTable, MCPN).Column2;
    const bool shunt = ShuntModeSelected;

    double power = 0.0;         // P, kW the engine gives at its present speed
    double power_limited = 0.0; // P4
    double power_ratio = 0.0;   // r
    if (shunt) {
        if (MainSwitchClosed && j > 0) {
            const ListRow4 &winding = field_row(WWListTable, j);
            const double sm = ShuntMode;
            // ShuntMode blends two motor connections: at 0.25 the voltage is three quarters of
            // Column1 and one quarter of Column2, and the power is mixed alike from Column3 and
            // Column4.
            MotorSupplyVoltage = (1.0 - sm) * winding.Column1 + sm * winding.Column2;
            power = ratio_or_zero(EngineRevs * 60.0, notch.Column1) * (winding.Column4 * sm + winding.Column3 * (1.0 - sm));
            // The added 1.6 m/s keeps the force finite at standstill, where 160 kW gives 100 kN.
            TractionForce = power * 1000.0 / (std::abs(rim_speed) + 1.6);
            power_ratio = 1.0;
        } else {
            MotorSupplyVoltage = 0.0;
            TractionForce = 0.0;
        }
        power_limited = power;
    } else {
        // Train heating takes its share first, and what is left limits traction.
        const double available = std::max(PWR - (TrainHeatingOn ? HeatingP : 0.0), 0.0);
        // Power follows the engine's real speed: a notch of 1000 rpm and 800 kW gives 400 kW while
        // the engine is still at 500 rpm.
        power = notch.Column1 > 0.0 ? EngineRevs * 60.0 / notch.Column1 * notch.Column2 : 0.0;
        power_limited = std::min(power, available);
        power_ratio = ratio_or_zero(power_limited, top_power);
        TractionForce = 0.0;
        if (MainSwitchClosed && j > 0) {
            // Below the changeover speed the force falls in a line from Ftmax; above it, it
            // follows constant power. Less available power brings the changeover forward: Vhyp 10
            // with 800 of 1000 kW left switches at 8 m/s.
            if (ratio_or_zero(Vhyp * available, top_power) > rim_speed) {
                const double hyperbola_start = ratio_or_zero(top_power * 1000.0, Vhyp + Vadd);
                TractionForce = (Ftmax - ratio_or_zero((Ftmax - hyperbola_start) * ratio_or_zero(rim_speed, Vhyp), Cr)) *
                                ratio_or_zero(power, top_power);
            } else {
                TractionForce = ratio_or_zero(ratio_or_zero(power_limited * 1000.0, rim_speed + Vadd), Cr);
            }
        }
    }

    TractionForce = OverloadTripped ? 0.0 : TractionForce * DriveDirection;
    AxleForce = ratio_or_zero(TractionForce, PoweredAxles);
    WheelTorque = D * AxleForce * 0.5;
    MotorTorque = ratio_or_zero(WheelTorque, TransRatio);

    // Linear above the knee torque, square law below it.
    const MotorParamRow &motor = motor_row(MotorParamTable, SecondControllerStep);
    const double torque = std::abs(MotorTorque);
    // The motor row is read differently here than in the mechanical gearbox. EmfGain is the knee:
    // above it, torque 2000 with TorqueGain 10 and TorqueSaturation 50 gives 250 A; below it,
    // torque 500 with EmfSaturation 20 gives 100 A.
    const double one_motor = torque > motor.EmfGain ? std::abs(ratio_or_zero(torque, motor.TorqueGain) + motor.TorqueSaturation)
                                                    : std::sqrt(std::abs(motor.EmfSaturation * MotorTorque));
    // The sum over the powered axles, so the limits below apply to the whole group and not to one
    // motor.
    MotorCurrent = PoweredAxles * one_motor;

    const double top_voltage = notch.Column3;
    if (shunt) {
        PowerOutput = MotorSupplyVoltage * MotorCurrent / 1000.0;
        // Motors that would take more than the engine gives have their voltage cut; motors that
        // take less have the force reduced in the same proportion, so 400 of 500 kW leaves 80% of
        // it.
        if (PowerOutput > power) {
            PowerOutput = power;
            MotorSupplyVoltage = ratio_or_zero(power * 1000.0, MotorCurrent);
        }
        if (power > PowerOutput)
            TractionForce *= ratio_or_zero(PowerOutput, power);
    } else {
        const double current_limit = notch.Column4;
        // The force shrinks with the current: 1200 A against a limit of 1000 leaves five sixths of
        // it.
        if (std::abs(MotorCurrent) > current_limit) {
            TractionForce = ratio_or_zero(TractionForce, MotorCurrent) * current_limit;
            MotorCurrent = current_limit;
        }
        if (MotorCurrent > 0.0) {
            const double voltage_cap = power_limited * 1000.0 / std::abs(MotorCurrent);
            if (Flat) {
                MotorSupplyVoltage = voltage_cap;
            } else {
                const double x = ratio_or_zero(MotorCurrent, current_limit);
                // The voltage curve changes with the notch, from a straight line at notch 1 to a
                // quarter ellipse at the last. At 60% of the current limit and 500 V, the line
                // gives 200 V and the ellipse 400 V; notches between them mix the two.
                const double u = ratio_or_zero(std::sqrt(std::abs(top_voltage * top_voltage - (top_voltage * x) * (top_voltage * x))) * (j - 1) +
                                                   (1.0 - x) * top_voltage * (MCPN - j),
                                               MCPN - 1);
                // The power cap wins where it lies below the floor.
                MotorSupplyVoltage = std::min(std::max(u, 0.05 * MotorCurrent), voltage_cap);
            }
        }
        if (MotorSupplyVoltage > top_voltage || MotorCurrent == 0.0)
            MotorSupplyVoltage = ConverterRunning ? top_voltage : 0.0;
        PowerOutput = MotorSupplyVoltage * MotorCurrent / 1000.0;
    }

    // An OverloadCurrent of 1 or less switches this protection off.
    if (OverloadCurrent > 1 && MotorCurrent > OverloadCurrent)
        TripOverloadRelay();
    if (OverloadTripped)
        MotorSupplyVoltage = 0.0;

    FieldShuntRelayStep(power_ratio, power_limited, rim_speed);
    return TractionForce;
}

// One step up and one step down at most per call, by the relay type's rule.
void TVehiclePhysics::FieldShuntRelayStep(double power_ratio, double power_limited, double rim_speed) {
    const int before = SecondControllerStep;
    const int notch = MainControllerStep;
    // Without traction, or in shunt mode, the motors go back to full field. With the automatic
    // relay off, the step is otherwise left as it was set.
    if (notch == 0 || ShuntModeSelected || !MainSwitchClosed) {
        SecondControllerStep = 0;
    } else if (AutoRelayOn) {
        const auto up = [&](int i) { return threshold_row(ShuntThresholdTable, i).StepUpLevel; };
        const auto down = [&](int i) { return threshold_row(ShuntThresholdTable, i).StepDownLevel; };
        const double I = MotorCurrent;
        const double v = SpeedKmh;
        int k = SecondControllerStep;

        if (k < SCPN) {
            bool step_up = false;
            switch (RelayType) {
            case 0:
                // The threshold shrinks with the power in use: a level of 400 at a ratio of 0.5
                // steps up once the current has fallen to 200.
                step_up = up(k) * power_ratio >= I;
                break;
            case 1:
                step_up = v > up(k);
                break;
            case 2:
                // Besides speed, this type needs unused power: more than 1% of the limit must be
                // left over.
                step_up = v > up(k) && 0.99 * power_limited > PowerOutput;
                break;
            case 41:
                step_up = notch == MCPN && rim_speed * 3.6 > up(k);
                if (step_up)
                    EngineRevs *= 0.73; // the engine drops with the field
                break;
            case 45:
                step_up = notch >= 11 && up(k) > I;
                break;
            case 46:
                // Even steps go by current alone. Odd ones take the current level from the row
                // before and the speed level from their own.
                step_up = notch >= 12 && (k % 2 == 0 ? up(k) > I : up(k - 1) > I && v > up(k));
                break;
            default:
                break;
            }
            if (step_up)
                ++k;
        }

        // This tests the step just reached, so a step up whose step-down rule already holds is
        // undone within the same call.
        if (k > 0) {
            bool step_down = false;
            switch (RelayType) {
            case 0:
                step_down = I >= down(k) * power_ratio;
                break;
            case 1:
                step_down = down(k) > v;
                break;
            case 2:
            case 41:
                step_down = I > down(k);
                break;
            case 45:
                if (k > 1 && down(k - 1) > v)
                    step_down = true;
                else if (notch < 11)
                    step_down = k == 1 ? I > down(0) : down(k) > v;
                break;
            case 46:
                if (notch < 12 && v < 50.0)
                    step_down = k % 2 == 0 ? I > down(k) : I > down(k + 1) && down(k) > v;
                break;
            default:
                break;
            }
            if (step_down)
                --k;
        }

        // These two types also tie the field to the notch: at notch 9 a step of 4 drops to 2, and
        // at notch 7 to 0. This may take away several steps at once.
        if (RelayType == 45 || RelayType == 46) {
            if (notch < 11)
                k = std::min(k, 2);
            if (notch < 8)
                k = 0;
        }
        SecondControllerStep = k;
    }
    // Comparing with the value on entry covers resets and notch caps too, and stays silent when a
    // step up was undone.
    if (SecondControllerStep != before)
        change_flag_bits(SoundEvents, 80);
}
