/*
 * Tests how material files are read, resolved against shaders and textures, and cached by the
 * renderer. The fixture fills a scratch data directory with the project's shaders, a probe shader
 * with every kind of default, a broken shader and small textures. Most tests write a material
 * through make, which loads it by name, then check the resulting record and the messages in the
 * log. Global settings, the log and the renderer are shared state, so the fixture resets them
 * before and after each test. Season and weather must be set before a material is loaded, since
 * they decide which blocks are read.
 */
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "model/material_cache.h"
#include "render/gl_shader.h"
#include "render/renderer.h"
#include "tests/support/gl_test_support.h"

#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vk38::test {
namespace {

// The explicit lengths are needed because the data contains zero bytes, at which a plain C string
// would end.
const std::string opaque_pixel("RGB \1\0\0\0\1\0\0\0\x60\x60\x60", 15);
const std::string alpha_pixel("RGBA\1\0\0\0\1\0\0\0\x60\x60\x60\x80", 16);

// Materials made against the project's shaders in a real GL context.
class Material : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A return from the base SetUp does not stop this one, so without the check the GL calls
        // below would run after a skip or a fatal failure.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        reset_global_config();
        reset_log_state();
        GfxRenderer.reset();
        gl::build_glsl_common();
        // Copied into the test's own directory, so the default shaders are found next to the ones
        // written here.
        for (const char *shader :
             {"vertex.vert", "lighting.glsl", "mat_default_0.frag", "mat_default_1.frag", "mat_default_2.frag"}) {
            std::ifstream in(source_dir() / "data/shaders" / shader);
            std::stringstream text;
            text << in.rdbuf();
            write_file(std::string("shaders/") + shader, text.str());
        }
        // Every parameter default, a named parameter and a texture declared linear.
        write_file("shaders/mat_probe.frag", R"(#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;
#texture (normalmap, 2, RGBA)
uniform sampler2D normalmap;
#param (tint, 0, 2, 1, required)
#param (gloss, 1, 0, 2, one)
#param (wear, 1, 2, 1, zero)
#param (dust, 1, 3, 1, nan)
#param (paint, 2, 0, 3, diffuse)
out vec4 out_color;
void main()
{
	out_color = FBOUT(texture(diffuse, vec2(0.0)) * texture(normalmap, vec2(0.0)) + param[0] + param[1] + param[2]);
}
)");
        write_file("shaders/mat_broken.frag", "void main() { nonsense }\n");
        // These have no material file; tests use them as textures or let the renderer make a
        // material straight from the texture.
        for (const char *name : {"a", "b", "c", "gravel"}) {
            write_file(std::string(name) + ".tex", opaque_pixel);
        }
        write_file("glass.tex", alpha_pixel);
    }

    void TearDown() override {
        GfxRenderer.reset(); // programs go while their context is current
        reset_log_state();
        reset_global_config();
        GlTest::TearDown();
    }

    // Leaves the handle in the fixture, so a test can tell a failed load, where it is 0, from a
    // real one. The returned record is then the one kept for handle 0.
    const material_def &make(const std::string &name, const std::string &text) {
        write_file(name + ".mat", text);
        handle = GfxRenderer.material_by_name(name, true);
        return GfxRenderer.material_record(handle);
    }

    // Counts lines, not occurrences, and matches any part of a line. The log is reset in SetUp, so
    // messages of other tests do not count.
    static int log_count(std::string_view text) {
        int count = 0;
        for (const std::string &line : recent_log_lines()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    texture_handle texture(const std::string &name) { return GfxRenderer.texture_by_name(name, false, GL_SRGB_ALPHA); }

    material_handle handle = 0;
};

struct default_case {
    const char *text;
    const char *shader;
    int units; // textures set
};

// Each case runs as a test of its own with a fresh renderer, so all of them can use the material
// name wall.
class MaterialDefaults : public Material, public ::testing::WithParamInterface<default_case> {};

TEST_P(MaterialDefaults, TheTextureCountChoosesTheDefaultShader) {
    const material_def &m = make("wall", GetParam().text);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(m.name, "wall");
    EXPECT_EQ(log_count(std::string("bad material: wall: shader not specified, assuming \"") + GetParam().shader +
                        "\""),
              1);
    EXPECT_EQ(m.shader, GfxRenderer.material_program(std::string(GetParam().shader).substr(0, 9)));
    // Units fill from 0 without gaps: with two textures, units 0 and 1 are set and 2 to 7 stay 0.
    for (int unit = 0; unit < 8; ++unit) {
        EXPECT_EQ(m.textures[static_cast<std::size_t>(unit)] != 0, unit < GetParam().units) << unit;
    }
    EXPECT_FALSE(m.parse) << "the parse block is released";
}

INSTANTIATE_TEST_SUITE_P(Units, MaterialDefaults,
                         ::testing::Values(default_case{"opacity: 1\n", "default_0", 0},
                                           default_case{"texture1: a\n", "default_1", 1},
                                           default_case{"texture1: a\ntexture2: b\n", "default_2", 2}));

// There is a default shader for up to two textures only. The third leaves the material without a
// shader and without the message about an assumed one, yet the parse block must still be released.
TEST_F(Material, ThreeTexturesWithoutShaderKeepNoShaderAndNoParseBlock) {
    const material_def &m = make("triple", "texture1: a\ntexture2: b\ntexture3: c\n");
    EXPECT_FALSE(m.shader);
    EXPECT_FALSE(m.parse);
    EXPECT_EQ(log_count("shader not specified"), 0);
}

TEST_F(Material, BindingsByUnitAndByNameAndTheirErrors) {
    // The probe shader puts diffuse on unit 0 and normalmap on unit 2, and tint on component 2 of
    // slot 0. Numbers in the file count from 1, so texture9 means unit 8, one past the last, and
    // param2 means slot 1.
    const material_def &m = make("probe", "shader: probe\n"
                                          "texture_diffuse: a\ntexture_normalmap: b\ntexture_bump: c\n"
                                          "texture9: a\ntexture0: a\ntexture: a\ntexture_: a\n"
                                          "param_tint: 0.5\nparam2: 1 0 0 1\nparam7: 1\nparam_shine: 1\nparam_: 1\n");
    EXPECT_EQ(m.textures[0], texture("a"));
    EXPECT_EQ(m.textures[2], texture("b"));
    EXPECT_EQ(m.textures[1], 0);
    EXPECT_EQ(log_count("bad material: probe: unknown texture binding: bump"), 1);
    EXPECT_EQ(log_count("bad material: probe: invalid texture binding: 8"), 1);
    // Zero minus one wraps in unsigned 32-bit arithmetic. A missing number reads as zero, so both
    // lines give the same message.
    EXPECT_EQ(log_count("bad material: probe: invalid texture binding: 4294967295"), 2) << "texture0: and texture:";
    EXPECT_EQ(log_count("bad material: probe: unrecognized texture binding: _:"), 1);
    EXPECT_EQ(log_count("bad material: probe: invalid param binding: 6"), 1);
    EXPECT_EQ(log_count("bad material: probe: unknown param binding: shine"), 1);
    EXPECT_EQ(log_count("bad material: probe: unrecognized param binding: _:"), 1);

    // No parameter of the shader covers this component and the file does not set it, so it keeps
    // the NaN that marks an unset value.
    EXPECT_TRUE(std::isnan(m.parameters[0].x));
    EXPECT_EQ(m.parameters[0].z, 0.5f) << "tint is component 2 of slot 0";
    EXPECT_EQ(m.parameters[1], glm::vec4(1, 0, 0, 1)) << "param2: sets the whole slot, so no defaults apply";
    EXPECT_EQ(log_count("unspecified required param"), 0);
    EXPECT_EQ(log_count("missing texture"), 0);
    // The shader's declaration decides the format: normalmap is declared RGBA and diffuse sRGB_A.
    // The texture helper passes GL_SRGB_ALPHA in both calls, which does not change a texture
    // already loaded.
    EXPECT_EQ(GfxRenderer.texture_record(texture("b")).format_hint, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(GfxRenderer.texture_record(texture("a")).format_hint, static_cast<std::uint32_t>(GL_SRGB_ALPHA));
}

// The file sets no parameter, so the four defaults of the probe shader show: gloss fills x and y
// of slot 1 with one, wear sets z to zero, dust leaves w as NaN, and the required tint is reported
// and stays NaN.
TEST_F(Material, ShaderDefaultsFillWhatTheMaterialLeavesUnset) {
    const material_def &m = make("bare", "shader: probe\ntexture1: a\n");
    EXPECT_EQ(log_count("bad material: bare: unspecified required param: tint"), 1);
    EXPECT_EQ(log_count("bad material: bare: missing texture: normalmap"), 1);
    EXPECT_TRUE(std::isnan(m.parameters[0].z));
    EXPECT_EQ(m.parameters[1].x, 1.0f);
    EXPECT_EQ(m.parameters[1].y, 1.0f);
    EXPECT_EQ(m.parameters[1].z, 0.0f);
    EXPECT_TRUE(std::isnan(m.parameters[1].w)) << "nan stays";
    // Paint takes its default from a colour and not from a number, so it is recorded as a binding
    // with the slot, offset and size from its declaration.
    ASSERT_EQ(m.parameter_bindings.size(), 1u);
    EXPECT_EQ(m.parameter_bindings[0].slot, 2);
    EXPECT_EQ(m.parameter_bindings[0].offset, 0);
    EXPECT_EQ(m.parameter_bindings[0].size, 3);
    EXPECT_EQ(m.parameter_bindings[0].source, 5);
}

TEST_F(Material, ValuesAndPriorities) {
    Global.season = "winter:";
    Global.weather = "rain:";
    // Every value carries the priority of the block it stands in: 0 at the top level, 1 in the
    // season block, more in the weather block and 3 in both. A lower priority never replaces a
    // higher one, so c from the first line outlasts both a and b.
    const material_def &m = make("layered", "rain: { texture1: c }\n"
                                            "shader: default_1\nshader: broken\n"
                                            "texture1: a\nopacity: 0.25\nopacity: 0.75\n"
                                            "winter: { texture1: b shader: default_2 selfillum: 0.5 }\n"
                                            "param1: 0.5 0.5\nsize: 1 2\nsize: 3 4\n"
                                            "rain: { winter: { opacity: 1 } }\n");
    EXPECT_EQ(m.textures[0], texture("c")) << "the weather's binding wins whatever the order";
    EXPECT_EQ(m.shader, GfxRenderer.material_program("default_2")) << "the season's shader replaces the first";
    EXPECT_EQ(m.shader_priority, 1);
    // Reading the broken shader would have logged an error, so the silence proves that it was
    // never compiled.
    EXPECT_EQ(log_count("invalid shader"), 0) << "an equal priority reads no second shader";
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.opacity_priority, 3) << "a season block in a weather block";
    EXPECT_EQ(m.selfillum, 0.5f);
    // Two numbers were given, and the remaining components become zero, not NaN.
    EXPECT_EQ(m.parameters[0], glm::vec4(0.5f, 0.5f, 0.0f, 0.0f));
    // Size works the other way round from shader: the later of two equal lines wins.
    EXPECT_EQ(m.size[0], 3.0f);
    EXPECT_EQ(m.size[1], 4.0f);
}

TEST_F(Material, BlocksThatDoNotApplyAreSkippedByDepth) {
    Global.weather = "cloudy:";
    Global.season = "summer:";
    // The summer block inside snow matches the season but must be skipped with its parent, along
    // with the nested braces after it. Stopping at the first closing brace would let parts of the
    // block count as top-level lines.
    const material_def &m = make("skipped", "snow: { texture1: b summer: { opacity: 0 } other: { x: { } } }\n"
                                            "texture1: a\nopacity: 0.3\n}\nopacity: 0.9\n");
    EXPECT_EQ(m.textures[0], texture("a"));
    EXPECT_EQ(m.opacity, 0.3f) << "a top-level } ends the file";
    EXPECT_EQ(m.shader, GfxRenderer.material_program("default_1"));
}

TEST_F(Material, AFailingShaderIsLoggedAndTheMaterialKept) {
    // Two separate errors in one file: neither may stop the reading, so the texture after the bad
    // shader still counts towards the choice of default_1.
    const material_def &m = make("faulty", "shader: broken\ntexture1: a\nopacity: x\n");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(log_count("bad material: faulty: invalid shader: failed to compile mat_broken.frag"), 1);
    EXPECT_EQ(log_count("bad material: faulty: invalid opacity: x"), 1);
    // A value that is not a number leaves the opacity unset.
    EXPECT_TRUE(std::isnan(m.opacity));
    EXPECT_EQ(m.shader, GfxRenderer.material_program("default_1")) << "read on as if no shader was given";
}

TEST_F(Material, RandomAlternativesFollowTheSharedEngine) {
    write_file("pick.mat", "texture1: [ a b ]\n");
    std::set<texture_handle> seen;
    // The files are parsed directly, because the renderer would return its cached material and
    // never pick again. Reseeding before each of the two reads puts the engine in the same state
    // for both.
    for (unsigned seed = 0; seed < 16; ++seed) {
        Global.random_engine.seed(seed);
        material_def first;
        {
            cParser parser("pick.mat", cParser::buffer_FILE);
            ASSERT_TRUE(first.deserialize(parser, false));
        }
        Global.random_engine.seed(seed);
        material_def again;
        cParser parser("pick.mat", cParser::buffer_FILE);
        ASSERT_TRUE(again.deserialize(parser, false));
        // The parse block still exists here, since only loading through the renderer resolves and
        // releases it. The key is what follows the word texture in the file, colon included.
        const std::string name = first.parse->textures.at("1:").name;
        EXPECT_EQ(again.parse->textures.at("1:").name, name) << "the same seed picks the same";
        EXPECT_TRUE(name == "a" || name == "b") << name;
        // Stores a marker of 1 or 2 instead of a texture handle, as no texture is loaded here.
        seen.insert(name == "a" ? 1 : 2);
    }
    EXPECT_EQ(seen.size(), 2u) << "both alternatives come up";
}

TEST_F(Material, EmptyFilesAndAMissingTextureGiveNoMaterial) {
    make("empty", "");
    EXPECT_EQ(handle, 0);
    write_file("closed.tex", opaque_pixel);
    // The brace ends the file before anything is read, which makes it as empty as the one above,
    // although a texture of the same name exists.
    make("closed", "}\ntexture1: a\n");
    EXPECT_EQ(handle, 0) << "a found but empty file does not fall back to the texture";
    EXPECT_EQ(GfxRenderer.material_by_name("nowhere", true), 0);
    // One message for the whole test: only nowhere, which has no material file, gets as far as
    // looking for a texture.
    EXPECT_EQ(log_count("Bad file: failed do locate texture file"), 1);
}

TEST_F(Material, ATextureMaterialIsFoundUnderItsTexturesStoredName) {
    write_file("Planks.tex", opaque_pixel);
    const material_handle planks = GfxRenderer.material_by_name("Planks", true);
    ASSERT_NE(planks, 0);
    const material_def &m = GfxRenderer.material_record(planks);
    EXPECT_EQ(m.name, "Planks");
    EXPECT_EQ(m.textures[0], texture("Planks"));
    EXPECT_EQ(m.shader, GfxRenderer.material_program("default_1"));
    // The part from | on, the extension, the leading slash and the :s suffix are all dropped
    // before the lookup, so each spelling must give the same handle and not a second material.
    EXPECT_EQ(GfxRenderer.material_by_name("Planks|x", true), planks);
    EXPECT_EQ(GfxRenderer.material_by_name("Planks.dds", true), planks) << "found under the texture's stored name";
    EXPECT_EQ(GfxRenderer.material_by_name("/Planks:s", true), planks);
}

TEST_F(Material, OpacityRules) {
    write_file("flat.mat", "texture1: glass\nopacity: 0.6\n");
    const auto opacity = [&](const std::string &name) {
        return GfxRenderer.material_record(GfxRenderer.material_by_name(name, true)).effective_opacity();
    };
    // Without an opacity in the file the texture decides: 0 with alpha, 0.5 without. An explicit
    // value wins, as flat shows by using the same alpha texture and still giving 0.6.
    EXPECT_EQ(opacity("glass"), 0.0f) << "a texture with alpha";
    EXPECT_EQ(opacity("gravel"), 0.5f);
    EXPECT_EQ(opacity("flat"), 0.6f);
    EXPECT_EQ(GfxRenderer.material_record(0).effective_opacity(), 0.0f) << "no texture";
}

} // namespace
} // namespace vk38::test
