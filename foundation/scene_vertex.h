#pragma once

#include <cstddef>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

// World vertex: double position, single-precision normal and texture coordinates.
struct scene_vertex {
    glm::dvec3 position{0.0};
    glm::vec3 normal{0.f};
    glm::vec2 texture{0.f};

    scene_vertex &operator+=(const scene_vertex &other) {
        position += other.position;
        normal += other.normal;
        texture += other.texture;
        return *this;
    }
};

// Meshes keep large arrays of these; the layout is position, normal, texture, padded to 8.
static_assert(sizeof(glm::dvec3) == 24 && sizeof(glm::vec3) == 12 && sizeof(glm::vec2) == 8);
static_assert(offsetof(scene_vertex, normal) == 24 && offsetof(scene_vertex, texture) == 36);
static_assert(sizeof(scene_vertex) == 48);
