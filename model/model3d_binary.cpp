/*
 * Turns the bytes of a binary model file into a linked tree of sub-models, and writes such a tree
 * back. Loading collects the chunks in local tables, checks links and indices, and then moves the
 * tables into the model, creates the geometry and replaces indices by pointers. Saving starts at
 * the root, numbers a sub-model when a link first mentions it and fills the matrix and string
 * tables on the way, so those chunks follow the records. Both directions must agree on the field
 * order of a record and on the order of the vertex runs.
 */
#include "model/e3d_tables.h"
#include "model/model3d.h"

#include "foundation/byte_cursor.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"
#include "render/renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>

namespace {

bool read_vec4(byte_cursor &in, glm::vec4 &value) {
    return in.read_f32(value.x) && in.read_f32(value.y) && in.read_f32(value.z) && in.read_f32(value.w);
}

// Position, normal and texture coordinates make 8 floats, 32 bytes, in the order WriteVertices
// puts them. A change here has to be made there and in e3d_vertex_size too, by which ReadChunks
// measures the runs.
bool read_vertex(byte_cursor &in, gfx::bank_vertex &vertex) {
    return in.read_f32(vertex.position.x) && in.read_f32(vertex.position.y) && in.read_f32(vertex.position.z) &&
           in.read_f32(vertex.normal.x) && in.read_f32(vertex.normal.y) && in.read_f32(vertex.normal.z) &&
           in.read_f32(vertex.texture.x) && in.read_f32(vertex.texture.y);
}

void write_vec4(byte_writer &out, const glm::vec4 &value) {
    out.write_f32(value.x);
    out.write_f32(value.y);
    out.write_f32(value.z);
    out.write_f32(value.w);
}


bool starts_with(const std::string &text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The sizes are compared first because the subtraction is unsigned: for the text "on" and the
// suffix "_on", 2 - 3 would wrap to a huge position.
bool ends_with(const std::string &text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The links of the records: in range, each record reached at most once, and
// every linked record reachable from record 0 (else it sits in a cycle).
bool check_links(const std::vector<TSubModel> &records, std::string &error) {
    const std::size_t count = records.size();
    std::vector<std::uint8_t> incoming(count, 0);
    const auto enter = [&](int index) {
        // Record 0 is the root, so zero and negative values both mean no link, the same test
        // BindBinary uses. A link can therefore never lead back into record 0.
        if (index < 1) {
            return true;
        }
        if (static_cast<std::size_t>(index) >= count) {
            error = "e3d: sub-model link out of range";
            return false;
        }
        // Refusing the second link to a record is what lets the walk below end without looking at
        // reached: no record can be pushed twice. It also keeps the byte counter from overflowing.
        if (++incoming[static_cast<std::size_t>(index)] > 1) {
            error = "e3d: sub-model linked more than once";
            return false;
        }
        return true;
    };
    for (const TSubModel &record : records) {
        if (!enter(record.child_index) || !enter(record.next_index)) {
            return false;
        }
    }
    std::vector<std::uint8_t> reached(count, 0);
    // An explicit stack, so the check itself does not recurse on a file not yet known to be
    // shallow. A child adds one to the depth and a sibling keeps it: 1000 siblings of the root all
    // have depth 1, while a chain of 257 nested records is refused.
    std::vector<std::pair<std::size_t, int>> pending{{0, 1}}; // record, depth
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (depth > submodel_depth_limit) {
            error = "e3d: sub-models nested too deep";
            return false;
        }
        reached[at] = 1;
        if (records[at].child_index > 0) {
            pending.emplace_back(static_cast<std::size_t>(records[at].child_index), depth + 1);
        }
        if (records[at].next_index > 0) {
            pending.emplace_back(static_cast<std::size_t>(records[at].next_index), depth);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // If record 0 links to 1 while 2 and 3 link to each other, 2 and 3 each have one incoming
        // link, yet the walk reaches only 0 and 1. A record that nothing links to is let through.
        if (incoming[i] != 0 && reached[i] == 0) {
            error = "e3d: cyclic sub-model links";
            return false;
        }
    }
    return true;
}

} // namespace

// The place in the list is the record number in the file. A sub-model seen before gets its old
// number; a new one goes to the end, where the loop in SaveToBinFile comes to it later.
int e3d_write_tables::find_or_add_pointer(const TSubModel *sub) {
    const auto [found, added] = list_index.try_emplace(sub, static_cast<int>(list.size()));
    if (added) {
        list.push_back(sub);
    }
    return found->second;
}

// The table and the index must belong together: the index maps a text to its place in that table,
// so appending to one without the other would give wrong numbers.
int e3d_write_tables::find_or_add_string(const std::string &text, std::vector<std::string> &table,
                                         std::unordered_map<std::string, int> &index) {
    const auto [found, added] = index.try_emplace(text, static_cast<int>(table.size()));
    if (added) {
        table.push_back(text);
    }
    return found->second;
}

// Matrices share an entry only when all 16 elements compare equal; nearly equal ones are stored
// separately. The search is linear, so its cost grows with the number of different matrices.
int e3d_write_tables::find_or_add_matrix(const glm::mat4 &matrix) {
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        if (matrices[i] == matrix) {
            return static_cast<int>(i);
        }
    }
    matrices.push_back(matrix);
    return static_cast<int>(matrices.size() - 1);
}

// Takes 156 bytes: 12 four-byte fields, four colours of 16 bytes and 11 more four-byte fields, 48
// + 64 + 44. The order of the reads is the file format and must match WriteBinary. Links, name,
// matrix and texture stay plain indices until BindBinary.
void TSubModel::ReadBinary(byte_cursor &record) {
    float unused = 0.0f;
    std::int32_t matrix_index = -1;
    std::uint32_t atten_on = 0;
    // The caller hands over at least the data bytes of a record, so each read succeeds.
    record.read_i32(next_index);
    record.read_i32(child_index);
    record.read_i32(type);
    record.read_i32(name_index);
    record.read_i32(declared_animation);
    record.read_u32(flags);
    record.read_i32(matrix_index);
    record.read_i32(vertex_count);
    record.read_i32(first_vertex);
    record.read_i32(texture_index);
    // Read only to move past the field, to which WriteBinary gives 1.0; without it every later
    // field would shift by four bytes.
    record.read_f32(unused);
    record.read_f32(selfillum_threshold);
    read_vec4(record, ambient);
    read_vec4(record, diffuse);
    read_vec4(record, specular);
    read_vec4(record, fourth_colour);
    record.read_f32(width_value);
    record.read_f32(max_distance_sq);
    record.read_f32(min_distance_sq);
    record.read_f32(near_atten_start);
    record.read_f32(near_atten_end);
    record.read_u32(atten_on);
    record.read_i32(far_atten_decay);
    record.read_f32(far_decay_radius);
    record.read_f32(cos_falloff);
    record.read_f32(cos_hotspot);
    record.read_f32(cos_view);
    near_atten_on = atten_on != 0;
    // Kept until binding; the matrix pointer is set there.
    binary_matrix_index = matrix_index;
}

// Replaces the indices by pointers and looks up the material. Links, name and matrix are used
// without a range test, so ReadChunks must have checked them. The array and the matrix table must
// already be in their final place, because addresses inside both are kept.
void TSubModel::BindBinary(TSubModel *array, const e3d_read_tables &tables, bool dynamic) {
    visible = 1;
    child = child_index > 0 ? &array[child_index] : nullptr;
    next = next_index > 0 ? &array[next_index] : nullptr;
    matrix = (binary_matrix_index >= 0 && !tables.matrices.empty())
                 ? &tables.matrices[static_cast<std::size_t>(binary_matrix_index)]
                 : nullptr;

    name = (!tables.names.empty() && name_index >= 0) ? tables.names[static_cast<std::size_t>(name_index)]
                                                       : std::string();
    if (starts_with(name, "Light_On")) {
        visible = 0;
    } else if (dynamic && ends_with(name, "_on")) {
        visible = 0;
    }
    if (name == "cien") {
        specular = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // The index has four cases: -1 to -4 is itself the material number, 0 means the material
    // "colored", a positive value inside the table names a texture, and the rest is logged and
    // gets material 0. With a table of 3 entries, 2 is the last usable index.
    const int t = texture_index;
    if (t < 0 && t >= -4) {
        material = t;
    } else if (t == 0) {
        material = GfxRenderer.material_by_name("colored", true);
    } else if (t > 0 && static_cast<std::size_t>(t) < tables.textures.size()) {
        texture_name = tables.textures[static_cast<std::size_t>(t)];
        material = GfxRenderer.material_by_name(texture_name, true);
        if (material != 0) {
            const material_def &record = GfxRenderer.material_record(material);
            // Flags from the file win. Only a record with neither bit takes one from its material:
            // opaque for a non-zero opacity, translucent for zero.
            if ((flags & (submodel_flag::opaque | submodel_flag::translucent)) == 0) {
                const float opacity_value = record.effective_opacity();
                flags |= opacity_value != 0.0f ? submodel_flag::opaque : submodel_flag::translucent;
            }
            // NaN means the material sets no threshold, and the one from the record stays.
            if (!std::isnan(record.selfillum)) {
                selfillum_threshold = record.selfillum;
            }
        }
    } else {
        // Beyond the table, or a skin number other than 1..4.
        write_error_log(std::string("Bad model: reference to nonexistent texture index in sub-model") +
                            (name.empty() ? std::string() : " \"" + name + "\""),
                        log_category::model);
        material = 0;
    }

    current_animation = declared_animation;
    // Has to follow the material lookup, which may have set the opaque bit just now.
    if (type == submodel_type::free_spotlight && (flags & submodel_flag::opaque) != 0) {
        flags |= submodel_flag::translucent;
    }
    cos_falloff = cone_cosine(cos_falloff);
    cos_hotspot = cone_cosine(cos_hotspot);
    specular = glm::clamp(specular, glm::vec4(0.0f), glm::vec4(1.0f));
    // These sub-models are elements of submodel_array, so whatever the file says in this bit is
    // dropped.
    flags &= ~submodel_flag::own_allocation;
    check_matrix_scaling(*this);
}

bool TModel3d::LoadFromBinFile(const std::string &file_name, bool dynamic) {
    write_log("Loading binary format 3d model data from \"" + file_name + "\"...", log_category::model);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream file = open_input_file(file_name);
        if (!file.is_open()) {
            write_error_log("Bad model: cannot open \"" + file_name + "\"", log_category::model);
            return false;
        }
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
            // After a short read the buffer is cut to the bytes that arrived, so the length checks
            // do not count the zeros from the first resize. An empty file leaves the buffer empty
            // and ends as a truncated main chunk.
            bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        }
    }
    byte_cursor file(bytes);
    std::string error;
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    byte_cursor body;
    // The length includes the 8 header bytes, so the test for less than 8 must come before the
    // unsigned subtraction, which would otherwise wrap. Bytes after the main chunk are not looked
    // at.
    if (!file.read_u32(id) || !file.read_u32(length)) {
        error = "e3d: truncated main chunk";
    } else if (id != e3d_id("E3D0")) {
        error = "e3d: unknown main chunk";
    } else if (length < 8 || !file.take(length - 8, body)) {
        error = "e3d: main chunk length does not match the file";
    } else {
        ReadChunks(body, dynamic, error);
    }
    // The error text decides, not the result of ReadChunks, so every failing path in there has to
    // set it.
    if (!error.empty()) {
        clear();
        write_error_log("Bad model: " + error + " (file \"" + file_name + "\")", log_category::model);
        return false;
    }
    write_log("Finished loading 3d model data from \"" + file_name + "\"", log_category::model);
    return true;
}

