/*
 * Feeds button, pointer and wheel events to the mouse controls and checks the commands they post.
 * Cursor and picking are replaced by recorders: a press asks for a pick, the test answers it with
 * a cab part or scene node, and only then does the press become a command, a lever drag or a turn
 * of the view. Repeats run on a counter that moves only when a test advances it. The global window
 * size, modifier keys and view mode steer the outcome, so the fixture sets the window and view
 * mode before each test.
 */
#include "input/mouse_controls.h"

#include "cab/driver_cab.h"
#include "foundation/timer.h"
#include "model/anim_model.h"
#include "model/submodel.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "scene/region_grid.h"
#include "events/event_launcher.h"
#include "simulation/region.h"
#include "simulation/world_state.h"
#include "tests/input/input_test_support.h"
#include "tests/input/mouse_test_support.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vk38::test::posted;
using vk38::test::take_posted;
using ic = input_command;

constexpr std::uint32_t cab_target = command_target::vehicle;
constexpr std::uint32_t camera_target = command_target::camera;

// The counter runs at 1000 ticks a second, so one tick is one millisecond and timing tests do not
// depend on the speed of the machine.
std::int64_t TestTicks = 0;
std::int64_t test_ticks() {
    return TestTicks;
}

// A 1000 x 800 window: the lever band spans 600 px from y 700 (bottom) up to 100 (top).
class MouseControlsTest : public vk38::test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Global.window_width = 1000;
        Global.window_height = 800;
        Global.cursor_usable = true;
        FreeFlyModeFlag = false;
        TestTicks = 0;
        frame_timer::reset();
        frame_timer::set_counter_source({&test_ticks, 1000});
        // The first frame after the source is set gives later frames a point to measure from.
        frame_timer::advance_frame(false);

        for (const char *name : {"mainctrl:", "scndctrl:", "shuntmodepower:", "brakectrl:", "localbrake:",
                                 "horn_bt:", "universal3:", "pantselected_sw:"}) {
            // Elements of a std::map keep their address when others are inserted, so the pointers
            // stored here stay valid while the loop adds more.
            TCabGauge &gauge = gauges[name];
            gauge.subModel = &parts[name];
            cab.controlMap.Add(gauge, name);
        }
        cab.controlled = &controlled;
        cab.occupied = &occupied;
        simulation::World.driven_cab = &cab;
        make_mouse();
    }
    void TearDown() override {
        // The mouse controls go before the global cab pointer is cleared and before the cab and
        // its parts are destroyed.
        mouse.reset();
        simulation::World.driven_cab = nullptr;
        FreeFlyModeFlag = false;
        frame_timer::reset();
        InputTest::TearDown();
    }

    // The mouse owns both fakes. cursor and picks only look into them and dangle once mouse is
    // reset.
    void make_mouse() {
        auto recording = std::make_unique<vk38::test::recording_cursor>(cursor_calls);
        cursor = recording.get();
        auto held = std::make_unique<vk38::test::held_picks>();
        picks = held.get();
        mouse = std::make_unique<mouse_controls>(std::move(recording), std::move(held));
        mouse->fill_default_bindings();
    }
    // A press answered at once with the control, as a pick a frame later would.
    void press_on(const char *control, int button = 0) {
        mouse->on_button_event(button, command_action::press);
        picks->answer_controls(&parts[control]);
    }
    void advance_ms(int ms) {
        TestTicks += ms;
        frame_timer::advance_frame(false);
    }
    // Takes the posted commands after every frame and counts just the repeats, so presses and
    // releases do not disturb the number. Commands still waiting from before the call are consumed
    // too.
    int repeats_over(int frames, int ms_each) {
        int count = 0;
        for (int i = 0; i < frames; ++i) {
            advance_ms(ms_each);
            mouse->repeat_held_commands();
            for (const posted &p : take_posted()) {
                count += p.action == command_action::repeat ? 1 : 0;
            }
        }
        return count;
    }

    // The controller levers read their positions from controlled, while the local and train brake
    // read theirs from occupied.
    TVehiclePhysics controlled{0.0, "ve30", "ve30", 0};
    TVehiclePhysics occupied{0.0, "ve30b", "ve30b", 0};
    TDriverCab cab;
    std::map<std::string, TSubModel> parts;
    std::map<std::string, TCabGauge> gauges;
    // A part that belongs to no gauge, for presses that hit something other than a control.
    TSubModel unbound;
    std::vector<std::string> cursor_calls;
    vk38::test::recording_cursor *cursor = nullptr;
    vk38::test::held_picks *picks = nullptr;
    std::unique_ptr<mouse_controls> mouse;
};

