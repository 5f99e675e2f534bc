/*
 * Draws the demo scenery with the real renderer in a window of its own and judges the result from
 * pixels, pick answers and recorded GL calls. SetUp builds the world, the GL context and a camera
 * beside the train; a test then moves the global Camera or world state, runs frame() and reads the
 * picture back with read_frame(). project() ties the two sides together: it turns world points
 * into pixels, which are then sampled or pointed at. Expected colours come from the scenery's own
 * materials and textures rather than fixed values. The suite runs once for each GL dialect.
 */
#include "tests/simulation/scenario_test_support.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/model/model_test_support.h"
#include "tests/support/gl_test_support.h"
#include "tests/render/gl_call_counter.h"

#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "model/anim_model.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "render/gl_objects.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "scene/region_grid.h"
#include "simulation/simulation_time.h"
#include "simulation/weather_environment.h"
#include "track/track.h"
#include "track/track_registry.h"
#include "vehicle/vehicle_light_list.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// The pictures, the projection and the sampling loops share this size, so the window and the
// Global settings must be given the same numbers.
constexpr int width = 1280;
constexpr int height = 720;

// A frame as read back, rows bottom first.
struct picture {
    std::vector<std::uint8_t> pixels;
    // Three for desktop GL and four for OpenGL ES, as read_frame() sets it; it is the stride from
    // one pixel to the next.
    int channels = 3;

    glm::vec3 at(int x, int y) const {
        // With three channels, pixel (2, 1) starts at byte (1 * 1280 + 2) * 3 = 3846. There is no
        // range check here, so callers must keep x and y inside the picture, as mean() does by
        // clamping its rectangle.
        const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * channels;
        return glm::vec3(pixels[i], pixels[i + 1], pixels[i + 2]);
    }
    // Mean colour of the rectangle [x0, x1) x [y0, y1), limited to the picture.
    glm::vec3 mean(int x0, int y0, int x1, int y1) const {
        // Summed in double so that adding up many pixels does not lose precision.
        glm::dvec3 sum(0.0);
        int count = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                sum += glm::dvec3(at(x, y));
                ++count;
            }
        }
        // A rectangle that is empty or lies wholly outside the picture gives black instead of a
        // division by zero.
        return count > 0 ? glm::vec3(sum / static_cast<double>(count)) : glm::vec3(0.0f);
    }
};

// Colour proportions: the colour divided by the sum of its channels.
glm::vec3 chroma(const glm::vec3 &colour) {
    // Scaling out the brightness lets a lit or shaded surface be compared with its texture: (100,
    // 50, 50) and (200, 100, 100) both give (0.5, 0.25, 0.25). Black has no proportions and is
    // taken as neutral grey, a third in each channel.
    const float sum = colour.r + colour.g + colour.b;
    return sum > 0.0f ? colour / sum : glm::vec3(1.0f / 3.0f);
}

// The mean colour of a texture's image as its file holds it.
glm::vec3 texture_mean(texture_handle handle) {
    // A copy of the renderer's record, so clearing and reloading its data leaves the record itself
    // as it is.
    texture_object image = GfxRenderer.texture_record(handle);
    image.data.clear();
    image.load_data();
    const bool bgr = image.data_format == GL_BGR || image.data_format == GL_BGRA;
    // The fourth byte, where there is one, is stepped over below and does not enter the mean.
    const std::size_t channels = image.data_format == GL_RGBA || image.data_format == GL_BGRA ? 4 : 3;
    const std::size_t texels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    EXPECT_TRUE(image.data_format == GL_RGB || image.data_format == GL_RGBA || bgr) << image.name;
    EXPECT_GE(image.data.size(), texels * channels) << image.name;
    // The expectations above report a problem but let the function run on, so this return is what
    // keeps the loop inside the data and the division away from zero.
    if (texels == 0 || image.data.size() < texels * channels) {
        return glm::vec3(0.0f);
    }
    glm::dvec3 sum(0.0);
    for (std::size_t i = 0; i < texels * channels; i += channels) {
        const glm::dvec3 texel(image.data[i], image.data[i + 1], image.data[i + 2]);
        // Swapped to red, green, blue, the channel order in which the read-back pixels and the
        // materials are held.
        sum += bgr ? glm::dvec3(texel.b, texel.g, texel.r) : texel;
    }
    return glm::vec3(sum / static_cast<double>(texels));
}

