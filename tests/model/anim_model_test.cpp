/*
 * Follows model instances from their scene text to what a drawn frame leaves behind: light lists,
 * skins, display texts, export and the timing of lights. A test writes text models to disk, reads
 * an instance from a "node ... endmodel" line, then sets light states and draws frames of a given
 * length to step them. Instances of one model share its sub-models, so the visibility and light
 * colour found there belong to whichever instance was prepared or drawn last.
 */
#include "tests/model/instance_test_support.h"

#include "model/submodel.h"

#include <array>
#include <optional>
#include <vector>

namespace vk38::test {
namespace {

std::string definitions(const std::vector<t3d_definition> &list) {
    std::string text;
    for (const t3d_definition &def : list) {
        text += def.text();
    }
    return text;
}

t3d_definition mesh(const std::string &name, const std::string &parent = "none") {
    t3d_definition def;
    def.name = name;
    def.parent = parent;
    return def;
}

t3d_definition spotlight(const std::string &name, const std::string &parent) {
    t3d_definition def = mesh(name, parent);
    def.type = "freespotlight";
    return def;
}

class AnimModel : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        // Two lights; the first has a spotlight that takes the light colour.
        write_file("models/lamps.t3d",
                   definitions({mesh("Light_On00"), spotlight("glow0", "Light_On00"), mesh("Light_Off00"),
                                mesh("Light_On01"), mesh("Light_Off01")}));
    }

    // The body follows the skin name "none" directly, so the caller's text must bring its own
    // "endmodel"; the default leaves both lights in state 0.
    std::unique_ptr<TAnimModel> lamps(const std::string &body = "endmodel") {
        return read_instance("node -1 0 post1 model 1 2 3 0 lamps none " + body);
    }
};

// The highest light here is Light_Off02, so the count is 2 + 1 = 3, although light 1 has no
// sub-model at all.
TEST_F(AnimModel, LightCountIsOneAboveTheHighestLightWithEitherSubModel) {
    write_file("gap.t3d", definitions({mesh("Light_On00"), mesh("Light_Off02"), mesh("body")}));
    const auto instance = read_instance("node -1 0 gap1 model 0 0 0 0 gap none lights 1 1 1 endmodel");
    ASSERT_NE(instance->Model, nullptr);
    EXPECT_EQ(instance->LightCount, 3);
    EXPECT_NE(instance->LightsOn[0], nullptr);
    EXPECT_EQ(instance->LightsOff[0], nullptr);
    ASSERT_NE(instance->LightsOff[2], nullptr);

    // Lights with one sub-model only are left alone when drawn.
    instance->LightsOn[0]->visible = 7;
    instance->LightsOff[2]->visible = 7;
    // 7 is neither shown nor hidden, so if it is still there after the frame, drawing did not
    // touch these sub-models.
    draw_frame(*instance, 100);
    EXPECT_EQ(instance->LightsOn[0]->visible, 7);
    EXPECT_EQ(instance->LightsOff[2]->visible, 7);
}

TEST_F(AnimModel, LightListsOfTheBody) {
    struct row {
        std::string body;
        std::array<float, 2> states;
        std::array<std::optional<glm::vec3>, 2> colours; // nullopt: the model's colour
        int bad_lines;
    };
    const glm::vec3 red(1, 0, 0);
    const glm::vec3 green(0, 1, 0);
    const glm::vec3 blue(0, 0, 1);
    // A bad word is reported and still takes up its place in the list: after "on" and "red" light
    // 0 keeps state 0 and the model's colour, while 1 and ff0000 go to light 1. The names nan and
    // inf are refused in the same way, giving two reports.
    const row rows[] = {
        {"lights 1 0.5 2 endmodel", {1.0f, 0.5f}, {}, 0},
        {"lightcolors ff0000 -1 endmodel", {0.0f, 0.0f}, {red, std::nullopt}, 0},
        {"lights 1 1 lightcolors 00FF00 0000ff endmodel", {1.0f, 1.0f}, {green, blue}, 0},
        // The "lights" after the colours goes with them: its values are no states.
        {"lightcolors 00ff00 -1 lights 1 1 endmodel", {0.0f, 0.0f}, {green, std::nullopt}, 0},
        {"angle 5 lights 3.5 -0.5 endmodel", {3.5f, -0.5f}, {}, 0},
        {"lights on 1 lightcolors red ff0000 endmodel", {0.0f, 1.0f}, {std::nullopt, red}, 2},
        {"lights nan inf endmodel", {0.0f, 0.0f}, {}, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.body);
        reset_log_state();
        const auto instance = lamps(r.body);
        EXPECT_EQ(instance->LightCount, 2);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(instance->LightStates[i], r.states[i]) << i;
            // -1 in all three components is how an instance marks a light that keeps the model's
            // own colour.
            EXPECT_EQ(instance->LightColours[i], r.colours[i].value_or(glm::vec3(-1.0f))) << i;
        }
        EXPECT_EQ(log_count("Bad model: light "), r.bad_lines);
    }
}

