/*
 * Draws the sky as a dome of vertex colours computed on the CPU from the sun's direction. The
 * constructor builds the geometry, update recomputes the colours when the sun has moved, and
 * render creates the GL objects on first use. The colours follow the Perez sky distribution,
 * blended with an overcast sky, then go through RGB and HSV for exposure and tinting. The same
 * pass gathers an average and a horizon colour. The vertex order, apex first and horizon last, is
 * relied on by both the index building and the horizon average.
 */
#include "render/sky_dome.h"

#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/indexed_mesh.h"
#include "render/renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Preetham, Shirley and Smits, "A Practical Analytic Model for Daylight",
// SIGGRAPH 1999, appendix A.2: Perez coefficients A..E as slope x turbidity +
// offset, for luminance Y and the chromaticities x and y.
struct linear_coefficient {
    float slope;
    float offset;
    float at(float turbidity) const { return slope * turbidity + offset; }
};
using perez_row = std::array<linear_coefficient, 5>;
constexpr perez_row perez_luminance{{{0.1787f, -1.4630f},
                                     {-0.3554f, 0.4275f},
                                     {-0.0227f, 5.3251f},
                                     {0.1206f, -2.5771f},
                                     {-0.0670f, 0.3703f}}};
constexpr perez_row perez_x{{{-0.0193f, -0.2592f},
                             {-0.0665f, 0.0008f},
                             {-0.0004f, 0.2125f},
                             {-0.0641f, -0.8989f},
                             {-0.0033f, 0.0452f}}};
constexpr perez_row perez_y{{{-0.0167f, -0.2608f},
                             {-0.0950f, 0.0092f},
                             {-0.0079f, 0.2102f},
                             {-0.0441f, -1.6537f},
                             {-0.0109f, 0.0529f}}};
// Zenith chromaticity: rows for T^2, T, 1; columns for ts^3, ts^2, ts, 1 (ts in radians).
using zenith_matrix = std::array<std::array<float, 4>, 3>;
constexpr zenith_matrix zenith_x{{{0.00166f, -0.00375f, 0.00209f, 0.0f},
                                  {-0.02903f, 0.06377f, -0.03202f, 0.00394f},
                                  {0.11693f, -0.21196f, 0.06052f, 0.25886f}}};
constexpr zenith_matrix zenith_y{{{0.00275f, -0.00610f, 0.00317f, 0.0f},
                                  {-0.04214f, 0.08970f, -0.04153f, 0.00516f},
                                  {0.15346f, -0.26756f, 0.06670f, 0.26688f}}};

// The five coefficients worked out for one turbidity, so that evaluating a direction needs only
// the two angles.
struct perez {
    std::array<float, 5> c{}; // A..E

    perez(const perez_row &row, float turbidity) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = row[i].at(turbidity);
        }
    }
    // cos_theta: cosine of the direction's zenith angle; gamma: angle to the sun, radians.
    float operator()(float cos_theta, float gamma) const {
        const float cg = std::cos(gamma);
        // The first factor depends on the height above the horizon, the second on the distance
        // from the sun. cos_theta is a divisor and must not be 0; the callers pass 1 or at least
        // 0.05.
        return (1.0f + c[0] * std::exp(c[1] / cos_theta)) * (1.0f + c[2] * std::exp(c[3] * gamma) + c[4] * cg * cg);
    }
};

// Evaluates the product of row vector t, the matrix and column vector s, a polynomial in turbidity
// and sun angle.
float zenith_chromaticity(const zenith_matrix &m, float sun_zenith, float turbidity) {
    const std::array<float, 3> t{turbidity * turbidity, turbidity, 1.0f};
    const std::array<float, 4> s{sun_zenith * sun_zenith * sun_zenith, sun_zenith * sun_zenith, sun_zenith, 1.0f};
    float value = 0.0f;
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t col = 0; col < 4; ++col) {
            value += t[row] * m[row][col] * s[col];
        }
    }
    return value;
}

float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

glm::vec3 hsv_to_rgb(float hue, float saturation, float value) {
    if (saturation <= 0.0f) {
        return glm::vec3(value);
    }
    // A hue of 360 is the same as 0 and must wrap, or it would fall outside the six sectors.
    const float h = hue >= 360.0f ? 0.0f : hue / 60.0f;
    const int sector = std::clamp(static_cast<int>(h), 0, 5);
    // The position within the sector. Hue 90 at full saturation and value gives h 1.5, sector 1
    // and f 0.5, so q is 0.5 and the result is (0.5, 1, 0).
    const float f = h - static_cast<float>(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    switch (sector) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
    }
}

} // namespace

sky_dome::sky_dome(int tesselation) : tesselation_(tesselation) { build_mesh(); }

sky_dome::~sky_dome() = default;