TEST_F(MouseControlsTest, BuiltInTableHasEveryControlWithItsButtons) {
    EXPECT_EQ(mouse->bindings().size(), 95u);
    // A binding holds the commands of the left and the right button, with -1 where a button has
    // none.
    EXPECT_EQ(mouse->bindings().at("horn_bt:"),
              (mouse_controls::control_binding{static_cast<int>(ic::hornhighactivate),
                                               static_cast<int>(ic::hornlowactivate)}));
    EXPECT_EQ(mouse->bindings().at("pantselected_sw:"), (mouse_controls::control_binding{-1, -1}));
    EXPECT_EQ(mouse->bindings().at("universal9:").first, static_cast<int>(ic::generictoggle9));
}

TEST_F(MouseControlsTest, ReleaseBeforeTheAnswerPostsThePressAndItsRelease) {
    // The button is up again before the pick is answered. Nothing can be posted until the control
    // is known, and then press and release have to follow each other at once, or the horn would
    // keep sounding.
    mouse->on_button_event(0, command_action::press);
    mouse->on_button_event(0, command_action::release);
    EXPECT_THAT(take_posted(), IsEmpty());
    picks->answer_controls(&parts["horn_bt:"]);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::hornhighactivate, 1},
                                           posted{cab_target, ic::hornhighactivate, 0}));
    EXPECT_EQ(mouse->active_command(), -1) << "nothing stays held after its button came up";
    EXPECT_EQ(repeats_over(10, 100), 0);
}

TEST_F(MouseControlsTest, HeldButtonRepeatsUntilItsRelease) {
    press_on("horn_bt:", 1);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::hornlowactivate, 1}));
    EXPECT_EQ(mouse->active_command(), static_cast<int>(ic::hornlowactivate));
    mouse->on_button_event(1, command_action::release);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::hornlowactivate, 0}));
    EXPECT_EQ(mouse->button_state(1), 0);
    EXPECT_EQ(mouse->active_command(), -1);
}

TEST_F(MouseControlsTest, FirstRepeatComesAQuarterSecondAndAnIntervalAfterThePress) {
    press_on("universal3:");
    take_posted();
    // 0.25 s + 0.075 s: nothing at 0.3 s, one by 0.33 s.
    EXPECT_EQ(repeats_over(3, 100), 0);
    EXPECT_EQ(repeats_over(1, 30), 1);
}

TEST_F(MouseControlsTest, MasterControllerPressStartsADragInsteadOfPosting) {
    // Three positions divide the 600 px band into steps of 200. Step 1 covers y 500 down to 300,
    // so the pointer starts at its middle, 400.
    controlled.MCPN = 3;
    controlled.MainControllerStep = 1;
    cursor->at_x = 321;
    cursor->at_y = 123;
    press_on("mainctrl:");
    EXPECT_THAT(take_posted(), IsEmpty());
    EXPECT_EQ(mouse->active_command(), static_cast<int>(ic::mastercontrollerset));
    // The position is queried before the cursor is captured, because the release has to put it
    // back where the user left it.
    EXPECT_THAT(cursor_calls, ElementsAre("query", "mode " + std::to_string(GLFW_CURSOR_DISABLED), "move 500 400"));
    // Captured, the pointer still works the lever.
    Global.cursor_usable = false;
    // y 250 is 450 px above the bottom of the band; 450 / 200 is 2.25, which is position 2.
    mouse->on_cursor_move(500, 250);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::mastercontrollerset, 1, 2.0, 0.0}));
    cursor_calls.clear();
    mouse->on_button_event(0, command_action::release);
    EXPECT_THAT(cursor_calls, ElementsAre("mode " + std::to_string(GLFW_CURSOR_NORMAL), "move 321 123"));
    EXPECT_EQ(mouse->active_command(), -1);
    EXPECT_THAT(take_posted(), IsEmpty());
}

