#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3d.h"
#include "physics/track_conditions.h"

class TBrake;
class TDriverHandle;
class TReservoir;
class TVehiclePhysics;
struct definition_load_context;

// Units inside the record: metres, seconds, kilograms, newtons, volts,
// amperes, ohms; speeds in km/h only where the name says so (Vmax, SpeedKmh);
// pressures in bar as the definition file gives them.

// Kind of a power supply (PowerSupplyKind).
namespace power_supply_kind {
constexpr int none = 0, Internal = 1, Transducer = 2, Generator = 3, Accu = 4, CurrentCollector = 5,
              PowerCable = 6, Heater = 7;
}

// Kind of the power carried (PowerKind).
namespace power_kind {
constexpr int none = 0, BioPower = 1, MechPower = 2, ElectricPower = 3, SteamPower = 4;
}

// Engine kind (EngineType).
namespace engine_kind {
constexpr int none = 0, Dumb = 1, WheelsDriven = 2, ElectricSeriesMotor = 3, ElectricInductionMotor = 4,
              DieselEngine = 5, SteamEngine = 6, DieselElectric = 7;
}

// The code tables under the names the definition format gives them.
namespace PowerSupplyKind = power_supply_kind;
namespace PowerKind = power_kind;
namespace EngineKind = engine_kind;

// Start modes of converter, compressor, pumps and blowers.
namespace start_mode {
constexpr int Manual = 0, Automatic = 1, Mixed = 2, Converter = 3, Battery = 4;
}

// Coupler kinds (CType).
namespace coupler_kind {
constexpr int none = 0, Articulated = 1, Bare = 2, Chain = 3, Screw = 4, Automatic = 5;
}

// Bits of TCouplerData::CouplingBits and AllowedFlag.
namespace coupling {
constexpr int mechanical = 1, brake_pipe = 2, control = 4, power = 8, main_pipe = 32, power2 = 64,
              permanent = 128;
}

// Train type bits (VehicleTypeBits) tested by type-dependent behaviour.
namespace train_type {
constexpr int ezt = 1, et41 = 2, et42 = 4, pseudodiesel = 8, et22 = 16, sn61 = 32, ep05 = 64, et40 = 128,
              e181 = 256, dmu = 512;
}

// Bits of DamageFlags; 255 means wrecked.
namespace damage {
constexpr int thin_wheel = 1, wheel_wear = 2, bearing = 4, coupler_broken = 8, ventilator = 16, engine = 32,
              axle_broken = 64, derailed = 128, wrecked = 255;
}

// Collector part of a CurrentCollector supply.
struct TCurrentCollector {
    int CollectorsNo = 0;
    double MinH = 0.0;
    double MaxH = 0.0;
    double CSW = 0.0;
    double MaxVoltage = 0.0; // the collector's own limit, apart from the record's
    double MinV = 0.0;
    double InsetV = 0.0;
    double MinPress = 0.0;
    double MaxPress = 0.0;
    bool OverVoltProt = false;
};

// One power supply of a vehicle. Only the parameters of the present SourceType
// mean anything; each kind keeps its own fields, so test SourceType first.
struct TPowerSupplyData {
    double MaxVoltage = 0.0;
    double MaxCurrent = 0.0;
    double IntR = 0.001; // internal resistance, ohm
    int SourceType = power_supply_kind::none;
    int PowerType = power_kind::none;       // none and Internal
    double TransducerInputV = 0.0;          // Transducer
    int GeneratorEngine = engine_kind::none; // Generator
    double Cap = 0.0;                        // Accu
    int RS = power_supply_kind::none;        // Accu: kind of the recharging supply
    TCurrentCollector CollectorParameters;  // CurrentCollector
    int PowerTrans = power_kind::none;       // PowerCable
    double SteamPress = 0.0;                 // PowerCable
};

// One coupler. Parameters first (from the definition file), then the state
// the coupler operations keep.
struct TCouplerData {
    double kB = 1.0; // buffer stiffness, N/m
    double kC = 1.0; // coupler stiffness, N/m
    double beta = 0.0;
    double DmaxB = 0.1;
    double FmaxB = 1000.0;
    double DmaxC = 0.1;
    double FmaxC = 1000.0;
    int CType = coupler_kind::none;
    int CouplingBits = 0;
    int AllowedFlag = coupling::mechanical | coupling::brake_pipe;

    std::uint8_t FirstCoupled = 0;
    double Gap = 0.0; // m, negative while the buffers are compressed
    TVehiclePhysics *Neighbour = nullptr; // not owned; UnlinkNeighbours clears it before either side goes away
    int NeighbourSide = 0;
    double CouplerForceN = 0.0;
    double Deformation = 0.0;
    std::uint8_t CollisionPending = 0;
    double LineCurrent = 0.0;
    double LineVoltage = 0.0;
    std::uint8_t OwnCollectorFeeds = 0;
    int CouplerSounds = 0; // 1 loud, 2 stretch, 4 buffer clash
};

struct RListRow {
    int ControllerPosition = 0;
    double Resistance = 0.0;
    int CircuitCount = 0;
    int SeriesCount = 0;
    bool CurrentControlled = false;
    int ForcedShuntStep = 0;
};

struct MotorParamRow {
    double TorqueGain = 0.0;
    double TorqueSaturation = 0.0;
    double TorqueOffset = 0.0;
    double EmfGain = 0.0;
    double EmfSaturation = 0.0;
    double EmfOffset = 0.0;
    bool CurrentControlled = false;
};

struct ShuntThresholdRow {
    double StepUpLevel = 0.0;
    double StepDownLevel = 0.0;
};

struct ListRow4 {
    double Column1 = 0.0;
    double Column2 = 0.0;
    double Column3 = 0.0;
    double Column4 = 0.0;
};

// Row of the train brake position table; a default row is pneumatic.
struct BrakePositionRow {
    double Value1 = 0.0;
    double Value2 = 0.0;
    double Value3 = 0.0;
    int RowBrakeSystem = 1; // 1 Pneumatic, 2 ElectroPneumatic, 0 other
};

struct TLoadAccepted {
    std::string Name; // lower case
    float LoadMinOffset = 0.0f;
};

