#pragma once

#include <memory>

// An air volume of the brake equipment. Pressures are gauge bar, capacity in
// litres, content and flows in litre-bar. During a step every exchange is
// recorded with AddFlow and only ApplyFlow at the end of the step changes the
// content, so the flows of one step never see each other.
class TReservoir {
public:
    static std::shared_ptr<TReservoir> Create();

    TReservoir() = default;
    virtual ~TReservoir() = default;

    void SetCapacity(double capacity_l) { Capacity = capacity_l; }
    // Also drops any pending flow.
    void SetPressure(double pressure_bar);
    // Positive adds air.
    void AddFlow(double dv) { PendingFlow += dv; }
    // Content never goes below 0.
    void ApplyFlow();

    // Pressure x 0.1, MPa.
    virtual double ScaledPressure() const;
    // 0 for a reservoir without capacity.
    virtual double Pressure() const;

    double Capacity = 1.0;
    double Content = 0.0;
    double PendingFlow = 0.0;
};

// The brake cylinder: its pressure is a piecewise-linear function of
// content / capacity (the piston travel takes up the first 1.1 bar of air).
class TBrakeCyl : public TReservoir {
public:
    static std::shared_ptr<TBrakeCyl> Create();

    double ScaledPressure() const override;
    double Pressure() const override;
};
