/*
 * Checks the binary cache of the region grid: its file name, its byte layout, the round trip
 * through a file, and the refusal of files that are missing, foreign or damaged. The tests fill a
 * grid, write the cache, and then either read it into another grid or change its bytes and write
 * them back under the same name. A recurring rule is that a refused file leaves the reading grid
 * as it was. Checking a cache and reading it are separate calls, and the tests expect both to give
 * the same verdict.
 */
#include "tests/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vk38::test {
namespace {

class RegionCacheTest : public RegionTest {
protected:
    // Cache names are relative, such as scenery/gk27.sbt, and the writer does not make the
    // directory. The one made here under dir has to be where those names lead from the working
    // directory.
    void SetUp() override {
        RegionTest::SetUp();
        std::filesystem::create_directories(dir / "scenery");
    }

    // Returns an empty vector when the file cannot be opened, so a failed write shows up as a
    // wrong size in the test that asked for the bytes.
    std::vector<std::uint8_t> cache_bytes(const std::string &scenario = "gk27.scn") const {
        std::ifstream in(scene::region_grid::cache_file_name(scenario), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put_bytes(const std::vector<std::uint8_t> &bytes, const std::string &scenario = "gk27.scn") {
        std::ofstream out(scene::region_grid::cache_file_name(scenario), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The caller has to make sure that four bytes exist at the offset. Copying them avoids an
    // unaligned read, since offsets in the file follow the data before them.
    static std::uint32_t u32_at(const std::vector<std::uint8_t> &bytes, std::size_t offset) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4); // the test machine is little-endian as the file
        return value;
    }
    static bool grid_empty(const scene::region_grid &grid) {
        for (int i = 0; i < scene::region_grid::section_count * scene::region_grid::section_count; ++i) {
            if (grid.section_at(i) != nullptr) {
                return false;
            }
        }
        return true;
    }

    // Two sections: one with a section shape, a near cell shape, a translucent
    // cell shape and lines; one with nothing.
    void fill_grid() {
        scene::region_section &section = grid->section_for(glm::dvec3(1200.0, 0.0, -300.0));
        scene::mesh_node big = shape({{1000.0, 1.0, -400.0}, {1400.0, 2.0, -400.0}, {1000.0, 3.0, -100.0}},
                                     GfxRenderer.material_by_name("ve30/grass", false));
        big.name = "terrain";
        big.origin = section.area.centre;
        big.vertices[1].normal = glm::vec3(0.0f, 1.0f, 0.0f);
        big.vertices[2].texture = glm::vec2(0.25f, 4.0f);
        big.compute_radius();
        section.shapes.push_back(big);

        scene::region_cell &cell = section.cell_for(glm::dvec3(1200.0, 0.0, -300.0));
        scene::mesh_node near = shape({{1201.0, 0.0, -301.0}, {1202.0, 0.0, -301.0}, {1201.0, 0.0, -302.0}}, 0);
        near.origin = cell.area.centre;
        near.range_max_squared = 90000.0;
        near.visible = false;
        cell.shapes_opaque.push_back(near);
        // Copied after near is complete, so the glass shape has the same origin, range and hidden
        // state and differs only in its material and its translucent flag.
        scene::mesh_node glass = near;
        glass.translucent = true;
        glass.material = GfxRenderer.material_by_name("gk27/glass", false);
        cell.shapes_translucent.push_back(glass);
        scene::lines_node wire;
        wire.name = "fence";
        wire.line_width = 2.5f;
        wire.diffuse = glm::vec4(0.5f, 0.25f, 0.0f, 1.0f);
        wire.origin = cell.area.centre;
        wire.vertices = {at(1210.0, 1.0, -310.0), at(1220.0, 1.5, -310.0)};
        cell.lines.push_back(wire);
        // The shapes and lines were pushed straight into the cell's vectors, so the flag has to be
        // set by hand.
        cell.used = true;

        grid->section_for(glm::dvec3(-5000.0, 0.0, 7000.0));
    }
};

TEST_F(RegionCacheTest, FileNameDropsDollarsAndExtension) {
    EXPECT_EQ(scene::region_grid::cache_file_name("rail.scn"), "scenery/rail.sbt");
    EXPECT_EQ(scene::region_grid::cache_file_name("$$rail.scn"), "scenery/rail.sbt");
    EXPECT_EQ(scene::region_grid::cache_file_name("gk27"), "scenery/gk27.sbt");
    Global.scenery_path = "other/";
    // Only the last extension is cut, so the dot inside a.b stays. The directory comes from the
    // global setting at the time of the call.
    EXPECT_EQ(scene::region_grid::cache_file_name("$a.b.scn"), "other/a.b.sbt");
}

TEST_F(RegionCacheTest, EmptySectionsHaveTheirFixedSize) {
    grid->section_for(glm::dvec3(0.0));
    grid->section_for(glm::dvec3(3000.0, 0.0, 0.0));
    grid->section_for(glm::dvec3(0.0, 0.0, -3000.0));
    grid->write_cache("gk27.scn");
    const auto bytes = cache_bytes();
    // The file header takes 12 bytes: four letters, four bytes of type and version, and the
    // section count. An empty section takes 680: 40 bytes of its own and 16 cells of 40 each.
    // Three sections make 2052 bytes, and the exact size is asserted first because the reads below
    // rely on it.
    ASSERT_EQ(bytes.size(), 12u + 3u * 680u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VK38");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
              (std::vector<std::uint8_t>{0x53, 0x42, 0x54, 0x01}));
    EXPECT_EQ(u32_at(bytes, 8), 3u);
    // Increasing index order: row 247 (z = -3000) comes first.
    EXPECT_EQ(u32_at(bytes, 12), 247u * 500u + 250u);
    for (int i = 0; i < 3; ++i) {
        const std::size_t record = 12 + 680 * static_cast<std::size_t>(i);
        EXPECT_EQ(u32_at(bytes, record + 4), 680u);
        EXPECT_EQ(u32_at(bytes, record + 36), 0u); // shape count
        for (std::size_t cell = 0; cell < 16; ++cell) {
            // Cell records start 40 bytes into the section. The three counts, for opaque shapes,
            // translucent shapes and lines, are the last 12 of a cell's 40 bytes.
            const std::size_t counts = record + 40 + cell * 40 + 28;
            EXPECT_EQ(u32_at(bytes, counts) + u32_at(bytes, counts + 4) + u32_at(bytes, counts + 8), 0u);
        }
    }
    // A finished write leaves no temporary file beside the cache.
    EXPECT_FALSE(std::filesystem::exists("scenery/gk27.sbt.tmp"));
}

TEST_F(RegionCacheTest, MeshAndLinesRecordsHaveTheirSizes) {
    scene::region_section &section = grid->section_for(glm::dvec3(0.0));
    scene::mesh_node node = shape({{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}}, 0);
    node.name = "ab";
    section.shapes.push_back(node);
    grid->write_cache("gk27.scn");
    // name 3, area 28, ranges 16, two flags 4, empty material 1, colours 48, origin 24, count 4, 3 vertices 96
    EXPECT_EQ(u32_at(cache_bytes(), 16), 680u + 224u);

    // Emptied so that the second write measures the lines record alone. It also shows that a new
    // write replaces the old file.
    section.shapes.clear();
    scene::lines_node lines;
    lines.vertices = {at(0, 0, 0), at(1, 0, 0)};
    section.cells[5].lines.push_back(lines);
    grid->write_cache("gk27.scn");
    // name 1, area 28, ranges 16, flag 2, width 4, colours 48, origin 24, count 4, 2 vertices 64
    EXPECT_EQ(u32_at(cache_bytes(), 16), 680u + 191u);
}

TEST_F(RegionCacheTest, RoundTripRestoresShapesAndLines) {
    fill_grid();
    // Written under a name with a dollar and read under one without it: both lead to the same
    // file.
    grid->write_cache("$gk27.scn");
    ASSERT_TRUE(grid->cache_is_valid("gk27.scn"));

    // Forgets the materials, so the reader has to look them up again by the names in the file.
    // From here on the handles in the original grid mean nothing, which is why the materials below
    // are compared by name.
    GfxRenderer.reset();
    scene::region_grid read;
    ASSERT_TRUE(read.read_cache("gk27.scn"));
    // Walks all 500 * 500 slots, so a section that turns up in the wrong place is noticed as well
    // as a lost one.
    for (int index = 0; index < 250000; ++index) {
        const scene::region_section *original = grid->section_at(index);
        const scene::region_section *copy = read.section_at(index);
        ASSERT_EQ(original == nullptr, copy == nullptr) << index;
        if (original == nullptr) {
            continue;
        }
        EXPECT_EQ(copy->area.centre, original->area.centre);
        EXPECT_EQ(copy->area.radius, original->area.radius);
        ASSERT_EQ(copy->shapes.size(), original->shapes.size());
        for (std::size_t c = 0; c < 16; ++c) {
            EXPECT_EQ(copy->cells[c].area.centre, original->cells[c].area.centre);
            EXPECT_EQ(copy->cells[c].used, original->cells[c].used);
            EXPECT_EQ(copy->cells[c].shapes_opaque.size(), original->cells[c].shapes_opaque.size());
            EXPECT_EQ(copy->cells[c].shapes_translucent.size(), original->cells[c].shapes_translucent.size());
            EXPECT_EQ(copy->cells[c].lines.size(), original->cells[c].lines.size());
        }
    }

    const scene::region_section &section = *read.find_section(glm::dvec3(1200.0, 0.0, -300.0));
    const scene::mesh_node &big = section.shapes[0];
    EXPECT_EQ(big.name, "terrain");
    EXPECT_EQ(GfxRenderer.material_record(big.material).name, "ve30/grass");
    ASSERT_EQ(big.vertices.size(), 3u);
    EXPECT_EQ(big.vertices[0].position, glm::dvec3(1000.0, 1.0, -400.0));
    EXPECT_EQ(big.vertices[1].normal, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(big.vertices[2].texture, glm::vec2(0.25f, 4.0f));
    // Reading restores the vertices but does not create the renderer's geometry.
    EXPECT_FALSE(big.geometry);

    const scene::region_cell &cell = section.cell_for(glm::dvec3(1200.0, 0.0, -300.0));
    ASSERT_EQ(cell.shapes_opaque.size(), 1u);
    // Material 0 is stored as an empty name and has to come back as 0.
    EXPECT_EQ(cell.shapes_opaque[0].material, 0);
    EXPECT_FALSE(cell.shapes_opaque[0].visible);
    EXPECT_EQ(cell.shapes_opaque[0].range_max_squared, 90000.0);
    ASSERT_EQ(cell.shapes_translucent.size(), 1u);
    EXPECT_TRUE(cell.shapes_translucent[0].translucent);
    EXPECT_EQ(GfxRenderer.material_record(cell.shapes_translucent[0].material).name, "gk27/glass");
    ASSERT_EQ(cell.lines.size(), 1u);
    EXPECT_EQ(cell.lines[0].name, "fence");
    EXPECT_EQ(cell.lines[0].line_width, 2.5f);
    EXPECT_EQ(cell.lines[0].diffuse, glm::vec4(0.5f, 0.25f, 0.0f, 1.0f));
    ASSERT_EQ(cell.lines[0].vertices.size(), 2u);
    EXPECT_EQ(cell.lines[0].vertices[1].position, glm::dvec3(1220.0, 1.5, -310.0));
}

TEST_F(RegionCacheTest, ReadAppendsToExistingSections) {
    fill_grid();
    grid->write_cache("gk27.scn");
    // The grid still holds what it wrote, so the section ends up with its own shape and the one
    // from the file.
    ASSERT_TRUE(grid->read_cache("gk27.scn"));
    EXPECT_EQ(grid->find_section(glm::dvec3(1200.0, 0.0, -300.0))->shapes.size(), 2u);
}

TEST_F(RegionCacheTest, MissingAndForeignFilesAreRefused) {
    // A missing file is an ordinary case: both calls return false and nothing is logged.
    EXPECT_FALSE(grid->cache_is_valid("gk27.scn"));
    EXPECT_FALSE(grid->read_cache("gk27.scn"));
    EXPECT_FALSE(logged("Bad file"));

    fill_grid();
    grid->write_cache("gk27.scn");
    auto bytes = cache_bytes();
    // Byte 7 is the last of the type and version bytes. Checking such a file stays silent, and
    // only the attempt to read it logs the message.
    bytes[7] = 0x02;
    put_bytes(bytes);
    scene::region_grid read;
    EXPECT_FALSE(read.cache_is_valid("gk27.scn"));
    EXPECT_FALSE(logged("Bad file"));
    EXPECT_FALSE(read.read_cache("gk27.scn"));
    EXPECT_TRUE(logged("Bad file: \"scenery/gk27.sbt\" is of either unrecognized type or version"));
    EXPECT_TRUE(grid_empty(read));

    // The version byte is put back first, so that the wrong first letter is the only reason left
    // to refuse the file.
    bytes[7] = 0x01;
    bytes[0] = 'W';
    put_bytes(bytes);
    EXPECT_FALSE(read.cache_is_valid("gk27.scn"));

    std::filesystem::remove("scenery/gk27.sbt");
    // A directory under the cache's name has to be refused like a missing file.
    std::filesystem::create_directory("scenery/gk27.sbt");
    EXPECT_FALSE(read.cache_is_valid("gk27.scn"));
}

TEST_F(RegionCacheTest, EveryTruncationIsRefusedWhole) {
    fill_grid();
    grid->write_cache("gk27.scn");
    const auto bytes = cache_bytes();
    scene::region_grid read;
    // Cuts the file at each length from 0 to one byte short. All reads go into one grid, so a
    // section left behind by any of them would show in the check after the loop.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        put_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_FALSE(read.cache_is_valid("gk27.scn")) << length;
        EXPECT_FALSE(read.read_cache("gk27.scn")) << length;
    }
    EXPECT_TRUE(grid_empty(read));
    auto longer = bytes;
    // One byte too many is refused too: the records have to fill the file exactly.
    longer.push_back(0);
    put_bytes(longer);
    EXPECT_FALSE(grid->cache_is_valid("gk27.scn"));
    EXPECT_TRUE(logged("Bad file: \"scenery/gk27.sbt\" is damaged"));
}

TEST_F(RegionCacheTest, BitFlipsNeverReadOutOfBounds) {
    fill_grid();
    grid->write_cache("gk27.scn");
    const auto bytes = cache_bytes();
    int refused = 0;
    // A refused file leaves its grid untouched, so one grid takes every refused
    // read; flips that stay sound are read into another, where they pile up.
    scene::region_grid read;
    scene::region_grid accepted;
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        // Every bit position, walking along the bytes.
        auto flipped = bytes;
        flipped[offset] ^= static_cast<std::uint8_t>(1u << (offset % 8));
        put_bytes(flipped);
        // The check decides which result the read must give, so a flip on which the two disagree
        // fails the test. A flip inside a coordinate, for example, can still leave a well-formed
        // file.
        if (read.cache_is_valid("gk27.scn")) {
            EXPECT_TRUE(accepted.read_cache("gk27.scn")) << offset;
        } else {
            EXPECT_FALSE(read.read_cache("gk27.scn")) << offset;
            ++refused;
        }
    }
    EXPECT_TRUE(grid_empty(read));
    // Without a single refusal the empty grid above would prove nothing.
    EXPECT_GT(refused, 0);
}

TEST_F(RegionCacheTest, FailedWriteIsLogged) {
    std::filesystem::remove_all("scenery");
    grid->section_for(glm::dvec3(0.0));
    grid->write_cache("gk27.scn");
    EXPECT_TRUE(logged("Bad file: \"scenery/gk27.sbt\" could not be written"));
    EXPECT_FALSE(std::filesystem::exists("scenery"));
}

} // namespace
} // namespace vk38::test
