#pragma once

#include "model/material_cache.h"
#include "model/material_def.h"
#include "model/texture_cache.h"
#include "model/texture_object.h"
#include "render/geometry_bank.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWwindow;

namespace gl {
class program;
}

// The renderer's geometry, material and texture services. Vertex lists live in
// the bank registry's CPU store, which works without a GL context; the chunks'
// GPU copies and the draws belong to the GL side of the banks.
class scene_renderer {
public:
    scene_renderer();

    // A new geometry bank: the handle (bank, 0).
    gfx::geometry_handle new_geometry_bank();
    // The list becomes a new chunk of the bank; triangles, strips and fans get
    // their tangents first. An empty list or an unknown bank gives the null
    // handle and adds nothing.
    gfx::geometry_handle add_geometry(gfx::vertex_array vertices, gfx::geometry_handle bank, int type);
    // Writes the list into the chunk from first_vertex on, resizing the chunk to
    // end with it, and computes the written part's tangents as add_geometry
    // does; the chunk is uploaded again before it is next drawn. A moved-in list
    // of the chunk's size takes the chunk's place; a list passed by reference is
    // copied into the chunk's storage. Neither allocates while the chunk does
    // not grow.
    void overwrite_geometry(const gfx::vertex_array &vertices, gfx::geometry_handle chunk, std::size_t first_vertex,
                            int type);
    void overwrite_geometry(gfx::vertex_array &&vertices, gfx::geometry_handle chunk, std::size_t first_vertex,
                            int type);
    // The vertices kept for a chunk. The reference stays valid, whatever is
    // added to this or any bank, until reset(); what it shows changes when the
    // chunk is overwritten. An unknown handle gives an empty list that stays
    // empty. Changes made through the writable form reach the GPU copy with the
    // next overwrite_geometry of the chunk; for an unknown handle it gives a
    // scratch list, emptied at each such call.
    const gfx::vertex_array &geometry_vertices(gfx::geometry_handle chunk) const;
    gfx::vertex_array &geometry_vertices(gfx::geometry_handle chunk);
    // Draws the handles bank by bank, leaving the model block alone.
    void draw_chunks(std::span<const gfx::geometry_handle> handles);

    // The named material, created (and with load_now loaded) on first use
    // through the material cache; 0 when no material results.
    material_handle material_by_name(const std::string &name, bool load_now);
    // The program of "mat_" + name + ".frag" with the common vertex shader,
    // built on first use and shared by name. Throws gl::shader_exception.
    std::shared_ptr<gl::program> material_program(const std::string &name);
    // Handle 0 and unknown handles give the null record.
    const material_def &material_record(material_handle material) const;
    // A known material's record, open to be filled in. Handle 0 and unknown
    // handles give a fresh copy of the null record, valid until the next call,
    // so a write through it never reaches the null record or another handle.
    material_def &material_record(material_handle material);

    // The texture cache's handle for the name (0 when no file is found); every
    // caller passes GL_SRGB_ALPHA as the format hint.
    texture_handle texture_by_name(const std::string &name, bool load_now, std::uint32_t format_hint);
    // The cache's entry, without stamping its last use. Handle 0 and unknown
    // handles give the null texture.
    const texture_object &texture_record(texture_handle texture) const;
    // As material_record: a known texture's record, or a fresh copy of the null
    // texture for handle 0 and unknown handles.
    texture_object &texture_record(texture_handle texture);

    // Start-up, once the main window's context is current: false when the driver
    // offers less than OpenGL 3.3 core (or OpenGL ES 3.0 with "gfx.usegles").
    bool initialize(GLFWwindow *window);
    // Draws one frame; always true.
    bool render_frame();
    // Swaps the main window's buffers.
    void present_frame();
    // A program of the two shaders, vertex shader first; the shader objects are
    // dropped once it is linked. Throws gl::shader_exception.
    std::unique_ptr<gl::program> make_program(const std::string &vertex_shader, const std::string &fragment_shader);
    // Frames drawn since start-up.
    int frame_count() const { return frame_counter_; }

    // Tests only: forgets every bank, material and texture.
    void reset();

private:
    gfx::geometry_bank_registry geometry_;
    gfx::vertex_array scratch_vertices_; // what the writable look-up hands out for unknown chunks
    std::unique_ptr<material_cache> materials_;
    std::unordered_map<std::string, std::shared_ptr<gl::program>> material_programs_;
    std::unique_ptr<texture_cache> textures_;
    GLFWwindow *window_ = nullptr;
    int frame_counter_ = 0;
    // What the writable look-ups hand out for handles they do not hold.
    material_def scratch_material_;
    texture_object scratch_texture_;
};

extern scene_renderer GfxRenderer;