bool TModel3d::ReadChunks(byte_cursor &body, bool dynamic, std::string &error) {
    root = nullptr;
    // The chunks go into locals, so the model's tables do not change until the whole file has
    // passed the checks.
    std::vector<TSubModel> records;
    bool have_records = false;
    bool have_vertices = false;
    std::vector<glm::mat4> matrices;
    std::vector<std::string> names;
    std::vector<std::string> textures;
    std::vector<gfx::vertex_array> runs; // vertices per record

    const auto fail = [&error](const char *reason) {
        error = reason;
        return false;
    };

    while (body.remaining() > 0) {
        std::uint32_t id = 0;
        std::uint32_t length = 0;
        byte_cursor chunk;
        if (!body.read_u32(id) || !body.read_u32(length)) {
            return fail("e3d: truncated chunk header");
        }
        if (length < 8) {
            return fail("e3d: chunk length shorter than its header");
        }
        // This moves the body past the whole chunk, so an unknown id is skipped by matching no
        // branch below, and a branch may leave part of its chunk unread.
        if (!body.take(length - 8, chunk)) {
            return fail("e3d: chunk longer than its parent");
        }

        // Only the low three bytes are compared, since the fourth character carries the record
        // size.
        if ((id & 0xffffffu) == (e3d_id("SUB0") & 0xffffffu)) {
            if (have_records) {
                return fail("e3d: duplicated SUB chunk");
            }
            // The character "0" is 48, giving (48 - 44) * 64 = 256, and "1" gives 320. Characters
            // below 44 give a negative size and "." gives 128; both are under the data size and
            // refused.
            const int record_size = (static_cast<int>(id >> 24) - 44) * 64;
            if (record_size < static_cast<int>(e3d_record_data)) {
                return fail("e3d: sub-model records too short");
            }
            // A remainder shorter than a record is ignored: 700 bytes at 256 make 2 records. The
            // upper limit keeps every record number within the signed 32-bit links.
            const std::size_t count = chunk.size() / static_cast<std::size_t>(record_size);
            if (count == 0 || count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                return fail("e3d: no submodels");
            }
            records = std::vector<TSubModel>(count);
            for (TSubModel &sub : records) {
                byte_cursor record;
                chunk.take(static_cast<std::size_t>(record_size), record);
                sub.ReadBinary(record);
            }
            // Kept parallel to the records: runs[i] belongs to records[i] until the geometry is
            // created.
            runs.resize(count);
            have_records = true;
        } else if (id == e3d_id("TRA0") || id == e3d_id("TRA1")) {
            if (!matrices.empty()) {
                return fail("e3d: duplicated TRA chunk");
            }
            const bool doubles = id == e3d_id("TRA1");
            // 16 elements of 8 or 4 bytes each; a remainder too short for a matrix is dropped.
            matrices.resize(chunk.size() / (doubles ? 128 : 64));
            for (glm::mat4 &m : matrices) {
                for (int i = 0; i < 16; ++i) {
                    float value = 0.0f;
                    if (doubles) {
                        double wide = 0.0;
                        chunk.read_f64(wide);
                        value = static_cast<float>(wide);
                    } else {
                        chunk.read_f32(value);
                    }
                    // The first glm index is the column, so element 13 lands in column 3, row 1,
                    // the y of the translation. SaveToBinFile uses the same formula.
                    m[i / 4][i % 4] = value;
                }
            }
        } else if (id == e3d_id("NAM0") || id == e3d_id("TEX0")) {
            const bool texture_chunk = id == e3d_id("TEX0");
            std::vector<std::string> &table = texture_chunk ? textures : names;
            if (!table.empty()) {
                return fail(texture_chunk ? "e3d: duplicated TEX chunk" : "e3d: duplicated NAM chunk");
            }
            std::string text;
            while (chunk.read_cstring(text)) {
                if (texture_chunk) {
                    to_forward_slashes(text);
                }
                table.push_back(text);
            }
        } else if (id == e3d_id("VNT0")) {
            // The records tell how many vertices each run has, so the vertices cannot be split up
            // without them.
            if (!have_records) {
                return fail("e3d: VNT chunk encountered before SUB chunk");
            }
            if (have_vertices) {
                return fail("e3d: duplicated VNT chunk");
            }
            have_vertices = true;
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (records[i].vertex_count > 0) {
                    order.push_back(i);
                }
            }
            // first_vertex serves only as a sorting key, not as an offset. Records starting at
            // 120, 0 and 36 take their runs in the order 1, 2, 0. Equal keys fall back to the
            // record number, which keeps the result definite.
            std::sort(order.begin(), order.end(), [&records](std::size_t a, std::size_t b) {
                return records[a].first_vertex != records[b].first_vertex
                           ? records[a].first_vertex < records[b].first_vertex
                           : a < b;
            });
            for (const std::size_t i : order) {
                TSubModel &sub = records[i];
                const std::size_t count = static_cast<std::size_t>(sub.vertex_count);
                // Dividing the remaining bytes, rather than multiplying the count, avoids overflow
                // for a huge count, and the test precedes the resize so that such a count
                // allocates nothing.
                if (chunk.remaining() / e3d_vertex_size < count) {
                    return fail("e3d: vertex chunk shorter than its sub-models' vertices");
                }
                if (sub.type >= submodel_type::transform && sub.type != submodel_type::free_spotlight &&
                    sub.type != submodel_type::stars) {
                    // Types without geometry: the run is passed over.
                    chunk.skip(count * e3d_vertex_size);
                    // The run had to be consumed all the same, or the next sub-model would start
                    // at the wrong vertex. The zero count then agrees with the missing geometry.
                    sub.vertex_count = 0;
                    continue;
                }
                gfx::vertex_array &run = runs[i];
                run.resize(count);
                for (gfx::bank_vertex &vertex : run) {
                    read_vertex(chunk, vertex);
                    // The squared length may differ from 1 by 0.01: a normal of length 1.004 gives
                    // about 1.008 and passes, one of 1.01 gives 1.0201 and does not. Setting
                    // scaling_kind ends the test for this sub-model, so it logs at most once.
                    if (sub.type < submodel_type::transform && sub.scaling_kind == 0 &&
                        std::abs(glm::dot(vertex.normal, vertex.normal) - 1.0f) > 0.01f) {
                        sub.scaling_kind = 2;
                        write_log("Bad model: non-unit normal vector(s) encountered during sub-model geometry "
                                  "deserialization",
                                  log_category::model);
                    }
                }
            }
        }
    }
    if (!have_records) {
        return fail("e3d: no submodels");
    }
    if (!check_links(records, error)) {
        return false;
    }
    // A negative index means none, and an empty table is not tested because BindBinary then
    // ignores the index. A texture index outside its table does not stop the load; BindBinary logs
    // it.
    for (const TSubModel &sub : records) {
        if (!names.empty() && sub.name_index >= 0 && static_cast<std::size_t>(sub.name_index) >= names.size()) {
            return fail("e3d: name index out of range");
        }
        if (!matrices.empty() && sub.binary_matrix_index >= 0 &&
            static_cast<std::size_t>(sub.binary_matrix_index) >= matrices.size()) {
            return fail("e3d: matrix index out of range");
        }
        if (sub.vertex_count > 0 && !have_vertices) {
            return fail("e3d: vertices missing for sub-models");
        }
    }

    // Everything checked: the model takes the tables and the vertices.
    clear();
    // The moves must come before BindBinary, which stores addresses inside matrix_table and
    // submodel_array. Resizing either one later would leave those pointers dangling.
    matrix_table = std::move(matrices);
    name_table = std::move(names);
    texture_table = std::move(textures);
    submodel_array = std::move(records);
    if (!geometry_bank) {
        geometry_bank = GfxRenderer.new_geometry_bank();
    }
    for (std::size_t i = 0; i < submodel_array.size(); ++i) {
        TSubModel &sub = submodel_array[i];
        if (runs[i].empty()) {
            continue;
        }
        // Spotlights and stars are drawn as points; for the other types with vertices the type
        // number is itself the primitive.
        const int primitive =
            (sub.type == submodel_type::free_spotlight || sub.type == submodel_type::stars) ? gfx::primitive::points
                                                                                            : sub.type;
        // Counted before the run is moved away in the next statement. FinalizeLoad prepares
        // geometry only if this total is not zero.
        vertex_total += static_cast<int>(runs[i].size());
        sub.geometry = GfxRenderer.add_geometry(std::move(runs[i]), geometry_bank, primitive);
    }
    const e3d_read_tables tables{matrix_table, name_table, texture_table};
    for (TSubModel &sub : submodel_array) {
        sub.BindBinary(submodel_array.data(), tables, dynamic);
    }
    for (TSubModel &sub : submodel_array) {
        if (sub.child != nullptr) {
            sub.child->parent = &sub;
        }
        if (sub.next != nullptr) {
            sub.next->parent = sub.parent;
        }
    }
    root = &submodel_array.front();
    submodel_count = static_cast<int>(submodel_array.size());
    return true;
}

