#pragma once

#include "audio/sound_source.h"
#include "cab/cab_button.h"
#include "physics/track_conditions.h"
#include "vehicle/axle_tracker.h"
#include "vehicle/vehicle_parts.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TAutoDriver;
class cParser;
class TModel3d;
class TSubModel;
class TTrack;
class TTraction;
class TVehiclePhysics;

// The six sounds of one coupler: attach, detach, stretch, loud stretch,
// buffer clamp, loud buffer clamp.
struct coupler_sounds {
    coupler_sounds();
    std::array<sound_source, 6> Sounds;
};

struct pantograph_sounds {
    pantograph_sounds();
    sound_source Raise;
    sound_source Lower;
};

// Departure signal, door open, door close, door lock, door unlock, step open, step close.
struct door_sounds {
    door_sounds();
    std::array<sound_source, 7> Sounds;
};

struct wheel_clatter_entry {
    double NextJoint = 0.0; // metres
    double Offset = 0.0;    // metres
    sound_source Sound{static_cast<int>(sound_placement::external), 50.0f};
};

struct powertrain_sounds {
    powertrain_sounds();
    // Gives every sound but the inverter, the line breakers and the motor
    // vectors whose offset is still zero the offset (the engine location).
    void place_unset(float x, float y, float z);

    sound_source Inverter;
    std::vector<sound_source> MotorBlowers;
    std::vector<sound_source> TractionMotors;
    double MotorLevel = 0.0;
    float MotorLoad = 0.0f;
    sound_source Relay;
    sound_source ResistorsOut;
    sound_source SecondCircuit;
    sound_source ShuntField;
    sound_source LineBreakerClose;
    sound_source LineBreakerOpen;
    sound_source Ventilator;
    sound_source Engine;
    sound_source Ignition;
    sound_source Shutdown;
    bool LastMainSwitch = false;
    double EngineLevel = 0.0;
    sound_source DieselInc;
    float LastEngineRpm = -1.0f;
    float DieselIncLevel = 0.0f;
    sound_source Turbo;
    double TurboLevel = 1.0;
    sound_source OilPump;
    sound_source RadiatorFan;
    sound_source RadiatorFan2;
    sound_source Transmission;
    sound_source EngageSlippery;
};

// The material or texture file for a name: texture_path + name, name, then
// "textures/" + name, each with ".mat", ".dds", ".tga", ".png", ".bmp"; the
// first readable one with its extension, or empty.
std::string find_material_file(const std::string &name);

// Longest walk along a consist's links; a ring of links ends there.
constexpr int max_consist_walk = 300;

// Lamp bits of FittedLamps and the lamp words.
namespace lamp {
constexpr int upper_headlamp = 1, red_left = 2, left_headlamp = 4, right_headlamp = 16, red_right = 32,
              red_both = 34, end_plate = 64;
}

// Indices of TDynamicObject::LampSwitches, in their sub-model name order.
namespace lamp_switch {
constexpr int count = 18;
}

// One vehicle placed on the track network. Owned by the vehicle table; it owns
// its physics, its driver, its sounds, hoses, switches and axle trackers.
// Neighbours, ControllingDriver and CurrentTrack are plain references kept
// consistent by the coupling and axle operations.
class TDynamicObject {
public:
    TDynamicObject();
    // Deletes the driver before the physics. Does not unlink: call LeaveWorld
    // first when the tracks and neighbours outlive the vehicle.
    ~TDynamicObject();
    TDynamicObject(const TDynamicObject &) = delete;
    TDynamicObject &operator=(const TDynamicObject &) = delete;

