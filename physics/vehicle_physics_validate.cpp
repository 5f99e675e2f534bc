/*
 * Checks a vehicle's parameters and builds the parts that depend on them: brake valve, driver's
 * handles and pipe reservoirs with their starting pressures. Sizes and counts are corrected first,
 * because the valve factories and later divisions use them. Bad counts and sizes are limited and
 * logged, while a bad mass, wheel diameter or motor grouping makes the result false. Setup still
 * runs to its end in that case, so the caller has to heed the result.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"

namespace {

constexpr double pi = 3.141592653589793;

// Sizes beyond these cannot belong to a rail vehicle; a mass this large would
// make every force and capacity derived from it meaningless.
constexpr double vehicle_mass_limit_kg = 1.0e7;
constexpr double vehicle_length_limit_m = 1.0e4;
constexpr double main_reservoir_limit = 1.0e6;

std::string file_named(const TVehiclePhysics &v) {
    return v.DefinitionPath.empty() ? std::string() : " (file \"" + v.DefinitionPath + "\")";
}

void report(const TVehiclePhysics &v, const std::string &text) {
    write_error_log("Bad vehicle: " + text + file_named(v), log_category::general);
}

// A count that later steps use as an index is limited to its table.
void limit_count(const TVehiclePhysics &v, int &field, const char *name, int lowest, int highest) {
    const int limited = std::clamp(field, lowest, highest);
    if (limited != field) {
        report(v, std::string(name) + "=" + std::to_string(field) + " limited to " + std::to_string(limited));
        field = limited;
    }
}

// A size outside 0..limit (or not finite) is refused and 0 used.
void refuse_size(const TVehiclePhysics &v, double &field, const char *name, double limit) {
    // The test is negated on purpose: comparisons with NaN are false, so NaN is refused too. The
    // mass and diameter checks use the same form.
    if (!(field >= 0.0 && field <= limit)) {
        report(v, std::string(name) + "=" + format_number(field) + " refused, not in 0.." + format_number(limit) +
                      ", 0 used");
        field = 0.0;
    }
}

// One row of the valve table. The plain function pointer gives differing valve classes a common
// way to be made, so a new type needs just a row.
struct valve_kind {
    int type;
    const char *log_line;
    std::shared_ptr<TBrake> (*make)(const TVehiclePhysics &v);
};

// The vehicle's values are read at the moment of the call, so corrections such as the default for
// BVV must be made earlier.
template <typename Valve> std::shared_ptr<TBrake> make_valve(const TVehiclePhysics &v) {
    return Valve::Create(v.MaxBP, v.BCR, v.BCD, v.BVV, v.BCN, v.BrakeDelays, v.BM, v.Axles, v.NBpA);
}

// Valve classes by BrakeValveType; any other type gets the plain TBrake.
constexpr std::array<valve_kind, 12> valve_kinds{{
    {1, "XBT W, K", make_valve<TWest>},
    {5, "XBT W, K", make_valve<TWest>},
    {15, "XBT WKE", make_valve<TKE>},
    {17, "XBT EStED", make_valve<TEStED>},
    {18, "XBT NESt3, ESt3, ESt3AL2, ESt4", make_valve<TNESt3>},
    {19, "XBT NESt3, ESt3, ESt3AL2, ESt4", make_valve<TNESt3>},
    {21, "XBT NESt3, ESt3, ESt3AL2, ESt4", make_valve<TNESt3>},
    {22, "XBT NESt3, ESt3, ESt3AL2, ESt4", make_valve<TNESt3>},
    {20, "XBT LSt", make_valve<TLSt>},
    {24, "XBT EP2", make_valve<TEStEP2>},
    {26, "XBT CV1_L_T", make_valve<TCV1L_TR>},
    {27, "XBT CV1", make_valve<TCV1>},
}};

struct handle_kind {
    int code;
    std::shared_ptr<TDriverHandle> (*make)();
};

template <typename Handle> std::shared_ptr<TDriverHandle> make_handle() { return Handle::Create(); }

// Driver's handles by BrakeHandle; any other code gets the plain TDriverHandle.
constexpr std::array<handle_kind, 8> train_handle_kinds{{
    {2, make_handle<TFV4aM>},
    {3, make_handle<TM394>},
    {6, make_handle<TFVel6>},
    {8, make_handle<TH14K1>},
    {11, make_handle<Ttest>},
    {12, make_handle<TSt113>},
    {15, make_handle<TMHZ_EN57>},
    {16, make_handle<TMHZ_K5P>},
}};

std::shared_ptr<TDriverHandle> make_train_handle(int code) {
    for (const handle_kind &kind : train_handle_kinds)
        if (kind.code == code)
            return kind.make();
    return TDriverHandle::Create();
}

// The valves whose load curve follows the vehicle's mass when MaxBPMass gives one.
bool load_curve_by_mass(int type) {
    return type == 1 || type == 5 || type == 15 || type == 17 || type == 18 || type == 19 || type == 21 ||
           type == 22;
}

void limit_table_counts(TVehiclePhysics &v) {
    // Rows the controllers and lists index: the resistor list by the main
    // controller, the motor table by the secondary one (gears, field shunts),
    // the shunt thresholds and ffList rows for the drives that read them.
    const int last_rlist_row = static_cast<int>(v.RListTable.size()) - 1;
    // The highest index is one below the table size: 11 motor rows allow an SCPN up to 10, so 12
    // becomes 10. Drives that read a second table by the same count get the smaller of both
    // limits.
    const int last_motor_row = static_cast<int>(v.MotorParamTable.size()) - 1;
    const int last_ff_row = static_cast<int>(v.FFListTable.size()) - 1;
    const int last_shunt_row = static_cast<int>(v.ShuntThresholdTable.size()) - 1;
    const bool ff_rows = v.EngineType == engine_kind::DieselElectric || v.EngineType == engine_kind::ElectricInductionMotor;

    limit_count(v, v.MCPN, "MCPN", 0, ff_rows ? std::min(last_rlist_row, last_ff_row) : last_rlist_row);
    limit_count(v, v.SCPN, "SCPN", 0,
                v.EngineType == engine_kind::DieselElectric ? std::min(last_motor_row, last_shunt_row) : last_motor_row);
    limit_count(v, v.RListSize, "RList Size", 0, ff_rows ? std::min(last_rlist_row, last_ff_row) : last_rlist_row);
    limit_count(v, v.LightsListSize, "LightsList Size", 0, static_cast<int>(v.LightsPosFront.size()) - 1);
    // Default is checked against LightsListSize, which must therefore be limited first.
    if (v.LightsListSize > 0)
        limit_count(v, v.Default, "LightsList Default", 0, v.LightsListSize);
}

} // namespace

bool TVehiclePhysics::ValidateParameters(bool ready) {
    write_log("check locomotive parameters...", log_category::general);
    bool result = true;

    AutoRelayOn = AutoRelay == 1;
    SandLeft = SandCap;
    if (CompressorPower == 0 && (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::DieselElectric))
        CompressorPower = 3;

    // Row 1 must account for all powered axles: 1 circuit of 4 motors in series fits 4 axles. This
    // line assigns the result outright, so it has to precede the checks that can only turn it
    // false.
    if (Axle.find('o') != std::string::npos && EngineType == engine_kind::ElectricSeriesMotor)
        result = RListTable[1].CircuitCount * RListTable[1].SeriesCount == PoweredAxles;
    if (BrakeSystem == 0 && BrakeValveFamily != 0)
        result = false;

    // Motion divides by the mass and turns the wheels by their diameter.
    if (!(M >= 0.0 && M <= vehicle_mass_limit_kg && Mred >= 0.0 && Mred <= vehicle_mass_limit_kg)) {
        report(*this, "mass M=" + format_number(M) + ", Mred=" + format_number(Mred) + " out of range");
        result = false;
    } else if (!(M + Mred > 0.0)) {
        report(*this, "mass M + Mred is not positive");
        result = false;
    }
    if (!(D > 0.0f)) {
        report(*this, "wheel diameter D=" + format_number(static_cast<double>(D)) + " is not positive");
        result = false;
    }
    refuse_size(*this, L, "L", vehicle_length_limit_m);
    refuse_size(*this, Vv, "Vv", main_reservoir_limit);
    limit_table_counts(*this);

    // The size is derived only when none is given: cylinder volume times MaxBP / (5 - MaxBP), so a
    // MaxBP of 3 gives a factor of 1.5 and 4 gives 4. From 5 upwards the formula has no positive
    // finite value, and the small fallback keeps the volume above 0.
    if (BVV == 0.0 && MaxBP > 0.0 && BrakeSystem != 0) {
        if (MaxBP < 5.0)
            BVV = BCR * BCR * BCD * BCN * pi * (MaxBP / (5.0 - MaxBP)) * 1000.0;
        else
            report(*this, "MaxBP=" + format_number(MaxBP) + " leaves no auxiliary reservoir size, BVV=0.01 used");
    }
    if (BVV == 0.0)
        BVV = 0.01;

    const valve_kind *valve = nullptr;
    for (const valve_kind &kind : valve_kinds)
        if (kind.type == BrakeValveType)
            valve = &kind;
    if (valve != nullptr) {
        write_log(valve->log_line, log_category::general);
        Brake = valve->make(*this);
    } else {
        Brake = make_valve<TBrake>(*this);
    }
    switch (BrakeValveType) {
    case 15:
    case 20:
        Brake->SetRatioSetting(RM);
        break;
    case 17:
        Brake->SetRatioSetting(RM);
        Brake->SetSpeedThreshold(RV);
        break;
    case 18:
    case 19:
    case 21:
    case 22:
        // The cast relies on the valve table building TNESt3 for exactly these four types.
        // Changing a type in one place requires the same change in the other.
        static_cast<TNESt3 &>(*Brake).SetUp(BrakeValveSize, BrakeValve);
        break;
    default:
        break;
    }
    // Type 24 takes the mass-dependent curve whatever MaxBPMass is; the other listed valves need
    // at least 2.0, and below that they get a curve with zero masses and MaxBP alone.
    if (BrakeValveType == 24 || (load_curve_by_mass(BrakeValveType) && MaxBPMass >= 2.0))
        Brake->SetLoadCurve(M, MaxBPMass, TareMaxBP);
    else if (load_curve_by_mass(BrakeValveType))
        Brake->SetLoadCurve(0.0, MaxBP, 0.0);
    Brake->SetAntiSlipPressure(MaxASBP);

    TrainHandle = make_train_handle(BrakeHandle);
    if (LocBrakeHandle == 8) {
        LocalHandle = TH1405::Create();
        LocalHandle->SetInitialPressure(MaxLBP);
    } else if (LocBrakeHandle == 9) {
        auto handle = TFD1::Create();
        handle->SetInitialPressure(MaxLBP);
        if (VehicleTypeBits == train_type::ezt)
            handle->SetSpeed(3.5);
        LocalHandle = handle;
    } else {
        LocalHandle = TDriverHandle::Create();
    }

    // Goods delay brings the larger pipe factor, unless the vehicle also has the R delay and
    // practically no power of its own.
    const bool goods = (BrakeDelays & brake_delay_G) != 0;
    const bool rapid_unpowered = (BrakeDelays & brake_delay_R) != 0 && PWR <= 1.0;
    PipeVolumeFactor = goods && !rapid_unpowered ? 0.792 : 0.507;
    // Vehicles shorter than 14 count as 14. A length of 20 gives 20.5 * 0.507, about 10.4, or
    // about 16.2 with the goods factor.
    const double pipe_capacity = (std::max(L, 14.0) + 0.5) * PipeVolumeFactor;
    BrakePipe = TReservoir::Create();
    BrakePipe->SetCapacity(pipe_capacity);
    FeedPipe = TReservoir::Create();
    FeedPipe->SetCapacity(pipe_capacity);

    if (LightsListSize > 0)
        LightsPosition = Default;

    double position = 0.0;
    // MainReservoirAir is an amount, pressure times volume, which is divided by Vv again below.
    // With a MinCP of 8 the feed pipe thus starts at 7.84 when ready and 4.4 when braked.
    // TrainHandle must already exist, as it translates the position code.
    if (ready) {
        write_log("Ready to depart", log_category::general);
        MainReservoirAir = MinCP * Vv * 9.8 / 10.0;
        PipePressure = HiPP;
        BrakeCylinderPressure = 0.0;
        position = TrainHandle->PositionValue(ActivatedCab == 0 ? 4 : 3);
        ReverserPosition = 0;
        DriveDirection = 0;
    } else {
        write_log("Braked", log_category::general);
        AuxReservoirPressure = BVV * MaxBP;
        MainReservoirAir = MinCP * Vv * 0.55;
        PipePressure = LoPP;
        BrakeCylinderPressure = MaxBP * 0.5;
        position = TrainHandle->PositionValue(4);
    }
    TrainBrakeHandle = position;
    const bool feed_coupling = ((Couplers[0].AllowedFlag | Couplers[1].AllowedFlag) & coupling::main_pipe) != 0;
    // A vehicle without a main reservoir cannot divide by its volume. It gets a fixed feed
    // pressure if either coupler allows a main pipe, otherwise 0.
    if (Vv > 0.0)
        FeedPipePressure = MainReservoirAir / Vv;
    else
        FeedPipePressure = feed_coupling ? (ready ? 5.0 : 5.1) : 0.0;
    LocalBrakeLevel = LocBrakeHandle == 8 ? 0.5 : 0.0;
    HandlePipePressure = PipePressure;
    // Handle positions lie within a few steps of 0; the clamp only keeps the
    // conversion defined.
    BrakeStep = static_cast<int>(std::clamp(position, -1.0e6, 1.0e6));
    TrainBrakeLevel = BrakeStep;

    BrakePipe->SetPressure(PipePressure);
    FeedPipe->SetPressure(FeedPipePressure);
    BrakePipe->ApplyFlow();
    FeedPipe->ApplyFlow();
    PipeStartPressure = PipePressure;
    TrainHandle->SetInitialPressure(PipePressure);

    UpdateMassAndResistance();

    if (BrakeLoadStage > 0) {
        // Going up and down again sets BCM as well as the stage. From stage 1 with a medium stage,
        // a load of 40 percent goes 2, 3, 2; one of 30 percent ends at 1, one of 50 at 2 and one
        // of 60 at 3.
        if (LoadAmount < 0.45f * MaxLoad) {
            IncreaseBrakeLoadStage();
            IncreaseBrakeLoadStage();
            DecreaseBrakeLoadStage();
            if (LoadAmount < 0.35f * MaxLoad)
                DecreaseBrakeLoadStage();
        } else {
            IncreaseBrakeLoadStage();
            if (LoadAmount >= 0.55f * MaxLoad)
                IncreaseBrakeLoadStage();
        }
    }

    // The mask looks at bits 1 and 4. One of them alone selects its own mode; both or neither give
    // mode 2, so a BrakeDelays of 7 results in 2.
    if ((BrakeDelays & 5) == 1)
        BrakeDelayMode = 1;
    else if ((BrakeDelays & 5) == 4)
        BrakeDelayMode = 4;
    else
        BrakeDelayMode = 2;
    EN57BrakeMode = (BrakeOpModes & 1) != 0 ? 1 : 2;

    if (BDelay2 == 0.0)
        BDelay2 = 4.0;
    if (BDelay3 == 0.0)
        BDelay3 = 25.0;
    if (BDelay4 == 0.0)
        BDelay4 = 25.0;
    // The factor lies between about 0.83 and 0.9, so a BDelay2 of 4 ends near 3.3 to 3.6 and
    // vehicles differ slightly. The fields are scaled in place, so a second call would shorten
    // them again.
    for (double *delay : {&BDelay2, &BDelay3, &BDelay4})
        *delay *= (2.5 + random_between(0.0, 0.2)) / 3.0;

    if (VehicleTypeBits == train_type::et22)
        CompressorPower = 0;

    // This comes last because it needs the starting pressures and BrakeDelayMode settled above.
    Brake->SetInitialPressures(PipePressure, HiPPNominal, LoPP, BrakeCylinderPressure, BrakeDelayMode);
    return result;
}

// Stage 0 means no load stages and 3 is the top, so both refuse, as does a vehicle braked by mass.
// Without a MedMaxBP stage 2 is skipped and 1 leads straight to 3. BCM keeps its value when BCMHi
// is not given.
bool TVehiclePhysics::IncreaseBrakeLoadStage() {
    if (BrakeLoadStage == 0 || BrakeLoadStage == 3 || MaxBPMass >= 2.0)
        return false;
    BrakeLoadStage = (MedMaxBP > 0.0 && BrakeLoadStage == 1) ? 2 : 3;
    if (BCMHi > 0.0)
        BCM = BCMHi;
    return true;
}

// The way down mirrors the way up: 3 leads to 2 with a MedMaxBP and to 1 without, and 2 leads to
// 1. Stages 0 and 1 are left as they are.
bool TVehiclePhysics::DecreaseBrakeLoadStage() {
    if (BrakeLoadStage <= 1 || MaxBPMass >= 2.0)
        return false;
    BrakeLoadStage = (MedMaxBP > 0.0 && BrakeLoadStage == 3) ? 2 : 1;
    if (BCMlo > 0.0)
        BCM = BCMlo;
    return true;
}
