#pragma once

#include <glm/vec3.hpp>

#include <iosfwd>
#include <limits>
#include <string>

class cParser;

namespace scene {

// Node group of a node; 0 = none.
using group_handle = int;

// The header of a scenario "node" entry:
//   node <range_max> <range_min> <name> <kind> <body of the kind...>
// A negative range_max means visible at any distance.
struct node_header {
    double range_min = 0.0;                                    // metres
    double range_max = std::numeric_limits<double>::max();     // metres; negative = unlimited
    std::string name;
    std::string kind;
};

// Reads the four tokens after the keyword "node" at once, lower-cased, so
// names and kinds are case-insensitive. Missing tokens leave the defaults.
node_header read_node_header(cParser &parser);

// The header's ranges squared: a negative maximum is unlimited (the largest
// double), and a square too large for a double is the largest double.
double squared_range_min(const node_header &header);
double squared_range_max(const node_header &header);

struct bounding_area {
    glm::dvec3 centre{0.0}; // world metres
    float radius = -1.0f;   // metres; -1 = not computed yet
};

// Base of every placed item the region grid can find. Nodes are owned by the
// registries of their kinds; the grid, groups and editor hold plain pointers.
class basic_node {
public:
    explicit basic_node(const node_header &header);
    virtual ~basic_node() = default;

    basic_node(const basic_node &) = delete;
    basic_node &operator=(const basic_node &) = delete;

    // Computes the radius on first use (while it is exactly -1) and keeps it.
    float &bounding_radius();

    // Writes "node <max> <min> <name> " and then the kind's body; an unlimited
    // maximum range is written as -1. Numbers take their shortest form that
    // reads back equal, the name the token of definition_name.
    void write_definition(std::ostream &out) const;

    // The kind's bounding radius about area.centre.
    virtual float compute_radius();
    virtual void write_cache_body(std::ostream &out) const = 0;
    virtual void read_cache_body(std::istream &in) = 0;
    // The kind keyword and its body, ending with the kind's closing keyword.
    virtual void write_definition_body(std::ostream &out) const = 0;

    group_handle group = 0;
    bounding_area area;
    double range_min_squared = 0.0;
    double range_max_squared = std::numeric_limits<double>::max();
    bool visible = true;
    std::string name;

protected:
    // The name token of the header, one that reads back as this node's name
    // (scenery_name); kinds whose reader gives names a meaning of their
    // own write them so that the reader restores them.
    virtual std::string definition_name() const;
};

} // namespace scene
