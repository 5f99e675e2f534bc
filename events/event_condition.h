#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class cParser;
class TTrack;
struct event_target;

// The tests that make a "multiple" or "updatevalues" event conditional.
// Text after the keyword "condition", any order, up to "endevent" or "randomdelay":
//   trackoccupied | trackfree | propability <0..1> | memcompare <text|*> <value1|*> <value2|*>
// The memcompare text keeps its case; other tokens are skipped.
class event_condition {
public:
    static constexpr int compare_text = 0x1;
    static constexpr int compare_value1 = 0x2;
    static constexpr int compare_value2 = 0x4;
    static constexpr int memcompare = compare_text | compare_value1 | compare_value2;
    static constexpr int tracks_occupied = 0x8;
    static constexpr int tracks_free = 0x10;
    static constexpr int random_draw = 0x20;

    // Returns with "endevent", "randomdelay" or nothing (end of input) not yet taken.
    void read(cParser &parser);
    // After the owner's targets were bound as memory cells and cells points at them.
    void bind();
    bool test();
    // Nothing when flags is 0; the tests in a fixed order otherwise.
    void write(std::ostream &out) const;

    int flags = 0;
    float probability = 0.0f;
    double value1 = 0.0;
    double value2 = 0.0;
    std::string text; // case kept
    const std::vector<event_target> *cells = nullptr; // the owner's targets; not owned
    std::vector<TTrack *> tracks;                    // not owned
};
