#pragma once

#include "scene/basic_node.h"

#include <iosfwd>

class cParser;

// A substation feeding the overhead line: a voltage source with internal
// resistance shared by every load drawing through the wire pieces it feeds.
// A source marked "section" feeds nothing; it only names an electrical section.
// Owned by the power source table; wire pieces hold plain pointers.
// Units: volts, ohms, amperes, seconds.
class TTractionPowerSource : public scene::basic_node {
public:
    explicit TTractionPowerSource(const scene::node_header &header);

    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    void write_definition_body(std::ostream &out) const override;

    // The body after the node header, tokens separated by "\n\r\t ;":
    //   <x> <y> <z> <nominal voltage> <extra> <internal resistance>
    //   <current limit> <short off time> <overload limit (int)> <lockout time>
    //   [recuperation | section] ... end
    // The position goes to area.centre (the loader moves it by the origin and
    // rotation afterwards); missing numbers keep their defaults; the flag word
    // is the first token compared with "end"; tokens up to "end" are skipped.
    // An internal resistance below 0.1 becomes 0.2. False, with a log line,
    // when the input ends before "end".
    bool ReadDefinition(cParser &parser);
    // A source made in place of a missing one.
    void SetSupply(double voltage, double current_limit);
    // The current driven into a load of total resistance R (load plus wire) in
    // this frame: the load's share of the total by its conductance. Registers
    // the load for the next tick. 0 while off, and for R = 0 or no conductance.
    double CurrentFor(double resistance);
    // Once per frame: the overload check, the off timers and the loads'
    // conductance for the next frame.
    void Tick(double dt);

    bool Section = false;
    double NominalVoltage = 0.0;
    double ExtraParameter = 0.0; // the fifth number, kept for the writer
    double InternalResistance = 0.2;
    double CurrentLimit = 0.0;
    double ShortOffTime = 1.0;
    int OverloadLimit = 3; // overloads allowed before a lock-out
    double LockoutTime = 60.0;
    bool Recuperation = false;
    double TotalCurrent = 0.0;      // of the last load computation
    double ConductanceSum = 1e-10;  // 1/R of the loads registered since the last tick
    double Conductance = 1e-10;     // the previous frame's sum
    double TerminalVoltage = 0.0;   // of the last load computation
    bool SwitchedOff = false;
    bool LockedOut = false;
    double OffTime = 0.0;           // since the switch-off
    int OverloadCount = 0;          // since the last lock-out ended
};
