#include "track/segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Position and side vector of one ring, relative to the chunk origin.
struct ring_frame {
    glm::vec3 centre;
    glm::vec3 side;
};

struct ring_weights {
    float w0;
    float w1;
};

// One profile's u is copied: blending it with itself would round it.
gfx::bank_vertex ring_vertex(const ring_frame &frame, const gfx::bank_vertex &s, const gfx::bank_vertex &s2,
                             ring_weights w, float start_offset, float end_offset, float v, bool two_profiles) {
    const glm::vec3 &side = frame.side;
    const float x = (s.position.x - start_offset) * w.w0 + (s2.position.x - end_offset) * w.w1;
    const float m = s.normal.x * w.w0 + s2.normal.x * w.w1;
    gfx::bank_vertex out;
    out.position = glm::vec3(frame.centre.x + side.x * x,
                             frame.centre.y + s.position.y * w.w0 + s2.position.y * w.w1 + side.y * x,
                             frame.centre.z + side.z * x);
    const glm::vec3 normal(side.x * m, s.normal.y * w.w0 + s2.normal.y * w.w1 + side.y * m, side.z * m);
    const float length = glm::length(normal);
    out.normal = length > 0.0f ? normal / length : normal;
    out.texture = glm::vec2(two_profiles ? s.texture.x * w.w0 + s2.texture.x * w.w1 : s.texture.x, v);
    return out;
}

} // namespace

bool TSegment::ExtrudeProfile(gfx::vertex_array &vertices, const glm::dvec3 &origin,
                              std::span<const gfx::bank_vertex> profile, int profile_count, float texture_length,
                              int first_step, int last_step, float start_offset, float end_offset,
                              edge_point_cursor *edge_points, bool emit) const {
    if (ParameterTable.empty()) {
        return false;
    }
    const bool two_profiles = profile_count < 0;
    // Never read past the profile the caller handed in.
    const std::size_t available = two_profiles ? profile.size() / 2 : profile.size();
    const std::size_t n = std::min(static_cast<std::size_t>(std::abs(profile_count)), available);

    const int last = std::clamp(last_step == 0 ? StepCount : last_step, 0, StepCount);
    const int first = std::clamp(first_step, 0, last);
    const int steps = last - first;
    if (steps <= 0) {
        return true;
    }

    // Length >= 0.01 once a shape is set, so the probe distance stays finite.
    const double probe = static_cast<float>(0.1 / Length);
    const auto frame_at = [&](double table_entry) {
        const double t = static_cast<float>(table_entry);
        const glm::dvec3 direction = DirectionAt(t, probe);
        glm::dvec3 side(-direction.z, 0.0, direction.x);
        if (side.x == 0.0 && side.z == 0.0) {
            side = Point2 - Point1;
        }
        const double length = glm::length(side);
        side = length > 0.0 ? side / length : glm::dvec3(1.0, 0.0, 0.0);
        return ring_frame{glm::vec3(PointAt(t) - origin), glm::vec3(side)};
    };

    if (emit) {
        // Callers append several sweeps to one list: grow geometrically, since
        // an exact reserve per sweep would copy the whole list every time.
        const std::size_t needed = vertices.size() + static_cast<std::size_t>(steps) * 2 * n;
        if (needed > vertices.capacity()) {
            vertices.reserve(std::max(needed, 2 * vertices.capacity()));
        }
    }
    const bool collect_edges = two_profiles && edge_points != nullptr && n > 0;
    // A texture length of 0 (or no number at all) would stretch one repeat to
    // nothing; v is kept instead.
    const bool repeats = texture_length != 0.0f && !std::isnan(texture_length);

    double distance = first * Step;
    const double end_distance = last * Length / StepCount;
    float v = 1.0f;
    ring_frame start_frame = frame_at(ParameterTable[static_cast<std::size_t>(first)]);
    for (int j = 0; j < steps; ++j) {
        const int index = first + j;
        const bool final_step = j + 1 == steps;
        const ring_frame end_frame = frame_at(ParameterTable[static_cast<std::size_t>(index) + 1]);

        const float start_w1 = static_cast<float>(j) / steps;
        const ring_weights start_weights{1.0f - start_w1, start_w1};
        const float end_w1 = final_step ? 1.0f : static_cast<float>(j + 1) / steps;
        const ring_weights end_weights{final_step ? 0.0f : 1.0f - end_w1, end_w1};
        const double step_length = final_step ? end_distance - distance : Step;
        distance += step_length;

        // Back into 0..1 in one go: counting up by ones never ends once v is
        // so large that adding 1 no longer changes it.
        if (v < 0.0f) {
            v -= std::floor(v);
        }
        float end_v = repeats ? v - static_cast<float>(step_length) / texture_length : v;
        // A texture length so short that the fall overflows stays at the float range.
        if (std::isinf(end_v)) {
            end_v = std::copysign(std::numeric_limits<float>::max(), end_v);
        }

        if (emit) {
            for (std::size_t i = 0; i < n; ++i) {
                const gfx::bank_vertex &s = profile[i];
                const gfx::bank_vertex &s2 = two_profiles ? profile[i + n] : s;
                vertices.push_back(
                    ring_vertex(start_frame, s, s2, start_weights, start_offset, end_offset, v, two_profiles));
                vertices.push_back(
                    ring_vertex(end_frame, s, s2, end_weights, start_offset, end_offset, end_v, two_profiles));
            }
        }
        if (collect_edges) {
            edge_points->put(
                ring_vertex(start_frame, profile[0], profile[n], start_weights, start_offset, end_offset, v, true)
                    .position);
            if (index + 1 == StepCount) {
                edge_points->put(
                    ring_vertex(end_frame, profile[0], profile[n], end_weights, start_offset, end_offset, end_v, true)
                        .position);
            }
        }
        v = end_v;
        start_frame = end_frame;
    }
    return true;
}
