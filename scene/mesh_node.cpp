/*
 * Builds triangle lists from scenario text or from a terrain sub-model, three vertices per
 * triangle whatever the source kind was. Both ways set the material and lighting and leave out
 * triangles without area. Merging and the radius work on the vertex list, so they come before the
 * upload, which releases it.
 */
#include "scene/mesh_node.h"

#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "model/submodel.h"
#include "render/renderer.h"
#include "scene/static_geometry.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <limits>

namespace scene {

namespace {

// Reads three 0-255 numbers as an opaque colour; false at the end of the input.
bool read_colour(cParser &parser, glm::vec4 &colour) {
    // Each part is divided by 255 and not limited: 255 gives 1.0 and 51 gives 0.2.
    double r = 0.0, g = 0.0, b = 0.0;
    const bool complete = read_number(parser, r) && read_number(parser, g) && read_number(parser, b);
    colour = glm::vec4(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0),
                       1.0f);
    return complete;
}

// The next token, lower-cased; false at the end of the input.
bool next_token(cParser &parser, std::string &token) {
    if (!parser.FetchTokens(1)) {
        return false;
    }
    parser >> token;
    return true;
}

void log_degenerate(const std::string &name, const glm::dvec3 &a, const glm::dvec3 &b, const glm::dvec3 &c) {
    std::string text = "Bad geometry: degenerate triangle encountered";
    if (!name.empty()) {
        text += " in node \"" + name + "\"";
    }
    text += " (vertices: " + format_xyz(a) + " + " + format_xyz(b) + " + " + format_xyz(c) + ")";
    write_error_log(text);
}

} // namespace

bool mesh_node::is_degenerate(const glm::dvec3 &a, const glm::dvec3 &b, const glm::dvec3 &c) {
    // Two edges from the same corner have a zero cross product when they are parallel or one has
    // no length: (0,0,0), (1,0,0), (2,0,0) gives edges 1 and 2 along x, so zero. The test is
    // exact, so a very thin triangle still counts as a triangle.
    const glm::dvec3 cross = glm::cross(b - a, c - a);
    return glm::dot(cross, cross) == 0.0;
}

bool mesh_node::read_definition(cParser &parser, const node_header &header) {
    name = header.name;
    range_min_squared = squared_range_min(header);
    range_max_squared = squared_range_max(header);

    // Logs and returns false, so a caller can end the reading in one statement; triangles already
    // stored stay in the list.
    const auto cut_off = [&](const char *closing) {
        write_error_log("Bad scenario: shape node \"" + name + "\" ends before \"" + closing + "\"" +
                        parser_position(parser));
        return false;
    };

    std::string token;
    if (!next_token(parser, token)) {
        return cut_off("endtri");
    }
    // The block is optional: without it this first token is already the material name.
    if (token == "material") {
        for (;;) {
            if (!next_token(parser, token)) {
                return cut_off("endmaterial");
            }
            if (token == "endmaterial") {
                break;
            }
            // A word that is no known key gives null and is passed over, and so are any numbers
            // after it, one token per turn.
            glm::vec4 *colour = token == "ambient:"    ? &ambient
                                : token == "diffuse:"  ? &diffuse
                                : token == "specular:" ? &specular
                                                       : nullptr;
            if (colour != nullptr && !read_colour(parser, *colour)) {
                return cut_off("endmaterial");
            }
        }
        if (!next_token(parser, token)) {
            return cut_off("endtri");
        }
    }
    // The material comes before the vertices because its first texture decides how their
    // coordinates are clamped below.
    material = GfxRenderer.material_by_name(token, true);

    bool clamp_u = false, clamp_v = false;
    const texture_handle texture = GfxRenderer.material_record(material).textures[0];
    if (texture != 0) {
        const texture_object record = GfxRenderer.texture_record(texture);
        clamp_u = record.traits.find('s') != std::string::npos;
        clamp_v = record.traits.find('t') != std::string::npos;
        translucent = record.name.find('@') != std::string::npos && record.has_alpha;
    }

    const bool strip = header.kind == "triangle_strip";
    const bool fan = header.kind == "triangle_fan";
    scene_vertex a, b;
    // The place of the next vertex: 0 and 1 fill a and b, and from 2 on each vertex tries to form
    // a triangle.
    int k = 0;
    for (;;) {
        if (!next_token(parser, token)) {
            return cut_off("endtri");
        }
        // An empty list ends at once; its "endtri" is no coordinate.
        if (token == "endtri") {
            return true;
        }
        scene_vertex vertex;
        // The token had to be taken as text to test for "endtri", so x is converted from it here,
        // while the other seven numbers are read directly.
        vertex.position.x = leading_number(token);
        const bool complete = read_number(parser, vertex.position.y) && read_number(parser, vertex.position.z) &&
                              read_number(parser, vertex.normal.x) && read_number(parser, vertex.normal.y) &&
                              read_number(parser, vertex.normal.z) && read_number(parser, vertex.texture.x) &&
                              read_number(parser, vertex.texture.y);
        if (!complete) {
            return cut_off("endtri");
        }
        if (clamp_u) {
            vertex.texture.x = std::clamp(vertex.texture.x, 0.001f, 0.999f);
        }
        if (clamp_v) {
            vertex.texture.y = std::clamp(vertex.texture.y, 0.001f, 0.999f);
        }
        if (k == 0) {
            a = vertex;
        } else if (k == 1) {
            b = vertex;
        } else if (is_degenerate(a.position, b.position, vertex.position)) {
            // Strips and fans keep their remembered vertices.
            log_degenerate(name, a.position, b.position, vertex.position);
        } else {
            // Every second strip triangle swaps its first two corners to keep the same winding.
            // Vertices 0 1 2 3 give (0,1,2) at k = 2, then (2,1,3) at k = 3.
            if (strip && k % 2 == 1) {
                vertices.insert(vertices.end(), {b, a, vertex});
            } else {
                vertices.insert(vertices.end(), {a, b, vertex});
            }
            // A strip moves both remembered vertices on by one; a fan keeps a as its hub, so 0 1 2
            // 3 gives (0,1,2) and (0,2,3).
            if (strip) {
                a = b;
                b = vertex;
            } else if (fan) {
                b = vertex;
            }
        }
        ++k;
        // Separate triangles start afresh after three vertices, even when the triangle was
        // degenerate and dropped.
        if (!strip && !fan && k == 3) {
            k = 0;
        }
        // One word follows each vertex. Unless it is "endtri" it is dropped, and the next turn
        // fetches the x of the next vertex.
        if (!next_token(parser, token)) {
            return cut_off("endtri");
        }
        if (token == "endtri") {
            return true;
        }
    }
}