struct TMotorBlower {
    int MotorBlowersStart = start_mode::Manual;
    bool Switch = false;
    bool OffSwitch = false;
    bool Running = false;
    float MotorBlowersSpeed = 0.0f;
    float Revolutions = 0.0f;
};

// Element indices of TVehiclePhysics::InductionConstants that the definition
// file sets; 6 and 12 are not read from the file.
namespace induction_constant {
constexpr int dfic = 0, dfmax = 1, p = 2, cfu = 3, cim = 4, icif = 5, Uzmax = 7, Uzh = 8, DU = 9, I0 = 10,
              fcfu = 11, F0 = 13, a1 = 14, Pmax = 15, Fh = 16, Ph = 17, Vh0 = 18, Vh1 = 19, Imax = 20,
              abed = 21, edep = 22;
}

// Element indices of TVehiclePhysics::InductionState, the induction drive's
// state values.
namespace induction_state {
constexpr int FMaxAvail = 0, ForceDemand = 1, ForceRatio = 2, SlipFrequency = 3, StatorFrequency = 4,
              StatorVoltage = 5, FluxFactor = 6, TorqueCurrent = 7, PhaseCurrent = 8, InductionTorque = 9,
              RealizedForce = 10, SupplyCurrent = 11, MechanicalPower = 12, ElectricalPower = 13,
              Efficiency = 14, MaxStatorFrequency = 15, AvailableStatorVoltage = 16, PowerLimit = 17,
              ForceSetpoint = 18, SpeedForceLimit = 19, SpeedControlTimer = 20, SpeedControlPosition = 21,
              FrequencyTableValue = 22;
}

// Labels of the induction-motor debug view: row i pairs label i of the first
// list and element i of InductionConstants with label i of the second list and
// element i of InductionState. The rows go by element, not by key: as the file
// leaves elements 6 and 12 unset, a constants label from row 6 on names the key
// of a later element (one on, two on from row 11). Only the view reads them.
extern const std::array<const char *, 21> induction_constant_labels;
extern const std::array<const char *, 21> induction_state_labels;

// Result code of the last definition load: 666 while a load cannot open its
// file or its "Power:" section is inconsistent, 0 for a good load. Read by the
// vehicle layer after a failed load.
extern int definition_conversion_error;
// Tests only.
void reset_definition_conversion_error();

// The physics and equipment model of one vehicle. The fields are the interface:
// the vehicle, cab, AI driver, events, scripting and user interface read and
// write them directly. Parameter fields carry the names of their definition
// file keys. The brake parts stay null until ValidateParameters creates them.
class TVehiclePhysics {
public:
    // initial_speed_kmh is signed like Velocity; cab is 1, -1 or 0 (none).
    TVehiclePhysics(double initial_speed_kmh, std::string type_name, std::string vehicle_name, int cab);
    // A copy would share the brake parts and keep the neighbours' raw pointers
    // to the original.
    TVehiclePhysics(const TVehiclePhysics &) = delete;
    TVehiclePhysics &operator=(const TVehiclePhysics &) = delete;

    // --- identity
    std::string DefinitionName;
    // The file LoadDefinitionFile read, named in validation messages; empty
    // for a record filled in code.
    std::string DefinitionPath;
    std::string Name;
    int Category = 1; // bits: 1 train, 2 road, 4 ship, 8 airplane
    int VehicleTypeBits = 0;
    int EngineType = engine_kind::none;

    // --- "Param."
    double M = 0.0;    // kg
    double Mred = 0.0; // reduced mass of rotating parts, kg
    double Vmax = -1.0; // km/h
    double PWR = 0.0;
    int SandCap = 0;
    double HeatingP = 0.0;
    double LightP = 0.0;

    // --- "Load:"
    std::vector<TLoadAccepted> LoadAccepted;
    float MaxLoad = 0.0f;
    std::string LoadQ;
    double OverLoadFactor = 0.0;
    float LoadSpeed = 0.0f;
    float UnLoadSpeed = 0.0f;

    // --- "Dimensions:"
    double L = 0.0;
    double H = 0.0;
    double W = 0.0;
    double Cx = 0.0;
    float Floor = 0.96f;

    // --- "Wheels:"
    float D = 1.0f; // m
    float Dl = 0.9f;
    float Dt = 0.9f;
    float Tw = 1.435f; // gauge, m
    double WheelsAIM = 0.0;
    std::string Axle;
    int PoweredAxles = 0;
    int Axles = 0;
    bool BearingType = true; // roller bearings
    double Ad = 0.0;
    double Bd = 0.0;

    // --- "Brake:"
    std::string BrakeValve;
    int BrakeValveType = 0;
    int BrakeValveFamily = 0;
    int NBpA = 0;
    double MBF = 0.0;
    int BrakeValveSize = 0;
    double TBF = 0.0; // N
    double MaxBP = 0.0;
    int BCN = 0;
    double MaxLBP = 0.0;
    double TareMaxBP = 0.0;
    double MedMaxBP = 0.0;
    double MaxASBP = 0.0;
    double BCR = 0.0; // cylinder radius, m
    double BCD = 0.0; // cylinder stroke, m
    double BCM = 0.0;
    double BCMlo = 0.0;
    double BCMHi = 0.0;
    double BCS = 0.0;
    double BSA = 0.0;
    double BRE = 0.0;
    int BM = 0; // friction material code
    double BVV = 0.0; // auxiliary reservoir, l
    double RM = 1.0;
    double RV = 55.0;
    double BrakeCylinderArea = 0.0;
    double BrakeCylinderVolume = 0.0;
    int BrakeLoadStage = 0; // 0 none, 1 empty, 2 medium, 3 loaded
    double HiPP = 0.0;
    double LoPP = 0.0;
    double HiPPNominal = 0.0;
    double PPDifference = 0.0;
    double Vv = 0.0; // main reservoir volume
    double MinCP = 0.0;
    double MaxCP = 0.0;
    double CompressorSpeed = 0.0;
    int CompressorPower = 1;
    double AirLeakRate = 0.01;

