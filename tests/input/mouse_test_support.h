#pragma once

#include "input/mouse_services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// The pointer calls a mouse_controls made, as "query", "move x y" and "mode m";
// queries answer with the position set here.
class recording_cursor : public mouse_cursor {
public:
    explicit recording_cursor(std::vector<std::string> &calls) : calls_(calls) {}
    void query_position(double &x, double &y) override {
        x = at_x;
        y = at_y;
        calls_.push_back("query");
    }
    void move(double x, double y) override {
        calls_.push_back("move " + format(x) + " " + format(y));
    }
    void set_mode(int mode) override { calls_.push_back("mode " + std::to_string(mode)); }

    double at_x = 0.0;
    double at_y = 0.0;

private:
    static std::string format(double v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return text;
    }
    std::vector<std::string> &calls_;
};

// Keeps the pick requests for the test to answer.
class held_picks : public mouse_pick_source {
public:
    void queue_control_pick(std::function<void(const TSubModel *)> answer) override {
        controls.push_back(std::move(answer));
    }
    void queue_node_pick(std::function<void(scene::basic_node *)> answer) override {
        nodes.push_back(std::move(answer));
    }
    // Answers and forgets every control request.
    void answer_controls(const TSubModel *control) {
        auto waiting = std::move(controls);
        controls.clear();
        for (auto &answer : waiting) {
            answer(control);
        }
    }

    std::vector<std::function<void(const TSubModel *)>> controls;
    std::vector<std::function<void(scene::basic_node *)>> nodes;
};

} // namespace vk38::test
