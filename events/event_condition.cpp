/*
 * Holds the tests that decide whether a conditional event acts. Reading sets one bit in flags for
 * each test or compared part, and binding, testing and writing all go by these bits. The track
 * tests and the cell comparison share the owner's target list: bind looks its names up as tracks,
 * while test uses the items already bound as memory cells. The tests run in a fixed order and the
 * first that fails ends the check; with no bits set the condition passes.
 */
#include "events/event_condition.h"

#include "events/basic_event.h"
#include "events/event_text.h"
#include "events/memory_cell.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "track/track.h"

#include <cstdio>
#include <ostream>

void event_condition::read(cParser &parser) {
    // The next token is only peeked at, so the closing word stays in the parser for the event's
    // own reader.
    while (!event_text::ends_parameters(parser.PeekToken(true, event_text::separators))) {
        const std::string token = event_text::next_token(parser);
        if (token == "trackoccupied") {
            flags |= tracks_occupied;
        } else if (token == "trackfree") {
            flags |= tracks_free;
        } else if (token == "propability") {
            flags |= random_draw;
            event_text::read_value(parser, probability);
        } else if (token == "memcompare") {
            // A "*" leaves its bit clear and that part is not compared: "memcompare go * 3" sets
            // compare_text and compare_value2, which makes 0x5.
            const std::string compared = event_text::next_parameter(parser, true);
            if (!compared.empty() && compared != "*") {
                text = compared;
                flags |= compare_text;
            }
            if (event_text::read_value_unless(parser, value1, "*")) {
                flags |= compare_value1;
            }
            if (event_text::read_value_unless(parser, value2, "*")) {
                flags |= compare_value2;
            }
        }
    }
}

void event_condition::bind() {
    tracks.clear();
    if ((flags & (tracks_occupied | tracks_free)) == 0 || cells == nullptr) {
        return;
    }
    for (const event_target &target : *cells) {
        // The lookup goes by name, because target.item was filled from the memory-cell table and
        // does not hold a track.
        auto *track = static_cast<TTrack *>(find_event_item(event_items().track, target.name));
        tracks.push_back(track);
        if (track == nullptr) {
            // One missing track switches off both track tests. That also keeps test from following
            // the null pointer just added to the list.
            flags &= ~(tracks_occupied | tracks_free);
            return;
        }
    }
}

namespace {

// Six decimals, as the random draw's log line shows both numbers.
std::string six_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

} // namespace

bool event_condition::test() {
    if (flags == 0) {
        return true;
    }
    if ((flags & random_draw) != 0) {
        // Compared in single precision, as the threshold is stored.
        const float draw = static_cast<float>(random_between(0.0, 1.0));
        write_log("Test: Random integer - [" + six_decimals(draw) + "] / [" + six_decimals(probability) + "]");
        // A draw equal to the threshold passes: with 0.25, a draw of 0.25 goes on and 0.5 fails.
        if (draw > probability) {
            return false;
        }
    }
    if ((flags & tracks_occupied) != 0) {
        // Every listed track must hold a vehicle; one empty track fails the test, and an empty
        // list passes.
        for (const TTrack *track : tracks) {
            if (track->TrackVehicles.empty()) {
                return false;
            }
        }
    }
    if ((flags & tracks_free) != 0) {
        for (const TTrack *track : tracks) {
            if (!track->TrackVehicles.empty()) {
                return false;
            }
        }
    }
    if ((flags & memcompare) == 0 || cells == nullptr) {
        return true;
    }
    // Only the parts that were given are passed on, so the cell is not held to the default texts
    // and values of the others.
    const auto parts = static_cast<unsigned>(flags & memcompare);
    for (const event_target &target : *cells) {
        const auto *cell = static_cast<const TMemCell *>(target.item);
        if (cell == nullptr) {
            // An unbound target is passed over rather than counted as a mismatch.
            continue;
        }
        const bool equal = cell->Compare(text, value1, value2, parts);
        write_log("Test: MemCompare - [" + cell->Text() + "] [" + format_number(cell->Value1(), 2) + "] [" +
                  format_number(cell->Value2(), 2) + "]" + (equal ? " == " : " != ") +
                  ((flags & compare_text) != 0 ? "[" + text + "]" : std::string("[*]")) +
                  ((flags & compare_value1) != 0 ? " [" + format_number(value1, 2) + "]" : std::string(" [*]")) +
                  ((flags & compare_value2) != 0 ? " [" + format_number(value2, 2) + "]" : std::string(" [*]")));
        if (!equal) {
            return false;
        }
    }
    return true;
}

void event_condition::write(std::ostream &out) const {
    if (flags == 0) {
        return;
    }
    out << "condition ";
    if ((flags & tracks_occupied) != 0) {
        out << "trackoccupied ";
    }
    if ((flags & tracks_free) != 0) {
        out << "trackfree ";
    }
    if ((flags & random_draw) != 0) {
        out << "propability " << format_shortest(probability) << ' ';
    }
    // Parts that are not compared are written as "*", so the three positions stay filled and read
    // back with the same bits.
    if ((flags & memcompare) != 0) {
        out << "memcompare " << ((flags & compare_text) != 0 ? scenery_token(text) : "*") << ' '
            << ((flags & compare_value1) != 0 ? format_shortest(value1) : "*") << ' '
            << ((flags & compare_value2) != 0 ? format_shortest(value2) : "*") << ' ';
    }
}
