/*
 * Drives the editor mode with synthetic key, mouse and cursor events and checks what comes out:
 * queued camera commands, recorded node operations, the selection and the global flags. A left
 * press asks for a pick, the test answers it later through the fake, and cursor moves then drag
 * the node until the button is released. The fixture stacks the editor above a journal driving
 * mode, so leaving and re-entering run through the application. The application, command queue,
 * key states and flags are shared by the whole process, so setup and teardown both reset what they
 * touch.
 */
#include "app/editor_mode.h"

#include "app/editor_ui.h"
#include "app/simulator_app.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "input/keyboard_input.h"
#include "model/anim_model.h"
#include "scene/node_editor.h"
#include "tests/app/editor_test_support.h"
#include "tests/app/test_modes.h"
#include "tests/foundation/settings_fixture.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

namespace fs = std::filesystem;

// The editor in the application's editor slot, above a journal driving mode,
// with picks the test answers and node operations it records.
class EditorMode : public SettingsTest {
protected:
    // The base fixture comes first, then leftovers of earlier tests are cleared before any mode
    // exists. The editor has to sit in its slot and be set up before it is stacked, and the
    // driving mode goes below it so that leaving the editor has somewhere to return to.
    void SetUp() override {
        SettingsTest::SetUp();
        CommandQueue.clear();
        keyboard_input::reset_key_states();
        place_journal_modes(Application, journal);
        auto own_picks = std::make_unique<fake_picks>();
        // The raw pointer is taken before the move empties own_picks. The editor owns the fake
        // from then on, so picks is valid only while the editor lives.
        picks = own_picks.get();
        editor = std::make_shared<editor_mode>(std::move(own_picks), std::make_unique<recording_node_editor>(calls));
        Application.m_modes[mode_index::editor] = editor;
        ASSERT_TRUE(editor->set_up());
        ASSERT_TRUE(Application.stack_mode(mode_index::driver));
        ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    }
    void TearDown() override {
        // Unstacks until nothing is left, so the modes are left while their objects still exist;
        // only then are the slots emptied.
        while (Application.unstack_mode()) {
        }
        Application.m_modes = {};
        CommandQueue.clear();
        keyboard_input::reset_key_states();
        SettingsTest::TearDown();
    }

    // The cast is unchecked and relies on the mode having an editor_ui as its interface layer.
    editor_ui &layer() { return static_cast<editor_ui &>(*editor->m_userinterface); }
    // Sends the release with the same modifiers as the press, so no key stays down for a later
    // step, and an action that wrongly fired on release would show up too.
    void key(int key, int modifiers) {
        editor->handle_key(key, 0, GLFW_PRESS, modifiers);
        editor->handle_key(key, 0, GLFW_RELEASE, modifiers);
    }
    // The modifier states the mode keeps come with key events.
    void hold(int modifiers) { editor->handle_key(GLFW_KEY_UNKNOWN, 0, GLFW_PRESS, modifiers); }
    void left(int action) { editor->handle_mouse_button(GLFW_MOUSE_BUTTON_LEFT, action, 0); }
    // Presses the left button over the node and answers the pick while it is down.
    void select(scene::basic_node *node) {
        // The button stays down after this helper, so later cursor moves drag the node; a test
        // that wants it up has to call left(GLFW_RELEASE) itself.
        left(GLFW_PRESS);
        picks->answer(node);
    }

    std::vector<std::string> journal;
    // Filled by the recording node editor. It is declared before editor, so it is destroyed after
    // it and the recorder never outlives its list.
    std::vector<node_call> calls;
    fake_picks *picks = nullptr;
    std::shared_ptr<editor_mode> editor;
    TAnimModel model{scene::node_header{}};
};

TEST_F(EditorMode, SetUpPutsItsFreeCameraAboveTheOriginLookingDownAndSouth) {
    const view_camera &camera = editor->camera();
    EXPECT_EQ(camera.position, glm::dvec3(0.0, 15.0, 0.0));
    // The view is pitched 30 degrees below the horizon and turned half a circle.
    EXPECT_DOUBLE_EQ(camera.angle.x, -glm::pi<double>() / 6.0);
    EXPECT_DOUBLE_EQ(camera.angle.y, glm::pi<double>());
    EXPECT_EQ(camera.angle.z, 0.0);
    EXPECT_EQ(camera.type, view_camera::free);
    EXPECT_EQ(layer().panels().size(), 1u) << "only the properties panel, no log panel";
    EXPECT_EQ(layer().panels().front()->name(), "Node Properties");
}

