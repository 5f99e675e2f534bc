#pragma once

#include "audio/sound_source.h"
#include "cab/cab_button.h"
#include "cab/cab_definition.h"
#include "cab/cab_gauge.h"
#include "cab/cab_keywords.h"
#include "cab/spring_damper.h"
#include "foundation/command.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TDynamicObject;
class TSubModel;
class TVehiclePhysics;
class cParser;
class texture_window;
struct _object;
using PyObject = _object;

// One cab of a vehicle: the box the viewer stays in and the controls that
// only this cab has (meters and lamps bound to a value source).
class TCabRecord {
public:
    // The definition line: an optional "cablight" and nine numbers, then the
    // box corners x1 y1 z1 x2 y2 z2.
    void Load(cParser &parser);
    // Refreshes the extra gauges from their sources and the extra buttons.
    void Update();

    // index >= 0: that control (it must exist); a negative index appends a
    // new control and returns it. Controls never move once made: others keep
    // pointers to their sounds and values.
    TCabGauge &Gauge(int index);
    TCabButton &Button(int index);

    // The box in the vehicle's frame, metres: x across, y up (minY is the floor), z along.
    double minX = 0.0;
    double minY = 1.0;
    double minZ = 1.0;
    double maxX = 0.0;
    double maxY = 1.0;
    double maxZ = -1.0;
    bool defined = false;
    std::array<float, 9> cabLight{};
    std::deque<TCabGauge> gauges;
    std::deque<TCabButton> buttons;
};

// Which control a sub-model of the cab model belongs to, for mouse picking.
class TCabControlMap {
public:
    // Nothing for a control without a sub-model; a sub-model already entered keeps its first name.
    void Add(const TCabGauge &control, const std::string &keyword);
    // Empty for a sub-model of no control.
    std::string NameOf(const TSubModel *sub_model) const;
    void Clear();

private:
    std::unordered_map<const TSubModel *, std::string> names;
};

// What the serial cab desk reads: lamp states and meter values.
struct TCabHardwareState {
    bool securityCabSignal = false;
    bool securityAware = false;
    bool radioStop = false;
    bool resistors = false;
    bool mainBreaker = false;
    bool motorOverload = false;
    bool contactors = false;
    bool slippery = false;
    bool converterOverload = false;
    bool converterOff = false;
    bool compressorOverload = false;
    bool ventilatorOverload = false;
    bool highCurrent = false;
    bool trainHeating = false;
    bool brakeCylinderLamp = false;
    bool motorCurrentLamp = false;
    bool securityAlarm = false;
    bool highVoltageLamp = false;
    float speed = 0.0f; // km/h
    float mainReservoirPressure = 0.0f; // MPa
    float brakePipePressure = 0.0f;     // MPa
    float brakeCylinderPressure = 0.0f; // MPa
    float voltage = 0.0f; // V
    float current1 = 0.0f; // A
    float current2 = 0.0f;
    float current3 = 0.0f;
};

// The consist as the cab screens see it, rebuilt every frame.
struct cab_vehicle_entry {
    std::array<float, 3> pressures{}; // brake cylinder, brake pipe, main pipe; MPa, as the screens show them
    bool anyDoorOpen = false;
    bool rightDoorsOpen = false;
    bool leftDoorsOpen = false;
    int unit = 0;
    int doorCount = 0;
    char typeLetter = 0;
    std::string name;
    bool wheelSlip = false;
};

struct cab_unit_entry {
    // fr, frt, frb, pr, prt, prb, im, vm, ihv, uhv
    std::array<float, 10> values{};
    bool ms = false;
    float cv = 0.0f;
    bool fuse = false;
    bool batt = false;
    bool conv = false;
    bool heat = false;
    bool pf = false;
    bool pr = false;
    bool comp_a = false;
    bool comp_w = false;
};

