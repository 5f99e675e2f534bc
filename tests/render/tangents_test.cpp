/*
 * Checks the tangents that calculate_tangents() writes into a vertex array for lists, strips and
 * fans. The expected values are worked out independently: u_direction() solves one triangle for
 * the direction of growing u, and expect_tangents_from() sums that over the triangles around a
 * vertex and normalizes. The other tests cover repeated calls, vertices that have no usable
 * direction, and very small texture mappings.
 */
#include "render/geometry_bank.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Five vertices in the x-z plane (normal +y) whose texture mapping is not
// affine, so every triangle has its own direction of growing u.
gfx::vertex_array five_vertices() {
    // All points lie in the plane of the normal, so a sum of triangle directions is already
    // perpendicular to it and the expected tangents need no projection.
    const std::array<glm::vec3, 5> points{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 1),
                                          glm::vec3(0, 0, 2), glm::vec3(-1, 0, 1)};
    const std::array<glm::vec2, 5> uvs{glm::vec2(0, 0), glm::vec2(1, 0.2f), glm::vec2(0.6f, 1),
                                       glm::vec2(-0.3f, 1.7f), glm::vec2(-1, 0.4f)};
    gfx::vertex_array out(5);
    for (std::size_t i = 0; i < 5; ++i) {
        out[i].position = points[i];
        out[i].normal = glm::vec3(0, 1, 0);
        out[i].texture = uvs[i];
    }
    return out;
}

// dP/du of one triangle, the direction the tangent follows.
glm::vec3 u_direction(const gfx::vertex_array &v, std::array<std::size_t, 3> t) {
    // Solves e1 = d1.x * Pu + d1.y * Pv and the same for e2. For vertices 0, 1, 2 the determinant
    // is 1 * 1 - 0.6 * 0.2 = 0.88 and the result (0.909, 0, -0.227). A triangle with a zero
    // determinant must not be passed.
    const glm::vec3 e1 = v[t[1]].position - v[t[0]].position;
    const glm::vec3 e2 = v[t[2]].position - v[t[0]].position;
    const glm::vec2 d1 = v[t[1]].texture - v[t[0]].texture;
    const glm::vec2 d2 = v[t[2]].texture - v[t[0]].texture;
    return (e1 * d2.y - e2 * d1.y) / (d1.x * d2.y - d2.x * d1.y);
}

void expect_tangents_from(const gfx::vertex_array &computed, const std::vector<std::array<std::size_t, 3>> &triangles) {
    // A fresh copy supplies the positions and coordinates, so the expectation does not depend on
    // what the call did to the array.
    const gfx::vertex_array plain = five_vertices();
    for (std::size_t i = 0; i < computed.size(); ++i) {
        glm::vec3 sum(0.0f);
        for (const auto &t : triangles) {
            if (t[0] == i || t[1] == i || t[2] == i) {
                // The directions are added at full length, so a triangle in which u grows slowly
                // over distance weighs more. Each vertex must belong to a listed triangle, or the
                // sum would be zero and could not be normalized.
                sum += u_direction(plain, t);
            }
        }
        const glm::vec3 expected = glm::normalize(sum);
        EXPECT_NEAR(computed[i].tangent.x, expected.x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(computed[i].tangent.y, expected.y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(computed[i].tangent.z, expected.z, 1e-5f) << "vertex " << i;
        // The sign in w must be exactly 1 or -1; which of them is not checked here.
        EXPECT_EQ(std::abs(computed[i].tangent.w), 1.0f);
    }
}

TEST(FiveVertexTangents, FanUsesTrianglesAroundTheFirstVertex) {
    gfx::vertex_array fan = five_vertices();
    gfx::calculate_tangents(fan, gfx::primitive::triangle_fan);
    expect_tangents_from(fan, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
}

TEST(FiveVertexTangents, StripUsesConsecutiveTriangles) {
    gfx::vertex_array strip = five_vertices();
    gfx::calculate_tangents(strip, gfx::primitive::triangle_strip);
    // The middle triangle has its first two vertices swapped, as a strip does to keep the winding.
    // dP/du does not depend on that order.
    expect_tangents_from(strip, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}});
}

TEST(FiveVertexTangents, ASecondCallChangesNothing) {
    for (const int type : {gfx::primitive::triangles, gfx::primitive::triangle_strip, gfx::primitive::triangle_fan}) {
        gfx::vertex_array once = five_vertices();
        gfx::calculate_tangents(once, type);
        // The copy already holds tangents. If the second call added to them instead of starting
        // over, the exact comparison would fail.
        gfx::vertex_array twice = once;
        gfx::calculate_tangents(twice, type);
        for (std::size_t i = 0; i < once.size(); ++i) {
            EXPECT_EQ(twice[i].tangent, once[i].tangent) << "type " << type << " vertex " << i;
        }
    }
}

TEST(DegenerateTangents, VerticesWithoutADirectionGetAUnitPerpendicular) {
    // All texture coordinates equal: no triangle says anything; the last two
    // vertices of the triangle list belong to no triangle at all.
    gfx::vertex_array list(5);
    // Two unit normals, a zero one, one of length 2 and one that is not a number.
    const std::array<glm::vec3, 5> normals{glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 0),
                                           glm::vec3(0, 0, 2), glm::vec3(NAN, 0, 0)};
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The positions form a real triangle, so only the equal texture coordinates, with a
        // determinant of 0, leave it without a direction.
        list[i].position = glm::vec3(static_cast<float>(i), 0.0f, static_cast<float>(i * i));
        list[i].normal = normals[i];
        list[i].texture = glm::vec2(0.5f);
    }
    gfx::calculate_tangents(list, gfx::primitive::triangles);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const glm::vec4 t = list[i].tangent;
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << i;
        EXPECT_NEAR(glm::length(glm::vec3(t)), 1.0f, 1e-6f) << i;
        EXPECT_EQ(t.w, 1.0f) << i;
        // Perpendicularity means something only for a finite normal that is not zero; the other
        // two vertices still need a finite unit tangent.
        if (std::isfinite(normals[i].x) && glm::length(normals[i]) > 0.0f) {
            EXPECT_NEAR(glm::dot(glm::vec3(t), normals[i]), 0.0f, 1e-6f) << i;
        }
    }
    EXPECT_EQ(list[2].tangent, glm::vec4(1, 0, 0, 1)) << "a zero normal";

    // A tiny but real mapping still counts.
    gfx::vertex_array fine = five_vertices();
    for (gfx::bank_vertex &v : fine) {
        // Scaling u and v by 1e-5 scales the determinant by 1e-10, from 0.88 to 8.8e-11, so a
        // coarse threshold would take the triangle for degenerate. The directions grow by the same
        // factor in every triangle and normalizing removes it.
        v.texture *= 1e-5f;
    }
    gfx::calculate_tangents(fine, gfx::primitive::triangle_fan);
    gfx::vertex_array plain = five_vertices();
    gfx::calculate_tangents(plain, gfx::primitive::triangle_fan);
    for (std::size_t i = 0; i < fine.size(); ++i) {
        EXPECT_NEAR(fine[i].tangent.x, plain[i].tangent.x, 1e-3f) << i;
    }
}

} // namespace