struct drag_case {
    const char *what;
    const char *control;
    int main_positions;
    int main_step;
    int second_positions;
    int second_step;
    bool coupled;
    double brake_value; // local brake level, or the share between the handle's ends
    double start_y;
    double moved_to_y;
    input_command command;
    double posted_value;
};

class MouseDragTest : public MouseControlsTest, public ::testing::WithParamInterface<drag_case> {};

TEST_P(MouseDragTest, PointerStartsAtTheLeverAndPostsItsValue) {
    const drag_case &c = GetParam();
    controlled.MCPN = c.main_positions;
    controlled.MainControllerStep = c.main_step;
    controlled.SCPN = c.second_positions;
    controlled.SecondControllerStep = c.second_step;
    controlled.CoupledCtrl = c.coupled;
    occupied.LocalBrakeLevel = c.brake_value;
    occupied.TrainHandle = TFV4aM::Create();
    // The ends of the handle's travel differ between brake types, so the case gives a share
    // between them and it is turned into a handle value here.
    const double lowest = occupied.TrainHandle->PositionValue(0);
    const double highest = occupied.TrainHandle->PositionValue(1);
    occupied.TrainBrakeHandle = lowest + c.brake_value * (highest - lowest);

    press_on(c.control);
    // A drag makes three cursor calls, which are the query, the capture and the move to the lever.
    // The last one carries the starting height.
    ASSERT_EQ(cursor_calls.size(), 3u);
    const std::string expected = "move 500 " + std::to_string(static_cast<int>(c.start_y));
    EXPECT_EQ(cursor_calls[2], expected);
    mouse->on_cursor_move(500, c.moved_to_y);
    const std::vector<posted> sent = take_posted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, c.command);
    EXPECT_NEAR(sent[0].param1, c.posted_value, 1e-9);
}

// Controllers count up from the bottom of the band and brakes count down from its top. With steps
// of 200 px, y 120 is 580 / 200, position 2. For the local brake y 550 is (550 - 100) / 600 =
// 0.75, and a level of 0.25 starts at 100 + 150 = 250. Points beyond the band are held at its
// ends, so y 50 gives position 1 and y -40 gives brake 0.
INSTANTIATE_TEST_SUITE_P(
    Levers, MouseDragTest,
    ::testing::Values(
        // One position: a 600 px step, its middle at 400; the band's top is position 1.
        drag_case{"one_notch", "mainctrl:", 1, 0, 0, 0, false, 0.0, 400, 50, ic::mastercontrollerset, 1.0},
        drag_case{"one_notch_low", "scndctrl:", 0, 0, 1, 0, false, 0.0, 400, 650, ic::secondcontrollerset, 0.0},
        // Three positions of 200 px: position 1's middle at 400; 250 is in position 2.
        drag_case{"three_notches", "mainctrl:", 3, 1, 0, 0, false, 0.0, 400, 250, ic::mastercontrollerset, 2.0},
        // Coupled: 2 + 1 positions, step 1 of the main and 0 of the second.
        drag_case{"coupled", "mainctrl:", 2, 1, 1, 0, true, 0.0, 400, 120, ic::mastercontrollerset, 2.0},
        drag_case{"local_brake", "localbrake:", 0, 0, 0, 0, false, 0.25, 250, 550, ic::independentbrakeset, 0.75},
        drag_case{"train_brake", "brakectrl:", 0, 0, 0, 0, false, 0.5, 400, 700, ic::trainbrakeset, 1.0},
        drag_case{"train_brake_above", "brakectrl:", 0, 0, 0, 0, false, 0.5, 400, -40, ic::trainbrakeset, 0.0}),
    [](const ::testing::TestParamInfo<drag_case> &info) { return std::string(info.param.what); });

