#pragma once

#include <initializer_list>
#include <memory>

class TBrakeCyl;
class TFricMat;
class TReservoir;

// Bits of TBrake::StateBits. Bits 6 (64) and 7 (128, valve cut out from the
// pipe) belong to the owner: the valves' steps keep them.
constexpr int brake_state_braking = 1;
constexpr int brake_state_filling = 2;
constexpr int brake_state_releaser = 8;
constexpr int brake_state_antislip = 32;
constexpr int brake_state_owner_64 = 64;
constexpr int brake_state_cut_out = 128;

// Bits of TBrake::SoundBits, taken and cleared by the vehicle's sound update.
constexpr int brake_sound_quick_application = 1;
constexpr int brake_sound_release = 8;

// Delay modes (BrakeDelays, DelayMode).
constexpr int brake_delay_G = 1;
constexpr int brake_delay_P = 2;
constexpr int brake_delay_R = 4;
constexpr int brake_delay_Mg = 8;

// Brake valve (distributor) between the brake pipe and the brake cylinder.
// Units: bar (gauge), litres, litre-bar, seconds, km/h. A plain TBrake only
// settles its reservoirs and draws no air. Each class is made by its own
// Create factory and held through std::shared_ptr<TBrake>; tell the exact
// class with typeid.
//
// Owner's call order: construction; SetRatioSetting / SetSpeedThreshold where
// used; SetLoadCurve; SetAntiSlipPressure; SetInitialPressures; then every
// step ApplyEPCommand, SetIndependentPressure, UpdateLoadFactor, StepPipeFlow
// and StepFeedFlow.
class TBrake {
public:
    // MaxBP bar, BCR cylinder radius (m), BCD cylinder stroke (m), BVV auxiliary
    // reservoir (l), BCN cylinder count, BrakeDelays allowed delay modes, BM
    // friction material code, axles, NBpA brake blocks per axle.
    static std::shared_ptr<TBrake> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                          int BrakeDelays, int BM, int axles, int NBpA);

    TBrake(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
           int NBpA);
    virtual ~TBrake() = default;
    TBrake(const TBrake &) = delete;
    TBrake &operator=(const TBrake &) = delete;

    // (pipe pressure, high pipe pressure HiPP, low pipe pressure LoPP,
    // cylinder pressure, delay mode)
    virtual void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode);
    // Returns the air exchanged with the brake pipe this step; negative is
    // taken from the pipe. speed_kmh is never negative.
    virtual double StepPipeFlow(double PP, double dt, double speed_kmh);
    // Air taken from the feed (main reservoir) pipe this step, <= 0.
    virtual double StepFeedFlow(double feed_pressure, double dt);
    // Cylinder pressure that electrodynamic braking may replace.
    virtual double BlendingDemand();
    // Control reservoir pressure.
    virtual double ReservoirPressure();
    virtual void ApplyEPCommand(double value);
    // RM, the rapid-mode relay ratio.
    virtual void SetRatioSetting(double rm);
    // RV, the speed of rapid mode in km/h.
    virtual void SetSpeedThreshold(double rv_kmh);
    virtual void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure);
    virtual void SetIndependentPressure(double pressure);
    // A mass, or a pressure for a curve given in pressures.
    virtual void UpdateLoadFactor(double load);
    // The cylinder is never vented.
    virtual void VentAllReservoirs();
    // The losses follow the pressures, not the contents.
    virtual void ApplyLeak(double rate);
    // Share of braking done electrodynamically.
    virtual void SetBlendingResult(double share);

    // Speed in km/h, force on one block in kN.
    double FrictionCoefficient(double speed_kmh, double force_kn) const;
    double GetCylinderPressure() const;
    double GetAuxReservoirPressure() const;
    double GetValveChamberPressure() const;
    int StateFlags() const { return StateBits; }
    int TakeSoundFlags();
    void SetAntiSlip(int on);
    void SetReleaser(int on);
    void SetAntiSlipPressure(double pressure) { AntiSlipPressure = pressure; }
    // Refused (false) for a mode outside AllowedDelays or equal to the present one.
    bool SetDelayMode(int mode);

    std::shared_ptr<TBrakeCyl> Cylinder;
    std::shared_ptr<TReservoir> AuxReservoir;
    std::shared_ptr<TReservoir> ValveChamber;
    int CylinderCount = 0;
    // Stored for the vehicle; no brake operation reads these three.
    double ForceScale = 1.0;
    int AxleCount = 0;
    int BlocksPerAxle = 0;
    double CylinderArea = 0.0; // m2
    int AllowedDelays = 0;
    int DelayMode = brake_delay_P;
    std::shared_ptr<TFricMat> Material;
    double MaxCylinderPressure = 0.0;
    double AuxReservoirSize = 0.0;
    double CylinderSize = 0.0;
    bool IndependentActive = false;
    double AntiSlipPressure = 0.0;
    int StateBits = 0;
    int SoundBits = 0;

