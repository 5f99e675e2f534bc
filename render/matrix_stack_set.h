#pragma once

#include "render/matrix_stack.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>

// The model-view and projection stacks through which drawing composes its
// transforms. Every operation works on the top of the current mode's stack and
// post-multiplies it as the glm operation of the same name does.
class matrix_stack_set {
public:
    enum stack_mode : int { modelview = 0, projection = 1 };

    void mode(stack_mode mode) { mode_ = mode; }
    stack_mode current_mode() const { return mode_; }

    void push() { current().push(); }
    // Keeps the last entry.
    void pop() { current().pop(); }
    void load_identity() { current().top() = glm::mat4(1.0f); }
    void load(const glm::mat4 &matrix) { current().top() = matrix; }
    glm::mat4 &top() { return current().top(); }
    const glm::mat4 &top() const { return stacks_[mode_].top(); }
    void translate(const glm::vec3 &offset);
    void rotate(float angle_rad, const glm::vec3 &axis);
    void scale(const glm::vec3 &factors);
    void multiply(const glm::mat4 &matrix) { current().multiply(matrix); }
    std::size_t depth() const { return stacks_[mode_].depth(); }

    // Both stacks back to one identity, the mode to modelview.
    void reset();

private:
    gfx::matrix_stack &current() { return stacks_[mode_]; }

    stack_mode mode_ = modelview;
    std::array<gfx::matrix_stack, 2> stacks_;
};

// The stacks of drawing and sub-model animations.
extern matrix_stack_set OpenGLMatrices;