void mesh_node::from_submodel(const TSubModel &submodel) {
    name = submodel.name;
    ambient = submodel.ambient;
    diffuse = submodel.diffuse;
    specular = submodel.specular;
    material = submodel.material;
    translucent = GfxRenderer.material_record(material).effective_opacity() == 0.0f;
    // A sub-model brings no view range here, so the far limit is the largest double.
    range_max_squared = std::numeric_limits<double>::max();
    if (!submodel.geometry) {
        return;
    }
    const gfx::vertex_array &source = GfxRenderer.geometry_vertices(submodel.geometry);
    std::vector<scene_vertex> kept;
    kept.reserve(source.size());
    // Testing i + 2 keeps the loop inside the chunk: an empty one gives no turn, and one or two
    // vertices left at the end are ignored.
    for (std::size_t i = 0; i + 2 < source.size(); i += 3) {
        scene_vertex triangle[3];
        for (int j = 0; j < 3; ++j) {
            triangle[j].position = glm::dvec3(source[i + j].position);
            triangle[j].normal = source[i + j].normal;
            triangle[j].texture = source[i + j].texture;
        }
        if (!is_degenerate(triangle[0].position, triangle[1].position, triangle[2].position)) {
            kept.insert(kept.end(), triangle, triangle + 3);
        }
    }
    // With nothing left there is no mean position to take, so the area stays as it was.
    if (kept.empty()) {
        return;
    }
    vertices = std::move(kept);
    area.centre = mean_position(vertices);
    // The centre must be set first, as the radius is measured from it. A larger radius already
    // present is kept.
    area.radius = std::max(area.radius, largest_distance(vertices, area.centre));
}

void mesh_node::compute_radius() { area.radius = largest_distance(vertices, area.centre); }

bool mesh_node::merge(mesh_node &other) {
    // Only material and lighting decide; names, ranges and visibility are not compared here.
    if (material != other.material ||
        !same_lighting(diffuse, ambient, specular, other.diffuse, other.ambient, other.specular)) {
        return false;
    }
    append_node(*this, other);
    return true;
}

void mesh_node::upload_geometry(gfx::geometry_handle bank) {
    geometry = upload_vertices(vertices, origin, bank, gfx::primitive::triangles);
}

} // namespace scene
