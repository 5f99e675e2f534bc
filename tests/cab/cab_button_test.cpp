/*
 * Checks a cab lamp drawn as an "_on" and an "_off" sub-model, from its definition text to what
 * the driver sees, hears and gets on the feedback port. A parser feeds the button, which finds its
 * sub-models and places its sounds; a state set directly or read from a followed bool then
 * switches visibility, starts a sound and drives a feedback bit. The audio engine, feedback
 * device, camera and log are shared with the fixture, so tests empty or silence them before
 * measuring. Clearing a button drops its sub-models, so the feedback bit is chosen before loading.
 */
#include "cab/cab_button.h"

#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "model/submodel.h"
#include "tests/cab/cab_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

constexpr double level_tolerance = 1e-4;

class CabButtonTest : public CabTest {
protected:
    // The parser lives only for this call. Without a second model the lookup has just the first to
    // search, and either may be null.
    void load(TCabButton &button, const std::string &text, TModel3d *model, TModel3d *second_model = nullptr) {
        auto parser = text_parser(text);
        button.Load(*parser, vehicle, model, second_model);
    }

    // Expected sub-models come from the same model object that is handed to the button, so the
    // tests can compare addresses.
    TSubModel *sub(TModel3d &model, const char *name) { return model.FindSubModel(name); }

    // The parallel port's data register as the feedback device wrote it.
    const std::vector<std::uint8_t> &port_writes() const { return *hardware.lpt_writes; }

    // A lamp "lamp_a" with its change sounds and feedback bit 2, and the
    // camera at the lamp, so its sounds are heard undimmed by distance.
    void load_lamp(TCabButton &button) {
        // Must precede the load, since Clear would unbind the sub-models again.
        button.Clear(2);
        load(button, "{ lamp_a soundinc: on sounddec: off }", cab.get());
        // Drops whatever the set-up wrote, so a test sees only the bytes its own state changes
        // cause.
        hardware.lpt_writes->clear();
        Camera.position = glm::dvec3(button.Position());
    }
};

TEST_F(CabButtonTest, LoadFindsBothVersionsAndPlacesItsSounds) {
    TCabButton button;
    load(button, "{ lamp_b soundinc: on sounddec: { soundmain: off offset: 1 1 1 } }", cab.get());
    EXPECT_EQ(log_count("Bad"), 0);
    EXPECT_EQ(button.subModelOn, sub(*cab, "lamp_b_on"));
    EXPECT_EQ(button.subModelOff, sub(*cab, "lamp_b_off"));
    // Loading leaves the lamp off, with only the "_off" version drawn.
    EXPECT_FALSE(button.state);
    EXPECT_EQ(button.subModelOn->visible, 0);
    EXPECT_EQ(button.subModelOff->visible, 1);

    // The centre of the "_on" triangle, (1, 2, 7) in the text model's axes.
    const glm::vec3 centre(-1.0f, 7.0f, 2.0f);
    // Loading negates x and swaps y and z, so (1, 2, 7) becomes (-1, 7, 2).
    EXPECT_EQ(button.Position(), centre);
    // This sound was given no offset of its own, so it takes the lamp's position.
    EXPECT_EQ(button.soundOn.offset(), centre);
    EXPECT_EQ(button.soundOff.offset(), glm::vec3(1.0f)) << "a placed sound stays where it was put";
    EXPECT_EQ(button.soundOn.owner, vehicle);
    EXPECT_EQ(button.soundOff.owner, vehicle);
    EXPECT_FALSE(button.soundOn.has_no_sounds());
    EXPECT_FALSE(button.soundOff.has_no_sounds());
}

TEST_F(CabButtonTest, LoadLooksInTheSecondModelAndLogsAMissingOffVersion) {
    struct lookup_case {
        const char *name;
        TModel3d *model;
        TModel3d *second;
        TSubModel *on;
        TSubModel *off;
        const char *error_model; // null: no error
    };
    // The error names the first model that is not null, even if both were searched: lamp_z gives
    // "cab" with both, "cab2" with only the second and "NULL" with neither.
    const lookup_case cases[] = {
        {"lamp_a", cab.get(), cab2.get(), sub(*cab, "lamp_a_on"), sub(*cab, "lamp_a_off"), nullptr},
        // A lamp drawn only while off is complete.
        {"lamp_c", cab.get(), nullptr, nullptr, sub(*cab, "lamp_c_off"), nullptr},
        // Found in the first model, so the second is not searched; the off version is missing.
        {"lamp_d", cab.get(), cab2.get(), sub(*cab, "lamp_d_on"), nullptr, "cab"},
        {"lamp_x", cab.get(), cab2.get(), sub(*cab2, "lamp_x_on"), sub(*cab2, "lamp_x_off"), nullptr},
        {"lamp_x", nullptr, cab2.get(), sub(*cab2, "lamp_x_on"), sub(*cab2, "lamp_x_off"), nullptr},
        {"lamp_x", cab.get(), nullptr, nullptr, nullptr, "cab"},
        {"lamp_z", cab.get(), cab2.get(), nullptr, nullptr, "cab"},
        {"lamp_z", nullptr, cab2.get(), nullptr, nullptr, "cab2"},
        {"lamp_z", nullptr, nullptr, nullptr, nullptr, "NULL"},
    };
    for (const lookup_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << (c.model ? " in cab" : "") << (c.second ? " then cab2" : ""));
        // Each case counts its own errors, so lines from the case before must go.
        reset_log_state();
        TCabButton button;
        load(button, c.name, c.model, c.second);
        EXPECT_EQ(button.subModelOn, c.on);
        EXPECT_EQ(button.subModelOff, c.off);
        if (c.error_model == nullptr) {
            EXPECT_EQ(log_count("Bad"), 0);
        } else {
            // One line per failed lookup, even when both versions are missing.
            EXPECT_EQ(log_count("Bad"), 1);
            EXPECT_EQ(recent_log_lines().back(), std::string("Bad model: failed to locate sub-model \"") + c.name +
                                                     "\" in 3d model \"" + c.error_model + "\"");
        }
    }
}

