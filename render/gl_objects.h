#pragma once

#include "model/texture_object.h"

#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <optional>

// Owners of the renderer's GL objects. Binds go through records of what is
// bound, kept per thread because GL bindings live per context; a destroyed
// object leaves every record that held it.
namespace gl {

class program;

class vao {
public:
    vao();
    ~vao();
    vao(const vao &) = delete;
    vao &operator=(const vao &) = delete;

    // None binds vertex array 0.
    static void bind(const vao *array);
    // Binds this array, declares the attribute (not normalised) on the buffer
    // bound to GL_ARRAY_BUFFER and enables it.
    void setup_attrib(GLuint index, GLint components, GLenum type, GLsizei stride, std::size_t offset);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class buffer_object {
public:
    static constexpr std::size_t target_count = 13;
    static constexpr std::array<GLenum, target_count> targets{
        GL_ARRAY_BUFFER,          GL_ATOMIC_COUNTER_BUFFER, GL_COPY_READ_BUFFER,       GL_COPY_WRITE_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
        GL_PIXEL_UNPACK_BUFFER,   GL_SHADER_STORAGE_BUFFER, GL_TEXTURE_BUFFER,         GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_UNIFORM_BUFFER};
    // Indices into targets.
    enum target : std::size_t {
        array_buffer = 0,
        pixel_pack_buffer = 7,
        uniform_buffer = 12,
    };

    buffer_object();
    virtual ~buffer_object();
    buffer_object(const buffer_object &) = delete;
    buffer_object &operator=(const buffer_object &) = delete;

    // No GL call when the target's record already holds this buffer.
    void bind(std::size_t target) const;
    static void unbind(std::size_t target);
    // For code that bound a buffer to the target by itself: the record no longer
    // knows what is bound there.
    static void forget(std::size_t target);
    void allocate(std::size_t target, std::size_t bytes, GLenum usage);
    void upload(std::size_t target, const void *source, std::size_t offset, std::size_t bytes);
    // Reads the range back: the buffer's sub-data on desktop GL, a mapped range on GL ES.
    void download(std::size_t target, void *destination, std::size_t offset, std::size_t bytes);
    void bind_base(std::size_t target, GLuint point) const;
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class ubo : public buffer_object {
public:
    ubo(std::size_t bytes, GLuint point, GLenum usage);

    void bind_uniform() const;
    void update(const void *source, std::size_t offset, std::size_t bytes);
    GLuint binding_point() const { return point_; }

private:
    GLuint point_ = 0;
};

class renderbuffer_object;
class cubemap;

class framebuffer_object {
public:
    framebuffer_object();
    ~framebuffer_object();
    framebuffer_object(const framebuffer_object &) = delete;
    framebuffer_object &operator=(const framebuffer_object &) = delete;

    // Binds the name to GL_FRAMEBUFFER and leaves the record alone.
    static void bind(GLuint name);
    // Through the record: no GL call when this framebuffer is recorded as bound.
    void bind() const;
    // Clears the record and binds framebuffer 0.
    static void unbind();
    static const framebuffer_object *current();

    void attach(const texture_object &texture, GLenum attachment);
    void attach(const cubemap &map, int face, GLenum attachment);
    void attach(const renderbuffer_object &buffer, GLenum attachment);
    void detach(GLenum attachment);
    // Depth writes are switched on first when the mask clears depth.
    void clear(GLbitfield mask);
    bool is_complete();
    // Draw buffers: the first min(n, 8) colour attachments.
    void setup_drawing(int n);

    // None is the default framebuffer. Afterwards framebuffer 0 is bound and the record is empty.
    static void blit(const framebuffer_object *source, const framebuffer_object *destination, int x, int y, int width,
                     int height, GLbitfield mask, GLenum attachment);
    void blit_from(const framebuffer_object *source, int width, int height, GLbitfield mask, GLenum attachment);
    void blit_to(const framebuffer_object *destination, int width, int height, GLbitfield mask, GLenum attachment);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class renderbuffer_object {
public:
    renderbuffer_object();
    ~renderbuffer_object();
    renderbuffer_object(const renderbuffer_object &) = delete;
    renderbuffer_object &operator=(const renderbuffer_object &) = delete;

    static void bind(GLuint name);
    void bind() const;
    // One sample gives plain storage, any other count multisampled storage.
    void alloc(GLenum format, int width, int height, int samples);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class cubemap {
public:
    cubemap();
    ~cubemap();
    cubemap(const cubemap &) = delete;
    cubemap &operator=(const cubemap &) = delete;

    // Level 0 of the six faces, positive X to negative Z, without data.
    void alloc(GLint internal_format, int width, int height, GLenum format, GLenum type);
    // unit is GL_TEXTURE0 + n.
    void bind(GLenum unit) const;
    void generate_mipmaps();
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class fence {
public:
    // Completes with every GPU command issued before it.
    fence();
    ~fence();
    fence(const fence &) = delete;
    fence &operator=(const fence &) = delete;

    // Asks once; never waits.
    bool is_signalled() const;

private:
    GLsync sync_ = nullptr;
};

// Asynchronous read-back of a rectangle of the current read framebuffer.
class pbo : public buffer_object {
public:
    // Drops a pending or unread result.
    void request_read(int x, int y, int width, int height, int pixel_size, GLenum format, GLenum type);
    bool is_busy();
    // Copies the result once, when it is complete and of the requested size.
    bool read_data(int width, int height, void *destination, int pixel_size);

private:
    std::optional<fence> fence_;
    std::size_t size_ = 0; // bytes of the last request
    bool data_ready_ = false;
};

// Forgets every record of this thread (a new context starts with nothing bound).
void reset_binding_records();

} // namespace gl
