/*
 * Derives camera position, view, projection and culling frustum for one render pass from
 * pass_inputs. setup_pass() picks the range and camera by mode; the sun shadow pass goes to
 * fit_shadows(), which calls setup_pass() back in colour mode to learn what the viewer sees and
 * fits a box around it. Each projection is built twice: one follows the clip-depth setting for
 * drawing, the other goes to update_frustum(). Views are composed in double precision and narrowed
 * to float for the pass.
 */
#include "render/pass_setup.h"

#include "app/view_camera.h"
#include "render/projection.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace gfx {

namespace {

struct eye_view {
    glm::dvec3 position{0.0};
    glm::dmat4 view{1.0};
};

// Without a camera the eye sits at the world origin with an identity view.
eye_view eye_of(const view_camera *camera) {
    eye_view eye;
    if (camera != nullptr) {
        eye.position = camera->position;
        camera->compose_view_matrix(eye.view);
    }
    return eye;
}

const view_camera *colour_eye(const pass_inputs &inputs, bool ignore_debug_camera) {
    if (inputs.debug_camera_on && !ignore_debug_camera && inputs.debug_camera != nullptr) {
        return inputs.debug_camera;
    }
    return inputs.main_camera;
}

// Ranges before range_factor. For the cab shadows the value is the side of the box, so 10 reaches
// 5 m to each side of its centre.
float draw_range(int mode, const pass_inputs &inputs) {
    switch (mode) {
    case rendermode::color: return base_draw_range_m;
    case rendermode::shadows: return base_draw_range_m * 0.5f;
    case rendermode::cabshadows: return inputs.cab_occupied ? 10.0f : 20.0f;
    case rendermode::reflections: return base_draw_range_m;
    case rendermode::pickcontrols: return 50.0f;
    case rendermode::pickscenery: return base_draw_range_m * 0.5f;
    }
    return base_draw_range_m;
}

// Zoom divides the angle: 45 degrees at zoom 2 becomes 22.5. It must not be zero.
float field_of_view_rad(const pass_inputs &inputs) {
    return glm::radians(inputs.field_of_view_deg / inputs.zoom);
}

// The sun's box around what the camera sees within the shadow range.
void fit_shadows(render_pass &pass, const pass_inputs &inputs) {
    // Zoom above 2 stretches the shadowed depth: zoom 4 doubles it, while zoom 2 and below leave
    // it alone.
    const float z = std::max(inputs.zoom * 0.5f, 1.0f);
    const float reach = inputs.range_factor * base_draw_range_m;
    // With no draw range to divide by the whole colour range is covered.
    const float fraction = reach > 0.0f ? inputs.shadow_range_m / reach : 1.0f;
    render_pass camera;
    // With a factor of 1 and a 250 m shadow range the fraction is 0.1, so the far plane lies at
    // 250 m instead of 2500. The last argument keeps the shadows fitted to the main camera while
    // the debug camera looks on. Colour mode does not come back here, so the recursion ends after
    // one level.
    setup_pass(camera, rendermode::color, inputs, 0.0f, std::min(fraction * z, 1.0f), true);

    glm::vec3 box_min(std::numeric_limits<float>::max());
    glm::vec3 box_max(std::numeric_limits<float>::lowest());
    for (const auto &corner : camera.frustum_corners) {
        box_min = glm::min(box_min, glm::vec3(corner));
        box_max = glm::max(box_max, glm::vec3(corner));
    }
    const glm::vec3 centre = (box_min + box_max) * 0.5f;

    const glm::vec3 light = shadow_light_direction(inputs.sun_direction);
    // The corners are taken as relative to the camera, so their centre is added to its world
    // position in double precision.
    pass.camera_position = camera.camera_position + glm::dvec3(centre);
    const glm::dmat4 view = look_along(pass.camera_position, glm::dvec3(light));

    // Only the view's rotation is used, after moving the centre to zero. This equals the full view
    // around pass.camera_position without putting large world coordinates through floats.
    const glm::mat4 to_light = glm::mat4(glm::mat3(glm::mat4(view))) * glm::translate(glm::mat4(1.0f), -centre);
    box_min = glm::vec3(std::numeric_limits<float>::max());
    box_max = glm::vec3(std::numeric_limits<float>::lowest());
    for (const auto &corner : camera.frustum_corners) {
        const glm::vec3 p(to_light * corner);
        box_min = glm::min(box_min, p);
        box_max = glm::max(box_max, p);
    }
    // Whole steps keep the box, and so the shadow map, still while the camera moves.
    snap_box_to_step(box_min, box_max, std::min(50.0f, inputs.shadow_range_m));

    const bool clip = inputs.zero_to_one_clip;
    // The extra 500 m at both ends of the depth range makes room for casters standing outside the
    // visible box.
    const glm::mat4 projection = ortho_projection(box_min.x, box_max.x, box_min.y, box_max.y, box_min.z - 500.0f,
                                                  box_max.z + 500.0f, clip);
    const glm::mat4 frustum_projection =
        ortho_frustum(box_min.x, box_max.x, box_min.y, box_max.y, box_min.z - 500.0f, box_max.z + 500.0f);
    pass.projection = snap_to_texels(projection, view, inputs.shadow_map_size);
    pass.modelview = glm::mat4(view);
    pass.update_frustum(frustum_projection, pass.modelview);
}

// Indexed by environment_face in GL's cube map order: +X, -X, +Y, -Y, +Z, -Z. The two Y faces need
// an up vector along Z, since one along Y would be parallel to the view.
constexpr std::array<glm::dvec3, 6> face_directions{glm::dvec3(1, 0, 0), glm::dvec3(-1, 0, 0), glm::dvec3(0, 1, 0),
                                                    glm::dvec3(0, -1, 0), glm::dvec3(0, 0, 1), glm::dvec3(0, 0, -1)};
constexpr std::array<glm::dvec3, 6> face_ups{glm::dvec3(0, -1, 0), glm::dvec3(0, -1, 0), glm::dvec3(0, 0, 1),
                                             glm::dvec3(0, 0, -1), glm::dvec3(0, -1, 0), glm::dvec3(0, -1, 0)};

} // namespace