// The demo scenery loaded and drawn by the real renderer into a 1280 x 720
// window, in daylight, from a fixed point beside the line.
class DemoRender : public ScenarioTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // A failed ASSERT in the base class returns only from the base SetUp, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) {
            return;
        }
        // A display of its own: the window is shown there, so the pointer can
        // be moved over it and no other test's window covers it.
        if (display.empty()) {
            GTEST_SKIP() << "no X display and no Xvfb: the demo render needs a GL context";
        }
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        // The parameter picks the dialect: true asks for an OpenGL ES context, false for desktop
        // GL. Global.use_gles below must be set to the same value, since read_frame() chooses its
        // pixel format by it.
        window = std::make_unique<gl_window>(width, height, GetParam());
        ASSERT_NE(window->get(), nullptr) << "no GL context on display " << std::getenv("DISPLAY");
        // At the display's corner the whole window fits on the screen, and cursor positions can
        // reach its pixels.
        glfwSetWindowPos(window->get(), 0, 0);
        glfwShowWindow(window->get());
        std::filesystem::create_directory_symlink(source_dir() / "data" / "shaders", dir / "shaders");
        std::filesystem::copy_file(source_dir() / "data" / "scenery" / "td.scn", dir / "scenery" / "td.scn");
        for (const char *timetable : {"rp1401", "os2611", "tm7702"}) {
            std::filesystem::copy_file(source_dir() / "data" / "scenery" / (std::string(timetable) + ".txt"),
                                       dir / "scenery" / (std::string(timetable) + ".txt"));
        }
        install_fake_frame_counter();
        // The world, the cameras and the flags are globals that outlive a test, so they are put
        // back to their defaults before the scenery is loaded.
        simulation::World = {};
        Camera = {};
        DebugCamera = {};
        FreeFlyModeFlag = false;
        // Cleared first so that toggle_daylight() below starts from a known state; a toggle from
        // the other state would do the opposite.
        DaylightFlag = false;
        OpenGLMatrices.reset();
        // The shipped settings, with the passes this picture does without.
        Global.window_width = width;
        Global.window_height = height;
        Global.use_gles = GetParam();
        Global.shadow_maps_enabled = false;
        Global.env_maps_enabled = false;
        Global.motion_blur_enabled = false;
        // The context has to exist by now, as the renderer is given its window; the scenery is
        // loaded after the renderer is ready.
        ASSERT_TRUE(GfxRenderer.initialize(window->get())) << read_file("errors.txt");
        ASSERT_TRUE(load("td.scn"));
        simulation::Time.set_start_time();
        Environment.prepare();
        Environment.toggle_daylight();
        simulation::World.ready = true;
        train = simulation::Vehicles.find("vk38-424");
        ASSERT_NE(train, nullptr);
        wagon = simulation::Vehicles.find("gk27-7702");
        ASSERT_NE(wagon, nullptr);
        // Beside the loop, ahead and to the right of the train, looking at it.
        const glm::dvec3 middle = (train->Position + wagon->Position) * 0.5;
        Camera.type = view_camera::cab;
        // Offsets from the point halfway between locomotive and wagon: 40 across, 4.5 up and 50
        // towards negative z. The view turns back to that halfway point, 1.5 above it.
        Camera.position = middle + glm::dvec3(40.0, 4.5, -50.0);
        Camera.look_at = middle + glm::dvec3(0.0, 1.5, 0.0);
    }

    void TearDown() override {
        // Toggles back only if the flag is on, so a test that ended before SetUp switched it
        // leaves it alone.
        if (DaylightFlag) {
            Environment.toggle_daylight();
        }
        // The cab is a local of the test that set it. A test that leaves early through an ASSERT
        // skips its own clean-up, and the pointer would then outlive the cab.
        simulation::World.driven_cab = nullptr;
        simulation::World.ready = false;
        ScenarioTest::TearDown();
        // TearDown also runs after a skipped or failed SetUp, when there may be no window. Where
        // there is one, the GL objects must go while its context still exists, hence before
        // window.reset().
        if (window != nullptr && window->get() != nullptr) {
            GfxRenderer.reset();
            gl::postfx::release_shared();
            gl::reset_binding_records();
        }
        simulation::World = {};
        window.reset();
        // Comes after the window is gone, since terminating GLFW destroys the windows that remain.
        // It has no effect when glfwInit() was never reached.
        glfwTerminate();
    }

    // One frame as the driving mode runs it, without moving the clock.
    void frame() {
        // The 40 here and the 0.04 given to update_state() are the same time step in thousandths
        // and in whole units; change them together. World state, environment and lights are
        // brought up to date before the renderer draws from them.
        run_fake_frame(40, true);
        simulation::World.compute_clock_angles();
        Environment.tick();
        VehicleLights.update();
        GfxRenderer.update_state(0.04);
        // A failed ASSERT here ends frame() only; the calling test records the failure and carries
        // on with its next line.
        ASSERT_TRUE(GfxRenderer.render_frame());
    }

    picture read_frame() const {
        picture shot;
        // OpenGL ES guarantees RGBA with unsigned bytes for glReadPixels but not RGB, so that
        // dialect reads four channels.
        shot.channels = Global.use_gles ? 4 : 3;
        shot.pixels.resize(static_cast<std::size_t>(width) * height * shot.channels);
        // Rows then follow each other without padding, which the index in picture::at() counts on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, Global.use_gles ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, shot.pixels.data());
        return shot;
    }

    void save(const picture &shot, const std::string &name) const {
        // The directory is a global setting that each call replaces. Tests add "_es" to the name
        // in one dialect, so the two runs do not write to the same place.
        Global.screenshot_dir = (artifacts_dir() / name).string();
        std::filesystem::create_directories(Global.screenshot_dir);
        save_screenshot_png(shot.pixels, width, height);
    }

    // The window pixel (x right, y up) of a world point, or none behind the camera.
    std::optional<glm::vec2> project(const glm::dvec3 &point) {
        // The pass is set up anew on each call, so the answer belongs to the view at that moment.
        // Project before moving the camera if the point is to be looked up in a picture already
        // taken.
        render_pass pass;
        GfxRenderer.setup_pass(pass, rendermode::color);
        // The camera position is subtracted in double precision before the cast to float, which
        // keeps small offsets exact at large world coordinates. The modelview is cut to its
        // rotation, because the subtraction has already done the translation.
        const glm::vec4 clip = pass.projection * glm::mat4(glm::mat3(pass.modelview)) *
                               glm::vec4(glm::vec3(point - pass.camera_position), 1.0f);
        // Dividing by a w of zero or less would throw a point behind the camera onto a false place
        // in the window.
        if (clip.w <= 0.0f) {
            return std::nullopt;
        }
        // Maps -1..1 to the window size, so a point straight ahead, at (0, 0), lands on pixel
        // (640, 360). Points outside the view give pixels outside the window; callers check the
        // range before they sample.
        return glm::vec2((clip.x / clip.w + 1.0f) * 0.5f * width, (clip.y / clip.w + 1.0f) * 0.5f * height);
    }

    // The screen rectangle (x0, y0, x1, y1) of a vehicle's body box.
    glm::vec4 screen_box(const TDynamicObject &vehicle) {
        const TVehiclePhysics &physics = *vehicle.Physics;
        // Starts inside out, so the first corner inside the window sets all four sides. Corners
        // behind the camera are left out, and with none in front the box keeps its negative size.
        glm::vec4 box(width, height, 0.0f, 0.0f);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the corner number choose the side: corner 5 is binary 101, giving
            // +W/2, the lower height 0.3 H and +L/2. Starting at 0.3 H rather than at the bottom
            // leaves the lowest part of the vehicle out.
            const glm::dvec3 local((corner & 1 ? 0.5 : -0.5) * physics.W, (corner & 2 ? 1.0 : 0.3) * physics.H,
                                   (corner & 4 ? 0.5 : -0.5) * physics.L);
            // The w of 0 makes the matrix turn the corner without moving it; the place comes from
            // Position alone.
            if (const auto at = project(vehicle.Position + glm::dvec3(vehicle.ModelMatrix * glm::dvec4(local, 0.0)))) {
                box = glm::vec4(std::min(box.x, at->x), std::min(box.y, at->y), std::max(box.z, at->x),
                                std::max(box.w, at->y));
            }
        }
        return box;
    }

    // Window cursor coordinates (origin top left) of a pixel.
    void point_at(const glm::vec2 &pixel) {
        // GLFW counts rows from the top and pictures from the bottom: pixel row 717 becomes cursor
        // row 3.
        glfwSetCursorPos(window->get(), pixel.x, height - pixel.y);
    }

    // Built with the fixture and therefore before SetUp calls glfwInit(); declared ahead of the
    // window, it is also destroyed after it.
    private_display_scope display;
    std::unique_ptr<gl_window> window;
    // Borrowed from simulation::Vehicles and not owned here, as is the wagon below.
    TDynamicObject *train = nullptr;
    TDynamicObject *wagon = nullptr;
};

