/*
 * Reads and switches two lock-key lights over XKB. open_keyboard_leds opens the connection and
 * hands it to the object it returns, whose destructor closes it. Caps Lock goes through the
 * modifier state and the other light through an indicator found by name.
 */
#include "input/keyboard_leds.h"

#include "foundation/log.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

class x11_keyboard_leds final : public keyboard_leds {
public:
    explicit x11_keyboard_leds(Display *display)
        : display_(display), scroll_lock_(XInternAtom(display, "Scroll Lock", False)) {}
    ~x11_keyboard_leds() override { XCloseDisplay(display_); }
    x11_keyboard_leds(const x11_keyboard_leds &) = delete;
    x11_keyboard_leds &operator=(const x11_keyboard_leds &) = delete;

    bool lock_key_state(lock_key key) override {
        if (key == lock_key::caps_lock) {
            XkbStateRec state{};
            XkbGetState(display_, XkbUseCoreKbd, &state);
            return (state.locked_mods & LockMask) != 0;
        }
        // Stays False when the server has no indicator of this name.
        Bool on = False;
        XkbGetNamedIndicator(display_, scroll_lock_, nullptr, &on, nullptr, nullptr);
        return on != False;
    }

    void set_lock_key_state(lock_key key, bool on) override {
        if (key == lock_key::caps_lock) {
            // The mask limits the change to Lock, so NumLock and the other locked modifiers keep
            // their state.
            XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        } else {
            // The first flag asks for a state change; the False after the state keeps the server
            // from creating a missing indicator.
            XkbSetNamedIndicator(display_, scroll_lock_, True, on ? True : False, False, nullptr);
        }
        // Xlib buffers requests, so without this the change could wait in the client. False keeps
        // queued events.
        XSync(display_, False);
    }

private:
    Display *display_;
    Atom scroll_lock_;
};

} // namespace

std::unique_ptr<keyboard_leds> open_keyboard_leds(const std::string &display_name) {
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    Display *display = XkbOpenDisplay(display_name.empty() ? nullptr : display_name.c_str(), &event, &error, &major,
                                      &minor, &reason);
    if (display == nullptr) {
        const char *shown = display_name.empty() ? XDisplayName(nullptr) : display_name.c_str();
        write_log(std::string("keyboard leds: no X display with the keyboard extension at \"") +
                  (shown != nullptr ? shown : "") + "\", feedback lights off");
        return nullptr;
    }
    return std::make_unique<x11_keyboard_leds>(display);
}
