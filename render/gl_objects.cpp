/*
 * Wraps OpenGL objects so that each constructor makes a GL name and each destructor deletes it,
 * which ties both to a current context. Vertex arrays, buffers, framebuffers and renderbuffers
 * share per-thread binding records, and a bind already on record is skipped. Code that changes one
 * of these bindings by direct GL calls must therefore correct the record, or a later bind may be
 * left out. Cube maps bind directly, without records. The pixel buffer reads pixels back
 * asynchronously: request_read starts a transfer, a fence tells when it is done, and read_data
 * copies the result out.
 */
#include "render/gl_objects.h"

#include "foundation/config.h"
#include "render/gl_bindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gl {

binding_records &bindings() {
    thread_local binding_records records;
    return records;
}

// With the records null, the next bind of any wrapper object reaches GL, whatever was bound
// before.
void reset_binding_records() { bindings() = binding_records{}; }

namespace {

// Called by destructors: a later object may be created at the same address, and a record left
// behind would match it and skip its first bind.
template <typename Object>
void forget_object(const Object *&record, const Object *object) {
    if (record == object) {
        record = nullptr;
    }
}

} // namespace

vao::vao() { glGenVertexArrays(1, &id_); }

vao::~vao() {
    forget_object(bindings().vertex_array, this);
    glDeleteVertexArrays(1, &id_);
}

void vao::bind(const vao *array) {
    // Null is a valid argument and binds name 0, which is also what a null record stands for.
    bind_recorded(bindings().vertex_array, array, [array] { glBindVertexArray(array != nullptr ? array->id_ : 0); });
}

void vao::setup_attrib(GLuint index, GLint components, GLenum type, GLsizei stride, std::size_t offset) {
    // Attribute state belongs to the bound vertex array, so this one is bound first, and it stays
    // bound. The caller must already have the source buffer on GL_ARRAY_BUFFER, because the
    // pointer call captures it; offset is in bytes within that buffer.
    bind(this);
    glVertexAttribPointer(index, components, type, GL_FALSE, stride, reinterpret_cast<const void *>(offset));
    glEnableVertexAttribArray(index);
}

buffer_object::buffer_object() { glGenBuffers(1, &id_); }

buffer_object::~buffer_object() {
    // One buffer can be on record for several targets at once, so every entry is checked.
    for (const buffer_object *&record : bindings().buffers) {
        forget_object(record, static_cast<const buffer_object *>(this));
    }
    glDeleteBuffers(1, &id_);
}

void buffer_object::bind(std::size_t target) const {
    // target is an index into the targets table and the records, not a GL enumerator.
    bind_recorded(bindings().buffers[target], this, [this, target] { glBindBuffer(targets[target], id_); });
}

void buffer_object::unbind(std::size_t target) {
    // Goes to GL without consulting the record, so it also works after forget() or a direct bind.
    bindings().buffers[target] = nullptr;
    glBindBuffer(targets[target], 0);
}

// Touches only the record; the GL binding stays as it is.
void buffer_object::forget(std::size_t target) { bindings().buffers[target] = nullptr; }

void buffer_object::allocate(std::size_t target, std::size_t bytes, GLenum usage) {
    bind(target);
    // Replaces any earlier storage, and the new contents are undefined until something is written.
    glBufferData(targets[target], static_cast<GLsizeiptr>(bytes), nullptr, usage);
}

void buffer_object::upload(std::size_t target, const void *source, std::size_t offset, std::size_t bytes) {
    bind(target);
    // Cannot grow the buffer: offset + bytes must lie within the storage allocated before.
    glBufferSubData(targets[target], static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), source);
}

void buffer_object::download(std::size_t target, void *destination, std::size_t offset, std::size_t bytes) {
    bind(target);
    // OpenGL ES has no glGetBufferSubData, so there the range is mapped for reading and copied.
    if (!Global.use_gles) {
        glGetBufferSubData(targets[target], static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                           destination);
        return;
    }
    const void *mapped =
        glMapBufferRange(targets[target], static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        std::memcpy(destination, mapped, bytes);
    }
    glUnmapBuffer(targets[target]);
}

void buffer_object::bind_base(std::size_t target, GLuint point) const {
    // Not skipped on a matching record, since the records do not cover indexed points. The call
    // also changes the target's general binding, hence the new record after it.
    glBindBufferBase(targets[target], point, id_);
    bindings().buffers[target] = this;
}

