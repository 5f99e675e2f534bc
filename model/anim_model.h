#pragma once

#include "model/instance_animation.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TModel3d;
struct TSubModel;

// A 3D model placed in the scenery. Owned by the model instance table; the
// region grid and the track network hold plain pointers. Header-only until
// the model subsystem builds instances.
class TAnimModel : public scene::basic_node {
public:
    explicit TAnimModel(const scene::node_header &header) : basic_node(header) {}

    // The radius of the model's root sub-model; 0 without a model (loading models: not yet built).
    float compute_radius() override { return 0.0f; }
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    // The "model" body (not yet built).
    void write_definition_body(std::ostream &) const override {}

    // The model's pass bits, with the skin's bits added; 0 without a model
    // (loading models: not yet built).
    std::uint32_t GetRenderFlags() const { return 0; }
    // The instance's animation of that sub-model, added when it has none; an
    // empty name gives the first animation or null (a named one: not yet built).
    TSubModelAnimation *FindOrAddAnimation(const std::string &name) {
        return name.empty() ? Animations.get() : nullptr;
    }
    // 0 without a model (loading models: not yet built).
    int TopLevelSubModelCount() const { return 0; }
    // Null without a model (loading models: not yet built).
    TSubModel *GetTopLevelSubModel(int) const { return nullptr; }

    static constexpr int light_count = 8;
    // Stores the state of light 0..7; other indices are ignored.
    void SetLightState(int index, float state) {
        if (index >= 0 && index < light_count) {
            LightStates[static_cast<std::size_t>(index)] = state;
        }
    }
    // Plays the motion data (a whole ".vmd" file) at that speed; the offset is
    // not used (not yet built: nothing plays).
    void SetMotionData(const std::vector<char> &, const glm::dvec3 &, double) {}

    std::unique_ptr<TSubModelAnimation> Animations; // newest first, linked through NextInInstance
    TModel3d *Model = nullptr; // shared through the model cache; null when not loaded
    glm::vec3 Rotation{0.0f};  // degrees about x, y and z
    // The region cell tests the render flags against it to choose its pass lists.
    std::uint32_t SkinPassMask = 0x30300030u;
    // 0 off, 1 on; fractions blink, 3 and 4 follow the daylight.
    std::array<float, light_count> LightStates{};
};
