// The program's application in this process on a copy of the shipped data: the
// user's departure posted as the input devices post it, the train driven out of
// the first station, and a picture from the cab and one from outside.
#include "app/simulator_app.h"
#include "cab/driver_cab.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "tests/app/application_support.h"
#include "tests/app/program_support.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/png_picture.h"
#include "track/track.h"
#include "vehicle/axle_tracker.h"
#include "vehicle/dynamic_object.h"
#include "vehicle/vehicle_registry.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Simulated milliseconds per frame, whatever the software renderer takes
// (thirty physics sub-steps a frame).
constexpr int frame_ms = 300;

class DemoDrive : public vk38::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        vk38::test::copy_shipped_data(dir);
        // The demo starts at 6:05 on today's date: a summer day, so that the
        // pictures are taken in daylight. Shadows, the environment map and
        // motion blur off: the software renderer under the sanitizers takes
        // seconds a frame with them.
        add_settings("movelight 180\ngfx.shadowmap.enabled no\ngfx.envmap.enabled no\n"
                     "gfx.postfx.motionblur.enabled no\n");
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        CommandQueue.clear();
        vk38::test::install_fake_frame_counter();
        char name[] = "vk38";
        char *arguments[] = {name, nullptr};
        ASSERT_EQ(Application.start_up(1, arguments), 0) << read_file("errors.txt");
        started_ = true;
    }
    void TearDown() override {
        if (started_) {
            vk38::test::take_down_application();
        }
        CommandQueue.clear();
        frame_timer::reset();
        ::unsetenv("ALSOFT_DRIVERS");
        SettingsTest::TearDown();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            vk38::test::FakeCounterTicks += frame_ms;
            ASSERT_TRUE(Application.run_frame()) << "frame " << frames_;
            ++frames_;
        }
    }

    // A press held for some frames, then the release, as a device posts them.
    void operate(input_command command, int held_frames = 1) {
        devices_.post_command(command, 0.0, 0.0, GLFW_PRESS, 0);
        frames(held_frames);
        devices_.post_command(command, 0.0, 0.0, GLFW_RELEASE, 0);
        frames(1);
    }

    // Asks the program for a screenshot and returns the new picture file.
    fs::path screenshot(const std::string &kept_as) {
        std::vector<fs::path> before = pictures();
        Application.request_screenshot();
        frames(1);
        EXPECT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(10)));
        for (const fs::path &file : pictures()) {
            if (std::find(before.begin(), before.end(), file) == before.end()) {
                const fs::path kept = vk38::test::artifacts_dir() / kept_as;
                fs::create_directories(kept.parent_path());
                fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
                return kept;
            }
        }
        ADD_FAILURE() << "no screenshot written";
        return {};
    }

    std::vector<fs::path> pictures() const {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".png") {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    std::string errors() const { return fs::exists(dir / "errors.txt") ? read_file("errors.txt") : std::string(); }

    // Lines before the settings file's end.
    void add_settings(const std::string &lines) {
        std::string settings = read_file("vk38.ini");
        settings.insert(settings.rfind("endconfig"), lines);
        write_file("vk38.ini", settings);
    }

    command_dispatcher devices_;
    int frames_ = 0;
    bool started_ = false;
};

// Share of the picture's region (fractions of its size) whose colour is near
// the given one in chroma and not far in brightness.
double share_near(const vk38::test::png_picture &picture, float x0, float y0, float x1, float y1,
                  const glm::vec3 &colour) {
    const auto chroma = [](const glm::vec3 &c) { return c / std::max(c.r + c.g + c.b, 1.0f); };
    const glm::vec3 wanted = chroma(colour);
    int near = 0;
    int all = 0;
    for (int y = static_cast<int>(y0 * picture.height); y < static_cast<int>(y1 * picture.height); ++y) {
        for (int x = static_cast<int>(x0 * picture.width); x < static_cast<int>(x1 * picture.width); ++x) {
            const std::uint8_t *p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            const glm::vec3 seen(p[0], p[1], p[2]);
            const float brightness = seen.r + seen.g + seen.b;
            const float wanted_brightness = colour.r + colour.g + colour.b;
            ++all;
            near += glm::length(chroma(seen) - wanted) < 0.08f && brightness > wanted_brightness * 0.3f &&
                            brightness < wanted_brightness * 3.0f
                        ? 1
                        : 0;
        }
    }
    return all > 0 ? static_cast<double>(near) / all : 0.0;
}

// Not one colour: the brightness spreads.
double brightness_spread(const vk38::test::png_picture &picture) {
    double sum = 0.0;
    double squares = 0.0;
    const std::size_t n = picture.rgba.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = picture.rgba[i * 4] + picture.rgba[i * 4 + 1] + picture.rgba[i * 4 + 2];
        sum += v;
        squares += v * v;
    }
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(std::max(squares / static_cast<double>(n) - mean * mean, 0.0));
}

