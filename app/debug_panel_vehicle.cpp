/*
 * Builds the texts of the panel's vehicle and engine sections from the physics, driver and cab
 * that refresh() selected. The vehicle section fills format strings obtained from ui_string with
 * values and with small texts made by the coupler, brake delay and device helpers. Its two longer
 * lines are composed in the shared m_buffer, where an optional second part may follow the first.
 * The engine section lays out label and value columns for induction motors and diesel engines. The
 * acceleration estimate is carried from one refresh to the next, while the other readouts are
 * computed anew.
 */
#include "app/debug_panel.h"

#include "ai/auto_driver.h"
#include "app/ui_strings.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"

#include <cmath>

namespace {

// Label i belongs to entry i of InductionConstants, as state_labels does to InductionState, so the
// order must follow those tables. Labels within one table have equal width to keep the columns
// aligned.
constexpr std::array<const char *, 21> constant_labels{
    "dfic: ", "dfmax:", "p:    ", "scfu: ", "cim:  ", "icif: ", "Uzmax:", "Uzh:  ", "DU:   ", "I0:   ", "fcfu: ",
    "F0:   ", "a1:   ", "Pmax: ", "Fh:   ", "Ph:   ", "Vh0:  ", "Vh1:  ", "Imax: ", "abed: ", "eped: "};
constexpr std::array<const char *, 21> state_labels{
    "Fkrt:", "Fmax:", "ks:  ", "df:  ", "fp:  ", "Us:  ", "pole:", "Ic:  ", "If:  ", "M:   ", "Fr:  ",
    "Ipoj:", "Pm:  ", "Pe:  ", "eta: ", "fkr: ", "Uzsm:", "Pmax:", "Fzad:", "Imax:", "Fful:"};
constexpr std::array<const char *, 10> channel_labels{"ch1:  ", "ch2:  ", "ch3:  ", "ch4:  ", "ch5:  ",
                                                      "ch6:  ", "ch7:  ", "ch8:  ", "ch9:  ", "ch0:  "};
// Shown on rows 13 to 20 of the induction table, beside MedValues 0 to 7.
constexpr std::array<const char *, 8> blending_labels{"masa: ", "amax: ", "Fzad: ", "FmPN: ",
                                                      "FmED: ", "FrED: ", "FzPN: ", "nPrF: "};

// Lets a table shorter than the 21 printed rows show zeros instead of being read past its end.
template <std::size_t N>
double entry_or_zero(const std::array<double, N> &table, std::size_t index) {
    return index < N ? table[index] : 0.0;
}

// The header, then "\n" + label + value (2 decimals, 9 wide) for each pair.
template <std::size_t N>
std::string value_table(const char *header, const std::array<std::pair<const char *, double>, N> &values) {
    std::string text = header;
    for (const auto &[label, value] : values) {
        text += "\n";
        text += label;
        text += format_number(value, 2, 9);
    }
    return text;
}

} // namespace

// An end other than 0 or 1 counts as having no neighbour. The gap is added only when nothing is
// coupled: a neighbour "A" with bits 0 and gap 12.3 gives "A [0] (12.3 m)", with bits 3 just "A
// [3]".
std::string debug_panel::coupler_text(int end) const {
    const TDynamicObject *neighbour =
        m_vehicle != nullptr && (end == 0 || end == 1) ? m_vehicle->Neighbours[static_cast<std::size_t>(end)] : nullptr;
    if (neighbour == nullptr || m_physics == nullptr) {
        return ui_string(ui_text::vehicle_coupler_none);
    }
    const TCouplerData &coupler = m_physics->Couplers[static_cast<std::size_t>(end)];
    const std::string distance =
        coupler.CouplingBits == 0 ? " (" + format_number(coupler.Gap, 1) + " m)" : std::string();
    char text[1024];
    std::snprintf(text, sizeof(text), "%s [%d]%s", neighbour->Name.c_str(), coupler.CouplingBits, distance.c_str());
    return text;
}

std::string debug_panel::brake_delay_text() const {
    std::string text;
    if (m_physics == nullptr) {
        return text;
    }
    // The bits are tested independently, so letters can combine: 10 (2 + 8) gives "P+Mg".
    const int bits = m_physics->BrakeDelayMode;
    if ((bits & 1) != 0) {
        text += "G";
    }
    if ((bits & 2) != 0) {
        text += "P";
    }
    if ((bits & 4) != 0) {
        text += "R";
    }
    if ((bits & 8) != 0) {
        text += "+Mg";
    }
    return text;
}

