/*
 * Runs the map through real UI frames and checks both the ImGui draw data and the texels in its
 * framebuffer, once for each pairing of desktop or ES context with multisampling 0 or 2. SetUp
 * makes the context, a headless UI and a small grid. A test then opens the map with toggle(),
 * calls frame() to render it and find its image on screen, and passes that quad to lit() to count
 * texels. The renderer, the config, simulation::World and map_view::follow_mode are shared by the
 * whole process, so what one test sets there can reach the next.
 */
#include "render/map_view.h"

#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "model/texture_object.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "simulation/world_state.h"
#include "tests/render/renderer_fixture.h"
#include "tests/support/imgui_headless.h"
#include "vehicle/dynamic_object.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct map_case {
    bool gles;
    int multisampling;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const map_case &c, std::ostream *out) {
    *out << (c.gles ? "OpenGL ES" : "desktop OpenGL") << ", multisampling " << c.multisampling;
}

// Where the image of the last frame lies on the screen and which texels it shows.
struct image_quad {
    // The extremes start the wrong way round so that the first vertex replaces both corners.
    ImVec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    ImVec2 max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    ImVec2 uv_at_min{};
    ImVec2 uv_at_max{};
    // While this is false the corners still hold their starting extremes and must not be used for
    // sizes.
    bool found = false;
};

// A grid of two sections with map lines near the origin, one far away and one
// without map lines; the map's own UI frames, 1280 x 1024.
class MapView : public vk38::test::RendererTest, public ::testing::WithParamInterface<map_case> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before anything touches GL.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (GetParam().gles) {
            es_ = std::make_unique<vk38::test::gl_window>(64, 64, true);
            ASSERT_NE(es_->get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
            Global.use_gles = true;
        }
        // The map makes its buffers on its first open frame, so this has to be set before then. A
        // value other than 0 adds a multisample framebuffer and renderbuffer.
        Global.multisampling = GetParam().multisampling;
        gl::build_glsl_common();
        vk38::test::create_headless_imgui(1280.0f, 1024.0f);