TEST_P(DemoRender, DaylightViewOfThePlayersTrain) {
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    // Read before present_frame(), because the contents of a back buffer are undefined once it has
    // been swapped.
    const picture shot = read_frame();
    save(shot, GetParam() ? "demo_render_es" : "demo_render");
    GfxRenderer.present_frame();
    EXPECT_EQ(read_file("errors.txt").find("Bad"), std::string::npos) << read_file("errors.txt");

    // Not blank: the picture holds more than one colour.
    const glm::vec3 corner = shot.at(0, 0);
    int differing = 0;
    // One sample per 16 x 16 block makes 80 * 45 = 3600 of them; more than 200 must differ clearly
    // from the bottom left pixel.
    for (int y = 0; y < height; y += 16) {
        for (int x = 0; x < width; x += 16) {
            differing += glm::length(shot.at(x, y) - corner) > 24.0f ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 200);

    // The rows run from the bottom up, so these 24 are the top edge of the picture.
    const glm::vec3 sky = shot.mean(0, height - 24, width, height);
    EXPECT_GT(sky.b, sky.r) << "top rows: " << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(sky.b, sky.g);

    // The ground below the horizon, at the picture's sides (the line and the train are in the middle).
    const glm::dvec3 forward = glm::normalize(Camera.look_at - Camera.position);
    const glm::dvec3 level = glm::normalize(glm::dvec3(forward.x, 0.0, forward.z));
    // A point level with the camera falls on the horizon line at whatever distance it lies, so the
    // 5000 need not be exact.
    const auto horizon = project(Camera.position + level * 5000.0);
    ASSERT_TRUE(horizon.has_value());
    const int horizon_row = static_cast<int>(horizon->y);
    const scene::region_section *field = simulation::World.region->find_section(Camera.position + level * 300.0);
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->shapes.empty()) << "the land around the line is one of the section's large shapes";
    const glm::vec3 ground_material = chroma(glm::vec3(field->shapes.front().diffuse));
    TTrack *loop = track_registry.find("b_loop");
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->Material1, 0);
    ASSERT_NE(loop->Material2, 0);
    const glm::vec3 rail = chroma(texture_mean(GfxRenderer.material_record(loop->Material1).textures[0]));
    const glm::vec3 ballast = chroma(texture_mean(GfxRenderer.material_record(loop->Material2).textures[0]));
    // Light, sky and tone change a colour's strength and saturation, not the
    // order of its channels: that tells ground (green, red, blue) from stone
    // and steel (red, green, blue). The locomotive's blue is told by its proportions.
    const auto same_order = [](const glm::vec3 &seen, const glm::vec3 &expected) {
        const auto order = [](const glm::vec3 &v) {
            // Three comparisons describe the order. Ground such as (90, 110, 70) gives false,
            // true, true, while stone such as (120, 110, 100) gives true three times. Equal
            // channels count as not greater.
            return std::array<bool, 3>{v.r > v.g, v.g > v.b, v.r > v.b};
        };
        return order(seen) == order(expected);
    };
    // Two strips 160 pixels wide, starting at columns 0 and 1120, from 70 to 20 rows below the
    // horizon.
    for (const int x0 : {0, width - 160}) {
        const glm::vec3 ground = shot.mean(x0, horizon_row - 70, x0 + 160, horizon_row - 20);
        SCOPED_TRACE(x0);
        EXPECT_TRUE(same_order(ground, ground_material)) << "ground " << ground.r << " " << ground.g << " " << ground.b;
        EXPECT_FALSE(same_order(ground, ballast));
    }

    // The loop track behind the train: ballast or rail, not ground.
    const glm::vec4 front = screen_box(*train);
    const glm::vec4 back = screen_box(*wagon);
    // One rectangle round both vehicles, used below to leave out track points that the train may
    // hide.
    const glm::vec4 consist_box(std::min(front.x, back.x), std::min(front.y, back.y), std::max(front.z, back.z),
                                std::max(front.w, back.w));
    // Takes the train to stand along z with the wagon at the lower end; half the wagon's length
    // leads from its centre to its end.
    const double rear_z = std::min(train->Position.z, wagon->Position.z) - 0.5 * wagon->Physics->L;
    int on_track = 0;
    int sampled = 0;
    // From 40 to 7.5 behind the train in steps of 2.5 gives some 14 points. Those outside the
    // window or within the train's rectangle are dropped, and at least five must be left for the
    // share to mean anything.
    for (double z = rear_z - 40.0; z < rear_z - 5.0; z += 2.5) {
        // The loop is straight here and the train stands on it.
        const auto at = project(glm::dvec3(train->Position.x, 0.15, z));
        if (!at || at->x < 0 || at->x >= width || at->y < 0 || at->y >= height ||
            (at->x >= consist_box.x && at->x <= consist_box.z && at->y >= consist_box.y && at->y <= consist_box.w)) {
            continue;
        }
        ++sampled;
        // The rectangle excludes its upper bounds, so -1 to +2 is a block of 3 x 3 pixels round
        // the point.
        const glm::vec3 seen = shot.mean(static_cast<int>(at->x) - 1, static_cast<int>(at->y) - 1,
                                         static_cast<int>(at->x) + 2, static_cast<int>(at->y) + 2);
        on_track += same_order(seen, rail) || same_order(seen, ballast) ? 1 : 0;
    }
    ASSERT_GE(sampled, 5);
    // Four fifths in whole numbers: of 14 points, 11 give 110 against 112 and fail, while 12 give
    // 120 and pass.
    EXPECT_GE(on_track * 10, sampled * 8) << on_track << " of " << sampled;

    // The locomotive's body: its skin's colour fills most of its box.
    const glm::vec3 skin = chroma(texture_mean(GfxRenderer.material_record(train->SkinMaterials[0]).textures[0]));
    const glm::vec4 box = screen_box(*train);
    ASSERT_GT(box.z - box.x, 20.0f);
    ASSERT_GT(box.w - box.y, 10.0f);
    int body = 0;
    int inside = 0;
    const glm::vec2 centre((box.x + box.z) * 0.5f, (box.y + box.w) * 0.5f);
    // Half sizes of 0.3 keep the middle 60 percent of the box each way, away from edges where the
    // background shows beside the body.
    const glm::vec2 half((box.z - box.x) * 0.3f, (box.w - box.y) * 0.3f);
    for (int y = static_cast<int>(centre.y - half.y); y < static_cast<int>(centre.y + half.y); y += 2) {
        for (int x = static_cast<int>(centre.x - half.x); x < static_cast<int>(centre.x + half.x); x += 2) {
            if (x < 0 || x >= width || y < 0 || y >= height) {
                continue;
            }
            ++inside;
            const glm::vec3 seen = chroma(shot.at(x, y));
            // A pixel counts as body only if its proportions are nearer to the skin than to sky,
            // ballast and ground alike, so no fixed colour tolerance is needed.
            const float nearest_other = std::min({glm::length(seen - chroma(sky)), glm::length(seen - ballast),
                                                  glm::length(seen - ground_material)});
            body += glm::length(seen - skin) < nearest_other ? 1 : 0;
        }
    }
    ASSERT_GT(inside, 50);
    EXPECT_GT(body * 2, inside) << body << " of " << inside;

    const std::string &statistics = GfxRenderer.statistics_text();
    const auto count_of = [&statistics](const std::string &label) {
        // Reads the whole number that follows the label's first occurrence in the statistics text.
        std::istringstream in(statistics.substr(statistics.find(label) + label.size()));
        int value = -1;
        in >> value;
        return value;
    };
    EXPECT_GE(count_of("vehicles:"), 1) << statistics;
    EXPECT_GE(count_of("paths:"), 1) << statistics;
    EXPECT_GE(count_of("shapes:"), 1) << statistics;
}

