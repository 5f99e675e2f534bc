/*
 * Drives one cab feedback device, chosen by mode: keyboard lock lights (1 and 2), a parallel port
 * (3) or a PoKeys board (4). set_mode() stores the choice and connect() opens the device. On/off
 * outputs are collected in output_mask_ and passed on as changes, while analog values run through
 * calibration polynomials from the settings. In mode 4 update() has to be called repeatedly to
 * exchange data, and it pauses the simulation while the board is lost. release() switches the
 * outputs off and closes what is open.
 */
#include "input/cab_feedback_device.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <cfloat>

cab_feedback_device FeedbackDevice;

namespace {

constexpr std::uint32_t all_bits = 0xFFFFFFFFu;
// The one bit of Global.pause_flags that belongs to this device; update() sets and clears it
// alone, so pauses with other causes stay in force.
constexpr std::uint32_t feedback_pause = 8;

// ((((c5 v + c4) v + c3) v + c2) v + c1) v + c0
double polynomial(const calibration_row &c, double v) {
    double h = c[5];
    for (int i = 4; i >= 0; --i) {
        h = h * v + c[static_cast<std::size_t>(i)];
    }
    return h;
}

// The nearest 12-bit value; NaN gives 0.
int twelve_bits(double fraction) {
    // The half rounds to nearest: 0.5 gives 2047.5 + 0.5 = 2048. The limit is applied before the
    // conversion to int, which is undefined for values out of range.
    const double scaled = fraction * 4095.0 + 0.5;
    if (!(scaled >= 0.0)) {
        return 0;
    }
    return static_cast<int>(std::min(scaled, 4095.0));
}

} // namespace

// The closures hold copies of the roots and the display name, because they are called after the
// arguments may be gone.
feedback_backends linux_feedback_backends(const device_roots &roots, const std::string &display) {
    return {
        [display] { return open_keyboard_leds(display); },
        [roots](int port) { return open_lpt_port(port, roots); },
        [roots](std::string &failure) { return open_pokeys55_hid(roots, failure); },
    };
}

void cab_feedback_device::set_mode(int mode, int port) {
    mode_ = mode;
    port_ = port;
}

void cab_feedback_device::connect() {
    // Whatever an earlier connect() opened is closed first, so a change of mode never leaves two
    // kinds of device open.
    leds_.reset();
    lpt_.reset();
    pokeys_.reset();
    switch (mode_) {
    case 1:
    case 2:
        // The lock-light modes have no port; the field serves them as a count of Scroll Lock
        // output changes, raised in write_led_outputs().
        port_ = 0;
        leds_ = backends_.open_keyboard_leds();
        if (leds_) {
            // Remembers the user's own lock states, which release() puts back.
            saved_leds_ = {leds_->lock_key_state(lock_key::caps_lock), leds_->lock_key_state(lock_key::scroll_lock)};
        }
        break;
    case 3:
        write_log("lpt: trying to connect lpt, port " + std::to_string(port_) + "...");
        lpt_ = backends_.open_lpt_port(port_);
        if (lpt_) {
            // Marking every bit as changed brings the new device in line with output_mask_, which
            // may hold bits set before it was connected.
            write_outputs(all_bits);
            write_log("Feedback Mode 3: parallel port OK");
        }
        break;
    case 4: {
        std::string failure;
        if (auto io = backends_.open_pokeys55(failure)) {
            pokeys_ = std::make_unique<pokeys55_device>(std::move(io));
            write_log("Found " + pokeys_->read_version());
            write_outputs(all_bits);
            loss_reported_ = false;
        } else {
            write_log("PoKeys not found!");
            if (!failure.empty()) {
                write_log("PoKeys: " + failure);
            }
        }
        break;
    }
    default:
        break;
    }
}

void cab_feedback_device::BitsSet(std::uint32_t bits) {
    // Only bits not yet set count as changed: mask 5 with bits 6 adds just 2, and repeating a call
    // writes nothing.
    const std::uint32_t added = bits & ~output_mask_;
    if (added == 0) {
        return;
    }
    output_mask_ |= bits;
    write_outputs(added);
    if (mode_ == 4) {
        write_log("PoKeys::BitsSet: mask: " + std::to_string(bits) + " iBits: " + std::to_string(output_mask_));
    }
}

void cab_feedback_device::clear_bits(std::uint32_t bits) {
    const std::uint32_t removed = bits & output_mask_;
    if (removed == 0) {
        return;
    }
    output_mask_ &= ~bits;
    write_outputs(removed);
}

// Expects output_mask_ to be updated already: changed only says which bits to look at, their new
// values come from the mask. Without an open device the mask alone keeps the state.
void cab_feedback_device::write_outputs(std::uint32_t changed) {
    switch (mode_) {
    case 1:
    case 2:
        write_led_outputs(changed);
        break;
    case 3:
        if (lpt_) {
            // The port takes its eight lines as one byte, so changed is not needed and bits from 8
            // up do not reach it.
            lpt_->write_data(static_cast<std::uint8_t>(output_mask_));
        }
        break;
    case 4:
        if (pokeys_) {
            for (int bit = 0; bit < pokeys55::digital_output_count; ++bit) {
                if ((changed >> bit) & 1u) {
                    pokeys_->write_digital_output(bit, (output_mask_ >> bit) & 1u);
                }
            }
        }
        break;
    default:
        break;
    }
}