// Writes the fields in the order ReadBinary takes them. Looking up a link, name, matrix or texture
// may append to the tables, so this must run for all records before the tables are written.
void TSubModel::WriteBinary(byte_writer &out, e3d_write_tables &tables) const {
    const std::size_t start = out.size();
    // The sibling is numbered before the child: for a root with both, the root is 0, its sibling 1
    // and its child 2.
    out.write_i32(next != nullptr ? tables.find_or_add_pointer(next) : -1);
    out.write_i32(child != nullptr ? tables.find_or_add_pointer(child) : -1);
    out.write_i32(type);
    out.write_i32(name.empty() ? -1 : e3d_write_tables::find_or_add_string(name, tables.names, tables.name_index));
    out.write_i32(declared_animation);
    out.write_u32(flags);
    // No matrix is written as a negative index, which reads back as none.
    out.write_i32(matrix != nullptr ? tables.find_or_add_matrix(*matrix) : -1);
    out.write_i32(vertex_count);
    out.write_i32(first_vertex);
    // A positive material number is stored through its texture name, so the file does not depend
    // on numbers given out in this run. Zero and negative numbers go out unchanged, and -1 to -4
    // read back as they were.
    out.write_i32(material > 0 ? e3d_write_tables::find_or_add_string(texture_name, tables.textures,
                                                                      tables.texture_index)
                               : material);
    out.write_f32(1.0f);
    out.write_f32(selfillum_threshold);
    write_vec4(out, ambient);
    write_vec4(out, diffuse);
    write_vec4(out, specular);
    write_vec4(out, fourth_colour);
    out.write_f32(width_value);
    out.write_f32(max_distance_sq);
    out.write_f32(min_distance_sq);
    out.write_f32(near_atten_start);
    out.write_f32(near_atten_end);
    out.write_u32(near_atten_on ? 1u : 0u);
    out.write_i32(far_atten_decay);
    out.write_f32(far_decay_radius);
    out.write_f32(cos_falloff);
    out.write_f32(cos_hotspot);
    out.write_f32(cos_view);
    // Fills the record up to its fixed size. The reader derives 256 from the id "SUB0", so
    // e3d_record_size and that id have to agree.
    out.write_zeros(e3d_record_size - (out.size() - start));
}

