/*
 * Integrates the temperatures of the engine block, its oil and one or two water circuits, and from
 * them runs the fans, shutters, thermostat and temperature alarm. EngineHeatStep sets the alarms
 * from the values left by the call before, then moves each temperature by its net heat flow times
 * dt over a heat capacity. Fan, thermostat and overheating flags are kept between calls because
 * their switching points depend on their own last state. SetAllTemperatures puts the whole model
 * at one temperature.
 */
#include <algorithm>
#include <cmath>

#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_tables.h"

namespace {

constexpr double water_heat_capacity = 4.189; // per unit of flow

// A cooling fan runs with the engine while the battery holds and its circuit
// is hot; it stops only 8 degrees below its switching point.
bool fan_runs(bool engine_running, bool battery_holds, float cooling_temperature, float gauge, bool running_now) {
    // A switching point of 0 or less means the fan never runs. With 85 it starts above 85 and
    // stops at 77.
    return engine_running && battery_holds && cooling_temperature > 0.0f &&
           gauge > cooling_temperature - (running_now ? 8.0f : 0.0f);
}

float fan_target(bool running, double fan_speed, double engine_rpm) {
    if (!running)
        return 0.0f;
    // A positive fan speed is a ratio to the engine, so 1.2 at 1000 rpm gives 1200; a negative one
    // is a fixed speed, so -1500 gives 1500 at any engine speed.
    return static_cast<float>(fan_speed > 0.0 ? fan_speed * engine_rpm : -fan_speed);
}

bool too_cold(float minimum, float temperature, double margin) { return minimum > 0.0f && temperature < minimum - margin; }

// The alarm holds itself: with a maximum of 95 it comes on above 95 and clears at 87. A maximum of
// 0 or less turns it off.
bool too_hot(float maximum, float temperature, bool already) {
    return maximum > 0.0f && temperature > maximum - (already ? 8.0f : 0.0f);
}

} // namespace

