#pragma once

#include "model/material_cache.h"
#include "model/material_def.h"
#include "model/texture_cache.h"
#include "model/texture_object.h"
#include "render/frame_rules.h"
#include "render/frame_texts.h"
#include "render/geometry_bank.h"
#include "render/render_light.h"
#include "render/render_pass.h"
#include "render/uniform_blocks.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct GLFWwindow;
class TAnimModel;
class TDynamicObject;
class TModel3d;
class TSubModel;
class TTraction;
class TTrack;
class weather_environment;
class vehicle_light_list;
struct material_skins;

namespace scene {
class basic_node;
class lines_node;
class mesh_node;
class region_cell;
class region_grid;
class region_section;
} // namespace scene

namespace gl {
class cubemap;
class framebuffer_object;
class pbo;
class postfx;
class program;
class renderbuffer_object;
class shader;
class ubo;
class vao;
} // namespace gl

// The one OpenGL renderer. The constructor makes no GL object (no context
// exists before the entry point); initialize makes them all once the main
// window's context is current. Vertex lists live in the bank registry's CPU
// store, which works without a GL context.
class scene_renderer {
public:
    // The off-screen targets initialize makes; null where the settings want none.
    struct render_targets {
        std::unique_ptr<gl::framebuffer_object> main_framebuffer;
        std::unique_ptr<gl::renderbuffer_object> main_colour;
        std::unique_ptr<gl::renderbuffer_object> main_depth;
        std::unique_ptr<gl::renderbuffer_object> main_motion;
        std::unique_ptr<gl::framebuffer_object> motionblur_framebuffer;
        std::unique_ptr<texture_object> motionblur_colour;
        std::unique_ptr<texture_object> motionblur_velocity;
        std::unique_ptr<gl::framebuffer_object> resolve_framebuffer;
        std::unique_ptr<texture_object> resolve_colour;
        std::unique_ptr<gl::framebuffer_object> shadow_framebuffer;
        std::unique_ptr<texture_object> shadow_depth;
        std::unique_ptr<gl::framebuffer_object> cabshadow_framebuffer;
        std::unique_ptr<texture_object> cabshadow_depth;
        std::unique_ptr<gl::framebuffer_object> pick_framebuffer;
        std::unique_ptr<texture_object> pick_colour;
        std::unique_ptr<gl::renderbuffer_object> pick_depth;
        std::unique_ptr<gl::framebuffer_object> env_framebuffer;
        std::unique_ptr<gl::renderbuffer_object> env_depth;
        std::unique_ptr<gl::cubemap> env_cubemap;
        std::unique_ptr<gl::cubemap> black_cubemap;
        // Desktop: 1 x 1 depth for multisampled cursor reads. GL ES: a depth
        // texture and a 16-bit integer colour buffer of the framebuffer size.
        std::unique_ptr<gl::framebuffer_object> depth_pointer_framebuffer;
        std::unique_ptr<gl::renderbuffer_object> depth_pointer_depth;
        std::unique_ptr<texture_object> depth_pointer_texture;
        std::unique_ptr<gl::framebuffer_object> depth_pointer_colour_framebuffer;
        std::unique_ptr<gl::renderbuffer_object> depth_pointer_colour;
        std::unique_ptr<gl::postfx> motionblur;
        std::unique_ptr<gl::postfx> tonemapping;
        // Control pick, scenery pick, cursor depth.
        std::unique_ptr<gl::pbo> pick_control_readback;
        std::unique_ptr<gl::pbo> pick_node_readback;
        std::unique_ptr<gl::pbo> depth_readback;
        int samples = 1;
        int width = 0; // framebuffer size in pixels
        int height = 0;
        std::uint32_t colour_format = 0; // after the fallbacks
    };

    // What the driver offers, read once by check_gl_capabilities.
    struct gl_extensions {
        bool srgb_textures = false;
        bool s3tc = false;
        bool anisotropic_filtering = false;
        bool multi_bind = false;
        bool direct_state_access = false;
        bool clip_control = false; // ARB (desktop) or EXT (GL ES)
        bool string_marker = false;
        int max_texture_size = 0;
        int max_samples = 0;
    };

