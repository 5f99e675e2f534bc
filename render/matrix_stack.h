#pragma once

#include <glm/mat4x4.hpp>

#include <vector>

namespace gfx {

// The renderer's model-view matrix stack; never empty. Pushing copies the top.
class matrix_stack {
public:
    matrix_stack() : stack_(1, glm::mat4(1.0f)) {}

    glm::mat4 &top() { return stack_.back(); }
    const glm::mat4 &top() const { return stack_.back(); }
    void push() { stack_.push_back(stack_.back()); }
    // The bottom entry stays.
    void pop() {
        if (stack_.size() > 1) {
            stack_.pop_back();
        }
    }
    void multiply(const glm::mat4 &matrix) { stack_.back() = stack_.back() * matrix; }
    std::size_t depth() const { return stack_.size(); }
    // Back to the identity alone.
    void reset() { stack_.assign(1, glm::mat4(1.0f)); }

private:
    std::vector<glm::mat4> stack_;
};

} // namespace gfx