    // --- "Cntrl."
    int BrakeSystem = 0; // 1 Pneumatic, 2 ElectroPneumatic
    int BCPN = 0;
    double BDelay1 = 0.0;
    double BDelay2 = 0.0;
    double BDelay3 = 0.0;
    double BDelay4 = 0.0;
    int BrakeDelays = 0;
    int BrakeOpModes = 0;
    int BrakeHandle = 0;
    int LocBrakeHandle = 0;
    double MaxBPMass = 1.0; // kg
    int ASB = 0;
    int LocalBrake = 0;
    bool ManualBrake = false;
    int DynamicBrake = 0;
    int DBAM = 2;
    int MCPN = 0;
    int SCPN = 0;
    int SCIM = 0;
    int AutoRelay = 0;
    bool CoupledCtrl = false;
    bool ScndS = false;
    double IniCDelay = 0.0;
    double SCDelay = 0.0;
    double SCDDelay = 0.0;
    bool FSCircuit = false;
    double SBD = 0.0;
    double SpeedCtrlDelay = 2.0;
    int ConverterStart = start_mode::Manual;
    float ConverterStartDelay = 0.0f;
    int CompressorStart = start_mode::Manual;
    int FuelStart = start_mode::Manual;
    int OilStart = start_mode::Manual;
    int WaterStart = start_mode::Manual;

    // --- "Blending:"
    double MED_Vmax = 0.0;
    double MED_Vmin = 0.0;
    double MED_Vref = 0.0;
    double MED_amax = 9.81;
    bool MED_EPVC = false;
    bool MED_Ncor = false;

    // --- "Doors:" (control codes: 0 Passenger, 1 DriverCtrl, 2 AutomaticCtrl, 3 Conductor, 4 Mixed)
    int OpenCtrl = 0;
    int CloseCtrl = 0;
    double DoorStayOpen = 0.0;
    double OpenSpeed = 1.0;
    double CloseSpeed = 1.0;
    float DoorCloseDelay = 0.0f;
    double DoorMaxShiftL = 0.5;
    double DoorMaxShiftR = 0.5;
    double DoorMaxShiftPlug = 0.1;
    int DoorOpenMethod = 2; // 1 Shift, 3 Fold, 4 Plug
    bool DoorClosureWarning = false;
    bool DoorClosureWarningAuto = false;
    bool DoorBlocked = false;
    double PlatformSpeed = 0.5;
    double PlatformMaxShift = 0.0;
    double MirrorMaxShift = 90.0;
    int PlatformOpenMethod = 2;

    // --- "Security:"
    int AwareSystem = 0; // bits: 1 vigilance device, 2 cab signalling
    double AwareDelay = -1.0;
    double AwareMinSpeed = 0.0; // km/h; the constructor sets 0.1 x Vmax
    double SoundSignalDelay = -1.0;
    double EmergencyBrakeDelay = -1.0;
    bool RadioStop = false;

    // --- "Power:", "Clima:", "Light:"
    TPowerSupplyData EnginePower;
    TPowerSupplyData SystemPower;
    TPowerSupplyData Heating;
    TPowerSupplyData AlterHeating;
    TPowerSupplyData Light;
    TPowerSupplyData AlterLight;
    double Volt = 0.0;
    double LMaxVoltage = 0.0;
    float NominalLightVoltage = 0.0f;

    // --- "Engine:"
    int TransFirst = 0;
    int TransSecond = 0;
    double TransRatio = 1.0;
    double Ftmax = 0.0; // N
    double WindingRes = 0.0;
    double EngineNmax = 0.0; // rev/s
    double nmin = 0.0;       // rev/s
    double nmax_cutoff = 0.0;
    double EngineAIM = 1.0;
    double EUS = 0.5;
    double EDS = 0.9;
    double ShuntMode = 0.0;
    std::uint16_t ShuntModeOn = 0;
    bool IsTC = false;
    double TC_TMMax = 2.0;
    double TC_CP = 0.85;
    double TC_LT = 3000.0;
    double TC_LR = 1.0;
    double TC_ULR = 1.0;
    double TC_FRI = 1.0;
    double TC_FRD = 1.0;
    double TC_TII = 4.5;
    double TC_TIO = 0.0;
    double TC_TOO = 0.0;
    double TC_LS = 1.0;
    double TC_ULS = 1.0;
    bool IsRetarder = false;
    int R_Place = 0;
    double R_TII = 1.0;
    double R_MT = 1.0;
    double R_MP = 1.0;
    double R_FRI = 1.0;
    double R_FRD = 1.0;
    double R_MinVel = 1.0;
    bool Flat = false;
    double Vhyp = 1.0; // m/s
    double Vadd = 1.0; // m/s
    double Cr = 1.0;
    int RelayType = 0;
    double HeatingRPM = 0.0;
    bool eimclf = false;
    float OilMinPressure = 0.0f;
    float OilMaxPressure = 0.65f;
    double HeatKW = 0.35;
    double HeatKV = 0.6;
    double HeatKFE = 1.0;
    double HeatKFS = 80.0;
    double HeatKFO = 25.0;
    double HeatKFO2 = 25.0;
    float WaterMinTemperature = -1.0f;
    float WaterMaxTemperature = -1.0f;
    float WaterFlowTemperature = -1.0f;
    float WaterCoolingTemperature = -1.0f;
    bool WaterShutters = false;
    bool WaterAuxCircuit = false;
    float WaterAuxMinTemperature = -1.0f;
    float WaterAuxMaxTemperature = -1.0f;
    float WaterAuxCoolingTemperature = -1.0f;
    bool WaterAuxShutters = false;
    float OilMinTemperature = -1.0f;
    float OilMaxTemperature = -1.0f;
    double WaterCoolingFanSpeed = 0.075;
    float HeaterMinTemperature = -1.0f;
    float HeaterMaxTemperature = -1.0f;