// A minimised window can report a height of 0, which would otherwise divide by zero.
float aspect_ratio(int width, int height) {
    return static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
}

glm::vec3 shadow_light_direction(const glm::vec3 &sun_direction) {
    // A y of -0.05, or a positive one, becomes -0.2 before normalising. That also rules out a
    // zero-length vector.
    return glm::normalize(glm::vec3(sun_direction.x, std::min(sun_direction.y, -0.2f), sun_direction.z));
}

glm::dmat4 look_along(const glm::dvec3 &position, const glm::dvec3 &direction) {
    const glm::dvec3 up(0.0, 1.0, 0.0);
    // The cross product shrinks to zero as the direction nears the vertical, and lookAtRH would
    // then divide by it. The test scales with the direction's length, so the direction need not be
    // a unit vector.
    const double side = glm::length(glm::cross(direction, up));
    return glm::lookAtRH(position, position + direction, side > 1e-9 * glm::length(direction) ? up : glm::dvec3(0, 0, -1));
}

void snap_box_to_step(glm::vec3 &box_min, glm::vec3 &box_max, float step_m) {
    // Written as a negation so that a NaN step also leaves the box alone.
    if (!(step_m > 0.0f)) {
        return;
    }
    // With a step of 50, a side from -120 to 130 becomes -150 to 150.
    box_min = glm::floor(box_min / step_m) * step_m;
    box_max = glm::ceil(box_max / step_m) * step_m;
}

glm::mat4 snap_to_texels(const glm::mat4 &projection, const glm::dmat4 &view, int size) {
    if (size <= 0) {
        return projection;
    }
    // Clip space from -1 to 1 spans the map, so one clip unit is half the size in texels. At 2048,
    // an origin at 0.30005 lies at texel 307.25 and the shift is about -0.25 / 1024. The move is
    // at most half a texel and stops shadow edges from crawling as the camera moves.
    const double half = size * 0.5;
    const glm::dvec4 origin = glm::dmat4(projection) * view * glm::dvec4(0.0, 0.0, 0.0, 1.0);
    const double x = origin.x * half;
    const double y = origin.y * half;
    const glm::vec3 shift(static_cast<float>((std::round(x) - x) / half), static_cast<float>((std::round(y) - y) / half),
                          0.0f);
    return glm::translate(glm::mat4(1.0f), shift) * projection;
}

