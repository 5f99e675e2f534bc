/*
 * Keeps vertex lists in numbered banks, draws them from one GPU buffer per bank, and computes
 * tangents. The registry uses the bank half of a handle to find the bank, and the bank uses the
 * chunk half to find the list. The lists are the source: the buffer can be dropped and rebuilt
 * from them. Creating a chunk, or changing its length through replace, drops the buffer; a
 * same-length replace only marks that chunk. The next draw lays out the chunks, allocates the
 * buffer and uploads the chunks it is about to draw. The registry's update() supplies the time and
 * releases buffers left idle.
 */
#include "render/geometry_bank.h"

#include "foundation/binary_io.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "render/gl_objects.h"

#include <epoxy/gl.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

namespace gfx {

void bank_vertex::write(std::ostream &out) const {
    for (float value : {position.x, position.y, position.z, normal.x, normal.y, normal.z, texture.x, texture.y}) {
        binary_io::write_float32(out, value);
    }
}

// Leaves the tangent as it was, so a freshly made vertex still has w = 0 after reading and
// calculate_tangents will work on its list.
void bank_vertex::read(std::istream &in) {
    for (float *value : {&position.x, &position.y, &position.z, &normal.x, &normal.y, &normal.z, &texture.x, &texture.y}) {
        *value = binary_io::read_float32(in);
    }
}

namespace {

// The deduced return type carries the constness of Chunk, so this one template serves both the
// const and the mutable vertices() overloads, and a failed chunk lookup passes through as null.
template <typename Chunk>
auto *list_of(Chunk *chunk) {
    return chunk != nullptr ? &chunk->vertices : nullptr;
}

} // namespace

geometry_bank::~geometry_bank() = default;

std::uint32_t geometry_bank::create(vertex_array vertices, int type) {
    if (vertices.empty()) {
        return 0;
    }
    // The push comes before the index is taken, so the index is the new size: the first chunk
    // becomes 1, and 0 stays free to mean nothing was added.
    chunks_.push_back(geometry_chunk{type, std::move(vertices)});
    const auto index = static_cast<std::uint32_t>(chunks_.size());
    on_chunk_created(geometry_handle{0, index});
    return index;
}

template <typename List>
bool geometry_bank::replace_list(List &&vertices, geometry_handle handle, std::size_t offset) {
    // The lookup precedes any change, so a false return leaves both the chunk and the caller's
    // list untouched.
    geometry_chunk *target = chunk(handle);
    if (target == nullptr) {
        return false;
    }
    // For an lvalue argument List deduces to a const reference and this branch is compiled out, so
    // only a list passed as an rvalue can give up its storage.
    if constexpr (std::is_rvalue_reference_v<List &&>) {
        if (offset == 0 && vertices.size() == target->vertices.size()) {
            target->vertices = std::move(vertices);
            // The hook runs after the contents are in place because it compares the chunk's new
            // length with the one laid out in the buffer.
            on_chunk_replaced(handle);
            return true;
        }
    }
    // The end is cut as well as extended: 4 vertices written at offset 2 into a chunk of 10 leave
    // 6. With an offset past the old end, the gap is filled with default vertices.
    target->vertices.resize(offset + vertices.size());
    std::copy(vertices.begin(), vertices.end(), target->vertices.begin() + static_cast<std::ptrdiff_t>(offset));
    on_chunk_replaced(handle);
    return true;
}

bool geometry_bank::replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset) {
    return replace_list(vertices, handle, offset);
}

bool geometry_bank::replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset) {
    return replace_list(std::move(vertices), handle, offset);
}

const geometry_chunk *geometry_bank::chunk(geometry_handle handle) const {
    // Zero has to be turned away before the subtraction below, where the unsigned index would
    // wrap.
    if (handle.chunk == 0 || handle.chunk > chunks_.size()) {
        return nullptr;
    }
    return &chunks_[handle.chunk - 1];
}