// A double-sided box from lo to hi (text model axes: x across, y along, z up)
// as a mesh body: each face two triangles each way.
std::string box_body(const glm::vec3 &lo, const glm::vec3 &hi) {
    // The corner number is made of bits: 1 for high x, 2 for high y, 4 for high z. Corner 5 is
    // thus (hi.x, lo.y, hi.z). The face table below relies on this order.
    const std::array<glm::vec3, 8> c{{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                                      {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}}};
    // Each row goes round the edge of its face, so corners 0-1-2 and 0-2-3 of a row split it into
    // two triangles without overlap.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::ostringstream body;
    // Six faces of four triangles with three vertices each make 72; the count must follow any
    // change to the loops below.
    body << "numverts: 72\n";
    const auto corner = [&](int i) { body << c[i].x << " " << c[i].y << " " << c[i].z << " 0 0\n"; };
    for (const auto &face : faces) {
        int triangle = 0;
        for (const auto &tri : {std::array<int, 3>{face[0], face[1], face[2]}, {face[0], face[2], face[3]},
                                {face[0], face[2], face[1]}, {face[0], face[3], face[2]}}) {
            // The back faces smooth apart from the front ones.
            body << (triangle++ < 2 ? "1\n" : "2\n");
            for (int i : tri) {
                corner(i);
            }
        }
    }
    return body.str();
}

// Two double-sided boxes along the vehicle, front and rear half, as a cab
// model's controls.
std::string control_box(const std::string &name, float y0, float y1) {
    t3d_definition d;
    d.name = name;
    // Covers y0 to y1 along the vehicle and 0.5 to 4 in height, so its middle is at height 2.25.
    // The pick test aims at that point.
    d.body = box_body(glm::vec3(-2.0f, y0, 0.5f), glm::vec3(2.0f, y1, 4.0f));
    return d.text();
}