struct cab_consist_snapshot {
    static constexpr int max_vehicles = 20;
    static constexpr int max_units = 8;
    int vehicleCount = 0;
    int unitCount = 0;
    int unitNumber = 1;
    float itothv = 0.0f;
    std::array<cab_vehicle_entry, max_vehicles> vehicles;
    std::array<cab_unit_entry, max_units> units;
    // fd, fdt, fdb, pd, pdt, pdb, itothv and three spare values
    std::array<float, 10> train{};
};

struct cab_radio_message {
    int channel = 0;
    std::shared_ptr<sound_source> sound;
};

// How the cab reaches the Python interpreter lock without depending on the
// application, which fills it in once its Python queue has started. Unset: no
// screen dictionary is made.
struct cab_python_link {
    void (*lock_python)() = nullptr;
    void (*unlock_python)() = nullptr;
};

struct cab_screen {
    int texture = 0; // texture handle of the screen's target
    std::string renderer;
    std::shared_ptr<texture_window> preview; // only with "python.displaywindows"
};

// The user's cab: binds to the driven vehicle and the physics its controls
// command, owns every control, the cab's sounds, its records, screens and
// radio messages, and the viewer's head. One lives while the user drives;
// its controls point into it, so it is neither copied nor moved.
class TDriverCab {
public:
    using command_handler = void (*)(TDriverCab &cab, const command_packet &command);

    TDriverCab();
    ~TDriverCab();
    TDriverCab(const TDriverCab &) = delete;
    TDriverCab &operator=(const TDriverCab &) = delete;

    // Binding and taking control (driver_cab.cpp).
    // controlled is the vehicle's own physics, or for an unpowered member of a
    // unit ("ezt") its powered neighbour's over a permanent coupling, coupler 1
    // tried before 0; secondUnit a powered neighbour over a control coupling.
    void BindVehicle(TDynamicObject *target);
    // False for a vehicle without a driver object (logged) or when its
    // appearance file does not load.
    bool EnterVehicle(TDynamicObject *target, bool force);
    // Under the AI (or without a driver) only the occupied-cab index moves,
    // within -1..1, and the result is false.
    bool ChangeCab(int direction);
    glm::dvec3 ViewerWorldPosition() const;
    // The head leaning out of the current cab's window, relative to the
    // vehicle's position; zero in cab 0.
    glm::dvec3 WindowViewPosition(bool left) const;

    // Cab section vocabulary (driver_cab_controls.cpp); record is the index
    // into cabs of the cab being loaded.
    bool LoadControl(cParser &parser, const std::string &token, int record);
    bool LoadIndicator(cParser &parser, const std::string &token, int record);
    // Every control unbound and at rest; the mirrored indicators get their feedback bits.
    void ClearControls();
    // Every control to the vehicle's present state, without animation or sound.
    void InitControlStates();

    // Cab definition loading.
    bool LoadInternalData(const std::string &file_name);
    bool LoadCab(int cab_position, const std::string &file_name);

    // Per frame.
    bool Update(double dt);
    void UpdateViewerMotion(double dt);
    void ResetViewerMotion();
    void UpdateSounds(double dt);
    void UpdateRadio();
    void UpdateRunningNoise(sound_source &sound);
    bool EPBrakeSoundCondition() const;
    void QueueRadioMessage(const sound_source &sound, int channel);

    // Screens and hardware.
    // A new dictionary (the caller owns its reference), made under the
    // interpreter lock; null without physics, without a Python link or when a
    // value cannot be made (logged).
    PyObject *MakeScreenDict();
    TCabHardwareState FillHardwareState() const;
    // The bound vehicle; with the free camera the vehicle standing near the
    // camera on the bound vehicle's line, or null. Null when unbound.
    TDynamicObject *TargetVehicle() const;
    static cab_python_link python_link;

    // Shared steps of the command handlers.
    void SetMasterController(double position);
    void SetBrakeActingSpeed(TDynamicObject *target, int delay_bits);
    void SetMotorConnectorsOnSections(bool open);
    void MoveBrakeHandle(double position);
    void ApplyLightsPreset();

