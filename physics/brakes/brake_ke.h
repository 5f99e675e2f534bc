/*
 * Declares a relay brake whose step needs SetInitialPressures first, since ValveRatio starts at 0
 * and serves as a divisor.
 */
#pragma once

#include "physics/brakes/brake.h"

// Relay valve with a pilot chamber, a load curve, a speed-dependent rapid
// ratio and an independent brake input.
class TKE : public TBrake {
public:
    static std::shared_ptr<TKE> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                       int BrakeDelays, int BM, int axles, int NBpA);
    TKE(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles, int NBpA);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    double StepFeedFlow(double feed_pressure, double dt) override;
    double ReservoirPressure() override;
    void SetRatioSetting(double rm) override;
    void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) override;
    void SetIndependentPressure(double pressure) override;
    void UpdateLoadFactor(double load) override;
    void VentAllReservoirs() override;

    std::shared_ptr<TReservoir> PilotChamber;
    // The reference the pipe side is compared with; it is shut off from the pipe side while the
    // pilot is above 0.2.
    std::shared_ptr<TReservoir> ControlReservoir;
    std::shared_ptr<TReservoir> SpareReservoir;
    // Kept between steps so that the speed threshold has hysteresis.
    bool RapidActive = false;
    double ValveRatio = 0.0;
    TBrakeLoadCurve LoadCurve;
    // Equals 1 - RM. A positive value acts while rapid braking is active, a negative one while it
    // is not.
    double RapidRatioComplement = 0.0;
    double IndependentPressure = 0.0;

private:
    void CheckState(double IMP, double VVP, double CVP);
};