TEST_P(DemoRender, PicksAndTheCursorPositionAnswerOnTheDemoFrame) {
    // A scenery model on screen, with the sky above it.
    TAnimModel *station = simulation::Instances.find("tiskow_station");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(station->Model, nullptr);
    Camera.position = station->area.centre + glm::dvec3(-25.0, 4.0, 30.0);
    Camera.look_at = station->area.centre + glm::dvec3(0.0, 2.0, 0.0);
    for (int i = 0; i < 2; ++i) {
        frame();
    }
    const auto station_pixel = project(station->area.centre + glm::dvec3(0.0, 1.5, 0.0));
    ASSERT_TRUE(station_pixel.has_value());
    save(read_frame(), GetParam() ? "demo_pick_es" : "demo_pick");

    const auto pick_node_at = [&](const glm::vec2 &pixel) {
        point_at(pixel);
        // Two requests are queued before the next frame to show that both callbacks run and
        // receive the same node.
        std::vector<scene::basic_node *> answers;
        GfxRenderer.queue_node_pick([&answers](scene::basic_node *node) { answers.push_back(node); });
        GfxRenderer.queue_node_pick([&answers](scene::basic_node *node) { answers.push_back(node); });
        // The answer may come some frames after the request, so frames are drawn until one
        // arrives, six at the most.
        for (int i = 0; i < 6 && answers.empty(); ++i) {
            frame();
        }
        EXPECT_EQ(answers.size(), 2u) << "two requests of one frame share one answer";
        // A null result means that nothing was hit, but also that the two answers differed or did
        // not both come; the expectation above tells a missing answer apart.
        return answers.size() == 2 && answers[0] == answers[1] ? answers[0] : nullptr;
    };
    double x = 0.0, y = 0.0;
    point_at(*station_pixel);
    glfwGetCursorPos(window->get(), &x, &y);
    // Checked first, because the picks that follow mean nothing if the cursor does not go where it
    // is sent.
    ASSERT_NEAR(x, station_pixel->x, 1.0) << "the window system does not move the cursor";
    EXPECT_EQ(pick_node_at(*station_pixel), station);
    EXPECT_EQ(GfxRenderer.picked_node(), station);
    EXPECT_EQ(pick_node_at(glm::vec2(width / 2.0f, height - 3.0f)), nullptr) << "the sky";

    // The sky names no point: the position stays where it was, at the camera.
    point_at(glm::vec2(width / 2.0f, height - 3.0f));
    // Repeated over several frames, as an answer read back late could still change the position
    // after the first one.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(GfxRenderer.cursor_world_position(), Camera.position);
        EXPECT_FALSE(GfxRenderer.cursor_on_surface());
    }

    // The cursor over the land beside the station lies on its plane. Seen
    // steeply from near, a sample's offset inside its pixel moves the point
    // by millimetres only.
    const glm::dvec3 ahead = glm::normalize(glm::dvec3(Camera.look_at.x - Camera.position.x, 0.0,
                                                       Camera.look_at.z - Camera.position.z));
    // The offset is taken from the station's centre, yet the height is later expected to be -0.7
    // in world terms. The test therefore depends on that centre lying at height 0.
    const glm::dvec3 land = station->area.centre + ahead * 25.0 + glm::dvec3(0.0, -0.7, 0.0);
    // Six up and three back looks down at about 63 degrees. The direction was worked out
    // beforehand from the old camera, which this line replaces.
    Camera.position = land + glm::dvec3(0.0, 6.0, 0.0) - ahead * 3.0;
    Camera.look_at = land;
    frame();
    const auto land_pixel = project(land);
    ASSERT_TRUE(land_pixel.has_value());
    point_at(*land_pixel);
    glm::dvec3 under_cursor = GfxRenderer.cursor_world_position();
    EXPECT_EQ(under_cursor, Camera.position) << "no read has named a point yet";
    // A position equal to the camera's stands for no answer yet, so the loop goes on until the two
    // differ.
    for (int i = 0; i < 6 && under_cursor == Camera.position; ++i) {
        frame();
        under_cursor = GfxRenderer.cursor_world_position();
    }
    EXPECT_TRUE(GfxRenderer.cursor_on_surface());
    EXPECT_EQ(GfxRenderer.cursor_offset() + Camera.position, under_cursor);
    EXPECT_NEAR(under_cursor.y, -0.7, 0.01);
    EXPECT_NEAR(under_cursor.x, land.x, 0.05);
    EXPECT_NEAR(under_cursor.z, land.z, 0.05);
    // A cab model on the player's locomotive: its controls answer control picks.
    write_file("testcab.t3d", control_box("ctl_front", 0.5f, 8.0f) + control_box("ctl_rear", -8.0f, -0.5f));
    TModel3d cab_model;
    ASSERT_TRUE(cab_model.LoadFromFile("testcab", false)) << read_file("errors.txt");
    TDriverCab cab;
    cab.vehicle = train;
    // The locomotive and the world now point at locals of this test. The links must be cut again
    // before the function ends, as its last lines do.
    train->CabModel = &cab_model;
    train->CameraInside = true;
    simulation::World.driven_cab = &cab;
    const glm::dvec3 middle = train->Position;
    Camera.position = middle + glm::dvec3(30.0, 6.0, -5.0);
    Camera.look_at = middle + glm::dvec3(0.0, 2.0, 0.0);
    frame();
    // The middles of the boxes: (0.5 + 8) / 2 = 4.25 along, and the same backwards. Along is the
    // text model's y but the vehicle's z, and the height 2.25 moves from z to y.
    for (const auto &[name, along] : {std::pair{"ctl_front", 4.25}, std::pair{"ctl_rear", -4.25}}) {
        SCOPED_TRACE(name);
        const glm::dvec3 centre = train->Position + glm::dvec3(train->ModelMatrix * glm::dvec4(0.0, 2.25, along, 0.0));
        const auto pixel = project(centre);
        ASSERT_TRUE(pixel.has_value());
        point_at(*pixel);
        const TSubModel *picked = nullptr;
        // Kept apart from the pointer, since null is itself a possible answer, meaning that no
        // control was hit.
        bool answered = false;
        GfxRenderer.queue_control_pick([&](const TSubModel *control) {
            picked = control;
            answered = true;
        });
        for (int i = 0; i < 6 && !answered; ++i) {
            frame();
        }
        ASSERT_TRUE(answered);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->name, name);
    }
    train->CabModel = nullptr;
    train->CameraInside = false;
    simulation::World.driven_cab = nullptr;
}