    // Command id to handler, indexed by the id; null for the camera's commands.
    static const std::array<command_handler, command_count> CommandHandlers;
    static void OnAIDriverDisable(TDriverCab &cab, const command_packet &command);
    static void OnAIDriverEnable(TDriverCab &cab, const command_packet &command);
    static void OnAlarmChainToggle(TDriverCab &cab, const command_packet &command);
    static void OnAlerterAcknowledge(TDriverCab &cab, const command_packet &command);
    static void OnBatteryDisable(TDriverCab &cab, const command_packet &command);
    static void OnBatteryEnable(TDriverCab &cab, const command_packet &command);
    static void OnBatteryToggle(TDriverCab &cab, const command_packet &command);
    static void OnBrakeActingSpeedDecrease(TDriverCab &cab, const command_packet &command);
    static void OnBrakeActingSpeedIncrease(TDriverCab &cab, const command_packet &command);
    static void OnBrakeActingSpeedSetCargo(TDriverCab &cab, const command_packet &command);
    static void OnBrakeActingSpeedSetPassenger(TDriverCab &cab, const command_packet &command);
    static void OnBrakeActingSpeedSetRapid(TDriverCab &cab, const command_packet &command);
    static void OnBrakeLoadCompensationDecrease(TDriverCab &cab, const command_packet &command);
    static void OnBrakeLoadCompensationIncrease(TDriverCab &cab, const command_packet &command);
    // Every command of a row of cab_breakers (cab_auxiliary_rows.h).
    static void OnBreakerCommand(TDriverCab &cab, const command_packet &command);
    static void OnCabChangeBackward(TDriverCab &cab, const command_packet &command);
    static void OnCabChangeForward(TDriverCab &cab, const command_packet &command);
    static void OnCarCouplingDisconnect(TDriverCab &cab, const command_packet &command);
    static void OnCarCouplingIncrease(TDriverCab &cab, const command_packet &command);
    static void OnCompressorDisable(TDriverCab &cab, const command_packet &command);
    static void OnCompressorEnable(TDriverCab &cab, const command_packet &command);
    static void OnCompressorToggle(TDriverCab &cab, const command_packet &command);
    static void OnCompressorToggleLocal(TDriverCab &cab, const command_packet &command);
    static void OnConverterDisable(TDriverCab &cab, const command_packet &command);
    static void OnConverterEnable(TDriverCab &cab, const command_packet &command);
    static void OnConverterOverloadRelayReset(TDriverCab &cab, const command_packet &command);
    static void OnConverterToggle(TDriverCab &cab, const command_packet &command);
    static void OnConverterToggleLocal(TDriverCab &cab, const command_packet &command);
    static void OnDashboardLightToggle(TDriverCab &cab, const command_packet &command);
    static void OnDepartureAnnounce(TDriverCab &cab, const command_packet &command);
    static void OnDoorCloseAll(TDriverCab &cab, const command_packet &command);
    static void OnDoorCloseLeft(TDriverCab &cab, const command_packet &command);
    static void OnDoorCloseRight(TDriverCab &cab, const command_packet &command);
    static void OnDoorLockToggle(TDriverCab &cab, const command_packet &command);
    static void OnDoorOpenLeft(TDriverCab &cab, const command_packet &command);
    static void OnDoorOpenRight(TDriverCab &cab, const command_packet &command);
    static void OnDoorToggleLeft(TDriverCab &cab, const command_packet &command);
    static void OnDoorToggleRight(TDriverCab &cab, const command_packet &command);
    static void OnEPBrakeControlToggle(TDriverCab &cab, const command_packet &command);
    static void OnEndSignalsToggle(TDriverCab &cab, const command_packet &command);
    static void OnGenericToggle(TDriverCab &cab, const command_packet &command);
    static void OnHeadlightsDimDisable(TDriverCab &cab, const command_packet &command);
    static void OnHeadlightsDimEnable(TDriverCab &cab, const command_packet &command);
    static void OnHeadlightsDimToggle(TDriverCab &cab, const command_packet &command);
    static void OnHeatingDisable(TDriverCab &cab, const command_packet &command);
    static void OnHeatingEnable(TDriverCab &cab, const command_packet &command);
    static void OnHeatingToggle(TDriverCab &cab, const command_packet &command);
    static void OnHornHighActivate(TDriverCab &cab, const command_packet &command);
    static void OnHornLowActivate(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeBailOff(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeDecrease(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeDecreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeIncrease(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeIncreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnIndependentBrakeSet(TDriverCab &cab, const command_packet &command);
    static void OnInstrumentLightDisable(TDriverCab &cab, const command_packet &command);
    static void OnInstrumentLightEnable(TDriverCab &cab, const command_packet &command);
    static void OnInstrumentLightToggle(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightDimDisable(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightDimEnable(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightDimToggle(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightDisable(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightEnable(TDriverCab &cab, const command_packet &command);
    static void OnInteriorLightToggle(TDriverCab &cab, const command_packet &command);
    // Every command of a row of cab_lamps (cab_lamp_rows.h).
    static void OnLampCommand(TDriverCab &cab, const command_packet &command);
    static void OnLightsPresetActivateNext(TDriverCab &cab, const command_packet &command);
    static void OnLightsPresetActivatePrevious(TDriverCab &cab, const command_packet &command);
    static void OnLineBreakerClose(TDriverCab &cab, const command_packet &command);
    static void OnLineBreakerOpen(TDriverCab &cab, const command_packet &command);
    static void OnLineBreakerToggle(TDriverCab &cab, const command_packet &command);
    static void OnMUBrakingIndicatorToggle(TDriverCab &cab, const command_packet &command);
    static void OnMUCurrentIndicatorOtherSourceActivate(TDriverCab &cab, const command_packet &command);
    static void OnManualBrakeDecrease(TDriverCab &cab, const command_packet &command);
    static void OnManualBrakeIncrease(TDriverCab &cab, const command_packet &command);
    static void OnMasterControllerDecrease(TDriverCab &cab, const command_packet &command);
    static void OnMasterControllerDecreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnMasterControllerIncrease(TDriverCab &cab, const command_packet &command);
    static void OnMasterControllerIncreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnMasterControllerSet(TDriverCab &cab, const command_packet &command);
    static void OnMotorBlowersDisableAll(TDriverCab &cab, const command_packet &command);
    static void OnMotorConnectorsClose(TDriverCab &cab, const command_packet &command);
    static void OnMotorConnectorsOpen(TDriverCab &cab, const command_packet &command);
    static void OnMotorDisconnect(TDriverCab &cab, const command_packet &command);
    static void OnMotorOverloadRelayReset(TDriverCab &cab, const command_packet &command);
    static void OnMotorOverloadRelayThresholdSetHigh(TDriverCab &cab, const command_packet &command);
    static void OnMotorOverloadRelayThresholdSetLow(TDriverCab &cab, const command_packet &command);
    static void OnMotorOverloadRelayThresholdToggle(TDriverCab &cab, const command_packet &command);
    static void OnNotchingRelayToggle(TDriverCab &cab, const command_packet &command);
    static void OnPantographCompressorActivate(TDriverCab &cab, const command_packet &command);
    static void OnPantographCompressorValveToggle(TDriverCab &cab, const command_packet &command);
    static void OnPantographLowerAll(TDriverCab &cab, const command_packet &command);
    static void OnPantographLowerFront(TDriverCab &cab, const command_packet &command);
    static void OnPantographLowerRear(TDriverCab &cab, const command_packet &command);
    static void OnPantographRaiseFront(TDriverCab &cab, const command_packet &command);
    static void OnPantographRaiseRear(TDriverCab &cab, const command_packet &command);
    static void OnPantographToggleFront(TDriverCab &cab, const command_packet &command);
    static void OnPantographToggleRear(TDriverCab &cab, const command_packet &command);
    // Every command of a row of cab_pumps (cab_auxiliary_rows.h).
    static void OnPumpCommand(TDriverCab &cab, const command_packet &command);
    static void OnRadioChannelDecrease(TDriverCab &cab, const command_packet &command);
    static void OnRadioChannelIncrease(TDriverCab &cab, const command_packet &command);
    static void OnRadioStopSend(TDriverCab &cab, const command_packet &command);
    static void OnRadioStopTest(TDriverCab &cab, const command_packet &command);
    static void OnRadioToggle(TDriverCab &cab, const command_packet &command);
    static void OnRedMarkersToggle(TDriverCab &cab, const command_packet &command);
    static void OnReverserBackward(TDriverCab &cab, const command_packet &command);
    static void OnReverserDecrease(TDriverCab &cab, const command_packet &command);
    static void OnReverserForward(TDriverCab &cab, const command_packet &command);
    static void OnReverserForwardHigh(TDriverCab &cab, const command_packet &command);
    static void OnReverserIncrease(TDriverCab &cab, const command_packet &command);
    static void OnReverserNeutral(TDriverCab &cab, const command_packet &command);
    static void OnSandboxActivate(TDriverCab &cab, const command_packet &command);
    static void OnSecondControllerDecrease(TDriverCab &cab, const command_packet &command);
    static void OnSecondControllerDecreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnSecondControllerIncrease(TDriverCab &cab, const command_packet &command);
    static void OnSecondControllerIncreaseFast(TDriverCab &cab, const command_packet &command);
    static void OnSecondControllerSet(TDriverCab &cab, const command_packet &command);
    static void OnTimetableLightToggle(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeBasePressureDecrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeBasePressureIncrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeBasePressureReset(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeCharging(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeDecrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeEmergency(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeFirstService(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeFullService(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeHandleOff(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeIncrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeOperationModeDecrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeOperationModeIncrease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeOperationToggle(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeRelease(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeService(TDriverCab &cab, const command_packet &command);
    static void OnTrainBrakeSet(TDriverCab &cab, const command_packet &command);
    static void OnWheelspinBrakeActivate(TDriverCab &cab, const command_packet &command);
    static void OnWhistleActivate(TDriverCab &cab, const command_packet &command);

    TCabGauge &gauge(cab_gauge id) { return gauges[static_cast<std::size_t>(id)]; }
    const TCabGauge &gauge(cab_gauge id) const { return gauges[static_cast<std::size_t>(id)]; }
    // Generic item "universal<digit>:".
    TCabGauge &universal(int digit);
    TCabButton &button(cab_button id) { return buttons[static_cast<std::size_t>(id)]; }
    const TCabButton &button(cab_button id) const { return buttons[static_cast<std::size_t>(id)]; }

    // Binding.
    TDynamicObject *vehicle = nullptr;
    TVehiclePhysics *controlled = nullptr;
    TVehiclePhysics *occupied = nullptr;
    TVehiclePhysics *secondUnit = nullptr;
    bool showOtherUnitCurrents = false;

    // Line breaker: 0 open, 1 closed, 2 closing.
    int lineBreakerState = 0;
    float lineBreakerTimer = 0.0f; // seconds

    TCabControlMap controlMap;
    std::array<TCabGauge, cab_gauge_count> gauges;
    std::array<TCabButton, cab_button_count> buttons;
    int instrumentLightMode = 0; // 0 plain, 1 lit with the main switch, 2 with the converter
    bool instrumentLightOn = false;
    bool dashboardLightOn = false;
    bool timetableLightOn = false;
    bool interiorLightOn = false;
    bool interiorLightDimmed = false;
    int interiorLightLevel = 0; // 0 off, 1 dimmed, 2 full

    // The viewer's head in the vehicle's frame, metres and metres per second.
    glm::dvec3 viewerPosition{0.0};
    glm::dvec3 viewerVelocity{0.0};
    glm::dvec3 headPosition{0.0};
    glm::dvec3 swayOffset{0.0};
    glm::dvec3 swayVelocity{0.0};
    TSpringDamper headSpring;
    std::array<double, 6> mechSpring{};
    std::array<float, 5> engineSpring{2.0f, 1.5f, 0.3f, 10.0f, 0.5f};
    std::array<float, 4> huntingSpring{1.0f, 1.0f, 0.0f, 0.0f};
    float huntingPhase = 0.0f;
    bool huntingAudible = false;

    glm::dvec3 driverPosition{0.0};
    glm::vec2 driverAngle{0.0f}; // yaw and pitch, radians

    std::vector<cab_radio_message> radioMessages;
    int radioChannel = 1;

    // Sounds of "internaldata:".
    static constexpr float heard_everywhere = -1.0f;
    static constexpr float radio_range_m = 15.0f;
    sound_source reverserKeySound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source controllerSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source secondControllerSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source switchSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source pneumaticSwitchSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source airSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source airSound2{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source airSound3{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source airSound4{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source airSound5{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source localBrakeSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source localBrakeSound2{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source fadeSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source runningNoise{cab_definition::sound_placement, heard_everywhere};
    sound_source huntingNoise{cab_definition::sound_placement, heard_everywhere};
    sound_source tachoClockSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source buzzerSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source slipAlarmSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source radioStopSound{cab_definition::sound_placement, cab_definition::sound_range_m};
    sound_source radioSpeaker{cab_definition::sound_placement, radio_range_m}; // copied for every radio message
    float localBrakeLast = -1.0f;
    float localBrakeRate = 0.0f;
    float airLevel1 = 0.0f;
    float airLevel2 = 0.0f;

    // 0: no driving cab or the passenger view; 1 and 2: the driving cabs.
    std::array<TCabRecord, 3> cabs;
    int currentCab = 0;

    // Timers (seconds) and the values meters follow.
    double alerterBlink = 0.0;
    float converterTimer = 0.0f;
    float alerterResetTimer = 0.0f;
    bool alerterResetHeld = false;
    float screenTimer = 0.0f;
    float tachoSpeed = 0.0f; // km/h
    float tachoDisplay = 0.0f;
    double tachoStamp = 0.0;
    float tachoClockLevel = 0.0f;
    float highVoltage = 0.0f; // V
    std::array<float, 4> motorCurrent{}; // A, by ammeter selector
    std::array<float, 3> engineSpeed{};  // readouts 1..3

    cab_consist_snapshot consist;
    std::vector<cab_screen> screens;

private:
    void bind_controlled_unit(TVehiclePhysics &own);
    // Steps of Update, in their order.
    void update_line_breaker(double dt);
    void run_commands();
    void update_walking();
    void update_cab_state(double dt);
    void update_speedometer(double dt);
    void update_consist_snapshot();
    void update_meters();
    void update_lamps(double dt);
    void update_controller_gauges();
    void update_without_cab(double dt);
    void request_screens(double dt);
    // The vehicle near the free camera along the bound vehicle's line, ahead
    // then behind; mode as TDynamicObject::FindVehicleNearCamera takes and
    // reports it (-2 looks for a vehicle's centre, else for a coupler end).
    TDynamicObject *vehicle_near_camera(int &mode) const;
    // The steps of the cab-change and coupling commands.
    void change_cab_or_vehicle(int direction);
    void change_coupling_near_camera(bool couple);
    // The powered neighbour over a control coupling on the occupied cab's side; null when none.
    TDynamicObject *other_unit_vehicle() const;
    // The vehicle's appearance file, the cab's definitions.
    std::string appearance_file() const;
    // The value a new gauge follows; false with an index out of its table.
    bool assign_source(TCabGauge &control, cab_value_source source, int i, int j);
    // The 20 sounds a cab load resets and places.
    std::array<sound_source *, 20> cab_sounds();
    // The cab model line's path; none when it does not load.
    void load_cab_model(cParser &parser, int cab_position);
    void load_screen(cParser &parser);
    void place_cab_sounds(const TCabRecord &record);
    // 0..1 between the hunting spring's onset and full speeds.
    float hunting_strength(double speed_kmh) const;
};

// Makes the one driven cab when there is none and returns it.
TDriverCab &create_driven_cab();
// Deletes the driven cab and clears the world state's pointer; its vehicle
// is no longer driven from the cab. Nothing without a cab.
void release_driven_cab();
