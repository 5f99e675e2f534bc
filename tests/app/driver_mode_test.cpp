/*
 * Checks the driving mode by calling its methods directly and reading the flags, cameras, log and
 * error files they change. One fixture has no scenario loaded and covers camera presets, debugging
 * keys and the order in which a key passes the interface layer, the bindings and the debugging
 * keys. The other loads the demo scenery and covers entering, leaving and swapping cabs. Both work
 * on process-wide state such as Global, Camera, the command queue and the item tables, so set-up
 * and tear-down clear parts of it. Activation picks the train or the free camera from
 * Global.human_ctrl_vehicle, so a test that wants another start sets this before activate().
 */
#include "app/driver_mode.h"

#include "ai/auto_driver.h"
#include "app/simulator_app.h"
#include "app/ui_layer.h"
#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "tests/app/test_modes.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/simulation/demo_scenery_support.h"
#include "vehicle/vehicle_registry.h"

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Takes the keys it is told to and notes every key it is offered.
class recording_layer : public ui_layer {
public:
    // The key is noted before the answer is given, so a test can tell a key that was offered and
    // refused from one that went past the layer.
    bool handle_key(int key, int action) override {
        offered.push_back(key);
        return key == consumed;
    }
    std::vector<int> offered;
    int consumed = -1;
};

// The driving mode without a scenario, window or renderer.
class DriverModeAlone : public vk38::test::SettingsTest {
protected:
    // The item tables, the command queue and the key states outlive a single test in the process,
    // so they are emptied here; a key left down by one test would otherwise still be held in the
    // next.
    void SetUp() override {
        SettingsTest::SetUp();
        simulation::reset_item_tables();
        CommandQueue.clear();
        keyboard_input::reset_key_states();
    }
    void TearDown() override {
        // The stack is emptied before the table of modes is cleared, so that a pop can still reach
        // the mode it leaves. A cab points at its vehicle, so it goes before the item tables.
        while (Application.unstack_mode()) {
        }
        Application.m_modes = {};
        release_driven_cab();
        simulation::reset_item_tables();
        CommandQueue.clear();
        SettingsTest::TearDown();
    }

    std::string log() const { return fs::exists("log.txt") ? read_file("log.txt") : std::string(); }
    std::string errors() const { return fs::exists("errors.txt") ? read_file("errors.txt") : std::string(); }

    // What modes placed in the application note; it outlives their pop in TearDown.
    std::vector<std::string> journal;

    // handle_debug_key() has no modifier parameter and goes by these two flags, while handle_key()
    // is given the modifiers as an argument. The flags stay set until the next call, across
    // several key presses.
    static void modifiers(bool shift, bool ctrl) {
        Global.shift_key = shift;
        Global.ctrl_key = ctrl;
    }
};

TEST_F(DriverModeAlone, GhostViewStartsAFreeCameraAtPresetZeroWithoutAnError) {
    Global.human_ctrl_vehicle = "ghostview";
    Global.free_camera_positions[0] = {5.0, 6.0, 7.0};
    Global.free_camera_rotations_rad[0] = {0.1, 0.2, 0.0};
    driver_mode mode;
    mode.activate();
    EXPECT_TRUE(FreeFlyModeFlag);
    EXPECT_EQ(simulation::World.driven_cab, nullptr);
    EXPECT_EQ(mode.main_camera.type, view_camera::free);
    EXPECT_EQ(Camera.position, glm::dvec3(5.0, 6.0, 7.0));
    EXPECT_EQ(Camera.angle, glm::dvec3(0.1, 0.2, 0.0));
    EXPECT_EQ(mode.debug_camera.position, mode.main_camera.position) << "the debug camera starts where the main one is";
    EXPECT_EQ(errors(), "");
    EXPECT_THAT(log(), Not(HasSubstr("player train")));
}

TEST_F(DriverModeAlone, AMissingPlayerTrainIsAnErrorLineAndTheCameraFlies) {
    Global.human_ctrl_vehicle = "ve99-001";
    driver_mode mode;
    mode.activate();
    EXPECT_THAT(errors(), HasSubstr("Bad scenario: failed to locate player train, \"ve99-001\""));
    EXPECT_TRUE(FreeFlyModeFlag);
    EXPECT_EQ(mode.main_camera.type, view_camera::free);
    EXPECT_EQ(simulation::World.driven_cab, nullptr);
}