// Position tells the devices apart, since letters such as 'O' occur twice. For pumps, heater,
// converter and compressor a capital means running and a small letter switched on but not running;
// '-' marks a breaker that is off or a device not allowed. The nested conditions set the priority,
// so a damaged water heater shows '!' whatever its other states.
std::array<char, 14> debug_panel::device_characters() const {
    std::array<char, 14> c{};
    c.fill('.');
    if (m_physics == nullptr) {
        return c;
    }
    const TVehiclePhysics &p = *m_physics;
    // Collector 1 is paired with the rear pantograph and collector 0 with the front one; a raised
    // pantograph gets its capital only with voltage present.
    const bool rear_live = p.CollectorVoltage[1] > 0.0;
    const bool front_live = p.CollectorVoltage[0] > 0.0;
    c[0] = p.BatteryOn ? 'B' : '.';
    c[1] = p.MainSwitchClosed ? 'M' : '.';
    c[2] = p.OverloadTripped ? '!' : '.';
    c[3] = p.RearPantographRaised ? (rear_live ? 'O' : 'o') : '.';
    c[4] = p.FrontPantographRaised ? (front_live ? 'P' : 'p') : '.';
    c[5] = p.PantPressureSwitch ? '*' : '.';
    c[6] = p.WaterPumpRunning ? 'W' : (!p.WaterPumpBreaker ? '-' : (p.WaterPumpSwitch ? 'w' : '.'));
    c[7] = p.WaterHeaterDamaged ? '!'
                                : (p.WaterHeaterRunning ? 'H'
                                                        : (!p.WaterHeaterBreaker ? '-' : (p.WaterHeaterSwitch ? 'h' : '.')));
    c[8] = p.FuelPumpRunning ? 'F' : (p.FuelPumpSwitch ? 'f' : '.');
    c[9] = p.OilPumpRunning ? 'O' : (p.OilPumpSwitch ? 'o' : '.');
    // Here the permission is tested first, so '-' wins even over a running converter; for the
    // compressor, running wins.
    c[10] = !p.ConverterAllowed ? '-' : (p.ConverterSwitch ? (p.ConverterRunning ? 'X' : 'x') : '.');
    // c[11], the main switch's opened flag, stays '.': this physics keeps no such flag.
    c[12] = p.CompressorRunning ? 'C'
                                : (!p.CompressorAllowed ? '-' : (p.CompressorSwitch || p.CompressorPower == 1 ? 'c' : '.'));
    c[13] = p.CompressorCutOut ? '!' : '.';
    return c;
}