// A model instance of the test's own placed in the demo scenery, taken out again when it goes.
class placed_instance {
public:
    // The region is handed the address of the member, not of a copy. The model is borrowed as well
    // and has to outlive this object, which the tests ensure by declaring it first. The centre is
    // set before insertion.
    placed_instance(TModel3d &model, const glm::dvec3 &position) : instance(scene::node_header{}) {
        instance.Model = &model;
        instance.area.centre = position;
        simulation::World.region->insert_instance(&instance);
    }
    ~placed_instance() {
        // The section is looked up by the instance's centre, so a test must not move the instance
        // after placing it, or the removal could search the wrong section. Which cells hold it is
        // not recorded, hence the walk over the section's cells.
        if (scene::region_section *section = simulation::World.region->find_section(instance.area.centre)) {
            for (scene::region_cell &cell : section->cells) {
                cell.remove_instance(&instance);
            }
        }
    }
    // A copy would remove its own address, which was never inserted.
    placed_instance(const placed_instance &) = delete;
    placed_instance &operator=(const placed_instance &) = delete;

    // Public so that tests can change its rotation or text between frames.
    TAnimModel instance;
};

// "0 0 0 1"-ended column-major numbers of a translation.
std::string translation_matrix(float x, float y, float z) {
    std::ostringstream out;
    // The three axis columns come first and the offset last: (1.5, 0, 0) ends in "1.5 0 0 1".
    out << "1 0 0 0  0 1 0 0  0 0 1 0  " << x << " " << y << " " << z << " 1";
    return out.str();
}

bool no_gl_error() {
    // Reports what was recorded since the error state was last read, and reading clears it, so one
    // call after the drawing covers the calls before it.
    return glGetError() == GL_NO_ERROR;
}

TEST_P(DemoRender, OverheadWireIsDarkerThanTheSkyBesideIt) {
    // Below the first wire span (x = 0, z 0 to 50, contact wire 5.6 m up),
    // looking across it and up, so sky lies behind it.
    Camera.position = glm::dvec3(-12.0, 2.0, 25.0);
    Camera.look_at = glm::dvec3(0.0, 6.0, 25.0);
    for (int i = 0; i < 2; ++i) {
        frame();
    }
    const picture shot = read_frame();
    save(shot, GetParam() ? "wire_es" : "wire");
    EXPECT_TRUE(no_gl_error());
    const auto brightness = [](const glm::vec3 &c) { return c.r + c.g + c.b; };
    int darker = 0;
    int sampled = 0;
    // 45 points half a metre apart; at least 20 must fall in the window, and four fifths of those
    // must show the wire.
    for (double z = 14.0; z <= 36.0; z += 0.5) {
        const auto at = project(glm::dvec3(0.0, 5.6, z));
        ASSERT_TRUE(at.has_value());
        const int x = static_cast<int>(at->x);
        const int y = static_cast<int>(at->y);
        // A margin of 12 rows keeps the samples below, which reach from y - 10 to y + 3, inside
        // the picture.
        if (x < 0 || x >= width || y < 12 || y >= height - 12) {
            continue;
        }
        ++sampled;
        float wire = 1.0e9f;
        // The wire is thin and may miss the computed row by a little, so the darkest of seven
        // pixels in the column stands for it.
        for (int dy = -3; dy <= 3; ++dy) {
            wire = std::min(wire, brightness(shot.at(x, y + dy)));
        }
        // The mean of the four pixels from 10 to 7 rows below the wire in the same column, close
        // enough that the sky's gradient hardly matters.
        const float sky = brightness(shot.mean(x, y - 10, x + 1, y - 6));
        darker += wire < sky ? 1 : 0;
    }
    ASSERT_GE(sampled, 20);
    EXPECT_GE(darker * 10, sampled * 8) << darker << " of " << sampled;
}

TEST_P(DemoRender, LitLampGlareBrightensItsScreenPointAtNight) {
    // A lamp whose glow points along its +z (away from its -z axis), turned to the camera.
    t3d_definition lamp;
    lamp.type = "freespotlight";
    lamp.name = "lamp";
    lamp.diffuse = "255 230 180";
    lamp.selfillum = "true";
    lamp.light = "nearattenstart: 40 nearattenend: 80 usenearatten: false farattendecaytype: 0 "
                 "farattendecayradius: 100 falloffangle: 0.3 hotspotangle: 0.9";
    write_file("testlamp.t3d", lamp.text());
    TModel3d model;
    ASSERT_TRUE(model.LoadFromFile("testlamp", false)) << read_file("errors.txt");
    ASSERT_NE(model.Root(), nullptr);
    // A reference into the loaded model, so the threshold set below takes effect in the frames
    // drawn after it.
    TSubModel &light = *model.Root();
    ASSERT_EQ(light.type, submodel_type::free_spotlight);

    Environment.sun().override_time(0, 30, 0);
    const glm::dvec3 place = train->Position + glm::dvec3(30.0, 5.0, 0.0);
    placed_instance lamp_post(model, place);
    // The text model's axes put the lamp's -z axis down; tilted up it looks away from the camera.
    lamp_post.instance.Rotation = glm::vec3(-90.0f, 0.0f, 0.0f);
    Camera.position = place + glm::dvec3(0.0, 0.0, -20.0);
    Camera.look_at = place;
    // Both pictures have the same camera, place and hour, and the test changes nothing but the
    // lamp's threshold between them. The difference at the lamp's pixel can then be put down to
    // its glare.
    const auto shot_with = [&](float threshold, const std::string &name) {
        light.selfillum_threshold = threshold;
        for (int i = 0; i < 2; ++i) {
            frame();
        }
        const picture shot = read_frame();
        save(shot, (GetParam() ? "glare_es_" : "glare_") + name);
        return shot;
    };
    const picture lit = shot_with(2.0f, "lit");
    EXPECT_LT(Global.daylight, 0.6) << "night";
    EXPECT_GT(light.cos_view, light.cos_falloff) << "the lamp faces the camera";
    const picture dark = shot_with(-1.0f, "off");
    EXPECT_TRUE(no_gl_error());
    const auto point = project(place);
    ASSERT_TRUE(point.has_value());
    const int x = static_cast<int>(point->x);
    const int y = static_cast<int>(point->y);
    const glm::vec3 on = lit.mean(x - 3, y - 3, x + 4, y + 4);
    const glm::vec3 off = dark.mean(x - 3, y - 3, x + 4, y + 4);
    // The margin of 30 is on the sum of three channels, about 10 for each, over a block of 7 x 7
    // pixels.
    EXPECT_GT(on.r + on.g + on.b, off.r + off.g + off.b + 30.0f)
        << "on " << on.r << " " << on.g << " " << on.b << ", off " << off.r << " " << off.g << " " << off.b;
}