TEST_F(AnimModel, AMissingModelLeavesAnInstanceWithoutLights) {
    bool complete = false;
    const auto missing = read_instance("node -1 0 m1 model 0 0 0 0 Sheds\\Nothing.t3d none lights 1 endmodel",
                                       &complete);
    EXPECT_TRUE(complete) << "a missing model is no failure of the body";
    EXPECT_EQ(missing->Model, nullptr);
    EXPECT_EQ(missing->LightCount, 0);
    EXPECT_EQ(missing->bounding_radius(), 0.0f);
    EXPECT_EQ(missing->GetRenderFlags(), 0u);
    EXPECT_EQ(missing->TopLevelSubModelCount(), 0);
    EXPECT_EQ(missing->GetTopLevelSubModel(0), nullptr);
    EXPECT_EQ(missing->FindOrAddAnimation("door"), nullptr);
    EXPECT_EQ(log_count("Missed file: sheds/nothing.t3d"), 1);
    EXPECT_EQ(exported(*missing), "node -1 0 m1 model 0 0 0 0 none none endmodel\n");

    reset_log_state();
    for (const char *name : {"notload", "none"}) {
        const auto nothing = read_instance("node -1 0 m2 model 0 0 0 0 " + std::string(name) + " none endmodel");
        EXPECT_EQ(nothing->Model, nullptr);
    }
    EXPECT_TRUE(recent_log_lines().empty()) << "no model asked for, nothing to report";
}

TEST_F(AnimModel, ABodyCutOffBeforeEndmodelIsReported) {
    bool complete = true;
    const auto instance = read_instance("node -1 0 post2 model 0 0 0 0 lamps none lights 1", &complete);
    EXPECT_FALSE(complete);
    // The values read before the text ran out stay in the instance: "lights 1" has already set
    // light 0.
    EXPECT_EQ(instance->LightStates[0], 1.0f);
    EXPECT_EQ(log_count("Bad model: \"post2\" ends before \"endmodel\""), 1);
}