    scene_renderer();
    ~scene_renderer();
    scene_renderer(const scene_renderer &) = delete;
    scene_renderer &operator=(const scene_renderer &) = delete;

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
    // Binds a material for a colour-pass draw: its parameters (the sub-model's
    // colours where the shader asks for them), opacity, textures and program.
    // Handle 0, and a material without a program, bind the "invalid" material.
    void bind_material(material_handle material, const TSubModel *submodel = nullptr);
    // The colours a shader may take from the drawn item in place of the material's.
    struct surface_colours {
        glm::vec4 ambient{1.0f};
        glm::vec4 diffuse{1.0f};
        glm::vec4 specular{0.0f};
    };
    // As above with an item's own colours (none: the material's) and alpha factor.
    void bind_material(material_handle material, const surface_colours *colours, float alpha);
    // The alpha-shadow program with the material's first texture, or the plain
    // shadow program for handle 0 and untextured materials.
    void bind_shadow_material(material_handle material);
    // Handle 0 unbinds the unit.
    void bind_texture(int unit, texture_handle texture);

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
    // offers less than OpenGL 3.3 core (or OpenGL ES 3.0 with "gfx.usegles"), on
    // a shader error and on a render target the driver cannot complete.
    bool initialize(GLFWwindow *window);
    // Logs the driver and fits the graphics settings to what it allows.
    bool check_gl_capabilities();

    // Draws one frame; always true.
    bool render_frame();
    void run_pass(int mode);
    // Swaps the main window's buffers.
    void present_frame();
    // Once per frame: answers picks; once a second adapts the draw range.
    void update_state(double dt);
    const std::string &timings_text() const { return timings_text_; }
    const std::string &statistics_text() const { return statistics_text_; }
    // True when the cube map was drawn again.
    bool refresh_environment_map();

    // Opaque drawing with the current rendermode.
    void Render(scene::region_grid *grid);
    void Render(std::span<scene::region_section *const> sections);
    void Render(std::span<const std::pair<double, scene::region_cell *>> cells);
    void Render(scene::mesh_node *shape, bool ignore_range);
    void Render(std::span<TTrack *const> tracks);
    void Render_for_picking(std::span<TTrack *const> tracks);
    void Render(TAnimModel *instance);
    bool Render(TModel3d *model, const material_skins *skins, float squared_distance, const glm::dvec3 &offset,
                const glm::vec3 &angles_deg);
    bool Render(TModel3d *model, const material_skins *skins, float squared_distance);
    void Render(TSubModel *submodel);
    bool Render(TDynamicObject *vehicle);
    bool Render_cab(const TDynamicObject *vehicle, bool translucent);
    bool Render(weather_environment *environment);

    // Translucent drawing, far to near.
    void Render_Alpha(scene::region_grid *grid);
    void Render_Alpha(std::span<const std::pair<double, scene::region_cell *>> cells);
    void Render_Alpha(TAnimModel *instance);
    bool Render_Alpha(TModel3d *model, const material_skins *skins, float squared_distance,
                      const glm::dvec3 &offset, const glm::vec3 &angles_deg);
    bool Render_Alpha(TModel3d *model, const material_skins *skins, float squared_distance);
    void Render_Alpha(TSubModel *submodel);
    bool Render_Alpha(TDynamicObject *vehicle);
    void Render_Alpha(TTraction *wire);
    void Render_Alpha(scene::lines_node *lines);
    void Render_precipitation();

    // Picks the lamp slots from the vehicle lights and uploads the light block.
    void Update_Lights(vehicle_light_list &lights);

