/*
 * Prepares settings, logs and links to the shipped data before a renderer test, and clears the
 * renderer and shared objects after it.
 */
#include "tests/render/renderer_fixture.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"
#include "render/postfx.h"
#include "render/renderer.h"

#include <filesystem>

namespace vk38::test {

void RendererTest::SetUp() {
    GlTest::SetUp();
    // Nothing below makes sense without a context, and the base SetUp() may have skipped or
    // failed.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    reset_global_config();
    reset_log_state();
    for (const char *folder : {"shaders", "textures"}) {
        std::filesystem::create_directory_symlink(source_dir() / "data" / folder, dir / folder);
    }
}

void RendererTest::TearDown() {
    // GL objects have to go before the base TearDown(), while their context still exists.
    GfxRenderer.reset();
    gl::postfx::release_shared();
    gl::reset_binding_records();
    reset_log_state();
    reset_global_config();
    GlTest::TearDown();
}

} // namespace vk38::test
