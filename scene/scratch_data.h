#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

class TDynamicObject;

namespace scene {

// The scenario reader's state while it reads one scenario; included files
// share it with the file that includes them.
struct scratch_data {
    // The consist being assembled between "trainset" and "endtrainset".
    struct trainset_data {
        std::string name;
        std::string track;  // the track the trainset stands on
        float offset = 0.0f;   // metres along the track where the next vehicle goes
        float velocity = 0.0f; // km/h, given to every vehicle and the driver
        std::vector<TDynamicObject *> vehicles; // not owned: the vehicle table owns them
        std::vector<int> couplings;             // per vehicle, the coupling to the next one
        TDynamicObject *driver = nullptr;       // the vehicle whose driver gets the timetable
        bool is_open = false;
    };

    // Shapes and lines come from the region cache instead of the scenario text.
    bool cache_in_use = false;
    // "origin" blocks nest; the back is the innermost, already summed with the
    // ones around it (world metres).
    std::vector<glm::dvec3> origins;
    // The current "rotate" angles: degrees about x, y and z.
    glm::vec3 rotation{0.0f};
    trainset_data trainset;
    // The name given to the reader; the region cache is found by it.
    std::string scenario_file;
    // The items read so far are connected; it happens once per load.
    bool initialized = false;
};

} // namespace scene
