#pragma once

#include <glm/vec3.hpp>

#include <vector>

namespace scene {

// The scenario reader's state while it reads one scenario.
struct scratch_data {
    // "origin" blocks nest; the back is the innermost, already summed with the
    // ones around it (world metres).
    std::vector<glm::dvec3> origins;
    // The current "rotate" angles: degrees about x, y and z.
    glm::vec3 rotation{0.0f};
    // Shapes and lines come from the region cache instead of the scenario text.
    bool cache_in_use = false;
};

} // namespace scene
