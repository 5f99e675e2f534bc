/*
 * Checks the matrix stacks against plain glm results, comparing exactly and without a tolerance.
 * Load, push, pop and the transforms act on the stack of the current mode, so a test must select a
 * mode before it reads or changes that stack.
 */
#include "render/matrix_stack_set.h"

#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

TEST(MatrixStackSet, PopOfTheLastEntryKeepsIt) {
    matrix_stack_set stacks;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    stacks.load(m);
    // With one entry left, pop() changes nothing, so top() stays valid after one pop too many.
    stacks.pop();
    EXPECT_EQ(stacks.depth(), 1u);
    EXPECT_EQ(stacks.top(), m);
}

TEST(MatrixStackSet, OperationsPostMultiplyLikeGlm) {
    matrix_stack_set stacks;
    stacks.load(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    stacks.push();
    stacks.translate(glm::vec3(1, 0, 0));
    stacks.rotate(0.5f, glm::vec3(0, 1, 0));
    stacks.scale(glm::vec3(1, 3, 1));
    glm::mat4 expected = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // Nested in the order of the calls, each factor multiplied on the right; another order would
    // give a different matrix.
    expected = glm::scale(glm::rotate(glm::translate(expected, glm::vec3(1, 0, 0)), 0.5f, glm::vec3(0, 1, 0)),
                          glm::vec3(1, 3, 1));
    EXPECT_EQ(stacks.top(), expected);
    EXPECT_EQ(stacks.depth(), 2u);
    stacks.pop();
    EXPECT_EQ(stacks.top(), glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    stacks.load_identity();
    EXPECT_EQ(stacks.top(), glm::mat4(1.0f));
}

TEST(MatrixStackSet, EachModeHasItsOwnStack) {
    matrix_stack_set stacks;
    stacks.mode(matrix_stack_set::projection);
    stacks.push();
    stacks.translate(glm::vec3(0, 0, 5));
    stacks.mode(matrix_stack_set::modelview);
    EXPECT_EQ(stacks.depth(), 1u);
    EXPECT_EQ(stacks.top(), glm::mat4(1.0f));
    stacks.mode(matrix_stack_set::projection);
    EXPECT_EQ(stacks.depth(), 2u);
    // glm stores columns, so column 3 holds the translation.
    EXPECT_EQ(stacks.top()[3], glm::vec4(0, 0, 5, 1));
    // The projection stack is two deep and selected here, so this shows that reset() both empties
    // it to one identity entry and returns to modelview.
    stacks.reset();
    EXPECT_EQ(stacks.current_mode(), matrix_stack_set::modelview);
    stacks.mode(matrix_stack_set::projection);
    EXPECT_EQ(stacks.depth(), 1u);
    EXPECT_EQ(stacks.top(), glm::mat4(1.0f));
}

} // namespace