TEST_F(EditorMode, F11AloneReturnsToDrivingWithShiftOrCtrlOnlyNothingAndBothExport) {
    // The export names come from this one: ed.scn gives ed_export.scm and ed_export.ctr in the
    // scenery directory, which is created here relative to the working directory.
    Global.scenery_file = "ed.scn";
    fs::create_directory("scenery");
    key(GLFW_KEY_F11, GLFW_MOD_SHIFT);
    key(GLFW_KEY_F11, GLFW_MOD_CONTROL);
    EXPECT_EQ(Application.top_mode_index(), mode_index::editor);
    EXPECT_FALSE(fs::exists("scenery/ed_export.scm"));

    key(GLFW_KEY_F11, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL);
    EXPECT_EQ(Application.top_mode_index(), mode_index::editor) << "the export stays in the editor";
    EXPECT_TRUE(fs::exists("scenery/ed_export.scm"));
    EXPECT_TRUE(fs::exists("scenery/ed_export.ctr"));

    // A release is no press.
    editor->handle_key(GLFW_KEY_F11, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(Application.top_mode_index(), mode_index::editor);
    // The press already leaves the editor; the helper's release still goes straight to the editor
    // object and must not change the mode again.
    key(GLFW_KEY_F11, 0);
    EXPECT_EQ(Application.top_mode_index(), mode_index::driver);
    EXPECT_FALSE(EditorModeFlag);
}

TEST_F(EditorMode, CtrlShiftF12TogglesDebugModeOnPressAndRepeat) {
    key(GLFW_KEY_F12, GLFW_MOD_CONTROL);
    EXPECT_FALSE(DebugModeFlag);
    // The helper also sends a release with both modifiers; if that toggled too, the flag would be
    // back to false here.
    key(GLFW_KEY_F12, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL);
    EXPECT_TRUE(DebugModeFlag);
    editor->handle_key(GLFW_KEY_F12, 0, GLFW_REPEAT, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL);
    EXPECT_FALSE(DebugModeFlag);
}

TEST_F(EditorMode, TheWalkKeysMoveTheCameraThroughTheCommandQueue) {
    // The press only records the held key; the command is queued by after_event_poll, which turns
    // held walk keys into movement.
    editor->handle_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    editor->after_event_poll();
    command_packet packet;
    ASSERT_TRUE(CommandQueue.take_next(packet, command_target::camera));
    EXPECT_EQ(packet.command, input_command::movehorizontal);
    EXPECT_GT(packet.param2, 0.0) << "forward";
}

TEST_F(EditorMode, TheRightButtonTurnsTheViewEvenWithoutANode) {
    // Gives the turn a known starting point: the next move to (110, 94) is then a difference of 10
    // and -6, the two parameters expected below.
    editor->handle_cursor_move(100.0, 100.0);
    editor->handle_mouse_button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    EXPECT_TRUE(editor->input().mouse.looking);
    editor->handle_cursor_move(110.0, 94.0);
    command_packet packet;
    ASSERT_TRUE(CommandQueue.take_next(packet, command_target::camera));
    EXPECT_EQ(packet.command, input_command::viewturn);
    EXPECT_EQ(packet.action, GLFW_PRESS);
    EXPECT_EQ(packet.param1, 10.0);
    EXPECT_EQ(packet.param2, -6.0);
    EXPECT_TRUE(calls.empty());

    editor->handle_mouse_button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    editor->handle_cursor_move(130.0, 90.0);
    // The earlier take_next removed the one turn command, so anything found here would come from
    // the move after the release.
    EXPECT_FALSE(CommandQueue.take_next(packet, command_target::camera)) << "no turn once released";
}

TEST_F(EditorMode, APickAnsweredWhileTheButtonIsDownSelectsAndCapturesTheNode) {
    EXPECT_TRUE(Global.cursor_usable);
    left(GLFW_PRESS);
    EXPECT_TRUE(editor->picking());
    // The press only files a request; nothing is selected until the answer arrives, which may be
    // some time after the press.
    ASSERT_EQ(picks->pending.size(), 1u);
    picks->answer(&model);
    EXPECT_EQ(editor->selected_node(), &model);
    EXPECT_EQ(layer().node(), &model);
    EXPECT_FALSE(Global.cursor_usable) << "the pointer is captured for the drag";

    left(GLFW_RELEASE);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_FALSE(editor->picking());
    // No cursor move came between press and release, so the first drag is still to come.
    EXPECT_TRUE(editor->first_drag());
    EXPECT_EQ(editor->selected_node(), &model) << "the node stays selected";
}

TEST_F(EditorMode, APickAnsweredAfterTheReleaseIsIgnored) {
    left(GLFW_PRESS);
    left(GLFW_RELEASE);
    // The answer carries a real node, so an empty selection can only mean that it was dropped
    // because the button is up.
    picks->answer(&model);
    EXPECT_EQ(editor->selected_node(), nullptr);
    EXPECT_EQ(layer().node(), nullptr);
    EXPECT_TRUE(Global.cursor_usable);
}

TEST_F(EditorMode, AnEmptyPickClearsTheSelection) {
    select(&model);
    left(GLFW_RELEASE);
    // The button is still down when the empty answer arrives, yet picking ends at once, so later
    // moves have nothing to drag.
    select(nullptr);
    EXPECT_EQ(editor->selected_node(), nullptr);
    EXPECT_EQ(layer().node(), nullptr);
    EXPECT_FALSE(editor->picking());
    EXPECT_TRUE(Global.cursor_usable) << "nothing to drag: the cursor stays free";
}

// One drag and the node operations it should cause; an empty list means the node stays put. The
// node in expected is left null because the test compares with its own model.
struct drag_case {
    const char *name;
    int modifiers;
    bool surface;
    glm::dvec2 to; // from (200, 300)
    std::vector<node_call> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// drag_case; without it a failing case is printed as raw bytes.
void PrintTo(const drag_case &c, std::ostream *out) {
    *out << c.name;
}

class EditorDrag : public EditorMode, public ::testing::WithParamInterface<drag_case> {};

TEST_P(EditorDrag, CallsTheNodeOperationOfItsModifiers) {
    const drag_case &c = GetParam();
    picks->offset = glm::dvec3(3.0, -15.0, 4.0);
    picks->surface = c.surface;
    // Placed before the press, so that the drag is measured from (200, 300) and not from wherever
    // the cursor started.
    editor->handle_cursor_move(200.0, 300.0);
    select(&model);
    hold(c.modifiers);
    // Upward movement lowers the cursor's y: from 300 to 270 is 30 pixels up and raises by 0.3.
    // With Alt, 40 pixels right turn 10 degrees about y, and 8 pixels up turn -2 about x.
    editor->handle_cursor_move(c.to.x, c.to.y);
    // Holds for the case over the sky too: the move counts as the first drag although no operation
    // is called.
    EXPECT_FALSE(editor->first_drag());
    // Has to be an ASSERT, because the loop below indexes expected by the number of calls.
    ASSERT_EQ(calls.size(), c.expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, c.expected[i].operation);
        EXPECT_EQ(calls[i].node, &model);
        EXPECT_NEAR(calls[i].value.x, c.expected[i].value.x, 1e-6);
        EXPECT_NEAR(calls[i].value.y, c.expected[i].value.y, 1e-6);
        EXPECT_NEAR(calls[i].value.z, c.expected[i].value.z, 1e-6);
        EXPECT_EQ(calls[i].snap, c.expected[i].snap);
        EXPECT_EQ(calls[i].change_height, c.expected[i].change_height);
    }
}

// The camera stands at (0, 15, 0): the cursor offset (3, -15, 4) is the ground point (3, 0, 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorDrag,
    ::testing::Values(
        drag_case{"MovesOverTheGroundKeepingItsHeight", 0, true, {210.0, 280.0},
                  {{"move", nullptr, {3.0, 0.0, 4.0}, 0.0f, false}}},
        drag_case{"WithCtrlTakesTheGroundsHeight", GLFW_MOD_CONTROL, true, {210.0, 280.0},
                  {{"move", nullptr, {3.0, 0.0, 4.0}, 0.0f, true}}},
        drag_case{"OverTheSkyStays", 0, false, {210.0, 280.0}, {}},
        drag_case{"WithShiftRaisesByAHundredthOfTheUpwardMovement", GLFW_MOD_SHIFT, true, {210.0, 270.0},
                  {{"raise", nullptr, {0.3, 0.0, 0.0}, 0.0f, false}}},
        drag_case{"WithShiftLowersOnTheWayDown", GLFW_MOD_SHIFT, false, {200.0, 320.0},
                  {{"raise", nullptr, {-0.2, 0.0, 0.0}, 0.0f, false}}},
        drag_case{"WithAltTurnsAQuarterDegreePerPixel", GLFW_MOD_ALT, true, {240.0, 292.0},
                  {{"turn", nullptr, {-2.0, 10.0, 0.0}, 0.0f, false}}},
        drag_case{"WithAltAndCtrlTurnsInFifteenDegreeSteps", GLFW_MOD_ALT | GLFW_MOD_CONTROL, true, {240.0, 300.0},
                  {{"turn", nullptr, {0.0, 10.0, 0.0}, 15.0f, false}}}),
    [](const ::testing::TestParamInfo<drag_case> &info) { return std::string(info.param.name); });