    // Induction-motor constants: one block, the named accessors below view it.
    std::array<double, 26> InductionConstants{};
    std::array<double, 26> InductionState{};
    double &dfic() { return InductionConstants[induction_constant::dfic]; }
    double &dfmax() { return InductionConstants[induction_constant::dfmax]; }
    double &p() { return InductionConstants[induction_constant::p]; }
    double &cfu() { return InductionConstants[induction_constant::cfu]; }
    double &cim() { return InductionConstants[induction_constant::cim]; }
    double &icif() { return InductionConstants[induction_constant::icif]; }
    double &Uzmax() { return InductionConstants[induction_constant::Uzmax]; }
    double &Uzh() { return InductionConstants[induction_constant::Uzh]; }
    double &DU() { return InductionConstants[induction_constant::DU]; }
    double &I0() { return InductionConstants[induction_constant::I0]; }
    double &fcfu() { return InductionConstants[induction_constant::fcfu]; }
    double &F0() { return InductionConstants[induction_constant::F0]; }
    double &a1() { return InductionConstants[induction_constant::a1]; }
    double &Pmax() { return InductionConstants[induction_constant::Pmax]; }
    double &Fh() { return InductionConstants[induction_constant::Fh]; }
    double &Ph() { return InductionConstants[induction_constant::Ph]; }
    double &Vh0() { return InductionConstants[induction_constant::Vh0]; }
    double &Vh1() { return InductionConstants[induction_constant::Vh1]; }
    double &Imax() { return InductionConstants[induction_constant::Imax]; }
    double &abed() { return InductionConstants[induction_constant::abed]; }
    double &edep() { return InductionConstants[induction_constant::edep]; }
    double dfic() const { return InductionConstants[induction_constant::dfic]; }
    double dfmax() const { return InductionConstants[induction_constant::dfmax]; }
    double p() const { return InductionConstants[induction_constant::p]; }
    double cfu() const { return InductionConstants[induction_constant::cfu]; }
    double cim() const { return InductionConstants[induction_constant::cim]; }
    double icif() const { return InductionConstants[induction_constant::icif]; }
    double Uzmax() const { return InductionConstants[induction_constant::Uzmax]; }
    double Uzh() const { return InductionConstants[induction_constant::Uzh]; }
    double DU() const { return InductionConstants[induction_constant::DU]; }
    double I0() const { return InductionConstants[induction_constant::I0]; }
    double fcfu() const { return InductionConstants[induction_constant::fcfu]; }
    double F0() const { return InductionConstants[induction_constant::F0]; }
    double a1() const { return InductionConstants[induction_constant::a1]; }
    double Pmax() const { return InductionConstants[induction_constant::Pmax]; }
    double Fh() const { return InductionConstants[induction_constant::Fh]; }
    double Ph() const { return InductionConstants[induction_constant::Ph]; }
    double Vh0() const { return InductionConstants[induction_constant::Vh0]; }
    double Vh1() const { return InductionConstants[induction_constant::Vh1]; }
    double Imax() const { return InductionConstants[induction_constant::Imax]; }
    double abed() const { return InductionConstants[induction_constant::abed]; }
    double edep() const { return InductionConstants[induction_constant::edep]; }
    // Induction drive state: one block as well, viewed by name.
    double &FMaxAvail() { return InductionState[induction_state::FMaxAvail]; }
    double &ForceDemand() { return InductionState[induction_state::ForceDemand]; }
    double &ForceRatio() { return InductionState[induction_state::ForceRatio]; }
    double &SlipFrequency() { return InductionState[induction_state::SlipFrequency]; }
    double &StatorFrequency() { return InductionState[induction_state::StatorFrequency]; }
    double &StatorVoltage() { return InductionState[induction_state::StatorVoltage]; }
    double &FluxFactor() { return InductionState[induction_state::FluxFactor]; }
    double &TorqueCurrent() { return InductionState[induction_state::TorqueCurrent]; }
    double &PhaseCurrent() { return InductionState[induction_state::PhaseCurrent]; }
    double &InductionTorque() { return InductionState[induction_state::InductionTorque]; }
    double &RealizedForce() { return InductionState[induction_state::RealizedForce]; }
    double &SupplyCurrent() { return InductionState[induction_state::SupplyCurrent]; }
    double &MechanicalPower() { return InductionState[induction_state::MechanicalPower]; }
    double &ElectricalPower() { return InductionState[induction_state::ElectricalPower]; }
    double &Efficiency() { return InductionState[induction_state::Efficiency]; }
    double &MaxStatorFrequency() { return InductionState[induction_state::MaxStatorFrequency]; }
    double &AvailableStatorVoltage() { return InductionState[induction_state::AvailableStatorVoltage]; }
    double &PowerLimit() { return InductionState[induction_state::PowerLimit]; }
    double &ForceSetpoint() { return InductionState[induction_state::ForceSetpoint]; }
    double &SpeedForceLimit() { return InductionState[induction_state::SpeedForceLimit]; }
    double &SpeedControlTimer() { return InductionState[induction_state::SpeedControlTimer]; }
    double &SpeedControlPosition() { return InductionState[induction_state::SpeedControlPosition]; }
    double &FrequencyTableValue() { return InductionState[induction_state::FrequencyTableValue]; }
    double FMaxAvail() const { return InductionState[induction_state::FMaxAvail]; }
    double ForceDemand() const { return InductionState[induction_state::ForceDemand]; }
    double ForceRatio() const { return InductionState[induction_state::ForceRatio]; }
    double SlipFrequency() const { return InductionState[induction_state::SlipFrequency]; }
    double StatorFrequency() const { return InductionState[induction_state::StatorFrequency]; }
    double StatorVoltage() const { return InductionState[induction_state::StatorVoltage]; }
    double FluxFactor() const { return InductionState[induction_state::FluxFactor]; }
    double TorqueCurrent() const { return InductionState[induction_state::TorqueCurrent]; }
    double PhaseCurrent() const { return InductionState[induction_state::PhaseCurrent]; }
    double InductionTorque() const { return InductionState[induction_state::InductionTorque]; }
    double RealizedForce() const { return InductionState[induction_state::RealizedForce]; }
    double SupplyCurrent() const { return InductionState[induction_state::SupplyCurrent]; }
    double MechanicalPower() const { return InductionState[induction_state::MechanicalPower]; }
    double ElectricalPower() const { return InductionState[induction_state::ElectricalPower]; }
    double Efficiency() const { return InductionState[induction_state::Efficiency]; }
    double MaxStatorFrequency() const { return InductionState[induction_state::MaxStatorFrequency]; }
    double AvailableStatorVoltage() const { return InductionState[induction_state::AvailableStatorVoltage]; }
    double PowerLimit() const { return InductionState[induction_state::PowerLimit]; }
    double ForceSetpoint() const { return InductionState[induction_state::ForceSetpoint]; }
    double SpeedForceLimit() const { return InductionState[induction_state::SpeedForceLimit]; }
    double SpeedControlTimer() const { return InductionState[induction_state::SpeedControlTimer]; }
    double SpeedControlPosition() const { return InductionState[induction_state::SpeedControlPosition]; }
    double FrequencyTableValue() const { return InductionState[induction_state::FrequencyTableValue]; }