        const gfx::geometry_handle bank = GfxRenderer.new_geometry_bank();
        // North-east of the origin a line 300 m north from 100 m to 900 m east;
        // south-west the same turned half-way.
        north_east_ = &grid_.section_for(glm::dvec3(100.0, 0.0, 100.0));
        north_east_->map_lines = line(bank, {100.0f, 0.0f, 300.0f}, {900.0f, 0.0f, 300.0f});
        south_west_ = &grid_.section_for(glm::dvec3(-100.0, 0.0, -100.0));
        south_west_->map_lines = line(bank, {-100.0f, 0.0f, -300.0f}, {-900.0f, 0.0f, -300.0f});
        far_ = &grid_.section_for(glm::dvec3(20500.0, 0.0, 500.0));
        far_->map_lines = line(bank, {20100.0f, 0.0f, 300.0f}, {20900.0f, 0.0f, 300.0f});
        // The result is dropped on purpose: this section gets no map_lines, and the map's section
        // list has to leave it out.
        grid_.section_for(glm::dvec3(-100.0, 0.0, 100.0));
        // The map lists sections only while this is set.
        simulation::World.ready = true;
    }
    // The map and the renderer's data go first, while the context they were made in still exists.
    // Only then is the ES context destroyed and the base fixture's window made current for the
    // base TearDown.
    void TearDown() override {
        simulation::World.ready = false;
        // Tests point this at a cab on their own stack, so it must not outlive them.
        simulation::World.driven_cab = nullptr;
        map_view::follow_mode = map::manual;
        map_.reset();
        // SetUp may have ended before it created a UI context.
        if (ImGui::GetCurrentContext() != nullptr) {
            ImGui::DestroyContext();
        }
        GfxRenderer.reset();
        es_.reset();
        if (window) {
            glfwMakeContextCurrent(window->get());
        }
        RendererTest::TearDown();
    }

    // Stores one two-vertex line in the bank. The returned handle is also what section_list() is
    // compared with.
    static gfx::geometry_handle line(gfx::geometry_handle bank, glm::vec3 from, glm::vec3 to) {
        gfx::vertex_array vertices(2);
        vertices[0].position = from;
        vertices[1].position = to;
        return GfxRenderer.add_geometry(vertices, bank, gfx::primitive::lines);
    }

    // One UI frame with the map, its window at the top left as large as it may be.
    image_quad frame() {
        ImGui::NewFrame();
        // Position and size apply to the next window begun, which is the map's, so both calls must
        // come before render(). The size asked for is larger than the display, which leaves the
        // limit to the map.
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(2000.0f, 2000.0f));
        map_->render(&grid_);
        ImGui::Render();
        image_quad quad;
        const texture_object *colour = map_->colour_texture();
        // With no colour texture there is no image to look for, and the quad goes back with found
        // still false.
        if (colour == nullptr) {
            return quad;
        }
        // Draw commands carry the GL texture name widened to an ImTextureID, so the same cast
        // gives a value to compare with.
        const auto texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(colour->gl_name));
        const ImDrawData *data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList *list = data->CmdLists[l];
            for (const ImDrawCmd &command : list->CmdBuffer) {
                if (command.TextureId != texture) {
                    continue;
                }
                for (unsigned i = 0; i < command.ElemCount; ++i) {
                    // Indices start at the command's IdxOffset and count from its VtxOffset, not
                    // from the start of the vertex buffer.
                    const ImDrawVert &vertex = list->VtxBuffer[list->IdxBuffer[command.IdxOffset + i] + command.VtxOffset];
                    // Both coordinates must pass, so the result is a real corner with its own uv.
                    // For a rectangle from (10, 20) to (110, 220), the corner (110, 20) cannot
                    // replace (10, 20) as the minimum, whatever the vertex order.
                    if (vertex.pos.x <= quad.min.x && vertex.pos.y <= quad.min.y) {
                        quad.min = vertex.pos;
                        quad.uv_at_min = vertex.uv;
                    }
                    if (vertex.pos.x >= quad.max.x && vertex.pos.y >= quad.max.y) {
                        quad.max = vertex.pos;
                        quad.uv_at_max = vertex.uv;
                    }
                    quad.found = true;
                }
            }
        }
        return quad;
    }

    // The plain framebuffer's lower left width x height texels, RGBA.
    std::vector<std::uint8_t> read_back(int width, int height) const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        // glReadPixels cannot read a multisampled framebuffer, so the plain one is read in every
        // case.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, map_->framebuffer()->id());
        // Row 0 is the bottom row. At four bytes a texel each row fits the default pack alignment
        // of 4, so the rows follow one another without padding.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }

    // Lit texels of the drawn image: inside the box (texel centres), and in all.
    struct lit_count {
        int inside = 0;
        int all = 0;
    };
    // Needs a quad with found set. The box limits are in texels from the lower left and are
    // inclusive.
    lit_count lit(const image_quad &quad, double min_x, double max_x, double min_y, double max_y) const {
        // The image is drawn at one texel per screen pixel, so the quad's size is also the size of
        // the area to read.
        const int width = static_cast<int>(std::lround(quad.max.x - quad.min.x));
        const int height = static_cast<int>(std::lround(quad.max.y - quad.min.y));
        const std::vector<std::uint8_t> pixels = read_back(width, height);
        lit_count count;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Only the red byte decides: 100 and above counts as lit, which keeps faint edge
                // texels out.
                if (pixels[(static_cast<std::size_t>(y) * width + x) * 4] < 100) {
                    continue;
                }
                ++count.all;
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                count.inside += cx >= min_x && cx <= max_x && cy >= min_y && cy <= max_y ? 1 : 0;
            }
        }
        return count;
    }

    std::string log() const { return read_file("log.txt"); }
    // A missing errors.txt reads as empty text, so tests can search it or print it either way.
    std::string errors() const { return fs::exists(dir / "errors.txt") ? read_file("errors.txt") : std::string(); }

    std::unique_ptr<vk38::test::gl_window> es_;
    scene::region_grid grid_;
    scene::region_section *north_east_ = nullptr;
    scene::region_section *south_west_ = nullptr;
    scene::region_section *far_ = nullptr;
    // Made together with the fixture, before SetUp has run, so construction cannot count on the
    // test's context.
    std::unique_ptr<map_view> map_ = std::make_unique<map_view>();
};