geometry_chunk *geometry_bank::chunk(geometry_handle handle) {
    // as_const selects the const overload, without which this would call itself. Casting the
    // constness away again is legal because the bank is not const here.
    return const_cast<geometry_chunk *>(std::as_const(*this).chunk(handle));
}

const vertex_array *geometry_bank::vertices(geometry_handle handle) const { return list_of(chunk(handle)); }

// Writing through this pointer does not call on_chunk_replaced, so a chunk already marked uploaded
// stays marked until a replace or a rebuilt buffer clears it.
vertex_array *geometry_bank::vertices(geometry_handle handle) { return list_of(chunk(handle)); }

// Defined here and not in the header, which only forward-declares gl::vao: the unique_ptr member
// needs the complete type.
opengl_vbogeometrybank::opengl_vbogeometrybank() = default;

// Deletes GL objects when a buffer exists, so the GL context has to be current when the bank is
// destroyed.
opengl_vbogeometrybank::~opengl_vbogeometrybank() { release_buffer(); }

void opengl_vbogeometrybank::on_chunk_created(geometry_handle) {
    // Record n - 1 belongs to chunk n, as in the chunk list, so each created chunk must add
    // exactly one record.
    records_.push_back(chunk_record{});
    // The buffer has no room for the new chunk: the next draw builds a new one.
    release_buffer();
}

void opengl_vbogeometrybank::on_chunk_replaced(geometry_handle handle) {
    if (handle.chunk == 0 || handle.chunk > records_.size()) {
        return;
    }
    chunk_record &record = records_[handle.chunk - 1];
    record.uploaded = false;
    const geometry_chunk *replaced = chunk(handle);
    // The chunks lie back to back, so a new length would shift all those behind it and the whole
    // layout has to go. With an equal length the place still fits, and only this chunk is uploaded
    // again.
    if (replaced != nullptr && replaced->vertices.size() != record.count) {
        release_buffer();
    }
}

const opengl_vbogeometrybank::chunk_record *opengl_vbogeometrybank::record(geometry_handle handle) const {
    if (handle.chunk == 0 || handle.chunk > records_.size()) {
        return nullptr;
    }
    return &records_[handle.chunk - 1];
}

void opengl_vbogeometrybank::release_buffer() {
    if (buffer_ == 0) {
        return;
    }
    // The vertex array's attribute pointers refer to this buffer, so the two go together and
    // ensure_buffer makes a new pair. The records keep their old values until it rewrites them.
    vertex_array_.reset();
    glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    buffer_size_ = 0;
}

