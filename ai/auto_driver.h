#pragma once

#include "ai/scan_point.h"
#include "audio/sound_source.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TDynamicObject;
class TTimetable;
class TTrack;
class TVehiclePhysics;
class basic_event;

// Stop reason of the commands that memory cells and events hand to a driver ("A command").
constexpr int command_stop_reason = 8;

// Texts of TAutoDriver::StopReason, by index.
inline constexpr std::array<const char *, 13> stop_reason_names{
    "", "Off", "Semaphore", "Time", "End of track", "Change direction", "Joining", "Block", "A command",
    "Out of station", "Radiostop", "External", "Error"};
// The name of a stop reason; "" for an index outside the table.
const char *stop_reason_name(int reason);

// Bits of TAutoDriver::DriveFlags.
namespace drive_flags {
// After a start or a station stop the next table rebuild with a non-zero next
// speed lifts the ordered speed.
constexpr std::uint32_t departure_pending = 0x1;
constexpr std::uint32_t train_running = 0x2; // stops at timetable stations
constexpr std::uint32_t engine_prepared = 0x4;
constexpr std::uint32_t reversing_after_uncoupling = 0x8;
constexpr std::uint32_t coupling_approach = 0x10;
constexpr std::uint32_t drives_consist = 0x20; // only one driver of a consist has it
constexpr std::uint32_t running_late = 0x40;
constexpr std::uint32_t stopped = 0x80; // the driver does not restart by itself
constexpr std::uint32_t departure_horn_armed = 0x100;
constexpr std::uint32_t departure_horn_wanted = 0x200;
constexpr std::uint32_t departure_horn_given = 0x400;
constexpr std::uint32_t release_push_allowed = 0x800;
constexpr std::uint32_t gear_shift_running = 0x1000;
constexpr std::uint32_t outside_station_met = 0x2000;
constexpr std::uint32_t switch_ahead = 0x4000;
constexpr std::uint32_t radio_message_pending = 0x8000;
constexpr std::uint32_t passing_stop_signal = 0x10000;
constexpr std::uint32_t doors_to_close = 0x20000;
constexpr std::uint32_t reverses_without_uncoupling = 0x40000; // a single vehicle or a multiple unit
constexpr std::uint32_t signal_ahead = 0x80000;
constexpr std::uint32_t stop_point_seen = 0x100000;
} // namespace drive_flags

// Codes of the order table. They are bits: Change_direction may be combined
// with a driving order. Codes below 32 are preparatory.
namespace order_code {
constexpr unsigned wait_for_orders = 0; // also marks the first free slot
constexpr unsigned prepare_engine = 1;
constexpr unsigned release_engine = 2;
constexpr unsigned change_direction = 4;
constexpr unsigned connect = 8;
constexpr unsigned disconnect = 16;
constexpr unsigned shunt = 32;
constexpr unsigned obey_train = 64;
constexpr unsigned jump_to_first_order = 96;
} // namespace order_code

// "Change_direction" whenever bit 4 is set, else the name of the exact code;
// "Undefined" for any other code.
const char *order_name(unsigned code);

// The lower of two speed limits, where -1 means none.
double min_speed_limit(double a, double b);

// Working values of one scan table update.
struct scan_update_state {
    double nearest_signal = 10000.0; // metres to the nearest signal ahead
    bool stop_reached = false;       // the consist stands at its station stop point
    int result = 0;                  // what TableUpdate returns
};

// The driver of one consist. A vehicle with a driver owns it; the driver
// steers the consist coupled to that vehicle through its vehicles' physics.
// With AIControlled off (the user's consist) it only keeps its bookkeeping,
// logs physics and follows the consist; with it on it moves every control.
// Units: km/h, metres, m/s², seconds, kg; a speed limit of -1 is none.
//
// The commands, the checks events make and the crossing route are virtual,
// so tests can stand in for a driver.
class TAutoDriver {
public:
    static constexpr int order_slots = 64;

    // A driver bound to no vehicle.
    TAutoDriver();
    // The third argument is not used. With the "physicslog" setting the physics
    // log "physicslog/" + the vehicle name + ".dat" is opened (the name cut to a
    // safe file name component).
    TAutoDriver(bool ai_controlled, TDynamicObject *vehicle, const void *unused, bool drives_consist);
    virtual ~TAutoDriver();
    TAutoDriver(const TAutoDriver &) = delete;
    TAutoDriver &operator=(const TAutoDriver &) = delete;

