#pragma once

#include "foundation/command_queue.h"
#include "foundation/log.h"
#include "input/keyboard_input.h"
#include "tests/foundation/settings_fixture.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vk38::test {

// A posted command as a test compares it: recipient, command, action, parameters.
struct posted {
    std::uint32_t recipient;
    input_command command;
    int action;
    double param1 = 0.0;
    double param2 = 0.0;

    bool operator==(const posted &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const posted &p) {
    return out << "{" << std::hex << "0x" << p.recipient << std::dec << " "
               << (is_valid_command(p.command) ? std::string(description_of(p.command).name) : "none") << " "
               << p.action << " " << p.param1 << " " << p.param2 << "}";
}

// Takes every queued packet of the cab, then of the camera.
inline std::vector<posted> take_posted() {
    std::vector<posted> all;
    for (const std::uint32_t recipient : {command_target::vehicle, command_target::camera}) {
        for (command_packet packet; CommandQueue.take_next(packet, recipient);) {
            all.push_back({recipient, packet.command, packet.action, packet.param1, packet.param2});
        }
    }
    return all;
}

inline bool logged(const std::string &line) {
    for (const std::string &recent : recent_log_lines()) {
        if (recent == line) {
            return true;
        }
    }
    return false;
}

inline int lines_logged_starting(const std::string &prefix) {
    int count = 0;
    for (const std::string &recent : recent_log_lines()) {
        count += recent.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

// Default settings, an empty command queue and every key released, before and after.
class InputTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        Global.debug_log = 1; // no console echo
        CommandQueue.clear();
        keyboard_input::reset_key_states();
    }
    void TearDown() override {
        keyboard_input::reset_key_states();
        CommandQueue.clear();
        SettingsTest::TearDown();
    }
};

} // namespace vk38::test