    // Lifetime.
    // Unlinks the vehicle from its neighbours (both layers) and takes it off
    // its tracks and circuits, so nothing points at it any more.
    void LeaveWorld();
    // The driver of a scenario entry (dynamic_object_driver.cpp): type "1" or
    // "2" drives the consist, "p" rides as a passenger, anything else makes
    // none. Without a train name a driving driver prepares the consist and
    // starts without timetable at the vehicle's speed. The vehicle named by the
    // "humanctrlvehicle" setting is driven by the user (or, with engine type
    // "Dumb", keeps its AI and sets PlayerWithoutEngine). The new driver, or null.
    TAutoDriver *CreateDriver(const std::string &type, bool has_train_name);
    // Hands the driver over by swapping ownership with the other vehicle.
    void SwapDriverWith(TDynamicObject &other);
    // Sets up the vehicle from a scenario entry (dynamic_object_load.cpp):
    // the physics from "dynamic/" + directory + "/" + type + ".fiz", the load,
    // the per-vehicle parameters, the driver, the appearance, the named
    // sub-models and both axles on the track, the leading end at distance.
    // driver_type: "headdriver" ("1"), "reardriver" ("2"), "passenger" ("p"),
    // "nobody" (""), anything else kept as it is. more_parameters: pieces cut
    // at "." and read by their first letter, upper-cased: "B" brake set-up
    // (letters G P R M <> 0 E Q 1 X T H F), "W" wheel flat (F, R, P, H with
    // digits), "T" temperatures ("A": the air's). The vehicle's length in
    // metres; 0 when the definition could not be loaded or validated (logged),
    // and the caller then destroys the vehicle.
    double LoadDefinition(const std::string &name, const std::string &directory, const std::string &skin,
                          const std::string &type, TTrack *track, double distance, std::string driver_type,
                          double velocity_kmh, const std::string &train_name, float load_amount,
                          const std::string &load_type, bool reversed, const std::string &more_parameters);
    // Applies the per-vehicle parameter text of LoadDefinition to the physics.
    void ApplyMoreParameters(const std::string &more_parameters);
    // Reads AssetPath + type + ".mmd" with the skin (a name without
    // extension, or "none"); see dynamic_object_appearance.cpp for the format.
    // A missing file is logged and leaves the vehicle without models, sounds
    // and animations. The texture and sound search paths are set back to
    // "textures/" and empty however the read ends.
    void LoadAppearanceFile(const std::string &type, const std::string &skin);
    // The model shown for a load: AssetPath + type + "_" + load when such a
    // model file exists, else AssetPath + load; null for an empty name.
    TModel3d *FindLoadModel(const std::string &load);
    // Passenger sections (dynamic_object_passengers.cpp). Appends the
    // sub-models prefix + "00", "01", ... (plain numbers from 10) of the model
    // to Sections up to the first missing one ("00" may be missing); how many.
    int CollectSections(TModel3d *model, const std::string &prefix);
    // SectionLoads from the load model's sub-models named like the sections
    // that have children, then shuffled.
    void BuildSectionLoads();
    // A random order with the compartments ("compartment", "przedzial") first.
    void ShuffleSectionLoads();
    // Shows children of the load sections in list order for the physics' load.
    void DistributeSectionLoads();
    // Switches the corridor and compartment lights over (off, or on: corridors
    // lit, compartments lit or dim at random).
    void ToggleSectionLights();
    // Opens the platform doors (sides: 1 and 2 the consist's sides, 3 both) of a
    // vehicle whose passengers open them and queues the passengers to move.
    void StartPassengerExchange(int unload, int load, int sides);
    // Moves one batch of passengers per whole second of standing with open
    // doors, unloading first; called from every physics step.
    void UpdateLoadExchange(double dt);
    // The load model's vertical offset from the load.
    void UpdateLoadLevel();

    // Pose (dynamic_object_motion.cpp).
    // Moves both axles and rebuilds the pose from them.
    void MoveAlongTrack(double distance);
    // Keeps the vehicle in axle 0's track's list; the event axle becomes 0.
    void RegisterOnTrack();
    void UpdateBogies();
    glm::dvec3 FrameDisplacement() const { return FrameMotion; }
    glm::dvec3 LeadingEndPosition() const { return Orientation == 0 ? FrontEnd : RearEnd; }
    void SetModelOffset(double x, double y, double z) { ModelOffset = {x, y, z}; }
    // The route through a road crossing that the consist's driver plans
    // (the controlling driver, else the vehicle's own); 0 when none.
    int CrossingRouteFor(const TTrack *crossing) const;

    // Consist walks and coupling (dynamic_object_couplers.cpp).
    TDynamicObject *NextVehicle() const;
    TDynamicObject *NextVehicleCoupled(int mask) const;
    TDynamicObject *PrevVehicle() const;
    TDynamicObject *PrevVehicleCoupled(int mask) const;
    TDynamicObject *PrevNeighbour() const { return Neighbours[1 - Orientation]; }
    // The vehicle at coupler end when coupled, else null; end becomes the
    // neighbour's far end either way.
    TDynamicObject *StepToNeighbour(int &end);
    // The last vehicle reached out of coupler end along couplings holding
    // every bit of mask (0 follows scan links too); null after 300 steps.
    TDynamicObject *FindLastVehicle(int &end, int mask);
    TDynamicObject *LastVehicle(int end, int mask);
    TDynamicObject *PoweredUnitMember();
    void CoupleTo(TDynamicObject *other, int flags);
    void AddCoupling(int end);
    int Uncouple(int end);
    int CouplerReleaseState(int end);
    int ReleaseCoupler(int end);
    void ScanObjects(int direction, double range);
    // The nearest other vehicle ahead on the track; distance counts from
    // from_distance along heading (+1 toward the segment's end). facing_coupler
    // is the candidate's coupler that faces the scan.
    TDynamicObject *NearestVehicleOnTrack(const TTrack *track, double from_distance, double heading,
                                          int scanning_coupler, double &distance, int &facing_coupler) const;
    int SetOrientation(int value);
    void DropVirtualLink(double threshold, int side);
    TDynamicObject *FindVehicleNearCamera(TTrack *track, int direction, double range, int &mode,
                                          const glm::dvec3 &camera) const;