    // --- "MotorParamTable:"
    double minVelfullengage = 0.0;
    double engageDia = 0.5;
    double engageMaxForce = 6000.0;
    double engagefriction = 0.5;

    // --- "Circuit:"
    double CircuitRes = 0.0;
    int IminLo = 0;
    int IminHi = 0;
    int ImaxLo = 0;
    int ImaxHi = 0;
    double TUHEX_Sum = 750.0;
    double TUHEX_Diff = 10.0;
    double TUHEX_MinIw = 60.0;
    double TUHEX_MaxIw = 400.0;

    // --- "RList:", "DList:", "ffList:", "LightsList:" headers
    int RListSize = 0; // the headers' "Size", not a count of rows read
    int RVent = 0;
    double RVentnmax = 1.0; // rev/s
    double RVentCutOff = 0.0;
    double RVentMinI = 50.0;
    double RVentSpeed = 0.5;
    double DynBrakeRes = 5.8;
    double Mmax = 1.0;
    double nMmax = 1.0;
    double Mnmax = 2.0;
    double DListNmax = 2.0;
    double nominalfill = 0.0;
    double Mstand = 0.0;
    int LightsListSize = 0;
    bool Wrap = false;
    int Default = 1;

    // --- "TurboPos:", "Switches:"
    int TurboPos = 0;
    std::string Pantograph; // lower case
    std::string Converter;
    std::string MotorConnectors;

    // --- tables of the list sections
    std::array<RListRow, 65> RListTable{};
    std::array<MotorParamRow, 11> MotorParamTable{};
    std::array<ShuntThresholdRow, 8> ShuntThresholdTable{};
    std::array<ListRow4, 33> FFListTable{};
    std::array<ListRow4, 33> WWListTable{};
    std::array<int, 17> LightsPosFront{};
    std::array<int, 17> LightsPosRear{};
    // operator[] adds a default (pneumatic) row for an absent position.
    std::map<int, BrakePositionRow> BrakePositionTable;

    // --- motion, forces and running conditions
    double Velocity = 0.0; // m/s, signed, positive towards the front
    double SpeedKmh = 0.0;
    double Acceleration = 0.0;
    double AccelerationFromVelocity = 0.0;
    double LateralAcceleration = 0.0;
    double VerticalAcceleration = 0.0;
    double StepDistance = 0.0;
    double Odometer = 0.0; // km
    Vector3D Location;
    Vector3D RotationDelta;
    double PendingShift = 0.0;
    double TotalMass = 0.0;
    double Weight = 0.0;
    double AirDragCoefficient = 0.0;
    double RollingResistance = 0.0;
    double StartingResistance = 0.0;
    double BearingLoss = 0.0;
    double DriveForce = 0.0;
    double ResistanceForce = 0.0;
    double BrakeForce = 0.0;
    double TotalForce = 0.0;
    bool WheelSlip = false;
    double WheelRevs = 0.0;
    double WheelFlatDepth = 0.0;
    double PendulumAngle = 0.0; // radians, the swing of a pendulum-suspended body; drawn by the vehicle
    int DamageFlags = 0;
    int DerailCause = 0;
    double DerailTilt = 0.0;
    double DerailSink = 0.0;
    std::uint8_t StateChanged = 0;
    int SoundEvents = 0;
    std::uint8_t AlarmChain = 0;
    bool PhysicsActive = true;
    TrackShape RunningShape;
    TrackParameters RunningTrack;
    SupplyParameters RunningSupply;
    double MotorSupplyVoltage = 0.0;
    double TotalCurrent = 0.0;
    double AuxiliaryCurrent = 0.0;
    std::array<double, 2> CollectorVoltage{};

    // --- traction equipment state
    double EngineRevs = 0.0;                       // rev/s
    double EngineAngle = 1.5707963267948966;       // rad, in [0, 2 pi)
    double MotorCurrent = 0.0;                     // one motor circuit
    double MotorTorque = 0.0;                      // one motor
    double WheelTorque = 0.0;
    double AxleForce = 0.0; // one powered axle
    double TractionForce = 0.0;
    double PowerOutput = 0.0; // kW
    double VentilatorRevs = 0.0;
    std::array<float, 2> FanRevs{};       // main, auxiliary
    std::array<float, 2> FanTargetRevs{}; // main, auxiliary
    bool TractionCircuitClosed = false;
    double OvercurrentTimer = 0.0;
    bool MotorConnectorsOpen = false;
    double PushForce = 0.0;
    double PushTimer = 0.0;
    int PushEffort = 0;
    double DriveControlLevel = 0.0; // diesel injection level, or the induction drive's force ramp
    bool ConverterBlocked = false;
    double ConverterStartTimer = 0.0;

    // --- combustion engine, transmission and thermal state
    bool EngineStarting = false;
    bool EngineStarter = false;
    double EngineTorque = 0.0;
    double ShaftRevs = 0.0;
    double ClutchSlip = 0.0;
    double ClutchInputRevs = 0.0;
    double ClutchOutputRevs = 0.0;
    double Clutch = 0.0;       // 0..1
    double ClutchTarget = 0.0; // 0..1
    int GearShift = 0;         // +1, -1, 0
    double ConverterFill = 0.0;
    double ConverterInputTorque = 0.0;
    double ConverterOutputTorque = 0.0;
    double TorqueRatio = 1.0;
    bool WaterHeaterDamaged = false;
    float OilPressure = 0.0f;
    float OilPressureTarget = 0.0f;
    float OilPressureFactor = 1.0f;
    float AirTemperature = 15.0f; // degrees Celsius, as all temperatures
    float EngineTemperature = 50.0f;
    float OilTemperature = 45.0f;
    float WaterMeanTemperature = 50.0f;
    float WaterTemperature = 50.0f;
    float AuxWaterMeanTemperature = 40.0f;
    float AuxWaterTemperature = 40.0f;
    float WaterGaugeTemperature = 50.0f;
    float AuxWaterGaugeTemperature = 40.0f;
    bool WaterTooCold = false;
    bool WaterTooHot = false;
    bool AuxWaterTooCold = false;
    bool AuxWaterTooHot = false;
    bool OilTooCold = false;
    bool OilTooHot = false;
    bool TemperatureAlarm = false;
    bool ThermostatOpen = false;
    bool WaterFanRunning = false;
    bool AuxWaterFanRunning = false;
    bool WaterShuttersOpen = false;
    bool AuxWaterShuttersOpen = false;
    int LightBitsFront = 0;
    int LightBitsRear = 0;

