#pragma once

#include "physics/brakes/brake.h"

// Simple automatic valve with an electro-pneumatic and an independent source
// that feed the cylinder through IndependentPressure.
class TWest : public TBrake {
public:
    static std::shared_ptr<TWest> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                         int BrakeDelays, int BM, int axles, int NBpA);
    using TBrake::TBrake;

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    // The independent source's draw of the last step.
    double StepFeedFlow(double feed_pressure, double dt) override;
    void ApplyEPCommand(double value) override;
    void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) override;
    void SetIndependentPressure(double pressure) override;
    void UpdateLoadFactor(double load) override;

    double IndependentPressure = 0.0;
    double FeedDraw = 0.0;
    double EPCommand = 0.0;
    TBrakeLoadCurve LoadCurve;
};
