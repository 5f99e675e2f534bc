/*
 * Checks the image loaders on their own: a test writes a file, loads it through loaded() into a
 * texture_object and compares size, format, levels and pixel bytes, without a GL context. Damaged
 * or oversized files must end in the failed state with no data, except that a DDS chain cut short
 * may still load with its whole levels. The channel order is the one the loader names in
 * data_format, so the expected bytes differ from format to format. The size limit and the DDS row
 * order come from Global and have to be set before the load.
 */
#include "tests/model/texture_test_support.h"

#include "model/texture_dds.h"

#include <epoxy/gl.h>

#include <array>
#include <fstream>

namespace vk38::test {
namespace {

using TextureLoader = TextureTest;

// What a DDS code must load as; block is the bytes per 4 x 4 pixel block. DXT1 gets the RGBA
// compressed format but counts as GL_RGB, so it is not taken to have alpha.
struct dds_case {
    const char *code;
    GLenum format;
    GLenum components;
    int block;
};

TEST_F(TextureLoader, DdsFilesOfEachCodeLoadEveryLevel) {
    for (const dds_case &c : {dds_case{"DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGB, 8},
                              dds_case{"DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, 16},
                              dds_case{"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, 16}}) {
        const std::string file = dds_file(c.code, 16, 8, 5);
        write_file("chain.dds", file);
        const texture_object texture = loaded("chain", ".dds");
        ASSERT_EQ(texture.data_state, texture_data_state::good) << c.code;
        EXPECT_EQ(texture.data_format, c.format) << c.code;
        EXPECT_EQ(texture.components, c.components) << c.code;
        EXPECT_EQ(texture.has_alpha, c.components == GL_RGBA) << c.code;
        EXPECT_EQ(texture.width, 16);
        EXPECT_EQ(texture.height, 8);
        EXPECT_EQ(texture.levels, 5);
        // 4 x 2 blocks, 2 x 1, then three levels of one block.
        EXPECT_EQ(texture.data.size(), std::size_t(8 + 2 + 1 + 1 + 1) * c.block) << c.code;
        // The first 128 bytes are the magic word and the header; everything after them is kept in
        // file order.
        EXPECT_EQ(std::string(texture.data.begin(), texture.data.end()), file.substr(128)) << c.code;
    }
}

TEST_F(TextureLoader, DdsLevelsAboveTheSizeLimitAreSkipped) {
    Global.max_texture_size_px = 64;
    // Nine levels from 256 x 128 down to 1 x 1. Skipping 256 and 128 leaves 64 x 32 as the first
    // of seven.
    write_file("big.dds", dds_file("DXT1", 256, 128, 9));
    const texture_object texture = loaded("big", ".dds");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 32);
    EXPECT_EQ(texture.levels, 7);
    EXPECT_EQ(static_cast<int>(texture.data[0]), 3 * 16) << "the data starts with the third level";
    EXPECT_EQ(log_count("Texture pixelcount exceeds specified limits, skipping mipmap level"), 2);

    // With one level there is no smaller one to fall back on, so the limit refuses the file.
    write_file("flat.dds", dds_file("DXT1", 256, 128, 1));
    EXPECT_EQ(loaded("flat", ".dds").data_state, texture_data_state::failed);
    EXPECT_EQ(log_count("Texture \"flat\" has no mipmaps which can fit currently set texture pixelcount limits."), 1);
    EXPECT_EQ(log_count("Bad texture: failed to load texture \"flat.dds\""), 1);
}

TEST_F(TextureLoader, AnUnknownDdsCodeFailsWithTheGenericLineOnly) {
    write_file("ati.dds", dds_file("ATI2", 8, 8, 1));
    EXPECT_EQ(loaded("ati", ".dds").data_state, texture_data_state::failed);
    EXPECT_EQ(log_count("Bad texture: failed to load texture \"ati.dds\""), 1);
    EXPECT_EQ(log_count("Bad texture: file"), 0);
}

TEST_F(TextureLoader, ALevelCountOfZeroMeansOneLevel) {
    write_file("single.dds", dds_file("DXT5", 8, 8, 0));
    const texture_object texture = loaded("single", ".dds");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    EXPECT_EQ(texture.levels, 1);
    EXPECT_EQ(texture.data.size(), 4u * 16);
}

TEST_F(TextureLoader, AShortDdsChainKeepsItsWholeLevels) {
    // 16 x 16 DXT1: levels of 128, 32, 8, 8, 8 bytes; 170 bytes hold three whole levels.
    const std::string full = dds_file("DXT1", 16, 16, 5);
    write_file("short.dds", full.substr(0, 128 + 170));
    const texture_object texture = loaded("short", ".dds");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    EXPECT_EQ(texture.levels, 3);
    // 128 + 32 + 8; the two bytes left over belong to the fourth level and are dropped.
    EXPECT_EQ(texture.data.size(), 168u);
    EXPECT_EQ(log_count("holds 3 whole mip levels of the 5 it names"), 1);
}

TEST_F(TextureLoader, HostileDdsFilesAreRefusedWithoutReadingPastThem) {
    const std::string good = dds_file("DXT3", 16, 16, 5);
    struct hostile {
        const char *label;
        std::string bytes;
    };
    // The first level of good is 4 x 4 blocks of 16 bytes, 256 in all, so 255 is one short. The
    // huge sides aim at size arithmetic: in 32 bits (0xFFFFFFFF + 3) / 4 wraps to 0 blocks, which
    // a length check would let pass.
    std::vector<hostile> files{
        {"empty", ""},
        {"magic only", "DDS "},
        {"wrong magic", "DDX " + good.substr(4)},
        {"header cut", good.substr(0, 100)},
        {"header without data", good.substr(0, 128)},
        {"first level cut", good.substr(0, 128 + 255)},
        {"huge sides", dds_file("DXT1", 0xFFFFFFFFu, 0xFFFFFFFFu, 40, 64)},
        {"huge width", dds_file("DXT5", 0x80000000u, 4, 33, 1024)},
        {"zero width", dds_file("DXT1", 0, 16, 1, 64)},
        {"huge level count, one block", dds_file("DXT1", 4, 4, 0xFFFFFFFFu, 4)},
    };
    // The cuts fall on both sides of the first level's end. A cut at 351 leaves 223 bytes of data
    // and no whole level, while one at 388 leaves 260 and so one level.
    for (std::size_t cut = 129; cut < good.size(); cut += 37) {
        files.push_back({"cut", good.substr(0, cut)});
    }
    for (const hostile &file : files) {
        write_file("bad.dds", file.bytes);
        const texture_object texture = loaded("bad", ".dds");
        if (texture.data_state == texture_data_state::good) {
            // Only whole levels of a cut chain may load.
            std::uint64_t expected = 0;
            int w = texture.width;
            int h = texture.height;
            for (int level = 0; level < texture.levels; ++level) {
                // 16 bytes a block fits the DXT3 cuts; a DXT1 entry that loaded with any level
                // would miss this sum and show up.
                expected += dxt_level_bytes(w, h, 16);
                w = std::max(w / 2, 1);
                h = std::max(h / 2, 1);
            }
            EXPECT_EQ(texture.data.size(), expected) << file.label;
            EXPECT_LE(texture.data.size() + 128, file.bytes.size()) << file.label;
        } else {
            EXPECT_TRUE(texture.data.empty()) << file.label;
            EXPECT_EQ(texture.gl_name, 0u) << file.label;
        }
    }
    write_file("over.dds", dds_file("DXT1", 4, 4, 50));
    const texture_object over = loaded("over", ".dds");
    EXPECT_EQ(over.levels, 3) << "4 x 4, 2 x 2, 1 x 1 and no level below";
}

TEST_F(TextureLoader, DxtBlockFlipsReverseThePixelRows) {
    // A DXT1 block is two colours in four bytes, then one index byte per pixel row, so only the
    // last four bytes turn round.
    std::array<std::uint8_t, 8> dxt1{1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40};
    flip_dxt1_block(dxt1.data());
    EXPECT_EQ(dxt1, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0x40, 0x30, 0x20, 0x10}));

    // DXT3 puts two alpha bytes per row in front of a DXT1-like colour block; the pairs swap
    // places but keep their inner order.
    std::array<std::uint8_t, 16> dxt3{0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1, 1, 2, 3, 4, 5, 6, 7, 8};
    flip_dxt3_block(dxt3.data());
    EXPECT_EQ(dxt3, (std::array<std::uint8_t, 16>{0xD0, 0xD1, 0xC0, 0xC1, 0xB0, 0xB1, 0xA0, 0xA1, 1, 2, 3, 4, 8, 7,
                                                  6, 5}));

    // Rows 0x123, 0x456, 0x789, 0xABC from the lowest bits: 0xABC789456123.
    std::array<std::uint8_t, 16> dxt5{9, 8, 0x23, 0x61, 0x45, 0x89, 0xC7, 0xAB, 1, 2, 3, 4, 5, 6, 7, 8};
    flip_dxt5_block(dxt5.data());
    // Reversed: 0x123456789ABC.
    EXPECT_EQ(dxt5, (std::array<std::uint8_t, 16>{9, 8, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 8, 7, 6, 5}));
}

TEST_F(TextureLoader, UpperOriginDdsLevelsAreFlippedByBlockRows) {
    Global.dds_upper_origin = true;
    const std::string file = dds_file("DXT1", 8, 8, 2);
    write_file("up.dds", file);
    const texture_object texture = loaded("up", ".dds");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    const std::string level0 = file.substr(128, 32);
    // The two block rows of 16 bytes change places first; the loop then turns the pixel rows
    // within each block, its last four bytes.
    std::string expected = level0.substr(16, 16) + level0.substr(0, 16);
    for (int block = 0; block < 4; ++block) {
        std::reverse(expected.begin() + block * 8 + 4, expected.begin() + block * 8 + 8);
    }
    EXPECT_EQ(std::string(texture.data.begin(), texture.data.begin() + 32), expected);
    EXPECT_EQ(std::string(texture.data.begin() + 32, texture.data.end()), file.substr(160)) << "4 x 4 unchanged";
}

// 3 x 2 pixels, bottom row first, as B, G, R, A.
const std::vector<std::uint32_t> small_image{0xFF0000FF, 0x8000FF00, 0x40FF0000, 0x10203040, 0x50607080, 0x90A0B0C0};

// Builds the bytes the TGA loader should give. Opaque replaces the alpha with 255 for files that
// store none, and grey repeats the lowest byte, the one value an 8-bit pixel has: 0x10203040 gives
// 40 30 20 10, opaque 40 30 20 FF, grey and opaque 40 40 40 FF.
std::vector<std::uint8_t> bytes_of(const std::vector<std::uint32_t> &pixels, bool opaque, bool grey = false) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t p : pixels) {
        const std::uint8_t b = p & 0xFF;
        out.push_back(b);
        out.push_back(grey ? b : (p >> 8) & 0xFF);
        out.push_back(grey ? b : (p >> 16) & 0xFF);
        out.push_back(opaque ? 0xFF : p >> 24);
    }
    return out;
}

TEST_F(TextureLoader, TgaFilesOfEveryKindGiveBgraBottomRowFirst) {
    struct tga_case {
        int depth;
        bool rle;
        bool top_first;
    };
    // Each depth comes once plain and once run-length coded, with the row order changed between
    // the two, and all must give the same layout.
    for (const tga_case c : {tga_case{32, false, false}, tga_case{32, true, true}, tga_case{24, false, true},
                             tga_case{24, true, false}, tga_case{8, false, false}, tga_case{8, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, rle " << c.rle << ", top first " << c.top_first);
        write_file("pic.tga", tga_file(c.depth, 3, 2, small_image, c.rle, c.top_first, "made by hand", 2));
        const texture_object texture = loaded("pic", ".tga");
        ASSERT_EQ(texture.data_state, texture_data_state::good);
        EXPECT_EQ(texture.width, 3);
        EXPECT_EQ(texture.height, 2);
        EXPECT_EQ(texture.levels, 1);
        EXPECT_EQ(texture.data_format, static_cast<std::uint32_t>(GL_BGRA));
        EXPECT_EQ(texture.components, static_cast<std::uint32_t>(c.depth == 32 ? GL_RGBA : GL_RGB));
        EXPECT_EQ(texture.data, bytes_of(small_image, c.depth != 32, c.depth == 8));
    }
}

TEST_F(TextureLoader, ARunLengthPacketStopsAtTheImageEnd) {
    byte_string file;
    // No image id, no colour map, type 10 (run-length coded true colour), nine zero bytes for the
    // colour map and origin fields, then 2 x 2 pixels of 24 bits.
    file.u8(0).u8(0).u8(10).fill(9, 0).u16(2).u16(2).u8(24).u8(0);
    // The top bit marks a run and the low seven bits hold its length less one, so 0x82 is 3 and
    // 0x85 is 6. The image has room for 4 pixels, so writing the second run in full would pass the
    // end of the buffer.
    file.u8(0x82).u8(1).u8(2).u8(3);            // three pixels
    file.u8(0x85).u8(9).u8(8).u8(7);            // six more, one fits
    write_file("run.tga", file.bytes);
    const texture_object texture = loaded("run", ".tga");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    EXPECT_EQ(texture.data, (std::vector<std::uint8_t>{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 9, 8, 7, 255}));
}

TEST_F(TextureLoader, LargeTgaImagesAreHalvedUntilTheyFit) {
    Global.max_texture_size_px = 64;
    // 150 x 70 becomes 75 x 35 and then 37 x 17, since an odd side is rounded down; 75 is still
    // above 64, which forces the second halving.
    std::vector<std::uint32_t> pixels(150 * 70);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i % 7) * 0x010203u;
    }
    write_file("wide.tga", tga_file(32, 150, 70, pixels, false, false));
    const texture_object texture = loaded("wide", ".tga");
    ASSERT_EQ(texture.data_state, texture_data_state::good);
    EXPECT_EQ(texture.width, 37);
    EXPECT_EQ(texture.height, 17);
    EXPECT_EQ(texture.data.size(), 37u * 17 * 4);
    EXPECT_EQ(log_count("Texture pixelcount exceeds specified limits, downsampling data"), 2);
    // Pixel (0, 0) after one halving: each channel the sum of quarters.
    const auto channel = [&](int x, int y, int c) { return (pixels[static_cast<std::size_t>(y * 150 + x)] >> (8 * c)) & 0xFF; };
    // Each sample is divided before adding, so remainders are lost: the green values 0, 2, 6 and 8
    // give 0 + 0 + 1 + 2 = 3, where dividing their sum would give 4.
    const unsigned first = channel(0, 0, 1) / 4 + channel(1, 0, 1) / 4 + channel(0, 1, 1) / 4 + channel(1, 1, 1) / 4;
    std::vector<std::uint8_t> once = bytes_of(pixels, false);
    downsample_rgba(150, 70, once.data());
    EXPECT_EQ(once[1], first);

    write_file("line.tga", tga_file(32, 200, 1, std::vector<std::uint32_t>(200, 0xFFFFFFFF), false, false));
    EXPECT_EQ(loaded("line", ".tga").data_state, texture_data_state::failed) << "one row cannot be halved";
}

TEST_F(TextureLoader, HostileTgaFilesAreRefused) {
    const std::string good = tga_file(24, 3, 2, small_image, true, false);
    byte_string huge;
    // 65535 x 65535 x 4 is about 17 GB and does not fit in 32 bits, while only 64 bytes follow.
    huge.u8(0).u8(0).u8(2).fill(9, 0).u16(0xFFFF).u16(0xFFFF).u8(32).u8(0).fill(64, 1);
    byte_string huge_rle;
    // 900 million pixels are claimed, but the one packet, 0xFF, yields at most 128.
    huge_rle.u8(0).u8(0).u8(10).fill(9, 0).u16(30000).u16(30000).u8(8).u8(0).u8(0xFF).u8(1);
    byte_string colour_map_past_end;
    // A map of 65535 entries of 4 bytes has to be skipped before the pixels, far beyond the 3
    // bytes that follow the header.
    colour_map_past_end.u8(0).u8(1).u8(2).u16(0).u16(0xFFFF).u8(32).fill(4, 0).u16(1).u16(1).u8(24).u8(0).fill(3, 0);
    std::vector<std::pair<const char *, std::string>> files{
        {"header cut", good.substr(0, 10)},
        {"zero width", tga_file(24, 0, 2, {}, false, false)},
        {"16-bit", tga_file(16, 1, 1, {0}, false, false)},
        {"colour-mapped type", [&] { std::string s = good; s[2] = 1; return s; }()},
        {"huge plain", huge.bytes},
        {"huge run-length", huge_rle.bytes},
        {"colour map past the end", colour_map_past_end.bytes},
    };
    // From the bare 18-byte header up to one byte short: a TGA has a single level, so nothing of a
    // cut image may load.
    for (std::size_t cut = 18; cut < good.size(); ++cut) {
        files.emplace_back("cut", good.substr(0, cut));
    }
    for (const auto &[label, bytes] : files) {
        write_file("bad.tga", bytes);
        const texture_object texture = loaded("bad", ".tga");
        EXPECT_EQ(texture.data_state, texture_data_state::failed) << label;
        EXPECT_TRUE(texture.data.empty()) << label;
    }
}

TEST_F(TextureLoader, PngFilesComeBottomRowFirst) {
    // 2 x 2, top row red and green, bottom row blue and white.
    write_png("rgb.png", 2, 2, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    const texture_object rgb = loaded("rgb", ".png");
    ASSERT_EQ(rgb.data_state, texture_data_state::good);
    EXPECT_EQ(rgb.data_format, static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(rgb.components, static_cast<std::uint32_t>(GL_RGB));
    // The rows change places but the bytes within a pixel stay R, G, B, so blue and white lead.
    EXPECT_EQ(rgb.data, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));

    write_png("rgba.png", 1, 2, true, {1, 2, 3, 4, 5, 6, 7, 8});
    const texture_object rgba = loaded("rgba", ".png");
    ASSERT_EQ(rgba.data_state, texture_data_state::good);
    EXPECT_EQ(rgba.components, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_TRUE(rgba.has_alpha);
    EXPECT_EQ(rgba.data, (std::vector<std::uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST_F(TextureLoader, APngWithAWarningOrAnErrorFails) {
    write_png("base.png", 2, 2, false, std::vector<std::uint8_t>(12, 9));
    std::string png = read_file("base.png");
    // A text chunk with a wrong checksum after the header chunk: libpng warns.
    byte_string chunk;
    // The length is given because the text holds a zero byte between keyword and value; the last
    // four bytes are the false checksum.
    chunk.u8(0).u8(0).u8(0).u8(5).text("tEXt").text(std::string_view("ab\0cd", 5)).u32(0);
    // 33 bytes are the 8-byte signature and the 25-byte header chunk, so the new chunk lands on a
    // chunk boundary. A damaged text chunk is only a warning to libpng, yet the loader must refuse
    // the image.
    write_file("warned.png", png.substr(0, 33) + chunk.bytes + png.substr(33));
    EXPECT_EQ(loaded("warned", ".png").data_state, texture_data_state::failed);
    EXPECT_EQ(log_count("warned error: "), 1);

    // The end chunk takes 12 bytes, so the cut also reaches 8 bytes into the chunk before it.
    write_file("cut.png", png.substr(0, png.size() - 20));
    EXPECT_EQ(loaded("cut", ".png").data_state, texture_data_state::failed);
    EXPECT_EQ(log_count("cut error: "), 1);
    write_file("not.png", "not a png at all");
    EXPECT_EQ(loaded("not", ".png").data_state, texture_data_state::failed);
}

TEST_F(TextureLoader, BmpFilesOfBothHeaderSizesDropTheirRowPadding) {
    // 3 x 2 pixels, 9 bytes a row padded to 12 in the file.
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12";
    // 40 is the plain info header and 124 a longer one whose extra fields must not be read as
    // pixels; only the longer one logs the warning counted below.
    for (const int info : {40, 124}) {
        write_file("pic.bmp", bmp_file(info, 24, 3, 2, pixels));
        const texture_object texture = loaded("pic", ".bmp");
        ASSERT_EQ(texture.data_state, texture_data_state::good) << info;
        EXPECT_EQ(texture.data_format, static_cast<std::uint32_t>(GL_BGR));
        EXPECT_EQ(texture.components, static_cast<std::uint32_t>(GL_RGB));
        EXPECT_EQ(std::string(texture.data.begin(), texture.data.end()), pixels) << info;
    }
    EXPECT_EQ(log_count("Warning - BMP header is larger than expected, possible format difference."), 1);

    const std::string bgra = "\x01\x02\x03\x04\x05\x06\x07\x08";
    write_file("alpha.bmp", bmp_file(40, 32, 1, 2, bgra));
    const texture_object alpha = loaded("alpha", ".bmp");
    ASSERT_EQ(alpha.data_state, texture_data_state::good);
    EXPECT_EQ(alpha.data_format, static_cast<std::uint32_t>(GL_BGRA));
    EXPECT_EQ(alpha.components, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(std::string(alpha.data.begin(), alpha.data.end()), bgra);
}

TEST_F(TextureLoader, HostileBmpFilesAreRefused) {
    const std::string pixels(18, '\x44');
    const std::string good = bmp_file(40, 24, 3, 2, pixels);
    std::string top_down = good;
    // Bytes 22 to 25 are the height, lowest byte first, and become 0xFFFEFFFF, which is -65537; a
    // negative height means the top row comes first.
    top_down[25] = '\xff'; // height -2 + ... negative
    top_down[24] = '\xfe';
    top_down[23] = '\xff';
    top_down[22] = '\xff';
    std::string tiny_offset = good;
    // Bytes 10 to 13 say where the pixels start; 20 lies within the 54 bytes of headers.
    tiny_offset[10] = 20;
    std::vector<std::pair<const char *, std::string>> files{
        {"compressed", bmp_file(40, 24, 3, 2, pixels, 1)},
        {"16-bit", bmp_file(40, 16, 3, 2, std::string(12, '\0'))},
        {"top row first", top_down},
        {"offset inside the file header", tiny_offset},
        {"huge", [] {
             std::string s = bmp_file(40, 32, 1, 1, "abcd");
             // Bytes 18 to 25 are width and height; 30000 x 30000 x 4 is 3.6 billion bytes, more
             // than a signed 32-bit size holds.
             s.replace(18, 8, byte_string().u32(30000).u32(30000).bytes);
             return s;
         }()},
        {"wider than the side limit", [] {
             std::string s = bmp_file(40, 24, 1, 1, "abc");
             s.replace(18, 4, byte_string().u32(40000).bytes);
             return s;
         }()},
    };
    // The last row's padding may be missing; any byte less is refused.
    for (std::size_t cut = 0; cut < good.size() - 3; cut += 4) {
        files.emplace_back("cut", good.substr(0, cut));
    }
    files.emplace_back("cut in the last row", good.substr(0, good.size() - 4));
    for (const auto &[label, bytes] : files) {
        write_file("bad.bmp", bytes);
        const texture_object texture = loaded("bad", ".bmp");
        EXPECT_EQ(texture.data_state, texture_data_state::failed) << label;
        EXPECT_TRUE(texture.data.empty()) << label;
    }
    EXPECT_EQ(log_count("Bad texture: compressed BMP textures aren't supported."), 1);
}

TEST_F(TextureLoader, TexFilesAreTakenAsStored) {
    write_file("raw.tex", tex_file("RGBA", 1, 2, "\x01\x02\x03\x04\x05\x06\x07\x08"));
    const texture_object rgba = loaded("raw", ".tex");
    ASSERT_EQ(rgba.data_state, texture_data_state::good);
    EXPECT_EQ(rgba.data_format, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(rgba.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    write_file("raw.tex", tex_file("RGB ", 2, 1, "\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(loaded("raw", ".tex").components, static_cast<std::uint32_t>(GL_RGB));

    // RGBX has its full pixel, so only the code can get it refused. The largest case, 0x7FFFFFFF
    // squared times 4, is just under 2 to the 64th and overflows even a signed 64-bit count.
    std::vector<std::pair<const char *, std::string>> files{
        {"RGBX", tex_file("RGBX", 1, 1, "abcd")},
        {"cut pixels", tex_file("RGB ", 2, 2, "abc")},
        {"cut header", "RGBA\x01\0"},
        {"negative", tex_file("RGB ", -1, 1, "abc")},
        {"huge", tex_file("RGBA", 0x7FFFFFFF, 0x7FFFFFFF, "abcd")},
    };
    for (const auto &[label, bytes] : files) {
        write_file("bad.tex", bytes);
        EXPECT_EQ(loaded("bad", ".tex").data_state, texture_data_state::failed) << label;
    }
    EXPECT_EQ(log_count("Bad texture: unrecognized TEX texture sub-format: RGBX"), 1);
}

TEST_F(TextureLoader, AMissingFileOrAnUnknownTypeFails) {
    EXPECT_EQ(loaded("nowhere", ".tga").data_state, texture_data_state::failed);
    // The file exists, so the load starts and is logged; the extension without a loader then fails
    // through the same line as a damaged file.
    write_file("odd.ext", "whatever");
    const texture_object odd = loaded("odd", ".ext");
    EXPECT_EQ(odd.data_state, texture_data_state::failed);
    EXPECT_EQ(log_count("Loading texture data from \"odd.ext\""), 1);
    EXPECT_EQ(log_count("Bad texture: failed to load texture \"odd.ext\""), 1);
}

} // namespace
} // namespace vk38::test
