#pragma once

#include "input/cab_feedback_device.h"
#include "input/hid_device.h"
#include "input/keyboard_leds.h"
#include "input/lpt_port.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {

// A PoKeys55 board behind the HID interface. It checks every request (report
// number 0, marker 0xBB, checksum, a counter one above the last one, wrapping
// after 255), keeps what the requests set, and answers each request with its
// command and counter in bytes 2 and 7.
class pokeys55_emulator {
public:
    struct request {
        std::uint8_t command;
        std::uint8_t p1;
        std::uint8_t p2;
        std::uint8_t p3;
        std::uint8_t counter;
    };

    // A HID interface to this board; the emulator must outlive it.
    std::unique_ptr<hid_report_io> open();

    // A request through the HID interface: false while unplugged.
    bool write(const hid_report &report);
    // Takes one request report and queues its answer (unless silent).
    void receive(const hid_report &report);
    // The oldest queued answer, with its report number in byte 0.
    bool next_answer(hid_report &answer);
    void drop_answers() { answers_.clear(); }

    std::vector<std::uint8_t> commands() const;

    // What the board reports.
    int serial = 0x1234;
    std::uint8_t version = 0x21; // v3.1
    std::uint8_t build = 7;
    std::array<int, 7> analog_raw{}; // 12-bit readings
    std::uint32_t digital_word = 0;
    // Requests are taken but nothing answers.
    bool silent = false;
    // Writes fail and nothing answers.
    bool unplugged = false;
    // Added to the counter of every answer: answers to other requests.
    int counter_skew = 0;

    // What the requests did.
    std::vector<request> requests;
    std::vector<std::string> faults; // one line per malformed request
    std::uint8_t pwm_enabled = 0;
    std::array<std::uint32_t, 6> pwm_values{};
    std::uint32_t pwm_period = 0;
    int analog_output = -1;
    std::vector<std::pair<int, bool>> pin_writes; // from command 0x40, in order

private:
    std::deque<hid_report> answers_;
    std::optional<std::uint8_t> last_counter_;
};

// A parallel port that keeps every byte written to its data register.
struct recording_lpt_port final : lpt_port {
    explicit recording_lpt_port(std::shared_ptr<std::vector<std::uint8_t>> record) : writes(std::move(record)) {}
    void write_data(std::uint8_t value) override { writes->push_back(value); }
    std::shared_ptr<std::vector<std::uint8_t>> writes;
};

// Keyboard LEDs kept in memory, with every change written to them.
struct led_record {
    bool caps_lock = false;
    bool scroll_lock = false;
    std::vector<std::pair<lock_key, bool>> changes;
};

struct recording_keyboard_leds final : keyboard_leds {
    explicit recording_keyboard_leds(std::shared_ptr<led_record> record) : leds(std::move(record)) {}
    bool lock_key_state(lock_key key) override {
        return key == lock_key::caps_lock ? leds->caps_lock : leds->scroll_lock;
    }
    void set_lock_key_state(lock_key key, bool on) override {
        (key == lock_key::caps_lock ? leds->caps_lock : leds->scroll_lock) = on;
        leds->changes.emplace_back(key, on);
    }
    std::shared_ptr<led_record> leds;
};

// The three devices in memory, each present or not, for a feedback state's back-ends.
struct fake_feedback_hardware {
    // Back-ends that open these devices; the hardware must outlive the state using them.
    feedback_backends backends();

    bool leds_present = true;
    bool lpt_present = true;
    bool board_present = true;
    std::shared_ptr<led_record> leds = std::make_shared<led_record>();
    std::shared_ptr<std::vector<std::uint8_t>> lpt_writes = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<int> lpt_ports_opened;
    pokeys55_emulator board;
    int board_opens = 0;
};

} // namespace vk38::test