TEST_F(CabButtonTest, OffOnlyLampShowsNothingWhileOn) {
    TCabButton button;
    load(button, "lamp_c", cab.get());
    TSubModel *off = sub(*cab, "lamp_c_off");
    // With no "_on" version to measure, the position comes from the "_off" one.
    EXPECT_EQ(button.Position(), glm::vec3(-7.0f, 1.0f, 0.0f));
    // The "_on" pointer is null here, so switching on can only hide the other version.
    button.SetState(true);
    EXPECT_EQ(off->visible, 0);
    button.SetState(false);
    EXPECT_EQ(off->visible, 1);
}

TEST_F(CabButtonTest, BlockCutOffByTheEndKeepsWhatWasRead) {
    TCabButton button;
    auto parser = file_parser("{ lamp_a\n  soundinc: on\n");
    button.Load(*parser, vehicle, cab.get(), nullptr);
    EXPECT_EQ(log_count("Bad vehicle: definition of control \"lamp_a\" ended before \"}\" (file \"cab.mmd\", line 3)"),
              1);
    EXPECT_EQ(button.subModelOn, sub(*cab, "lamp_a_on"));
    EXPECT_FALSE(button.soundOn.has_no_sounds());
}

TEST_F(CabButtonTest, StateChangesPlayTheirSoundAndShowTheirVersion) {
    TCabButton button;
    load_lamp(button);
    button.SetState(true);
    EXPECT_TRUE(button.state);
    EXPECT_EQ(button.subModelOn->visible, 1);
    EXPECT_EQ(button.subModelOff->visible, 0);
    EXPECT_TRUE(sounding(button.soundOn));
    EXPECT_FALSE(sounding(button.soundOff));
    EXPECT_EQ(button.soundOn.play_flags(), 0u);
    // With the camera at the lamp, only the sound's own level and the gain for a listener outside
    // the cab remain.
    EXPECT_NEAR(heard(), on_level * outside_cab_gain, level_tolerance);
    // Otherwise the first sound could still be heard in the level measured for the second.
    silence({&button.soundOn});

    button.SetState(false);
    EXPECT_EQ(button.subModelOn->visible, 0);
    EXPECT_EQ(button.subModelOff->visible, 1);
    EXPECT_TRUE(sounding(button.soundOff));
    EXPECT_NEAR(heard(), off_level * outside_cab_gain, level_tolerance);
}

TEST_F(CabButtonTest, SettingTheCurrentStateDoesNothing) {
    TCabButton button;
    load_lamp(button);
    // The lamp is already off after loading, so this is no change.
    button.SetState(false);
    EXPECT_TRUE(AudioEngine.voices().empty());
    EXPECT_TRUE(port_writes().empty());

    button.SetState(true);
    // Feedback bit 2 is 1 shifted left by 2, which is 0x04.
    ASSERT_EQ(port_writes(), std::vector<std::uint8_t>{0x04});
    silence({&button.soundOn});
    // Even with the bit cleared behind its back the button writes nothing unless it changes.
    FeedbackDevice.clear_bits(0x04);
    button.SetState(true);
    EXPECT_TRUE(AudioEngine.voices().empty());
    // The 0x00 comes from clear_bits above, not from the button.
    EXPECT_EQ(port_writes(), (std::vector<std::uint8_t>{0x04, 0x00}));
    EXPECT_EQ(heard(), 0.0);
}

