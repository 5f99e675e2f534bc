#pragma once

#include "foundation/scene_vertex.h"
#include "render/geometry_bank.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

class cParser;

namespace scene {

// Helpers shared by the shape and line records.

// Mean of the positions; (0, 0, 0) for none.
glm::dvec3 mean_position(const std::vector<scene_vertex> &vertices);
// The largest distance from the centre to a position; 0 for none.
float largest_distance(const std::vector<scene_vertex> &vertices, const glm::dvec3 &centre);
// Centre moved towards the other by the other's share of the vertices; counts before a merge.
glm::dvec3 merged_centre(const glm::dvec3 &centre, std::size_t count, const glm::dvec3 &other_centre,
                         std::size_t other_count);
// All twelve floats exactly equal, diffuse, ambient, specular.
bool same_lighting(const glm::vec4 &diffuse_a, const glm::vec4 &ambient_a, const glm::vec4 &specular_a,
                   const glm::vec4 &diffuse_b, const glm::vec4 &ambient_b, const glm::vec4 &specular_b);
// Appends the other node's vertices, the centre moved by their share, and
// recomputes the radius about the new centre.
template <typename Node>
void append_node(Node &node, const Node &other) {
    node.area.centre = merged_centre(node.area.centre, node.vertices.size(), other.area.centre, other.vertices.size());
    node.vertices.insert(node.vertices.end(), other.vertices.begin(), other.vertices.end());
    node.compute_radius();
}
// Render vertices relative to the origin, added to the bank as one chunk of the type.
gfx::geometry_handle upload_vertices(std::vector<scene_vertex> &vertices, const glm::dvec3 &origin,
                                     gfx::geometry_handle bank, int type);
// The scenery's rotation: about z, then x, then y, right-handed, angles in degrees.
glm::dvec3 rotate_zxy(const glm::dvec3 &point, const glm::vec3 &angles_deg);
glm::vec3 rotate_zxy(const glm::vec3 &normal, const glm::vec3 &angles_deg);
// Reads one number; false at the end of the input (the value is left alone).
bool read_number(cParser &parser, double &value);
bool read_number(cParser &parser, float &value);
// " (file "<name>", line N)" of the parser's position; empty for text from no file.
std::string parser_position(const cParser &parser);

} // namespace scene
