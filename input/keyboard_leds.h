#pragma once

#include <memory>
#include <string>

// The lock keys whose LEDs show feedback bits.
enum class lock_key {
    caps_lock,
    scroll_lock,
};

// The keyboard LEDs of the X server. Caps Lock follows the locked Lock
// modifier, Scroll Lock its named indicator.
class keyboard_leds {
public:
    virtual ~keyboard_leds() = default;

    virtual bool lock_key_state(lock_key key) = 0;
    // The change is visible to every client when the call returns.
    virtual void set_lock_key_state(lock_key key, bool on) = 0;
};

// XKB on a connection of the LEDs' own to the named display ($DISPLAY when
// empty), closed with the object. Null, with one log line, when there is no
// such display or it lacks the keyboard extension.
std::unique_ptr<keyboard_leds> open_keyboard_leds(const std::string &display_name);