ubo::ubo(std::size_t bytes, GLuint point, GLenum usage) : point_(point) {
    allocate(uniform_buffer, bytes, usage);
    bind_base(uniform_buffer, point_);
}

void ubo::bind_uniform() const { bind_base(uniform_buffer, point_); }

void ubo::update(const void *source, std::size_t offset, std::size_t bytes) {
    upload(uniform_buffer, source, offset, bytes);
}

framebuffer_object::framebuffer_object() { glGenFramebuffers(1, &id_); }

framebuffer_object::~framebuffer_object() {
    forget_object(bindings().framebuffer, this);
    glDeleteFramebuffers(1, &id_);
}

// Binds a raw name and leaves the record alone; the overload without arguments is the one that
// keeps it.
void framebuffer_object::bind(GLuint name) { glBindFramebuffer(GL_FRAMEBUFFER, name); }

void framebuffer_object::bind() const {
    bind_recorded(bindings().framebuffer, this, [this] { bind(id_); });
}

void framebuffer_object::unbind() {
    // Always reaches GL. blit() depends on this, because it changes the bindings without recording
    // them.
    bindings().framebuffer = nullptr;
    bind(0);
}

const framebuffer_object *framebuffer_object::current() { return bindings().framebuffer; }

void framebuffer_object::attach(const texture_object &texture, GLenum attachment) {
    bind();
    // A texture without a GL name attaches 0, which detaches whatever was at that point.
    const GLuint name = texture.gl_name == texture_no_gl_name ? 0 : texture.gl_name;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, texture.target, name, 0);
}

void framebuffer_object::attach(const cubemap &map, int face, GLenum attachment) {
    bind();
    // The six face enumerators are consecutive, in the order +X, -X, +Y, -Y, +Z, -Z, so face 2 is
    // +Y.
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                           map.id(), 0);
}

void framebuffer_object::attach(const renderbuffer_object &buffer, GLenum attachment) {
    bind();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer.id());
}

void framebuffer_object::detach(GLenum attachment) {
    bind();
    // Renderbuffer 0 detaches the image at this point, even when it is a texture.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
}

void framebuffer_object::clear(GLbitfield mask) {
    bind();
    // glClear obeys the depth mask, so with depth writes off the depth buffer would keep its
    // contents. Depth writes stay on afterwards.
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) {
        glDepthMask(GL_TRUE);
    }
    glClear(mask);
}

bool framebuffer_object::is_complete() {
    bind();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void framebuffer_object::setup_drawing(int n) {
    bind();
    std::array<GLenum, 8> buffers{};
    // Three gives colour attachments 0 to 2, zero or less turns colour output off, and more than
    // eight is cut to the size of the array.
    const int count = std::clamp(n, 0, 8);
    for (int i = 0; i < count; ++i) {
        buffers[static_cast<std::size_t>(i)] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    }
    glDrawBuffers(count, buffers.data());
}

void framebuffer_object::blit(const framebuffer_object *source, const framebuffer_object *destination, int x, int y,
                              int width, int height, GLbitfield mask, GLenum attachment) {
    // Reading and drawing are bound separately here, past the record; null on either side is the
    // default framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source != nullptr ? source->id_ : 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination != nullptr ? destination->id_ : 0);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        glReadBuffer(attachment);
        // The default framebuffer takes no colour attachments as draw buffers;
        // it keeps its own.
        if (destination != nullptr && attachment >= GL_COLOR_ATTACHMENT0 && attachment < GL_COLOR_ATTACHMENT0 + 8) {
            std::array<GLenum, 8> buffers{};
            // OpenGL ES accepts an attachment only at the list position of its own number, so
            // lower positions are filled with GL_NONE: attachment 2 gives none, none, attachment
            // 2.
            const std::size_t count = attachment - GL_COLOR_ATTACHMENT0 + 1;
            std::fill_n(buffers.begin(), count, static_cast<GLenum>(GL_NONE));
            buffers[count - 1] = attachment;
            glDrawBuffers(static_cast<GLsizei>(count), buffers.data());
        }
    }
    // The rectangle at (x, y) lands at the destination's origin in the same size. Depth and
    // stencil blits accept only GL_NEAREST.
    glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, mask, GL_NEAREST);
    unbind();
}

void framebuffer_object::blit_from(const framebuffer_object *source, int width, int height, GLbitfield mask,
                                   GLenum attachment) {
    blit(source, this, 0, 0, width, height, mask, attachment);
}