TEST_F(MouseControlsTest, NoDragForALeverWithoutPositionsOrAHandleWithoutTravel) {
    // Each press meets a lever with nothing to move: no positions, a handle with no travel, no
    // handle, and no occupied vehicle. The cursor must not be captured in any of these cases,
    // since no drag would follow to free it.
    controlled.MCPN = 0;
    press_on("mainctrl:");
    occupied.TrainHandle = TDriverHandle::Create(); // both ends at 0
    press_on("brakectrl:");
    occupied.TrainHandle = nullptr;
    press_on("brakectrl:");
    cab.occupied = nullptr;
    press_on("localbrake:");
    EXPECT_THAT(cursor_calls, IsEmpty());
    EXPECT_EQ(mouse->active_command(), -1);
    mouse->on_cursor_move(500, 300);
    mouse->on_button_event(0, command_action::release);
    EXPECT_THAT(take_posted(), IsEmpty());
    EXPECT_THAT(cursor_calls, IsEmpty());
}

TEST_F(MouseControlsTest, ShiftGoesFastAndTheFastStepIsNotDistanceScaled) {
    Global.shift_key = true;
    mouse->on_cursor_move(500, 400);
    press_on("shuntmodepower:");
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::secondcontrollerincreasefast, 1}));
    // An ordinary step this close to the press would repeat only every 0.5 s, which is one repeat
    // in the same time and not ten.
    mouse->on_cursor_move(500, 405);
    // Unscaled 0.075 s: after the 0.25 s hold-off, 10 repeats in the next 0.79 s.
    EXPECT_EQ(repeats_over(26, 40), 10);
}

// The interval is 0.075 s divided by the distance as a share of half the window height, and that
// share never falls below 0.15. With a height of 800, that is 0.5 s up to 60 px, 0.075 s at 400 px
// and 0.0375 s at 800 px.
TEST_F(MouseControlsTest, RepeatRateFollowsTheDistanceFromThePress) {
    mouse->on_cursor_move(500, 400);
    press_on("shuntmodepower:");
    take_posted();
    // Uses up the hold-off exactly, so the counts below start from zero elapsed time.
    advance_ms(250);
    mouse->repeat_held_commands();
    // Within 0.075 H: interval 0.075 / 0.15 = 0.5 s; 1.1 s leaves 0.1 s over.
    mouse->on_cursor_move(510, 400);
    EXPECT_EQ(repeats_over(11, 100), 2);
    // Half the window height away (400 px): the base 0.075 s; 1.6 s leaves 0.025 s.
    mouse->on_cursor_move(500, 0);
    EXPECT_EQ(repeats_over(15, 100), 21);
    // The whole height: twice as fast.
    mouse->on_cursor_move(500, 1200);
    // The 0.025 s left over is carried along: 1.525 / 0.0375 is 40.7, so 40 repeats.
    EXPECT_EQ(repeats_over(15, 100), 40);
}

TEST_F(MouseControlsTest, RightPressOnAnUnboundSpotTurnsTheView) {
    mouse->on_button_event(1, command_action::press);
    picks->answer_controls(&unbound);
    EXPECT_TRUE(mouse->view_turning());
    mouse->on_cursor_move(100, 100);
    // Moves post the change since the last pointer position. It starts at (0, 0), which is why the
    // first move posts its full 100 and 100.
    mouse->on_cursor_move(110, 95);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera_target, ic::viewturn, 1, 100.0, 100.0},
                                           posted{camera_target, ic::viewturn, 1, 10.0, -5.0}));
    mouse->on_button_event(1, command_action::release);
    EXPECT_FALSE(mouse->view_turning());
    // A left press on nothing does not turn it.
    mouse->on_button_event(0, command_action::press);
    picks->answer_controls(nullptr);
    EXPECT_FALSE(mouse->view_turning());
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST_F(MouseControlsTest, CapturedPointerTurnsTheViewAndIgnoresButtons) {
    Global.cursor_usable = false;
    mouse->on_button_event(0, command_action::press);
    // While the cursor is captured and no lever is dragged, the numbers are posted as they come.
    // The button is still noted as down, but no pick is asked for.
    mouse->on_cursor_move(3, -2);
    EXPECT_TRUE(picks->controls.empty());
    EXPECT_EQ(mouse->button_state(0), 1);
    EXPECT_THAT(take_posted(), ElementsAre(posted{camera_target, ic::viewturn, 1, 3.0, -2.0}));
}

