/*
 * Reads node headers and writes nodes back as scenario text. Ranges are held squared, with the
 * largest double standing for unlimited, and reader and writer must agree on that value. The
 * derived kinds supply body and radius through virtual calls.
 */
#include "scene/basic_node.h"

#include "foundation/parser.h"
#include "foundation/utilities.h"

#include <cmath>
#include <ostream>

namespace scene {

namespace {
// The default maximum range is the largest double; its square stays that
// value instead of overflowing to infinity.
double finite_square(double value) {
    const double square = value * value;
    return std::isfinite(square) ? square : std::numeric_limits<double>::max();
}
} // namespace

node_header read_node_header(cParser &parser) {
    node_header header;
    // All four tokens are fetched before extraction, which must follow the text's order: maximum
    // range before minimum.
    parser.FetchTokens(4, true);
    parser >> header.range_max >> header.range_min >> header.name >> header.kind;
    return header;
}

double squared_range_min(const node_header &header) { return finite_square(header.range_min); }

// Only a negative maximum means unlimited; 0 stays 0.
double squared_range_max(const node_header &header) {
    return header.range_max >= 0.0 ? finite_square(header.range_max) : std::numeric_limits<double>::max();
}

basic_node::basic_node(const node_header &header)
    : range_min_squared(squared_range_min(header)), range_max_squared(squared_range_max(header)),
      name(header.name) {}

float &basic_node::bounding_radius() {
    // The radius comes from the kind's override. Setting it back to exactly -1 makes the next call
    // compute it again.
    if (area.radius == -1.0f) {
        area.radius = compute_radius();
    }
    return area.radius;
}

float basic_node::compute_radius() { return 0.0f; }

void basic_node::write_definition(std::ostream &out) const {
    out << "node ";
    // The root undoes the squaring, so 1000 is held as 1000000 and written as 1000; the unlimited
    // value has to be caught before that.
    if (range_max_squared < std::numeric_limits<double>::max()) {
        out << format_shortest(std::sqrt(range_max_squared));
    } else {
        out << -1;
    }
    out << ' ' << format_shortest(std::sqrt(range_min_squared)) << ' ' << definition_name() << ' ';
    write_definition_body(out);
}

std::string basic_node::definition_name() const { return scenery_name(name); }

} // namespace scene
