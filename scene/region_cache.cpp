// The region cache: the sections' shapes and lines as the grid holds them after
// a text load (rotated, moved, split and merged), so the next load of the same
// scenario takes them from one binary file.
//
// Little-endian throughout:
//   "VK38" version:u32(0x01544253) section_count:u32 section...
//   section: index:u32 size:u32 area shape_count:u32 mesh... cell[16]
//   cell:    area opaque:u32 mesh... translucent:u32 mesh... lines:u32 lines...
//   mesh:    name:cstr area range_min2:f64 range_max2:f64 visible:b16
//            translucent:b16 material:cstr diffuse ambient specular origin
//            count:u32 vertex...
//   lines:   name:cstr area range_min2:f64 range_max2:f64 visible:b16
//            width:f32 diffuse ambient specular origin count:u32 vertex...
//   area = centre:3*f64 radius:f32; colours = 4*f32; origin = 3*f64;
//   vertex = position relative to origin:3*f32 normal:3*f32 uv:2*f32.
// The size counts the whole section record, its index and size included.

#include "scene/region_grid.h"

#include "foundation/byte_cursor.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "render/renderer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

namespace scene {

namespace {

constexpr char magic[4] = {'V', 'K', '3', '8'};
constexpr std::uint32_t version = 0x01544253; // "SBT" and format 1

// These sizes must follow the write functions below. The reader divides the bytes left by them to
// bound a count before it reserves memory, so a minimum set too high would refuse good files.
constexpr std::size_t area_bytes = 3 * 8 + 4;
constexpr std::size_t colour_bytes = 3 * 4 * 4;
constexpr std::size_t vertex_bytes = 8 * 4;
constexpr std::size_t cell_min_bytes = area_bytes + 3 * 4;
// 680 bytes: 40 for the index, size, area and shape count, and 40 for each of the 16 empty cells.
constexpr std::size_t section_min_bytes = 4 + 4 + area_bytes + 4 + 16 * cell_min_bytes;
// Empty names and no vertices.
constexpr std::size_t mesh_min_bytes = 1 + area_bytes + 16 + 2 + 2 + 1 + colour_bytes + 24 + 4;
// 127 bytes, one more than a mesh: a four-byte width stands in place of the two-byte translucent
// flag and the one-byte empty material name.
constexpr std::size_t lines_min_bytes = 1 + area_bytes + 16 + 2 + 4 + colour_bytes + 24 + 4;

// ---- writing

void write_dvec3(byte_writer &out, const glm::dvec3 &value) {
    out.write_f64(value.x);
    out.write_f64(value.y);
    out.write_f64(value.z);
}

void write_area(byte_writer &out, const bounding_area &area) {
    write_dvec3(out, area.centre);
    out.write_f32(area.radius);
}

void write_colours(byte_writer &out, const glm::vec4 &diffuse, const glm::vec4 &ambient, const glm::vec4 &specular) {
    for (const glm::vec4 *colour : {&diffuse, &ambient, &specular}) {
        for (int i = 0; i < 4; ++i) {
            out.write_f32((*colour)[i]);
        }
    }
}

void write_vertices(byte_writer &out, const std::vector<scene_vertex> &vertices, const glm::dvec3 &origin) {
    // The count and the eight floats per vertex are what read_vertices expects, in this order.
    out.write_u32(static_cast<std::uint32_t>(vertices.size()));
    for (const scene_vertex &vertex : vertices) {
        // The subtraction is done in doubles and only the small difference becomes a float. Near
        // 100000 m a float moves in steps of about 8 mm, which would show in the shapes.
        const glm::dvec3 position = vertex.position - origin;
        out.write_f32(static_cast<float>(position.x));
        out.write_f32(static_cast<float>(position.y));
        out.write_f32(static_cast<float>(position.z));
        out.write_f32(vertex.normal.x);
        out.write_f32(vertex.normal.y);
        out.write_f32(vertex.normal.z);
        out.write_f32(vertex.texture.x);
        out.write_f32(vertex.texture.y);
    }
}

// The fields both records begin with.
template <typename Node>
void write_common(byte_writer &out, const Node &node) {
    out.write_cstring(node.name);
    write_area(out, node.area);
    out.write_f64(node.range_min_squared);
    out.write_f64(node.range_max_squared);
    // Flags take two bytes, 1 or 0, as read_bool expects.
    out.write_u16(node.visible ? 1 : 0);
}

void write_mesh(byte_writer &out, const mesh_node &node) {
    write_common(out, node);
    out.write_u16(node.translucent ? 1 : 0);
    // A handle has a meaning only in the running program, so the name is stored. Handle 0 becomes
    // an empty name, which read_mesh turns back into 0.
    out.write_cstring(node.material != 0 ? GfxRenderer.material_record(node.material).name : std::string());
    write_colours(out, node.diffuse, node.ambient, node.specular);
    write_dvec3(out, node.origin);
    write_vertices(out, node.vertices, node.origin);
}

void write_lines(byte_writer &out, const lines_node &node) {
    write_common(out, node);
    out.write_f32(node.line_width);
    write_colours(out, node.diffuse, node.ambient, node.specular);
    write_dvec3(out, node.origin);
    write_vertices(out, node.vertices, node.origin);
}

template <typename Node, typename Write>
void write_list(byte_writer &out, const std::vector<Node> &nodes, Write write) {
    // The count goes first even for an empty list, so the reader always finds four bytes here.
    out.write_u32(static_cast<std::uint32_t>(nodes.size()));
    for (const Node &node : nodes) {
        write(out, node);
    }
}

void write_section(byte_writer &out, std::uint32_t index, const region_section &section) {
    // Sizes are measured from here, so the index and the size field themselves are counted.
    const std::size_t start = out.size();
    out.write_u32(index);
    out.write_u32(0); // the size, patched below
    write_area(out, section.area);
    write_list(out, section.shapes, write_mesh);
    // The order opaque, translucent, lines carries no marker in the file; read_section_body relies
    // on it.
    for (const region_cell &cell : section.cells) {
        write_area(out, cell.area);
        write_list(out, cell.shapes_opaque, write_mesh);
        write_list(out, cell.shapes_translucent, write_mesh);
        write_list(out, cell.lines, write_lines);
    }
    // The size is known only now; its field lies four bytes after the start, behind the index. An
    // empty section gets 680.
    out.patch_u32(start + 4, static_cast<std::uint32_t>(out.size() - start));
}

// ---- reading

// One section as read, kept apart until the whole file has proved sound.
struct cached_cell {
    bounding_area area;
    std::vector<mesh_node> opaque;
    std::vector<mesh_node> translucent;
    std::vector<lines_node> lines;
};

// Holds plain lists and no grid pointers, so a half-read file can be dropped without a trace in
// the grid.
struct cached_section {
    std::uint32_t index = 0;
    bounding_area area;
    std::vector<mesh_node> shapes;
    std::array<cached_cell, 16> cells;
};

// Reads through the cursor; every method is false at the first read that
// fails or value that cannot be right, and the file is then refused whole.
// Without a target list only the structure is checked.
class cache_reader {
public:
    // The target may be null, which selects the check without keeping anything; otherwise it must
    // outlive the reader.
    cache_reader(byte_cursor cursor, std::vector<cached_section> *target) : in_(cursor), target_(target) {}

