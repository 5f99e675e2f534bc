#include "render/render_pass.h"

void view_frustum::calculate(const glm::mat4 &, const glm::mat4 &) {
    // not yet built: the planes.
}

float view_frustum::sphere_inside(float, float, float, float) const {
    // not yet built: the sphere test.
    return 0.0f;
}

void render_pass::update_frustum(const glm::mat4 &, const glm::mat4 &) {
    // not yet built: the frustum and its corners.
}

bool render_pass::visible(const glm::dvec3 &, float) const {
    // not yet built: the sphere test.
    return false;
}

bool render_pass::visible(const TDynamicObject &) const {
    // not yet built: the vehicle test.
    return false;
}