TEST_F(DemoDrive, TheDepartureTakesTheTrainOutOfTheFirstStation) {
    frames(1);
    ASSERT_FALSE(Application.mode_stack_empty());
    ASSERT_EQ(Application.top_mode_index(), mode_index::driver);
    ASSERT_NE(simulation::World.driven_cab, nullptr) << errors();
    TDynamicObject &engine = *simulation::World.driven_cab->vehicle;
    ASSERT_EQ(engine.Name, "vk38-424");
    frames(5);


    // As a driver does it: battery, both pantographs, and once the wire's
    // voltage shows, the main switch held until it closes; converter and
    // compressor; the train brake released until the cylinders let go; the
    // alerter acknowledged; the reverser backward (the locomotive stands at the
    // west end of its train facing west, the timetable runs east); then power,
    // a notch at a time once the relay has caught up.
    TDriverCab &cab = *simulation::World.driven_cab;
    TVehiclePhysics &physics = *cab.controlled;
    operate(input_command::batteryenable);
    operate(input_command::pantographraisefront);
    operate(input_command::pantographraiserear);
    for (int i = 0; i < 200 && cab.highVoltage < 2500.0f; ++i) {
        frames(1);
    }
    ASSERT_GE(cab.highVoltage, 2500.0f) << "the pantographs reached the wire";
    operate(input_command::linebreakerclose, 10);
    ASSERT_TRUE(physics.MainSwitchClosed);
    operate(input_command::converterenable);
    operate(input_command::compressorenable);
    operate(input_command::trainbrakerelease, 3);
    for (int i = 0; i < 400 && physics.BrakeCylinderPressure > 0.5; ++i) {
        frames(1);
    }
    ASSERT_LE(physics.BrakeCylinderPressure, 0.5) << "the brakes let go";
    operate(input_command::alerteracknowledge);
    operate(input_command::reverserdecrease);
    ASSERT_EQ(physics.ReverserPosition, -1);

    // The line's first piece "l000" starts at the station's east switch: the
    // wagon's leading axle gets there first.
    const TDynamicObject *wagon = simulation::Vehicles.find_by_name("gk27-7702");
    ASSERT_NE(wagon, nullptr);
    const auto beyond_the_station = [&] {
        for (const TDynamicObject *vehicle : {static_cast<const TDynamicObject *>(&engine), wagon}) {
            for (const TAxleTracker &axle : vehicle->Axles) {
                if (axle.Track != nullptr && axle.Track->name.rfind("l0", 0) == 0) {
                    return true;
                }
            }
        }
        return false;
    };
    fs::path cab_shot;
    for (int i = 0; i < 700 && !beyond_the_station() && !HasFatalFailure(); ++i) {
        if (i % 30 == 0) {
            operate(input_command::alerteracknowledge);
        }
        if (i % 15 == 0 && physics.ResistorStep >= physics.MainControllerStep && physics.MainControllerStep < 6) {
            operate(input_command::mastercontrollerincrease);
        }
        if (i == 60) {
            cab_shot = screenshot("drive/in-cab.png");
        }
        frames(1);
    }
    EXPECT_TRUE(beyond_the_station()) << "after " << frames_ << " frames at " << engine.Position.z << " m";
    EXPECT_GE(frames_, 300);
    EXPECT_GT(std::abs(physics.Velocity), 3.0) << "m/s";

    // Shift+F4: out of the cab to the far view; the picture in the next frame,
    // before the train has gone much further.
    Application.on_key(GLFW_KEY_F4, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
    Application.on_key(GLFW_KEY_F4, 0, GLFW_RELEASE, GLFW_MOD_SHIFT);
    ASSERT_TRUE(FreeFlyModeFlag);
    const fs::path outside_shot = screenshot("drive/outside.png");

    EXPECT_EQ(errors(), "");

    const vk38::test::png_picture in_cab = vk38::test::read_png(cab_shot);
    ASSERT_GT(in_cab.width, 0) << cab_shot;
    EXPECT_GT(brightness_spread(in_cab), 20.0);
    // The desk's grey fills the lower part of the view from the driver's seat.
    EXPECT_GT(share_near(in_cab, 0.25f, 0.7f, 0.75f, 1.0f, {60, 62, 66}), 0.3) << cab_shot;

    const vk38::test::png_picture outside = vk38::test::read_png(outside_shot);
    ASSERT_GT(outside.width, 0) << outside_shot;
    EXPECT_GT(brightness_spread(outside), 20.0);
    // The far view aims just above the locomotive's middle: its blue livery there.
    EXPECT_GT(share_near(outside, 0.45f, 0.45f, 0.55f, 0.55f, {40, 90, 160}), 0.3) << outside_shot;
}

} // namespace
