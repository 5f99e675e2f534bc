#pragma once

#include <glm/vec3.hpp>

#include <vector>

namespace scene {

// The scenario reader's state while it reads one scenario.
struct scratch_data {
    // "origin" blocks nest; the back is the innermost, already summed with the
    // ones around it (world metres).
    std::vector<glm::dvec3> origins;
};

} // namespace scene