    // --- driver controls and control state
    int MainControllerStep = 0;
    int SecondControllerStep = 0;
    int ReverserPosition = 0;
    int OccupiedCab = 0;
    int ActivatedCab = 0;
    int DriveDirection = 0;
    int LightsPosition = 0;
    double TrainBrakeHandle = -2.0;
    int BrakeStep = -2;
    double TrainBrakeLevel = 0.0;
    BrakePositionRow CurrentBrakeRow;
    double LocalBrakeLevel = 0.0;
    bool LocalBrakeOperated = false;
    int ManualBrakeStep = 0;
    bool EmergencyBrake = false;
    bool EmergencyBrakeEnabled = true;
    int BrakeDelayMode = 0; // bits 1 G, 2 P, 4 R, 8 Mg
    int EN57BrakeMode = 0;
    bool DynamicBrakeActive = false;
    int RelayStartCurrent = 0;
    int OverloadCurrent = 0;
    int ResistorStep = 0;
    int ShuntStep = 0;
    bool RelayHold = false;
    double RelayTimer = 0.0;
    bool AutoRelayOn = false;
    bool ShuntModeSelected = false;

    // --- switches, relays and auxiliaries
    bool BatteryOn = false;
    bool EPBrakeControl = true;
    bool MainSwitchClosed = false;
    bool EngineStartRequest = false;
    double MainSwitchTimer = 0.0;
    bool UnderVoltageRelayOk = true;
    bool OverVoltageRelayOk = true;
    bool OverloadTripped = false;
    bool ResistorsInCircuit = false;
    int RemoteFaults = 0;
    bool RemoteFaultFlag = false; // a control fault the companion program set (remote bit 4)
    bool ConverterSwitch = false;
    bool ConverterAllowed = true;
    bool ConverterRunning = false;
    bool CompressorSwitch = false;
    bool CompressorAllowed = true;
    bool CompressorRunning = false;
    bool FuelPumpSwitch = false;
    bool FuelPumpOffSwitch = false;
    bool FuelPumpRunning = false;
    bool OilPumpSwitch = false;
    bool OilPumpOffSwitch = false;
    bool OilPumpRunning = false;
    bool WaterPumpSwitch = false;
    bool WaterPumpOffSwitch = false;
    bool WaterPumpRunning = false;
    bool WaterPumpBreaker = true;
    bool WaterHeaterBreaker = true;
    bool WaterHeaterSwitch = false;
    bool WaterHeaterRunning = false;
    bool WaterCircuitsLink = false;
    std::array<TMotorBlower, 2> MotorBlowers{}; // 0 front, 1 rear
    bool SandingOn = false;
    double SandLeft = 0.0;
    double AntiSlipTimer = 0.0;
    bool DepartureSignal = false;
    bool TrainHeatingOn = false; // the heating line (coupling bit 64) carries power only while set
    bool FrontPantographRaised = false;
    bool RearPantographRaised = false;
    int FrontPantographLowering = 0;
    int RearPantographLowering = 0;
    int PantographSwap = 1;

    // Switches a cab shows and sets that no physics step reads yet.
    bool RadioOn = false;
    bool ConverterLocalSwitch = false;
    bool CompressorLocalSwitch = false;
    bool BrakingIndicator = false; // the multiple unit's braking indicator
    int BrakeOpMode = 0;           // one bit of BrakeOpModes
    double ShuntModePower = 0.0;
    bool TruckHunting = false; // the bogies hunt: the cab sways and the hunting noise plays
    bool ConverterOverload = false; // the converter's overload relay has tripped
    // --- brake state besides the handles
    std::shared_ptr<TBrake> Brake;
    std::shared_ptr<TDriverHandle> TrainHandle;
    std::shared_ptr<TDriverHandle> LocalHandle;
    std::shared_ptr<TReservoir> BrakePipe;
    std::shared_ptr<TReservoir> FeedPipe;
    double PipeVolumeFactor = 0.0;
    double PipePressure = 0.0;
    double FeedPipePressure = 0.0;
    double MainReservoirAir = 0.0;
    double MainReservoirPressure = 0.0;
    double BrakeCylinderPressure = 0.0;
    double AuxReservoirPressure = 0.0;
    double PipeStartPressure = 0.0;
    double HandlePipePressure = 0.0;
    double HandleFlow = 0.0;
    double LocalHandleFlow = 0.0;
    double LocalBrakePressure = 0.0;
    double HandlePressureOffset = 0.0;
    double VehicleLocalBrakeLevel = 0.0;
    bool CompressorCutOut = false;
    double PantPressure = 0.0;
    double PantVolume = 0.48;
    bool PantCompressorRunning = false;
    bool PantCompressorValve = true;
    bool PantPressureSwitch = false;
    double BrakeRodForce = 0.0;
    double BrakeBlockForce = 0.0;
    bool SecurityEmergency = false;
    // Outputs of the consist's electrodynamic brake blending, written by the
    // vehicle on every control-coupled vehicle; no physics step reads them yet.
    bool BrakeHold = false;            // the standing train is held by its brakes
    bool BrakeHoldRelease = false;     // the hold may let go
    double EDBrakeDemand = 0.0;        // electrodynamic share of the demand, 0..1
    double PneumaticBrakeDemand = 0.0; // pneumatic brake ratio, 0..1
    double NoEDBrakeTimer = 0.0;       // s since the consist last braked electrically

