#pragma once

#include "render/geometry_bank.h"

#include <string>

// A rail cross-section: the first half of the vertices is the running rail,
// the second half the switch blade (an odd last vertex is not used). Position
// x is the lateral offset outward from the half-width line, position y the
// height below the rail top (0), normal x/y the outward normal, texture u the
// coordinate across the rail texture; the other components are 0.
using rail_profile = gfx::vertex_array;

struct rail_profile_ref {
    std::string name; // as asked
    int index = 0;    // store index; 0 = the default profile
};

// The process-wide store of rail profiles. Entries are never removed, so an
// index stays valid until the program ends. Main thread only.
//
// Profile file "models/tory/railprofile_<name>.txt": groups of five numbers
//   x y normal_x normal_y u
// separated by blanks, newlines, tabs, ";", ",", "{" or "}"; comments and
// includes as the tokeniser reads them. An incomplete last group is dropped.
class rail_profile_store {
public:
    // The vertices of a profile file; empty when the file is missing.
    static rail_profile load_file(const std::string &name);
    // Enters the default profile as index 0 when the store is empty; the
    // built-in cross-section stands in for a missing default file.
    static void ensure_default();
    // The index of the named profile, loaded on first use; a missing file, or a
    // name holding "/", "\" or "..", maps to 0 and is not tried again.
    static rail_profile_ref find(const std::string &name);
    // Indices come from find or are 0; any other index gives an empty profile.
    static const rail_profile &at(int index);

    // The 24-vertex cross-section used when the default file is missing.
    static rail_profile builtin_default();

    // Tests only: empties the store and the name index.
    static void reset();
};
