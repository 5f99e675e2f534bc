#pragma once

#include "model/material_def.h"
#include "render/geometry_bank.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cParser;
class TModel3d;
class byte_cursor;
class byte_writer;
struct e3d_write_tables;
struct e3d_read_tables;

// The user being drawn; animation values set by another user do not act.
extern const void *current_animation_stamp;
// The text that text sub-models show in this draw: the drawn instance's own,
// valid while it is drawn.
extern std::string_view current_display_text;

// Sub-model types (the type field).
namespace submodel_type {
constexpr int points = 0;
constexpr int mesh = 4;
constexpr int transform = 256; // no geometry
constexpr int free_spotlight = 257;
constexpr int stars = 258;     // colour in each vertex's normal
constexpr int text = 259;      // children are glyphs named by their first character
} // namespace submodel_type

// Animation kinds (declared and current animation).
namespace animation_kind {
constexpr int none = 0;
constexpr int rotation = 1;
constexpr int rotation_angles = 2;
constexpr int translation = 3;
constexpr int seconds_jump = 4;
constexpr int minutes_jump = 5;
constexpr int hours_jump = 6;
constexpr int hours24_jump = 7;
constexpr int seconds = 8;
constexpr int minutes = 9;
constexpr int hours = 10;
constexpr int hours24 = 11;
constexpr int billboard = 12;
constexpr int wind = 13;
constexpr int sky = 14;
constexpr int ik = 15;
constexpr int ik11 = 16;
constexpr int ik21 = 17;
constexpr int ik22 = 18;
constexpr int digital = 19;
constexpr int digiclk = 20;
constexpr int other = 21;
} // namespace animation_kind

// Sub-model flag word.
namespace submodel_flag {
constexpr std::uint32_t skins = 0x0f;          // replaceable skins 1..4
constexpr std::uint32_t opaque = 0x10;
constexpr std::uint32_t translucent = 0x20;
constexpr std::uint32_t material_change = 0x80;
constexpr std::uint32_t own_allocation = 0x200; // owns its name, links and matrix
constexpr std::uint32_t animated = 0x4000;
constexpr std::uint32_t has_matrix = 0x8000;
constexpr std::uint32_t children_bits = 0xff0000;
constexpr std::uint32_t siblings_bits = 0xff000000;
} // namespace submodel_flag

// One element of a model's tree. The model that holds a sub-model owns it and
// every sub-model linked to it; the links and the matrix pointer stay valid
// for the model's life.
class TSubModel {
public:
    TSubModel();
    ~TSubModel();
    TSubModel(const TSubModel &) = delete;
    TSubModel &operator=(const TSubModel &) = delete;

    // Tree.
    // child's chain is extended with the former first child, and child becomes
    // the first child, so children come out in the reverse order of addition.
    void AddChild(TSubModel *child);
    // Links other at the end of this sub-model's sibling chain.
    void AppendSibling(TSubModel *other);
    // This sub-model, then the rest of its chain, then each chain element's
    // subtree from the last element back; names must be non-empty to match.
    TSubModel *FindInTree(std::string_view name, bool ignore_case);
    int ChildTotal() const;
    // Siblings that follow this one.
    int SiblingCount() const;

    // Transforms (animations ignored).
    // root x ... x parent x own.
    void GetModelTransform(glm::mat4 &out) const;
    // Translation of the model transform, or below threshold the centroid of
    // the vertices in model space; text sub-models before the first driver
    // frame (or still holding their own vertices) give (-x, z, y).
    void GetModelOffset(glm::vec3 &out, float threshold) const;
    // Largest transformed y of a mesh's vertices, never below 0.
    float HighestVertexHeight(const glm::mat4 &transform) const;
    // Matrix translation plus the animation translation.
    void CurrentOffset(glm::vec3 &out) const;

    // Levels and lights: set here; with siblings also on each following
    // sibling; with children also on the subtree below.
    void SetEmissionLevel(float level, bool children, bool siblings);
    void SetLightOutputLevel(float level, bool children, bool siblings);
    void SetLightColour(const glm::vec3 &colour, bool children, bool siblings);

    // Assign only on individually allocated sub-models (flag 0x200).
    void SetName(std::string name);
    void SetTextureName(std::string name);

    // Animation setters; each stores the current animation stamp.
    void AnimateRotation(const glm::vec3 &axis, float angle_deg);
    void AnimateRotationAngles(double x_deg, double y_deg, double z_deg);
    void AnimateTranslation(const glm::vec3 &offset);
    void AnimateTranslationXYZ(double x, double y, double z);
    void SetRotationAngles(const glm::vec2 &xy_deg, float z_deg);
    // Multiplies the kind's transform onto the top of the renderer's matrix stack.
    void ApplyAnimation(int kind);

