/*
 * Checks capture_screenshot from the drawn frame to the file on disk: a test draws two colour
 * bands, captures, and then inspects the PNG files and the log. The bool parameter runs each test
 * once on the desktop context and once on an extra OpenGL ES window. Window size, target folder
 * and dialect reach the capture through Global, so they are set before the call. Waiting for the
 * writers comes before any look at the disk, since the capture call alone does not promise a
 * finished file.
 */
#include "render/screenshot.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"
#include "tests/render/renderer_fixture.h"
#include "tests/support/png_picture.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using vk38::test::png_picture;
using vk38::test::read_png;

std::vector<fs::path> files_in(const fs::path &folder) {
    std::vector<fs::path> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class Screenshot : public vk38::test::RendererTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A return or skip inside the base SetUp does not stop this one, so its outcome is tested
        // before more windows are opened.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (GetParam()) {
            es = std::make_unique<vk38::test::gl_window>(64, 64, true);
            ASSERT_NE(es->get(), nullptr) << "no OpenGL ES 3.0 context through EGL";
            Global.use_gles = true;
        }
        Global.window_width = 64;
        Global.window_height = 64;
    }
    void TearDown() override {
        // EXPECT rather than ASSERT, so that a timeout is reported but the windows are still torn
        // down.
        EXPECT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(5)));
        es.reset();
        // TearDown also runs after a SetUp that was skipped or failed, when window may be null.
        // Otherwise the base window is made current again, because the context of es has just been
        // destroyed.
        if (window) {
            glfwMakeContextCurrent(window->get());
        }
        RendererTest::TearDown();
    }

    // Red over blue, split in the middle; the alpha written is 0, which the
    // picture must not show.
    static void draw_red_over_blue() {
        // glClear obeys the scissor box, so the blue clear needs it off to fill the whole frame.
        // GL counts rows from the bottom, so the box from y 32 to 63 is the upper half.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 32, 64, 32);
        glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    std::unique_ptr<vk38::test::gl_window> es;
};

TEST_P(Screenshot, TheTopRowComesFirstAndThePictureIsOpaque) {
    fs::create_directory("shots");
    Global.screenshot_dir = "shots";
    draw_red_over_blue();
    capture_screenshot();
    ASSERT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(5)));
    const std::vector<fs::path> files = files_in("shots");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    EXPECT_THAT(read_file("log.txt"), HasSubstr("saved shots/" + files[0].filename().string()));
    const png_picture picture = read_png(files[0]);
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    EXPECT_EQ(picture.has_alpha, GetParam()) << "RGBA on OpenGL ES, RGB on desktop";
    // The decoded data holds four values per pixel even when the file has no alpha: pixel (31, 63)
    // starts at (63 * 64 + 31) * 4 = 16252.
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4;
        return std::vector<int>(picture.rgba.begin() + static_cast<long>(at),
                                picture.rgba.begin() + static_cast<long>(at + 4));
    };
    // A picture stored bottom row first would swap these two colours.
    for (int x : {0, 31, 63}) {
        EXPECT_EQ(pixel(x, 0), (std::vector<int>{255, 0, 0, 255})) << x;
        EXPECT_EQ(pixel(x, 63), (std::vector<int>{0, 0, 255, 255})) << x;
    }
}

// Captures back to back, so a name built from the second alone would let the second picture
// replace the first.
TEST_P(Screenshot, TwoShotsInOneSecondGetTwoNames) {
    draw_red_over_blue();
    capture_screenshot();
    capture_screenshot();
    ASSERT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(5)));
    // No folder set: the working directory.
    std::size_t pictures = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        pictures += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_EQ(pictures, 2u);
}

TEST_P(Screenshot, AMissingFolderIsReportedAndLeavesNoFile) {
    Global.screenshot_dir = "nowhere";
    draw_red_over_blue();
    capture_screenshot();
    ASSERT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(5)));
    EXPECT_THAT(read_file("log.txt"), HasSubstr("failed to save nowhere/"));
    EXPECT_FALSE(fs::exists("nowhere")) << "the folder is not made here";
    for (const fs::path &file : files_in(dir)) {
        EXPECT_NE(file.extension(), ".png") << file;
        // A leftover .part would be a half-finished picture.
        EXPECT_NE(file.extension(), ".part") << file;
    }
}

TEST_P(Screenshot, AWindowOfNoPixelsTakesNone) {
    Global.window_width = 0;
    capture_screenshot();
    ASSERT_TRUE(wait_for_screenshot_writers(std::chrono::seconds(5)));
    EXPECT_TRUE(files_in(dir).size() <= 1u) << "at most the log";
    // The search for "save" catches both the "saved" and the "failed to save" message.
    EXPECT_FALSE(fs::exists(dir / "log.txt") && read_file("log.txt").find("save") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Dialects, Screenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "gles" : "desktop");
                         });

} // namespace