TEST_F(DriverModeAlone, CtrlDigitStoresAnEmptyPresetLogsItThenJumpsToIt) {
    Global.human_ctrl_vehicle = "ghostview";
    driver_mode mode;
    mode.activate();
    // Only the mode's own camera is moved, and the stored preset must follow it. Slot 3 still
    // holds zeros, which counts as empty, so the first press stores and the second one jumps.
    mode.main_camera.position = {12.5, 3.0, -40.0};
    mode.main_camera.angle = {0.0, 1.0, 0.0};
    modifiers(false, true);
    mode.handle_debug_key(GLFW_KEY_3);
    EXPECT_EQ(Global.free_camera_positions[3], glm::dvec3(12.5, 3.0, -40.0));
    std::string camera_line;
    for (std::istringstream in(log()); std::getline(in, camera_line);) {
        if (camera_line.rfind("camera ", 0) == 0) {
            break;
        }
    }
    // The line gives the position, then the angles in degrees, then the slot: the turn of 1.0
    // radian set above appears as 57.295800.
    EXPECT_EQ(camera_line, "camera 12.500000 3.000000 -40.000000 0.000000 57.295800 0.000000 3 endcamera");

    mode.main_camera.position = {0.0, 100.0, 0.0};
    mode.handle_debug_key(GLFW_KEY_3);
    EXPECT_EQ(mode.main_camera.position, glm::dvec3(12.5, 3.0, -40.0)) << "the second press jumps";
    EXPECT_EQ(Camera.position, glm::dvec3(12.5, 3.0, -40.0));
    EXPECT_EQ(mode.main_camera.type, view_camera::free);

    // In the cab the presets are not touched.
    FreeFlyModeFlag = false;
    // Ctrl is still down and slot 5 is empty, so in free flight this press would store the camera
    // there.
    mode.handle_debug_key(GLFW_KEY_5);
    EXPECT_EQ(Global.free_camera_positions[5], glm::dvec3(0.0));
}

TEST_F(DriverModeAlone, F11OpensTheEditorOnlyWithoutShiftAndCtrl) {
    vk38::test::place_journal_modes(Application, journal);
    driver_mode mode;
    modifiers(true, false);
    mode.handle_debug_key(GLFW_KEY_F11);
    EXPECT_TRUE(Application.mode_stack_empty());
    EXPECT_THAT(log(), HasSubstr("Key pressed: [Shift]+[F11]"));
    modifiers(false, false);
    mode.handle_debug_key(GLFW_KEY_F11);
    ASSERT_FALSE(Application.mode_stack_empty());
    EXPECT_EQ(Application.top_mode_index(), mode_index::editor);
    EXPECT_EQ(journal, std::vector<std::string>{"editor.activate"});
}

TEST_F(DriverModeAlone, DebugToggles) {
    driver_mode mode;
    modifiers(true, true);
    // Debug mode has to come on first: the Shift+Ctrl form of F7 is refused without it, as the
    // last press of this test shows.
    mode.handle_debug_key(GLFW_KEY_F12);
    EXPECT_TRUE(DebugModeFlag);
    mode.handle_debug_key(GLFW_KEY_F6);
    EXPECT_EQ(Global.time_speed, 60.0);
    mode.handle_debug_key(GLFW_KEY_F7);
    EXPECT_TRUE(DebugCameraFlag);
    modifiers(false, false);
    mode.handle_debug_key(GLFW_KEY_F7);
    EXPECT_TRUE(Global.wireframe);
    mode.handle_debug_key(GLFW_KEY_F6);
    EXPECT_EQ(Global.time_speed, 1.0);
    modifiers(true, true);
    mode.handle_debug_key(GLFW_KEY_F12);
    EXPECT_FALSE(DebugModeFlag);
    // The flag is still on from the earlier press, so an accepted press would have turned it off;
    // staying on is the sign of the refusal.
    mode.handle_debug_key(GLFW_KEY_F7);
    EXPECT_TRUE(DebugCameraFlag) << "refused without debug mode";
}

