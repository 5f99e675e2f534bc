/*
 * Writes a space-separated text log of the driven vehicle's physics. open_physics_log creates the
 * file, writes the header and sets the number format that later lines rely on; WritePhysicsLogLine
 * then adds one row per call until ClosePhysicsLog. Without an open file or either physics object,
 * a call writes nothing.
 */
#include "ai/auto_driver.h"

#include "foundation/file_names.h"
#include "physics/pressure_units.h"
#include "physics/vehicle_physics.h"

#include <filesystem>
#include <iomanip>
#include <locale>
#include <numbers>
#include <system_error>

// One line every PhysicsLogInterval seconds of the driving driver, values in
// the header's order and units: the physics keeps newtons and bar, the header
// names kN and MPa (the coupler force stays in newtons).
namespace {

// Column names must stay in step with the values streamed in WritePhysicsLogLine, since nothing
// else ties a number to its name.
constexpr const char *physics_log_header =
    "Time[s] Velocity[m/s] Acceleration[m/ss] "
    "Coupler.Dist[m] Coupler.Force[N] TractionForce[kN] FrictionForce[kN] BrakeForce[kN] "
    "BrakePress[MPa] PipePress[MPa] MotorCurrent[A] "
    "MCP SCP BCP LBP Direction Command CVal1 CVal2 "
    "Security Wheelslip "
    "EngineTemp[Deg] OilTemp[Deg] WaterTemp[Deg] WaterAuxTemp[Deg]";

constexpr double kilo = 0.001;
// The coupler that carries the consist behind a locomotive running cab 1 first.
constexpr int logged_coupler = 1;

} // namespace

void TAutoDriver::open_physics_log() {
    std::error_code ignored;
    // The error code keeps a failure from throwing; if the directory is unusable, the open below
    // fails and logging stays off.
    std::filesystem::create_directory("physicslog", ignored);
    // Binary mode keeps the explicit "\r\n" from being expanded again on Windows. Truncation
    // discards an earlier log of the same type name.
    PhysicsLog.open("physicslog/" + file_name_component(VehicleTypeName) + ".dat",
                    std::ios::out | std::ios::trunc | std::ios::binary);
    if (!PhysicsLog.is_open()) {
        return;
    }
    // The classic locale fixes the decimal point and omits digit grouping, whatever the global
    // locale is.
    PhysicsLog.imbue(std::locale::classic());
    PhysicsLog << physics_log_header << "\r\n";
    PhysicsLog << std::fixed << std::setprecision(4);
    PhysicsLog.flush();
}

void TAutoDriver::WritePhysicsLogLine() {
    if (!PhysicsLog.is_open() || OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return;
    }
    const TVehiclePhysics &occupied = *OccupiedPhysics;
    const TVehiclePhysics &traction = *TractionPhysics;
    const TCouplerData &coupler = occupied.Couplers[logged_coupler];
    // Wheel circumference times revolutions per second: m/s.
    const double velocity = std::abs(occupied.D * std::numbers::pi * occupied.WheelRevs);
    std::ostream &out = PhysicsLog;
    // An empty command is written as "none", because a blank field would shift the columns after
    // it for a reader splitting on spaces.
    out << ElapsedTime << ' ' << velocity << ' ' << traction.Acceleration << ' ' << coupler.Gap << ' '
        << coupler.CouplerForceN << ' ' << occupied.TractionForce * kilo << ' ' << occupied.ResistanceForce * kilo
        << ' ' << occupied.BrakeForce * kilo << ' ' << occupied.BrakeCylinderPressure * bar_to_mpa << ' '
        << occupied.PipePressure * bar_to_mpa << ' ' << traction.MotorCurrent << ' ' << traction.MainControllerStep
        << ' ' << traction.SecondControllerStep << ' ' << occupied.TrainBrakeHandle << ' ' << occupied.LocalBrakeLevel
        << ' ' << traction.ReverserPosition << ' '
        << (occupied.PendingCommand.empty() ? std::string_view("none") : std::string_view(occupied.PendingCommand))
        << ' ' << occupied.PendingValue1 << ' ' << occupied.PendingValue2 << ' ' << traction.SecurityState << ' '
        << (traction.WheelSlip ? 1 : 0) << ' ' << traction.EngineTemperature << ' ' << traction.OilTemperature << ' '
        << traction.WaterTemperature << ' ' << traction.AuxWaterTemperature << "\r\n";
    // Flushed per row so that the rows written so far reach the file even if the program ends
    // abruptly.
    out.flush();
}

void TAutoDriver::ClosePhysicsLog() {
    if (PhysicsLog.is_open()) {
        PhysicsLog.close();
    }
}
