/*
 * Checks that cab_feedback_device shows its output bits on the keyboard's caps lock and scroll
 * lock lights, and puts the lights back on release. The fixture opens its own X connection to set
 * a known starting state and to read the result from the server, independently of the device. The
 * starting state must be set before connect, because that is when the device notes what to
 * restore.
 */
#include "input/cab_feedback_device.h"

#include "tests/foundation/settings_fixture.h"
#include "tests/support/gl_test_support.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace {

// The lock keys read back and set through a connection of the test's own.
class KeyboardLedsX11Test : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        // A server whose last client just left resets and refuses connections
        // for a moment; while this connection is open it keeps its state.
        for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt) {
            // The first try does not wait. The other 49 wait 20 ms each, so the loop gives up
            // after about a second.
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
            display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
        }
        ASSERT_NE(display, nullptr) << "no connection to the display, or it has no keyboard extension";
        scroll_lock = XInternAtom(display, "Scroll Lock", False);
        // The user's own lock states, noted before a test changes them and put back in TearDown.
        found_caps = caps_lock();
        found_scroll = scroll_lit();
    }
    void TearDown() override {
        // Also reached when SetUp got no connection, and then there is nothing to restore or
        // close.
        if (display != nullptr) {
            set(found_caps, found_scroll);
            XCloseDisplay(display);
        }
        SettingsTest::TearDown();
    }

    bool caps_lock() {
        // Caps lock is read as a locked modifier, while scroll lock is read through its named
        // indicator.
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }
    bool scroll_lit() {
        Bool on = False;
        XkbGetNamedIndicator(display, scroll_lock, nullptr, &on, nullptr, nullptr);
        return on != False;
    }
    void set(bool caps, bool scroll) {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, caps ? LockMask : 0);
        XkbSetNamedIndicator(display, scroll_lock, True, scroll ? True : False, False, nullptr);
        // Waits until the server has carried out both requests, so the device sees the new state
        // on its own connection.
        XSync(display, False);
    }

    Display *display = nullptr;
    Atom scroll_lock = None;
    bool found_caps = false;
    bool found_scroll = false;
    cab_feedback_device device;
};

TEST_F(KeyboardLedsX11Test, ModeOneLightsCapsLockAndScrollLockAndReleasePutsThemBack) {
    set(false, false);
    device.set_mode(1, 0);
    device.connect();
    ASSERT_TRUE(device.has_keyboard_leds());
    device.BitsSet(0x2);
    EXPECT_TRUE(caps_lock());
    EXPECT_FALSE(scroll_lit());
    device.BitsSet(0x4);
    EXPECT_TRUE(scroll_lit());
    device.clear_bits(0x4);
    EXPECT_FALSE(scroll_lit());
    // Sets bits 0 and 2 while bit 1 is still on from before. Either of bits 0 and 1 lights caps
    // lock.
    device.BitsSet(0x5);
    device.clear_bits(0x2);
    EXPECT_TRUE(caps_lock()) << "bit 0 is still set";
    device.release();
    EXPECT_FALSE(caps_lock());
    EXPECT_FALSE(scroll_lit());
}

TEST_F(KeyboardLedsX11Test, ModeTwoLightsCapsLockForBitOneAndScrollLockForBitZero) {
    set(false, true);
    device.set_mode(2, 0);
    device.connect();
    ASSERT_TRUE(device.has_keyboard_leds());
    device.BitsSet(0x2);
    EXPECT_TRUE(caps_lock());
    // Scroll lock was lit before connect, so setting and clearing bit 0 must turn it off until
    // release restores it.
    device.BitsSet(0x1);
    device.clear_bits(0x1);
    EXPECT_FALSE(scroll_lit());
    device.release();
    EXPECT_FALSE(caps_lock());
    EXPECT_TRUE(scroll_lit()) << "lit when connect found it";
}

} // namespace