namespace {

constexpr GLsizei vertex_bytes = sizeof(bank_vertex);

// The banks bind their buffers to GL_ARRAY_BUFFER themselves, past the records.
void bind_array_buffer(GLuint buffer) {
    // Without this, the record could still name a wrapper that is no longer bound, and that
    // wrapper's next bind would be skipped as redundant.
    gl::buffer_object::forget(gl::buffer_object::array_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

} // namespace

void opengl_vbogeometrybank::ensure_buffer() {
    if (buffer_ == 0) {
        if (records_.empty()) {
            return;
        }
        // Offsets are running sums counted in vertices, not bytes: chunks of 4, 6 and 3 vertices
        // start at 0, 4 and 10, and the total is 13.
        std::size_t total = 0;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            chunk_record &record = records_[i];
            record.offset = total;
            // The result needs no null check because there is one record for each chunk, so i + 1
            // is an existing chunk.
            record.count = chunk(geometry_handle{0, static_cast<std::uint32_t>(i + 1)})->vertices.size();
            record.uploaded = false;
            total += record.count;
        }
        // Chunks can be emptied by a replace; if all are, no buffer is made and the draws see
        // buffer_ still 0.
        if (total == 0) {
            return;
        }
        glGenBuffers(1, &buffer_);
        bind_array_buffer(buffer_);
        // Only storage is reserved here. Each chunk's vertices follow from upload() when it is
        // first drawn.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(bank_vertex)), nullptr, GL_STATIC_DRAW);
        bind_array_buffer(0);
        if (glGetError() == GL_OUT_OF_MEMORY) {
            write_error_log("openGL error: out of memory; failed to create a geometry buffer");
            throw std::bad_alloc();
        }
        buffer_size_ = total;
    }
    if (!vertex_array_) {
        vertex_array_ = std::make_unique<gl::vao>();
        // glVertexAttribPointer captures whichever buffer is bound to GL_ARRAY_BUFFER at the time
        // of the call, so the bind must precede the four setups. Unbinding it afterwards does not
        // disturb the vertex array.
        bind_array_buffer(buffer_);
        vertex_array_->setup_attrib(0, 3, GL_FLOAT, vertex_bytes, offsetof(bank_vertex, position));
        vertex_array_->setup_attrib(1, 3, GL_FLOAT, vertex_bytes, offsetof(bank_vertex, normal));
        vertex_array_->setup_attrib(2, 2, GL_FLOAT, vertex_bytes, offsetof(bank_vertex, texture));
        vertex_array_->setup_attrib(3, 4, GL_FLOAT, vertex_bytes, offsetof(bank_vertex, tangent));
        bind_array_buffer(0);
        // Unbound so that later attribute calls cannot alter this vertex array by accident.
        gl::vao::bind(nullptr);
    }
}

void opengl_vbogeometrybank::upload(geometry_handle handle, chunk_record &record) {
    if (record.uploaded) {
        return;
    }
    const geometry_chunk *source = chunk(handle);
    // A chunk that changed length since the layout is drawn once the buffer is rebuilt.
    if (source == nullptr || source->vertices.size() != record.count) {
        return;
    }
    bind_array_buffer(buffer_);
    // Vertex units become bytes here: with 48-byte vertices, a record with offset 4 and count 6
    // writes 288 bytes from byte 192.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(record.offset * sizeof(bank_vertex)),
                    static_cast<GLsizeiptr>(record.count * sizeof(bank_vertex)), source->vertices.data());
    record.uploaded = true;
}

void opengl_vbogeometrybank::draw_chunk(geometry_handle handle) {
    // Must come first, since it may rewrite all offsets, counts and upload flags read below.
    ensure_buffer();
    if (buffer_ == 0 || handle.chunk == 0 || handle.chunk > records_.size()) {
        return;
    }
    chunk_record &record = records_[handle.chunk - 1];
    upload(handle, record);
    // The flag is still false when upload() refused a chunk whose length no longer matches its
    // record; drawing it would read the wrong vertices.
    if (!record.uploaded || record.count == 0) {
        return;
    }
    gl::vao::bind(vertex_array_.get());
    glDrawArrays(static_cast<GLenum>(chunk(handle)->type), static_cast<GLint>(record.offset),
                 static_cast<GLsizei>(record.count));
}