void setup_pass(render_pass &pass, int mode, const pass_inputs &inputs, float near_fraction,
                float range_multiplier, bool ignore_debug_camera) {
    pass.draw_mode = mode;
    if (!inputs.scene_ready) {
        return;
    }
    // The pass keeps the range without the factor; the far planes below use range, which includes
    // it.
    pass.draw_range_m = draw_range(mode, inputs);
    const float range = pass.draw_range_m * inputs.range_factor;
    const float aspect = aspect_ratio(inputs.window_width, inputs.window_height);
    const bool clip = inputs.zero_to_one_clip;
    glm::dmat4 view(1.0);
    glm::mat4 frustum_projection(1.0f);

    switch (mode) {
    case rendermode::color: {
        const eye_view eye = eye_of(colour_eye(inputs, ignore_debug_camera));
        pass.camera_position = eye.position;
        view = eye.view;
        const float far_m = range * range_multiplier;
        // Without a fraction the near plane is 0.1 m at zoom 1 and moves out in step with the
        // zoom.
        const float near_m = near_fraction > 0.0f ? far_m * near_fraction : inputs.zoom * 0.1f;
        const float fov = field_of_view_rad(inputs);
        pass.projection = perspective_projection(fov, aspect, near_m, far_m, clip);
        frustum_projection = perspective_frustum(fov, aspect, near_m, far_m);
        break;
    }
    case rendermode::shadows:
        fit_shadows(pass, inputs);
        // fit_shadows() has filled the pass completely; going on to the end would overwrite its
        // view and frustum with identities.
        return;
    case rendermode::cabshadows: {
        const glm::dvec3 light(shadow_light_direction(inputs.sun_direction));
        const glm::dvec3 target = inputs.main_camera != nullptr ? inputs.main_camera->position : glm::dvec3(0.0);
        // The light is a unit vector, so the camera stands 1 m from the viewer towards the sun.
        // The depth range from -r to r also takes in what lies behind it.
        pass.camera_position = target - light;
        view = look_along(pass.camera_position, light);
        const float r = pass.draw_range_m;
        pass.projection = ortho_projection(-r / 2, r / 2, -r / 2, r / 2, -r, r, clip);
        frustum_projection = ortho_frustum(-r / 2, r / 2, -r / 2, r / 2, -r, r);
        break;
    }
    case rendermode::reflections: {
        const eye_view eye = eye_of(colour_eye(inputs, ignore_debug_camera));
        pass.camera_position = eye.position;
        const auto face = static_cast<std::size_t>(std::clamp(inputs.environment_face, 0, 5));
        view = glm::lookAtRH(eye.position, eye.position + face_directions[face], face_ups[face]);
        const float near_m = inputs.zoom * 0.1f;
        // A 90 degree square view per face makes the six faces meet without gaps or overlap.
        pass.projection = perspective_projection(glm::half_pi<float>(), 1.0f, near_m, range, clip);
        frustum_projection = perspective_frustum(glm::half_pi<float>(), 1.0f, near_m, range);
        break;
    }
    case rendermode::pickcontrols:
    case rendermode::pickscenery: {
        // Picking uses the main camera even while the debug camera is on.
        const eye_view eye = eye_of(inputs.main_camera);
        pass.camera_position = eye.position;
        view = eye.view;
        const float near_m = inputs.zoom * 0.1f;
        const float fov = field_of_view_rad(inputs);
        pass.projection = perspective_projection(fov, aspect, near_m, range, clip);
        frustum_projection = perspective_frustum(fov, aspect, near_m, range);
        break;
    }
    }
    pass.modelview = glm::mat4(view);
    pass.update_frustum(frustum_projection, pass.modelview);
}

} // namespace gfx
