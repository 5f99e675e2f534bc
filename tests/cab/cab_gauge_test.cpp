/*
 * Checks a cab gauge from its text definition through to the sub-model it moves and the sounds it
 * starts. Load binds the sub-model, the scaling and the sounds. UpdateValue then sets a target and
 * may start a sound, while PutValue sets target and position together in silence. Update eases the
 * position toward the target by the frame time and writes the result to the sub-model, so the
 * tests advance the clock before it wherever friction matters. Gauges loaded in one test share the
 * cab model's sub-models, and what one gauge writes there stays for the next.
 */
#include "cab/cab_gauge.h"

#include "audio/audio_engine.h"
#include "model/submodel.h"
#include "tests/cab/cab_test_support.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Absolute tolerance for the output level returned by heard().
constexpr double level_tolerance = 1e-4;

class CabGaugeTest : public CabTest {
protected:
    // Reads a definition from bare text, so log lines carry no file name. No second model is
    // given, which leaves the cab model as the one place to find the sub-model.
    void load(TCabGauge &gauge, const std::string &text, double multiplier = 1.0) {
        auto parser = text_parser(text);
        gauge.Load(*parser, cab.get(), nullptr, vehicle, multiplier);
    }

    TSubModel &sub(const char *name) {
        TSubModel *found = cab->FindSubModel(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Two sounds count as the same here when their main slots hold the same buffer handle.
    static sound_buffer_handle buffer_of(const sound_source &sound) {
        return sound.sound_slot_of(sound_ids::main).buffer;
    }
};

TEST_F(CabGaugeTest, LoadReadsPlainAndBlockForms) {
    struct definition {
        const char *text;
        double multiplier;
        const char *submodel;
        int animation;
        float scale, offset, friction, end_value, end_scale;
        bool variable;
        int return_mode;
    };
    // The multiplier acts on the scale and the end scale alone. With 0.1, "rotvar 0.5 -0.1 0 10
    // 0.25" gives 0.05 and 0.025, while the offset -0.1 and the end value 10 stay as written.
    // Forms without "var" leave both end fields at -1. The types "impulse" and "return" give
    // return mode 1, "latch" gives 0, and the unknown animation "blink" still binds its sub-model.
    const definition cases[] = {
        {"lever rot 0.25 0.1 0.2", 1.0, "lever", gauge_animation::rotate, 0.25f, 0.1f, 0.2f, -1, -1, false, 0},
        {"needle rotvar 0.5 -0.1 0 10 0.25", 0.1, "needle", gauge_animation::rotate, 0.05f, -0.1f, 0, 10, 0.025f, true,
         0},
        {"{ slider mov 2 0 0.3 type: impulse }", 1.0, "slider", gauge_animation::move, 2, 0, 0.3f, -1, -1, false, 1},
        {"{ Slider movvar 1 0.5 0 4 2 type: return }", 0.1, "slider", gauge_animation::move, 0.1f, 0.5f, 0, 4, 0.2f,
         true, 1},
        {"{ wiper wip 1 0 0 type: latch }", 1.0, "wiper", gauge_animation::wiper, 1, 0, 0, -1, -1, false, 0},
        {"counter dgt 3 0 0", 0.1, "counter", gauge_animation::digital, 0.3f, 0, 0, -1, -1, false, 0},
        {"knob blink 1 0 0", 1.0, "knob", gauge_animation::none, 1, 0, 0, -1, -1, false, 0},
    };
    for (const definition &c : cases) {
        SCOPED_TRACE(c.text);
        // The gauge is new for each case but the sub-models are not: their animated flags add up
        // over the loop, and the checks after it rely on that.
        TCabGauge gauge;
        load(gauge, c.text, c.multiplier);
        EXPECT_EQ(gauge.subModel, &sub(c.submodel));
        EXPECT_EQ(gauge.animation, c.animation);
        EXPECT_FLOAT_EQ(gauge.scale, c.scale);
        EXPECT_FLOAT_EQ(gauge.offset, c.offset);
        EXPECT_FLOAT_EQ(gauge.friction, c.friction);
        EXPECT_FLOAT_EQ(gauge.endValue, c.end_value);
        EXPECT_FLOAT_EQ(gauge.endScale, c.end_scale);
        EXPECT_EQ(gauge.variableScale, c.variable);
        EXPECT_EQ(gauge.ReturnMode(), c.return_mode);
        EXPECT_EQ(gauge.GetValue(), 0.0f);
        EXPECT_EQ(gauge.GetPosition(), 0.0f);
    }
    EXPECT_EQ(log_count("Bad"), 0);

    // A digit-wheel gauge leaves its own sub-model to the model and animates the wheels.
    for (const char *animated : {"lever", "needle", "slider", "wiper", "knob", "0", "1", "2", "3", "4", "5"}) {
        // "knob" is flagged as well, although "blink" gave its gauge no animation.
        EXPECT_NE(sub(animated).flags & submodel_flag::animated, 0u) << animated;
    }
    // Loading does not flag wiper_arm, even though a wiper gauge turns it along with "wiper".
    for (const char *still : {"counter", "cover", "wiper_arm"}) {
        EXPECT_EQ(sub(still).flags & submodel_flag::animated, 0u) << still;
    }
}

TEST_F(CabGaugeTest, BlockFormReadsItsSounds) {
    TCabGauge gauge;
    load(gauge, "{ lever rot 1 0 0\n"
                "  soundinc: inc\n"
                "  sounddec: { soundmain: dec offset: 1 2 3 }\n"
                "  sound0: value sound1: fallback sound1: inc\n"
                "  sound-2: value\n"
                "  soundx: dec\n"
                "  colour: red\n"
                "  type: impulse }");
    // "soundx:" and "colour:" are passed over without a log line, unlike a value key whose number
    // cannot be read.
    EXPECT_EQ(log_count("Bad"), 0);
    EXPECT_EQ(gauge.ReturnMode(), 1) << "keys after skipped tokens are still read";
    EXPECT_EQ(buffer_of(gauge.increaseSound), AudioEngine.get_or_load_buffer("inc"));
    EXPECT_EQ(buffer_of(gauge.decreaseSound), AudioEngine.get_or_load_buffer("dec"));
    // The keys -2, 0 and 1 remain; the second "sound1:" adds nothing.
    ASSERT_EQ(gauge.valueSounds.size(), 3u);
    EXPECT_EQ(buffer_of(gauge.valueSounds.at(-2)), AudioEngine.get_or_load_buffer("value"));
    EXPECT_EQ(buffer_of(gauge.valueSounds.at(0)), AudioEngine.get_or_load_buffer("value"));
    EXPECT_EQ(buffer_of(gauge.valueSounds.at(1)), AudioEngine.get_or_load_buffer("fallback"))
        << "the first definition of a value counts";
    EXPECT_TRUE(gauge.baseSound.has_no_sounds());

    // Sounds follow the vehicle and sit at the control unless their definition placed them.
    const glm::vec3 lever_position(-2.0f, 1.5f, 0.5f); // the text model's axes, (-x, z, y)
    EXPECT_EQ(gauge.ModelOffset(), lever_position);
    EXPECT_EQ(gauge.increaseSound.offset(), lever_position);
    // The offset from the definition is used as written, without the change of axes that the
    // lever's place in the text model goes through.
    EXPECT_EQ(gauge.decreaseSound.offset(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(gauge.increaseSound.owner, vehicle);
    EXPECT_EQ(gauge.decreaseSound.owner, vehicle);
    // No definition filled baseSound, so it was not tied to the vehicle.
    EXPECT_EQ(gauge.baseSound.owner, nullptr);
    for (const auto &[key, sound] : gauge.valueSounds) {
        EXPECT_EQ(sound.owner, vehicle) << key;
        EXPECT_EQ(sound.offset(), lever_position) << key;
        EXPECT_EQ(sound.placement(), sound_placement::internal) << key;
        EXPECT_EQ(sound.audible_range(), 7.5f) << key;
    }
}

TEST_F(CabGaugeTest, ValueSoundKeyWithoutAnIntIsSkippedWithItsSound) {
    TCabGauge gauge;
    // A parser over a file gives the log lines a file name and a line number to report.
    auto parser = file_parser("{ lever rot 1 0 0\n"
                              "  sound99999999999: value\n"
                              "  sound-: { soundmain: value }\n"
                              "  sound7: fallback\n"
                              "}\n");
    gauge.Load(*parser, cab.get(), nullptr, vehicle, 1.0);
    // 99999999999 is above the largest int, 2147483647, and "sound-:" has a sign with no digits.
    EXPECT_EQ(log_count("Bad vehicle: value sound key \"sound99999999999:\" holds no number in the int range "
                        "(file \"cab.mmd\", line 2)"),
              1);
    EXPECT_EQ(log_count("Bad vehicle: value sound key \"sound-:\" holds no number in the int range "
                        "(file \"cab.mmd\", line 3)"),
              1);
    // The sound after a bad key has to be consumed whole, even in block form. If it were not, the
    // brace closing that sound would end the gauge's own block and sound7 would be lost.
    ASSERT_EQ(gauge.valueSounds.size(), 1u);
    EXPECT_EQ(buffer_of(gauge.valueSounds.at(7)), AudioEngine.get_or_load_buffer("fallback"));
    EXPECT_EQ(gauge.subModel, &sub("lever"));
}

TEST_F(CabGaugeTest, BlockCutOffByTheEndKeepsWhatWasRead) {
    TCabGauge gauge;
    auto parser = file_parser("{ lever rot 0.5 0 0\n"
                              "  soundinc: inc\n"
                              "  type: impulse");
    gauge.Load(*parser, cab.get(), nullptr, vehicle, 1.0);
    // The line reported is the one where the text ran out, not the one where the block began.
    EXPECT_EQ(log_count("Bad vehicle: definition of control \"lever\" ended before \"}\" (file \"cab.mmd\", line 3)"),
              1);
    EXPECT_EQ(gauge.subModel, &sub("lever"));
    EXPECT_EQ(gauge.scale, 0.5f);
    EXPECT_EQ(gauge.ReturnMode(), 1);
    EXPECT_FALSE(gauge.increaseSound.has_no_sounds());
}

TEST_F(CabGaugeTest, MissingSubModelLeavesAnInertGaugeThatStillSounds) {
    TCabGauge gauge;
    load(gauge, "{ nothing rot 1 0 0.1 soundinc: inc }");
    const std::string line = "Bad model: failed to locate sub-model \"nothing\" in 3d model \"cab\"";
    EXPECT_EQ(log_count(line), 1);
    EXPECT_EQ(recent_log_lines().back(), line) << "text without a file names no file";
    EXPECT_EQ(gauge.subModel, nullptr);
    EXPECT_EQ(gauge.ModelOffset(), glm::vec3(0.0f));

    // The sound starts at the change of target, before any Update and without a sub-model.
    gauge.UpdateValue(0.5f);
    EXPECT_EQ(gauge.GetValue(), 0.5f);
    EXPECT_TRUE(sounding(gauge.increaseSound));
    EXPECT_NEAR(heard(), increase_level * outside_cab_gain, level_tolerance);
    // Friction 0.1 with 20 ms frames leaves 0.8 of the gap each time. From 0.5 the gap falls below
    // 0.0001 after 39 frames and the position snaps, so 50 frames allow an exact comparison.
    for (int i = 0; i < 50; ++i) {
        advance(20);
        gauge.Update();
    }
    EXPECT_EQ(gauge.GetPosition(), 0.5f) << "the position still eases";
    EXPECT_EQ(log_count("Bad model"), 1) << "logged once, at loading";
}

TEST_F(CabGaugeTest, SubModelIsLookedForInTheSecondModelToo) {
    TCabGauge gauge;
    auto parser = text_parser("lamp_x_on rot 1 0 0");
    // With both models given, a name missing from the first is no error as long as the second has
    // it.
    gauge.Load(*parser, cab.get(), cab2.get(), vehicle, 1.0);
    EXPECT_EQ(gauge.subModel, cab2->FindSubModel("lamp_x_on"));
    EXPECT_EQ(log_count("Bad"), 0);
}

TEST_F(CabGaugeTest, DefinitionCutOffBeforeItsNameBindsNothing) {
    TCabGauge gauge;
    load(gauge, "");
    EXPECT_EQ(gauge.subModel, nullptr) << "an empty name would find the model's root";
    EXPECT_EQ(log_count("Bad model: failed to locate sub-model \"\" in 3d model \"cab\""), 1);
}

// Which sound a new target starts, and with which flags.
TEST_F(CabGaugeTest, TargetChangesStartTheirSounds) {
    enum class heard_sound { none, increase, decrease, value, fallback };
    enum class sounds { increase_and_decrease, decrease_only, none };
    struct target_case {
        const char *name;
        sounds own;
        bool value_sounds; // 2 and -1
        bool fallback;
        float start;                // PutValue
        std::vector<float> targets; // UpdateValue; the sound of the last one is checked
        heard_sound expected;
        std::uint32_t flags;
    };
    // The order of choice runs from top to bottom: a target in the same hundredth starts nothing,
    // then comes a value sound for the whole number, then the sound for the direction, then the
    // fallback. 0.504 is 50.4 hundredths and rounds to 50, the same as 0.5; 1.996 rounds to 200
    // and so counts as 2. Direction is judged against the shown position, not the previous target.
    // In these cases the flags are 2 when the new or the previous target is fractional, except for
    // value sounds, which start with 0.
    const target_case cases[] = {
        {"same hundredths", sounds::increase_and_decrease, true, true, 0.5f, {0.504f}, heard_sound::none, 0},
        {"up", sounds::increase_and_decrease, true, true, 0.0f, {3.0f}, heard_sound::increase, 0},
        {"down", sounds::increase_and_decrease, true, true, 3.0f, {1.0f}, heard_sound::decrease, 0},
        {"whole number with a value sound", sounds::increase_and_decrease, true, true, 0.0f, {2.0f},
         heard_sound::value, 0},
        {"down to a value sound", sounds::increase_and_decrease, true, true, 3.0f, {2.0f}, heard_sound::value, 0},
        {"negative value sound", sounds::increase_and_decrease, true, true, 0.0f, {-1.0f}, heard_sound::value, 0},
        {"value sound within a hundredth", sounds::increase_and_decrease, true, true, 0.0f, {1.996f},
         heard_sound::value, 0},
        {"fractional target", sounds::increase_and_decrease, true, true, 0.0f, {0.5f}, heard_sound::increase, 2},
        {"after a fractional target", sounds::increase_and_decrease, true, true, 0.0f, {0.5f, 1.0f},
         heard_sound::increase, 2},
        {"value sound after a fractional target", sounds::increase_and_decrease, true, true, 0.0f, {0.5f, 2.0f},
         heard_sound::value, 0},
        {"back to the shown position", sounds::increase_and_decrease, false, true, 1.0f, {0.5f, 1.0f},
         heard_sound::fallback, 2},
        {"no own sounds", sounds::none, true, true, 0.0f, {1.0f}, heard_sound::fallback, 0},
        {"no own sounds, no fallback", sounds::none, true, false, 0.0f, {1.0f}, heard_sound::none, 0},
        {"up without an increase sound", sounds::decrease_only, false, true, 0.0f, {1.0f}, heard_sound::fallback, 0},
        {"down with a decrease sound only", sounds::decrease_only, false, true, 1.0f, {0.0f}, heard_sound::decrease,
         0},
        {"value sound needs no fallback", sounds::none, true, false, 0.0f, {2.0f}, heard_sound::value, 0},
    };
    for (const target_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "{ knob rot 1 0 0";
        if (c.own == sounds::increase_and_decrease) {
            text += " soundinc: inc";
        }
        if (c.own != sounds::none) {
            text += " sounddec: dec";
        }
        if (c.value_sounds) {
            text += " sound2: value sound-1: value";
        }
        text += " }";
        TCabGauge gauge;
        load(gauge, text);
        sound_source fallback(1, 7.5f);
        fallback.read_definition_text("fallback", 0, 0);

        // Sets the starting point without a sound, so that what is heard later comes from the
        // targets.
        gauge.PutValue(c.start);
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            // Sounds of earlier targets are stopped, leaving the last target's sound alone to be
            // checked. Update is not called in between, so the shown position stays at the start:
            // with start 1 and targets 0.5 and 1, the last target is neither up nor down and gets
            // the fallback.
            if (i > 0) {
                silence({&gauge.increaseSound, &gauge.decreaseSound, &fallback});
                for (auto &[key, sound] : gauge.valueSounds) {
                    silence({&sound});
                }
            }
            gauge.UpdateValue(c.targets[i], c.fallback ? &fallback : nullptr);
        }
        // A target in the same hundredth is not stored: from 0.5, a target of 0.504 leaves
        // GetValue at 0.5. In the case that returns to 1.0 both branches give the same number.
        const bool same_hundredths = std::round(c.start * 100.0) == std::round(c.targets.back() * 100.0);
        EXPECT_EQ(gauge.GetValue(), same_hundredths ? c.start : c.targets.back());

        const sound_source *value_sound = nullptr;
        for (const auto &[key, sound] : gauge.valueSounds) {
            if (sounding(sound)) {
                // Two value sounds playing at once would fail here, as the pointer is already set
                // when the second is found.
                EXPECT_EQ(value_sound, nullptr) << "one value sound at most";
                value_sound = &sound;
            }
        }
        EXPECT_EQ(sounding(gauge.increaseSound), c.expected == heard_sound::increase);
        EXPECT_EQ(sounding(gauge.decreaseSound), c.expected == heard_sound::decrease);
        EXPECT_EQ(value_sound != nullptr, c.expected == heard_sound::value);
        EXPECT_EQ(sounding(fallback), c.expected == heard_sound::fallback);

        const sound_source *started = nullptr;
        float level = 0.0f;
        switch (c.expected) {
        case heard_sound::none:
            break;
        case heard_sound::increase:
            started = &gauge.increaseSound;
            level = increase_level;
            break;
        case heard_sound::decrease:
            started = &gauge.decreaseSound;
            level = decrease_level;
            break;
        case heard_sound::value:
            started = value_sound;
            level = value_level;
            break;
        case heard_sound::fallback:
            started = &fallback;
            level = fallback_level;
            break;
        }
        // Stays null when no sound is expected; the level is then 0 and the check below demands
        // silence.
        if (started != nullptr) {
            EXPECT_EQ(started->play_flags(), c.flags);
        }
        // The level heard must be that of one sound, so a second one playing along would show up
        // even if the checks above missed it.
        EXPECT_NEAR(heard(), level * outside_cab_gain, level_tolerance);
    }
}

TEST_F(CabGaugeTest, PutValueSetsTargetAndPositionWithoutSound) {
    TCabGauge gauge;
    load(gauge, "{ lever rot 1 0 0.1 soundinc: inc sounddec: dec sound1: value }");
    // Going from 0 to 1 through UpdateValue would match the sound1 key; PutValue must not even
    // open a voice.
    gauge.PutValue(1.0f);
    EXPECT_EQ(gauge.GetValue(), 1.0f);
    EXPECT_EQ(gauge.GetPosition(), 1.0f);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_EQ(heard(), 0.0);
}

// Easing: with friction f and a frame of dt the position closes dt / f of the
// gap while 0.5 f is above dt, and jumps otherwise.
TEST_F(CabGaugeTest, FrictionEasesThePositionByTheFrameTime) {
    struct easing_case {
        float friction;
        int frame_ms;
        bool paused;
        std::vector<float> positions; // after each frame, from 0 toward 1
    };
    // With friction 0.1 the limit is 0.05 s, so a 60 ms frame jumps. A 40 ms frame closes 0.4 of
    // the gap: 0.4, then 0.4 + 0.4 x 0.6 = 0.64. In a pause dt is 0, which closes nothing with
    // friction; without friction 0 is not above 0, so the position jumps and nothing is divided by
    // zero.
    const easing_case cases[] = {
        {0.1f, 60, false, {1.0f}},
        {0.1f, 40, false, {0.4f, 0.64f}},
        {0.1f, 20, false, {0.2f, 0.36f, 0.488f, 0.5904f}},
        {0.5f, 20, false, {0.04f, 0.0784f}},
        {0.0f, 20, false, {1.0f}},
        {0.1f, 20, true, {0.0f, 0.0f}}, // simulated time stands still in a pause
        {0.0f, 20, true, {1.0f}},       // without friction a control follows even then
    };
    for (const easing_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "friction " << c.friction << ", " << c.frame_ms << " ms"
                                          << (c.paused ? ", paused" : ""));
        TCabGauge gauge;
        gauge.Init(&sub("lever"), gauge_animation::rotate, 1.0f, 0.0f, c.friction, 0.0f, -1.0f, -1.0f, false);
        gauge.UpdateValue(1.0f);
        for (float expected : c.positions) {
            // The clock moves first, because Update takes the frame time from it.
            advance(c.frame_ms, c.paused);
            gauge.Update();
            EXPECT_NEAR(gauge.GetPosition(), expected, 1e-6);
            // A position is a part of a full turn here, since the scale is 1 and the offset 0: 0.2
            // shows as 72 degrees.
            EXPECT_NEAR(sub("lever").rotation_angle, expected * 360.0f, 1e-3);
        }
    }
}

TEST_F(CabGaugeTest, PositionSnapsToTheTargetWithinATenThousandth) {
    TCabGauge gauge;
    gauge.Init(&sub("lever"), gauge_animation::rotate, 1.0f, 0.0f, 0.1f, 0.0f, -1.0f, -1.0f, false);
    gauge.UpdateValue(1.0f);
    // Each 0.02 s frame leaves 0.8 of the gap: 1.06e-4 after 41 frames, 0.85e-4 after 42.
    for (int i = 0; i < 41; ++i) {
        advance(20);
        gauge.Update();
    }
    // The gap after 41 frames is still just above the limit, so a wider limit would fail here and
    // a narrower one after the next frame.
    EXPECT_NE(gauge.GetPosition(), 1.0f);
    EXPECT_NEAR(1.0f - gauge.GetPosition(), std::pow(0.8, 41), 1e-6);
    advance(20);
    gauge.Update();
    EXPECT_EQ(gauge.GetPosition(), 1.0f);
}

TEST_F(CabGaugeTest, VariableScaleBlendsTowardTheEndScale) {
    TCabGauge gauge;
    load(gauge, "slider movvar 0.1 0.2 0 10 0.05");
    struct shown_case {
        float value;
        float shown;
    };
    // (0.1 + (0.05 - 0.1) t) value + 0.2, t = value / 10 within 0..1.
    const shown_case cases[] = {{0.0f, 0.2f}, {5.0f, 0.575f}, {10.0f, 0.7f}, {20.0f, 1.2f}, {-4.0f, -0.2f}};
    // At 5, t is 0.5 and the scale 0.075, giving 0.375 + 0.2 = 0.575. At 20, t stays at 1: 0.05 x
    // 20 + 0.2 = 1.2. At -4, t stays at 0: 0.1 x -4 + 0.2 = -0.2.
    for (const shown_case &c : cases) {
        gauge.PutValue(c.value);
        gauge.Update();
        EXPECT_NEAR(sub("slider").translation.z, c.shown, 1e-6) << c.value;
    }

    // An end value of 0 is reached at once, and divides nothing.
    TCabGauge at_zero;
    load(at_zero, "slider movvar 0.1 0 0 0 0.05");
    // Above 0 the end scale holds in full, 4 x 0.05 = 0.2; below 0 the first scale does, -4 x 0.1
    // = -0.4.
    for (const shown_case &c : {shown_case{0.0f, 0.0f}, shown_case{4.0f, 0.2f}, shown_case{-4.0f, -0.4f}}) {
        at_zero.PutValue(c.value);
        at_zero.Update();
        EXPECT_NEAR(sub("slider").translation.z, c.shown, 1e-6) << c.value;
    }
}

TEST_F(CabGaugeTest, AnglesAndOffsetsReachTheSubModels) {
    TCabGauge lever, slider, wiper;
    load(lever, "lever rot 0.25 0.1 0");
    load(slider, "slider mov 2 0.5 0");
    load(wiper, "wiper wip 0.5 0 0");
    lever.PutValue(0.5f);
    slider.PutValue(0.25f);
    wiper.PutValue(0.25f);
    for (TCabGauge *gauge : {&lever, &slider, &wiper}) {
        gauge->Update();
    }
    EXPECT_FLOAT_EQ(sub("lever").rotation_angle, 81.0f); // (0.25 x 0.5 + 0.1) x 360
    EXPECT_EQ(sub("lever").rotation_axis, glm::vec3(0.0f, 1.0f, 0.0f));
    // 2 x 0.25 + 0.5 = 1, along the sub-model's z axis; the offset is added after scaling.
    EXPECT_EQ(sub("slider").translation, glm::vec3(0.0f, 0.0f, 1.0f));
    for (const char *part : {"wiper", "wiper_arm", "wiper_blade"}) {
        // 0.5 x 0.25 x 360 = 45 degrees, given in full to all three parts and not shared out among
        // them.
        EXPECT_FLOAT_EQ(sub(part).rotation_angle, 45.0f) << part;
        EXPECT_EQ(sub(part).rotation_axis, glm::vec3(0.0f, 1.0f, 0.0f)) << part;
    }
    // The offset is the lever's place in the model, which the turn of 81 degrees does not alter.
    EXPECT_EQ(lever.ModelOffset(), glm::vec3(-2.0f, 1.5f, 0.5f));
}

TEST_F(CabGaugeTest, DigitWheelsShowTheNumber) {
    struct number_case {
        float value;
        std::vector<float> wheel_angles; // wheels "0" to "5"
    };
    // Wheel "0" shows the last digit and the angle is -36 degrees times the digit: 123 gives 3, 2,
    // 1, or -108, -72, -36. Fractions are cut off, not rounded, so 123.99 shows 123. Six wheels
    // hold the last six characters, and 1234567 loses its leading 1. For -5 the minus sign lands
    // on wheel "1": (45 - 48) x -36 = 108.
    const number_case cases[] = {
        {123.0f, {-108, -72, -36, 0, 0, 0}},
        {123.99f, {-108, -72, -36, 0, 0, 0}},
        {1234567.0f, {-252, -216, -180, -144, -108, -72}},
        // The minus sign is a character like the digits: ('-' - '0') x -36.
        {-5.0f, {-180, 108, 0, 0, 0, 0}},
        {0.0f, {0, 0, 0, 0, 0, 0}},
        // Beyond the int range: its largest value, 2147483647.
        {1.0e12f, {-252, -144, -216, -108, -288, -144}},
    };
    // A nonzero angle set beforehand would reveal a gauge that writes to this child.
    sub("cover").AnimateRotation(glm::vec3(1.0f, 0.0f, 0.0f), 7.0f);
    for (const number_case &c : cases) {
        SCOPED_TRACE(c.value);
        // The wheels keep their angles from the case before. After 1234567, the value -5 must turn
        // wheels "2" to "5" back to 0, so unused wheels have to be written too.
        TCabGauge counter;
        load(counter, "counter dgt 1 0 0");
        counter.PutValue(c.value);
        counter.Update();
        for (int k = 0; k < 6; ++k) {
            const TSubModel &wheel = sub(std::to_string(k).c_str());
            EXPECT_FLOAT_EQ(wheel.rotation_angle, c.wheel_angles[k]) << "wheel " << k;
            // The axis matters only for a wheel that is turned.
            if (c.wheel_angles[k] != 0.0f) {
                EXPECT_EQ(wheel.rotation_axis, glm::vec3(0.0f, 1.0f, 0.0f));
            }
        }
        EXPECT_EQ(sub("cover").rotation_angle, 7.0f) << "a child not named by a digit is left alone";
        EXPECT_EQ(sub("counter").rotation_angle, 0.0f);
    }
}

TEST_F(CabGaugeTest, FollowsADoubleOrAFloat) {
    TCabGauge gauge;
    load(gauge, "{ lever rot 1 0 0 soundinc: inc }");
    gauge.UpdateFromSource();
    EXPECT_EQ(gauge.GetValue(), 0.0f) << "nothing to follow yet";

    double pressure = 0.75;
    // The gauge keeps the address, not the value: later changes to pressure are seen at the next
    // UpdateFromSource. The variable must therefore outlive its use by the gauge.
    gauge.AssignDouble(&pressure);
    EXPECT_EQ(gauge.sourceKind, 'd');
    gauge.UpdateFromSource();
    EXPECT_EQ(gauge.GetValue(), 0.75f);
    EXPECT_TRUE(sounding(gauge.increaseSound));
    pressure = 1.0e300;
    gauge.UpdateFromSource();
    EXPECT_EQ(gauge.GetValue(), std::numeric_limits<float>::max()) << "a double beyond a float's range";
    pressure = std::numeric_limits<double>::quiet_NaN();
    gauge.UpdateFromSource();
    // NaN is refused and the previous target stays, here the limit reached by the value before.
    EXPECT_EQ(gauge.GetValue(), std::numeric_limits<float>::max());

    float current = 0.25f;
    // Replaces the double as the source; the kind tells UpdateFromSource which type the stored
    // address points to.
    gauge.AssignFloat(&current);
    EXPECT_EQ(gauge.sourceKind, 'f');
    gauge.UpdateFromSource();
    EXPECT_EQ(gauge.GetValue(), 0.25f);
}

TEST_F(CabGaugeTest, NonFiniteTargetsAreRefused) {
    TCabGauge gauge;
    load(gauge, "lever rot 1 0 0.1");
    gauge.UpdateValue(0.5f);
    // Tried on both setters while the position is still 0 and the target 0.5, so neither of them
    // may be disturbed.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        gauge.UpdateValue(bad);
        gauge.PutValue(bad);
    }
    EXPECT_EQ(gauge.GetValue(), 0.5f);
    // More than the 39 frames the gap of 0.5 needs to snap. Had a NaN reached the position, no
    // number of frames would bring it back to 0.5.
    for (int i = 0; i < 60; ++i) {
        advance(20);
        gauge.Update();
    }
    EXPECT_EQ(gauge.GetPosition(), 0.5f);
}

TEST_F(CabGaugeTest, ResetGivesANewGauge) {
    TCabGauge gauge;
    // Gives most fields a value other than their default, so that a field Reset forgets would
    // differ from a new gauge.
    load(gauge, "{ needle rotvar 0.5 0.1 0.2 10 0.25 type: impulse soundinc: inc sound1: value }");
    double source = 3.0;
    gauge.AssignDouble(&source);
    gauge.UpdateValue(0.5f);
    // The sound must really be playing, or the silence checked after Reset would prove nothing.
    ASSERT_TRUE(sounding(gauge.increaseSound));

    gauge.Reset();
    const TCabGauge fresh;
    EXPECT_EQ(gauge.subModel, nullptr);
    EXPECT_EQ(gauge.animation, fresh.animation);
    EXPECT_EQ(gauge.ReturnMode(), 0);
    EXPECT_EQ(gauge.friction, fresh.friction);
    EXPECT_EQ(gauge.GetValue(), 0.0f);
    EXPECT_EQ(gauge.GetPosition(), 0.0f);
    EXPECT_EQ(gauge.scale, 1.0f);
    EXPECT_EQ(gauge.offset, 0.0f);
    EXPECT_EQ(gauge.endScale, -1.0f);
    EXPECT_EQ(gauge.endValue, -1.0f);
    EXPECT_FALSE(gauge.variableScale);
    // Kind and address are cleared together, so the gauge holds no link to the local variable it
    // followed.
    EXPECT_EQ(gauge.sourceKind, 0);
    EXPECT_EQ(gauge.source, nullptr);
    EXPECT_EQ(gauge.playFlags, 0);
    EXPECT_TRUE(gauge.valueSounds.empty());
    // The sounds return to their defaults along with the gauge: no owner, no offset, internal
    // placement and a range of 7.5.
    for (const sound_source *sound : {&gauge.baseSound, &gauge.increaseSound, &gauge.decreaseSound}) {
        EXPECT_TRUE(sound->has_no_sounds());
        EXPECT_EQ(sound->owner, nullptr);
        EXPECT_EQ(sound->offset(), glm::vec3(0.0f));
        EXPECT_EQ(sound->placement(), sound_placement::internal);
        EXPECT_EQ(sound->audible_range(), 7.5f);
        EXPECT_FALSE(sounding(*sound));
    }
    // Reset also stops the sound that was already playing, beyond dropping its definition.
    EXPECT_EQ(heard(), 0.0);

    // Loaded again, it plays as a new one.
    load(gauge, "{ needle rot 1 0 0 soundinc: inc }");
    // The target 1 would match the old sound1 key. Hearing the increase sound at its own level
    // shows that no value sound survived and that nothing from before the reset plays along.
    gauge.UpdateValue(1.0f);
    EXPECT_NEAR(heard(), increase_level * outside_cab_gain, level_tolerance);
}

} // namespace
} // namespace vk38::test
