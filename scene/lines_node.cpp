/*
 * Turns scenario text into vertex pairs, where two entries in a row make one segment, and passes
 * them to the geometry bank. Reading, merging and the radius all work on the same vertex list, so
 * they have to come before the upload, which releases it. Until then the list holds world
 * positions.
 */
#include "scene/lines_node.h"

#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "scene/static_geometry.h"

#include <algorithm>

namespace scene {

namespace {
constexpr float max_line_width = 30.0f;

void log_cut_off(const cParser &parser, const std::string &name) {
    write_error_log("Bad scenario: lines node \"" + name + "\" ends before \"endline\"" + parser_position(parser));
}
} // namespace

bool lines_node::read_definition(cParser &parser, const node_header &header) {
    name = header.name;
    range_min_squared = squared_range_min(header);
    range_max_squared = squared_range_max(header);

    double r = 0.0, g = 0.0, b = 0.0;
    float width = line_width;
    bool complete = read_number(parser, r) && read_number(parser, g) && read_number(parser, b) &&
                    read_number(parser, width);
    diffuse = glm::vec4(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                        static_cast<float>(b / 255.0), 1.0f);
    line_width = std::min(width, max_line_width);

    const bool strip = header.kind == "line_strip";
    const bool pairs = header.kind == "lines";
    // Every vertex in reading order: a strip needs the one before, a loop also the first.
    std::vector<scene_vertex> read;
    std::string token;
    if (complete) {
        complete = parser.FetchTokens(1);
        parser >> token;
    }
    // An empty list ends at once; its "endline" is no coordinate.
    while (complete && token != "endline") {
        scene_vertex vertex;
        vertex.position.x = leading_number(token);
        complete = read_number(parser, vertex.position.y) && read_number(parser, vertex.position.z);
        if (!complete) {
            break;
        }
        if (pairs) {
            vertices.push_back(vertex);
        } else if (!read.empty()) {
            // A strip of A, B, C gives AB and BC, four entries; a loop then adds CA.
            vertices.push_back(read.back());
            vertices.push_back(vertex);
        }
        read.push_back(vertex);
        complete = parser.FetchTokens(1);
        parser >> token;
    }
    if (!complete) {
        log_cut_off(parser, name);
    } else if (!pairs && !strip && read.size() > 2) {
        // With only two vertices the closing segment would repeat the one already there, so it
        // takes three.
        vertices.push_back(read.back());
        vertices.push_back(read.front());
    }
    // Strips and loops add entries in twos, so an odd count comes from "lines": five vertices
    // leave two segments and the fifth goes. This runs after a cut-off too.
    if (vertices.size() % 2 != 0) {
        write_error_log("Lines node specified odd number of vertices, defined in file \"" + parser.CurrentFileName() +
                        "\" (line " + std::to_string(parser.CurrentLineNumber() - 1) + ")");
        vertices.pop_back();
    }
    return complete;
}

void lines_node::compute_radius() { area.radius = largest_distance(vertices, area.centre); }

bool lines_node::merge(lines_node &other) {
    // The merged node has one width and one set of colours for all its segments, so these must
    // match.
    if (line_width != other.line_width ||
        !same_lighting(diffuse, ambient, specular, other.diffuse, other.ambient, other.specular)) {
        return false;
    }
    append_node(*this, other);
    return true;
}

void lines_node::upload_geometry(gfx::geometry_handle bank) {
    geometry = upload_vertices(vertices, origin, bank, gfx::primitive::lines);
}

} // namespace scene