    // Load-time set-up.
    // The material-change marks and the collected flag bytes of the subtree and
    // of the following chain.
    std::uint32_t CollectFlags();
    // Text models: the axis change (x, y, z) -> (-x, z, y) and the optional bake
    // of static transforms into the own vertices.
    void PrepareTransforms(bool convert);
    // Own vertex lists become chunks of the bank (children, own, siblings) and
    // the radii are measured.
    void PrepareGeometry(int &offset, gfx::geometry_handle bank);
    // Reads one text definition from its type on; the vertex count. ended is set
    // when the input ran out before the definition was complete (the caller
    // drops the sub-model). Tokens, (label) read and not compared:
    //   "type:" mesh|point|freespotlight|text|stars (else 256)   (label) name
    //   "anim:" word ("false" none)
    //   geometry types: (label) r g b ambient; all: (label) r g b diffuse;
    //   geometry types: (label) r g b specular       colours 0..255
    //   (label) selfillum: "true" 2, "false" -1, else a number
    //   freespotlight: "nearattenstart:" start (label) end (label) on (label)
    //     decay (label) radius (label) falloff (label) hotspot  (cone angles
    //     above 1 are full angles in degrees)
    //   geometry types: (label) flag (label) width (label) opacity (above 1 a
    //     percentage) "map:" texture ("none", "-1".."-4", "...replacableskin...")
    //   (label) max distance (0 or less: 15000) (label) min distance (label)
    //   16 matrix numbers, column by column
    //   geometry types: (label) count (a multiple of 3), per triangle a
    //     smoothing mask (-1: normals given) then per corner x y z [nx ny nz] u v
    //   stars: (label) count, per star [a token every third] x y z 0xBBGGRR (token)
    // The count is checked before anything is reserved, and the list grows only
    // with vertices actually read.
    int ReadText(cParser &parser, TModel3d &model, bool dynamic, bool &ended);
    // Binary records: the fields at their fixed offsets of one record.
    void ReadBinary(byte_cursor &record);
    // Links, matrix, name, material and light values of a record just read;
    // the indices were checked by the reader.
    void BindBinary(TSubModel *array, const e3d_read_tables &tables, bool dynamic);
    void WriteBinary(byte_writer &out, e3d_write_tables &tables) const;
    // Vertices of this chain in file order (children, own, siblings); the count written.
    std::size_t WriteVertices(byte_writer &out) const;

    // Fields, in their defined order.
    int next_index = 0;  // binary record of the next sibling, as read
    int child_index = 0; // binary record of the first child, as read
    int type = submodel_type::transform;
    int name_index = -1;
    int declared_animation = animation_kind::none;
    std::uint32_t flags = submodel_flag::own_allocation;
    glm::mat4 *matrix = nullptr; // column-major local transform; null = identity
    int vertex_count = -1;
    int first_vertex = 0; // offset in the model's vertex data
    int texture_index = 0; // binary: 0 plain colour, -1..-4 skins, else a texture table entry
    float selfillum_threshold = -1.0f; // emissive below this light level; -1 never, 2 always
    glm::vec4 ambient{1.0f};
    glm::vec4 diffuse{1.0f}; // also a free spotlight's glow
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 fourth_colour{1.0f}; // last component: emission level while self-illuminated
    glm::vec3 light_colour_override{-1.0f}; // negative red: the diffuse colour is used
    std::uint8_t scaling_kind = 0; // 0 none, 1 uniform scale, 2 uneven or non-unit normals
    float width_value = 0.0f;
    float max_distance_sq = 1.0e8f;
    float min_distance_sq = 0.0f;
    float near_atten_start = 40.0f;
    float near_atten_end = 80.0f;
    bool near_atten_on = false;
    int far_atten_decay = 0;
    float far_decay_radius = 100.0f;
    float cos_falloff = 0.5f;
    float cos_hotspot = 0.3f;
    float cos_view = 0.0f; // written by the renderer
    TSubModel *next = nullptr;
    TSubModel *child = nullptr;
    gfx::geometry_handle geometry;
    material_handle material = 0; // -1..-4: replaceable skin of the drawing user
    bool flag_value = false;
    float opacity = 1.0f; // text files only
    float rotation_angle = 0.0f; // degrees
    glm::vec3 rotation_axis{0.0f};
    glm::vec3 rotation_angles{0.0f}; // degrees about x, y, z
    glm::vec3 translation{0.0f};
    gfx::vertex_array vertices; // own vertices of a text sub-model
    float radius = 0.0f; // on a top-level sub-model, that of its whole subtree
    const void *animation_stamp = nullptr;
    int current_animation = animation_kind::none;
    const glm::mat4 *one_shot_matrix = nullptr; // cleared by the next animation step
    std::unique_ptr<std::array<TSubModel *, 256>> glyphs; // text sub-models; built by the renderer
    TSubModel *parent = nullptr;
    int visible = 1;
    float light_output = 1.0f; // multiplies a free spotlight's glow
    std::string texture_name;
    std::string name;
    glm::mat4 render_matrix{1.0f};

    // The matrix a text sub-model owns; matrix points at it.
    std::unique_ptr<glm::mat4> own_matrix;
    // A binary record's matrix index, kept from reading to binding.
    int binary_matrix_index = -1;
};

// cos(a / 2) for a full cone angle a in degrees; values up to 1 are cosines already.
float cone_cosine(float value);
// A text model's axis change (x, y, z) -> (-x, z, y) applied to each column:
// what the one-time set-up does to a matrix carrying its subtree.
glm::mat4 swap_model_axes(const glm::mat4 &matrix);
// Exact comparison with the identity.
bool is_identity_matrix(const glm::mat4 &matrix);
// "x, y, z" with two decimals each.
std::string format_scale_factors(const glm::vec3 &factors);
// The scaling check of a sub-model's matrix: logs the factors and sets the
// scaling kind when a column's length differs from 1 by more than 0.01.
void check_matrix_scaling(TSubModel &sub);