void opengl_vbogeometrybank::draw_range(std::span<const geometry_handle> run) {
    ensure_buffer();
    starts_.clear();
    counts_.clear();
    if (buffer_ == 0) {
        return;
    }
    // Primitive types start at 0, so -1 marks that no chunk has set the type of the run yet.
    int type = -1;
    bool merge = false;
    for (const geometry_handle handle : run) {
        // Draw calls are issued only after the loop, so a handle outside the bank leaves the
        // entire run undrawn, as does a chunk of another type.
        if (handle.chunk == 0 || handle.chunk > records_.size()) {
            return;
        }
        chunk_record &record = records_[handle.chunk - 1];
        upload(handle, record);
        const int chunk_type = chunk(handle)->type;
        if (type < 0) {
            type = chunk_type;
            // Points, lines and triangles are made of independent primitives, so adjoining ranges
            // can become one. Joining two strips, loops or fans would connect their vertices into
            // primitives that neither contains.
            merge = type == primitive::points || type == primitive::lines || type == primitive::triangles;
        } else if (chunk_type != type) {
            write_error_log("inconsistent draw types");
            return;
        }
        if (!record.uploaded || record.count == 0) {
            continue;
        }
        const auto offset = static_cast<std::int32_t>(record.offset);
        const auto count = static_cast<std::int32_t>(record.count);
        // Ranges merge only when this one starts where the last one ends: (0, 6) followed by (6,
        // 3) becomes (0, 9), while (0, 6) followed by (9, 3) stays two ranges.
        if (merge && !starts_.empty() && starts_.back() + counts_.back() == offset) {
            counts_.back() += count;
        } else {
            starts_.push_back(offset);
            counts_.push_back(count);
        }
    }
    if (starts_.empty()) {
        return;
    }
    gl::vao::bind(vertex_array_.get());
    const auto mode = static_cast<GLenum>(type);
    if (starts_.size() == 1) {
        glDrawArrays(mode, starts_.front(), counts_.front());
    } else if (!Global.use_gles) {
        glMultiDrawArrays(mode, starts_.data(), counts_.data(), static_cast<GLsizei>(starts_.size()));
    } else {
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            glDrawArrays(mode, starts_[i], counts_[i]);
        }
    }
}

geometry_handle geometry_bank_registry::create_bank() {
    banks_.push_back(bank_record{std::make_shared<opengl_vbogeometrybank>(), 0});
    return geometry_handle{static_cast<std::uint32_t>(banks_.size()), 0};
}

geometry_bank *geometry_bank_registry::bank(geometry_handle handle) const {
    if (handle.bank == 0 || handle.bank > banks_.size()) {
        return nullptr;
    }
    return banks_[handle.bank - 1].bank.get();
}

geometry_handle geometry_bank_registry::create_chunk(vertex_array vertices, geometry_handle bank_handle, int type) {
    geometry_bank *target = bank(bank_handle);
    if (target == nullptr) {
        return {};
    }
    const std::uint32_t chunk = target->create(std::move(vertices), type);
    // A refused list must give (0, 0): a handle of (bank, 0) would test as true and stand for the
    // bank itself.
    return chunk != 0 ? geometry_handle{bank_handle.bank, chunk} : geometry_handle{};
}

bool geometry_bank_registry::append(const vertex_array &vertices, geometry_handle handle) {
    const geometry_chunk *target = chunk(handle);
    // A chunk that was found proves that its bank exists, so bank(handle) is not null here.
    // Writing at the current size appends: 2 vertices added to a chunk of 4 go to offset 4.
    return target != nullptr && bank(handle)->replace(vertices, handle, target->vertices.size());
}

bool geometry_bank_registry::replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset) {
    geometry_bank *target = bank(handle);
    return target != nullptr && target->replace(vertices, handle, offset);
}

bool geometry_bank_registry::replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset) {
    geometry_bank *target = bank(handle);
    return target != nullptr && target->replace(std::move(vertices), handle, offset);
}

const geometry_chunk *geometry_bank_registry::chunk(geometry_handle handle) const {
    const geometry_bank *target = bank(handle);
    return target != nullptr ? target->chunk(handle) : nullptr;
}

geometry_chunk *geometry_bank_registry::chunk(geometry_handle handle) {
    geometry_bank *target = bank(handle);
    return target != nullptr ? target->chunk(handle) : nullptr;
}

const vertex_array *geometry_bank_registry::vertices(geometry_handle handle) const { return list_of(chunk(handle)); }

vertex_array *geometry_bank_registry::vertices(geometry_handle handle) { return list_of(chunk(handle)); }

void geometry_bank_registry::draw(geometry_handle handle) {
    if (handle.bank == 0 || handle.bank > banks_.size()) {
        return;
    }
    bank_record &record = banks_[handle.bank - 1];
    // Uses the time read by the last update(), so drawing does not read the clock itself.
    record.last_use_ns = now_ns_;
    record.bank->draw_chunk(handle);
}

