#pragma once

#include "app/editor_pick_source.h"
#include "scene/node_editor.h"

#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {

// Picks the test answers itself, and a cursor point it sets.
class fake_picks : public editor_pick_source {
public:
    void queue_node_pick(std::function<void(scene::basic_node *)> answer) override {
        pending.push_back(std::move(answer));
    }
    scene::basic_node *picked_node() const override { return picked; }
    glm::dvec3 cursor_offset() const override { return offset; }
    bool cursor_on_surface() const override { return surface; }

    // Every waiting request gets the node, as the renderer's update does.
    void answer(scene::basic_node *node) {
        picked = node;
        for (auto &request : std::exchange(pending, {})) {
            request(node);
        }
    }

    std::vector<std::function<void(scene::basic_node *)>> pending;
    scene::basic_node *picked = nullptr;
    glm::dvec3 offset{0.0};
    bool surface = true;
};

// One call of the node operations, with its arguments.
struct node_call {
    std::string operation; // "turn", "move" or "raise"
    scene::basic_node *node = nullptr;
    glm::dvec3 value{0.0}; // the angles or the point; raise: (offset, 0, 0)
    float snap = 0.0f;
    bool change_height = false;
};

// Writes down the calls instead of changing anything.
class recording_node_editor : public scene::node_editor {
public:
    explicit recording_node_editor(std::vector<node_call> &calls) : calls_(calls) {}

    void turn_by(scene::basic_node *node, const glm::vec3 &angles_deg, float snap) override {
        calls_.push_back({"turn", node, glm::dvec3(angles_deg), snap, false});
    }
    void move_to(scene::basic_node *node, const glm::dvec3 &point, bool change_height) override {
        calls_.push_back({"move", node, point, 0.0f, change_height});
    }
    void raise_by(scene::basic_node *node, float offset) override {
        calls_.push_back({"raise", node, glm::dvec3(offset, 0.0, 0.0), 0.0f, false});
    }

private:
    std::vector<node_call> &calls_;
};

} // namespace vk38::test