TEST_P(MapView, DrawsTheLinesOfTheSectionsInViewWhereTheyProject) {
    map_view::follow_mode = map::manual;
    EXPECT_TRUE(map_->toggle());
    const image_quad quad = frame();
    ASSERT_NE(map_->framebuffer(), nullptr) << errors();
    EXPECT_THAT(log(), HasSubstr("initializing map gfx..."));
    EXPECT_THAT(log(), HasSubstr("map init ok"));
    EXPECT_EQ(map_->multisample_framebuffer() != nullptr, GetParam().multisampling != 0);
    EXPECT_EQ(map_->multisample_renderbuffer() != nullptr, GetParam().multisampling != 0);
    // The list holds geometry handles, and their order does not matter here.
    EXPECT_THAT(map_->section_list(), ::testing::UnorderedElementsAre(north_east_->map_lines, south_west_->map_lines))
        << "the far section lies outside the map";

    ASSERT_TRUE(quad.found) << "the map image was not drawn";
    const int width = static_cast<int>(std::lround(quad.max.x - quad.min.x));
    const int height = static_cast<int>(std::lround(quad.max.y - quad.min.y));
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    EXPECT_LE(width, map_view::buffer_size);
    // The image shows the drawn corner, flipped upright.
    EXPECT_FLOAT_EQ(quad.uv_at_min.x, 0.0f);
    // Texture v grows upward while screen y grows downward, so the top edge carries height /
    // buffer_size and the bottom edge 0.
    EXPECT_FLOAT_EQ(quad.uv_at_min.y, static_cast<float>(height) / map_view::buffer_size);
    EXPECT_FLOAT_EQ(quad.uv_at_max.x, static_cast<float>(width) / map_view::buffer_size);
    EXPECT_FLOAT_EQ(quad.uv_at_max.y, 0.0f);

    // Zoom 0.001 with no offset: map x = -x / 1000, map y = z / 1000, -1 to 1 across the image.
    const auto column = [width](double x_m) { return (1.0 - x_m / 1000.0) * 0.5 * width; };
    // Rows count from the bottom, as read_back() returns them: at height 1000, z = 300 falls on
    // row 650.
    const auto row = [height](double z_m) { return (1.0 + z_m / 1000.0) * 0.5 * height; };
    const std::vector<std::uint8_t> pixels = read_back(width, height);
    int north_east = 0;
    int south_west = 0;
    int elsewhere = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[(static_cast<std::size_t>(y) * width + x) * 4] < 100) {
                continue;
            }
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            // Two texels of slack on each side cover rasterisation and multisample edges. The
            // column for 900 is the left end because x runs leftward.
            if (std::abs(cy - row(300.0)) < 2.0 && cx > column(900.0) - 2.0 && cx < column(100.0) + 2.0) {
                ++north_east;
            } else if (std::abs(cy - row(-300.0)) < 2.0 && cx > column(-100.0) - 2.0 && cx < column(-900.0) + 2.0) {
                ++south_west;
            } else {
                ++elsewhere;
            }
        }
    }
    // Each line is 800 m long and the image spans 2000 m, hence 0.4 of the width. At width 1000
    // that is 400 texels, of which more than 360 must be lit.
    const double line_length_px = 0.4 * width;
    EXPECT_GT(north_east, 0.9 * line_length_px);
    EXPECT_GT(south_west, 0.9 * line_length_px);
    // A stray line, or one drawn in the wrong place, would be counted here.
    EXPECT_EQ(elsewhere, 0);
    EXPECT_THAT(errors(), Not(HasSubstr("incomplete")));
}

TEST_P(MapView, AMissingShaderClosesTheMapAndTheNextRenderTriesAgain) {
    // fs::remove throws on a directory that still has entries, so this path must be a link or an
    // empty directory. Removing a link leaves its target alone.
    fs::remove(dir / "shaders");
    fs::create_directory(dir / "shaders");
    // With only the vertex shader in place, loading gets as far as map.frag and fails there.
    fs::copy_file(vk38::test::source_dir() / "data" / "shaders" / "map.vert", dir / "shaders" / "map.vert");
    map_->toggle();
    frame();
    EXPECT_FALSE(map_->is_open());
    EXPECT_EQ(map_->framebuffer(), nullptr);
    EXPECT_THAT(errors(), HasSubstr("invalid shader: cannot read shader: map.frag"));

    frame();
    EXPECT_EQ(map_->framebuffer(), nullptr) << "a closed map does nothing";

    fs::copy_file(vk38::test::source_dir() / "data" / "shaders" / "map.frag", dir / "shaders" / "map.frag");
    // True means the map is now open: the failed start had already closed it, so this toggle opens
    // it again.
    EXPECT_TRUE(map_->toggle());
    const image_quad quad = frame();
    EXPECT_TRUE(map_->is_open());
    EXPECT_NE(map_->framebuffer(), nullptr);
    EXPECT_TRUE(quad.found);
    const std::string text = log();
    std::size_t tries = 0;
    for (std::size_t at = text.find("initializing map gfx..."); at != std::string::npos;
         at = text.find("initializing map gfx...", at + 1)) {
        ++tries;
    }
    // The failed frame and the last one each log a start; the frame on the closed map in between
    // logs none.
    EXPECT_EQ(tries, 2u);
    EXPECT_THAT(text, HasSubstr("map init ok"));
}