TEST_P(DemoRender, TextSubModelDrawsItsGlyphsInTheOrderOfTheText) {
    // Glyphs "1" red and "2" green, each moving the pen 1.5 m across.
    // One-texel textures of the glyphs' colours.
    for (const auto &[name, colour] : {std::pair{"glyph_red", "\xff\x00\x00"}, std::pair{"glyph_green", "\x00\xff\x00"}}) {
        // Both lengths are given because the bytes include zeros, where a plain C string would
        // end: the red texel would be cut to one byte and the green one to none.
        write_file(std::string("textures/") + name + ".tex", std::string("RGB \1\0\0\0\1\0\0\0", 12) + std::string(colour, 3));
    }
    t3d_definition counter;
    counter.type = "text";
    counter.name = "counter";
    std::string text = counter.text();
    for (const auto &[name, map] : {std::pair{"1_digit", "glyph_red"}, std::pair{"2_digit", "glyph_green"}}) {
        t3d_definition glyph;
        glyph.parent = "counter";
        glyph.name = name;
        glyph.map = map;
        glyph.opacity = "95";
        // The pen step of 1.5 is wider than the glyph's box of 1, so neighbouring glyphs stand
        // half a metre apart and their colours do not overlap.
        glyph.matrix = translation_matrix(1.5f, 0.0f, 0.0f);
        glyph.body = box_body(glm::vec3(-0.5f), glm::vec3(0.5f));
        text += glyph.text();
    }
    write_file("testcounter.t3d", text);
    TModel3d model;
    ASSERT_TRUE(model.LoadFromFile("testcounter", false)) << read_file("errors.txt");

    const glm::dvec3 place = train->Position + glm::dvec3(30.0, 8.0, 0.0);
    placed_instance sign(model, place);
    Camera.position = place + glm::dvec3(0.0, -4.0, -14.0);
    Camera.look_at = place + glm::dvec3(0.0, 0.0, 0.0);
    // The mean column of the pixels of each glyph's colour, -1 where none shows.
    const auto columns = [&](const std::string &characters) {
        sign.instance.DisplayText = characters;
        for (int i = 0; i < 2; ++i) {
            frame();
        }
        const picture shot = read_frame();
        save(shot, (GetParam() ? "text_es_" : "text_") + characters);
        // Around the sign only: the demo train is red too.
        const auto centre = project(place);
        EXPECT_TRUE(centre.has_value());
        // The expectation above does not stop the lambda, so the window's centre stands in if the
        // sign cannot be projected.
        const glm::ivec2 middle = centre ? glm::ivec2(*centre) : glm::ivec2(width / 2, height / 2);
        glm::dvec2 sum(0.0);
        glm::ivec2 count(0);
        for (int y = std::max(middle.y - 150, 0); y < std::min(middle.y + 150, height); y += 2) {
            for (int x = std::max(middle.x - 300, 0); x < std::min(middle.x + 300, width); x += 2) {
                const glm::vec3 c = shot.at(x, y);
                // A lead of 60 over both other channels sorts out grey and pale pixels while still
                // allowing for shading.
                if (c.r > c.g + 60.0f && c.r > c.b + 60.0f) {
                    sum.x += x;
                    ++count.x;
                } else if (c.g > c.r + 60.0f && c.g > c.b + 60.0f) {
                    sum.y += x;
                    ++count.y;
                }
            }
        }
        // Red's mean column is returned in x and green's in y. More than 20 hits are required, so
        // a few stray pixels do not pass for a glyph.
        return std::pair{shot, glm::vec2(count.x > 20 ? static_cast<float>(sum.x / count.x) : -1.0f,
                                          count.y > 20 ? static_cast<float>(sum.y / count.y) : -1.0f)};
    };
    const auto [none_shot, none] = columns("");
    EXPECT_EQ(none, glm::vec2(-1.0f)) << "an empty text draws no glyph";
    const auto [twelve_shot, twelve] = columns("12");
    const auto [twenty_one_shot, twenty_one] = columns("21");
    EXPECT_TRUE(no_gl_error());
    ASSERT_GE(twelve.x, 0.0f);
    ASSERT_GE(twelve.y, 0.0f);
    ASSERT_GE(twenty_one.x, 0.0f);
    ASSERT_GE(twenty_one.y, 0.0f);
    EXPECT_NE(twelve_shot.pixels, twenty_one_shot.pixels);
    // The first glyph stands where the other text's first glyph stands, the second one pen step on.
    EXPECT_NEAR(twelve.x, twenty_one.y, 4.0f);
    EXPECT_NEAR(twelve.y, twenty_one.x, 4.0f);
    EXPECT_GT(std::abs(twelve.y - twelve.x), 20.0f);
}

