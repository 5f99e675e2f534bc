#pragma once

#include "events/basic_event.h"
#include "events/command_code.h"
#include "events/event_condition.h"

#include <glm/vec3.hpp>

#include <string>

class TMemCell;

// An event with an input: a text, two values, a source cell or a location.
class input_event : public basic_event {
public:
    static constexpr int text_given = 0x1;
    static constexpr int value1_given = 0x2;
    static constexpr int value2_given = 0x4;
    static constexpr int add_flag = 0x10; // add instead of replace

    int input_flags = 0;
    std::string input_text;
    double input_value1 = 0.0;
    double input_value2 = 0.0;
    TMemCell *input_cell = nullptr; // not owned
    std::string input_cell_name;
    glm::dvec3 input_location{0.0}; // world metres, scenario origin included
    command_code input_command = command_codes::other;
};

// "updatevalues" and "addvalues" (add flag set): memory cells;
//   <text|*> <value1|*> <value2|*> [condition ...]
// The text keeps its case. When run and its condition holds, writes the given
// parts into every cell (appended and added with the add flag) and hands each
// written cell's command to the drivers on the cell's track. An "addvalues"
// event without delay runs at once when scheduled, so every request adds.
class updatevalues_event : public input_event {
public:
    explicit updatevalues_event(bool add);
    void bind_targets() override;
    bool runs_immediately() const override;
    std::string kind_name() const override;

    event_condition condition;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "copyvalues": memory cells; <source cell> [mask, default 7].
// When run, copies the source cell's parts selected by the mask (bit 0x10 adds)
// into every cell and hands their commands to the drivers on their tracks.
class copyvalues_event : public input_event {
public:
    copyvalues_event();
    void bind_targets() override;
    std::string kind_name() const override { return "copyvalues"; }

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "getvalues": memory cells, the first is the source; no parameters.
// Passive when a cell holds a speed command: drivers read it on the track
// ahead through the source slots. When run, hands the source cell's command
// to the driver of the vehicle that caused the launch.
class getvalues_event : public input_event {
public:
    void bind_targets() override;
    void send_command_to_driver(TAutoDriver *driver) override;
    bool source_command_pending() const override;
    std::string source_text() const override;
    int source_command() const override;
    double source_value(int index) const override;
    glm::dvec3 source_location() const override;
    std::string kind_name() const override { return "getvalues"; }

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "putvalues": targets read, not used; <x> <y> <z> <command text> <value1|none> <value2|none>
// The command text keeps its case; the location is shifted by the scenario origin.
// Passive for the commands drivers read on the track ahead. When run, offers
// the command to the driver of the vehicle that caused the launch, or gives it
// to the vehicle's physics when it has no driver.
class putvalues_event : public input_event {
public:
    void bind_targets() override;
    std::string source_text() const override;
    int source_command() const override;
    double source_value(int index) const override;
    glm::dvec3 source_location() const override;
    std::string kind_name() const override { return "putvalues"; }

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "whois": memory cells; [mask, default 7]. When run, writes into every cell
// what bits 0x8 and 0x10 select about the vehicle that caused the launch: its
// name and its driver's brake level and obstacle distance (both bits), its
// load (0x8), its destination, direction and power (0x10), or its train's
// timetable (neither).
class whois_event : public input_event {
public:
    static constexpr int whois_load = 0x8;
    static constexpr int whois_route = 0x10;

    whois_event();
    void bind_targets() override;
    std::string kind_name() const override { return "whois"; }

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "logvalues": memory cells ("none": every cell); no parameters. When run,
// logs each cell's text and values.
class logvalues_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "logvalues"; }

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// The code of a "putvalues" command text; a "PassengerStopPoint:" text is first
// cut at its first "#" and its Polish letters made plain.
command_code classify_putvalues_command(std::string &text);