TEST_F(AnimModel, ExportReadsBackToTheSameInstance) {
    // Loaded from the binary file below "models/", written by its text name.
    {
        TModel3d text;
        ASSERT_TRUE(text.LoadFromFile("models/lamps", false));
        ASSERT_TRUE(text.SaveToBinFile("models/lamps.e3d"));
    }
    const std::string source =
        "node 500 0 gk27 model 12.5 0.25 -3 90 LAMPS.T3D planks lights 1 2.5 lightcolors ff8000 -1 endmodel";
    const auto first = read_instance(source);
    ASSERT_NE(first->Model, nullptr);
    EXPECT_EQ(first->Model->SourceName(), "models/lamps");
    // SetUp wrote a text file of the same name, so this line proves that the binary one was
    // chosen.
    EXPECT_EQ(log_count("Loading binary format 3d model data from \"models/lamps.e3d\""), 1);
    const std::string text = exported(*first);
    EXPECT_EQ(text, "node 500 0 gk27 model 12.5 0.25 -3 90 lamps.t3d planks lights 1 2.5 lightcolors ff8000 -1 "
                    "endmodel\n");

    const auto second = read_instance(text);
    EXPECT_EQ(exported(*second), text);
    EXPECT_EQ(second->Model, first->Model);
    EXPECT_EQ(second->Skins, first->Skins);
    EXPECT_EQ(second->LightStates, first->LightStates);
    EXPECT_EQ(second->LightColours, first->LightColours);
    EXPECT_EQ(second->area.centre, glm::dvec3(12.5, 0.25, -3));
    EXPECT_EQ(second->Rotation, glm::vec3(0, 90, 0));

    // A display text with capitals and a blank, and numbers that need all their digits.
    const auto sign = read_instance("node -1 0 sign1 model 0.1 -7e-05 3 33.333 lamps \"*Peron 3\" endmodel");
    const std::string sign_text = exported(*sign);
    // The body had no "lights", yet the export writes a state for each light of the model. The
    // quotes must stay, as the blank would otherwise split the text in two.
    EXPECT_EQ(sign_text, "node -1 0 sign1 model 0.1 -7e-05 3 33.333 lamps.t3d \"*Peron 3\" lights 0 0 endmodel\n");
    EXPECT_EQ(read_instance(sign_text)->DisplayText, "Peron 3");
}

TEST_F(AnimModel, ADisplayTextIsShownInsteadOfASkin) {
    const auto sign = read_instance("node -1 0 sign1 model 0 0 0 0 lamps \"*Km 12\" endmodel");
    EXPECT_EQ(sign->DisplayText, "Km 12");
    EXPECT_EQ(sign->Skins[0], 0);
    const auto other = read_instance("node -1 0 sign2 model 0 0 0 0 lamps *Km7 endmodel");
    // Display text and stamp are globals that the last prepared instance sets. The other sign goes
    // first, so the checks after the second call pass only if that call replaced its values.
    other->PrepareForRender();
    sign->PrepareForRender();
    EXPECT_EQ(current_display_text, "Km 12");
    EXPECT_EQ(current_animation_stamp, sign.get());
    other->PrepareForRender();
    EXPECT_EQ(current_display_text, "Km7");
}

TEST_F(AnimModel, RenderFlagsMoveTheSkinBitsIntoTheirPass) {
    t3d_definition skinned = mesh("walls");
    skinned.map = "-1";
    skinned.opacity = "50"; // a see-through skin sets its skin bit
    write_file("hut.t3d", skinned.text());
    const material_handle glass = GfxRenderer.material_by_name("glass", true);
    GfxRenderer.material_record(glass).opacity = 0.0f;

    const auto bare = read_instance("node -1 0 h1 model 0 0 0 0 hut none endmodel");
    ASSERT_NE(bare->Model, nullptr);
    const std::uint32_t flags = bare->Model->Flags();
    // The mask takes the lowest bit of three groups: 0x1, 0x10000 and 0x1000000. Only the first is
    // set for this model with a single sub-model.
    ASSERT_EQ(flags & 0x01010001u, 0x1u) << "the skin bit of the root's own geometry";
    EXPECT_EQ(bare->GetRenderFlags(), flags);

    const auto opaque = read_instance("node -1 0 h2 model 0 0 0 0 hut planks endmodel");
    EXPECT_FALSE(opaque->SkinTranslucent);
    // An opaque skin adds 0x1 << 4 = 0x10 to the flags, a see-through one 0x1 << 5 = 0x20; without
    // a skin they are passed on unchanged.
    EXPECT_EQ(opaque->GetRenderFlags(), flags | 0x10u);

    const auto clear = read_instance("node -1 0 h3 model 0 0 0 0 hut glass endmodel");
    EXPECT_TRUE(clear->SkinTranslucent);
    EXPECT_EQ(clear->Skins[0], glass);
    EXPECT_EQ(clear->GetRenderFlags(), flags | 0x20u);
    // The pair of pass bits 0x30 repeated at shifts 0, 16 and 24, the same places as the three
    // skin bits tested above.
    EXPECT_EQ(clear->SkinPassMask, 0x30300030u);
}

