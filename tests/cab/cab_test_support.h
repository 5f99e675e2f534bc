#pragma once

#include "foundation/log.h"
#include "foundation/parser.h"
#include "input/cab_feedback_device.h"
#include "model/model3d.h"
#include "tests/audio/audio_test_support.h"
#include "tests/input/feedback_fakes.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace vk38::test {

// Sound levels of the recordings the cab tests play: each one's rendered level
// tells which sound was heard.
constexpr float increase_level = 0.1f;
constexpr float decrease_level = 0.2f;
constexpr float value_level = 0.3f;
constexpr float fallback_level = 0.4f;
constexpr float on_level = 0.5f;
constexpr float off_level = 0.6f;
// Cab sounds are internal ones; heard from outside a driven cab at a quarter.
constexpr float outside_cab_gain = 0.25f;

// The loopback audio device, the frame timer on a hand-moved counter (one
// paused frame settled), the feedback device on the parallel port of a fake
// board in memory, sound files in sounds/ and two small text models of their
// own:
//   "cab": knob (at the origin), lever (at 2 0.5 1.5), needle, slider, wiper
//     with wiper_arm and its wiper_blade, counter with wheels "0".."5" and a
//     "cover", lamp pairs lamp_a and lamp_b, lamp_c_off alone, lamp_d_on alone;
//   "cab2": the pair lamp_x.
// Both are dynamic and not finalised, as the cab binds its controls before
// the cab model is finalised.
class CabTest : public AudioTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A parser over the text, or over the file written with it as cab.mmd.
    static std::unique_ptr<cParser> text_parser(const std::string &text);
    std::unique_ptr<cParser> file_parser(const std::string &text);

    // One frame of the frame timer, of the given real length.
    static void advance(int milliseconds, bool paused = false);

    // Log lines since the test began that contain the text.
    static int log_count(std::string_view text);
    // The mean level the loopback device renders in the next frame.
    double heard();
    // Stops the sounds (no end sounds) and runs frames until their voices are gone.
    void silence(std::initializer_list<sound_source *> sounds);
    // A voice of the source plays.
    static bool sounding(const sound_source &sound) { return !voices_of(sound).empty(); }

    fake_feedback_hardware hardware;
    std::unique_ptr<TModel3d> cab;
    std::unique_ptr<TModel3d> cab2;
    TDynamicObject *vehicle = fake_vehicle(0);
};

} // namespace vk38::test
