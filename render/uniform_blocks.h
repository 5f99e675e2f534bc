#pragma once

#include <glm/mat3x4.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

// Host copies of the uniform blocks of the "common" shader text, laid out
// byte for byte as std140 places them.
namespace gl {

constexpr unsigned max_lights = 8;
constexpr unsigned max_params = 3;

enum class light_type : std::uint32_t { spot = 0, point = 1, directional = 2 };

struct light_element_block {
    glm::vec3 pos{0.0f};
    std::uint32_t type = 0; // light_type
    glm::vec3 dir{0.0f};
    float in_cutoff = 0.0f;
    glm::vec3 color{0.0f};
    float out_cutoff = 0.0f;
    float linear = 0.0f;
    float quadratic = 0.0f;
    float padding[2] = {};
};
static_assert(sizeof(light_element_block) == 64);

struct light_block {
    glm::vec3 ambient{0.0f};
    float padding = 0.0f;
    glm::vec3 fog_color{0.0f};
    std::uint32_t lights_count = 0;
    light_element_block lights[max_lights];
};
static_assert(sizeof(light_block) == 544);

struct model_block {
    glm::mat4 modelview{1.0f};
    glm::mat3x4 modelviewnormal{1.0f}; // a mat3 takes three vec4 columns
    glm::vec4 param[max_params] = {};
    glm::mat4 future{1.0f};
    float opacity = 0.0f;
    float emission = 0.0f;
    float fog_density = 0.0f;
    float alpha_mult = 0.0f;
};
static_assert(sizeof(model_block) == 240);

struct scene_block {
    glm::mat4 projection{1.0f};
    glm::mat4 lightview{1.0f};
    float time = 0.0f;
    float padding[3] = {};
};
static_assert(sizeof(scene_block) == 144);

} // namespace gl
