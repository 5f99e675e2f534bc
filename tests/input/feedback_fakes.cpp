/*
 * Replaces the feedback hardware with objects in memory: lambdas hand out LED, parallel port and
 * HID back-ends that write into records a test can read. A HID request goes through `write` into
 * `receive`, which checks it, stores what it sets and, unless `silent`, queues an answer that a
 * later `read_report` pops through `next_answer`. The checks never stop a request: a malformed one
 * adds to `faults` and is still carried out. The answer is ready as soon as the write returns,
 * with no thread or delay involved.
 */
#include "tests/input/feedback_fakes.h"

#include "input/pokeys55_device.h"

namespace vk38::test {

namespace {

class emulator_hid final : public hid_report_io {
public:
    explicit emulator_hid(pokeys55_emulator &board) : board_(board) {}

    bool write_report(const hid_report &report) override { return board_.write(report); }

    // The timeout is ignored: with nothing queued this returns 0 at once, so a test of a missing
    // answer does not wait.
    std::size_t read_report(hid_report &report, std::chrono::milliseconds) override {
        if (board_.unplugged || !board_.next_answer(report)) {
            return 0;
        }
        return report.size();
    }

private:
    pokeys55_emulator &board_;
};

// Least significant byte first: 10 27 00 00 gives 0x2710, which is 10000. Each byte is widened
// before its shift because it would otherwise promote to int, where a top byte of 0x80 or more
// does not fit after a shift by 24.
std::uint32_t le32(const hid_report &r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
           static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

} // namespace

std::unique_ptr<hid_report_io> pokeys55_emulator::open() {
    // A new link: requests sent while there was none never reached the board.
    last_counter_.reset();
    return std::make_unique<emulator_hid>(*this);
}

bool pokeys55_emulator::write(const hid_report &report) {
    if (unplugged) {
        // The counters of requests it never saw are no fault of the sender.
        last_counter_.reset();
        return false;
    }
    receive(report);
    return true;
}

void pokeys55_emulator::receive(const hid_report &r) {
    const request q{r[2], r[3], r[4], r[5], r[7]};
    requests.push_back(q);
    const std::string which = "request " + std::to_string(requests.size()) + " (command " + std::to_string(q.command) +
                              "): ";
    if (r[0] != 0) {
        faults.push_back(which + "report number " + std::to_string(r[0]));
    }
    if (r[1] != pokeys55::request_marker) {
        faults.push_back(which + "marker " + std::to_string(r[1]));
    }
    // Only bytes 1 to 7 are summed, so the data from byte 9 on is not covered by the checksum.
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 7; ++i) {
        sum += r[i];
    }
    if (r[8] != static_cast<std::uint8_t>(sum)) {
        faults.push_back(which + "checksum " + std::to_string(r[8]) + ", bytes 1-7 sum to " +
                         std::to_string(sum & 0xFF));
    }
    // The cast makes the successor wrap: after 255 the sum is 256, which becomes 0. The first
    // request after `open` or a refused write has nothing to compare with and passes with any
    // counter.
    if (last_counter_ && q.counter != static_cast<std::uint8_t>(*last_counter_ + 1)) {
        faults.push_back(which + "counter " + std::to_string(q.counter) + " after " + std::to_string(*last_counter_));
    }
    // Stored even after a fault, so one gap gives one fault: with 5, 7, 8 only the 7 is reported.
    last_counter_ = q.counter;

    hid_report a{};
    a[1] = 0xAA;
    a[2] = q.command;
    switch (q.command) {
    case pokeys55::version_command:
        a[3] = static_cast<std::uint8_t>(serial >> 8);
        a[4] = static_cast<std::uint8_t>(serial);
        a[5] = version;
        a[6] = build;
        break;
    case pokeys55::pwm_setup_command:
        pwm_enabled = r[9];
        for (std::size_t i = 0; i < 6; ++i) {
            pwm_values[i] = le32(r, 10 + 4 * i);
        }
        pwm_period = le32(r, 34);
        break;
    case pokeys55::analog_inputs_command:
        for (std::size_t k = 0; k < 7; ++k) {
            // High byte first, and the channels run backwards: `analog_raw[0]` lands in bytes 21
            // and 22, `analog_raw[6]` in bytes 9 and 10.
            a[21 - 2 * k] = static_cast<std::uint8_t>(analog_raw[k] >> 8);
            a[22 - 2 * k] = static_cast<std::uint8_t>(analog_raw[k]);
        }
        break;
    case pokeys55::digital_inputs_command:
        for (std::size_t i = 0; i < 4; ++i) {
            a[3 + i] = static_cast<std::uint8_t>(digital_word >> (8 * i));
        }
        break;
    case pokeys55::analog_output_command:
        if (q.p1 != 42) {
            faults.push_back(which + "analog output parameter " + std::to_string(q.p1));
        }
        // Joins a 12-bit value from eight high bits and four low ones: 0xAB and 0xC0 give 0xABC.
        analog_output = q.p2 << 4 | q.p3 >> 4;
        break;
    case pokeys55::digital_output_command:
        pin_writes.emplace_back(q.p1, q.p2 != 0);
        break;
    default:
        faults.push_back(which + "unknown command");
        break;
    }
    // Must come before the sum below, so that a skewed answer still carries a matching checksum
    // and differs only in its counter.
    a[7] = static_cast<std::uint8_t>(q.counter + counter_skew);
    unsigned answer_sum = 0;
    for (std::size_t i = 1; i <= 7; ++i) {
        answer_sum += a[i];
    }
    a[8] = static_cast<std::uint8_t>(answer_sum);
    if (!silent) {
        answers_.push_back(a);
    }
}

bool pokeys55_emulator::next_answer(hid_report &answer) {
    // Answers queued before `silent` was set are held back, not lost; they come out once it is
    // cleared.
    if (silent || answers_.empty()) {
        return false;
    }
    answer = answers_.front();
    answers_.pop_front();
    return true;
}

std::vector<std::uint8_t> pokeys55_emulator::commands() const {
    std::vector<std::uint8_t> list;
    for (const auto &q : requests) {
        list.push_back(q.command);
    }
    return list;
}

feedback_backends fake_feedback_hardware::backends() {
    return {
        [this]() -> std::unique_ptr<keyboard_leds> {
            if (!leds_present) {
                return nullptr;
            }
            return std::make_unique<recording_keyboard_leds>(leds);
        },
        [this](int port) -> std::unique_ptr<lpt_port> {
            // Recorded before the presence check, so failed attempts to open the port are listed
            // too; `board_opens` counts the same way.
            lpt_ports_opened.push_back(port);
            if (!lpt_present) {
                return nullptr;
            }
            return std::make_unique<recording_lpt_port>(lpt_writes);
        },
        [this](std::string &) -> std::unique_ptr<hid_report_io> {
            ++board_opens;
            if (!board_present) {
                return nullptr;
            }
            return board.open();
        },
    };
}

} // namespace vk38::test
