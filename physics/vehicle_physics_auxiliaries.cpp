#include <algorithm>
#include <cmath>

#include "physics/vehicle_physics.h"

namespace {

// Above this ratio of nominal to present voltage the battery counts as flat
// and the terms below change; above 1.57 it no longer holds the main switch.
constexpr double flat_ratio = 1.22;
constexpr double dead_ratio = 1.57;
constexpr int lamp_bits = 63;

} // namespace

// LMaxVoltage holds the present battery voltage; a negative term charges.
void TVehiclePhysics::BatteryStep(double dt) {
    const double nominal = NominalLightVoltage;
    if (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::WheelsDriven || LMaxVoltage <= 0.0 ||
        nominal <= 0.0) {
        LMaxVoltage = nominal;
        return;
    }
    const bool flat = nominal >= flat_ratio * LMaxVoltage;
    // Lamps draw alike whatever the charge.
    double fall = ((LightBitsFront & lamp_bits) != 0 ? 0.003 * dt : 0.0) +
                  ((LightBitsRear & lamp_bits) != 0 ? 0.001 * dt : 0.0);
    if (BatteryOn && !flat) {
        fall += ConverterRunning ? -2.0 * dt : 2.0 * dt;
        if (MainSwitchClosed)
            fall += 0.05 * dt;
    } else if (BatteryOn) {
        if (PantCompressorRunning)
            fall += 0.0046 * dt;
        if (ConverterRunning)
            fall -= 50.0 * dt;
        if (MainSwitchClosed)
            fall += 0.001 * dt;
    } else {
        fall = (flat ? 0.0 : 50.0 * dt) + 4.0 * 0.000001 * dt;
    }
    LMaxVoltage -= fall;
    // Compared as a product: the voltage may have fallen to 0 or below.
    if (nominal > dead_ratio * LMaxVoltage && SetMainSwitch(false, 2))
        StateChanged = 1;
    LMaxVoltage = std::clamp(LMaxVoltage, 0.01, nominal);
}

void TVehiclePhysics::MotorBlowersStep(double dt) {
    for (TMotorBlower &blower : MotorBlowers) {
        const int start = blower.MotorBlowersStart;
        const bool supply = start == start_mode::Battery     ? BatteryOn
                            : start == start_mode::Converter ? ConverterRunning
                                                             : MainSwitchClosed;
        blower.Running = supply && !blower.OffSwitch && (blower.Running || start != start_mode::Manual || blower.Switch);
        const double speed = blower.MotorBlowersSpeed;
        double target = 0.0;
        if (blower.Running)
            target = speed > 0.0 ? EngineRevs * speed * 60.0 : -speed;
        const double revs = blower.Revolutions;
        if (std::abs(target - revs) < 0.01) {
            blower.Revolutions = static_cast<float>(target);
        } else if (target > 0.0) {
            const double c = std::max(-0.05 * speed, 50.0);
            blower.Revolutions = static_cast<float>(revs + std::clamp(target - revs, -2.0 * c, c) * dt);
        } else {
            blower.Revolutions = static_cast<float>(revs * std::max(1.0 - dt, 0.0));
        }
    }
}