    // --- security system
    int SecurityState = 0;
    double SecurityTimer = 0.0;
    double VigilanceTimer = 0.0;
    double CabSignalTimer = 0.0;
    double VigilanceWarningTimer = 0.0;
    double CabSignalWarningTimer = 0.0;
    double RadioStopTimer = 0.0;
    int WarningSignal = 0; // horn bits: 1 low horn, 2 high horn, 4 whistle
    std::array<int, 2> CabSignalSpeed{-1, -1};

    // --- doors
    bool LeftDoorsOpen = false;
    bool RightDoorsOpen = false;
    double LeftDoorsStayTimer = -1.0;
    double RightDoorsStayTimer = -1.0;
    bool DoorLockEnabled = true;

    // --- load
    std::string CargoName;
    float LoadAmount = 0.0f;
    float CargoOffset = 0.0f;
    int LoadingState = 0; // 1 loading, 2 unloading, 4 finished or idle

    // --- commands
    std::string PendingCommand;
    double PendingValue1 = 0.0;
    double PendingValue2 = 0.0;
    int PendingMask = coupling::control;
    Vector3D PendingLocation;
    std::string LastCommand;
    double CommandTimer = 0.0;

    // --- couplers, 0 front (cab 1 side), 1 rear
    std::array<TCouplerData, 2> Couplers{};

    // --- definition file (physics/definition_reader.cpp)
    // Reads directory + DefinitionName + ".fiz"; the caller's directory ends in "/".
    bool LoadDefinitionFile(const std::string &directory);
    // Each section reader takes the whole line, keyword included.
    void ReadParamSection(const std::string &line, definition_load_context &context);
    void ReadLoadSection(const std::string &line, definition_load_context &context);
    void ReadDimensionsSection(const std::string &line, definition_load_context &context);
    void ReadWheelsSection(const std::string &line, definition_load_context &context);
    void ReadBrakeSection(const std::string &line, definition_load_context &context);
    void ReadDoorsSection(const std::string &line, definition_load_context &context);
    // side: 0 or 1 for one coupler; -1 reads coupler 0 and copies it to coupler 1.
    void ReadCouplerSection(const std::string &line, int side, definition_load_context &context);
    void ReadControlSection(const std::string &line, definition_load_context &context);
    void ReadBlendingSection(const std::string &line, definition_load_context &context);
    void ReadSecuritySection(const std::string &line, definition_load_context &context);
    void ReadTurboPosSection(const std::string &line, definition_load_context &context);
    void ReadSwitchesSection(const std::string &line, definition_load_context &context);
    void ReadPowerSection(const std::string &line, definition_load_context &context);
    void ReadLightSection(const std::string &line, definition_load_context &context);
    void ReadClimaSection(const std::string &line, definition_load_context &context);
    void ReadPowerParameters(const std::string &prefix, TPowerSupplyData &supply, const std::string &line);
    void ReadEngineSection(const std::string &line, definition_load_context &context);
    void ReadMotorParamTableSection(const std::string &line, definition_load_context &context);
    void ReadCircuitSection(const std::string &line, definition_load_context &context);
    void ReadRListSection(const std::string &line, definition_load_context &context);
    void ReadDListSection(const std::string &line, definition_load_context &context);
    void ReadFFListSection(const std::string &line, definition_load_context &context);
    void ReadLightsListSection(const std::string &line, definition_load_context &context);
    // Row readers of the lists; true when the row was stored.
    bool ReadBrakePositionRow(const std::string &line, definition_load_context &context);
    bool ReadMotorParamRow(const std::string &line, definition_load_context &context);
    bool ReadMotorParamRow0(const std::string &line, definition_load_context &context);
    bool ReadRListRow(const std::string &line, definition_load_context &context);
    bool ReadDListRow(const std::string &line, definition_load_context &context);
    bool ReadFFListRow(const std::string &line, definition_load_context &context);
    bool ReadWWListRow(const std::string &line, definition_load_context &context);
    bool ReadLightsListRow(const std::string &line, definition_load_context &context);

    // --- validation and brake equipment
    bool ValidateParameters(bool ready);
    bool IncreaseBrakeLoadStage();
    bool DecreaseBrakeLoadStage();

    // --- driver controls and switches
    bool MainControllerUp(int count);
    bool MainControllerDown(int count);
    bool SecondControllerUp(int count);
    bool SecondControllerDown(int count);
    bool StepReverserForward();
    bool StepReverserBackward();
    bool SetCurrentThresholdHigh(bool high);
    bool SetOverloadThresholdHigh(bool high);
    bool SetStartCurrentHigh(bool high);
    // unit: the vehicle is a car of a multiple unit, whose cars share the switch.
    bool SetMainSwitch(bool on, int notify, bool unit = false);
    bool SetBattery(bool on);
    bool ResetOverloadRelay();
    bool DisconnectDamagedMotors();
    bool OverloadRelayTripped() const;
    bool ResistorsEngaged() const;
    bool SetConverter(bool on, int notify);
    bool SetCompressor(bool on, int notify);
    bool SetFuelPump(bool on, int notify);
    bool SetFuelPumpOffSwitch(bool on, int notify);
    bool SetOilPump(bool on, int notify);
    bool SetOilPumpOffSwitch(bool on, int notify);
    bool SetWaterPump(bool on, int notify);
    bool SetWaterPumpOffSwitch(bool on, int notify);
    bool SetWaterPumpBreaker(bool on, int notify);
    bool SetWaterHeater(bool on, int notify);
    bool SetWaterHeaterBreaker(bool on, int notify);
    bool SetWaterCircuitsLink(bool on, int notify);
    bool SetMotorBlowers(bool on, int side, int notify);
    bool SetMotorBlowersOffSwitch(bool on, int side, int notify);
    bool SetFrontPantograph(bool raise, int notify);
    bool SetRearPantograph(bool raise, int notify);
    bool SetLeftDoors(bool open, int notify);
    bool SetRightDoors(bool open, int notify);
    bool DoorsSpeedLocked() const;
    void SetTrainBrakePosition(double position);
    bool ChangeTrainBrakePosition(double delta);
    bool DecreaseTrainBrakeByStep();
    bool IncreaseBrakeStep();
    bool DecreaseBrakeStep();
    bool IncreaseLocalBrake(float step);
    bool DecreaseLocalBrake(float step);
    bool IncreaseManualBrake(int steps);
    bool DecreaseManualBrake(int steps);
    bool SetEmergencyBrake(bool on);
    bool SetEPBrake(int level);
    bool SetEPBrakeControl(bool on);
    bool SetAlarmChain(bool on);
    bool SetBrakeDelay(int mode_bits);
    bool SetBrakeReleaser(int on);
    bool EngageAntiSlipBrake();
    bool AntiSlipBrakeRequest();
    bool SetAutoRelay(bool on);
    bool SetDynamicBrakeSwitch(bool on);
    bool ActivateCab();
    bool DeactivateCab();
    bool ChangeOccupiedCab(int delta);
    bool SetDepartureSignal(bool on, int notify);
    bool AcknowledgeAlerter();
    void ResetAlerterCycle();
    bool SetSanding(bool on, int notify);
    bool WheelsDrivenPush(int effort);