    // The per-frame step (dynamic_object_update.cpp). The full step: dt is the
    // registry's sub-step, frame_time the whole frame (dt x sub-steps). False
    // when the vehicle has no track or ran off the network in this step.
    bool Update(double dt, double frame_time);
    // An intermediate sub-step: the physics advances its speed and a pending
    // distance; the vehicle does not move. False off the network.
    bool FastStep(double dt);
    // Before the sub-steps: fresh coupler gaps; on roads, a virtual neighbour
    // in another lane keeps its earlier gap, so it is no obstacle.
    void PrepareStep();
    // Length-weighted mean brake-pipe pressure over the vehicles joined by
    // brake pipes, bar.
    float MeanConsistPipePressure() const;
    // The per-frame sound update (dynamic_object_sounds.cpp): starts, stops
    // and tunes the vehicle's sounds from its physics state; nothing while
    // the simulation is paused.
    void UpdateSounds();
    // The power-plant part of the sound update, run first by UpdateSounds;
    // real_dt is the real frame time. Nothing for a vehicle of no power.
    void UpdatePowertrainSounds(double real_dt);
    // The radio-stop signal (dynamic_object_driver.cpp): an emergency brake
    // for the driver of a vehicle whose radio-stop radio is on, with a caption
    // when the user drives.
    void TriggerRadioStop();
    // The vehicle's bit in its controlling driver's overhead-line masks from a
    // track's "overhead" value: negative no wire, 0 a wire not to be used,
    // positive a usable wire.
    void UpdateOverheadFlags(float value);
    // The destination sign from a timetable's texts (dynamic_object_driver.cpp):
    // the first material file found of second@type, second, destination@type,
    // destination, e:type and "nowhere" (an empty destination searched as
    // "nowhere") becomes the fourth skin. Vehicles with four skins keep theirs.
    void AssignDestination(const std::string &destination, const std::string &second);
    // Fault bits from the companion program: 1 main switch and overload relay,
    // 2 and 16 relay current thresholds out of reach, 4 fault flag, 8 brake
    // force parameters out of reach; clearing a bit restores exactly.
    void SetRemoteFaults(int bits);
    // Takes a load model once the load rises from 0 and drops it when the
    // load is 0; clears the load-status bits above the two lowest.
    void RefreshLoadModel();
    // Electrodynamic brake blending over the control-coupled vehicles
    // (dynamic_object_blending.cpp), with its log under "MEDLOGS/".
    void BlendBrakes(double frame_time);
    // The hose state of one end (true: coupler 0) and kind (true: brake) from
    // this vehicle's hose layout there and the facing neighbour's.
    void UpdateHoseState(bool front_end, bool brake);
    // Adds a distance to the physics' pending move, metres.
    void AddPendingDistance(double distance);
    // Drawing (dynamic_object_render.cpp). The model is shared by every
    // vehicle of its type: the per-vehicle states are written into it just
    // before this vehicle is drawn. d2: squared camera distance, m^2.
    void PrepareForRender(double d2);
    // Brings the couplers, hoses, cables, gangways and lamps back to off.
    void ResetRenderStates();
    // Lamp words of the consist's front and rear end of this vehicle; a
    // negative value leaves its word; a rear 98 asks for the tail signal the
    // vehicle has (64 or 34).
    void SetLightStates(int front, int rear);
    // The lamp word of coupler end 0 or 1; 0 without physics.
    int LightState(int end) const;

    // Animation callbacks (dynamic_object_animations.cpp); each does nothing
    // without its sub-model.
    void AnimateWheel(TAnim *anim);
    void AnimateDoorSlide(TAnim *anim);
    void AnimateDoorRotate(TAnim *anim);
    void AnimateDoorFold(TAnim *anim);
    void AnimateDoorPlug(TAnim *anim);
    void AnimateStepSlide(TAnim *anim);
    void AnimateStepRotate(TAnim *anim);
    void AnimateMirror(TAnim *anim);
    void AnimatePantograph(TAnim *anim);
    // The first record of an animation type in Animations.
    std::size_t FirstAnimationOf(int type) const;

