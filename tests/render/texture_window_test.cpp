/*
 * Opens real texture windows on a private X display and checks what reaches the screen, once with
 * desktop GL and once with OpenGL ES. The fixture writes a two-colour texture, loads it through
 * the renderer and tells texture_window which window is the main one. A texture window draws on a
 * thread of its own, so the tests keep polling events and applying requested sizes on the main
 * thread until a condition holds. Screenshots are taken with the xwd program, which finds a window
 * by its title.
 */
#include "render/texture_window.h"

#include "foundation/config.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "tests/render/renderer_fixture.h"
#include "tests/support/window_dump.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The main_window callback reads this when called, so it must name a live window for as long as
// the callback is installed.
GLFWwindow *MainWindow = nullptr;

// 256 x 128: the left half red, the right half blue, as a ".tex" file.
std::string two_colour_texture() {
    const int width = 256;
    const int height = 128;
    std::string file = "RGBA";
    // Width and height follow the four letters as 32-bit numbers, lowest byte first: 256 becomes
    // 00 01 00 00. With four bytes a pixel the file has 12 + 131072 bytes.
    for (const int side : {width, height}) {
        for (int b = 0; b < 4; ++b) {
            file += static_cast<char>((side >> (8 * b)) & 0xFF);
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // Appending a character list keeps the zero bytes, where a C string would end at the
            // first one.
            file += {static_cast<char>(left ? 0xFF : 0), '\0', static_cast<char>(left ? 0 : 0xFF), '\xFF'};
        }
    }
    return file;
}

