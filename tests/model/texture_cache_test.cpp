/*
 * Checks how the texture cache turns a requested name into an entry: cleaning the name, probing
 * folders and extensions, loading once and handing out handles. Most tests write small files under
 * relative paths, ask a fresh cache for names, then read the records and count log lines to see
 * whether work was done or repeated. A new cache already holds the null entry under handle 0,
 * which doubles as the failure result. No GL context is made here, so the GL constants serve only
 * as format hints and expected values.
 */
#include "tests/model/texture_test_support.h"

#include "model/texture_cache.h"

#include <epoxy/gl.h>

namespace vk38::test {
namespace {

using TextureCache = TextureTest;

const std::string tiny_rgba = tex_file("RGBA", 1, 1, "\x10\x20\x30\x40");

TEST_F(TextureCache, NamesLoseTheirTraitsExtensionsAndEverythingFromTheBar) {
    write_file("abc.tex", tiny_rgba);
    write_file("xyz.tex", tiny_rgba);
    texture_cache cache;
    const texture_handle abc = cache.find_or_create("abc:st", true, GL_SRGB_ALPHA);
    ASSERT_NE(abc, 0);
    EXPECT_EQ(cache.record(abc)->name, "abc");
    EXPECT_EQ(cache.record(abc)->type, ".tex");
    EXPECT_EQ(cache.record(abc)->traits, "st");
    EXPECT_EQ(cache.record(abc)->data_state, texture_data_state::good);
    EXPECT_TRUE(cache.record(abc)->has_alpha);
    // Each spelling reduces to abc: a bar cuts off the rest, and a leading slash, an extension and
    // the traits after a colon come off, so /abc.dds:t loses all three.
    for (const char *same : {"abc", "abc|def", "abc.tga", "/abc.dds:t", "abc:"}) {
        EXPECT_EQ(cache.find_or_create(same, true, GL_SRGB_ALPHA), abc) << same;
    }
    EXPECT_EQ(cache.record(abc)->traits, "st") << "an existing entry keeps its traits";
    const texture_handle xyz = cache.find_or_create("xyz:", true, GL_RGB);
    EXPECT_TRUE(cache.record(xyz)->traits.empty());
    EXPECT_EQ(cache.record(xyz)->format_hint, static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(log_count("Created texture object for \"abc\""), 1);
    EXPECT_EQ(log_count("Loading texture data from \"abc.tex\""), 1);

    // After the make: prefix a colon belongs to the name instead of starting traits, while the
    // slash and the part from the bar still go.
    const texture_handle made = cache.find_or_create("make:/clock:face?h=1|x", true, GL_SRGB_ALPHA);
    EXPECT_EQ(cache.record(made)->name, "clock:face?h=1");
    EXPECT_EQ(cache.record(made)->type, "make:");
    EXPECT_TRUE(cache.record(made)->traits.empty());
    EXPECT_EQ(cache.record(made)->data_state, texture_data_state::good);
    EXPECT_EQ(cache.record(made)->data, std::vector<std::uint8_t>(12, 0xC0));
    EXPECT_EQ(cache.record(made)->components, static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(cache.find_or_create("make:clock:face?h=1", true, GL_SRGB_ALPHA), made);
}

TEST_F(TextureCache, TheProbeOrderDecidesWhichFileIsRead) {
    write_file("pair.tga", tga_file(24, 1, 1, {0}, false, false));
    write_file("pair.dds", dds_file("DXT1", 4, 4, 1));
    write_file("textures/pair.tex", tiny_rgba);
    write_file("other.png", "");
    write_file("other.bmp", "");
    texture_cache cache;
    const texture_handle pair = cache.find_or_create("pair.tga", true, GL_SRGB_ALPHA);
    EXPECT_EQ(cache.record(pair)->name, "pair") << "the default extension is tried in every folder first";
    EXPECT_EQ(cache.record(pair)->type, ".dds");

    Global.default_ext = ".jpg";
    // A fresh cache per setting, because a known name is answered from its entry without a new
    // probe.
    texture_cache second;
    const texture_handle found = second.find_or_create("pair.tga", true, GL_SRGB_ALPHA);
    EXPECT_EQ(second.record(found)->name, "textures/pair") << "then the texture folder first";
    EXPECT_EQ(second.record(found)->type, ".tex");
    // vehicles/ holds no file, so pair.dds in the root is reached before textures/pair.tex and,
    // with no .jpg around, before pair.tga.
    Global.texture_path = "vehicles/";
    texture_cache third;
    EXPECT_EQ(third.record(third.find_or_create("pair", true, GL_SRGB_ALPHA))->type, ".dds");
    EXPECT_EQ(third.record(third.find_or_create("other", false, GL_SRGB_ALPHA))->type, ".png");
    EXPECT_EQ(log_count("Loading texture data from \"other"), 0) << "not loaded without load_now";
}

TEST_F(TextureCache, AnEntryFoundThroughTheTextureFolderIsNotProbedAgain) {
    write_file("textures/rust.tex", tiny_rgba);
    texture_cache cache;
    Global.texture_path = "vehicles/gk27/";
    const texture_handle rust = cache.find_or_create("rust", true, GL_SRGB_ALPHA);
    ASSERT_NE(rust, 0);
    EXPECT_EQ(cache.record(rust)->name, "textures/rust");
    // With the file gone a new probe would give 0, so the same handle proves that the short name
    // is matched to the stored textures/ name.
    std::filesystem::remove("textures/rust.tex");
    EXPECT_EQ(cache.find_handle("rust"), rust);
    EXPECT_EQ(cache.find_or_create("rust", true, GL_SRGB_ALPHA), rust);
    EXPECT_EQ(log_count("Loading texture data"), 1);
}

TEST_F(TextureCache, AnUnlocatableNameIsLoggedEveryTimeAndStoredNever) {
    texture_cache cache;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cache.find_or_create("missing.dds:s", true, GL_SRGB_ALPHA), 0);
    }
    EXPECT_EQ(log_count("Bad file: failed do locate texture file \"missing\""), 2);
    // Only the null entry is there; the failures took no slot, so the first success below gets
    // handle 1.
    EXPECT_EQ(cache.size(), 1u);
    write_file("missing.tex", tiny_rgba);
    EXPECT_EQ(cache.find_or_create("missing", true, GL_SRGB_ALPHA), 1);
    std::filesystem::create_directories("folder.dds");
    EXPECT_EQ(cache.find_or_create("folder", true, GL_SRGB_ALPHA), 0) << "a folder is no texture file";
}

TEST_F(TextureCache, AFailedLoadKeepsItsHandleAndNameZero) {
    write_file("broken.tga", "short");
    texture_cache cache;
    const texture_handle broken = cache.find_or_create("broken", true, GL_SRGB_ALPHA);
    ASSERT_NE(broken, 0);
    EXPECT_EQ(cache.record(broken)->data_state, texture_data_state::failed);
    // Name 0 marks the failed load, where a released texture carries texture_no_gl_name, and
    // create_gl_object returns false for it.
    EXPECT_EQ(cache.record(broken)->gl_name, 0u);
    EXPECT_FALSE(cache.record(broken)->create_gl_object());
    EXPECT_EQ(log_count("Bad texture: failed to load texture \"broken.tga\""), 1);
    EXPECT_EQ(cache.find_or_create("broken", true, GL_SRGB_ALPHA), broken);
    EXPECT_EQ(log_count("Bad texture: failed to load texture"), 1) << "not loaded again";
}

TEST_F(TextureCache, TheMemorySummaryCountsEveryEntry) {
    texture_cache cache;
    EXPECT_EQ(cache.memory_summary(), "; textures: 0 (0.00 mb) in vram, 0 (0.00 mb) total");
    // 256 x 256 x 4 bytes: 256 kB.
    write_file("wall.tex", tex_file("RGBA", 256, 256, std::string(256 * 256 * 4, '\x33')));
    // 512 x 512 x 3 bytes are 768 kB, which with the 256 kB above makes exactly 1.00 mb; nothing
    // is in vram because nothing was bound.
    write_file("roof.tex", tex_file("RGB ", 512, 512, std::string(512 * 512 * 3, '\x33')));
    cache.find_or_create("wall", true, GL_SRGB_ALPHA);
    cache.find_or_create("roof", true, GL_SRGB_ALPHA);
    EXPECT_EQ(cache.memory_summary(), "; textures: 0 (0.00 mb) in vram, 2 (1.00 mb) total");
}

TEST_F(TextureCache, TheSweepWalksSixtyEntriesAStep) {
    texture_cache cache;
    for (int i = 1; i < 130; ++i) {
        cache.find_or_create("make:n" + std::to_string(i), true, GL_SRGB_ALPHA);
    }
    ASSERT_EQ(cache.size(), 130u);
    std::vector<int> cursors;
    for (int step = 0; step < 4; ++step) {
        // Read before each step: 129 made textures and the null entry are 130, so the third step
        // covers 120 to 129 and wraps to 0.
        cursors.push_back(cache.idle.cursor);
        cache.release_unused();
    }
    EXPECT_EQ(cursors, (std::vector<int>{0, 60, 120, 0}));
}

TEST_F(TextureCache, HandlesFromElsewhereGiveTheNullTexture) {
    texture_cache cache;
    // entry returns a reference and falls back to the null texture, while record returns a pointer
    // and can answer nullptr.
    EXPECT_EQ(&cache.entry(7), &cache.entry(0));
    EXPECT_EQ(cache.record(7), nullptr);
    EXPECT_EQ(cache.record(-1), nullptr);
    EXPECT_EQ(cache.record(0)->data_state, texture_data_state::none);
}

} // namespace
} // namespace vk38::test