void geometry_bank_registry::draw(std::span<const geometry_handle> handles) {
    std::size_t run_start = 0;
    const auto draw_run = [&](std::size_t run_end) {
        // Bank 0 marks a handle with no geometry; a run of these, or of an unknown bank, is passed
        // over and the other runs still draw.
        const std::uint32_t index = handles[run_start].bank;
        if (index != 0 && index <= banks_.size() && run_end > run_start) {
            banks_[index - 1].bank->draw_range(handles.subspan(run_start, run_end - run_start));
        }
    };
    // A run ends where the bank changes, and the order of the handles is kept: banks 1, 1, 2, 1
    // give three runs, with bank 1 called twice.
    for (std::size_t i = 1; i < handles.size(); ++i) {
        if (handles[i].bank != handles[run_start].bank) {
            draw_run(i);
            run_start = i;
        }
    }
    // The loop closes a run only when another bank follows, so the last one is closed here. The
    // test also keeps draw_run from reading the first handle of an empty span.
    if (!handles.empty()) {
        draw_run(handles.size());
    }
}

// An empty function puts update() back on steady_clock.
void geometry_bank_registry::set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

int geometry_bank_registry::update() {
    now_ns_ = clock_ ? clock_()
                     : std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    int released = 0;
    // Each call looks at 120 banks at most: with 250 banks, three calls cover entries 0 to 119,
    // 120 to 239 and 240 to 249, and the fourth starts over.
    const std::size_t end = std::min(sweep_cursor_ + sweep_batch, banks_.size());
    for (std::size_t i = sweep_cursor_; i < end; ++i) {
        bank_record &record = banks_[i];
        // A bank idle for exactly 60 seconds is kept; it has to be longer.
        if (record.last_use_ns != 0 && now_ns_ - record.last_use_ns > idle_limit_ns) {
            record.bank->release_buffer();
            // Zero takes the bank out of the sweep until it is stamped again, so later passes do
            // not count it twice. Its vertex lists remain, and the next draw rebuilds the buffer.
            record.last_use_ns = 0;
            ++released;
        }
    }
    sweep_cursor_ += sweep_batch;
    if (sweep_cursor_ >= banks_.size()) {
        sweep_cursor_ = 0;
    }
    return released;
}