// Writes the children's vertices, then the sub-model's own, then goes on to the sibling; only
// children cost recursion. The reader hands out runs by rising first_vertex, so those values must
// rise in this same order.
std::size_t TSubModel::WriteVertices(byte_writer &out) const {
    std::size_t written = 0;
    for (const TSubModel *sub = this; sub != nullptr; sub = sub->next) {
        if (sub->child != nullptr) {
            written += sub->child->WriteVertices(out);
        }
        if (sub->geometry) {
            for (const gfx::bank_vertex &vertex : GfxRenderer.geometry_vertices(sub->geometry)) {
                out.write_f32(vertex.position.x);
                out.write_f32(vertex.position.y);
                out.write_f32(vertex.position.z);
                out.write_f32(vertex.normal.x);
                out.write_f32(vertex.normal.y);
                out.write_f32(vertex.normal.z);
                out.write_f32(vertex.texture.x);
                out.write_f32(vertex.texture.y);
                ++written;
            }
        }
    }
    return written;
}

namespace {

// Starts a chunk with a length to be patched; the chunk's offset.
std::size_t begin_chunk(byte_writer &out, const char (&id)[5]) {
    const std::size_t start = out.size();
    out.write_u32(e3d_id(id));
    out.write_u32(0);
    return start;
}

// Patches the length behind the id, counting the header: a chunk begun at offset 8 with 256 bytes
// of content ends at 272 and gets 264. Chunks may nest, as each keeps its own start.
void end_chunk(byte_writer &out, std::size_t start) {
    out.patch_u32(start + 4, static_cast<std::uint32_t>(out.size() - start));
}

void write_strings(byte_writer &out, const char (&id)[5], const std::vector<std::string> &table) {
    const std::size_t start = begin_chunk(out, id);
    for (const std::string &text : table) {
        out.write_cstring(text);
    }
    end_chunk(out, start);
}

} // namespace