// The driven vehicle stands on the north-east line facing along it: in
// "vehicle" mode that line runs up the middle of the image, 400 m either side.
TEST_P(MapView, VehicleModeCentresTheDrivenVehicleWithItsForwardUp) {
    struct placement {
        const char *name;
        glm::dvec3 direction;
        int orientation;
    };
    // Orientation 1 keeps Direction as the forward and 0 reverses it, so both rows face +x and
    // must give the same picture.
    const placement placements[] = {{"facing east", {1.0, 0.0, 0.0}, 1}, {"reversed, facing east", {-1.0, 0.0, 0.0}, 0}};
    map_->toggle();
    for (const placement &p : placements) {
        SCOPED_TRACE(p.name);
        TDynamicObject vehicle;
        vehicle.Position = glm::dvec3(500.0, 0.0, 300.0);
        vehicle.Direction = p.direction;
        vehicle.Orientation = p.orientation;
        TDriverCab cab;
        cab.vehicle = &vehicle;
        simulation::World.driven_cab = &cab;
        map_view::follow_mode = map::vehicle;
        const image_quad quad = frame();
        // Cleared before the assertion below, which can leave the test while cab and vehicle go
        // out of scope.
        simulation::World.driven_cab = nullptr;
        ASSERT_TRUE(quad.found) << errors();
        // The offset is the position times -0.001: x 500 gives -0.5 and z 300 gives -0.3.
        EXPECT_FLOAT_EQ(map_->framing().offset.x, -0.5f);
        EXPECT_FLOAT_EQ(map_->framing().offset.y, -0.3f);
        const double width = quad.max.x - quad.min.x;
        const double height = quad.max.y - quad.min.y;
        // The line reaches 400 m ahead and behind, 0.2 of the 2000 m image each way, so it covers
        // rows 0.3 to 0.7 of the height.
        const lit_count up_the_middle = lit(quad, width / 2 - 2, width / 2 + 2, 0.3 * height - 2, 0.7 * height + 2);
        EXPECT_GT(up_the_middle.inside, 0.9 * 0.4 * height);
        // The south-west line lies 600 m to the vehicle's left and behind it.
        const lit_count left_behind = lit(quad, 0.2 * width - 2, 0.2 * width + 2, 0.0, 0.2 * height + 2);
        EXPECT_GT(left_behind.inside, 0.0);
        // Both counts cover the whole image and the boxes do not overlap, so equality means that
        // nothing is lit outside them.
        EXPECT_EQ(up_the_middle.inside + left_behind.inside, up_the_middle.all);
    }
}

TEST_P(MapView, WhileNoScenarioRunsTheMapIsEmpty) {
    // The map still opens and draws its image in this state; only the section list stays empty.
    simulation::World.ready = false;
    map_->toggle();
    const image_quad quad = frame();
    ASSERT_NE(map_->framebuffer(), nullptr) << errors();
    EXPECT_TRUE(quad.found);
    EXPECT_TRUE(map_->section_list().empty());
}

TEST_P(MapView, AClosedMapMakesNothing) {
    frame();
    EXPECT_EQ(map_->framebuffer(), nullptr);
    EXPECT_THAT(log(), Not(HasSubstr("initializing map gfx...")));
    // toggle() returns the new state, so two calls in a row give true and then false.
    EXPECT_TRUE(map_->toggle());
    EXPECT_FALSE(map_->toggle());
}

INSTANTIATE_TEST_SUITE_P(Dialects, MapView,
                         ::testing::Values(map_case{false, 0}, map_case{false, 2}, map_case{true, 0},
                                           map_case{true, 2}),
                         [](const ::testing::TestParamInfo<map_case> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs each to be unique, for example gles_multisampling2.
                             return std::string(info.param.gles ? "gles" : "desktop") + "_multisampling" +
                                    std::to_string(info.param.multisampling);
                         });

} // namespace