    // Placement and geometry.
    glm::dvec3 Position{0.0};
    glm::dvec3 FrontEnd{0.0}; // end of coupler 0
    glm::dvec3 RearEnd{0.0};  // end of coupler 1
    glm::dvec3 Up{0.0, 1.0, 0.0};
    glm::dvec3 Direction{0.0, 0.0, 1.0}; // unit, from axle 1 to axle 0
    glm::dvec3 Side{1.0, 0.0, 0.0};
    // The coupler (0 front, 1 rear) through which the consist is walked
    // forward: 1 for a vehicle placed the normal way round, 0 for a reversed one.
    int Orientation = 1;
    ::TrackShape TrackShape{0.0, 1.0, 0.0, 0.0};
    TrackParameters TrackParams;
    std::array<TAxleTracker, 2> Axles; // axle 0 toward coupler 0
    int EventAxle = 0;
    float AxleSpacing = 0.0f; // metres
    glm::dvec3 Rotation{0.0}; // z: heading
    glm::dvec3 FrameMotion{0.0};
    std::array<double, 3> WheelAngleSteps{};
    glm::dmat4 ModelMatrix{0.0}; // vehicle axes to world axes
    double ScanDistance = 10000.0; // metres; 10000 = none within range
    float EnvironmentLight = 0.0f;
    std::array<double, 3> WheelAngles{}; // degrees
    std::array<glm::dvec3, 2> BogieRotation{}; // degrees
    glm::dvec3 ModelOffset{0.0};
    double AxleGapError = 0.0; // metres

    // Consist links and drivers.
    std::unique_ptr<TVehiclePhysics> Physics;
    std::array<TDynamicObject *, 2> Neighbours{nullptr, nullptr}; // not owned
    std::array<int, 2> NeighbourCoupler{2, 2};                    // 2 = no neighbour
    std::unique_ptr<TAutoDriver> Driver;
    TAutoDriver *ControllingDriver = nullptr; // not owned; null when none
    int OverheadBit = 0;
    TTrack *CurrentTrack = nullptr; // not owned
    bool OnTrack = true;
    // The physics' LightBitsFront, bound by LoadDefinition; the rear word is
    // a field of its own, so read both through LightState.
    int *LightStates = nullptr;
    std::array<int, 2> FittedLamps{0, 0};
    bool HeadlightsDimmed = false;
    std::string Name;
    std::string Destination = "none";
    std::string AssetPath;
    bool CabBound = false;
    // The user's vehicle has no engine of its own ("Dumb"): it keeps its AI driver.
    bool PlayerWithoutEngine = false;
    double NoSupplyTime = 0.0;
    double PantographRaiseStep = 0.0;

    // Appearance; models belong to the model cache.
    TModel3d *Model = nullptr;
    TModel3d *LoadModel = nullptr;
    TModel3d *InteriorModel = nullptr;
    // The cab's interior light, 0 off to 1 full; set by the driven cab every frame.
    float CabLightLevel = 0.0f;
    TModel3d *FurtherModel = nullptr;
    TModel3d *CabModel = nullptr; // drawn while the view is inside; may be Model itself
    float InteriorLightLevel = 0.0f; // multiplies InteriorLightColour for the interior models
    bool CameraInside = false;       // the view is in this vehicle's cab
    bool VisibleThisFrame = false;   // the opaque pass's frustum test, kept for the translucent pass
    std::array<int, 4> SkinMaterials{0, 0, 0, 0}; // the fourth doubles as the destination sign
    int SkinCount = 0;
    int SkinFlags = 0x30300030;
    std::array<float, 3> InteriorLightColour{0.9f * 255.0f / 255.0f, 0.9f * 216.0f / 255.0f, 0.9f * 176.0f / 255.0f};
    std::string SkinName;
    std::vector<TSection> Sections;
    bool SectionLightsOn = false;
    std::vector<TSectionLoad> SectionLoads;
    std::array<int, 9> AnimCounts{};
    int AnimCount = 0;
    std::vector<TAnim> Animations;
    std::unique_ptr<TSubModel *[]> AnimSubModels;
    // The pantographs in their order (the first is pantograph 1); the
    // pantograph animations point into it, so it is sized once at set-up.
    std::vector<TPantographShape> Pantographs;
    // The lower sound of pantograph 1 and 2 has played since it went down.
    std::array<bool, 2> PantographLoweredSounded{false, false};
    // A derailment reason already reported; 0 while none is.
    int ReportedDerailment = 0;
    std::array<TSubModel *, 2> Bogies{nullptr, nullptr};
    std::array<TSubModel *, 4> PendulumSubModels{};
    double PendulumAmplitude = 0.0;
    std::array<TSubModel *, 2> BufferLeft{};
    std::array<TSubModel *, 2> BufferRight{};
    int WarningHorn = 1;
    glm::dvec3 LoadOffset{0.0};
    std::array<double, 2> DoorShift{};
    std::array<double, 2> DoorStep{};
    std::array<double, 2> MirrorFold{};
    std::array<float, 2> DoorCloseTimer{};

