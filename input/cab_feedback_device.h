#pragma once

#include "input/device_roots.h"
#include "input/hid_device.h"
#include "input/keyboard_leds.h"
#include "input/lpt_port.h"
#include "input/pokeys55_device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How the feedback state reaches its devices; the program uses the Linux
// back-ends, tests put fakes in their place.
struct feedback_backends {
    std::function<std::unique_ptr<keyboard_leds>()> open_keyboard_leds;
    std::function<std::unique_ptr<lpt_port>(int port)> open_lpt_port;
    // Null when the board is not there; `failure` says why a board that is
    // there could not be opened.
    std::function<std::unique_ptr<hid_report_io>(std::string &failure)> open_pokeys55;
};

// XKB on the display (empty: $DISPLAY), ppdev and hidraw under the roots.
feedback_backends linux_feedback_backends(const device_roots &roots = {}, const std::string &display = {});

// Cab feedback hardware: the cab sets and clears bits of one 32-bit output
// mask, and the changed bits go to the device of the mode:
//   0 none;
//   1 keyboard LEDs, Caps Lock shows bits 0 or 1, Scroll Lock bit 2;
//   2 keyboard LEDs, Caps Lock shows bit 1, Scroll Lock bit 0;
//   3 parallel port, the data register shows bits 0-7;
//   4 PoKeys55 board: bits 0-14 on its digital outputs, seven calibrated
//     analog outputs and seven calibrated analog inputs.
// Without its device a mode only keeps the mask.
class cab_feedback_device {
public:
    // Only stores the two values; nothing is opened here.
    void set_mode(int mode, int port);

    // Opens the device of the mode (none outside 1..4). Modes 1 and 2 note the
    // LEDs' states, which release puts back.
    void connect();

    // Sets the bits; only newly set bits are written.
    void BitsSet(std::uint32_t bits);
    // Clears the bits; only bits that were set are written.
    void clear_bits(std::uint32_t bits);
    // Writes the changed bits (already in the mask) to the device.
    void write_outputs(std::uint32_t changed);
    // Sets the lock key's LED when it differs from the wanted state.
    void set_lock_key(lock_key key, bool on);

    // Calibrated analog input k (0..5, the rows of "calibratein"); -1 outside
    // mode 4, without a board or for other inputs.
    double analog_input(int k) const;
    // Output row 0..6 through its "pwm" channel, "calibrateoutmaxvalues" and
    // "calibrateout" polynomial to the board's 12-bit value.
    void set_output_value(int row, double value);

    // One exchange step with the board, every 0.02 s of real time; a lost board
    // pauses the simulation (pause bit 8) and is looked for again.
    void update();

    // Every output off, the LEDs as connect found them, devices closed.
    void release();

    void set_backends(feedback_backends backends) { backends_ = std::move(backends); }

    int mode() const { return mode_; }
    // The port address in mode 3; in modes 1 and 2 the count of Scroll Lock writes.
    int port() const { return port_; }
    std::uint32_t output_mask() const { return output_mask_; }
    const pokeys55_device *pokeys() const { return pokeys_.get(); }
    bool has_lpt_port() const { return lpt_ != nullptr; }
    bool has_keyboard_leds() const { return leds_ != nullptr; }

private:
    // Caps Lock and Scroll Lock as connect found them.
    struct led_states {
        bool caps_lock = false;
        bool scroll_lock = false;
    };

    void write_led_outputs(std::uint32_t changed);
    // Logs a bad "pwm" row or channel once.
    void report_unmapped_row(int row, int channel);

    int mode_ = 0;
    int port_ = 0;
    std::uint32_t output_mask_ = 0;
    std::unique_ptr<keyboard_leds> leds_;
    led_states saved_leds_;
    std::unique_ptr<lpt_port> lpt_;
    std::unique_ptr<pokeys55_device> pokeys_;
    // "PoKeys not found!" goes out once per loss, not at every retry.
    bool loss_reported_ = false;
    // Bit r: row r's bad channel was logged; bit 7: a row outside 0..6 was.
    std::uint8_t reported_rows_ = 0;
    feedback_backends backends_ = linux_feedback_backends();
};

extern cab_feedback_device FeedbackDevice;

// Lets the settings reader hand "feedbackmode" and "feedbackport" to the device.
void install_feedback_mode_hook();
