#pragma once

#include "tests/support/gl_test_support.h"

namespace vk38::test {

// A GL test with fresh settings and logs, and the shipped shaders and textures
// linked into its folder as the program finds them in data/. Afterwards the
// global renderer and the shared GL objects are dropped while the window's
// context is current.
class RendererTest : public GlTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace vk38::test
