#pragma once

#include <memory>

#include "physics/brakes/reservoir.h"

// Relays between a distributor's pilot output and the brake cylinder: each is
// an air volume of its own that drives its output reservoir from its supply
// reservoir. The owner links both, steps the relay, applies its pending flow
// with the other reservoirs at the end of the step and feeds its inputs after
// the relay's step (they act from the next step on). Each relay keeps its
// supply and output alive through its own shared pointers. Units as for
// TReservoir; each class is made by its own Create factory.
class TPrzekladnik : public TReservoir {
public:
    virtual void StepRelay(double dt) = 0;
    // Inputs; a relay ignores those it has no use for.
    virtual void SetSlipActive(bool active);
    virtual void SetEDInput(double limit);
    virtual void SetContinuousInput(double factor);
    virtual void SetLoadInput(double pressure);
    // (multiplier, nozzle diameter in mm)
    virtual void SetRapidRatio(double multiplier, double diameter_mm);
    virtual void SetRapidActive(bool active);

    std::shared_ptr<TReservoir> SupplyReservoir;
    std::shared_ptr<TReservoir> OutputReservoir;

protected:
    TPrzekladnik() = default;
    // Moves the output toward target: vents it to the atmosphere through
    // vent_section when vent holds, else fills it from the supply through
    // fill_section when fill holds.
    void DriveOutput(bool vent, bool fill, double target, double vent_section, double fill_section, double dt);
};

// A pass-through pipe: air put into it goes straight on to the output, and its
// pressure is the output's.
class TRura : public TPrzekladnik {
public:
    static std::shared_ptr<TRura> Create();
    TRura() = default;

    double Pressure() const override;
    void StepRelay(double dt) override;

protected:
    // Hands the pending flow on to the output.
    void PassOn();
    // Hands the pending flow back to the supply.
    void ReturnToSupply();
};

// Anti-slip relay: while active it holds the air back and vents the output.
class TPrzeciwposlizg : public TRura {
public:
    static std::shared_ptr<TPrzeciwposlizg> Create();
    TPrzeciwposlizg() = default;

    void StepRelay(double dt) override;
    void SetSlipActive(bool active) override;

    bool SlipActive = false;
};

// Electrodynamic hand-over: keeps the output at or below EDLimit.
class TPrzekED : public TRura {
public:
    static std::shared_ptr<TPrzekED> Create();
    TPrzekED() = default;

    void StepRelay(double dt) override;
    void SetEDInput(double limit) override;

    double EDLimit = 0.0; // bar
};

// Two-stage relay: the output follows the relay's pressure / RapidMultiplier,
// or the full pressure while rapid mode is active.
class TRapid : public TPrzekladnik {
public:
    static std::shared_ptr<TRapid> Create();
    TRapid() = default;

    void StepRelay(double dt) override;
    void SetRapidRatio(double multiplier, double diameter_mm) override;
    void SetRapidActive(bool active) override;

    bool RapidActive = false;
    double RapidMultiplier = 0.0;
    double FillSection = 0.0;
    double VentSection = 0.0;
};

// Load-proportional relay: the output follows the relay's pressure x ContinuousFactor.
class TPrzekCiagly : public TPrzekladnik {
public:
    static std::shared_ptr<TPrzekCiagly> Create();
    TPrzekCiagly() = default;

    void StepRelay(double dt) override;
    void SetContinuousInput(double factor) override;

    double ContinuousFactor = 0.0;
};

// Relay that holds the output at least at LoadPressure (the independent brake).
class TPrzek_PZZ : public TPrzekladnik {
public:
    static std::shared_ptr<TPrzek_PZZ> Create();
    TPrzek_PZZ() = default;

    void StepRelay(double dt) override;
    void SetLoadInput(double pressure) override;

    double LoadPressure = 0.0; // bar
};