    // Pass set-up and the state switches the drawing code uses.
    void setup_pass(render_pass &pass, int mode, float near_fraction = 0.0f, float range_multiplier = 1.0f,
                    bool ignore_debug_camera = false);
    void setup_matrices();
    void draw_geometry(gfx::geometry_handle handle);
    void draw_geometry(std::span<const gfx::geometry_handle> handles);
    // None unbinds the shadow map unit.
    void setup_shadow_map(texture_object *shadow_map, const render_pass &shadow_pass);
    void setup_env_map(const gl::cubemap *map);
    void set_translucent(bool translucent);
    void apply_track_environment(int environment);
    glm::mat4 perspective_projection(float fov_rad, float aspect, float near_m, float far_m) const;
    glm::mat4 ortho_projection(float left, float right, float bottom, float top, float near_m, float far_m) const;
    glm::mat4 perspective_frustum(float fov_rad, float aspect, float near_m, float far_m) const;
    glm::mat4 ortho_frustum(float left, float right, float bottom, float top, float near_m, float far_m) const;

    // Picking: requests are answered by a later update_state.
    void queue_control_pick(std::function<void(const TSubModel *)> callback);
    void queue_node_pick(std::function<void(scene::basic_node *)> callback);
    static glm::vec3 pick_colour(std::uint32_t index);
    static std::uint32_t pick_index(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void answer_control_picks();
    void answer_node_picks();
    glm::dvec3 cursor_world_position();
    // The point under the cursor relative to the colour pass camera, as the
    // last completed depth read left it.
    const glm::dvec3 &cursor_offset() const { return cursor_position_; }
    // Whether the last completed depth read found a surface (not the sky).
    bool cursor_on_surface() const { return cursor_on_surface_; }
    const TSubModel *picked_control() const { return picked_control_; }
    scene::basic_node *picked_node() const { return picked_node_; }

    // A program of the two shaders, vertex shader first; the shader objects are
    // dropped once it is linked. Throws gl::shader_exception.
    std::unique_ptr<gl::program> make_program(const std::string &vertex_shader, const std::string &fragment_shader);
    // Frames drawn since start-up.
    int frame_count() const { return frame_counter_; }
    float average_fps() const { return draw_range_.average_frame_rate(); }

    const render_targets &targets() const { return targets_; }
    const gl_extensions &extensions() const { return extensions_; }
    std::size_t lamp_slot_count() const { return lamp_slots_.size(); }
    int shadow_map_size() const { return shadow_map_size_px_; }
    material_handle invalid_material() const { return invalid_material_; }
    bool wide_lines() const { return wide_lines_; }
    const gl::model_block &model_block() const { return model_block_; }

    // Draws the current mode's interface layer at the end of every colour pass;
    // the application installs it, since the modes live above the renderer.
    // None draws no interface.
    void set_interface_drawer(void (*draw)()) { draw_interface_ = draw; }
    // The renderer's copy of the world light, as the last frame took it.
    const render_light &sun_light() const { return sun_; }

    // Tests only: forgets every bank, material and texture and drops the GL
    // objects of initialize (the context that made them must be current).
    void reset();

private:
    // The passes run_pass dispatches to, each on the colour pass record.
    void run_colour_pass(int mode);
    void run_shadow_pass();
    void run_cab_shadow_pass();
    // Depth of the region grid (or the cab) into the target, pushed back a
    // little so lit surfaces do not shadow themselves.
    void draw_shadow_map(gl::framebuffer_object &target, bool cab);
    void run_reflection_pass();
    void run_pick_pass(bool controls);
    // Clears the pick target, runs the pick pass and requests the read of the
    // pixel under the cursor.
    void run_pick_read(bool controls);
    // A sub-model's own geometry in the current mode.
    void draw_submodel_geometry(TSubModel &submodel);
    // A lamp point's glow, facing the camera; nothing when seen from behind.
    void draw_lamp(TSubModel &submodel);
    // One sub-model's translucent parts and its children, without its later siblings.
    void draw_translucent_submodel(TSubModel &submodel);
    // A lamp's additive glare billboard turned to the camera.
    void draw_glare(TSubModel &submodel);
    // A vehicle found visible: its interior, body and load models, opaque or translucent parts.
    void draw_vehicle(TDynamicObject &vehicle, bool translucent);
    // The projection stack's top into the scene block, uploaded.
    void upload_projection();
    // The modelview stack's top and its normal matrix into the model block, uploaded.
    void set_modelview();
    void draw_interface() const;
    // The vehicle whose cab the user drives; null without a driven cab.
    const TDynamicObject *controlled_vehicle() const;
    // The world's sun or moon light into the renderer's copy, its direction in
    // steps of 1/250 so the shadow map stays still between steps.
    void copy_world_light();

    void release_gl_objects();
    // Each step of initialize; false ends the start-up.
    bool create_uniform_buffers();
    bool create_pipeline_targets();
    bool create_shadow_targets();
    bool create_pick_targets();
    void create_environment_targets();
    bool create_depth_pointer_targets();
    void bind_material_textures(const material_def &material);

    std::unique_ptr<gl::ubo> scene_ubo_;
    std::unique_ptr<gl::ubo> model_ubo_;
    std::unique_ptr<gl::ubo> light_ubo_;
    gl::scene_block scene_block_;
    gl::model_block model_block_;
    gl::light_block light_block_;

    std::unique_ptr<gl::shader> vertex_shader_; // "vertex.vert", shared by material programs
    std::unique_ptr<gl::program> traction_program_;
    std::unique_ptr<gl::program> freespot_program_;
    std::unique_ptr<gl::program> shadow_program_;
    std::unique_ptr<gl::program> alpha_shadow_program_;
    std::unique_ptr<gl::program> pick_program_;
    std::unique_ptr<gl::program> billboard_program_;
    std::unique_ptr<gl::program> celestial_program_;
    std::unique_ptr<gl::program> depth_pointer_program_; // GL ES only
    std::unique_ptr<gl::vao> empty_vao_;
    render_targets targets_;
    gl_extensions extensions_;

    render_light sun_;
    std::vector<render_light> lamp_slots_;
    float fog_range_m_ = 2000.0f;
    // The frame's fog, as the light update derived it; a lamp's glow sets its own and returns to it.
    float fog_density_ = 0.0f;

    texture_handle glare_texture_ = -1;
    texture_handle sun_texture_ = -1;
    texture_handle moon_texture_ = -1;
    gfx::geometry_handle billboard_quad_;
    int shadow_map_size_px_ = 2048;
    material_handle invalid_material_ = 0;

    int env_face_ = 0; // the cube face the reflections pass draws
    gfx::environment_refresh_rule env_refresh_;

    gfx::draw_range_adaptation draw_range_;
    std::string timings_text_;
    std::string statistics_text_;
    std::size_t cells_drawn_ = 0;
    gfx::draw_counters counters_;

    render_pass colour_pass_;
    render_pass shadow_pass_;
    render_pass cabshadow_pass_;

    std::vector<scene::region_section *> visible_sections_;
    std::vector<std::pair<double, scene::region_cell *>> visible_cells_;

    std::vector<const TSubModel *> pick_controls_;
    std::vector<scene::basic_node *> pick_nodes_;
    const TSubModel *picked_control_ = nullptr;
    scene::basic_node *picked_node_ = nullptr;
    std::vector<std::function<void(const TSubModel *)>> control_pick_requests_;
    std::vector<std::function<void(scene::basic_node *)>> node_pick_requests_;
    std::uint32_t gpu_timer_query_ = 0;
    std::uint64_t gpu_time_ns_ = 0;
    glm::dvec3 cursor_position_{0.0};
    bool cursor_on_surface_ = false;
    // The pixel and inverse(projection x view rotation) of the depth read in flight.
    glm::ivec2 depth_read_pixel_{0};
    glm::mat4 depth_read_inverse_{1.0f};

    bool translucent_ = false;
    // The rain's spin, degrees; drawn from an engine of the renderer's own so
    // that drawing leaves the simulation's random sequence alone.
    double precipitation_rotation_deg_ = 0.0;
    std::minstd_rand precipitation_random_;
    void (*draw_interface_)() = nullptr;
    bool wide_lines_ = false;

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