TEST_F(MouseControlsTest, AnswerAfterTheControlsAreGoneDoesNothing) {
    mouse->on_button_event(0, command_action::press);
    // The callbacks are moved out first because the picker that holds them is destroyed with the
    // mouse. When called afterwards they must notice that it is gone and must not touch it.
    auto waiting = std::move(picks->controls);
    mouse.reset();
    for (auto &answer : waiting) {
        answer(&parts["horn_bt:"]);
    }
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST_F(MouseControlsTest, WheelPostsItsCommandsAndNothingForASidewaysScroll) {
    mouse->on_wheel(0.0, 1.0);
    mouse->on_wheel(0.0, -1.0);
    mouse->on_wheel(1.0, 0.0);
    Global.shift_key = true;
    // Two notches in one event still post one command; only the sign of the scroll counts.
    mouse->on_wheel(0.0, 2.0);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::mastercontrollerincrease, 1},
                                           posted{cab_target, ic::mastercontrollerdecrease, 1},
                                           posted{cab_target, ic::mastercontrollerincreasefast, 1}));
}

TEST_F(MouseControlsTest, FileLineRebindsTheWheelAndNamesItsFaults) {
    // The third line mixes upper and lower case and must still be accepted. The fourth names an
    // unknown command, which leaves it with none and so logs two faults. The fifth logs one.
    write_file(mouse_controls::bindings_file_name, "// wheel bindings\n"
                                                   "mainctrl: trainbrakeincrease trainbrakedecrease\n"
                                                   "Wheel TrainBrakeIncrease trainbrakedecrease\n"
                                                   "wheel nosuchcommand\n"
                                                   "wheel\n");
    mouse->read_bindings_file();
    // The faulty lines come after the good one and must leave its binding in place.
    EXPECT_EQ(mouse->wheel_commands(), std::make_pair(ic::trainbrakeincrease, ic::trainbrakedecrease));
    EXPECT_TRUE(vk38::test::logged(
        "Mouse binding for wheel specified unknown command, \"nosuchcommand\" (file \"vk38_input-mouse.ini\", line 4)"));
    EXPECT_TRUE(vk38::test::logged(
        "Mouse binding for wheel didn't specify associated command(s) (file \"vk38_input-mouse.ini\", line 4)"));
    EXPECT_TRUE(vk38::test::logged(
        "Mouse binding for wheel didn't specify associated command(s) (file \"vk38_input-mouse.ini\", line 5)"));
    // Three messages in all means that the comment line and the two valid lines logged nothing.
    EXPECT_EQ(vk38::test::lines_logged_starting("Mouse binding"), 3);
    mouse->on_wheel(0.0, 1.0);
    EXPECT_THAT(take_posted(), ElementsAre(posted{cab_target, ic::trainbrakeincrease, 1}));
}

TEST_F(MouseControlsTest, MissingFileKeepsTheBuiltInWheel) {
    // A missing file is no failure: configure reports success and the built-in bindings stay.
    EXPECT_TRUE(mouse->configure());
    EXPECT_EQ(mouse->wheel_commands(), std::make_pair(ic::mastercontrollerincrease, ic::mastercontrollerdecrease));
    EXPECT_EQ(mouse->bindings().size(), 95u);
}