TEST_F(DriverModeAlone, KeysGoToTheLayerThenTheBindingsThenTheDebuggingKeys) {
    driver_mode mode;
    auto layer = std::make_shared<recording_layer>();
    layer->consumed = GLFW_KEY_F10;
    mode.m_userinterface = layer;
    // The bindings must be loaded before the keys are sent, otherwise Q would be unbound and fall
    // through to the debugging keys.
    ASSERT_TRUE(mode.m_input.keyboard->set_up());
    Global.human_ctrl_vehicle = "ghostview";
    mode.activate();

    mode.handle_key(GLFW_KEY_F10, 0, GLFW_PRESS, 0);
    EXPECT_THAT(log(), Not(HasSubstr("[F10]"))) << "the layer took it";
    mode.handle_key(GLFW_KEY_F4, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
    EXPECT_THAT(layer->offered, Not(::testing::Contains(GLFW_KEY_F4))) << "keys with a modifier skip the layer";
    EXPECT_THAT(log(), HasSubstr("Key pressed: [Shift]+[F4]"));
    // The layer notes Q but refuses it, so the key goes one stage further. The debugging keys
    // write the "Key pressed" line, and its absence shows that Q did not get to them.
    mode.handle_key(GLFW_KEY_Q, 0, GLFW_PRESS, 0);
    EXPECT_THAT(layer->offered, ::testing::Contains(GLFW_KEY_Q));
    EXPECT_THAT(log(), Not(HasSubstr("Key pressed: [Q]"))) << "a bound key stops at the bindings";
    mode.handle_key(GLFW_KEY_F11, 0, GLFW_RELEASE, 0);
    EXPECT_THAT(log(), Not(HasSubstr("[F11]"))) << "releases reach no debugging key";
    mode.handle_key(GLFW_KEY_F4, 0, GLFW_REPEAT, 0);
    EXPECT_THAT(log(), HasSubstr("Key pressed: [F4]")) << "repeats do";

    // Alt: with "mousecontrol" the pointer mode flips, without it only the
    // debugging keys see it, and it has no name to log.
    Global.input_mouse = false;
    Global.cursor_usable = true;
    mode.handle_key(GLFW_KEY_LEFT_ALT, 0, GLFW_PRESS, GLFW_MOD_ALT);
    EXPECT_TRUE(Global.cursor_usable);
    Global.input_mouse = true;
    mode.handle_key(GLFW_KEY_LEFT_ALT, 0, GLFW_PRESS, GLFW_MOD_ALT);
    EXPECT_FALSE(Global.cursor_usable);
    mode.handle_key(GLFW_KEY_RIGHT_ALT, 0, GLFW_PRESS, GLFW_MOD_ALT);
    EXPECT_TRUE(Global.cursor_usable);
    EXPECT_THAT(log(), Not(HasSubstr("Alt")));
}

// The driving mode on the shipped demo scenery.
class DriverModeOnDemo : public vk38::test::DemoScenery {
protected:
    void SetUp() override {
        DemoScenery::SetUp();
        // A skip in the base class's SetUp() returns only from that function, so this one has to
        // stop by itself before it loads anything.
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(load("td.scn"));
        Global.resource_sweep = false;
        CommandQueue.clear();
        keyboard_input::reset_key_states();
    }
    // The cab points at a vehicle of the scenery, so it is let go before the scenery is taken
    // down. This also runs after a skipped or failed set-up, when no cab was entered.
    void TearDown() override {
        release_driven_cab();
        CommandQueue.clear();
        simulation::World.ready = false;
        DemoScenery::TearDown();
    }

    void step(driver_mode &mode, int frames) {
        // The mode's step reads the clock itself.
        for (int i = 0; i < frames; ++i) {
            // The counter moves before the step, so the frame sees 20 ms of elapsed time; 50
            // frames make one simulated second.
            vk38::test::FakeCounterTicks += 20;
            mode.step_frame();
        }
    }

    std::string errors() const { return fs::exists("errors.txt") ? read_file("errors.txt") : std::string(); }

    static TDynamicObject &vehicle(const std::string &name) {
        TDynamicObject *v = simulation::Vehicles.find_by_name(name);
        EXPECT_NE(v, nullptr) << name;
        return *v;
    }
};

TEST_F(DriverModeOnDemo, ThePlayerTrainIsEnteredAndTheCameraSitsInItsCab) {
    driver_mode mode;
    mode.activate();
    EXPECT_THAT(read_file("log.txt"), HasSubstr("Initializing player train, \"VK38-424\""));
    EXPECT_THAT(read_file("log.txt"), HasSubstr("Player train initialization OK"));
    ASSERT_NE(simulation::World.driven_cab, nullptr);
    TDynamicObject &player = vehicle("vk38-424");
    EXPECT_EQ(simulation::World.driven_cab->vehicle, &player);
    ASSERT_NE(player.Driver, nullptr);
    EXPECT_FALSE(player.Driver->AIControlled) << "the settings' \"VK38-424\" names the scenario's vk38-424";
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_TRUE(player.CameraInside) << "the cab is drawn";
    step(mode, 5);
    EXPECT_TRUE(simulation::World.ready);
    EXPECT_TRUE(Global.driver_frame_done);
    EXPECT_EQ(Camera.type, view_camera::cab);
    EXPECT_LT(glm::distance(Camera.position, simulation::World.driven_cab->ViewerWorldPosition()), 1e-6);
    EXPECT_LT(glm::distance(Camera.position, player.Position), 10.0) << "in the locomotive";

    // F4 out beside the cab, Shift+F4 far, F4 back in.
    mode.toggle_free_fly(true);
    EXPECT_TRUE(FreeFlyModeFlag);
    EXPECT_FALSE(player.CameraInside);
    const double beside = glm::distance(mode.main_camera.position, player.Position);
    EXPECT_GT(beside, player.Physics->W) << "stepped out";
    EXPECT_LT(beside, 20.0);
    mode.toggle_free_fly(true);
    EXPECT_FALSE(FreeFlyModeFlag);
    EXPECT_TRUE(player.CameraInside);
    step(mode, 2);
    EXPECT_LT(glm::distance(Camera.position, simulation::World.driven_cab->ViewerWorldPosition()), 1e-6);
    EXPECT_EQ(errors(), "");
}

TEST_F(DriverModeOnDemo, F5TakesOverOnlyAStandingDrivenVehicleWithinFiftyMetres) {
    driver_mode mode;
    mode.activate();
    ASSERT_NE(simulation::World.driven_cab, nullptr);
    TDynamicObject &player = vehicle("vk38-424");
    TDynamicObject &other = vehicle("ve30-1401");
    ASSERT_NE(other.Driver, nullptr);
    mode.toggle_free_fly(true);
    // Both the mode's camera and the global Camera are moved, so the distances are the same
    // whichever of them the key handler reads.
    const auto camera_at = [&](const glm::dvec3 &p) {
        mode.main_camera.position = p;
        set_main_camera(mode.main_camera);
    };
    const glm::dvec3 aside = glm::normalize(other.Side);

    // vk38-424 stands on the loop beside the main track: 100 m aside is beyond 50 m of both.
    camera_at(other.Position - aside * 100.0);
    mode.handle_debug_key(GLFW_KEY_F5);
    EXPECT_EQ(simulation::World.driven_cab->vehicle, &player) << "nothing within 50 m";
    EXPECT_TRUE(FreeFlyModeFlag);

    camera_at(other.Position - aside * 8.0);
    ASSERT_LT(glm::distance(Camera.position, other.Position), glm::distance(Camera.position, player.Position));
    // Velocity is in metres a second: 6 km/h is about 1.67 and is refused, 4.9 km/h below is about
    // 1.36 and is accepted. No frame is stepped in between, so the physics cannot change the value
    // before the key is handled.
    other.Physics->Velocity = 6.0 / 3.6;
    mode.handle_debug_key(GLFW_KEY_F5);
    EXPECT_EQ(simulation::World.driven_cab->vehicle, &player) << "6 km/h is too fast";
    EXPECT_FALSE(player.Driver->AIControlled) << "a refused take-over leaves the train to the user";
    EXPECT_TRUE(FreeFlyModeFlag);

    other.Physics->Velocity = 4.9 / 3.6;
    mode.handle_debug_key(GLFW_KEY_F5);
    EXPECT_EQ(simulation::World.driven_cab->vehicle, &other);
    EXPECT_FALSE(other.Driver->AIControlled);
    EXPECT_TRUE(player.Driver->AIControlled) << "the abandoned train drives on by itself";
    EXPECT_FALSE(FreeFlyModeFlag) << "in the new cab";
    EXPECT_EQ(errors(), "");
}

TEST_F(DriverModeOnDemo, TheMiddleButtonZoomsAndCtrlWithAnArrowLooksOutOfTheSideWindow) {
    driver_mode mode;
    mode.activate();
    ASSERT_NE(simulation::World.driven_cab, nullptr);
    const TDriverCab &cab = *simulation::World.driven_cab;
    const TDynamicObject &player = *cab.vehicle;
    step(mode, 1);

    // The zoom starts at 1.0 and grows by 15 times 0.1 s, which is 1.5, to 2.5. Ten more frames
    // would add 3.0 and give 5.5, so the check for exactly 4.5 shows the upper limit. After the
    // release it falls back and stops at 1.0.
    mode.handle_mouse_button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    step(mode, 5); // 0.1 s at 15 a second
    EXPECT_NEAR(Global.zoom_factor, 2.5f, 1e-4f);
    step(mode, 10);
    EXPECT_EQ(Global.zoom_factor, 4.5f);
    mode.handle_mouse_button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0);
    step(mode, 20);
    EXPECT_EQ(Global.zoom_factor, 1.0f);

    // Ctrl+left arrow: the head leans out of the left window, looking back along the train.
    Global.ctrl_key = true;
    // The arrow goes to the keyboard object, which keeps it as held; the window view lasts until
    // the release is sent and the next frame is stepped.
    mode.m_input.keyboard->on_key_event(GLFW_KEY_LEFT, GLFW_PRESS);
    step(mode, 1);
    EXPECT_TRUE(Global.window_view);
    EXPECT_LT(glm::distance(Camera.position, player.Position + cab.WindowViewPosition(true)), 1e-9);
    // The sign of the occupied cab turns both directions: with 1 the look back is against
    // Direction, with -1 it is along it. At zero the expected point would be the camera itself,
    // hence the check.
    const double c = player.Physics->OccupiedCab;
    ASSERT_NE(c, 0.0);
    EXPECT_LT(glm::distance(Camera.look_at, Camera.position - player.Direction * c), 1e-9);
    EXPECT_EQ(Camera.angle.y, 0.0);
    // With Shift it looks along the side.
    Global.shift_key = true;
    step(mode, 1);
    EXPECT_LT(glm::distance(Camera.look_at, Camera.position + player.Side * c), 1e-9);
    mode.m_input.keyboard->on_key_event(GLFW_KEY_LEFT, GLFW_RELEASE);
    Global.shift_key = false;
    Global.ctrl_key = false;
    step(mode, 1);
    EXPECT_FALSE(Global.window_view);
    EXPECT_LT(glm::distance(Camera.position, cab.ViewerWorldPosition()), 1e-9) << "back in the seat";
    EXPECT_EQ(errors(), "");
}

TEST_F(DriverModeOnDemo, WithoutACabItsCommandsAreDroppedEachFrame) {
    Global.human_ctrl_vehicle = "ghostview";
    driver_mode mode;
    mode.activate();
    step(mode, 1);
    const command_dispatcher devices;
    // Posted while there is no cab to take it. One frame must empty the queue, or the press could
    // reach the battery of a train taken over later.
    devices.post_command(input_command::batteryenable, 0.0, 0.0, GLFW_PRESS, 0);
    step(mode, 1);
    command_packet packet;
    EXPECT_FALSE(CommandQueue.take_next(packet, command_target::vehicle)) << "dropped, not kept for F5";
    EXPECT_TRUE(simulation::World.ready);
    EXPECT_EQ(errors(), "");
}

} // namespace