    bool read_file() {
        std::uint32_t count = 0;
        // Each section takes at least 680 bytes, so with 6800 left a count above 10 cannot be
        // true. The test keeps the reserve below from asking for a huge block.
        if (!in_.read_u32(count) || count > in_.remaining() / section_min_bytes) {
            return false;
        }
        if (target_ != nullptr) {
            target_->reserve(count);
        }
        // Empty before the first section, so that index 0 is accepted there.
        std::optional<std::uint32_t> previous;
        for (std::uint32_t i = 0; i < count; ++i) {
            cached_section section;
            if (!read_section(section)) {
                return false;
            }
            // Written in increasing index order; a repeat would double a section.
            if (previous && section.index <= *previous) {
                return false;
            }
            previous = section.index;
            if (target_ != nullptr) {
                target_->push_back(std::move(section));
            }
        }
        // Bytes left over after the last section mean the count and the contents disagree.
        return in_.remaining() == 0;
    }

    // After a failed read_file this tells roughly where the reading stopped, for the log.
    std::size_t position() const { return in_.position(); }

private:
    bool read_section(cached_section &section) {
        const std::size_t start = in_.position();
        std::uint32_t size = 0;
        if (!in_.read_u32(section.index) || !in_.read_u32(size)) {
            return false;
        }
        // The index becomes a subscript in read_cache, which does not test it again. The minimum
        // is tested before size - 8, so that subtraction cannot wrap below zero; the 8 are the
        // index and size already read.
        if (section.index >= static_cast<std::uint32_t>(region_grid::section_count * region_grid::section_count) ||
            size < section_min_bytes || size - 8 > in_.remaining()) {
            return false;
        }
        // The size must match the bytes the record really takes.
        return read_section_body(section) && in_.position() - start == size;
    }

