#pragma once

#include "foundation/scene_vertex.h"
#include "render/geometry_bank.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <limits>
#include <string>
#include <vector>

class cParser;

namespace scene {

// Coloured lines with a width: the "lines", "line_strip" and "line_loop" nodes
// of scenario text. A plain value; the region cell that holds it owns it.
class lines_node {
public:
    // Body after the node header, tokens split by "\n\r\t ;":
    //   r g b (0-255; the line colour) width (at most 30)
    //   x y z ... endline
    // Kind "lines" keeps the vertices as read (two per line); "line_strip"
    // pairs each vertex with the one before; any other kind ("line_loop") also
    // closes the loop when more than two vertices were read. An odd count is
    // logged and the last vertex dropped. False when the input ends before
    // "endline" (logged with file and line); the lines complete by then are kept.
    bool read_definition(cParser &parser, const node_header &header);
    // area.radius = the largest distance from area.centre to a vertex (0 for none).
    void compute_radius();
    // Appends the other node when the line width and lighting are the same.
    bool merge(lines_node &other);
    // The vertices become one line chunk of the bank, relative to origin; the
    // vertex list is released.
    void upload_geometry(gfx::geometry_handle bank);

    std::string name;
    bounding_area area;
    double range_min_squared = 0.0;
    double range_max_squared = 0.0;
    bool visible = true;
    float line_width = 1.0f;
    glm::vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f}; // the line colour
    glm::vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    glm::dvec3 origin{0.0}; // centre of the cell that holds the node
    gfx::geometry_handle geometry;
    std::vector<scene_vertex> vertices; // world positions; empty once uploaded
};

} // namespace scene