TEST_F(AnimModel, FadingLightsTakeTheTransitionTime) {
    const auto instance = lamps("lights 1 0 endmodel");
    TSubModel &on = *instance->LightsOn[0];
    TSubModel &off = *instance->LightsOff[0];
    TSubModel &glow = *on.child;
    for (int frame = 1; frame <= 4; ++frame) {
        draw_frame(*instance, 50);
    }
    // Four frames of 50 ms are 0.2 s of a 0.45 s fade, so the output is 0.2 / 0.45 = 0.444. The
    // spotlight below the lit sub-model gets the same value.
    EXPECT_NEAR(instance->LightOutputs[0], 0.2f / 0.45f, 1e-5f);
    EXPECT_EQ(instance->LightOutputs[1], 0.0f);
    EXPECT_EQ(on.visible, 1);
    EXPECT_EQ(off.visible, 1) << "both show while fading";
    EXPECT_NEAR(glow.light_output, 0.2f / 0.45f, 1e-5f);
    EXPECT_EQ(off.light_output, 1.0f);
    for (int frame = 5; frame <= 9; ++frame) {
        draw_frame(*instance, 50);
    }
    EXPECT_NEAR(instance->LightOutputs[0], 1.0f, 1e-5f) << "0.45 s after switching on";
    // Nine steps add up to 0.45 s only within float rounding, hence the tolerance above. One more
    // step passes the end: the output is held at exactly 1 and the unlit sub-model is hidden.
    draw_frame(*instance, 50);
    EXPECT_EQ(instance->LightOutputs[0], 1.0f);
    EXPECT_EQ(off.visible, 0);

    instance->SetLightState(0, 0.0f);
    instance->SetLightState(8, 1.0f); // no such light
    for (int frame = 1; frame <= 9; ++frame) {
        draw_frame(*instance, 50);
    }
    EXPECT_NEAR(instance->LightOutputs[0], 0.0f, 1e-5f) << "0.45 s after switching off";
    draw_frame(*instance, 50);
    EXPECT_EQ(on.visible, 0);
    EXPECT_EQ(off.visible, 1);

    // A second call with the same frame stamp steps nothing.
    instance->SetLightState(0, 1.0f);
    run_fake_frame(100);
    instance->UpdateLightStates(frame_stamp);
    EXPECT_EQ(instance->LightOutputs[0], 0.0f);
}

TEST_F(AnimModel, BlinkingLightsFollowTheirTimes) {
    struct row {
        float state;
        int elapsed_ms;
        float output;
    };
    // How the values for 2.5 come about: switched on at 0, the light is at 0.45 / 0.9 = 0.5 after
    // 450 ms and full from 900 ms. It is switched off at 1000 ms, so it is back at 0.5 at 1450 ms
    // and at 0 from 1900 ms, until the next period starts at 2000 ms.
    const row rows[] = {
        // 2.5: on and off 1 s each, fading over 0.9 s.
        {2.5f, 450, 0.5f},
        {2.5f, 1000, 1.0f},
        {2.5f, 1450, 0.5f},
        {2.5f, 1950, 0.0f},
        {2.5f, 2450, 0.5f},
        // 2.25: 2 s each, fading over 1 s.
        {2.25f, 1000, 1.0f},
        {2.25f, 2500, 0.5f},
        {2.25f, 3500, 0.0f},
        // 2: the default 0.5 s each, fading over 0.45 s.
        {2.0f, 250, 250.0f / 450.0f},
        {2.0f, 700, 1.0f - 200.0f / 450.0f},
        // 0.5: period 0.5 s, 0.25 s each.
        {0.5f, 100, 100.0f / 225.0f},
        {0.5f, 350, 1.0f - 100.0f / 225.0f},
        // 1.25: the default period, on for a quarter of it.
        {1.25f, 300, 1.0f - 50.0f / 225.0f},
        {1.25f, 900, 0.0f},
        // Backwards: the phase starts at the end of the period.
        {-2.5f, 550, 0.5f},
        {-2.5f, 1550, 0.5f},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " after " << r.elapsed_ms << " ms");
        const auto instance = lamps();
        instance->SetLightState(0, r.state);
        // The elapsed times are multiples of 10 ms, so the loop lands on them exactly. One step
        // too many or too few would move a fading output by at least 0.01, ten times the
        // tolerance.
        for (int t = 0; t < r.elapsed_ms; t += 10) {
            draw_frame(*instance, 10);
        }
        EXPECT_NEAR(instance->LightOutputs[0], r.output, 1e-3f);
        EXPECT_EQ(instance->LightsOn[0]->visible, r.output > 0.0f ? 1 : 0);
    }
}