    // Links and parameters (auto_driver.cpp).
    // OccupiedPhysics and TractionPhysics from Vehicle; after every change of Vehicle.
    void BindPhysics();
    void SetDriveParameters();
    void SetSpeedCommand(double speed, double next_speed, int reason);
    void SetStopTime(double seconds);
    // Moves the driver into the other vehicle, which hands its own driver (if
    // any) to the old one. Only for a driver its vehicle owns.
    void TransferToVehicle(TDynamicObject *other);

    // Read-only services.
    std::string VehicleName() const;
    virtual std::string TimetableName() const;
    TTimetable *GetTimetable() const;
    virtual int TimetableStationCount() const;
    virtual int TimetableStationIndex() const;
    std::string RelationText() const;
    virtual bool StopsAtCurrentStation() const;
    // The next station with its arrival (" przyj.") and departure (" odj.") times.
    std::string NextStopText() const;
    std::string CurrentOrderText() const;
    // Metres to the vehicle found ahead by the front vehicle's last scan.
    virtual double ObstacleDistance() const;
    // The planned way through a road crossing (a signed route, 0 none), read
    // by the axles entering it.
    virtual int PlannedRouteThrough(const TTrack *crossing) const;

    // Physics log (driver_physics_log.cpp). Lines end with CR LF.
    void WritePhysicsLogLine();
    void ClosePhysicsLog();

    // Order table (driver_orders.cpp). Every operation keeps 0 <= OrderCursor <= 63;
    // an order that would need a slot past 63 is refused with an error line.
    void OrdersClear();
    void OrderPush(unsigned code);
    void OrderNext(unsigned code);
    void JumpToFirstOrder();
    void JumpToNextOrder();
    void ApplyCurrentOrder();
    void LogOrders();
    // The orders of the timetable, started at the speed (km/h; 0 stands).
    void OrdersInit(double start_speed);

    // Commands.
    // A command with its two values, an optional world location and a stop
    // reason; true when the driver knows the command.
    virtual bool HandleCommand(const std::string &text, double value1, double value2, const glm::dvec3 *location,
                               int reason);
    // A command whose location is in the vehicle physics' axis order; a command
    // the driver does not take stays with the vehicle's physics.
    virtual void OfferCommand(const std::string &text, double value1, double value2, const glm::dvec3 &location,
                              int reason);
    void TakePendingVehicleCommand();

    // Consist.
    void DirectionFromCab();
    // The hint is 0, or 4, 8 or 16 for a reverser change, a coupling or an
    // uncoupling reported by the user's cab.
    bool ScanConsist(int hint);
    void PrepareConsist();
    void SetUpBrakes();
    void SetEndLights(int front_pattern, int rear_pattern);
    void SetReverser(bool forward);
    void ChangeDirection();
    void SetAIControl(bool on);

    // Drive step.
    void Drive(double dt);
    int CheckSignalAhead();
    TTrack *LookAheadForCommand(double &distance, double &direction, TTrack *track, basic_event *&event);
    bool TrackHeldByOther(const TTrack *track) const;

    // Speed control.
    double BrakingDistanceMultiplier(float target_speed) const;
    double AccelerationCorrection() const;

    // Traction and brakes; true when a control moved.
    bool ReleaseBrakeStep();
    bool ApplyBrakeStep();
    bool ReduceTraction(bool to_zero);
    bool IncreaseTraction();
    bool RegulateTraction();
    void SetSpeedControl(double speed);
    double NextStepSpeed(bool main_step) const;

    // Engine and doors.
    bool PrepareEngine();
    double PrepareReverser(int wanted_direction);
    bool CoolingControl();
    bool ReleaseEngine();
    void OperateDoors(bool open, int sides);
    bool AnyDoorOpen() const;

    // Scan table.
    void ScanTableClear();
    bool ScanTableAdd();
    bool ScanTableHasNoEvent(const basic_event *event) const;
    void ScanTableCheck(double range);
    void ScanTableTrace(double range, TDynamicObject *vehicle);
    void ScanTableSortStep();
    void ScanTableCompact();
    std::string ScanTableEntryText(unsigned index) const;
    // The speed target, the next speed change ahead with its distance and the
    // acceleration to meet it, from the rows; returns 0 nothing to do, 1 a
    // station stop completed (orders changed), 2 a SetVelocity-kind command
    // met, 5 a ShuntVelocity with a speed, 11 a stop with a command to deliver.
    int TableUpdate(double &speed_target, double &distance, double &next_speed, double &acceleration);