    bool read_section_body(cached_section &section) {
        if (!read_area(section.area) || !read_list(section.shapes, mesh_min_bytes, &cache_reader::read_mesh)) {
            return false;
        }
        // The 16 cells are always present, empty or not, so they need no count.
        for (cached_cell &cell : section.cells) {
            if (!read_area(cell.area) || !read_list(cell.opaque, mesh_min_bytes, &cache_reader::read_mesh) ||
                !read_list(cell.translucent, mesh_min_bytes, &cache_reader::read_mesh) ||
                !read_list(cell.lines, lines_min_bytes, &cache_reader::read_lines)) {
                return false;
            }
        }
        return true;
    }

    template <typename Node>
    bool read_list(std::vector<Node> &nodes, std::size_t min_bytes, bool (cache_reader::*read)(Node &)) {
        std::uint32_t count = 0;
        // The same bound as for sections: with 1260 bytes left, a mesh count above 10 is refused
        // before the reserve.
        if (!in_.read_u32(count) || count > in_.remaining() / min_bytes) {
            return false;
        }
        if (target_ != nullptr) {
            nodes.reserve(count);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each record is decoded into a fresh node, even when it is only checked; without a
            // target the node is then dropped.
            Node node;
            if (!(this->*read)(node)) {
                return false;
            }
            if (target_ != nullptr) {
                nodes.push_back(std::move(node));
            }
        }
        return true;
    }

    bool read_mesh(mesh_node &node) {
        std::string material;
        // The chain follows the field order of write_mesh and stops at the first failure. The
        // origin must come before the vertices, which are stored relative to it.
        if (!read_common(node) || !read_bool(node.translucent) || !read_text(material) ||
            !read_colours(node.diffuse, node.ambient, node.specular) || !read_dvec3(node.origin) ||
            !read_vertices(node.vertices, node.origin, 3)) {
            return false;
        }
        // Materials are looked up only when the nodes are kept, so a mere check asks the renderer
        // for nothing.
        if (target_ != nullptr && !material.empty()) {
            node.material = GfxRenderer.material_by_name(material, true);
        }
        return true;
    }

    bool read_lines(lines_node &node) {
        // Here the width stands where a mesh has its flag and material name; after it both records
        // go on alike.
        return read_common(node) && in_.read_f32(node.line_width) && std::isfinite(node.line_width) &&
               read_colours(node.diffuse, node.ambient, node.specular) && read_dvec3(node.origin) &&
               read_vertices(node.vertices, node.origin, 2);
    }

    template <typename Node>
    bool read_common(Node &node) {
        // A range that is no number is refused, as every comparison with it would fail; an
        // infinite one passes.
        return read_text(node.name) && read_area(node.area) && in_.read_f64(node.range_min_squared) &&
               in_.read_f64(node.range_max_squared) && !std::isnan(node.range_min_squared) &&
               !std::isnan(node.range_max_squared) && read_bool(node.visible);
    }

