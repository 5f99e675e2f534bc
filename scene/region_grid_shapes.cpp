/*
 * Places line and shape nodes in the world and hands them to the region's sections. A node's
 * vertices are rotated and moved, their mean becomes the node's centre, and that centre alone
 * picks the section, so it has to be current before section_for is asked. Shapes take a step in
 * between: a queue holds the pieces of a triangle while it is cut along section borders, and
 * pieces cut off are examined in their turn. Nodes centred outside the region are logged and
 * dropped. A shape added with transform off skips placing and cutting and keeps the centre it came
 * with.
 */
#include "scene/region_grid.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "render/renderer.h"
#include "scene/scratch_data.h"
#include "scene/static_geometry.h"

#include <cmath>
#include <string>

namespace scene {

// Matched as substrings of a material name, so "zwrot34r300pods" already covers its "-new" and
// "-old" forms, and an empty entry would match every material.
const std::array<const char *, 15> region_grid::switch_trackbed_names{
    "rkpd34r190-tpd1",         "rkpd34r190-tpd2",       "rkpd34r190-tpd-oil2",   "rozkrz8r150-1pods-new",
    "rozkrz8r150-2pods-new",   "rozkrz34r150-tpbps-new2", "rozkrz34r150-tpd1",   "rz-1200-185",
    "zwr41r500",               "zwrot-tpd-oil1",        "zwrot34r300pods",       "zwrot34r300pods-new",
    "zwrot34r300pods-old",     "zwrotl65r1200pods-new", "zwrotp65r1200pods-new"};

namespace {

// The comparison is exact: 360 degrees counts as a rotation and goes through the trigonometry.
bool is_identity_rotation(const glm::vec3 &angles) { return angles == glm::vec3(0.0f); }

// The scratch data's current origin, or zero.
glm::dvec3 current_origin(const scratch_data &scratch) {
    return scratch.origins.empty() ? glm::dvec3(0.0) : scratch.origins.back();
}

void log_outside(const char *kind, const std::string &name, const glm::dvec3 &centre) {
    std::string text = std::string("Bad scenario: ") + kind;
    if (!name.empty()) {
        text += " \"" + name + "\"";
    }
    text += " placed in location outside region bounds (" + format_xyz(centre) + ")";
    write_error_log(text);
}

bool is_switch_trackbed(const std::string &material_name) {
    for (const char *name : region_grid::switch_trackbed_names) {
        if (material_name.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The scratch data's rotation and then its origin, applied to every position
// (and, with normals, to every normal).
void place(std::vector<scene_vertex> &vertices, const scratch_data &scratch, bool normals) {
    if (!is_identity_rotation(scratch.rotation)) {
        for (scene_vertex &vertex : vertices) {
            vertex.position = rotate_zxy(vertex.position, scratch.rotation);
            if (normals) {
                vertex.normal = rotate_zxy(vertex.normal, scratch.rotation);
            }
        }
    }
    // Added after the rotation, so vertices turn about their local zero and the origin itself is
    // not turned. Normals are directions and stay unmoved.
    const glm::dvec3 origin = current_origin(scratch);
    if (origin != glm::dvec3(0.0)) {
        for (scene_vertex &vertex : vertices) {
            vertex.position += origin;
        }
    }
}

bool finite(const glm::dvec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// t runs from 0 at a to 1 at b. The position is blended in double to keep its precision far from
// the world's zero; normal and texture are floats anyway.
scene_vertex interpolated(const scene_vertex &a, const scene_vertex &b, double t) {
    scene_vertex s;
    s.position = a.position * (1.0 - t) + b.position * t;
    const float tf = static_cast<float>(t);
    s.normal = a.normal * (1.0f - tf) + b.normal * tf;
    s.texture = a.texture * (1.0f - tf) + b.texture * tf;
    return s;
}

} // namespace

void region_grid::add_lines(lines_node lines, const scratch_data &scratch) {
    if (lines.vertices.empty()) {
        return;
    }
    // Lines are not cut at borders: a long one goes whole to the section its centre falls in. The
    // centre must follow the placing, and the radius must follow the centre.
    place(lines.vertices, scratch, false);
    lines.area.centre = mean_position(lines.vertices);
    lines.compute_radius();
    if (!contains_point(lines.area.centre)) {
        log_outside("lines node", lines.name, lines.area.centre);
        return;
    }
    section_for(lines.area.centre).add_lines(std::move(lines));
}

void region_grid::add_shape(mesh_node shape, const scratch_data &scratch, bool transform) {
    if (Global.create_switch_trackbeds && is_switch_trackbed(GfxRenderer.material_record(shape.material).name)) {
        return;
    }
    // The mean of no vertices is (0, 0, 0), so an empty shape would otherwise be filed under the
    // section there.
    if (shape.vertices.empty()) {
        return;
    }
    std::deque<mesh_node> queue;
    queue.push_back(std::move(shape));
    if (transform) {
        mesh_node &piece = queue.front();
        place(piece.vertices, scratch, true);
        piece.area.centre = mean_position(piece.vertices);
        // The queue grows while it is walked; a deque keeps earlier pieces in place.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            // Cuts the same piece again and again, as it shrinks in place, until it fits its
            // square or the queue is full. The parts cut off wait at the back for the outer loop.
            while (queue.size() < max_split_pieces && split_shape_at_sections(queue[i], queue)) {
            }
        }
        // This has to come before the loop below, which moves the pieces, and their names with
        // them, out of the queue.
        if (queue.size() >= max_split_pieces) {
            write_error_log("Bad scenario: shape node \"" + queue.front().name + "\" cut into " +
                            std::to_string(max_split_pieces) + " pieces at section borders, the rest placed whole");
        }
    }
    for (mesh_node &piece : queue) {
        // The radius is left until now because every cut changes both the vertices and the centre
        // it depends on.
        piece.compute_radius();
        if (!contains_point(piece.area.centre)) {
            log_outside("shape node", piece.name, piece.area.centre);
            continue;
        }
        section_for(piece.area.centre).add_shape(std::move(piece));
    }
}

bool region_grid::split_shape_at_sections(mesh_node &piece, std::deque<mesh_node> &queue) {
    // Three vertices are one triangle; a larger mesh is placed whole by its centre.
    if (piece.vertices.size() != 3) {
        return false;
    }
    const glm::dvec3 &centre = piece.area.centre;
    if (!finite(centre) || !finite(piece.vertices[0].position) || !finite(piece.vertices[1].position) ||
        !finite(piece.vertices[2].position)) {
        return false;
    }
    // The corner of the 1000 m square that holds the centre. Rounding down, not towards zero,
    // keeps this right for negative coordinates: 1250 gives 1000 and -250 gives -1000.
    const double x0 = std::floor(centre.x * 0.001) * 1000.0;
    const double z0 = std::floor(centre.z * 0.001) * 1000.0;
    bool inside = true;
    for (const scene_vertex &vertex : piece.vertices) {
        inside = inside && vertex.position.x >= x0 - split_margin && vertex.position.x <= x0 + 1000.0 + split_margin &&
                 vertex.position.z >= z0 - split_margin && vertex.position.z <= z0 + 1000.0 + split_margin;
    }
    if (inside) {
        return false;
    }
    // Twelve candidates: each border line against each edge, in this order;
    // the most negative score (the edge crossing the line the most) wins.
    struct border {
        bool along_x;
        double at;
    };
    const border borders[4] = {{true, x0}, {true, x0 + 1000.0}, {false, z0}, {false, z0 + 1000.0}};
    // Starting at 0 with a strict comparison leaves out edges that merely touch a line. For an
    // edge from x = 900 to x = 1300 and the line x = 1000 the score is -100 * 300 = -30000, and t
    // below becomes 100 / 400 = 0.25.
    double best_score = 0.0;
    int best_edge = -1;
    border best_border{true, 0.0};
    for (const border &line : borders) {
        for (int edge = 0; edge < 3; ++edge) {
            const glm::dvec3 &a = piece.vertices[edge].position;
            const glm::dvec3 &b = piece.vertices[(edge + 1) % 3].position;
            const double score = line.along_x ? (a.x - line.at) * (b.x - line.at) : (a.z - line.at) * (b.z - line.at);
            if (score < best_score) {
                best_score = score;
                best_edge = edge;
                best_border = line;
            }
        }
    }
    // No edge crosses a border: no cut makes the piece smaller.
    if (best_edge < 0) {
        return false;
    }
    const scene_vertex a = piece.vertices[best_edge];
    const scene_vertex b = piece.vertices[(best_edge + 1) % 3];
    // A negative score puts a and b on both sides of the line, so the divisor is not 0.
    const double t = best_border.along_x ? (best_border.at - a.position.x) / (b.position.x - a.position.x)
                                         : (best_border.at - a.position.z) / (b.position.z - a.position.z);
    const scene_vertex s = interpolated(a, b, t);
    // The copy is taken before any corner changes, so both halves start with the full triangle and
    // the node's other data, and each then gives up one corner.
    queue.push_back(piece);
    mesh_node &copy = queue.back();
    std::vector<scene_vertex> &p = piece.vertices;
    std::vector<scene_vertex> &c = copy.vertices;
    // U, V and W are corners 0, 1 and 2. S takes the place of a replaced corner, which keeps the
    // winding, and so the facing, of both halves.
    switch (best_edge) {
    case 0: // (U, S, W) and (S, V, W)
        p[1] = s;
        c[0] = s;
        break;
    case 1: // (U, V, S) and (U, S, W)
        p[2] = s;
        c[1] = s;
        break;
    default: // (U, V, S) and (S, V, W)
        p[2] = s;
        c[0] = s;
        break;
    }
    // Both centres are renewed because the next call derives the square from them, and a half may
    // now lie in a neighbouring one.
    piece.area.centre = mean_position(p);
    copy.area.centre = mean_position(c);
    return true;
}

} // namespace scene
