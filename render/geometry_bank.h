#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

namespace gl {
class vao;
}

namespace gfx {

// Vertex of the geometry banks and of the GPU buffer, also the record of every
// cross-section profile.
struct bank_vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 texture{0.0f};
    glm::vec4 tangent{0.0f}; // direction and handedness (w); zero until computed

    // The first 8 floats (position, normal, texture), little-endian; the tangent is not stored.
    void write(std::ostream &out) const;
    void read(std::istream &in);
};
static_assert(sizeof(bank_vertex) == 12 * sizeof(float), "bank vertices are packed as 12 floats");

using vertex_array = std::vector<bank_vertex>;

// Primitive types of a chunk (the GL enumerators).
namespace primitive {
constexpr int points = 0;
constexpr int lines = 1;
constexpr int line_loop = 2;
constexpr int line_strip = 3;
constexpr int triangles = 4;
constexpr int triangle_strip = 5;
constexpr int triangle_fan = 6;
} // namespace primitive

// (bank, chunk), both counted from 1. (0, 0) is no geometry; a bank's own
// handle is (bank, 0).
struct geometry_handle {
    std::uint32_t bank = 0;
    std::uint32_t chunk = 0;
    explicit operator bool() const { return bank != 0 || chunk != 0; }
    friend bool operator==(const geometry_handle &, const geometry_handle &) = default;
};

// One vertex list with its primitive type.
struct geometry_chunk {
    int type = primitive::triangles;
    vertex_array vertices;
};

// The chunk list of one bank; the derived bank keeps the GPU copy. Chunks are
// numbered from 1 in creation order and never removed, and a chunk's vertex
// list object stays where it is for the life of the bank (its contents change
// when the chunk is replaced).
class geometry_bank {
public:
    geometry_bank() = default;
    virtual ~geometry_bank();

    geometry_bank(const geometry_bank &) = delete;
    geometry_bank &operator=(const geometry_bank &) = delete;

    // The new chunk's index, or 0 for an empty list (then nothing is added).
    // A bank looks only at the chunk half of the handles it is given.
    std::uint32_t create(vertex_array vertices, int type);
    // Writes the list into the chunk from offset on; the chunk then has offset +
    // the list's size vertices. A list of the chunk's size at offset 0 is moved
    // in; otherwise it is copied, which allocates nothing while the chunk does
    // not grow. False for chunk 0 or one past the end.
    bool replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset);
    bool replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset);
    // Null for a chunk the bank does not hold.
    const geometry_chunk *chunk(geometry_handle handle) const;
    geometry_chunk *chunk(geometry_handle handle);
    // The chunk's vertex list, to read and write; null for a chunk the bank does not hold.
    const vertex_array *vertices(geometry_handle handle) const;
    vertex_array *vertices(geometry_handle handle);
    std::size_t chunk_count() const { return chunks_.size(); }

    // Drawing, on the GL side.
    virtual void draw_range(std::span<const geometry_handle> run) = 0;
    virtual void draw_chunk(geometry_handle handle) = 0;
    virtual void release_buffer() = 0;

protected:
    virtual void on_chunk_created(geometry_handle handle) = 0;
    virtual void on_chunk_replaced(geometry_handle handle) = 0;

private:
    template <typename List>
    bool replace_list(List &&vertices, geometry_handle handle, std::size_t offset);

    // A deque, so adding a chunk never moves the others' vertex lists.
    std::deque<geometry_chunk> chunks_;
};

// The bank whose GPU copy is one vertex buffer holding all its chunks one after
// another, built at the first draw after a chunk was added or changed length.
class opengl_vbogeometrybank final : public geometry_bank {
public:
    // Where a chunk lies in the buffer and whether its vertices are there yet.
    struct chunk_record {
        std::size_t offset = 0;
        std::size_t count = 0;
        bool uploaded = false;
    };

    opengl_vbogeometrybank();
    ~opengl_vbogeometrybank() override;

    void draw_range(std::span<const geometry_handle> run) override;
    void draw_chunk(geometry_handle handle) override;
    void release_buffer() override;

    // Null for a chunk the bank does not hold.
    const chunk_record *record(geometry_handle handle) const;
    std::uint32_t buffer_name() const { return buffer_; }

protected:
    void on_chunk_created(geometry_handle handle) override;
    void on_chunk_replaced(geometry_handle handle) override;

private:
    // Lays the chunks out and allocates the buffer when there is none.
    void ensure_buffer();
    void upload(geometry_handle handle, chunk_record &record);

    // Vertex ranges of one range draw, kept between calls.
    std::vector<std::int32_t> starts_;
    std::vector<std::int32_t> counts_;
    std::uint32_t buffer_ = 0;       // GL buffer name; 0 = none
    std::unique_ptr<gl::vao> vertex_array_; // describes the buffer; none without a buffer
    std::size_t buffer_size_ = 0;    // vertices the buffer holds room for
    std::vector<chunk_record> records_;
};

// The renderer's banks. Handles stay valid, and banks and chunks stay in place,
// until the registry is destroyed.
class geometry_bank_registry {
public:
    static constexpr std::int64_t idle_limit_ns = 60'000'000'000;
    static constexpr std::size_t sweep_batch = 120;
    static constexpr const char *label = "geometry buffer";

    geometry_handle create_bank();
    // (bank, chunk), or (0, 0) for an empty list or an unknown bank (nothing is added).
    geometry_handle create_chunk(vertex_array vertices, geometry_handle bank, int type);
    // Adds the vertices at the end of the chunk.
    bool append(const vertex_array &vertices, geometry_handle handle);
    bool replace(const vertex_array &vertices, geometry_handle handle, std::size_t offset);
    bool replace(vertex_array &&vertices, geometry_handle handle, std::size_t offset);
    // (0, 0) draws nothing; stamps the bank's last use.
    void draw(geometry_handle handle);
    // Consecutive handles of one bank are drawn by one call of that bank.
    void draw(std::span<const geometry_handle> handles);
    // Null for a handle the registry does not hold.
    const geometry_chunk *chunk(geometry_handle handle) const;
    geometry_chunk *chunk(geometry_handle handle);
    const vertex_array *vertices(geometry_handle handle) const;
    vertex_array *vertices(geometry_handle handle);
    // Null for a bank the registry does not hold.
    geometry_bank *bank(geometry_handle handle) const;
    // One step of the idle-buffer sweep: the count of buffers released.
    int update();
    // Monotonic nanoseconds read by the sweep; steady_clock unless a test sets its own.
    void set_clock(std::function<std::int64_t()> clock);

private:
    struct bank_record {
        std::shared_ptr<geometry_bank> bank;
        std::int64_t last_use_ns = 0; // monotonic; 0 = not drawn since its buffer was released
    };

    std::vector<bank_record> banks_; // bank n is entry n - 1
    std::size_t sweep_cursor_ = 0;
    std::int64_t now_ns_ = 0;
    std::function<std::int64_t()> clock_;
};

// Fills the tangents of triangles (4), strips (5) and fans (6) in place, unless
// the list is empty or its first tangent's w is already set; other types are
// left alone. The sums it needs live in a per-thread scratch that is kept, so a
// warmed-up call allocates nothing.
void calculate_tangents(std::span<bank_vertex> vertices, int type);

} // namespace gfx
