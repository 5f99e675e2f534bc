#pragma once

#include <array>
#include <string>

#include "physics/brakes/brake.h"

class TPrzekladnik;

// Configurable distributor valve: SetUp picks the nozzle table by size and,
// from the type text, the relays between its pilot output and the cylinder:
// relay 1 (the pilot chamber) -> relay 2 -> relay 3 -> brake cylinder.
//
// Order of life: construction, SetUp, SetLoadCurve, SetAntiSlipPressure,
// SetInitialPressures, then the steps. The step reads relay 1 and the
// control and intermediate reservoirs, which exist only after SetUp and
// SetInitialPressures; before both it only settles the base reservoirs.
class TNESt3 : public TBrake {
public:
    static std::shared_ptr<TNESt3> Create(double MaxBP, double BCR, double BCD, double BVV, int BCN,
                                          int BrakeDelays, int BM, int axles, int NBpA);
    using TBrake::TBrake;

    // size: the definition's "Size" (nozzle table); type: its "BrakeValve"
    // text, searched case-sensitively for "ESt3", "-s216", "-ED", "AL2",
    // "PZZ", "3d", "4d" and "HBG300".
    void SetUp(int size, const std::string &type);

    void SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) override;
    double StepPipeFlow(double PP, double dt, double speed_kmh) override;
    double ReservoirPressure() override;
    void SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) override;
    void SetIndependentPressure(double pressure) override;
    void UpdateLoadFactor(double load) override;
    void VentAllReservoirs() override;

    std::shared_ptr<TReservoir> ControlReservoir;
    std::shared_ptr<TReservoir> IntermediateReservoir;
    // Slots 1 to 3 filled by SetUp; slot 0 stays empty.
    std::array<std::shared_ptr<TPrzekladnik>, 4> Relays;
    // Sections by nozzle number, filled by SetUp.
    std::array<double, 11> Nozzles{};
    double ValveRatio = 0.0;
    bool ClosingFlag = true;
    // Set by the quick-service dump, so it happens once per application.
    bool QuickServiceLock = true;
    bool RapidEngaged = true;
    bool DiscBrake = true;
    TBrakeLoadCurve LoadCurve;
    // 1 limits pilot filling to MaxBP ("HBG300"); 0 never limits it.
    double PressureLimitOn = 0.0;
    // Pilot pressure below which the goods fill is boosted; -1 for none.
    double HighPilotThreshold = 0.0;
    // False for "3d"/"4d": the releaser bit clears after one step.
    bool ReleaserHolds = true;
    double IndependentPressure = 0.0;

private:
    // Which input each relay slot takes after its step, fixed by SetUp.
    enum class relay_input { none, rapid, slip, ed, continuous, load };
    std::array<relay_input, 4> RelayInputs{};
};