protected:
    // Refills the auxiliary reservoir from the feed pipe whenever the feed is
    // higher (never back); the flow lands on the reservoir's next apply.
    double RefillFromFeed(double feed_pressure, double dt);
    // The start of a charged valve: DelayMode, the valve chamber and the
    // auxiliary reservoir at the pipe pressure, the cylinder at BP.
    void SetChargedPressures(double PP, double BP, int mode);
    // The end of every step: the pending flows of the valve chamber, the
    // cylinder, the auxiliary reservoir and the valve's own reservoirs.
    void ApplyFlows(std::initializer_list<TReservoir *> own = {});
    // Empties the valve chamber, the auxiliary reservoir and the given ones
    // (null entries are skipped) at once.
    void VentReservoirs(std::initializer_list<TReservoir *> own = {});
    void SetStateBits(int bits) { StateBits |= bits; }
    void ClearStateBits(int bits) { StateBits &= ~bits; }
    bool HasStateBits(int bits) const { return (StateBits & bits) != 0; }
};

// Load factor of a load curve: 1 at or above the loaded mass, else linear
// from tare pressure / max pressure at the tare mass to 1 at the loaded mass.
double BrakeLoadFactor(double load, double tare_mass, double loaded_mass, double tare_pressure,
                       double max_pressure);

// The load curve of the valves that scale the cylinder pressure with the load
// (TWest, TKE, TEStED, TEStEP2, TNESt3). The owner gives a curve by mass with
// the vehicle's mass, or (0, MaxBP, 0) with the present stage's pressure.
struct TBrakeLoadCurve {
    double TareMass = 0.0;
    double LoadedMass = 0.0;
    double TarePressure = 0.0;
    // 0 until the first Update.
    double LoadFactor = 0.0;

    // Only stores; the factor stays as it is.
    void Set(double tare_mass, double loaded_mass, double tare_pressure) {
        TareMass = tare_mass;
        LoadedMass = loaded_mass;
        TarePressure = tare_pressure;
    }
    void Update(double load, double max_pressure) {
        LoadFactor = BrakeLoadFactor(load, TareMass, LoadedMass, TarePressure, max_pressure);
    }
};

// Relay valves divide by the valve ratio and the load factor; both can be 0
// from data or before the first update, so their magnitude is floored at this.
constexpr double brake_divisor_floor = 0.001;

// x with its magnitude raised to at least floor and its sign kept (0 counts as
// positive), so a floored denominator never turns a negative value positive.
double FloorMagnitude(double x, double floor);

// K = max pressure / (high - low pipe pressure), with the magnitudes of the
// pipe difference and of the result floored (signs kept), so that equal pipe
// pressures or a zero max pressure give no infinity.
double BrakeValveRatio(double max_pressure, double high_pipe_pressure, double low_pipe_pressure);

// Sizes a valve accepts: finite, not negative and at most these. Larger values
// overflow the derived capacities and flow sections; the constructor refuses
// them with a log line and uses 0 (no cylinder, no reservoir).
constexpr double brake_cylinder_radius_limit_m = 10.0;
constexpr double brake_cylinder_stroke_limit_m = 10.0;
constexpr double brake_reservoir_volume_limit_l = 1.0e6;
constexpr double brake_pressure_limit_bar = 100.0;

// True for a value in 0..limit (false for NaN).
constexpr bool BrakeSizeInRange(double value, double limit) {
    return value >= 0.0 && value <= limit;
}
