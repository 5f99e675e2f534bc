/*
 * Runs an external converter on one small generated picture and checks that the texture loaders
 * turn its TGA, BMP, PNG and DDS output into the expected format and data. The fixture writes the
 * picture twice, as PPM without alpha and as PAM with it, and each test converts those sources,
 * loads the results by name and type, and compares them. For the uncompressed formats the
 * comparison is with bytes computed from the same pixel formula, bottom row first; for DDS, only
 * format, dimensions, levels and sizes are checked, since block compression loses exact colours.
 */
#include "tests/model/texture_test_support.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>

namespace vk38::test {
namespace {

// Files written by ImageMagick (tools/install-deps installs it) from a picture
// made here, so the loaders meet the layouts another program writes.
class TextureTool : public TextureTest {
protected:
    // A skip in here returns before the sources are written, and GoogleTest then doesn't run the
    // test body.
    void SetUp() override {
        TextureTest::SetUp();
        if (!std::filesystem::exists(convert_tool)) {
            GTEST_SKIP() << "ImageMagick's convert is missing; tools/install-deps installs it";
        }
        // 4 x 3 pixels, top row first as PPM and PAM store them; pixel i has the
        // colour (3i, 3i + 1, 3i + 2) and alpha 200 - 10i.
        std::string ppm = "P6\n4 3\n255\n";
        std::string pam = "P7\nWIDTH 4\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (int i = 0; i < 12; ++i) {
            for (int c = 0; c < 3; ++c) {
                ppm.push_back(static_cast<char>(3 * i + c));
                pam.push_back(static_cast<char>(3 * i + c));
            }
            // Alpha runs from 200 down to 90, so no pixel is opaque and a loader that fills in 255
            // can't pass.
            pam.push_back(static_cast<char>(200 - 10 * i));
        }
        write_file("source.ppm", ppm);
        write_file("source.pam", pam);
    }