// Engine block first, then the oil it heats, then the water circuits the oil
// and the block give their heat to; each circuit's cold side is the radiator
// outlet, its hot side the engine outlet that the gauge shows.
bool TVehiclePhysics::EngineHeatStep(double dt) {
    AirTemperature = Global.air_temperature_c;
    const double air = AirTemperature;
    const double top_rpm = EngineType == engine_kind::DieselEngine
                               ? DListNmax * 60.0
                               : FFListTable[static_cast<std::size_t>(std::clamp(MCPN, 0, 32))].Column1;
    const double engine_rpm = EngineRevs * 60.0;
    const double x = std::clamp(ratio_or_zero(engine_rpm, top_rpm), 0.0, 1.0);
    const double g = 400.0 + 3600.0 * x;
    const bool engine_running = MainSwitchClosed;
    const double r = engine_running ? 1.0 : 0.0;
    // A stopped engine still has a flow of 200, and a running one at least 400, so the capacities
    // divided by below cannot be zero.
    const double flow = r * g + (WaterPumpRunning ? 1000.0 : 0.0) + (engine_running ? 0.0 : 200.0);

    // A running engine may sink 5 degrees below its minimum before the alarm, while a stopped one
    // must reach the full minimum before EngineStartConditions lets it start.
    const double margin = engine_running ? 5.0 : 0.0;
    WaterTooCold = too_cold(WaterMinTemperature, WaterGaugeTemperature, margin);
    WaterTooHot = too_hot(WaterMaxTemperature, WaterGaugeTemperature, WaterTooHot);
    AuxWaterTooCold = too_cold(WaterAuxMinTemperature, AuxWaterGaugeTemperature, margin);
    AuxWaterTooHot = too_hot(WaterAuxMaxTemperature, AuxWaterGaugeTemperature, AuxWaterTooHot);
    OilTooCold = too_cold(OilMinTemperature, OilTemperature, margin);
    OilTooHot = too_hot(OilMaxTemperature, OilTemperature, OilTooHot);
    TemperatureAlarm = WaterTooCold || WaterTooHot || AuxWaterTooCold || AuxWaterTooHot || OilTooCold || OilTooHot;

    const double power = PowerOutput;
    const double heating = TrainHeatingOn ? HeatingP : 0.0;
    // Fuel heat, less output and losses, then the flow to water and to air. The first two terms
    // vanish with a stopped engine, which then only trades heat with its surroundings. Idling at
    // zero output without train heating, 149 - 70 leaves 79, or about 0.007 degrees per second
    // before cooling.
    const double engine = EngineTemperature + dt *
                                                  ((power * 0.21 + 12.0) * r / 3600.0 * 44700.0 -
                                                   (power / 950.0 + heating + 70.0) * r -
                                                   (EngineTemperature - WaterMeanTemperature) * HeatKFS -
                                                   (EngineTemperature - air) * HeatKFE) /
                                                  11000.0;
    EngineTemperature = static_cast<float>(engine);

    // The oil cools into the auxiliary circuit where there is one, otherwise into the main one;
    // the water steps below add its heat to that same circuit.
    const double oil_sink = WaterAuxCircuit ? AuxWaterMeanTemperature : WaterMeanTemperature;
    const double oil = OilTemperature + dt * ((engine - OilTemperature) * HeatKFO - (OilTemperature - oil_sink) * HeatKFO2) /
                                            (g * 1.885);
    OilTemperature = static_cast<float>(oil);

    // The heater adds heat only while the pump moves water and both circuits are below 60 degrees.
    const double heater = WaterHeaterRunning && WaterPumpRunning && WaterTemperature < 60.0f &&
                                  AuxWaterTemperature < 60.0f
                              ? 1000.0
                              : 0.0;
    const bool battery_holds = LMaxVoltage > 0.75 * NominalLightVoltage;
    const double ram_air = HeatKV * SpeedKmh / 3.6;

    if (WaterAuxCircuit) {
        AuxWaterFanRunning = fan_runs(engine_running, battery_holds, WaterAuxCoolingTemperature,
                                      AuxWaterGaugeTemperature, AuxWaterFanRunning);
        AuxWaterShuttersOpen = AuxWaterFanRunning || !WaterAuxShutters;
        FanTargetRevs[1] = fan_target(AuxWaterFanRunning, WaterCoolingFanSpeed, engine_rpm);
        // Closed shutters still pass 30% of the air; a circuit without shutters counts as open.
        const double k = 0.7 * (AuxWaterShuttersOpen ? 1.0 : 0.0) + 0.3;
        const double capacity = flow * water_heat_capacity;
        const double link = WaterCircuitsLink ? 80.0 : 0.0;
        // The water loses heat in the radiator first and then picks up the oil's heat. The hot
        // result is both what the gauge shows and where the next step starts.
        const double cold = AuxWaterTemperature +
                            dt * (link * (WaterTemperature - AuxWaterMeanTemperature) -
                                  (ram_air * k + HeatKW * k * FanRevs[1] + 2.0) * (AuxWaterMeanTemperature - air)) /
                                capacity;
        const double hot = cold + dt * (oil - AuxWaterMeanTemperature) * HeatKFO2 / capacity;
        AuxWaterTemperature = AuxWaterGaugeTemperature = static_cast<float>(hot);
        AuxWaterMeanTemperature = static_cast<float>((hot + cold) / 2.0);
    }

    // A negative setting keeps the thermostat open for good; otherwise it closes again 5 degrees
    // below the point where it opened.
    ThermostatOpen = WaterFlowTemperature < 0.0f || WaterGaugeTemperature > WaterFlowTemperature - (ThermostatOpen ? 5.0f : 0.0f);
    WaterFanRunning =
        fan_runs(engine_running, battery_holds, WaterCoolingTemperature, WaterGaugeTemperature, WaterFanRunning);
    WaterShuttersOpen = WaterFanRunning || !WaterShutters;
    FanTargetRevs[0] = fan_target(WaterFanRunning, WaterCoolingFanSpeed, engine_rpm);
    const double k = 0.7 * (WaterShuttersOpen ? 1.0 : 0.0) + 0.3;
    // A closed thermostat leaves only the base loss of 2. Standing with the fan off, an open one
    // gives 3 + 2 = 5.
    const double radiator = (ram_air * k + HeatKW * k * FanRevs[0] + 3.0) * (ThermostatOpen ? 1.0 : 0.0) + 2.0;
    const double capacity = flow * water_heat_capacity;
    double heat_in = (engine - WaterMeanTemperature) * HeatKFS;
    // Added here only without an auxiliary circuit, so that the oil's heat is not counted twice.
    if (!WaterAuxCircuit)
        heat_in += (oil - WaterMeanTemperature) * HeatKFO2;
    const double cold = WaterTemperature + dt * (heater - (WaterMeanTemperature - air) * radiator) / capacity;
    const double hot = cold + dt * heat_in / capacity;
    WaterTemperature = WaterGaugeTemperature = static_cast<float>(hot);
    WaterMeanTemperature = static_cast<float>((hot + cold) / 2.0);
    return WaterShuttersOpen;
}

void TVehiclePhysics::SetAllTemperatures(double value) {
    // A value that is not finite becomes 15 degrees, and others are held within 100 either side of
    // zero. Alarm and fan flags are not touched; they follow at the next EngineHeatStep, which
    // also reads the air temperature anew.
    const float t = static_cast<float>(std::clamp(std::isfinite(value) ? value : 15.0, -100.0, 100.0));
    AirTemperature = t;
    EngineTemperature = t;
    OilTemperature = t;
    WaterMeanTemperature = t;
    WaterTemperature = t;
    AuxWaterMeanTemperature = t;
    AuxWaterTemperature = t;
    WaterGaugeTemperature = t;
    AuxWaterGaugeTemperature = t;
}
