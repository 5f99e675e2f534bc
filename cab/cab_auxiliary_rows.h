#pragma once

#include "cab/cab_keywords.h"
#include "foundation/command.h"
#include "physics/vehicle_physics.h"

#include <array>

// The auxiliary equipment switched from the cab, one row per function. The
// command table sends every command of a row to its family's handler
// (TDriverCab::OnBreakerCommand, TDriverCab::OnPumpCommand), which finds the
// row by the command; the rows act on the controlled vehicle.

// A breaker or plain switch: on and off move the control and call the setter
// only when the physics state differs.
struct cab_breaker_row {
    input_command toggle;
    input_command on;
    input_command off;
    cab_gauge control;
    bool TVehiclePhysics::*state;
    bool (TVehiclePhysics::*set)(bool on, int notify);
};

inline constexpr std::array<cab_breaker_row, 4> cab_breakers{{
    {input_command::waterpumpbreakertoggle, input_command::waterpumpbreakerclose, input_command::waterpumpbreakeropen,
     cab_gauge::waterpumpbreaker_sw, &TVehiclePhysics::WaterPumpBreaker, &TVehiclePhysics::SetWaterPumpBreaker},
    {input_command::waterheaterbreakertoggle, input_command::waterheaterbreakerclose,
     input_command::waterheaterbreakeropen, cab_gauge::waterheaterbreaker_sw, &TVehiclePhysics::WaterHeaterBreaker,
     &TVehiclePhysics::SetWaterHeaterBreaker},
    {input_command::waterheatertoggle, input_command::waterheaterenable, input_command::waterheaterdisable,
     cab_gauge::waterheater_sw, &TVehiclePhysics::WaterHeaterSwitch, &TVehiclePhysics::SetWaterHeater},
    {input_command::watercircuitslinktoggle, input_command::watercircuitslinkenable,
     input_command::watercircuitslinkdisable, cab_gauge::watercircuitslink_sw, &TVehiclePhysics::WaterCircuitsLink,
     &TVehiclePhysics::SetWaterCircuitsLink},
}};

// A pump-like function with a separate off switch in the physics. Its
// control's return mode decides: a push button ("impulse", "return") runs the
// function while "enable" is held and ignores "disable"; a latching switch
// sets the function and clears the off switch on "enable", and the reverse
// on "disable". The motor blowers have only their toggle.
struct cab_pump_row {
    input_command toggle;
    input_command enable;  // none for the blowers
    input_command disable; // none for the blowers
    cab_gauge control;
    bool (*switched_on)(const TVehiclePhysics &vehicle);
    bool (*set)(TVehiclePhysics &vehicle, bool on, int notify);
    bool (*set_off_switch)(TVehiclePhysics &vehicle, bool on, int notify);
};

inline constexpr std::array<cab_pump_row, 5> cab_pumps{{
    {input_command::fuelpumptoggle, input_command::fuelpumpenable, input_command::fuelpumpdisable,
     cab_gauge::fuelpump_sw, [](const TVehiclePhysics &v) { return v.FuelPumpSwitch; },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetFuelPump(on, notify); },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetFuelPumpOffSwitch(on, notify); }},
    {input_command::oilpumptoggle, input_command::oilpumpenable, input_command::oilpumpdisable, cab_gauge::oilpump_sw,
     [](const TVehiclePhysics &v) { return v.OilPumpSwitch; },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetOilPump(on, notify); },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetOilPumpOffSwitch(on, notify); }},
    {input_command::waterpumptoggle, input_command::waterpumpenable, input_command::waterpumpdisable,
     cab_gauge::waterpump_sw, [](const TVehiclePhysics &v) { return v.WaterPumpSwitch; },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetWaterPump(on, notify); },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetWaterPumpOffSwitch(on, notify); }},
    {input_command::motorblowerstogglefront, input_command::none, input_command::none, cab_gauge::motorblowersfront_sw,
     [](const TVehiclePhysics &v) { return v.MotorBlowers[0].Switch; },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetMotorBlowers(on, 0, notify); },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetMotorBlowersOffSwitch(on, 0, notify); }},
    {input_command::motorblowerstogglerear, input_command::none, input_command::none, cab_gauge::motorblowersrear_sw,
     [](const TVehiclePhysics &v) { return v.MotorBlowers[1].Switch; },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetMotorBlowers(on, 1, notify); },
     [](TVehiclePhysics &v, bool on, int notify) { return v.SetMotorBlowersOffSwitch(on, 1, notify); }},
}};
