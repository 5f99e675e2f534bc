#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// A light as the renderer writes it into the light block: the sun's per-frame
// copy of the world light, and the lamp slots of vehicle head-lights.
struct render_light {
    glm::vec4 ambient{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 specular{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 position{0.0f}; // world light: unit vector toward the sun or moon
    glm::vec3 direction{0.0f}; // world light: the negated position
    // Multiplies ambient and diffuse when written to the light block; the world
    // light's copy holds the light source's elevation in degrees instead.
    float factor = 1.0f;
};
