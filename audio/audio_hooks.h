#pragma once

#include <glm/vec3.hpp>

class TDynamicObject;

// Centre and unit axes of a vehicle that carries sounds.
struct sound_owner_pose {
    glm::dvec3 position{0.0};
    glm::dvec3 side{1.0, 0.0, 0.0};
    glm::dvec3 up{0.0, 1.0, 0.0};
    glm::dvec3 direction{0.0, 0.0, 1.0};
    // False once the vehicle ran off the track network: its sounds stop.
    bool on_track = true;
};

// The user's cab: its vehicle (null without a driven cab) and the occupied-cab
// number (-1, 0 or 1) of the physics model the cab controls.
struct driven_cab_state {
    const TDynamicObject *vehicle = nullptr;
    int occupied_cab = 0;
};

// Services of later subsystems that the sounds read; the subsystem that provides
// one installs it at start-up. A hook left empty answers as if there were no
// vehicle pose (the offset is the world position), no driven cab and no leaning out.
struct audio_hooks {
    sound_owner_pose (*owner_pose)(const TDynamicObject &vehicle) = nullptr;
    driven_cab_state (*driven_cab)() = nullptr;
    // The driver mode's flag: the camera leans out of the cab window.
    bool (*looking_out)() = nullptr;
    // The driver mode's outside view of the user's train.
    bool (*outside_view)() = nullptr;
};
extern audio_hooks AudioHooks;
