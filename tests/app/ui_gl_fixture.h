#pragma once

#include "app/ui_layer.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vk38::test {

// The interface layer on a real window and context of its own (desktop GL, or
// ES 3.0 for the parameter true), drawing into a framebuffer of the fixture's
// size that the test reads back. The settings' window size is that size.
class UiGlTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    UiGlTest(int width, int height) : width_(width), height_(height) {}

    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        reset_log_state();
        VK38_REQUIRE_DISPLAY();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        Global.use_gles = GetParam();
        Global.map_enabled = false;
        Global.loading_log = false;
        Global.window_width = width_;
        Global.window_height = height_;
        window_ = std::make_unique<gl_window>(64, 64, Global.use_gles);
        ASSERT_NE(window_->get(), nullptr) << "no context on " << ensure_display();
        ASSERT_TRUE(ui_layer::init(window_->get()));
        ImGui::GetIO().IniFilename = nullptr;

        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width_, height_);
    }
    void TearDown() override {
        if (window_ && window_->get() != nullptr) {
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteTextures(1, &colour_);
            ui_layer::shut_down();
        }
        window_.reset();
        glfwTerminate();
        reset_global_config();
        TempDirTest::TearDown();
    }

    // The framebuffer's pixels, RGBA rows from the bottom.
    std::vector<std::uint8_t> read_back() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    std::unique_ptr<gl_window> window_;

private:
    int width_;
    int height_;
    GLuint colour_ = 0;
    GLuint framebuffer_ = 0;
};

} // namespace vk38::test
