#pragma once

#include "scene/basic_node.h"

#include <string>

class TTrack;
class basic_event;

// Bits of the mask of TMemCell::ApplyValues.
namespace memcell_update {
constexpr int text = 1;
constexpr int value1 = 2;
constexpr int value2 = 4;
constexpr int add = 16; // append the text and add the values instead of replacing them
} // namespace memcell_update

// The scenery's variable: a named place holding a text and two numbers. Owned
// by the memory cell table. Header-only until the events subsystem builds the
// rest of it.
class TMemCell : public scene::basic_node {
public:
    // An empty text, both values 0, defined by the scenario.
    explicit TMemCell(const scene::node_header &header) : basic_node(header) {}

    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    // The "memcell" body (not yet built).
    void write_definition_body(std::ostream &) const override {}

    // Mask bits memcell_update::text, value1 and value2 select what changes;
    // with memcell_update::add the text is appended and the values added.
    void ApplyValues(const std::string &text, double value1, double value2, int mask) {
        const bool add = (mask & memcell_update::add) != 0;
        if (mask & memcell_update::text) {
            Text = add ? Text + text : text;
        }
        if (mask & memcell_update::value1) {
            Value1 = add ? Value1 + value1 : value1;
        }
        if (mask & memcell_update::value2) {
            Value2 = add ? Value2 + value2 : value2;
        }
    }

    std::string TrackName;           // lower case; empty for "none"
    TTrack *Track = nullptr;         // not owned; null until bound
    bool IsScenarioDefined = true;   // false for cells the track network creates
    std::string Text;
    double Value1 = 0.0;
    double Value2 = 0.0;
    int CommandCode = 0;
    bool CommandPending = false;
    basic_event *SentEvent = nullptr; // not owned
};
