/*
 * Loads rail cross-sections from text files and hands them out by index from one process-wide
 * store. find turns a name into an index, reading the file on the first request, and at turns the
 * index into vertices. Index 0 is reserved for the default profile, so find calls ensure_default
 * before anything else, and names that cannot be loaded share that index.
 */
#include "track/rail_profile.h"

#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/parser.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace {

// Only these five values of a profile vertex carry meaning.
struct profile_row {
    // The order matches the five columns of a profile file, so a row read from disk and a built-in
    // row go through the same conversion.
    float x, y, normal_x, normal_y, u;
};

// Twelve running-rail points followed by twelve blade points, the equal halves a rail_profile
// needs. Adding a point to one half means adding one to the other, because the split is taken from
// the total count.
constexpr std::array<profile_row, 24> builtin_rows{{
    // running rail
    {0.111f, -0.18f, 1.0f, 0.0f, 0.0f},
    {0.046f, -0.15f, 0.707f, 0.707f, 0.15f},
    {0.044f, -0.05f, 0.707f, -0.707f, 0.25f},
    {0.073f, -0.038f, 0.707f, -0.707f, 0.35f},
    {0.072f, -0.01f, 0.707f, 0.707f, 0.4f},
    {0.052f, 0.0f, 0.0f, 1.0f, 0.45f},
    {0.02f, 0.0f, 0.0f, 1.0f, 0.55f},
    {0.0f, -0.01f, -0.707f, 0.707f, 0.6f},
    {-0.001f, -0.038f, -0.707f, -0.707f, 0.65f},
    {0.028f, -0.05f, -0.707f, -0.707f, 0.75f},
    {0.026f, -0.15f, -0.707f, 0.707f, 0.85f},
    {-0.039f, -0.18f, -1.0f, 0.0f, 1.0f},
    // switch blade
    {0.01f, -0.18f, 1.0f, 0.0f, 0.0f},
    {0.01f, -0.155f, 1.0f, 0.0f, 0.15f},
    {0.01f, -0.07f, 1.0f, 0.0f, 0.25f},
    {0.01f, -0.04f, 1.0f, 0.0f, 0.35f},
    {0.01f, -0.01f, 1.0f, 0.0f, 0.4f},
    {0.01f, 0.0f, 0.707f, 0.707f, 0.45f},
    {0.0f, 0.0f, 0.707f, 0.707f, 0.55f},
    {0.0f, -0.01f, -1.0f, 0.0f, 0.6f},
    {0.0f, -0.04f, -1.0f, 0.0f, 0.65f},
    {0.0f, -0.07f, -1.0f, 0.0f, 0.75f},
    {0.0f, -0.155f, -0.707f, 0.707f, 0.85f},
    {-0.04f, -0.18f, -1.0f, 0.0f, 1.0f},
}};

constexpr const char *key_prefix = "rail_";
constexpr const char *default_name = "default";
constexpr const char *profile_separators = "\n\r\t ;,{}";

gfx::bank_vertex vertex_from(const profile_row &row) {
    gfx::bank_vertex vertex;
    vertex.position = glm::vec3(row.x, row.y, 0.0f);
    vertex.normal = glm::vec3(row.normal_x, row.normal_y, 0.0f);
    vertex.texture = glm::vec2(row.u, 0.0f);
    return vertex;
}

struct profile_store_state {
    std::vector<rail_profile> profiles;
    std::unordered_map<std::string, int> index;

    // Starts with room for about eight names and lets the table fill to one entry per bucket
    // before it grows.
    profile_store_state() : index(8) { index.max_load_factor(1.0f); }
};

// Created on first use, so it is ready even when a caller runs during static initialisation.
profile_store_state &store() {
    static profile_store_state state;
    return state;
}

// Names become part of a path; one that could climb out of the profile folder is refused.
bool is_safe_profile_name(const std::string &name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace

rail_profile rail_profile_store::builtin_default() {
    rail_profile profile;
    profile.reserve(builtin_rows.size());
    for (const profile_row &row : builtin_rows) {
        profile.push_back(vertex_from(row));
    }
    return profile;
}

// Puts the name into the path unchecked; find refuses names with path parts before it calls this.
rail_profile rail_profile_store::load_file(const std::string &name) {
    const std::string file = resolve_file_name(std::string("models/tory/railprofile_") + name + ".txt");
    cParser parser(file, cParser::buffer_FILE, "");
    rail_profile profile;
    // A fetch that cannot deliver all five values ends the loop, so twelve numbers give two
    // vertices and the last two numbers are dropped.
    while (parser.FetchTokens(5, true, profile_separators)) {
        profile_row row{};
        parser >> row.x >> row.y >> row.normal_x >> row.normal_y >> row.u;
        profile.push_back(vertex_from(row));
    }
    return profile;
}

void rail_profile_store::ensure_default() {
    profile_store_state &state = store();
    if (!state.profiles.empty()) {
        return;
    }
    // A default file without one full group counts as missing too, and the built-in profile takes
    // its place.
    rail_profile profile = load_file(default_name);
    if (profile.empty()) {
        profile = builtin_default();
    }
    // The store is empty here, so this entry gets index 0, and the name index is given the same
    // number. With that, asking for "default" by name finds it without reading the file again.
    state.profiles.push_back(std::move(profile));
    state.index[std::string(key_prefix) + default_name] = 0;
}

rail_profile_ref rail_profile_store::find(const std::string &name) {
    ensure_default();
    profile_store_state &state = store();
    const std::string key = key_prefix + name;
    if (const auto found = state.index.find(key); found != state.index.end()) {
        return {name, found->second};
    }
    // Stays 0 unless a profile is really loaded. The first one loaded after the default gets 1,
    // the next 2.
    int index = 0;
    if (!is_safe_profile_name(name)) {
        write_error_log("Bad file: rail profile name \"" + name + "\" refused, the default profile is used",
                        log_category::file);
    } else if (rail_profile profile = load_file(name); !profile.empty()) {
        state.profiles.push_back(std::move(profile));
        index = static_cast<int>(state.profiles.size()) - 1;
    }
    // Entered even for a missing file, so it is tried only once.
    state.index.emplace(key, index);
    return {name, index};
}

// The reference points into the vector, which may move its entries when find loads another
// profile. Keep the index across such calls, not the reference.
const rail_profile &rail_profile_store::at(int index) {
    const std::vector<rail_profile> &profiles = store().profiles;
    // An index from before ensure_default, or a stray one, must not read past the store.
    if (index < 0 || static_cast<std::size_t>(index) >= profiles.size()) {
        static const rail_profile none;
        return none;
    }
    return profiles[static_cast<std::size_t>(index)];
}

// Both parts must be emptied together: a name left in the index would refer to a profile that is
// gone. The next find enters the default again.
void rail_profile_store::reset() {
    profile_store_state &state = store();
    state.profiles.clear();
    state.index.clear();
}
