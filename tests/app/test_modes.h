/*
 * Lets a test watch and steer the application's mode stack. The journal modes append to one vector
 * owned by the test, so the order of calls across modes can be compared. Once place_journal_modes
 * has filled the slots, journal_at gives access to a mode whose results the test sets through
 * set_up_result and on_step.
 */
#pragma once

#include "app/application_mode.h"
#include "app/simulator_app.h"

#include <functional>
#include <string>
#include <vector>

namespace vk38::test {

// A mode that writes every call it gets into a shared journal, as "<name>.<operation>".
class journal_mode : public application_mode {
public:
    journal_mode(std::string name, std::vector<std::string> &journal) : name_(std::move(name)), journal_(journal) {}

    bool set_up() override {
        note("set_up");
        return set_up_result;
    }
    bool step_frame() override {
        note("step_frame");
        // Without a function set, the step reports true and the loop goes on.
        return on_step ? on_step() : true;
    }
    void activate() override { note("activate"); }
    void deactivate() override { note("deactivate"); }
    void handle_key(int key, int scancode, int action, int modifiers) override {
        note("key " + std::to_string(key) + " " + std::to_string(scancode) + " " + std::to_string(action) + " " +
             std::to_string(modifiers));
    }
    void handle_cursor_move(double x, double y) override {
        // The cast cuts the fraction off toward zero, so 12.9 is noted as 12.
        note("cursor " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void handle_mouse_button(int button, int action, int modifiers) override {
        note("button " + std::to_string(button) + " " + std::to_string(action) + " " + std::to_string(modifiers));
    }
    void handle_scroll(double x, double y) override {
        note("scroll " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void after_event_poll() override { note("after_event_poll"); }

    bool set_up_result = true;
    // What the frame step does beyond noting itself; its result is the step's.
    std::function<bool()> on_step;

private:
    void note(const std::string &what) { journal_.push_back(name_ + "." + what); }

    std::string name_;
    std::vector<std::string> &journal_;
};

// Places three journal modes named "loader", "driver" and "editor" in the slots.
inline void place_journal_modes(simulator_app &app, std::vector<std::string> &journal) {
    const char *names[] = {"loader", "driver", "editor"};
    // names has three entries, so mode_index::count must not be above that.
    for (int i = 0; i < mode_index::count; ++i) {
        app.m_modes[i] = std::make_shared<journal_mode>(names[i], journal);
    }
}

inline journal_mode &journal_at(simulator_app &app, int index) {
    // The cast is unchecked and valid only while the slot still holds a journal mode.
    return static_cast<journal_mode &>(*app.m_modes[index]);
}

} // namespace vk38::test