    // A text cut off by the end of the bytes has no NUL: refused.
    bool read_text(std::string &text) {
        const std::size_t before = in_.remaining();
        // A whole text uses one byte more than its length: "abc" takes four with its NUL. If only
        // three were used, the bytes ran out first.
        return in_.read_cstring(text) && before - in_.remaining() == text.size() + 1;
    }

    bool read_bool(bool &value) {
        std::uint16_t raw = 0;
        if (!in_.read_u16(raw)) {
            return false;
        }
        // Any value other than 1 reads as false and does not make the file damaged.
        value = raw == 1;
        return true;
    }

    bool read_dvec3(glm::dvec3 &value) {
        // Centres and origins must be finite, since one bad origin would spoil every vertex added
        // to it.
        return in_.read_f64(value.x) && in_.read_f64(value.y) && in_.read_f64(value.z) && std::isfinite(value.x) &&
               std::isfinite(value.y) && std::isfinite(value.z);
    }

    bool read_area(bounding_area &area) {
        return read_dvec3(area.centre) && in_.read_f32(area.radius) && std::isfinite(area.radius);
    }

    bool read_colours(glm::vec4 &diffuse, glm::vec4 &ambient, glm::vec4 &specular) {
        for (glm::vec4 *colour : {&diffuse, &ambient, &specular}) {
            for (int i = 0; i < 4; ++i) {
                if (!in_.read_f32((*colour)[i])) {
                    return false;
                }
            }
        }
        return true;
    }

    // Whole triangles (3) or line pairs (2) only.
    bool read_vertices(std::vector<scene_vertex> &vertices, const glm::dvec3 &origin, std::uint32_t group) {
        std::uint32_t count = 0;
        // The group test keeps the rule that a list holds only whole triangles or pairs: a mesh
        // with 7 vertices is refused. The last test bounds the reserve and covers the reads in the
        // loop.
        if (!in_.read_u32(count) || count % group != 0 || count > in_.remaining() / vertex_bytes) {
            return false;
        }
        // A check needs only the length, so the vertices are stepped over and not decoded.
        if (target_ == nullptr) {
            return in_.skip(std::size_t(count) * vertex_bytes);
        }
        vertices.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            float values[8];
            in_.read_f32_array(values, 8); // the count was checked against the bytes left
            scene_vertex &vertex = vertices.emplace_back();
            // Undoes the subtraction of write_vertices, so the list holds world positions again,
            // as after a text load.
            vertex.position = origin + glm::dvec3(values[0], values[1], values[2]);
            vertex.normal = glm::vec3(values[3], values[4], values[5]);
            vertex.texture = glm::vec2(values[6], values[7]);
        }
        return true;
    }

    byte_cursor in_;
    std::vector<cached_section> *target_;
};

// Only "sound" lets the cache be used. "Foreign" is a file with another start or version,
// "damaged" one with the right start whose contents do not hold together.
enum class cache_state { missing, foreign, damaged, sound };

// Reads the file and checks it; with a target the sections are kept.
cache_state load_cache(const std::string &file, std::vector<cached_section> *target, bool report) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return cache_state::missing;
    }
    // On failure file_size gives the largest value, so the error is tested below before the size
    // is used to allocate.
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file, error));
    // The file closes itself on each return path; a null handle is not passed to fclose.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> input(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!input || error) {
        return cache_state::missing;
    }
    // Not zeroed first: the file is large, and every byte is overwritten or cut off.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // The span covers the bytes really read, so a file that got shorter in the meantime looks cut
    // off and the checks below catch it.
    const std::span<const std::uint8_t> bytes(storage.get(), std::fread(storage.get(), 1, size, input.get()));
    byte_cursor cursor(bytes);
    std::uint32_t word = 0;
    // The length test comes first because comparing the magic reads four bytes unasked. Then those
    // four are skipped and the version read.
    if (bytes.size() < 8 || !std::equal(std::begin(magic), std::end(magic), bytes.begin()) ||
        !(cursor.skip(4) && cursor.read_u32(word)) || word != version) {
        // The flag silences only this message; damage is logged in either case.
        if (report) {
            write_log("Bad file: \"" + file + "\" is of either unrecognized type or version", log_category::general);
        }
        return cache_state::foreign;
    }
    byte_cursor body;
    // The reader gets the bytes after the eight of the header, which is why the message below adds
    // 8 to its position.
    cursor.take(cursor.remaining(), body);
    cache_reader reader(body, target);
    if (!reader.read_file()) {
        write_log("Bad file: \"" + file + "\" is damaged near byte " + std::to_string(8 + reader.position()) +
                      "; the scenery is read from its text",
                  log_category::general);
        return cache_state::damaged;
    }
    return cache_state::sound;
}

} // namespace