// Overcast stops at 0.75, so a quarter of the clear sky always remains. The value is only stored
// here and reaches the colours at the next recompute.
void sky_dome::set_overcast(float overcast) { overcast_ = std::clamp(overcast, 0.0f, 1.0f) * 0.75f; }

void sky_dome::update(const glm::vec3 &sun_direction) {
    // An unchanged sun skips the whole recompute, which visits every vertex.
    if (sun_direction == sun_direction_) {
        return;
    }
    sun_direction_ = sun_direction;
    // For a unit direction, y is the cosine of the angle from the zenith; the clamp keeps rounding
    // errors from making acos return NaN.
    sun_zenith_ = std::acos(std::clamp(sun_direction.y, -1.0f, 1.0f));
    sun_azimuth_ = std::atan2(sun_direction.z, sun_direction.x);
    recompute_colours();
}

void sky_dome::render() {
    if (!program_) {
        program_ = GfxRenderer.make_program("vbocolor.vert", "color.frag");
    }
    if (!mesh_) {
        // The mesh starts with the colours as they are now, so changes made before the first draw
        // are not lost.
        mesh_ = std::make_unique<gl::indexed_mesh>(vertices_, colours_, 3, GL_STREAM_DRAW, indices_);
    }
    mesh_->draw(program_.get());
}

void sky_dome::build_mesh() {
    const int t = tesselation_;
    // One ring per four segments, and a divisor below, so the tesselation must be at least 4.
    // Indices have 16 bits, which allows 65536 vertices: a tesselation of 511 gives 128 rows of
    // 512, exactly that many.
    const int rings = t / 4;
    vertices_.reserve(static_cast<std::size_t>((rings + 1) * (t + 1)) * 3);
    for (int c = 0; c <= rings; ++c) {
        const float phi = (static_cast<float>(c) / static_cast<float>(rings) * 0.5f - 0.5f) * pi;
        // The apex at 0.9, the lowest ring 0.1 below the horizon.
        const float y = -std::sin(phi) - 0.1f;
        // The last vertex of a row repeats the position of the first, so each row has t + 1
        // vertices and the closing quad needs no special index.
        for (int i = 0; i <= t; ++i) {
            const float theta = static_cast<float>(i) * 2.0f * pi / static_cast<float>(t);
            vertices_.insert(vertices_.end(), {-std::cos(theta) * std::cos(phi), y, -std::sin(theta) * std::cos(phi)});
            // Plain grey until the first recompute.
            colours_.insert(colours_.end(), {0.75f, 0.75f, 0.75f});
            const int n = static_cast<int>(vertices_.size() / 3) - 1;
            if (c > 0 && i > 0) {
                // Two triangles join this vertex to its left neighbour and the row above. With t =
                // 8 the first quad is made at n = 10: (0, 9, 10) and (10, 1, 0).
                indices_.insert(indices_.end(), {static_cast<std::uint16_t>(n - t - 2), static_cast<std::uint16_t>(n - 1),
                                                 static_cast<std::uint16_t>(n)});
                indices_.insert(indices_.end(), {static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n - t - 1),
                                                 static_cast<std::uint16_t>(n - t - 2)});
            }
        }
    }
}