    // Links.
    TDynamicObject *Vehicle = nullptr; // not owned
    TDynamicObject *FrontVehicle = nullptr; // first of the consist in the travel direction; not owned
    TDynamicObject *RearVehicle = nullptr;
    TVehiclePhysics *OccupiedPhysics = nullptr;
    TVehiclePhysics *TractionPhysics = nullptr;
    // Never null while the driver lives: replaced in place by a new timetable.
    std::unique_ptr<TTimetable> Timetable;

    // Consist summary.
    int VehicleCount = 0;
    double ConsistLength = 0.0;
    double ConsistMass = 0.0;
    double ConsistSpeedLimit = -1.0;
    double ConsistGrade = 0.0;        // mass-weighted, signed along the travel direction
    double ConsistAcceleration = 0.0; // the same
    int TravelDirection = 0;          // -1, 0 or 1 relative to Vehicle
    int TravelDirectionWanted = 0;
    int UncoupleCount = -2; // vehicles to pass before uncoupling; negative: none pending
    int CouplingWanted = 0; // coupling bits a Connect order makes
    // Bits of the consist's vehicles: [0] under a wire, [1] under a usable wire.
    std::uint32_t OverheadMasks[2] = {0, 0};

    // Orders.
    std::array<unsigned, order_slots> Orders{};
    int OrderCursor = 0;
    int OrderEnd = 1; // the slot after the last stored order

    // Speed control.
    double SpeedTarget = 0.0;
    double AccelerationTarget = 0.0;
    double SmoothedAccelerationTarget = 0.0;
    double AccelerationLimit = 0.0;
    double OrderedSpeed = 0.0; // -1: unlimited
    double NextSpeed = 120.0;
    double DistanceToNextSpeed = 1.0;
    double SignalSpeedLimit = -1.0;
    double NextSignalSpeed = 0.0;
    double SectionSpeedLimit = -1.0;
    double RoadSpeedLimit = -1.0;
    double PermissiveSpeedLimit = -1.0;
    double DistanceToSignal = 10000.0;
    double StationPassMark = -1.0; // km of the distance counter
    basic_event *CommandEvent = nullptr; // not owned
    std::string NextStationText;
    int TimetableStationSeen = 0;
    double ManoeuvreSpeedLimit = -1.0; // 0 while the reverser still has to be set
    double ShuntSpeed = 40.0;
    double BrakingDistanceFactor = 0.0;
    double ObstacleMargin = 0.0;
    double SpeedToleranceAbove = 0.0;
    double SpeedToleranceBelow = 0.0;
    double BrakingDeceleration = -0.2;
    double BrakingDecelerationBase = 0.0;
    double BrakingResponseFactor = 1.0;
    double BrakingDistance = 0.0;
    // Per speed band k (0..19) of (2k + 1) x Vmax / 40.
    std::array<double, 20> BrakeDecelTable{};
    std::array<double, 20> BrakeStepTable{};
    double BrakeDecelAtSpeed = 0.0;
    double BrakeStepDecelAtSpeed = 0.0;
    double BrakeFirstStep = 1.0;
    double BrakeNextStep = 0.25;
    bool GoodsBrakeMode = false;
    bool GoodsBrakeStrong = false;
    double StopDistanceMin = 30.0; // the window in front of a stop point in which to stand
    double StopDistanceMax = 50.0;
    glm::dvec3 CommandLocation{0.0};

    // Timers and counters, seconds.
    double ElapsedTime = 0.0;
    double ControlTimer = 0.0;
    double ControlInterval = 0.0;
    double PhysicsLogTimer = 0.0;
    double PhysicsLogInterval = 0.05;
    double BrakeWaitTimer = 0.0; // counts down
    double BrakeReleaseTimer = 0.0;
    double ActionDelay = 0.0; // negative: waiting
    double SwitchCycleTimer = 0.0;
    double HornTimer = 0.0; // counts down
    double RestartTimer = 0.0;
    double RestartDelay = 31.0;
    double StandstillTime = 0.0;
    double StopTimer = 0.0; // negative while a stop is to last
    double MaxCylinderPressure = 0.0; // highest brake-cylinder pressure in the consist
    bool BrakesReleased = false;
    double SmoothedVoltage = 0.0;
    int FaultCount = 0;
    bool RelayResetWanted = false;
    bool ReleaserWanted = true;
    double OverheadValue = 3000.0;
    double OverheadMode = -1.0;