    // Display switches and hoses.
    std::array<TCabButton, 2> CouplerSwitch;
    std::array<TCabButton, 2> ControlCableSwitch;
    std::array<TCabButton, 2> GangwaySwitch;
    std::array<TCabButton, lamp_switch::count> LampSwitches;
    std::array<TCouplerHoses, 2> BrakeHose;     // per end
    std::array<TCouplerHoses, 2> BrakeHoseAlt;
    std::array<TCouplerHoses, 2> SupplyHose;
    std::array<TCouplerHoses, 2> SupplyHoseAlt;
    std::array<std::uint8_t, 4> HoseStates{}; // brake end 0, supply end 0, brake end 1, supply end 1
    bool RenderStatesSet = false;

    // Sounds.
    powertrain_sounds PowertrainSounds;
    sound_source Converter;
    sound_source Compressor;
    sound_source SmallCompressor;
    sound_source Heater;
    sound_source PneumaticRelay;
    sound_source BrakeSound;
    sound_source BrakeAcc;
    bool BrakeAccFitted = false;
    sound_source Brake;
    sound_source Unbrake;
    sound_source BrakeCylinderInc;
    sound_source BrakeCylinderDec;
    sound_source Releaser;
    sound_source SlipperySound;
    sound_source Sand;
    sound_source StartJolt;
    float LastCylinderPressure = -1.0f; // bar; -1 before the first sound update
    float ReleaseRate = 0.0f;           // smoothed brake-cylinder pressure drop, bar/s
    bool StartJoltPlayed = false;       // since the vehicle last stood
    bool DoorLockState = false;         // the door speed lock as last seen
    std::array<coupler_sounds, 2> CouplerSounds;
    std::vector<pantograph_sounds> PantographSounds;
    std::vector<door_sounds> DoorSounds;
    std::array<sound_source, 3> Horns;
    std::vector<sound_source> BogieSounds;
    sound_source WheelFlat;
    sound_source Curve;
    sound_source Derail;
    sound_source Loading;
    sound_source Unloading;
    std::vector<wheel_clatter_entry> WheelClatter;

    // Rail joints and passenger exchange.
    double LastJointSpacing = 0.0;
    float PendingUnload = 0.0f;
    float PendingLoad = 0.0f;
    float ExchangeRateFactor = 1.0f;
    float ExchangeTimer = 0.0f;
    float LoadLevelOffset = 0.0f;

    SupplyParameters Supply;

    // Brake-blending log.
    std::array<double, 8> MedValues{};
    std::ofstream MedLog;
    double MedLogTime = 0.0;
    double MedLogIdle = 0.0;
    int MedLogCount = 0;

private:
    // Sections of the appearance file (dynamic_object_appearance.cpp).
    void read_models_section(cParser &parser, const std::string &skin, const std::string &file);
    void read_main_model(std::string name, const std::string &skin);
    void read_animation_counts(cParser &parser);
    void read_sounds_section(cParser &parser, const std::string &end_key);
    void read_locations_section(cParser &parser);
    void read_wheel_clatter(cParser &parser);
    void give_default_sounds();
    void place_sounds();
    // Animation set-up (dynamic_object_animations.cpp).
    void bind_animations(int type, const std::string &prefix);
    void bind_pantograph_part(int slot, const std::string &prefix, const std::string &file);
    void set_pantograph_factors(double a, double b, double c, double d);
    void set_wheel_groups(std::size_t first, int count);
    // The hose of one kind at one end shown by its state.
    void show_hose(int end, bool brake, int state);

    // Steps of Update: pantograph arms and their wire voltage; doors, steps and mirrors.
    void UpdatePantographs(double frame_time);
    void UpdateDoors(double frame_time);
    // Neighbours and NeighbourCoupler of one end; index 2 with no vehicle.
    void link(int end, TDynamicObject *other, int other_end);
    // Drops the link of one end on both layers, the coupling bits aside.
    void clear_link(int end);
};
