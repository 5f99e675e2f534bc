#pragma once

#include "render/geometry_bank.h"
#include "render/renderer.h"
#include "track/track.h"

#include <glm/vec2.hpp>

#include <cmath>

// Helpers of the track cross-sections: points (x, y) across the centre line,
// x along the side vector, y up.
namespace cross_section {

// The GeometryFlags bit of a transition to a differing Next.
constexpr int transition_flag = 2;

// A profile vertex: z, texture v and the tangent stay 0.
inline gfx::bank_vertex vertex(glm::vec2 position, glm::vec2 normal, float u) {
    gfx::bank_vertex out;
    out.position = glm::vec3(position, 0.0f);
    out.normal = glm::vec3(normal, 0.0f);
    out.texture = glm::vec2(u, 0.0f);
    return out;
}

// (x, y) turned by a roll r (radians): (x cos r + y sin r, y cos r - x sin r).
inline glm::vec2 rolled(glm::vec2 p, float roll) {
    const float c = std::cos(roll);
    const float s = std::sin(roll);
    return {p.x * c + p.y * s, p.y * c - p.x * s};
}

// The half width at the first end.
inline float half_width(const TTrack &track) { return std::fabs(track.TrackWidth) / 2.0f; }

// The half width at the second end: the neighbour's across a transition.
inline float second_half_width(const TTrack &track) {
    if ((track.GeometryFlags & transition_flag) != 0 && track.Next != nullptr) {
        return half_width(*track.Next);
    }
    return half_width(track);
}

// The track whose bed dimensions hold at the second end.
inline const TTrack &second_end_source(const TTrack &track) {
    if ((track.GeometryFlags & transition_flag) != 0 && track.Next != nullptr) {
        return *track.Next;
    }
    return track;
}

struct end_rolls {
    float first = 0.0f;
    float second = 0.0f;
};

inline end_rolls rolls_of(const TTrack &track) {
    if (!track.Segment) {
        return {};
    }
    return {track.Segment->Roll1, track.Segment->Roll2};
}

// The sweep's profile count: n, or -n (two profiles) once GeometryFlags are set.
inline int profile_count(const TTrack &track, int n) { return track.GeometryFlags != 0 ? -n : n; }

// A new chunk of the bank, kept in the list; an empty sweep adds nothing.
inline void add_chunk(std::vector<gfx::geometry_handle> &chunks, const gfx::vertex_array &vertices,
                      gfx::geometry_handle bank, int type) {
    const gfx::geometry_handle chunk = GfxRenderer.add_geometry(vertices, bank, type);
    if (chunk) {
        chunks.push_back(chunk);
    }
}

} // namespace cross_section
