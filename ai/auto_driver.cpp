/*
 * Builds the driver of a vehicle, gives it its first parameters, stores speed and stop commands,
 * and answers questions about its timetable, orders and route. The constructor binds the physics
 * pointers before anything else, because the tolerances, the braking constants and the drive
 * parameters are read through them. Speed and stop commands only record targets, flags and timers;
 * they move no control. Changing vehicles swaps drivers and then rebinds both of them, so that no
 * driver keeps pointers into the vehicle it left.
 */
#include "ai/auto_driver.h"

#include "ai/timetable.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <cmath>
#include <cstdio>

namespace {

// Compared with the whole Category value, while the road constant below is tested as a single bit.
constexpr int category_train = 1;
constexpr int category_road_bit = 2;

// "h:mm": minutes get a leading "0", hours do not.
std::string clock_text(int hour, int minute) {
    // Two ints of any value need at most 25 characters here, terminator included, so the text is
    // not cut.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d:%s%d", hour, minute < 10 ? "0" : "", minute);
    return buffer;
}

} // namespace

const char *stop_reason_name(int reason) {
    return (reason >= 0 && reason < static_cast<int>(stop_reason_names.size())) ? stop_reason_names[reason] : "";
}

double min_speed_limit(double a, double b) {
    if (a == b) {
        return a;
    }
    // A plain minimum would take the -1 of "no limit" for the lowest speed. So -1 and 80 give 80,
    // 60 and 80 give 60, and two times -1 has already returned -1 above.
    if (a == -1.0) {
        return b;
    }
    if (b == -1.0) {
        return a;
    }
    return a < b ? a : b;
}

TAutoDriver::TAutoDriver() : TAutoDriver(false, nullptr, nullptr, false) {}

TAutoDriver::TAutoDriver(bool ai_controlled, TDynamicObject *vehicle, const void *unused, bool drives_consist)
    : Vehicle(vehicle), AIControlled(ai_controlled),
      RadioSound(static_cast<int>(sound_placement::internal), 50.0f) {
    BindPhysics();
    // A first setting of both ends; ScanConsist finds them again for the actual travel direction.
    if (Vehicle != nullptr) {
        FrontVehicle = Vehicle->LastVehicle(0, coupling::mechanical);
        RearVehicle = Vehicle->LastVehicle(1, coupling::mechanical);
    }
    if (OccupiedPhysics != nullptr) {
        TravelDirectionWanted = OccupiedPhysics->ActivatedCab;
        VehicleTypeName = OccupiedPhysics->Name;
        const bool road = (OccupiedPhysics->Category & category_road_bit) != 0;
        BrakingDistanceFactor = road ? 0.03 : 0.06;
        ObstacleMargin = road ? 5.0 : 50.0;
        SpeedToleranceAbove = road ? 10.0 : 5.0;
        SpeedToleranceBelow = road ? 2.0 : 5.0;
        // These values replace the default of -0.2 until SetUpBrakes computes one from the brake
        // forces of the consist.
        if ((OccupiedPhysics->VehicleTypeBits & train_type::ezt) != 0) {
            BrakingDeceleration = -0.55;
        } else if ((OccupiedPhysics->VehicleTypeBits & train_type::dmu) != 0) {
            BrakingDeceleration = -0.45;
        }
    }
    // The timetable getters dereference this pointer without a test, so it has to exist even for a
    // driver bound to no vehicle.
    Timetable = std::make_unique<TTimetable>("none");
    OrdersClear();
    if (drives_consist) {
        DriveFlags |= drive_flags::drives_consist;
    }
    SetDriveParameters();
    ScanTableClear();
    if (PhysicsLogFlag) {
        open_physics_log();
    }
}

TAutoDriver::~TAutoDriver() {
    Timetable.reset();
    if (PhysicsLogFlag) {
        ClosePhysicsLog();
    }
}

void TAutoDriver::BindPhysics() {
    OccupiedPhysics = Vehicle != nullptr ? Vehicle->Physics.get() : nullptr;
    // The powered unit may be another vehicle than the occupied one, or there may be none, so
    // either pointer can be null without the other.
    TDynamicObject *powered = Vehicle != nullptr ? Vehicle->PoweredUnitMember() : nullptr;
    TractionPhysics = powered != nullptr ? powered->Physics.get() : nullptr;
}