// X reports the modifiers held before the event: a modifier key's own press
// comes without its bit, its release with it.
TEST_F(EditorMode, AModifierKeysOwnPressHoldsItAndItsReleaseLetsGo) {
    // An event as it is reported, then the three modifier states expected after it.
    struct step {
        int key;
        int action;
        int modifiers;
        bool shift, ctrl, alt;
    };
    // The rows run in order on one editor. In the second, Shift comes from the reported bits and
    // Ctrl from the key itself. In the last, Ctrl is let go although no release of it was sent,
    // because the bits of an ordinary key replace what was held.
    for (const step &s : {step{GLFW_KEY_LEFT_SHIFT, GLFW_PRESS, 0, true, false, false},
                          step{GLFW_KEY_RIGHT_CONTROL, GLFW_PRESS, GLFW_MOD_SHIFT, true, true, false},
                          step{GLFW_KEY_LEFT_ALT, GLFW_REPEAT, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, true, true, true},
                          step{GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT,
                               false, true, true},
                          step{GLFW_KEY_A, GLFW_PRESS, GLFW_MOD_ALT, false, false, true}}) {
        SCOPED_TRACE(std::to_string(s.key) + " " + std::to_string(s.action));
        editor->handle_key(s.key, 0, s.action, s.modifiers);
        EXPECT_EQ(Global.shift_key, s.shift);
        EXPECT_EQ(Global.ctrl_key, s.ctrl);
        EXPECT_EQ(Global.alt_key, s.alt);
    }
    // Shift pressed as X reports it, then a drag: the node is raised.
    editor->handle_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0);
    editor->handle_cursor_move(0.0, 100.0);
    // The button event inside this helper carries no modifiers, so the raise below also shows that
    // mouse buttons leave the held Shift alone.
    select(&model);
    editor->handle_cursor_move(0.0, 90.0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "raise");
}