    // State.
    bool AIControlled = false;
    bool EngineReady = false;
    int ReleasedMark = 0; // 4 after the engine was released, 0 after it was prepared
    int StopReason = 1;   // index of stop_reason_names
    std::uint32_t DriveFlags = 0x182;
    int FrontLightsWanted = -1; // -1: the train default 21
    int RearLightsWanted = 0;   // -1: the train default 98
    int RadioChannel = 1;
    int RadioMessageChannel = 0;
    sound_source RadioSound;
    std::string VehicleTypeName; // the vehicle's name, taken at construction
    std::ofstream PhysicsLog;    // open only with the "physicslog" setting

    // Scan table of the route ahead, roughly in increasing distance.
    std::vector<TScanPoint> ScanTable;
    int ScanLastIndex = -1;
    int ScanDirection = 0; // the TravelDirection the table was traced for; 0: no table
    TTrack *ScanLastTrack = nullptr;
    double ScanLastTrackSpeed = -1.0;
    int NextSignalIndex = -1;
    int StopSignalIndex = -1;
    basic_event *PermissiveSignalEvent = nullptr;
    double ScanDistanceMoved = 0.0; // metres, signed along TravelDirection

private:
    // The last trace stopped at its limit of tracks; continuations add nothing.
    bool ScanTraceCut = false;

    // The station stop of a stop-point row in TableUpdate: true when it has
    // finished the row, false when the update goes on with the row's Speed.
    bool station_stop_step(int index, scan_update_state &state);
    // Vehicle name + " as " + train name + ": at " + hour:minute of the scenario clock.
    std::string station_log_head() const;

    // Parts of the drive step (driver_drive.cpp).
    // Released brakes, the highest cylinder pressure and the grade over the consist.
    void consist_pass();
    // What an AI crew does in every physics step: sanding, supply, doors,
    // pantographs, horn.
    void continuous_crew_actions(double dt);
    // The paced part of the drive step; t is the pacing interval.
    void control_step(double t);
    void scan_obstacles();
    void set_stopping_window(unsigned order);
    void try_coupling();
    // Coupling, uncoupling and direction manoeuvres after the table update.
    void manoeuvres();
    void uncouple_walk();
    // Metres the scan table and the front vehicle look ahead.
    double ScanRange() const;

    // Speed control (speed_control.cpp). The targets with the engine prepared;
    // false when the step ends there (the user's driver, an emergency brake).
    bool speed_control_step(bool rail);
    // Traction and brakes towards AccelerationTarget.
    void actuate(bool rail);
    // The speed, negative while the consist moves against TravelDirection.
    double signed_speed() const;
    // An active row of ScanLastTrack at its entry: the last row when it is one,
    // else a new one. Distance to the entry, direction through the track.
    void keep_entry_row(double distance, double direction);
    // The end-of-route row of ScanLastTrack: distance to its far end, direction through it.
    void add_end_of_route(double distance, double direction);
    // A SectionVelocity row the head has passed.
    void update_section_limit(TScanPoint &row);

    unsigned &current_order() { return Orders[OrderCursor]; }
    unsigned current_order() const { return Orders[OrderCursor]; }
    void open_physics_log();
    // The orders with the operation's line before them.
    void log_operation(const std::string &line);
    // Writes the error line for an order the full table refuses.
    void refuse_order(const char *operation, unsigned code);
    // Lowers traction until the main controller stands at 0 or stops moving.
    void traction_to_zero();
    // The main or field-shunt step of a series-motor vehicle.
    bool series_motor_step();
    // The "Timetable:" command with the name after its prefix.
    void take_timetable(const std::string &name, double value1, double value2, const glm::dvec3 *location);
    // The "Shunt" command: vehicles to leave behind, coupling flags to make.
    void take_shunt_task(double a, double b);
};

// The passive events of the track's driver list for the direction ("event2"
// along the track, "event1" against it).
std::vector<basic_event *> track_driver_events(TTrack *track, double direction);
// The route distance to the point of the track nearest to the event's source.
double event_distance_from_track(TTrack *track, basic_event *event, double direction, double base_distance,
                                 int depth, bool from_far_end);
// The first getvalues event carrying a driver command on the track's list for the direction.
basic_event *first_command_event(double direction, TTrack *track);
