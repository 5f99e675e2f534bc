#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

// Driver's train brake valve (sets the brake pipe from the handle position)
// and the independent (local) brake valve. Units: bar, litre-bar, seconds;
// positions are real numbers whose meaning each class gives in its
// HandlePositionTable. A plain TDriverHandle does nothing. Each class is made
// by its own Create factory and held through std::shared_ptr<TDriverHandle>;
// tell the exact class with typeid.
using handle_position_table = std::array<double, 11>;

class TDriverHandle {
public:
    static std::shared_ptr<TDriverHandle> Create();

    TDriverHandle() = default;
    virtual ~TDriverHandle() = default;
    TDriverHandle(const TDriverHandle &) = delete;
    TDriverHandle &operator=(const TDriverHandle &) = delete;

    // Train handle: (position, pipe pressure, feed pressure, dt, pipe set-up
    // pressure) -> air leaving the pipe this step, positive when venting,
    // negative when filling from the feed. Local handle: (position, cylinder
    // pressure, feed pressure, dt, 0) -> the rise of its output pressure.
    virtual double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure);
    virtual void SetInitialPressure(double pressure);
    virtual double StatePressure();
    // Offset added to the handle's control pressure.
    virtual void SetPressureOffset(double offset);
    // 0 venting the pipe, 1 filling, 2 emergency venting, 3 filling wave,
    // 4 overcharge bleeding; 0 outside the levels.
    virtual double FlowLevel(int i);
    // Index roles: 0 lowest, 1 highest, 2 filling, 3 running, 4 off, 5 first
    // service step, 6 full service, 7 emergency, 8-10 EP release, hold and
    // application; 0 outside 0..10.
    virtual double PositionValue(int i);
    // Share of electro-pneumatic braking asked for at a position.
    virtual double EPDemand(double pos);

    bool PositionFlag = false;
    bool EPPositionFlag = false;
    std::array<double, 5> FlowLevels{};

protected:
    // The class's HandlePositionTable, read by PositionValue; none for a plain handle.
    const handle_position_table *PositionTable = nullptr;
    // pos held finite between the table's lowest and highest positions (see FinitePosition).
    double FiniteTablePosition(double pos) const;
};

// The whole-number position nearest to pos, halves away from zero; it
// addresses the rows of the position tables, which clamp it to their ends, so
// a finite position far outside every table is first held within +-1e6.
inline int NearestPosition(double pos) {
    return static_cast<int>(std::lround(std::clamp(pos, -1.0e6, 1.0e6)));
}

// A position that is not finite counts as an end of the handle's range:
// -inf as the lowest, +inf and NaN as the highest, so no NaN reaches the
// position tests or a rounding to a row.
inline double FinitePosition(double pos, double lowest, double highest) {
    if (std::isnan(pos))
        return highest;
    if (std::isinf(pos))
        return pos > 0.0 ? highest : lowest;
    return pos;
}

// A position a counts as the whole-number position b.
constexpr bool AtPosition(double a, double b) {
    return b - 0.5 < a && a <= b + 0.5;
}

class TFV4aM : public TDriverHandle {
public:
    static std::shared_ptr<TFV4aM> Create();
    TFV4aM() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    void SetPressureOffset(double offset) override;
    static const handle_position_table HandlePositionTable;

    double ControlPressure = 0.0;
    double Overcharge = 0.0;
    double TimingChamber = 0.0;
    double WavePressure = 0.0;
    double PressureOffset = 0.0;
    bool WaveActive = false;
};

class TM394 : public TDriverHandle {
public:
    static std::shared_ptr<TM394> Create();
    TM394() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    void SetPressureOffset(double offset) override;
    static const handle_position_table HandlePositionTable;

    double ControlPressure = 0.0;
    double PressureOffset = 0.0;
};

// Electro-pneumatic handle: EPValue is the EP command, the pneumatic part
// only fills in running and vents in full service and emergency.
class TFVel6 : public TDriverHandle {
public:
    static std::shared_ptr<TFVel6> Create();
    TFVel6() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    double FlowLevel(int i) override;
    static const handle_position_table HandlePositionTable;

    double EPValue = 0.0;
};

class TH14K1 : public TDriverHandle {
public:
    static std::shared_ptr<TH14K1> Create();
    TH14K1() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    void SetPressureOffset(double offset) override;
    static const handle_position_table HandlePositionTable;

    double ControlPressure = 0.0;
    double PressureOffset = 0.0;

protected:
    // Row i of the position rows (-1..4).
    double StepRow(int i, double PP, double HP, double dt);
};

class Ttest : public TDriverHandle {
public:
    static std::shared_ptr<Ttest> Create();
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;

    double ControlPressure = 0.0;
};

class TSt113 : public TH14K1 {
public:
    static std::shared_ptr<TSt113> Create();
    TSt113() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    static const handle_position_table HandlePositionTable;

    double EPValue = 0.0;
};

class TMHZ_EN57 : public TDriverHandle {
public:
    static std::shared_ptr<TMHZ_EN57> Create();
    TMHZ_EN57() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    void SetPressureOffset(double offset) override;
    static const handle_position_table HandlePositionTable;
    double EPDemand(double pos) override;

    double ControlPressure = 0.0;
    double Overcharge = 0.0;
    double EPValue = 0.0;
    double PressureOffset = 0.0;
};

class TMHZ_K5P : public TDriverHandle {
public:
    static std::shared_ptr<TMHZ_K5P> Create();
    TMHZ_K5P() { PositionTable = &HandlePositionTable; }
    double StepPipeFlow(double pos, double PP, double HP, double dt, double start_pressure) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    void SetPressureOffset(double offset) override;
    static const handle_position_table HandlePositionTable;

    double ControlPressure = 0.0;
    double Overcharge = 0.0;
    // Reported as the state value; nothing sets it.
    double StateValue = 0.0;
    double PressureOffset = 0.0;
};

// Local (independent) handles: the output pressure is the local brake demand.
class TH1405 : public TDriverHandle {
public:
    static std::shared_ptr<TH1405> Create();
    double StepPipeFlow(double pos, double BCP, double HP, double dt, double unused) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;

    double MaxPressure = 0.0;
    double OutputPressure = 0.0;
};

class TFD1 : public TDriverHandle {
public:
    static std::shared_ptr<TFD1> Create();
    double StepPipeFlow(double pos, double BCP, double HP, double dt, double unused) override;
    void SetInitialPressure(double pressure) override;
    double StatePressure() override;
    // Scales how fast the output follows the handle.
    void SetSpeed(double speed) { Speed = speed; }

    double MaxPressure = 0.0;
    double OutputPressure = 0.0;
    double Speed = 0.0;
};
