#pragma once

#include "events/basic_event.h"
#include "events/event_condition.h"

#include <string>
#include <vector>

// An event a multiple event runs.
struct multi_child {
    bool main_list = true;          // false: in the else list
    basic_event *event = nullptr;   // null until bound or when absent; not owned
    std::string name;               // as read
};

// "multiple": memory cells or tracks for the condition;
//   <event names...> [else <event names...>] ... [condition ...]
// Every "else" toggles between the lists; names beginning "none_" are left out.
class multi_event : public basic_event {
public:
    // A multiple event lists itself only with at least this delay.
    static constexpr double self_repeat_min_delay_s = 5.0;

    void bind_targets() override;
    std::string kind_name() const override { return "multiple"; }

    std::vector<multi_child> children;
    event_condition condition;
    bool else_toggle = false; // on: the event has an else part

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "message": no targets used; words up to "endevent" joined with single blanks.
// It only carries its text: binding and running do nothing.
class message_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "message"; }

    std::string text;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// An event made by a Lua script; it calls back into the script when it runs.
// Its kind name "lua" is not a keyword the scenario reader accepts.
class lua_event : public basic_event {
public:
    using handler_function = void (*)(basic_event *event, TDynamicObject *activator);

    explicit lua_event(handler_function handler);
    void bind_targets() override;
    bool runs_immediately() const override;
    std::string kind_name() const override { return "lua"; }

    handler_function handler = nullptr; // null: no call

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};