// Texture windows are visible: each test has an X display of its own, so no
// other test's window can cover them in the screenshots.
class TextureWindow : public vk38::test::RendererTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // The old value is copied before setenv replaces it, because the pointer from getenv may
        // not outlive that change. An unset variable stays an empty optional, so TearDown can tell
        // it from an empty string.
        if (const char *set = std::getenv("DISPLAY")) {
            previous_display_ = set;
        }
        // The display has to be chosen before the base SetUp opens its window. An empty name
        // leaves the environment as it is.
        display_ = vk38::test::private_display();
        if (!display_.empty()) {
            ::setenv("DISPLAY", display_.c_str(), 1);
        }
        RendererTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(std::system("command -v xwd >/dev/null 2>&1"), 0) << "xwd (x11-apps) is needed: tools/install-deps";
        MainWindow = window->get();
        // The ES run adds a second window whose context takes the place of the desktop one;
        // use_gles is set before the shaders' common text is built and the texture is loaded.
        if (GetParam()) {
            es_ = std::make_unique<vk38::test::gl_window>(64, 64, true);
            ASSERT_NE(es_->get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
            Global.use_gles = true;
            MainWindow = es_->get();
        }
        texture_window::main_window = [] { return MainWindow; };
        gl::build_glsl_common();
        // The file is written with its ending but the texture is asked for without it.
        write_file("colours.tex", two_colour_texture());
        texture_ = GfxRenderer.texture_by_name("colours", true, GL_SRGB_ALPHA);
        ASSERT_NE(texture_, 0);
    }
    void TearDown() override {
        // The order matters: the callback goes first, the renderer is reset while the ES context
        // still exists, and then that window is destroyed. The base class needs its own context
        // current again before it cleans up.
        texture_window::main_window = nullptr;
        GfxRenderer.reset();
        es_.reset();
        if (window) {
            glfwMakeContextCurrent(window->get());
        }
        RendererTest::TearDown();
        if (previous_display_) {
            ::setenv("DISPLAY", previous_display_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }

    // Runs the main thread's part of the frames until the condition holds or 10 s pass.
    static bool run_frames_until(const std::function<bool()> &done) {
        // 1000 rounds of 10 ms make the 10 s limit. The condition is tested after the sizes are
        // applied, so it sees their effect in the same round.
        for (int frame = 0; frame < 1000; ++frame) {
            // GLFW allows event polling and window resizing on the main thread only, so a size
            // wanted by a drawing thread takes effect here.
            glfwPollEvents();
            texture_window::apply_requested_sizes();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::optional<vk38::test::window_dump> screenshot(const texture_window &shown) {
        const fs::path file = dir / "texture-window.xwd";
        // The title carries the GL name of the texture, not the renderer's handle. A command that
        // fails or a dump that cannot be read records a failure and returns nothing, so callers
        // must test the result.
        const std::string command = "xwd -silent -display '" + display_ + "' -name 'VK38: texture " +
                                    std::to_string(shown.texture()) + "' -out '" + file.string() + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << command;
            return std::nullopt;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        vk38::test::window_dump dump;
        if (!dump.read(data)) {
            ADD_FAILURE() << "unreadable " << file;
            return std::nullopt;
        }
        return dump;
    }

    // A log that does not exist yet counts as empty, which lets a test poll it from the start.
    std::string errors() const { return fs::exists(dir / "errors.txt") ? read_file("errors.txt") : std::string(); }

    std::string display_;
    std::optional<std::string> previous_display_;
    std::unique_ptr<vk38::test::gl_window> es_;
    texture_handle texture_ = 0;
};

// Pixels are 0xRRGGBB. The red part is not masked, so the byte above it has to be zero. The limits
// of 40 and 200 allow for small rounding in colour conversion.
bool is_red(std::uint32_t pixel) { return (pixel >> 16) > 200 && (pixel >> 8 & 0xFF) < 40 && (pixel & 0xFF) < 40; }
bool is_blue(std::uint32_t pixel) { return (pixel >> 16) < 40 && (pixel >> 8 & 0xFF) < 40 && (pixel & 0xFF) > 200; }

TEST_P(TextureWindow, TakesTheTextureSizeAndShowsItsColours) {
    const texture_window shown(texture_);
    ASSERT_NE(shown.window(), nullptr);
    EXPECT_EQ(shown.texture(), GfxRenderer.texture_record(texture_).gl_name);
    int width = 0;
    int height = 0;
    // Both the size GLFW reports and the size the window last drew at must match; the first can
    // change before a frame has been drawn.
    const bool resized = run_frames_until([&] {
        glfwGetWindowSize(shown.window(), &width, &height);
        return width == 256 && height == 128 && shown.window_width() == 256 && shown.window_height() == 128;
    });
    ASSERT_TRUE(resized) << "window " << width << " x " << height << ", drawn at " << shown.window_width() << " x "
                         << shown.window_height() << "; " << errors();
    EXPECT_EQ(shown.texture_width(), 256);
    EXPECT_EQ(shown.texture_height(), 128);

    // The render thread draws at its own pace: a busy machine may need a few
    // screenshots before a frame at the new size is on the screen.
    std::optional<vk38::test::window_dump> dump;
    std::size_t red_left = 0;
    std::size_t blue_right = 0;
    // Columns 0 to 125 and 130 to 255 are 126 on each side, so a perfect picture counts 2 * 126 *
    // 128 = 32256. The loop stops there or after 50 tries.
    for (int attempt = 0; attempt < 50 && red_left + blue_right < 2u * 126u * 128u; ++attempt) {
        // The condition is just a timer: it waits a little over 100 ms while the main thread's
        // part goes on. The start is captured anew on each attempt.
        run_frames_until([start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > 100ms;
        });
        dump = screenshot(shown);
        ASSERT_TRUE(dump);
        ASSERT_EQ(dump->width, 256u);
        ASSERT_EQ(dump->height, 128u);
        red_left = 0;
        blue_right = 0;
        for (std::uint32_t y = 0; y < dump->height; ++y) {
            for (std::uint32_t x = 0; x < dump->width; ++x) {
                const std::uint32_t pixel = dump->rgb[y * dump->width + x];
                // The texels next to the seam may blend.
                if (x < 126) {
                    red_left += is_red(pixel) ? 1 : 0;
                } else if (x > 129) {
                    blue_right += is_blue(pixel) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(red_left, 126u * 128u) << "first pixel " << std::hex << dump->rgb.front();
    EXPECT_EQ(blue_right, 126u * 128u) << "last pixel " << std::hex << dump->rgb.back();
}

TEST_P(TextureWindow, AMissingShaderLeavesTheWindowBlankAndIsLogged) {
    // fs::remove takes away a link or an empty directory but never a directory's contents, so
    // shaders that a link points to are left alone. The new directory gets the vertex shader
    // alone, which makes the fragment shader the one that fails.
    fs::remove(dir / "shaders");
    fs::create_directory(dir / "shaders");
    fs::copy_file(vk38::test::source_dir() / "data" / "shaders" / "quad.vert", dir / "shaders" / "quad.vert");
    {
        const texture_window shown(texture_);
        ASSERT_NE(shown.window(), nullptr);
        ASSERT_TRUE(run_frames_until([this] { return errors().find("texturewindow.frag") != std::string::npos; }))
            << errors();
        EXPECT_THAT(errors(), HasSubstr("texture window " + std::to_string(shown.texture()) + ": invalid shader: "));
        // Gives the window another 200 ms, so that a late resize or stray frame would show up in
        // the screenshot.
        run_frames_until([start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > 200ms;
        });
        const std::optional<vk38::test::window_dump> dump = screenshot(shown);
        ASSERT_TRUE(dump);
        EXPECT_EQ(dump->width, 500u) << "no size is taken without drawing";
        std::size_t coloured = 0;
        for (const std::uint32_t pixel : dump->rgb) {
            coloured += is_red(pixel) || is_blue(pixel) ? 1 : 0;
        }
        EXPECT_EQ(coloured, 0u);
    }
    SUCCEED() << "the destructor returned";
}

// The flag runs every test twice, and the names make the runs end in desktop and gles.
INSTANTIATE_TEST_SUITE_P(Dialects, TextureWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "gles" : "desktop");
                         });

} // namespace