void debug_panel::update_vehicle_section(debug_section_lines &lines) {
    if (m_vehicle == nullptr || m_physics == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *m_physics;
    const TAutoDriver *owner = m_vehicle->ControllingDriver;

    // The owner is named only when this vehicle has no driver of its own but is controlled by
    // another one.
    const std::string owned =
        m_driver == nullptr && owner != nullptr ? ui_string(ui_text::vehicle_owner) + owner->VehicleName() : std::string();
    const std::string flat =
        p.WheelFlatDepth > 0.01 ? " Flat: " + format_number(p.WheelFlatDepth, 1) + " mm" : std::string();
    // The format comes from the string table, so the number, order and types of these arguments
    // must agree with that text; change both together.
    add_formatted(lines, ui_string(ui_text::vehicle_name).c_str(), p.Name.c_str(), owned.c_str(),
                  static_cast<double>(p.LoadAmount), p.CargoName.c_str(), p.DamageText("").c_str(), flat.c_str(),
                  coupler_text(0).c_str(), coupler_text(1).c_str());

    const std::array<char, 14> c = device_characters();
    // The channel belongs to the cab, so it is shown only when the inspected vehicle is the one
    // driven from it; a radio that is off shows "-".
    const std::string radio =
        m_vehicle == m_cab_vehicle && m_cab != nullptr
            ? ui_string(ui_text::vehicle_radio) + (p.RadioOn ? std::to_string(m_cab->radioChannel) : std::string("-"))
            : std::string();
    const bool diesel = p.EngineType == engine_kind::DieselEngine || p.EngineType == engine_kind::DieselElectric;
    const std::string oil = diesel ? ui_string(ui_text::vehicle_oil_pressure) +
                                         format_number(static_cast<double>(p.OilPressure), 2)
                                   : std::string();
    const TCouplerData &front = p.Couplers[0];
    const TCouplerData &rear = p.Couplers[1];
    add_formatted(lines, ui_string(ui_text::vehicle_devices).c_str(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                  c[8], c[9], c[10], c[11], c[12], c[13], radio.c_str(), oil.c_str(), front.LineVoltage,
                  front.LineCurrent, front.OwnCollectorFeeds == 0 ? "-" : "", ":<<:",
                  rear.OwnCollectorFeeds == 0 ? "-" : "", rear.LineVoltage, rear.LineCurrent);

    // A diesel-electric in shunt mode shows its shunt power here; otherwise step 2 with shunt step
    // 1 reads "2(1)".
    const std::string secondary =
        p.ShuntModeOn != 0 && p.EngineType == engine_kind::DieselElectric
            ? format_number(p.ShuntModePower, 2) + ui_string(ui_text::vehicle_shunt_mode)
            : std::to_string(p.SecondControllerStep) + "(" + std::to_string(p.ShuntStep) + ")";
    const double current = std::fabs((p.Category & 1) != 0 ? p.TotalCurrent : p.MotorCurrent);
    int length = std::snprintf(
        m_buffer.data(), m_buffer.size(), ui_string(ui_text::vehicle_controllers).c_str(), p.MainControllerStep,
        p.ResistorStep, secondary.c_str(), p.PowerOutput, current, std::fabs(p.EngineRevs) * 60.0,
        std::fabs(p.WheelRevs) * p.TransRatio * 60.0, p.VentilatorRevs * 60.0,
        static_cast<double>(p.MotorBlowers[0].Revolutions), static_cast<double>(p.MotorBlowers[1].Revolutions),
        static_cast<double>(p.FanRevs[0]), static_cast<double>(p.FanRevs[1]));
    // snprintf returns the full length even when it had to cut the text, or a negative value on
    // error. Appending is allowed only if the first part fitted: with length 300 the second part
    // starts over the zero at byte 300 and has 724 bytes, while a length past the buffer would
    // make the subtraction wrap.
    if (diesel && length >= 0 && static_cast<std::size_t>(length) < m_buffer.size()) {
        std::snprintf(m_buffer.data() + length, m_buffer.size() - static_cast<std::size_t>(length),
                      ui_string(ui_text::vehicle_temperatures).c_str(), static_cast<double>(p.EngineTemperature),
                      static_cast<double>(p.OilTemperature), static_cast<double>(p.WaterTemperature),
                      p.WaterCircuitsLink ? '-' : '|', static_cast<double>(p.AuxWaterTemperature));
    }
    lines.add(m_buffer.data(), Global.ui_text_colour);

    // Without a brake object the vehicle's own cylinder and auxiliary pressures are used, and the
    // valve chamber pressure and status read 0.
    TBrake *brake = p.Brake.get();
    const double cylinder = brake != nullptr ? brake->GetCylinderPressure() : p.BrakeCylinderPressure;
    const double auxiliary = brake != nullptr ? brake->GetAuxReservoirPressure() : p.AuxReservoirPressure;
    const double control = brake != nullptr ? brake->GetValveChamberPressure() : 0.0;
    const int status = brake != nullptr ? brake->StateFlags() : 0;
    const std::string delay = brake_delay_text();
    // The valve chamber pressure is passed twice, before the auxiliary pressure and again last,
    // because the format has two places for it.
    length = std::snprintf(m_buffer.data(), m_buffer.size(), ui_string(ui_text::vehicle_brakes).c_str(),
                           p.TrainBrakeHandle, p.LocalBrakeLevel, delay.c_str(), p.BrakeLoadStage, cylinder,
                           p.LocalBrakePressure, status, p.PipePressure, p.HandlePipePressure, p.FeedPipePressure,
                           control, auxiliary, p.MainReservoirPressure, control);
    if (p.EnginePower.SourceType == power_supply_kind::CurrentCollector && length >= 0 &&
        static_cast<std::size_t>(length) < m_buffer.size()) {
        std::snprintf(m_buffer.data() + length, m_buffer.size() - static_cast<std::size_t>(length),
                      ui_string(ui_text::vehicle_pantograph).c_str(), p.PantPressure,
                      p.PantCompressorValve ? '-' : '|');
    }
    lines.add(m_buffer.data(), Global.ui_text_colour);

    // The estimate changes only when the clock's second does: going from 46.8 to 50.4 km/h gives
    // 3.6 / 3.6 = 1.0 m/s^2, which stays on display until the next change. It assumes that one
    // second has passed between the samples.
    const int second = simulation::Time.data.second;
    if (second != m_last_second) {
        m_last_second = second;
        m_acceleration_estimate = (p.SpeedKmh - m_last_velocity_kmh) / 3.6;
        m_last_velocity_kmh = p.SpeedKmh;
    }
    // Gives the traction force its sign. A vehicle without an activated cab borrows the value from
    // its controlling driver's traction vehicle, or takes 1 if there is none: a force of 50000
    // with -1 is shown as about -50.
    int direction = p.ActivatedCab;
    if (direction == 0) {
        direction = owner != nullptr && owner->TractionPhysics != nullptr ? owner->TractionPhysics->ActivatedCab : 1;
    }
    // Curves wider than 10000 to either side are shown as straight too.
    const double radius = p.RunningShape.R;
    // This track model keeps 0 for straight track.
    const std::string radius_text = std::fabs(radius) > 10000.0 || radius == 0.0 ? std::string("~0") : format_number(radius, 0);
    add_formatted(lines, ui_string(ui_text::vehicle_forces).c_str(),
                  p.TractionForce * 0.001 * direction + 0.001f, p.BrakeForce * 0.001,
                  p.AdhesionCoefficient(p.RunningTrack.Friction), p.WheelSlip ? " (!)" : "", m_acceleration_estimate,
                  p.LateralAcceleration + 0.001f, radius_text.c_str(), p.SpeedKmh, p.Odometer * 1000.0,
                  m_vehicle->Position.x, m_vehicle->Position.y, m_vehicle->Position.z);
}

// Other engine types add no lines, which leaves the section hidden.
void debug_panel::update_engine_section(debug_section_lines &lines) {
    if (m_physics == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *m_physics;
    const glm::vec4 &colour = Global.ui_text_colour;
    if (p.EngineType == engine_kind::ElectricInductionMotor) {
        lines.add("      eimc:            eimv:            press:", colour);
        std::string line;
        // The third column depends on the row: 0 to 9 hold the consist's pressures, 10 and 11
        // nothing, 12 the "med:" caption, and 13 to 20 the MedValues, so row 15 shows entry 2. The
        // 21 rows match the size of both label tables.
        for (std::size_t i = 0; i < 21; ++i) {
            line = constant_labels[i];
            line += format_number(entry_or_zero(p.InductionConstants, i), 2, 9);
            line += " | ";
            line += state_labels[i];
            line += format_number(entry_or_zero(p.InductionState, i), 2, 9);
            if (i < 10) {
                double pressure = 0.0;
                // Both the stated vehicle count and the stored entries bound the index; rows
                // beyond either show 0. The consist is that of the driven cab, even when the free
                // camera has selected another vehicle.
                if (m_cab != nullptr && static_cast<int>(i) < m_cab->consist.vehicleCount &&
                    i < m_cab->consist.vehicles.size()) {
                    pressure = m_cab->consist.vehicles[i].pressures[0];
                }
                line += " | ";
                line += channel_labels[i];
                line += format_number(pressure, 2, 9);
            } else if (i == 12) {
                line += "        med:";
            } else if (i >= 13) {
                line += " | ";
                line += blending_labels[i - 13];
                line += format_number(m_vehicle != nullptr ? entry_or_zero(m_vehicle->MedValues, i - 13) : 0.0, 2, 9);
            }
            lines.add(line, colour);
        }
    } else if (p.EngineType == engine_kind::DieselEngine) {
        const std::array<std::pair<const char *, double>, 6> engine{{
            {"efill: ", p.DriveControlLevel},
            {"etorq: ", p.EngineTorque},
            {"creal: ", p.Clutch},
            {"cdesi: ", p.ClutchTarget},
            {"cdelt: ", p.ClutchSlip},
            {"gears: ", static_cast<double>(p.GearShift)},
        }};
        const std::array<std::pair<const char *, double>, 7> hydro{{
            {"hTCnI: ", p.ClutchInputRevs},
            {"hTCnO: ", p.ClutchOutputRevs},
            {"hTCTM: ", p.TorqueRatio},
            {"hTCTI: ", p.ConverterInputTorque},
            {"hTCTO: ", p.ConverterOutputTorque},
            {"hTCfl: ", p.ConverterFill},
            {"hTCLR: ", p.TC_LR},
        }};
        // Each table becomes a single list entry with embedded line breaks, unlike the induction
        // rows, which are added one by one.
        lines.add(value_table("param       value", engine), colour);
        lines.add(value_table("hydro      value", hydro), colour);
    }
}