    // --- commands between coupled vehicles
    bool SendToCoupled(const std::string &name, double value1, double value2, int mask);
    bool SetPendingCommand(const std::string &name, double value1, double value2, int mask);
    void ReceiveCommand(const std::string &name, double value1, double value2, const Vector3D &location);
    bool ExecutePendingCommand();
    bool ExecuteCommand(const std::string &name, double value1, double value2, int mask);
    bool SetLoad(const std::string &name, float amount);
    bool LoadStep(float rate, const std::string &name);
    std::string DamageText(const std::string &qualifier) const;

    // --- motion step and forces
    double StepMotion(double dt, double security_dt, const TrackShape &shape, const TrackParameters &track,
                      const SupplyParameters &supply, const Vector3D &location, Vector3D &rotation);
    double StepMotionFast(double dt, const TrackShape &shape, const TrackParameters &track,
                          const Vector3D &location, Vector3D &rotation);
    void ComputeForces(double dt, double timer_step);
    // The wheel-slip part of ComputeForces: limits DriveForce and BrakeForce to
    // what adhesion carries and turns the wheels while they slip or slide.
    void AdhesionStep(double dt);
    void UpdateSystems(double dt);
    void UpdateMassAndResistance();
    double TotalMassWithLoad() const;
    double MotionResistance() const;
    double AdhesionCoefficient(double base_friction) const;
    // Ends a slip that has died out and may wear the wheels, so not const.
    double WheelRevolutions();
    double WheelRotationStep(double force, double dt, double revolutions) const;
    void StepConverter(double dt);
    void StepAutoDoors(double dt);
    bool WakeUp();

    // --- traction
    double TractionStep(double dt);
    bool AccelerationRelayStep();
    bool TractionCircuitCondition() const;
    // Also settles the dynamic brake, the resistor flag, the output power and
    // motor damage, so not const.
    double SeriesMotorCurrent(double motor_revs, double supply_voltage);
    double SeriesMotorTorque(double current) const;
    double MotorTorqueAtCurrent(double armature_current, double field_current, int row) const;
    void TripOverloadRelay();
    double CouplerSupplyVoltage() const;
    double CurrentReadout(int selector) const;
    double EngineSpeedReadout(int selector) const;

    // --- air supply, brake pipes, brake force and security timing
    void CompressorStep(double dt);
    void PantographAirStep(double dt);
    void BrakeValveLeakStep(double dt);
    void BrakePneumaticsStep(double dt);
    void FeedPipeStep(double dt);
    double BrakePipeExchange(double dt);
    double ComputeBrakeForce();
    double BrakeForceAtPressure(double cylinder_pressure, double speed_kmh) const;
    double BrakeForceAtRatio(double ratio, double speed_kmh) const;
    double ManualBrakeRatio() const;
    double LocalBrakeDemand() const;
    void SecurityStep(double dt);

    // --- diesel engine and auxiliaries
    bool DieselEngineStep(double dt);
    double DieselEngineTorque(double injection, double demanded_shaft_revs, double dt);
    double InjectionTarget(int controller_position) const;
    // Withdraws the start request when fuel, oil or temperature forbid it.
    bool EngineStartConditions();
    bool AutoGearStep();
    bool ClutchStep(double dt);
    bool SetClutchTarget(double value);
    void FuelPumpStep();
    void OilPumpStep(double dt);
    void WaterPumpStep();
    void WaterHeaterStep();
    bool EngineHeatStep(double dt);
    void SetAllTemperatures(double value);
    void BatteryStep(double dt);
    void MotorBlowersStep(double dt);

    // --- couplers
    bool Couple(int side, int neighbour_side, TVehiclePhysics *neighbour, int bits, bool forced);
    bool Uncouple(int side);
    int UncouplingState(int side);
    double UpdateCouplerGap(int side);
    void UpdateCouplerDistances();
    double CouplerForce(int side, double dt);
    void CouplerCollision(int side, double dt);
    // Clears both couplers and whatever of the neighbours points back here;
    // the vehicle layer calls it before this record goes away.
    void UnlinkNeighbours();

private:
    void NotifyCoupled(const char *name, double value, int notify);
    void SwitchMainSwitch(bool on);
    void SendControllerPositions();
    void SecondControllerMoved(bool up);
    void ReverserMoved();
    bool SetSwitch(bool &field, bool on, int notify, const char *command);
    bool SetDoors(bool left, bool open, int notify);
    void SetPantographByCommand(bool front, double value);
    bool LoadByCommand(const std::string &name, double value2, bool unload);
    double SeriesMotorForce(double dt);
    double InductionMotorForce(double dt);
    void InductionSpeedControl(double dt);
    double InductionFrequencyTableValue() const;
    double DieselElectricForce();
    void FieldShuntRelayStep(double power_ratio, double power_limited, double rim_speed);
    double IdleEngineRevs() const;
    void VentilatorStep(double dt);
    void SupplyRelayStep();
    bool ResistorRelayStep(bool resistor_up_allowed);
    bool OpenCircuitRelayStep();
};

// Side 0 gives -1, side 1 +1, anything else 0.
int SideSign(int side);
// -1 when the two sides are equal, else +1.
int FacingSign(int side, int neighbour_side);
double CouplerGap(const Vector3D &a, const Vector3D &b, double length_a, double length_b);
double CollisionImpulse(double &velocity_a, double &velocity_b, double mass_a, double mass_b, double beta,
                        bool not_coupled);