// Mode 1 lights Caps Lock for bit 0 or 1 and Scroll Lock for bit 2; mode 2
// Caps Lock for bit 1 and Scroll Lock for bit 0.
void cab_feedback_device::write_led_outputs(std::uint32_t changed) {
    if (!leds_) {
        return;
    }
    const std::uint32_t caps_bits = mode_ == 1 ? 0x3u : 0x2u;
    const std::uint32_t scroll_bit = mode_ == 1 ? 0x4u : 0x1u;
    // In mode 1 two bits share Caps Lock: when bit 0 is cleared while bit 1 is still set, the
    // light stays on.
    if (changed & caps_bits) {
        set_lock_key(lock_key::caps_lock, (output_mask_ & caps_bits) != 0);
    }
    if (changed & scroll_bit) {
        set_lock_key(lock_key::scroll_lock, (output_mask_ & scroll_bit) != 0);
        ++port_;
    }
}

void cab_feedback_device::set_lock_key(lock_key key, bool on) {
    // The real key state is asked for instead of a remembered one, since the user can press the
    // key at any time.
    if (leds_ && leds_->lock_key_state(key) != on) {
        leds_->set_lock_key_state(key, on);
    }
}

double cab_feedback_device::analog_input(int k) const {
    if (mode_ != 4 || !pokeys_ || k < 0 || k >= static_cast<int>(Global.calibrate_in.size())) {
        return -1.0;
    }
    const double v = pokeys_->analog_input(k);
    // Huge coefficients overflow to infinity, which single precision keeps.
    const double h = static_cast<float>(std::clamp(polynomial(Global.calibrate_in[static_cast<std::size_t>(k)], v),
                                                   -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    // The first two inputs are rescaled after calibration: for input 0, -2..6 becomes 0..1, so 2
    // gives 0.5; for input 1, 0..10 becomes 0..1.
    switch (k) {
    case 0:
        return (h + 2.0) * 0.125;
    case 1:
        return h / 10.0;
    default:
        return h;
    }
}

void cab_feedback_device::report_unmapped_row(int row, int channel) {
    const bool bad_row = row < 0 || row >= pokeys55::output_count;
    // Each valid row has its own bit and all rows out of range share the top one, so a fault met
    // on every frame is logged once.
    const std::uint8_t flag = bad_row ? 0x80 : static_cast<std::uint8_t>(1u << row);
    if (reported_rows_ & flag) {
        return;
    }
    reported_rows_ |= flag;
    if (bad_row) {
        write_log("PoKeys: output row " + std::to_string(row) + " outside 0..6, not written");
    } else {
        write_log("PoKeys: output row " + std::to_string(row) + " has pwm channel " + std::to_string(channel) +
                  ", outside 0..6, not written");
    }
}

void cab_feedback_device::set_output_value(int row, double value) {
    if (mode_ != 4 || !pokeys_) {
        return;
    }
    if (row < 0 || row >= pokeys55::output_count) {
        report_unmapped_row(row, -1);
        return;
    }
    // The row only selects the channel; limits, coefficients and the debug choice below are all
    // indexed by channel.
    const int channel = Global.pwm_channels[static_cast<std::size_t>(row)];
    if (channel < 0 || channel >= pokeys55::output_count) {
        report_unmapped_row(row, channel);
        return;
    }
    const auto c = static_cast<std::size_t>(channel);
    const bool logged = channel == Global.calibrate_out_debug_info;
    if (logged) {
        write_log("CalibrateOutDebugInfo: oryginal=" + format_number(value, 6));
    }
    const double maximum = Global.calibrate_out_max_values[c];
    // With a maximum of 200, a value of 50 becomes 0.25, and a polynomial that returns its
    // argument then yields 1024. Without a positive maximum the raw value goes into the
    // polynomial.
    if (maximum > 0.0) {
        value = std::clamp(value, 0.0, maximum);
        if (logged) {
            write_log(" cutted=" + format_number(value, 6));
        }
        value /= maximum;
        if (logged) {
            write_log(" fraction=" + format_number(value, 6));
        }
    }
    const double y = polynomial(Global.calibrate_out[c], value);
    if (logged) {
        write_log(" calibrated=" + format_number(y, 6));
    }
    pokeys_->set_output_value(channel, twelve_bits(y));
}

void cab_feedback_device::update() {
    if (mode_ != 4 || !pokeys_) {
        return;
    }
    // The exchange is told whether the board was counted as lost. The pause ends only here, after
    // a successful exchange, and not as soon as the board has been reopened.
    if (pokeys_->step_exchange((Global.pause_flags & feedback_pause) != 0)) {
        Global.pause_flags &= ~feedback_pause;
        loss_reported_ = false;
        return;
    }
    Global.pause_flags |= feedback_pause;
    std::string failure;
    if (auto io = backends_.open_pokeys55(failure)) {
        pokeys_->reopen(std::move(io));
    } else {
        // The device object is kept without a connection, so the next update() gets past the check
        // at the top and tries again. The failure is logged once per loss, not on every attempt.
        pokeys_->reopen(nullptr);
        if (!loss_reported_) {
            loss_reported_ = true;
            write_log("PoKeys not found!");
            if (!failure.empty()) {
                write_log("PoKeys: " + failure);
            }
        }
    }
}

void cab_feedback_device::release() {
    // Must come before the lock states are restored, because clearing bits switches the lights
    // itself, and before the devices are closed, because it still writes to them.
    clear_bits(all_bits);
    if (leds_) {
        set_lock_key(lock_key::caps_lock, saved_leds_.caps_lock);
        set_lock_key(lock_key::scroll_lock, saved_leds_.scroll_lock);
    }
    leds_.reset();
    lpt_.reset();
    pokeys_.reset();
}

// Through this hook the settings only store mode and port; the device is opened by a later
// connect().
void install_feedback_mode_hook() {
    SettingsHooks.feedback_set_mode = [](int kind, int port) { FeedbackDevice.set_mode(kind, port); };
}
