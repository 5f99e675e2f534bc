#pragma once

#include "foundation/scene_vertex.h"
#include "model/material_def.h"
#include "render/geometry_bank.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

class cParser;
class TSubModel;

namespace scene {

// A shape: triangles with one material and lighting, from the "triangles",
// "triangle_strip" and "triangle_fan" nodes of scenario text or from a
// sub-model of a terrain model. A plain value; the region section or cell
// that holds it owns it.
class mesh_node {
public:
    // Body after the node header, tokens split by "\n\r\t ;", lower-cased:
    //   [material (ambient: | diffuse: | specular:) r g b ... endmaterial]
    //   <material name>
    //   x y z nx ny nz u v <word> ... (the last word "endtri")
    // Colours are 0-255; other words in the material block are skipped. The
    // material's first texture clamps u with "s" in its traits, v with "t"
    // (to 0.001..0.999), and makes the shape translucent when its file name
    // holds "@" and it has an alpha channel. Kind "triangles" takes the
    // vertices three by three; "triangle_strip" and "triangle_fan" build
    // their triangles from the two remembered vertices. Degenerate triangles
    // are logged and not kept. False when the input ends inside the material
    // block or before "endtri" (logged with file and line); the triangles
    // complete by then are kept.
    bool read_definition(cParser &parser, const node_header &header);
    // From one sub-model of a terrain model: its lighting, material and the
    // triangles of its geometry chunk (degenerate ones dropped silently).
    void from_submodel(const TSubModel &submodel);
    // area.radius = the largest distance from area.centre to a vertex (0 for none).
    void compute_radius();
    // Appends the other node when the material and lighting are the same.
    bool merge(mesh_node &other);
    // The vertices become one triangle chunk of the bank, relative to origin;
    // the vertex list is released.
    void upload_geometry(gfx::geometry_handle bank);

    // Coincident or collinear positions: the cross product's squared length is exactly 0.
    static bool is_degenerate(const glm::dvec3 &a, const glm::dvec3 &b, const glm::dvec3 &c);

    std::string name;
    bounding_area area;
    double range_min_squared = 0.0;
    double range_max_squared = 0.0;
    bool visible = true;
    bool translucent = false;
    material_handle material = 0;
    glm::vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    glm::vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    glm::dvec3 origin{0.0}; // centre of the cell or section that holds the node
    gfx::geometry_handle geometry;
    std::vector<scene_vertex> vertices; // three per triangle, world positions; empty once uploaded
};

} // namespace scene