std::string region_grid::cache_file_name(const std::string &scenario) {
    // Leading "$" signs are dropped: "$demo.scn" becomes "demo.scn". For an empty name or one of
    // "$" only, the search finds nothing, and the minimum turns that into an empty text where
    // substr would throw.
    std::string name = scenario.substr(std::min(scenario.find_first_not_of('$'), scenario.size()));
    strip_file_extension(name);
    return Global.scenery_path + name + ".sbt";
}

bool region_grid::cache_is_valid(const std::string &scenario) const {
    // Walks the whole file with no target, so it costs a full read but builds no lists of nodes
    // and leaves the grid as it is.
    return load_cache(cache_file_name(scenario), nullptr, false) == cache_state::sound;
}

// Has to run while the nodes still have their vertex lists, thus before their upload; afterwards
// each would be written with a count of 0.
void region_grid::write_cache(const std::string &scenario) const {
    byte_writer out;
    out.write_bytes(magic, sizeof(magic));
    out.write_u32(version);
    // The count stands before the sections, so the existing ones are counted in a pass of their
    // own.
    std::uint32_t count = 0;
    for (const auto &section : sections_) {
        count += section ? 1 : 0;
    }
    out.write_u32(count);
    // Going up by index gives the rising order that read_file insists on; empty slots are left
    // out.
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        if (sections_[index]) {
            write_section(out, static_cast<std::uint32_t>(index), *sections_[index]);
        }
    }

    // A reader never sees a half-written cache: the complete file replaces the old one.
    const std::string file = cache_file_name(scenario);
    const std::string temporary = file + ".tmp";
    bool written = false;
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char *>(out.bytes().data()), static_cast<std::streamsize>(out.size()));
        output.close();
        // Tested after the close, because a full disk may show only when the last buffered bytes
        // go out.
        written = output.good();
    }
    if (!replace_with_temporary(temporary, file, written)) {
        write_log("Bad file: \"" + file + "\" could not be written", log_category::general);
    }
}

bool region_grid::read_cache(const std::string &scenario) {
    // A local list: if the file proves damaged halfway, the sections read so far vanish with it
    // and the grid is unchanged.
    std::vector<cached_section> cached;
    if (load_cache(cache_file_name(scenario), &cached, true) != cache_state::sound) {
        return false;
    }
    for (cached_section &from : cached) {
        std::unique_ptr<region_section> &slot = sections_[from.index];
        // Sections are made on demand, and one that exists is filled further.
        if (!slot) {
            slot = std::make_unique<region_section>();
        }
        region_section &section = *slot;
        // The area is replaced while the lists are added to, so shapes already in the section
        // stay.
        section.area = from.area;
        std::move(from.shapes.begin(), from.shapes.end(), std::back_inserter(section.shapes));
        for (std::size_t i = 0; i < section.cells.size(); ++i) {
            region_cell &cell = section.cells[i];
            cached_cell &source = from.cells[i];
            cell.area = source.area;
            std::move(source.opaque.begin(), source.opaque.end(), std::back_inserter(cell.shapes_opaque));
            std::move(source.translucent.begin(), source.translucent.end(),
                      std::back_inserter(cell.shapes_translucent));
            std::move(source.lines.begin(), source.lines.end(), std::back_inserter(cell.lines));
            // A cell with nothing from the cache keeps its flag, as it may be in use for something
            // else.
            cell.used = cell.used || !cell.shapes_opaque.empty() || !cell.shapes_translucent.empty() ||
                        !cell.lines.empty();
        }
    }
    return true;
}

} // namespace scene