    // The command goes through the shell and its file names are relative to the working directory.
    // A failed assertion leaves only this helper; the calling test goes on and fails again when it
    // reads the file.
    static void convert(const std::string &arguments) {
        const std::string command = std::string(convert_tool) + " " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The picture bottom row first, in the given channel order ("bgr", "bgra", "rgb", "rgba").
    static std::vector<std::uint8_t> expected(std::string_view order, std::uint8_t missing_alpha = 255) {
        std::vector<std::uint8_t> out;
        // Starts at the last source row, so the first pixel is i = 8: "bgr" begins with 26, 25,
        // 24.
        for (int row = 2; row >= 0; --row) {
            for (int x = 0; x < 4; ++x) {
                const int i = row * 4 + x;
                for (const char channel : order) {
                    switch (channel) {
                    case 'r': out.push_back(static_cast<std::uint8_t>(3 * i)); break;
                    case 'g': out.push_back(static_cast<std::uint8_t>(3 * i + 1)); break;
                    case 'b': out.push_back(static_cast<std::uint8_t>(3 * i + 2)); break;
                    // A missing_alpha of 0 selects the alpha of source.pam, 200 - 10i; another
                    // value is written for each pixel as it stands.
                    default: out.push_back(missing_alpha == 0 ? static_cast<std::uint8_t>(200 - 10 * i) : missing_alpha);
                    }
                }
            }
        }
        return out;
    }

    static constexpr const char *convert_tool = "/usr/bin/convert";
};

TEST_F(TextureTool, TgaFilesPlainAndRunLength) {
    // The orientation is named: without it ImageMagick stores the rows top first
    // under a header that says bottom first. -flip stores them bottom first.
    convert("source.ppm -orient top-left -compress None plain.tga");
    convert("source.ppm -flip -orient bottom-left -compress RLE packed.tga");
    convert("source.pam -orient top-left -compress RLE alpha.tga");
    // Byte 17 is the TGA descriptor, whose bit 0x20 means top row first. Checking it proves that
    // the two files really differ in row order, though both must load to the same data.
    ASSERT_EQ(read_file("plain.tga")[17] & 0x20, 0x20);
    ASSERT_EQ(read_file("packed.tga")[17] & 0x20, 0);
    for (const char *name : {"plain", "packed"}) {
        const texture_object texture = loaded(name, ".tga");
        ASSERT_EQ(texture.data_state, texture_data_state::good) << name;
        EXPECT_EQ(texture.components, static_cast<std::uint32_t>(GL_RGB)) << name;
        // The format is GL_RGB, yet the data has four bytes a pixel with alpha filled in as 255.
        EXPECT_EQ(texture.data, expected("bgra")) << name;
    }
    const texture_object alpha = loaded("alpha", ".tga");
    ASSERT_EQ(alpha.data_state, texture_data_state::good);
    EXPECT_EQ(alpha.components, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(alpha.data, expected("bgra", 0));
}

TEST_F(TextureTool, BmpFilesWithBothHeaderSizes) {
    convert("source.ppm BMP3:small.bmp");
    convert("source.ppm BMP:large.bmp");
    // Byte 10 begins the offset of the pixels: 14 + 40 = 54 for the short info header, 14 + 124 =
    // 138 for the long one. The cast below is needed because 138 is negative in a signed char.
    ASSERT_EQ(read_file("small.bmp")[10], 54);
    ASSERT_EQ(static_cast<unsigned char>(read_file("large.bmp")[10]), 138u);
    for (const char *name : {"small", "large"}) {
        const texture_object texture = loaded(name, ".bmp");
        ASSERT_EQ(texture.data_state, texture_data_state::good) << name;
        EXPECT_EQ(texture.data_format, static_cast<std::uint32_t>(GL_BGR)) << name;
        EXPECT_EQ(texture.data, expected("bgr")) << name;
    }
}

TEST_F(TextureTool, PngFilesWithAndWithoutAlpha) {
    // The PNG24 and PNG32 prefixes fix the channel layout; otherwise ImageMagick may choose a
    // palette for so few colours.
    convert("source.ppm PNG24:opaque.png");
    convert("source.pam PNG32:clear.png");
    const texture_object opaque = loaded("opaque", ".png");
    ASSERT_EQ(opaque.data_state, texture_data_state::good);
    EXPECT_EQ(opaque.components, static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(opaque.data, expected("rgb"));
    const texture_object clear = loaded("clear", ".png");
    ASSERT_EQ(clear.data_state, texture_data_state::good);
    EXPECT_EQ(clear.components, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(clear.data, expected("rgba", 0));
}

TEST_F(TextureTool, DdsFilesWithAndWithoutMipmaps) {
    convert("source.ppm -define dds:compression=dxt1 -define dds:mipmaps=0 single.dds");
    // The "!" forces 16 x 16 despite the 4:3 picture, which gives a chain of 16, 8, 4, 2 and 1
    // pixels: five levels.
    convert("source.pam -resize 16x16! -define dds:compression=dxt5 chain.dds");
    const texture_object single = loaded("single", ".dds");
    ASSERT_EQ(single.data_state, texture_data_state::good);
    EXPECT_EQ(single.data_format, static_cast<std::uint32_t>(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    EXPECT_EQ(single.width, 4);
    EXPECT_EQ(single.height, 3);
    EXPECT_EQ(single.levels, 1);
    // Height 3 rounds up to one 4 x 4 block, and a DXT1 block takes 8 bytes.
    EXPECT_EQ(single.data.size(), 8u);
    const texture_object chain = loaded("chain", ".dds");
    ASSERT_EQ(chain.data_state, texture_data_state::good);
    EXPECT_EQ(chain.data_format, static_cast<std::uint32_t>(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    EXPECT_EQ(chain.levels, 5);
    // Blocks per level times 16 bytes: 16 x 16 pixels make 16 blocks, 8 x 8 make 4, and the three
    // smaller levels take one each, 368 bytes in all.
    EXPECT_EQ(chain.data.size(), (16u + 4 + 1 + 1 + 1) * 16);
    EXPECT_EQ(log_count("Bad texture"), 0);
}

} // namespace
} // namespace vk38::test
