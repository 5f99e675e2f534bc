/*
 * Composes glm transforms onto the top of the current mode's stack in place, so the one added last
 * reaches a vertex first; push() beforehand keeps the old top.
 */
#include "render/matrix_stack_set.h"

#include <glm/ext/matrix_transform.hpp>

matrix_stack_set OpenGLMatrices;

void matrix_stack_set::translate(const glm::vec3 &offset) {
    current().top() = glm::translate(current().top(), offset);
}

void matrix_stack_set::rotate(float angle_rad, const glm::vec3 &axis) {
    current().top() = glm::rotate(current().top(), angle_rad, axis);
}

void matrix_stack_set::scale(const glm::vec3 &factors) {
    current().top() = glm::scale(current().top(), factors);
}

void matrix_stack_set::reset() {
    mode_ = modelview;
    for (auto &stack : stacks_) {
        stack.reset();
    }
}