TEST_F(EditorMode, MovingWithoutASelectedNodeOrWithTheButtonUpDoesNothing) {
    left(GLFW_PRESS);
    // The button is down but the pick is unanswered, so there is no node to move. The second half
    // turns this round: a node is selected, but the button is up.
    editor->handle_cursor_move(50.0, 60.0);
    left(GLFW_RELEASE);
    select(&model);
    left(GLFW_RELEASE);
    editor->handle_cursor_move(70.0, 80.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(editor->first_drag());
}

TEST_F(EditorMode, AltAndCtrlDragsARealModelOntoFifteenDegreeSteps) {
    auto own_picks = std::make_unique<fake_picks>();
    fake_picks &real_picks = *own_picks;
    // A separate editor that is never stacked and gets no recorder, so the drag changes the
    // model's own rotation.
    editor_mode real(std::move(own_picks), nullptr);
    ASSERT_TRUE(real.set_up());
    // Starts between two steps, so the very first small move already has to bring the angle onto a
    // multiple of 15.
    model.Rotation.y = 7.0f;
    real.handle_cursor_move(0.0, 0.0);
    real.handle_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    real_picks.answer(&model);
    real.handle_key(GLFW_KEY_UNKNOWN, 0, GLFW_PRESS, GLFW_MOD_ALT | GLFW_MOD_CONTROL);
    for (const double x : {4.0, 20.0, 44.0, 100.0}) {
        real.handle_cursor_move(x, 0.0);
        SCOPED_TRACE(x);
        EXPECT_EQ(std::fmod(model.Rotation.y, 15.0f), 0.0f) << model.Rotation.y;
    }
    // The whole drag is 100 pixels or 25 degrees; from 7 that makes 32, and the nearest step is
    // 30.
    EXPECT_EQ(model.Rotation.y, 30.0f);
}

TEST_F(EditorMode, MouseButtonsOutsideZeroToSevenAreIgnored) {
    // The values just outside either end of the range, and one far beyond it.
    for (const int button : {-1, 8, 400}) {
        editor->handle_mouse_button(button, GLFW_PRESS, 0);
    }
    for (int button = 0; button < editor_mouse_state::button_count; ++button) {
        // An ignored press must not land in the slot of a valid button either.
        EXPECT_EQ(editor->input().mouse.button_state(button), GLFW_RELEASE);
    }
    // Reading outside the range is allowed and reports a released button.
    EXPECT_EQ(editor->input().mouse.button_state(8), GLFW_RELEASE);
    editor->handle_mouse_button(7, GLFW_PRESS, 0);
    EXPECT_EQ(editor->input().mouse.button_state(7), GLFW_PRESS);
}

TEST_F(EditorMode, LeavingRestoresTheDrivingCameraAndFlagsAndTheEditorKeepsItsOwn) {
    // Leaves the editor entered in SetUp, so that the driving state set below is what the next
    // entry saves.
    Application.unstack_mode();
    view_camera driving;
    driving.type = view_camera::cab;
    driving.position = glm::dvec3(12.0, 3.0, -40.0);
    driving.angle = glm::dvec3(0.1, 0.2, 0.0);
    set_main_camera(driving);
    FreeFlyModeFlag = false;
    Global.cursor_usable = true;

    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    EXPECT_TRUE(EditorModeFlag);
    EXPECT_TRUE(FreeFlyModeFlag);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_EQ(Camera.position, editor->camera().position);
    EXPECT_EQ(Global.view_camera.position, editor->camera().position);

    // Walking forward in the editor moves its own camera only.
    editor->handle_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    editor->after_event_poll();
    editor->handle_cursor_move(5.0, 5.0);
    // The button stays down and the cursor captured, so the editor is left in the middle of a
    // drag; the cursor still has to be free afterwards, as it was while driving.
    select(&model);

    Application.unstack_mode();
    EXPECT_FALSE(EditorModeFlag);
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_EQ(Camera.position, driving.position);
    EXPECT_EQ(Camera.angle, driving.angle);
    EXPECT_EQ(Camera.type, view_camera::cab);
    EXPECT_EQ(Global.view_camera.position, driving.position);
    EXPECT_EQ(Global.view_camera.angle_rad, driving.angle);
}

// The releases of buttons held while leaving go to the driving mode.
TEST_F(EditorMode, ButtonsHeldWhenLeavingNeitherDragNorTurnOnTheNextVisit) {
    editor->handle_cursor_move(10.0, 10.0);
    select(&model);
    left(GLFW_RELEASE);
    // This second press files a pick that is left unanswered, while the node chosen by the first
    // one stays selected.
    left(GLFW_PRESS);
    editor->handle_mouse_button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    key(GLFW_KEY_F11, 0);
    ASSERT_EQ(Application.top_mode_index(), mode_index::driver);
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    // Drops whatever was queued before or during the change of modes, so a turn found below could
    // only come from the cursor move that follows.
    CommandQueue.clear();
    editor->handle_cursor_move(40.0, 30.0);
    command_packet packet;
    EXPECT_FALSE(CommandQueue.take_next(packet, command_target::camera));
    EXPECT_TRUE(calls.empty());
    picks->answer(nullptr);
    EXPECT_EQ(editor->selected_node(), &model) << "the old pick's answer is ignored; the selection stays";
}

TEST_F(EditorMode, LeavingIntoLookAroundModeCapturesTheCursorAgain) {
    Application.unstack_mode();
    // The opposite of the value used when leaving is tested above: the flag has to return to what
    // it was on entry, not simply to true.
    Global.cursor_usable = false;
    ASSERT_TRUE(Application.stack_mode(mode_index::editor));
    EXPECT_TRUE(Global.cursor_usable) << "the editor's pointer is free";
    Application.unstack_mode();
    EXPECT_FALSE(Global.cursor_usable);
}

} // namespace
} // namespace vk38::test