TEST_F(MouseControlsTest, CtrlWheelChangesTheFieldOfViewWithinItsLimits) {
    Global.ctrl_key = true;
    // The step shrinks as frames get longer, so that zooming keeps a similar pace at different
    // frame rates.
    frame_timer::frame_total_timer.average_ms = 400.0f; // 20 ms frames: 1 degree a notch
    Global.field_of_view_deg = 45.0f;
    mouse->on_wheel(0.0, 1.0);
    EXPECT_FLOAT_EQ(Global.field_of_view_deg, 44.0f);
    Global.field_of_view_deg = 15.0f;
    // 15 degrees is the lower limit, so another notch inward changes nothing.
    mouse->on_wheel(0.0, 1.0);
    EXPECT_FLOAT_EQ(Global.field_of_view_deg, 15.0f);
    // No frame measured yet: a 1 ms frame, still within the limits.
    frame_timer::frame_total_timer.average_ms = 0.0f;
    Global.field_of_view_deg = 45.0f;
    mouse->on_wheel(0.0, -0.5);
    EXPECT_FLOAT_EQ(Global.field_of_view_deg, 55.0f);
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST(MouseFastVariant, OnlyTheSixStepsHaveAFastForm) {
    EXPECT_EQ(mouse_controls::fast_variant(ic::mastercontrollerdecrease), ic::mastercontrollerdecreasefast);
    EXPECT_EQ(mouse_controls::fast_variant(ic::secondcontrollerdecrease), ic::secondcontrollerdecreasefast);
    EXPECT_EQ(mouse_controls::fast_variant(ic::independentbrakeincrease), ic::independentbrakeincreasefast);
    // Commands without a fast form come back unchanged, so a caller can pass any command while
    // shift is held.
    EXPECT_EQ(mouse_controls::fast_variant(ic::trainbrakeincrease), ic::trainbrakeincrease);
    EXPECT_EQ(mouse_controls::fast_variant(ic::hornhighactivate), ic::hornhighactivate);
}

// Differs from its base in nothing but its type, to show that a click acts on the exact class and
// not on classes derived from it.
class derived_model : public TAnimModel {
public:
    using TAnimModel::TAnimModel;
};

class MouseSceneClickTest : public MouseControlsTest {
protected:
    void SetUp() override {
        MouseControlsTest::SetUp();
        // In free-fly mode a left press asks for a scene node and not for a cab control.
        FreeFlyModeFlag = true;
        simulation::Region = &grid;
    }
    void TearDown() override {
        // The grid is a member of this fixture, so the global pointer has to be cleared before the
        // grid is destroyed.
        simulation::Region = nullptr;
        MouseControlsTest::TearDown();
    }
    static scene::node_header named(const std::string &name) {
        scene::node_header header;
        header.name = name;
        return header;
    }
    // Presses and releases first and answers afterwards, so the click must still count once the
    // button is up. The answer is moved out and the list emptied before the call, which lets the
    // next click again expect exactly one request.
    void click_on(scene::basic_node *node) {
        mouse->on_button_event(0, command_action::press);
        mouse->on_button_event(0, command_action::release);
        ASSERT_EQ(picks->nodes.size(), 1u);
        auto answer = std::move(picks->nodes.front());
        picks->nodes.clear();
        answer(node);
    }

    scene::region_grid grid;
};

TEST_F(MouseSceneClickTest, ClickOnAnAnimatedModelFiresItsLauncher) {
    TEventLauncher gate(named("gk27"));
    gate.area.centre = glm::dvec3(10, 0, 10);
    gate.Radius = 100.0;
    // The launcher has the same name as the models and stands 2 units from them. Name and distance
    // fit for both models, so only their type decides.
    grid.insert_launcher(&gate);
    TAnimModel model(named("gk27"));
    model.area.centre = glm::dvec3(12, 0, 10);
    derived_model derived(named("gk27"));
    derived.area.centre = model.area.centre;

    // The two clicks that must not fire come first, while the log still holds no launcher line
    // that could hide a wrong one.
    click_on(&derived);
    click_on(nullptr);
    EXPECT_FALSE(vk38::test::logged("Eventlauncher gk27"));
    click_on(&model);
    EXPECT_TRUE(vk38::test::logged("Eventlauncher gk27"));
    EXPECT_TRUE(picks->controls.empty());
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST_F(MouseSceneClickTest, RightButtonTurnsTheViewWhileHeld) {
    mouse->on_button_event(1, command_action::press);
    // Unlike in the cab, the view turns at once, without waiting for a pick to find an unbound
    // spot.
    EXPECT_TRUE(mouse->view_turning());
    mouse->on_button_event(1, command_action::release);
    EXPECT_FALSE(mouse->view_turning());
    EXPECT_TRUE(picks->nodes.empty());
}

} // namespace