TEST_F(AnimModel, DuskLightsFollowTheDaylight) {
    struct row {
        float state;
        double light_level;
        float overcast;
        int hour;
        int minute;
        bool lit;
    };
    // The fraction of the state sets the limit: 3.5 is lit at 0.45 and dark at 0.55, while 3 has
    // its limit between 0.3 and 0.4. With overcast 1.2 the level 0.5 counts as 0.5 - 0.2 = 0.3,
    // hence lit.
    const row rows[] = {
        {3.0f, 0.3, 0.5f, 12, 0, true},
        {3.0f, 0.4, 0.5f, 12, 0, false},
        {3.0f, 0.5, 1.2f, 12, 0, true}, // overcast above 1 darkens by its excess
        {3.5f, 0.45, 0.1f, 12, 0, true},
        {3.5f, 0.55, 0.1f, 12, 0, false},
        {4.0f, 1.0, 0.1f, 2, 0, true}, // night hours
        {4.0f, 1.0, 0.1f, 0, 30, false},
        {4.0f, 0.2, 0.1f, 0, 30, true},
        {-3.0f, 0.3, 0.1f, 12, 0, true},
        {3.0f, 1.0, 0.1f, 2, 0, false}, // only 4 knows the night hours
        {7.0f, 0.0, 0.1f, 2, 0, false}, // not defined: off
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " at level " << r.light_level);
        Global.daylight = r.light_level;
        Global.overcast = r.overcast;
        simulation::Time.data.hour = static_cast<std::uint16_t>(r.hour);
        simulation::Time.data.minute = static_cast<std::uint16_t>(r.minute);
        const auto instance = lamps();
        instance->SetLightState(0, r.state);
        // The other light in a lit state must not change the decision.
        instance->SetLightState(1, 3.9f);
        // One frame settles it: a dusk light shows exactly one of its sub-models at once, with no
        // time in which both show as in a fade.
        draw_frame(*instance, 100);
        EXPECT_EQ(instance->LightsOn[0]->visible, r.lit ? 1 : 0);
        EXPECT_EQ(instance->LightsOff[0]->visible, r.lit ? 0 : 1);
    }
}

TEST_F(AnimModel, EachInstanceGivesTheSharedSpotlightItsOwnColour) {
    const auto red = lamps("lightcolors ff0000 -1 endmodel");
    const auto plain = lamps("endmodel");
    // The test means something only if both instances share one model; with two copies each would
    // keep its colour anyway.
    ASSERT_EQ(red->Model, plain->Model);
    TSubModel &glow = *red->LightsOn[0]->child;
    red->PrepareForRender();
    EXPECT_EQ(glow.light_colour_override, glm::vec3(1, 0, 0));
    // The instance without a colour must write -1 itself, or the red left in the shared spotlight
    // would tint it.
    plain->PrepareForRender();
    EXPECT_EQ(glow.light_colour_override, glm::vec3(-1.0f)) << "back to the model's colour";
}

TEST_F(AnimModel, RadiusAndTopLevelSubModelsComeFromTheModel) {
    const auto instance = lamps();
    EXPECT_EQ(instance->bounding_radius(), instance->Model->Root()->radius);
    EXPECT_EQ(instance->TopLevelSubModelCount(), instance->Model->TopLevelCount());
    EXPECT_EQ(instance->GetTopLevelSubModel(0), instance->Model->Root());
    EXPECT_EQ(instance->GetTopLevelSubModel(instance->TopLevelSubModelCount()), nullptr);
}

} // namespace
} // namespace vk38::test