TEST_F(CabButtonTest, FollowedBoolChangesTheStateAtTheNextRefresh) {
    TCabButton button;
    load_lamp(button);
    bool door_open = false;
    // The button keeps the address and reads through it at each refresh, so the bool must outlive
    // the last refresh.
    button.AssignBool(&door_open);
    button.Refresh();
    EXPECT_FALSE(button.state);
    EXPECT_TRUE(AudioEngine.voices().empty());

    door_open = true;
    EXPECT_FALSE(button.state) << "only a refresh takes the value";
    button.Refresh();
    EXPECT_TRUE(button.state);
    EXPECT_EQ(button.subModelOn->visible, 1);
    EXPECT_TRUE(sounding(button.soundOn));
    EXPECT_NEAR(heard(), on_level * outside_cab_gain, level_tolerance);
    silence({&button.soundOn});

    button.Refresh();
    EXPECT_TRUE(AudioEngine.voices().empty()) << "no change, no sound";

    door_open = false;
    button.Refresh();
    EXPECT_FALSE(button.state);
    EXPECT_TRUE(sounding(button.soundOff));
    // Four refreshes but two bytes: the first and third left the register as it was.
    EXPECT_EQ(port_writes(), (std::vector<std::uint8_t>{0x04, 0x00}));
}

TEST_F(CabButtonTest, RefreshWritesTheFeedbackBitEveryTime) {
    TCabButton button;
    load_lamp(button);
    bool lit = false;
    button.AssignBool(&lit);
    const std::vector<bool> frames = {true, false, true, true, false, false, true};
    std::vector<std::uint8_t> expected;
    // The lamp starts unlit, so a first frame of false would add no byte.
    bool last = false;
    for (bool state : frames) {
        lit = state;
        button.Refresh();
        // The mask is checked after every refresh, including those that send nothing to the port.
        EXPECT_EQ(FeedbackDevice.output_mask(), state ? 0x04u : 0u);
        if (state != last) {
            expected.push_back(state ? 0x04 : 0x00);
        }
        last = state;
    }
    // The device passes on only the changes.
    EXPECT_EQ(port_writes(), expected);

    // Whatever cleared the bit meanwhile, a lit lamp's refresh sets it again.
    FeedbackDevice.clear_bits(0x04);
    button.Refresh();
    EXPECT_EQ(FeedbackDevice.output_mask(), 0x04u);
    // The 0x00 is the outside clearing, the 0x04 the refresh that restores the bit.
    expected.insert(expected.end(), {0x00, 0x04});
    EXPECT_EQ(port_writes(), expected);
    // And an unlit lamp's refresh clears it.
    lit = false;
    button.Refresh();
    // Sets the bit from outside while the lamp is unlit; the three bytes expected below are the
    // unlit refresh, this call and the refresh that undoes it.
    FeedbackDevice.BitsSet(0x04);
    button.Refresh();
    EXPECT_EQ(FeedbackDevice.output_mask(), 0u);
    expected.insert(expected.end(), {0x00, 0x04, 0x00});
    EXPECT_EQ(port_writes(), expected);
}

TEST_F(CabButtonTest, ClearUnbindsAndSetsOrKeepsTheFeedbackBit) {
    TCabButton button;
    load(button, "lamp_a", cab.get());
    button.Clear(3);
    EXPECT_EQ(button.feedbackMask, 0x08u);
    EXPECT_EQ(button.subModelOn, nullptr);
    EXPECT_EQ(button.subModelOff, nullptr);
    // With no sub-model bound, the position falls back to the origin.
    EXPECT_EQ(button.Position(), glm::vec3(0.0f));

    // The feedback bit follows the state even with no sub-models bound.
    button.SetState(true);
    EXPECT_EQ(FeedbackDevice.output_mask(), 0x08u);
    button.Clear(-1);
    EXPECT_FALSE(button.state);
    EXPECT_EQ(button.feedbackMask, 0x08u) << "a negative bit keeps the one it had";
    EXPECT_EQ(FeedbackDevice.output_mask(), 0u) << "cleared off, and refreshed";

    // The bit number wraps at 32, so 33 selects bit 1, mask 0x02.
    button.Clear(33);
    EXPECT_EQ(button.feedbackMask, 0x02u);
    // 31 is the highest bit that does not wrap.
    button.Clear(31);
    EXPECT_EQ(button.feedbackMask, 0x80000000u);
}

TEST_F(CabButtonTest, BindSubmodelsTakesTheInitialState) {
    TCabButton button;
    button.Clear(1);
    hardware.lpt_writes->clear();
    // A null model ends the binding before the initial state is taken, so the requested true is
    // ignored.
    button.BindSubmodels("lamp_x", nullptr, true);
    EXPECT_FALSE(button.state) << "nothing without a model";
    EXPECT_TRUE(port_writes().empty());

    button.BindSubmodels("lamp_x", cab2.get(), true);
    EXPECT_TRUE(button.state);
    EXPECT_EQ(button.subModelOn->visible, 1);
    EXPECT_EQ(button.subModelOff->visible, 0);
    // The initial state reaches the port at once, as bit 1 in a single write, without waiting for
    // a separate refresh.
    EXPECT_EQ(port_writes(), std::vector<std::uint8_t>{0x02});
    EXPECT_TRUE(AudioEngine.voices().empty()) << "binding plays nothing";
}

} // namespace
} // namespace vk38::test