namespace {

// Adds one triangle's texture-space directions to the sums of its three corners.
void accumulate_triangle(std::span<const bank_vertex> vertices, std::span<glm::vec3> s_sums,
                         std::span<glm::vec3> t_sums, std::size_t i0, std::size_t i1, std::size_t i2) {
    const bank_vertex &v0 = vertices[i0];
    const bank_vertex &v1 = vertices[i1];
    const bank_vertex &v2 = vertices[i2];
    const glm::vec3 edge1 = v1.position - v0.position;
    const glm::vec3 edge2 = v2.position - v0.position;
    const glm::vec2 duv1 = v1.texture - v0.texture;
    const glm::vec2 duv2 = v2.texture - v0.texture;
    // Twice the signed area of the triangle in texture space; it is negative where the texture is
    // mirrored.
    const float det = duv1.x * duv2.y - duv2.x * duv1.y;
    // Degenerate texture mapping: the triangle says nothing about the tangent.
    if (std::abs(det) < 1e-12f) {
        return;
    }
    const float r = 1.0f / det;
    // Solves edge = du * sdir + dv * tdir for both edges. With edges (1,0,0) and (0,1,0) and
    // texture steps (1,0) and (0,1), det is 1, sdir is (1,0,0) and tdir is (0,1,0).
    const glm::vec3 sdir = (edge1 * duv2.y - edge2 * duv1.y) * r;
    const glm::vec3 tdir = (edge2 * duv1.x - edge1 * duv2.x) * r;
    // The directions are added without normalizing, so a triangle whose texture is stretched over
    // more space weighs more in the sums.
    for (std::size_t i : {i0, i1, i2}) {
        s_sums[i] += sdir;
        t_sums[i] += tdir;
    }
}

// For a vertex no triangle gave a direction: a unit vector at right angles to
// the normal, so every tangent is finite and w is set.
glm::vec3 any_perpendicular(const glm::vec3 &normal) {
    const float length = glm::length(normal);
    // Written as a negated comparison so that a NaN length, which fails every comparison, also
    // takes this path.
    if (!(length >= 1e-12f) || !std::isfinite(length)) {
        return glm::vec3(1.0f, 0.0f, 0.0f);
    }
    const glm::vec3 n = normal / length;
    // The x axis is avoided when the normal nearly lies along it, as the subtraction below would
    // leave almost nothing to normalize. A normal of (0,0,1) gives (1,0,0), and (1,0,0) gives
    // (0,1,0).
    const glm::vec3 axis = std::abs(n.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(axis - n * glm::dot(n, axis));
}

} // namespace

void calculate_tangents(std::span<bank_vertex> vertices, int type) {
    if (type != primitive::triangles && type != primitive::triangle_strip && type != primitive::triangle_fan) {
        return;
    }
    // The first vertex speaks for the whole list. Computed tangents have w of 1 or -1, so a second
    // call does nothing; to recompute, clear the first w to 0.
    if (vertices.empty() || vertices.front().tangent.w != 0.0f) {
        return;
    }
    const std::size_t count = vertices.size();
    // Kept between calls: the blade rebuilds of a moving switch run every frame.
    thread_local std::vector<glm::vec3> scratch;
    // Clears the sums of the previous call while keeping the capacity. The first half holds the s
    // sums and the second half the t sums.
    scratch.assign(2 * count, glm::vec3(0.0f));
    const std::span<glm::vec3> s_sums(scratch.data(), count);
    const std::span<glm::vec3> t_sums(scratch.data() + count, count);
    if (type == primitive::triangles) {
        // The bound adds to i because count is unsigned and count - 2 would wrap for a single
        // vertex. One or two vertices left at the end form no triangle and get the fallback
        // tangent.
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            accumulate_triangle(vertices, s_sums, t_sums, i, i + 1, i + 2);
        }
    } else if (type == primitive::triangle_strip) {
        for (std::size_t i = 0; i + 2 < count; ++i) {
            // Every other strip triangle is wound the other way.
            if (i % 2 == 0) {
                accumulate_triangle(vertices, s_sums, t_sums, i, i + 1, i + 2);
            } else {
                accumulate_triangle(vertices, s_sums, t_sums, i + 1, i, i + 2);
            }
        }
    } else {
        // Each fan triangle shares vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4).
        for (std::size_t i = 1; i + 1 < count; ++i) {
            accumulate_triangle(vertices, s_sums, t_sums, 0, i, i + 1);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The projection below relies on a unit-length normal; with another length the result is
        // not at right angles to it.
        const glm::vec3 n = vertices[i].normal;
        // Gram-Schmidt against the normal; w carries the handedness.
        glm::vec3 t = s_sums[i] - n * glm::dot(n, s_sums[i]);
        const float length = glm::length(t);
        if (!(length >= 1e-12f) || !std::isfinite(length)) {
            vertices[i].tangent = glm::vec4(any_perpendicular(n), 1.0f);
            continue;
        }
        t /= length;
        // Mirrored texture mapping gives -1: with normal (0,0,1), tangent (-1,0,0) and t sum
        // (0,1,0), the cross product is (0,-1,0) and the dot product is -1.
        const float w = glm::dot(glm::cross(n, t), t_sums[i]) < 0.0f ? -1.0f : 1.0f;
        vertices[i].tangent = glm::vec4(t, w);
    }
}

} // namespace gfx