void sky_dome::recompute_colours() {
    ++recomputes_;
    const float turbidity = turbidity_;
    const float ts = sun_zenith_;
    const perez f_y(perez_luminance, turbidity);
    const perez f_x(perez_x, turbidity);
    const perez f_cy(perez_y, turbidity);

    // With the sun on the horizon, ts is pi / 2 and chi is 0, so the tangent term below vanishes.
    const float chi = (4.0f / 9.0f - turbidity / 120.0f) * (pi - 2.0f * ts);
    const float zenith_luminance = (4.0453f * turbidity - 4.9710f) * std::tan(chi) - 0.2155f * turbidity + 2.4192f;
    // Each zenith value divided by its Perez function at the zenith, so the
    // distribution scales it to the other directions.
    const float yz = zenith_luminance / f_y(1.0f, ts);
    const float xz = zenith_chromaticity(zenith_x, ts, turbidity) / f_x(1.0f, ts);
    const float cyz = zenith_chromaticity(zenith_y, ts, turbidity) / f_cy(1.0f, ts);
    const glm::vec3 sun = sun_direction_;

    const std::size_t count = vertices_.size() / 3;
    // The lowest two rows hold 2t + 2 vertices, and this takes the last 2t of them. With t = 8
    // that is 16 of 27 vertices, from index 11 on.
    const std::size_t horizon_count = static_cast<std::size_t>(2 * tesselation_);
    glm::vec3 total(0.0f);
    glm::vec3 horizon_total(0.0f);
    for (std::size_t index = 0; index < count; ++index) {
        // The dome was lowered by 0.1, so its vertices are no longer of unit length; the apex has
        // length 0.9.
        const glm::vec3 d = glm::normalize(glm::vec3(vertices_[3 * index], vertices_[3 * index + 1], vertices_[3 * index + 2]));
        const float gamma = std::acos(std::clamp(glm::dot(d, sun), -1.0f, 1.0f));
        // Directions at or below the horizon are treated as slightly above it, as the Perez
        // function divides by this cosine.
        const float ct = std::max(0.05f, d.y);
        const float x = f_x(ct, gamma) * xz;
        const float y = f_cy(ct, gamma) * cyz;
        const float y_clear = std::max(f_y(ct, gamma) * yz, 0.01f);
        // The overcast sky depends on height alone, not on the sun: full strength at the zenith,
        // about 0.37 of it at the lowest cosine of 0.05.
        const float y_over = std::max((1.0f + 2.0f * ct) * yz / 3.0f, 0.01f);
        const float luminance = mix(y_clear, y_over, overcast_);

        // From chromaticity and luminance to the X and Z components; luminance itself serves as Y
        // in the matrix below.
        const float cx = x / y * luminance;
        const float cz = (1.0f - x - y) / y * luminance;
        const float r = 2.041369f * cx - 0.5649464f * luminance - 0.3446944f * cz;
        const float g = -0.969266f * cx + 1.8760108f * luminance + 0.041556f * cz;
        const float b = 0.0134474f * cx - 0.1183897f * luminance + 1.0154096f * cz;

        const float v0 = std::max({r, g, b});
        const float delta = v0 - std::min({r, g, b});
        float hue = 0.0f;
        float saturation = 0.0f;
        // Nearly grey or black colours keep hue and saturation 0, which avoids dividing by a
        // vanishing delta or v0.
        if (delta >= 0.00001f && v0 > 0.0f) {
            saturation = delta / v0;
            if (r == v0) {
                hue = 60.0f * ((g - b) / delta);
            } else if (g == v0) {
                hue = 60.0f * ((b - r) / delta + 2.0f);
            } else {
                hue = 60.0f * ((r - g) / delta + 4.0f);
            }
            if (hue < 0.0f) {
                hue += 360.0f;
            }
        }
        // Either a plain scale, which can exceed 1, or a curve that levels off towards 1: a
        // product of 1 gives about 0.63.
        const float value = linear_exposure_ ? v0 * exposure_factor_ : 1.0f - std::exp(-v0 * exposure_factor_);
        if (saturation > 0.0f) {
            // Clouds wash out the colour; at the highest overcast of 0.75 a quarter of the
            // saturation is left.
            saturation *= 1.0f - overcast_;
        }

        // High sun and upper directions turn towards a clean blue of the same value.
        const float k = std::clamp(((90.0f - ts * 180.0f / pi) - 10.0f) / 15.0f, 0.0f, 1.0f);
        const float c2 = std::clamp(2.0f * ct, 0.0f, 1.0f);
        // k rises from 0 at a sun height of 10 degrees to 1 at 25, where w is 1 for every
        // direction. Below 10 degrees w is just c2. In between, k = 0.5 and c2 = 0.5 give 0.25 +
        // 0.25 = 0.5.
        const float w = std::clamp((1.0f - k) * c2 + k * k, 0.0f, 1.0f);
        // Red loses the full saturation, green half and blue none: saturation 0.4 at value 1 gives
        // (0.6, 0.8, 1).
        const glm::vec3 target = saturation <= 0.0f
                                     ? glm::vec3(value)
                                     : glm::vec3((1.0f - saturation) * value, (1.0f - saturation / 2.0f) * value, value);
        glm::vec3 colour = glm::mix(hsv_to_rgb(hue, saturation, value), target, w);

        // Where red and green have almost gone, a fixed dark blue takes over. The lower limit in l
        // keeps it from going black, and z makes it brighter towards the horizon: 1.1 there
        // against 0.15 at the zenith.
        if (colour.r <= 0.05f && colour.g <= 0.05f) {
            const float l = std::max(0.075f, colour.b + sun.y) * 0.75f;
            const float z = 1.15f - ct;
            colour = glm::vec3(0.2f * l * z, 0.65f * l * z, l * z);
        }
        colours_[3 * index] = colour.r;
        colours_[3 * index + 1] = colour.g;
        colours_[3 * index + 2] = colour.b;
        total += colour;
        // True for the last horizon_count vertices, which are the lowest ones because the dome is
        // built from the apex down.
        if (horizon_count >= count - index) {
            horizon_total += colour;
        }
    }
    average_colour_ = glm::max(glm::vec3(0.0f), total / static_cast<float>(count));
    horizon_colour_ = glm::max(glm::vec3(0.0f), horizon_total / static_cast<float>(horizon_count));
    // Before the first render there is no mesh to update; it will be created from these colours.
    if (mesh_) {
        mesh_->update_attribute(colours_);
    }
}
