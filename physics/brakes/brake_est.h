#pragma once

#include <array>

#include "physics/brakes/brake.h"

// Relay distributor valves: the distributor sets a demand from the control
// reservoir's excess over the pipe side and a relay moves the cylinder toward
// it, fed from the auxiliary reservoir. The chain is TESt <- TESt4R <- TLSt <-
// (TEStED, TEStEP2). TESt and TESt4R exist only as the first two layers of a
// TLSt: they add fields and the first two stages of SetInitialPressures, and
// have no step or factory of their own.

class TESt : public TBrake {
public:
    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double ReservoirPressure() override;
    void VentAllReservoirs() override;

    std::shared_ptr<TReservoir> ControlReservoir;
    double ValveRatio = 0.0;

protected:
    TESt(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA);
};

class TESt4R : public TESt {
public:
    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;

    bool RapidActive = false;
    std::shared_ptr<TReservoir> PilotChamber;
    // First-order lag (2 s) toward the rapid-mode ratio complement.
    double RapidFactor = 0.0;

protected:
    TESt4R(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
           int NBpA);
};

// Locomotive valve with an independent-brake input and electrodynamic
// blending. Its pilot chamber follows the pipe side.
class TLSt : public TESt4R {
public:
    static std::shared_ptr<TLSt> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                        int BrakeDelays, int BM, int axles, int NBpA);
    TLSt(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    double StepFeedFlow(double feed_pressure, double dt) override;
    // (control reservoir - pilot chamber) x K.
    double BlendingDemand() override;
    void SetRatioSetting(double rm) override;
    void SetIndependentPressure(double pressure) override;
    void SetBlendingResult(double share) override;

    double IndependentPressure = 0.0;
    double RapidRatioComplement = 0.0;
    double RapidSpeed = 0.0; // km/h
    // Share of braking done electrodynamically.
    double BlendingShare = 0.0;

protected:
    // 1 - RapidFactor with its magnitude floored (sign kept): the relay divides by it.
    double RelayRatio() const;
    // Rapid mode lag toward RC above the threshold speed in delay mode R.
    void StepRapidFactor(double speed_kmh, double threshold_kmh, double dt);
};

// TLSt with an intermediate reservoir and a table of nozzles, load-dependent
// braking and a speed-dependent rapid ratio.
class TEStED : public TLSt {
public:
    static std::shared_ptr<TEStED> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                          int BrakeDelays, int BM, int axles, int NBpA);
    TEStED(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
           int NBpA);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    // Pilot chamber x load factor.
    double BlendingDemand() override;
    void SetSpeedThreshold(double rv_kmh) override;
    void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) override;
    void UpdateLoadFactor(double load) override;

    std::shared_ptr<TReservoir> IntermediateReservoir;
    // Nozzle sections, loaded by SetInitialPressures.
    std::array<double, 11> Nozzles{};
    bool ClosingFlag = false;
    // Set by the quick-service dump, so it happens once per application.
    bool QuickServiceLock = false;
    TBrakeLoadCurve LoadCurve;
};

// TLSt with an electro-pneumatic brake; always in delay mode P.
class TEStEP2 : public TLSt {
public:
    static std::shared_ptr<TEStEP2> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                           int BrakeDelays, int BM, int axles, int NBpA);
    using TLSt::TLSt;

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    void ApplyEPCommand(double value) override;
    void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) override;
    void UpdateLoadFactor(double load) override;

    TBrakeLoadCurve LoadCurve;
    double EPCommand = 0.0;
};
