#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// A light as the renderer keeps it; the world's main light written by the
// weather has the same layout.
struct render_light {
    glm::vec4 ambient{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 specular{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 position{0.0f}; // world light: unit vector toward the sun or moon
    glm::vec3 direction{0.0f}; // world light: the negated position
    // Multiplies ambient and diffuse in the light block; in the world light
    // record it holds the light source's apparent elevation, degrees.
    float factor = 1.0f;

    bool operator==(const render_light &) const = default;
};
