/*
 * Pins down how shader text is prepared before it reaches the GL compiler: include expansion, the
 * #texture and #param directives, the prelude, the shared GLSL block and the refusal of bad file
 * names. The preprocessor is fed from in-memory maps through a reader callback, so its cases touch
 * no disk. Its result is compared as whole text plus an ordered message list, while the tables it
 * builds are checked field by field. The last fixture does use real files in a temporary
 * directory, and expects the gl::shader constructor to throw.
 */
#include "render/gl_shader.h"
#include "render/shader_source.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One run of the preprocessor: source is the text of fx.frag, files maps include names to their
// contents, and expected_text is what must be left after expansion and removal of directives.
struct preprocess_case {
    const char *label;
    std::string source;
    std::map<std::string, std::string> files;
    std::string expected_text;
    std::vector<std::string> messages; // after "bad shader: fx.frag: "
};

class Preprocess : public ::testing::TestWithParam<preprocess_case> {};

// Gives the preprocessor a reader that looks names up in the case's map and answers nullopt for an
// unknown one, which stands for a file that cannot be read. The short "COMMON;" makes the place
// where <common> was expanded easy to spot.
gl::preprocessed_shader run(const preprocess_case &c) {
    const gl::include_reader reader = [&c](const std::string &name) -> std::optional<std::string> {
        const auto found = c.files.find(name);
        return found != c.files.end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
    return gl::preprocess_shader("fx.frag", c.source, "COMMON;", reader);
}

TEST_P(Preprocess, GivesTheTextAndMessages) {
    const preprocess_case &c = GetParam();
    const gl::preprocessed_shader out = run(c);
    EXPECT_EQ(out.text, c.expected_text);
    std::vector<std::string> expected;
    for (const std::string &message : c.messages) {
        expected.push_back("bad shader: fx.frag: " + message);
    }
    EXPECT_EQ(out.messages, expected);
}

// Bad directives are still cut from the text and only add a message, whereas an unclosed one
// stays. In the self include case 32 levels each leave a '+', and the next include is dropped with
// one message. Offset 3 with size 2 is refused because it would end at 5, past the four
// components. The size 99999999999 does not wrap but is reported as 4294967295, the largest 32-bit
// value. In the final case the texture message comes first although #param stands first in the
// text, so messages are grouped by kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preprocess,
    ::testing::Values(
        preprocess_case{"common", "a #include <common> b", {}, "a COMMON; b", {}},
        preprocess_case{"nested", "x #include <one.glsl> y",
                        {{"one.glsl", "1[#include <two.glsl>]"}, {"two.glsl", "2 #include <common>"}},
                        "x 1[2 COMMON;] y", {}},
        preprocess_case{"twice", "#include <one.glsl>#include <one.glsl>", {{"one.glsl", "o"}}, "oo", {}},
        preprocess_case{"missing file is removed silently", "a#include <gone.glsl>b", {}, "ab", {}},
        preprocess_case{"include without its closing bracket stays", "a #include <one.glsl b", {{"one.glsl", "o"}},
                        "a #include <one.glsl b", {}},
        preprocess_case{"self include stops at the depth limit", "s #include <self.glsl> e",
                        {{"self.glsl", "+#include <self.glsl>"}}, "s " + std::string(32, '+') + " e",
                        {"include nesting too deep"}},
        preprocess_case{"texture accepted and removed", "uniform sampler2D diffuse;#texture (diffuse, 0, sRGB_A)\n",
                        {}, "uniform sampler2D diffuse;\n", {}},
        preprocess_case{"texture binding 8", "#texture (diffuse, 8, RGB)", {}, "", {"invalid texture binding: 8"}},
        preprocess_case{"texture with two fields", "#texture (diffuse, 0)", {}, "",
                        {"invalid argument count to #texture"}},
        preprocess_case{"texture with four fields", "#texture (diffuse, 0, RGB, 1)", {}, "",
                        {"invalid argument count to #texture"}},
        preprocess_case{"texture without a name", "#texture ( , 1, RGB)", {}, "", {"empty name"}},
        preprocess_case{"texture with unknown components", "#texture (diffuse, 1, XYZ)", {}, "",
                        {"unknown components: XYZ"}},
        preprocess_case{"unclosed texture ends processing", "#texture (a, 0, R) #texture (b, 1, R #texture (c, 2, R",
                        {}, " #texture (b, 1, R #texture (c, 2, R", {}},
        preprocess_case{"directive from an included file", "#include <t.glsl>;", {{"t.glsl", "#texture (n, 9, R)"}},
                        ";", {"invalid texture binding: 9"}},
        preprocess_case{"param size past the vector", "#param (color, 0, 3, 2, one)", {}, "", {"invalid size: 2"}},
        preprocess_case{"param index 3", "#param (color, 3, 0, 1, one)", {}, "", {"invalid param binding: 3"}},
        preprocess_case{"param offset 4", "#param (color, 0, 4, 0, one)", {}, "", {"invalid offset: 4"}},
        preprocess_case{"param count", "#param (color, 0, 0, 4)", {}, "", {"invalid argument count to #param"}},
        preprocess_case{"param without a name", "#param (, 0, 0, 4, one)", {}, "", {"empty name"}},
        preprocess_case{"param with unknown default", "#param (glow, 1, 0, 1, bright)", {}, "",
                        {"unknown param default: bright"}},
        preprocess_case{"param size too large for 32 bits", "#param (glow, 0, 0, 99999999999, one)", {}, "",
                        {"invalid size: 4294967295"}},
        preprocess_case{"every kind reports in order", "#param (p, 5, 0, 1, one)#texture (t, 8, R)", {}, "",
                        {"invalid texture binding: 8", "invalid param binding: 5"}}),
    [](const ::testing::TestParamInfo<preprocess_case> &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "texture binding 8"
        // becomes texture_binding_8. Labels must still differ after this replacement, since
        // duplicate names are rejected. The cast is needed because std::isalnum is undefined for
        // negative char values.
        std::string name;
        for (const char *c = info.param.label; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

// The texture and param tables are separate, so both can hold a "diffuse". Each table gets three
// directives but ends with two entries, because the repeated name is ignored and keeps its first
// values. A directive with an unknown keyword still makes an entry, filled with a fallback:
// GL_SRGB_ALPHA for components, nan for a param default.
TEST(PreprocessTables, EntriesCarryTheirFieldsAndTheFirstDeclarationWins) {
    const gl::preprocessed_shader out = gl::preprocess_shader(
        "fx.frag",
        "#texture (diffuse, 0, sRGB_A) #texture (diffuse, 3, R) #texture (normals, 1, XYZ)"
        "#param (diffuse, 0, 0, 4, diffuse) #param (diffuse, 1, 0, 1, one) #param (glow, 2, 1, 3, bright)",
        "", [](const std::string &) { return std::nullopt; });
    ASSERT_EQ(out.textures.size(), 2u);
    EXPECT_EQ(out.textures.at("diffuse").binding, 0u);
    EXPECT_EQ(out.textures.at("diffuse").components, static_cast<GLenum>(GL_SRGB_ALPHA));
    EXPECT_EQ(out.textures.at("normals").binding, 1u);
    EXPECT_EQ(out.textures.at("normals").components, static_cast<GLenum>(GL_SRGB_ALPHA)) << "unknown components";
    ASSERT_EQ(out.params.size(), 2u);
    const gl::param_entry diffuse = out.params.at("diffuse");
    EXPECT_EQ(diffuse.index, 0u);
    EXPECT_EQ(diffuse.offset, 0u);
    EXPECT_EQ(diffuse.size, 4u);
    EXPECT_EQ(diffuse.fallback, gl::param_default::diffuse);
    const gl::param_entry glow = out.params.at("glow");
    EXPECT_EQ(glow.index, 2u);
    EXPECT_EQ(glow.offset, 1u);
    // Offset 1 with size 3 ends exactly at 4, the largest extent that fits.
    EXPECT_EQ(glow.size, 3u);
    EXPECT_EQ(glow.fallback, gl::param_default::nan) << "unknown default";
}

TEST(PreprocessTables, KeywordTablesHoldEveryWord) {
    EXPECT_EQ(gl::components_by_name().at("R"), static_cast<GLenum>(GL_RED));
    EXPECT_EQ(gl::components_by_name().at("RG"), static_cast<GLenum>(GL_RG));
    EXPECT_EQ(gl::components_by_name().at("RGB"), static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(gl::components_by_name().at("RGBA"), static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(gl::components_by_name().at("sRGB"), static_cast<GLenum>(GL_SRGB));
    EXPECT_EQ(gl::components_by_name().at("sRGB_A"), static_cast<GLenum>(GL_SRGB_ALPHA));
    const std::vector<std::string> defaults{"required", "nan", "zero", "one", "ambient", "diffuse", "specular"};
    // The position in this list must equal the enum value, from required at 0 to specular at 6, so
    // reordering the enum breaks the test. A word absent from the table makes at() throw, which
    // also fails it.
    for (unsigned i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned>(gl::defaults_by_name().at(defaults[i])), i) << defaults[i];
    }
}

// The expected string is the complete assembled source, so a changed line break or order fails as
// well.
struct prelude_case {
    bool gles;
    bool gamma;
    std::string expected;
};

class Prelude : public ::testing::TestWithParam<prelude_case> {};

TEST_P(Prelude, PutsVersionPrecisionAndGammaInFront) {
    EXPECT_EQ(gl::assemble_shader_source("body", GetParam().gles, GetParam().gamma), GetParam().expected);
}

// All four combinations of dialect and gamma. The #version line has to lead because GLSL allows
// only comments and white space before it, and the precision lines appear for OpenGL ES alone.
// With gamma on, FBOUT raises the colour to 1 / 2.2, so 0.5 becomes about 0.73, and leaves alpha
// as it is.
INSTANTIATE_TEST_SUITE_P(
    Settings, Prelude,
    ::testing::Values(
        prelude_case{false, false, "#version 330 core\nvec4 FBOUT(vec4 x) { return x; }\nbody"},
        prelude_case{true, false,
                     "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n"
                     "vec4 FBOUT(vec4 x) { return x; }\nbody"},
        prelude_case{false, true,
                     "#version 330 core\nvec4 FBOUT(vec4 x) { return vec4(pow(x.rgb, vec3(1.0 / 2.2)), x.a); }\nbody"},
        prelude_case{true, true,
                     "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n"
                     "vec4 FBOUT(vec4 x) { return vec4(pow(x.rgb, vec3(1.0 / 2.2)), x.a); }\nbody"}));

TEST(GlslCommon, WritesTheSwitchesFromTheSettings) {
    reset_global_config();
    Global.shadow_maps_enabled = false;
    Global.skip_pipeline = true;
    Global.use_gles = true;
    gl::build_glsl_common();
    const std::string &common = gl::glsl_common;
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    // skip_pipeline switches POSTFX_ENABLED to 0, while the two switches left at their reset
    // values come out as 1.
    EXPECT_EQ(common.rfind("#define SHADOWMAP_ENABLED 0\n#define ENVMAP_ENABLED 1\n#define MOTIONBLUR_ENABLED 1\n"
                           "#define POSTFX_ENABLED 0\n#define USE_GLES 1\n"
                           "const uint MAX_LIGHTS = 8U;\nconst uint MAX_PARAMS = 3U;\n",
                           0),
              0u);
    for (const char *declaration : {"uniform light_ubo", "uniform model_ubo", "uniform scene_ubo", "struct light_s",
                                    "const uint LIGHT_DIR = 2U;"}) {
        EXPECT_NE(common.find(declaration), std::string::npos) << declaration;
    }
    // Building again must replace the old text, not append to it: the new block has to start at
    // position 0 with the shadow switch back at 1. The reset also keeps the changed settings from
    // leaking into later tests.
    reset_global_config();
    gl::build_glsl_common();
    EXPECT_EQ(gl::glsl_common.find("#define SHADOWMAP_ENABLED 1\n"), 0u);
}

// These fail before any GL call, so they need no context.
class ShaderFile : public vk38::test::TempDirTest {
protected:
    // inside.frag is a readable shader placed beside the shaders folder, so a name that escapes
    // the folder would find a real file and the refusal could not be mistaken for a missing one.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        write_file("shaders/empty.frag", "");
        write_file("shaders/shape.geom", "void main() {}");
        write_file("inside.frag", "void main() {}");
    }
};

// Covers a missing file, an empty one, climbing out with "..", the same hidden behind a subfolder,
// an absolute path, a backslash form and an empty name. Each must give the same message with the
// name exactly as passed in.
TEST_F(ShaderFile, RefusesNamesItCannotOrMayNotRead) {
    const std::string absolute = (dir / "inside.frag").string();
    for (const std::string name :
         {std::string("gone.frag"), std::string("empty.frag"), std::string("../inside.frag"),
          std::string("sub/../../inside.frag"), absolute, std::string("..\\inside.frag"), std::string("")}) {
        try {
            gl::shader compiled(name);
            // Reached only when the constructor did not throw. An exception of another type is not
            // caught below and fails the test too.
            ADD_FAILURE() << name << " was read";
        } catch (const gl::shader_exception &error) {
            EXPECT_EQ(std::string(error.what()), "cannot read shader: " + name);
        }
    }
}

// shape.geom exists and has content, so the ending is what is refused, and with a different
// message from that of an unreadable file.
TEST_F(ShaderFile, RefusesAnUnknownEnding) {
    try {
        gl::shader compiled("shape.geom");
        ADD_FAILURE() << "compiled";
    } catch (const gl::shader_exception &error) {
        EXPECT_EQ(std::string(error.what()), "unknown shader shape.geom");
    }
}

} // namespace
