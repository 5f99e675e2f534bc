/*
 * Supplies the arithmetic and input helpers that line and shape nodes share. Centres and distances
 * are worked out on world positions in double, and precision drops to float only when a radius is
 * returned or vertices are made relative to an origin for the renderer. Uploading empties the
 * node's vertex list, so whatever is derived from the vertices has to be computed earlier.
 */
#include "scene/static_geometry.h"

#include "foundation/log.h"
#include "foundation/parser.h"
#include "render/renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace scene {

glm::dvec3 mean_position(const std::vector<scene_vertex> &vertices) {
    if (vertices.empty()) {
        return glm::dvec3(0.0);
    }
    glm::dvec3 sum(0.0);
    for (const scene_vertex &vertex : vertices) {
        sum += vertex.position;
    }
    return sum / static_cast<double>(vertices.size());
}

float largest_distance(const std::vector<scene_vertex> &vertices, const glm::dvec3 &centre) {
    double largest = 0.0;
    for (const scene_vertex &vertex : vertices) {
        const glm::dvec3 d = vertex.position - centre;
        // Squared distances are compared, so one square root at the end is enough.
        largest = std::max(largest, glm::dot(d, d));
    }
    return static_cast<float>(std::sqrt(largest));
}

glm::dvec3 merged_centre(const glm::dvec3 &centre, std::size_t count, const glm::dvec3 &other_centre,
                         std::size_t other_count) {
    const std::size_t total = count + other_count;
    // Two empty nodes would otherwise divide 0 by 0. With 3 vertices centred at x = 0 and 1 at x =
    // 8, the result is 0 + 8 * 1/4 = 2, the mean of all four.
    if (total == 0) {
        return centre;
    }
    return centre + (other_centre - centre) * (static_cast<double>(other_count) / static_cast<double>(total));
}

bool same_lighting(const glm::vec4 &diffuse_a, const glm::vec4 &ambient_a, const glm::vec4 &specular_a,
                   const glm::vec4 &diffuse_b, const glm::vec4 &ambient_b, const glm::vec4 &specular_b) {
    return diffuse_a == diffuse_b && ambient_a == ambient_b && specular_a == specular_b;
}

gfx::geometry_handle upload_vertices(std::vector<scene_vertex> &vertices, const glm::dvec3 &origin,
                                     gfx::geometry_handle bank, int type) {
    gfx::vertex_array render;
    render.reserve(vertices.size());
    for (const scene_vertex &vertex : vertices) {
        gfx::bank_vertex out;
        // Subtract in double, then narrow: at 100000 m a float steps by about 8 mm, which would
        // show as shifted vertices.
        out.position = glm::vec3(vertex.position - origin);
        out.normal = vertex.normal;
        out.texture = vertex.texture;
        render.push_back(out);
    }
    // Swapping with a temporary releases the memory at once; clear() would keep the capacity.
    std::vector<scene_vertex>().swap(vertices);
    return GfxRenderer.add_geometry(std::move(render), bank, type);
}

namespace {
constexpr float degrees_to_radians = 0.017453292f;

// Each stage must read the finished result of the one before, hence p = r in between. With 90
// degrees about z and x, (1, 0, 0) becomes (0, 1, 0) and then (0, 0, 1).
template <typename Vector, typename Real>
Vector rotate(Vector p, const glm::vec3 &angles_deg) {
    const Real z = static_cast<Real>(angles_deg.z * degrees_to_radians);
    const Real x = static_cast<Real>(angles_deg.x * degrees_to_radians);
    const Real y = static_cast<Real>(angles_deg.y * degrees_to_radians);
    Vector r = p;
    r.x = p.x * std::cos(z) - p.y * std::sin(z);
    r.y = p.x * std::sin(z) + p.y * std::cos(z);
    p = r;
    r.y = p.y * std::cos(x) - p.z * std::sin(x);
    r.z = p.y * std::sin(x) + p.z * std::cos(x);
    p = r;
    r.x = p.x * std::cos(y) + p.z * std::sin(y);
    r.z = p.z * std::cos(y) - p.x * std::sin(y);
    return r;
}
} // namespace

glm::dvec3 rotate_zxy(const glm::dvec3 &point, const glm::vec3 &angles_deg) {
    return rotate<glm::dvec3, double>(point, angles_deg);
}

glm::vec3 rotate_zxy(const glm::vec3 &normal, const glm::vec3 &angles_deg) {
    return rotate<glm::vec3, float>(normal, angles_deg);
}

bool read_number(cParser &parser, double &value) {
    // The token has to be fetched before it can be extracted; returning here is what leaves the
    // value untouched at the end of the input.
    if (!parser.FetchTokens(1)) {
        return false;
    }
    parser >> value;
    return true;
}

bool read_number(cParser &parser, float &value) {
    if (!parser.FetchTokens(1)) {
        return false;
    }
    parser >> value;
    return true;
}

std::string parser_position(const cParser &parser) {
    return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber());
}

} // namespace scene
