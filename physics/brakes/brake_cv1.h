#pragma once

#include "physics/brakes/brake.h"

// Direct-release distributor with a control reservoir: the cylinder follows
// K x (control reservoir - pipe side).
class TCV1 : public TBrake {
public:
    static std::shared_ptr<TCV1> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                        int BrakeDelays, int BM, int axles, int NBpA);
    TCV1(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
         int NBpA);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    double ReservoirPressure() override;
    void VentAllReservoirs() override;

    double ValveRatio = 0.0;
    std::shared_ptr<TReservoir> ControlReservoir;

protected:
    // Updates the state bits from the controlled pressure (the cylinder, or
    // the relay's pilot chamber) and returns the extra pipe draw of a quick
    // application (1.25 litre-bar, else 0).
    double CheckState(double BCP, double BVP, double VVP, double CVP);
    static double ControlSection(double BCP);
    static double AuxSection(double BCP, double BVP, double VVP, double CVP);
    // Records the charging of the control and auxiliary reservoirs and the
    // valve chamber's exchange with the pipe; returns the step's pipe result.
    double ExchangeWithPipe(double PP, double dt, double BCP, double BVP, double VVP, double CVP, double xd);
    bool Goods() const { return DelayMode == brake_delay_G; }
};

// TCV1 driving the cylinder through a relay from a pilot chamber, with an
// independent brake input.
class TCV1L_TR : public TCV1 {
public:
    static std::shared_ptr<TCV1L_TR> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                            int BrakeDelays, int BM, int axles, int NBpA);
    TCV1L_TR(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays, int BM, int axles,
             int NBpA);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    double StepFeedFlow(double feed_pressure, double dt) override;
    void SetIndependentPressure(double pressure) override;

    std::shared_ptr<TReservoir> PilotChamber;
    double IndependentPressure = 0.0;
};