void TAutoDriver::SetDriveParameters() {
    ControlInterval = 0.5;
    const bool road = OccupiedPhysics != nullptr && (OccupiedPhysics->Category & category_road_bit) != 0;
    RestartDelay = road ? 3.0 : 65.0;
    AccelerationLimit = road ? 2.0 : 0.85;
    if (OccupiedPhysics == nullptr || TractionPhysics == nullptr) {
        return;
    }
    if (TractionPhysics->MainControllerStep < 3) {
        // The acceleration relay waits this long before it leaves the first position.
        ControlInterval += TractionPhysics->IniCDelay;
    }
    // Halving comes after the relay delay is added: a delay of 1.0 s gives (0.5 + 1.0) x 0.5 =
    // 0.75 s. The interval starts from 0.5 on each call, so repeated calls do not accumulate.
    if (OccupiedPhysics->BrakeStep > 1) {
        ControlInterval *= 0.5;
    }
}

void TAutoDriver::SetSpeedCommand(double speed, double next_speed, int reason) {
    RestartTimer = -RestartDelay;
    // An unlimited speed of -1 also counts as a command to go and clears the stop reason.
    if (speed != 0.0) {
        StopReason = 0;
        const unsigned order = current_order();
        const bool waiting_or_moving =
            order == order_code::wait_for_orders ||
            (order & (order_code::prepare_engine | order_code::connect | order_code::shunt | order_code::obey_train)) != 0;
        const std::uint32_t horn_bits =
            drive_flags::departure_horn_armed | drive_flags::departure_horn_given | drive_flags::coupling_approach;
        // The horn is wanted only from a standing train, with the armed bit set and the other two
        // clear. A speed between 0 and 1 km/h does not ask for it, but -1 does.
        if (waiting_or_moving && OccupiedPhysics != nullptr && OccupiedPhysics->SpeedKmh < 1.0 &&
            OccupiedPhysics->Category == category_train &&
            (DriveFlags & horn_bits) == drive_flags::departure_horn_armed && (speed >= 1.0 || speed < 0.0)) {
            DriveFlags |= drive_flags::departure_horn_wanted;
        }
    } else if (reason != 0) {
        // A stop given with reason 0 keeps the reason stored before.
        StopReason = reason;
    }
    OrderedSpeed = speed;
    NextSpeed = next_speed;
}

void TAutoDriver::SetStopTime(double seconds) { StopTimer = -seconds; }

void TAutoDriver::TransferToVehicle(TDynamicObject *other) {
    if (other == nullptr || other == Vehicle || Vehicle == nullptr || Vehicle->Driver.get() != this) {
        return;
    }
    TDynamicObject *old = Vehicle;
    old->SwapDriverWith(*other);
    BindPhysics();
    // The old vehicle now holds the other one's former driver, if there was one, and its physics
    // pointers must follow.
    if (old->Driver) {
        old->Driver->BindPhysics();
    }
    // The user's cab follows the driver at the driving mode's next frame.
    if (old->CabBound) {
        Global.vehicle_change_request = other;
    }
}

std::string TAutoDriver::VehicleName() const {
    return OccupiedPhysics != nullptr ? OccupiedPhysics->Name : std::string("none");
}

std::string TAutoDriver::TimetableName() const { return Timetable->Name; }

TTimetable *TAutoDriver::GetTimetable() const { return Timetable.get(); }

int TAutoDriver::TimetableStationCount() const { return Timetable->StationTotal; }

int TAutoDriver::TimetableStationIndex() const { return Timetable->CurrentStation; }

std::string TAutoDriver::RelationText() const { return Timetable->RelationText(); }

bool TAutoDriver::StopsAtCurrentStation() const { return Timetable->StopsAtCurrentStation(); }

std::string TAutoDriver::NextStopText() const {
    if (Timetable == nullptr || NextStationText == "[End of route]") {
        return {};
    }
    const TimetableRow &row = Timetable->RowAt(Timetable->CurrentStation);
    std::string text = NextStationText;
    // A negative hour means that the row has no such time. Arrival 9:05 and departure 9:07 add "
    // przyj.9:05 odj.9:07".
    if (row.ArrivalHour >= 0) {
        text += " przyj." + clock_text(row.ArrivalHour, row.ArrivalMinute);
    }
    if (row.DepartureHour >= 0) {
        text += " odj." + clock_text(row.DepartureHour, row.DepartureMinute);
    }
    return text;
}

std::string TAutoDriver::CurrentOrderText() const {
    return "[" + std::to_string(OrderCursor) + "] " + order_name(current_order());
}

double TAutoDriver::ObstacleDistance() const { return FrontVehicle != nullptr ? FrontVehicle->ScanDistance : 10000.0; }

int TAutoDriver::PlannedRouteThrough(const TTrack *crossing) const {
    // The first row with both flags and this track decides; inactive rows are passed over.
    for (const TScanPoint &row : ScanTable) {
        if ((row.Flags & (scan_flags::active | scan_flags::track)) == (scan_flags::active | scan_flags::track) &&
            row.Track == crossing) {
            return crossing_route_of(row.Flags);
        }
    }
    return 0;
}