TEST_P(DemoRender, RainDrawsPrecipitationAndPutsTheOpaqueCabAfterIt) {
    // A cab model with a part of a vertex count no other draw of the frame has.
    std::ostringstream fan;
    constexpr int cab_triangles = 37;
    fan << "numverts: " << cab_triangles * 3 << "\n";
    for (int i = 0; i < cab_triangles; ++i) {
        // The triangles share the origin and lie side by side: number 2 spans 0.2 to 0.3 along the
        // far edge.
        fan << "1\n0 0 0 0 0\n" << 0.1f * i << " 0 1 0 1\n" << 0.1f * i + 0.1f << " 0 1 1 1\n";
    }
    t3d_definition part;
    part.name = "desk";
    part.body = fan.str();
    write_file("testdesk.t3d", part.text());
    TModel3d cab_model;
    ASSERT_TRUE(cab_model.LoadFromFile("testdesk", false)) << read_file("errors.txt");
    ASSERT_NE(cab_model.Root(), nullptr);
    const auto cab_vertices = static_cast<std::int64_t>(GfxRenderer.geometry_vertices(cab_model.Root()->geometry).size());
    // The recorded draw is recognised by its vertex count, so the loader must have kept 37 * 3 =
    // 111 vertices; merged ones would make the search below miss the part.
    ASSERT_EQ(cab_vertices, cab_triangles * 3);
    TDriverCab cab;
    cab.vehicle = train;
    train->CabModel = &cab_model;
    train->CameraInside = true;
    simulation::World.driven_cab = &cab;
    Camera.position = train->Position + glm::dvec3(0.0, 3.0, 0.0);
    Camera.look_at = Camera.position + glm::dvec3(0.0, 0.5, 20.0);
    const scene::region_section *field = simulation::World.region->find_section(train->Position);
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->shapes.empty());
    // The land is built with its section's first frame.
    const auto land_vertices = [field] {
        return static_cast<std::int64_t>(GfxRenderer.geometry_vertices(field->shapes.front().geometry).size());
    };
    const auto precipitation_indices = [] {
        return static_cast<std::int64_t>(Environment.precipitation().indices().size());
    };

    // Where in the frame's calls the cab's part, the land and the precipitation were drawn; -1 when not.
    struct order {
        // Positions in the list of recorded calls, so a smaller number means drawn earlier.
        long cab = -1, land = -1, precipitation = -1;
    };
    const auto recorded_frame = [&](const std::string &name) {
        frame(); // the first frame of a weather builds what it draws
        // Created between the two frames, so its list is free of the building work done in the
        // first.
        gl_call_counter counter;
        frame();
        order seen;
        const std::vector<gl_call> &calls = counter.all();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const gl_call &call = calls[i];
            const long index = static_cast<long>(i);
            // The vertex count is the third argument of glDrawArrays and the second of
            // glDrawElements. The first matching call is kept, and later draws with the same count
            // are ignored.
            if (call.name == "glDrawArrays" && call.args.size() == 3) {
                if (call.args[2] == cab_vertices && seen.cab < 0) {
                    seen.cab = index;
                }
                if (call.args[2] == land_vertices() && seen.land < 0) {
                    seen.land = index;
                }
            } else if (call.name == "glDrawElements" && call.args.size() == 4 && call.args[1] == precipitation_indices() &&
                       call.args[1] > 0 && seen.precipitation < 0) {
                seen.precipitation = index;
            }
        }
        const picture shot = read_frame();
        save(shot, (GetParam() ? "weather_es_" : "weather_") + name);
        return std::pair{seen, shot};
    };

    Global.overcast = 1.0f;
    Environment.weather_from_overcast();
    // The order matters: the overcast value is set, the weather is derived from it, and prepare()
    // then readies the environment before a frame is drawn.
    Environment.prepare();
    const auto [dry, dry_shot] = recorded_frame("dry");
    EXPECT_LT(dry.precipitation, 0) << "no precipitation at 1.0";
    ASSERT_GE(dry.cab, 0);
    ASSERT_GE(dry.land, 0);
    EXPECT_LT(dry.cab, dry.land) << "the opaque cab before the scenery";

    Global.overcast = 1.2f;
    Environment.weather_from_overcast();
    ASSERT_EQ(Global.weather, "rain:");
    Environment.prepare();
    // Without indices the search in recorded_frame() could not find the draw, so their presence is
    // made sure of first.
    ASSERT_GT(precipitation_indices(), 0);
    const auto [wet, wet_shot] = recorded_frame("rain");
    ASSERT_GE(wet.precipitation, 0) << "rain is drawn at 1.2";
    ASSERT_GE(wet.cab, 0);
    EXPECT_LT(wet.land, wet.precipitation);
    EXPECT_GT(wet.cab, wet.precipitation) << "the opaque cab after the precipitation";
    EXPECT_TRUE(no_gl_error());
    EXPECT_TRUE(Global.last_gl_error.empty()) << Global.last_gl_error;

    // The sky, above the cab's part, is not the dry frame's.
    const glm::vec3 dry_sky = dry_shot.mean(0, height - 120, width, height);
    const glm::vec3 wet_sky = wet_shot.mean(0, height - 120, width, height);
    // A distance of 2 on the scale of 0 to 255 is small, but each side is a mean over 1280 * 120
    // pixels, where single-pixel noise evens out.
    EXPECT_GT(glm::length(wet_sky - dry_sky), 2.0f)
        << "dry " << dry_sky.r << " " << dry_sky.g << " " << dry_sky.b << ", wet " << wet_sky.r << " " << wet_sky.g
        << " " << wet_sky.b;

    // The cab and its model are locals, so the pointers to them are cleared before they go out of
    // scope.
    train->CabModel = nullptr;
    train->CameraInside = false;
    simulation::World.driven_cab = nullptr;
}

// The parameter is the value SetUp passes on as the dialect; the function below turns it into a
// readable ending for the test names.
INSTANTIATE_TEST_SUITE_P(Dialects, DemoRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "OpenGlEs" : "DesktopGl"; });

} // namespace
} // namespace vk38::test
