#pragma once

#include "scene/basic_node.h"

#include <string>

class TMemCell;
class basic_event;
class cParser;

// Starts scenery events without a vehicle: by a key near it, at a time of day,
// every so many seconds or by a click, optionally only while a memory cell holds
// given contents. Scenario text after the node header and the position:
//   <radius> <key|none> <time> <event1> <event2> [condition <cell> <text|*> <value1|*> <value2|*>] end
class TEventLauncher : public scene::basic_node {
public:
    explicit TEventLauncher(const scene::node_header &header);

    bool ReadDefinition(cParser &parser);
    static int KeyCode(int character);
    // Interval 0, a time of day and no radius: tested every frame by the scheduler.
    bool IsTimeOnly() const;
    // Advances the timer; called once per frame per tested launcher.
    bool TriggerFired();
    bool ConditionMet() const;

    float compute_radius() override;
    void write_cache_body(std::ostream &out) const override;
    void read_cache_body(std::istream &in) override;
    void write_definition_body(std::ostream &out) const override;

    std::string Event1Name;
    std::string Event2Name = "none";
    std::string MemCellName; // empty: no condition
    basic_event *Event1 = nullptr;       // not owned
    basic_event *Event2 = nullptr;       // not owned
    TMemCell *MemCell = nullptr;         // not owned
    int ConditionFlags = 0;              // 0x1 text, 0x2 value 1, 0x4 value 2
    double Radius = 0.0;                 // squared when read positive
    int Key = 0;                         // low byte key code, 0x100 shift, 0x200 control, 0x400 alt
    double Interval = -1.0;              // seconds; above 0 for a repeating launcher
    double Timer = 0.0;
    double ConditionValue1 = 0.0;
    double ConditionValue2 = 0.0;
    std::string ConditionText;
    int Hour = -1;
    int Minute = -1;
};