void framebuffer_object::blit_to(const framebuffer_object *destination, int width, int height, GLbitfield mask,
                                 GLenum attachment) {
    blit(this, destination, 0, 0, width, height, mask, attachment);
}

renderbuffer_object::renderbuffer_object() { glGenRenderbuffers(1, &id_); }

renderbuffer_object::~renderbuffer_object() {
    forget_object(bindings().renderbuffer, this);
    glDeleteRenderbuffers(1, &id_);
}

void renderbuffer_object::bind(GLuint name) { glBindRenderbuffer(GL_RENDERBUFFER, name); }

void renderbuffer_object::bind() const {
    bind_recorded(bindings().renderbuffer, this, [this] { bind(id_); });
}

void renderbuffer_object::alloc(GLenum format, int width, int height, int samples) {
    bind();
    // One sample means ordinary storage; any other count goes to the multisample call.
    if (samples == 1) {
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    } else {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    }
}

cubemap::cubemap() {
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // The constructor and alloc() end by unbinding the cube map target of the active texture unit,
    // so a map bound there before is lost.
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

cubemap::~cubemap() { glDeleteTextures(1, &id_); }

void cubemap::alloc(GLint internal_format, int width, int height, GLenum format, GLenum type) {
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
    for (GLenum face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal_format, width, height, 0, format, type,
                     nullptr);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void cubemap::bind(GLenum unit) const {
    // unit is an enumerator such as GL_TEXTURE0, and it stays the active unit after the call.
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
}

void cubemap::generate_mipmaps() {
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
    // Builds the smaller levels from level 0, so alloc() and the drawing of all faces have to come
    // first.
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

fence::fence() : sync_(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {}

fence::~fence() {
    if (sync_ != nullptr) {
        glDeleteSync(sync_);
    }
}

bool fence::is_signalled() const {
    GLsizei length = 0;
    GLint status = 0;
    // Asks for the state without waiting. If the query writes nothing, both values stay 0 and the
    // fence counts as not signalled.
    glGetSynciv(sync_, GL_SYNC_STATUS, 1, &length, &status);
    return length == 1 && status == GL_SIGNALED;
}

namespace {

std::size_t read_bytes(int width, int height, int pixel_size) {
    // Negative sizes become 0 before the cast, where they would turn into huge values, and the
    // product is formed in size_t: 4 by 2 pixels of 4 bytes give 32.
    return static_cast<std::size_t>(std::max(pixel_size, 0)) * static_cast<std::size_t>(std::max(width, 0)) *
           static_cast<std::size_t>(std::max(height, 0));
}

} // namespace

void pbo::request_read(int x, int y, int width, int height, int pixel_size, GLenum format, GLenum type) {
    const std::size_t size = read_bytes(width, height, pixel_size);
    // Storage is kept between requests of the same byte size, even if width and height differ.
    if (size != size_) {
        allocate(pixel_pack_buffer, size, GL_STREAM_READ);
        size_ = size;
    }
    // A new request discards an earlier result that has not been read.
    data_ready_ = false;
    fence_.reset();
    bind(pixel_pack_buffer);
    // With a pixel pack buffer bound, the null pointer means byte offset 0 in that buffer, so the
    // call need not wait for the pixels.
    glReadPixels(x, y, width, height, format, type, nullptr);
    // Left bound, the buffer would also capture later glReadPixels calls meant for ordinary
    // memory.
    unbind(pixel_pack_buffer);
    // Must follow glReadPixels, since a fence covers only the commands issued before it.
    fence_.emplace();
}

bool pbo::is_busy() {
    // False means that no transfer is pending, which is also the answer before the first request.
    if (!fence_) {
        return false;
    }
    if (!fence_->is_signalled()) {
        return true;
    }
    data_ready_ = true;
    fence_.reset();
    return false;
}

bool pbo::read_data(int width, int height, void *destination, int pixel_size) {
    // Called for its side effect: it sets data_ready_ once the fence has signalled, so callers
    // need not poll first.
    is_busy();
    const std::size_t size = read_bytes(width, height, pixel_size);
    // A size mismatch refuses the read but keeps the data, so a call with the right size can still
    // fetch it.
    if (!data_ready_ || size != size_) {
        return false;
    }
    download(pixel_pack_buffer, destination, 0, size_);
    unbind(pixel_pack_buffer);
    // Each request can be read once; another read needs a new request.
    data_ready_ = false;
    return true;
}

} // namespace gl
