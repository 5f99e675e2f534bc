#pragma once

#include "events/command_code.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <iosfwd>
#include <string>

class TAutoDriver;
class TTrack;
class basic_event;
class cParser;

// The scenery's variable: a named place (the node's area centre) holding a text
// and two numbers. Events write and compare cells; a cell whose text is a
// vehicle command is a command point that AI drivers read on the track ahead or
// get handed by an event. Owned by memcell_registry; events, launchers, tracks
// and drivers hold plain pointers.
class TMemCell : public scene::basic_node {
public:
    // Bits of the flags of ApplyValues and Compare.
    static constexpr unsigned text_part = 0x1;
    static constexpr unsigned value1_part = 0x2;
    static constexpr unsigned value2_part = 0x4;
    static constexpr unsigned add_parts = 0x10; // append the text and add the values

    // Empty text and track name, values 0, code 0, nothing pending, exported.
    explicit TMemCell(const scene::node_header &header);
    ~TMemCell() override;

    // Scenario text after the node header ("node <max> <min> <name> memcell"):
    //   <x> <y> <z> <text> <value1> <value2> <track|none> endmemcell
    // The text keeps its case and is one token (in double quotes when it holds
    // blanks); the track name is read lower-cased. A missing "endmemcell" is
    // reported (the token read in its place is not put back) and the cell kept,
    // so the result is always true.
    bool ReadDefinition(cParser &parser);

    // The parts selected by text_part, value1_part and value2_part replace the
    // cell's, or with add_parts are appended and added; a text given classifies
    // the command again.
    void ApplyValues(const std::string &text, double value1, double value2, unsigned flags);
    // True unless a selected part differs. A text pattern holding "*" matches
    // every text that begins with the part before its first "*".
    bool Compare(const std::string &text, double value1, double value2, unsigned flags) const;
    // Sets the command code and the pending flag from the text.
    void ClassifyCommand();
    // A speed command (codes 2, 5 and 6), read by drivers on the track ahead.
    bool HoldsSpeedCommand() const;
    // The text and values with that location and the command stop reason;
    // nothing for a null driver.
    void HandCommandToDriver(TAutoDriver *driver, const glm::dvec3 &location) const;
    // A driver took the pending command: clears the flag and queues the sent
    // event. Nothing when no command is pending.
    void MarkCommandSent();
    void SetSentEvent(basic_event *event) { sent_event_ = event; }

    const std::string &Text() const { return text_; }
    double Value1() const { return value1_; }
    double Value2() const { return value2_; }
    command_code CommandCode() const { return command_; }
    bool CommandPending() const { return command_pending_; }
    TTrack *Track() const { return track_; }
    basic_event *SentEvent() const { return sent_event_; }
    const glm::dvec3 &Location() const { return area.centre; }

    // Cells are not kept in the region cache.
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    // "memcell <x> <y> <z> <text> <value1> <value2> <track> endmemcell" and a
    // line break; the track is the bound track's name, the name read, or "none".
    void write_definition_body(std::ostream &out) const override;

    std::string TrackName; // lower case; empty for "none"
    // False for the cells the track network makes for isolated circuits: the
    // scenery export leaves them out.
    bool Exported = true;

private:
    friend class memcell_table; // binds the track after loading

    TTrack *track_ = nullptr; // not owned; null until bound
    std::string text_;        // case kept
    double value1_ = 0.0;
    double value2_ = 0.0;
    command_code command_ = command_codes::other;
    bool command_pending_ = false; // the command reaches a driver only when handed over
    basic_event *sent_event_ = nullptr; // "<name>:sent"; not owned
};