bool TModel3d::SaveToBinFile(const std::string &file_name) {
    write_log("saving e3d model..", log_category::general);
    if (root == nullptr) {
        write_error_log("Bad model: nothing to write to \"" + file_name + "\"", log_category::model);
        return false;
    }
    byte_writer out;
    e3d_write_tables tables;
    // The root must be entered first to become record 0, which the reader takes as the root.
    tables.find_or_add_pointer(root);
    const std::size_t main_chunk = begin_chunk(out, "E3D0");
    const std::size_t records = begin_chunk(out, "SUB0");
    // The list grows while the loop runs, as each record adds its sibling and child, so the size
    // is read anew each time and iterators would not survive. It ends when no record mentions a
    // new sub-model.
    for (std::size_t i = 0; i < tables.list.size(); ++i) {
        tables.list[i]->WriteBinary(out, tables);
    }
    end_chunk(out, records);
    // The matrices are known only after the last record has been written; the texture and name
    // tables below wait for the same reason.
    const std::size_t transforms = begin_chunk(out, "TRA0");
    for (const glm::mat4 &m : tables.matrices) {
        for (int i = 0; i < 16; ++i) {
            out.write_f32(m[i / 4][i % 4]);
        }
    }
    end_chunk(out, transforms);
    const std::size_t vertices_chunk = begin_chunk(out, "VNT0");
    root->WriteVertices(out);
    end_chunk(out, vertices_chunk);
    write_strings(out, "TEX0", tables.textures);
    // Without names every record holds -1 as its name index, and the chunk can be left out.
    if (!tables.names.empty()) {
        write_strings(out, "NAM0", tables.names);
    }
    // Lengths are stored in 32 bits. The inner chunks are already patched, but all of them lie
    // within this total, so one test covers them before anything reaches the disk.
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
        write_error_log("Bad model: model too large to write to \"" + file_name + "\"", log_category::model);
        return false;
    }
    end_chunk(out, main_chunk);

    // The finished file replaces the old one at once, so a reader never sees half of it.
    const std::string temporary = file_name + ".part";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file.is_open()) {
            file.write(reinterpret_cast<const char *>(out.bytes().data()),
                       static_cast<std::streamsize>(out.bytes().size()));
            // Closing flushes the buffered bytes, so the stream is asked for failure only
            // afterwards; a full disk may show up no earlier than here.
            file.close();
            written = !file.fail();
        }
    }
    if (!replace_with_temporary(temporary, file_name, written)) {
        write_error_log("Bad model: failed to write \"" + file_name + "\"", log_category::model);
        return false;
    }
    write_log("..done.", log_category::general);
    return true;
}
