/*
 * Builds the drawable geometry of roads, rivers and road crossings. Cross-section points are laid
 * out first, the surface and then the sides that start from its edges, and the track's segment
 * sweeps them into triangle strips that are added to a bank. Surface chunks go to Geometry1 and
 * side chunks to Geometry2, and a track that has either is not built again. A crossing sweeps
 * kerbs along its routes, collects the rim points on the way and fills the area between them with
 * a fan.
 */
#include "track/track.h"

#include "render/renderer.h"
#include "track/cross_section.h"

#include <cmath>

using cross_section::vertex;

namespace {

// The normal of the flat surfaces. It is not turned with the roll, so a banked road is lit as if
// it were level.
constexpr glm::vec2 up{0.0f, 1.0f};

// River banks: the bank texture's halves meet at these coordinates.
constexpr float bank_u_a = 0.515625f;
// The two coordinates lie 1/64 on either side of the texture's middle and add up to 1, so the
// banks mirror each other.
constexpr float bank_u_b = 0.484375f;
// The water's edge takes this fraction of the depth as its width.
constexpr float bank_edge_per_depth = 1.0f / 3.75f;
// Divides the edge's width to get its share of the texture.
constexpr float bank_edge_texture = 2.56f;

// The surface vertex i, or j when the surface has only one end.
const gfx::bank_vertex &surface_point(const gfx::vertex_array &road, std::size_t i, std::size_t j) {
    // Stands in for a point the surface does not have, so an empty surface puts the sides at the
    // centre line and reads nothing out of range.
    static const gfx::bank_vertex none;
    if (i < road.size()) {
        return road[i];
    }
    return j < road.size() ? road[j] : none;
}

// x divided by a texture length; the fallback when the length is 0 or no number.
float texture_span(float x, float length, float fallback) { return length > 0.0f ? x / length : fallback; }

// The widths are stored without sign, but the height keeps its sign, since that decides between a
// road's slope and a river's bank.
struct side_end {
    float shoulder; // w: side B's width (road: the shoulder)
    float slope;    // g: side A's bank width (road: the slope)
    float height;   // k
};

// Both lists run from positive x to negative x, A from the foot of the slope to the road and B
// from the road outward, so the two strips face the same way. Half width 3, shoulder 1, slope 2
// and height 0.5 put side A at (6, -0.5), (4, 0) and (3, 0) on a level road. The foot is measured
// from the centre line and ignores the roll; the shoulder starts at the rolled road edge.
void append_road_sides(gfx::vertex_array &side_a, gfx::vertex_array &side_b, const side_end &end, float half_width,
                       glm::vec2 ra, glm::vec2 rb) {
    const float outer = half_width + end.shoulder + end.slope;
    side_a.push_back(vertex({outer, -end.height}, {1.0f, 0.0f}, 0.0f));
    side_a.push_back(vertex({ra.x + end.shoulder, ra.y}, up, 0.5f));
    side_a.push_back(vertex(ra, up, 1.0f));
    side_b.push_back(vertex(rb, up, 1.0f));
    side_b.push_back(vertex({rb.x - end.shoulder, rb.y}, up, 0.5f));
    side_b.push_back(vertex({-outer, -end.height}, {-1.0f, 0.0f}, 0.0f));
}

// Banks rise by rise_a / rise_b where they are wider than the water's edge d.
void append_river_banks(gfx::vertex_array &side_a, gfx::vertex_array &side_b, float width_a, float width_b,
                        float rise_a, float rise_b, float d, float bank_texture, glm::vec2 ra, glm::vec2 rb) {
    // A depth of 1.5 gives d = 0.4 and e = 0.15625, so the water's edge is at texture 0.359375 on
    // side A and 0.640625 on side B. If the bank texture has no length, the fallback puts the
    // outer edges at exactly 1 and 0.
    const float e = d / bank_edge_texture;
    side_a.push_back(
        vertex({ra.x + width_a, ra.y + rise_a}, up, texture_span(width_a, bank_texture, bank_u_b) + bank_u_a));
    side_a.push_back(vertex({ra.x + d, ra.y + rise_a}, up, bank_u_a));
    side_a.push_back(vertex(ra, {-1.0f, 0.0f}, bank_u_a - e));
    side_b.push_back(vertex(rb, {1.0f, 0.0f}, bank_u_b + e));
    side_b.push_back(vertex({rb.x - d, rb.y + rise_b}, up, bank_u_b));
    side_b.push_back(
        vertex({rb.x - width_b, rb.y + rise_b}, up, bank_u_b - texture_span(width_b, bank_texture, bank_u_b)));
}

// Lists reused by every road build (main thread only).
struct road_scratch {
    gfx::vertex_array road, side_a, side_b, vertices;
};

// One set of lists is shared, so a builder must clear a list before filling it and must not start
// another build while it still needs the contents.
road_scratch &scratch() {
    static road_scratch lists;
    return lists;
}

} // namespace

// Lays the surface out from positive to negative x with the texture centred on the road. A half
// width of 3 on a texture 12 wide gives e = 0.25 and coordinates 0.25 and 0.75; without a usable
// texture width, one repeat spans the whole road.
void TTrack::BuildRoadProfile(gfx::vertex_array &out, bool forced_two_profile) const {
    out.clear();
    const float a = cross_section::half_width(*this);
    const float a2 = cross_section::second_half_width(*this);
    const float texture = TextureRatio1 * TextureLengthFor(Material1);
    const float e = texture_span(a, texture, 0.5f);
    const float f = texture_span(a2, texture, 0.5f);
    // With no flags set and no demand for two profiles, both ends share one pair of points and the
    // roll is left out here.
    if (!forced_two_profile && GeometryFlags == 0) {
        out.push_back(vertex({a, 0.0f}, up, 0.5f - e));
        out.push_back(vertex({-a, 0.0f}, up, 0.5f + e));
        return;
    }
    const cross_section::end_rolls rolls = cross_section::rolls_of(*this);
    const glm::vec2 first = cross_section::rolled({a, 0.0f}, rolls.first);
    const glm::vec2 second = cross_section::rolled({a2, 0.0f}, rolls.second);
    out.push_back(vertex(first, up, 0.5f - e));
    // Rolling is linear, so the negated point is the opposite edge turned by the same roll.
    out.push_back(vertex(-first, up, 0.5f + e));
    // The second end follows as points 2 and 3, with its own width, roll and texture share. The
    // sweep blends from the first pair to this one.
    out.push_back(vertex(second, up, 0.5f - f));
    out.push_back(vertex(-second, up, 0.5f + f));
}

void TTrack::BuildSideProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b, const gfx::vertex_array &road,
                               bool forced_two_profile) const {
    side_a.clear();
    side_b.clear();
    // Must be decided as in BuildRoadProfile, because a two-ended side takes its second edges from
    // points 2 and 3 of the surface.
    const bool both_ends = forced_two_profile || GeometryFlags != 0;
    const glm::vec2 r0(surface_point(road, 0, 0).position);
    const glm::vec2 r1(surface_point(road, 1, 1).position);
    // Points 2 and 3 fall back to 0 and 1 when the surface has one pair, so they are valid in
    // either case.
    const glm::vec2 r2(surface_point(road, 2, 0).position);
    const glm::vec2 r3(surface_point(road, 3, 1).position);
    const TTrack &far = cross_section::second_end_source(*this);
    const side_end first{std::fabs(BedWidth), std::fabs(BedSlope), BedHeight};
    const side_end second{std::fabs(far.BedWidth), std::fabs(far.BedSlope), far.BedHeight};
    // The first end alone decides between road sides and river banks, for both ends, so one sweep
    // never mixes the two shapes.
    const float k = BedHeight;
    if (k >= 0.0f) {
        append_road_sides(side_a, side_b, first, cross_section::half_width(*this), r0, r1);
        if (both_ends) {
            append_road_sides(side_a, side_b, second, cross_section::second_half_width(*this), r2, r3);
        }
        return;
    }
    // The edge width comes from the first end's depth and is used at both ends. For a river the
    // slope is side A's bank width and the shoulder is side B's.
    const float d = -k * bank_edge_per_depth;
    const float bank_texture = TextureRatio2 * TextureLengthFor(Material2);
    // A bank no wider than the water's edge stays level with the water; a wider one rises by the
    // full depth.
    const float rise_a = first.slope > d ? -k : 0.0f;
    const float rise_b = first.shoulder > d ? -k : 0.0f;
    append_river_banks(side_a, side_b, first.slope, first.shoulder, rise_a, rise_b, d, bank_texture, r0, r1);
    if (both_ends) {
        // The second end rises by its own depth, which may differ from the first.
        const float rise2 = -second.height;
        append_river_banks(side_a, side_b, second.slope, second.shoulder, d < second.slope ? rise2 : 0.0f,
                           second.shoulder > d ? rise2 : 0.0f, d, bank_texture, r2, r3);
    }
}

namespace {

// A normal road's or river's surface (with Material1) and the chosen sides
// (with Material2), each a strip chunk; built once.
void build_way(TTrack &track, gfx::geometry_handle bank, float surface_length, float side_length, bool with_side_a,
               bool with_side_b) {
    // Material1 or Material2 alone is enough to build. Geometry in either list means that an
    // earlier call has done the work.
    if (track.Kind != track_kind::normal || !track.Segment || (track.Material1 == 0 && track.Material2 == 0) ||
        !track.Geometry1.empty() || !track.Geometry2.empty()) {
        return;
    }
    road_scratch &lists = scratch();
    // Needed even without a surface material, since the side profiles take their edges from it.
    track.BuildRoadProfile(lists.road, false);
    if (track.Material1 != 0) {
        lists.vertices.clear();
        // The profile count turns to -2 under the same condition that makes the profile four
        // points long. The two must change together, or the sweep would misread the list.
        track.Segment->ExtrudeProfile(lists.vertices, track.GeometryOrigin, lists.road,
                                      cross_section::profile_count(track, 2), surface_length, 0, 0, 0.0f, 0.0f,
                                      nullptr, true);
        cross_section::add_chunk(track.Geometry1, lists.vertices, bank, gfx::primitive::triangle_strip);
    }
    if (track.Material2 == 0) {
        return;
    }
    track.BuildSideProfiles(lists.side_a, lists.side_b, lists.road, false);
    // A null entry marks a side left out. Both profiles are laid out regardless, and only the
    // chosen ones are swept.
    const gfx::vertex_array *sides[] = {with_side_a ? &lists.side_a : nullptr, with_side_b ? &lists.side_b : nullptr};
    for (const gfx::vertex_array *side : sides) {
        if (side == nullptr) {
            continue;
        }
        lists.vertices.clear();
        // Three points per side, or -3 for six when the ends differ.
        track.Segment->ExtrudeProfile(lists.vertices, track.GeometryOrigin, *side,
                                      cross_section::profile_count(track, 3), side_length, 0, 0, 0.0f, 0.0f, nullptr,
                                      true);
        cross_section::add_chunk(track.Geometry2, lists.vertices, bank, gfx::primitive::triangle_strip);
    }
}

} // namespace

void TTrack::build_road(gfx::geometry_handle bank) {
    // Without a bank nothing is built or marked as done, so a later call with a real bank still
    // builds the road.
    if (bank.bank == 0) {
        return;
    }
    if (Kind == track_kind::crossing) {
        build_crossing(bank);
        return;
    }
    // Below ground a side without width is left out.
    build_way(*this, bank, TextureLengthFor(Material1), TextureLengthFor(Material2),
              BedHeight >= 0.0f || BedSlope != 0.0f, BedHeight >= 0.0f || BedWidth != 0.0f);
}

void TTrack::build_river(gfx::geometry_handle bank) {
    if (bank.bank == 0) {
        return;
    }
    // Rivers repeat their textures by the track's own length and keep both banks.
    build_way(*this, bank, TextureLength, TextureLength, true, true);
}

void TTrack::build_crossing(gfx::geometry_handle bank) {
    // Needs the extension, which holds the routes and the rim points. As with a plain road,
    // existing chunks stop a second build.
    if (!SwitchExtension || !Geometry1.empty() || !Geometry2.empty()) {
        return;
    }
    TSwitchExtension &ext = *SwitchExtension;
    const TSegment *routes[4] = {nullptr, nullptr, nullptr, nullptr};
    // Four ends use routes 2 to 5; otherwise routes 2, 1 and 0 are taken in that order. Rim points
    // are collected route after route and the fan joins them in that sequence, so a changed order
    // would tangle the surface.
    if (ext.EndCount == 4) {
        for (int i = 0; i < 4; ++i) {
            routes[i] = ext.Segments[static_cast<std::size_t>(i) + 2].get();
        }
    } else {
        routes[0] = ext.Segments[2].get();
        routes[1] = ext.Segments[1].get();
        routes[2] = ext.Segments[0].get();
    }
    // Sized before the sweeps that fill it. Three routes of 10 steps need 3 x 11 = 33 points;
    // routes without a parameter table add none, and if no route has one, the list stays empty and
    // no surface is drawn.
    if (ext.CrossingPoints.empty()) {
        // One point per step and one at each route's end.
        std::size_t count = 0;
        for (const TSegment *route : routes) {
            if (route != nullptr && !route->ParameterTable.empty()) {
                count += static_cast<std::size_t>(route->StepCount) + 1;
            }
        }
        ext.CrossingPoints.assign(count, glm::vec3(0.0f));
    }
    // The rim is collected once and kept, so a rebuild after the chunks are dropped draws from the
    // stored points.
    const bool collect = !ext.CrossingPointsReady;
    // Kerbs are drawn with the side material; without one (or without a side
    // to draw) the same sweeps still collect the surface's rim.
    const bool kerbs = Material2 != 0 && !(BedHeight < 0.0f && BedWidth == 0.0f);
    road_scratch &lists = scratch();
    if (kerbs || collect) {
        // Two profiles are forced because the sweep below asks for -3, which expects six points
        // per side whether or not the track's flags are set.
        BuildRoadProfile(lists.road, true);
        BuildSideProfiles(lists.side_a, lists.side_b, lists.road, true);
        // One cursor serves all routes, so each sweep continues where the one before stopped.
        edge_point_cursor cursor{ext.CrossingPoints};
        const float texture_length = TextureLengthFor(Material2);
        for (const TSegment *route : routes) {
            if (route == nullptr) {
                continue;
            }
            lists.vertices.clear();
            // Only side B is swept along the routes. The cursor is passed only while collecting,
            // and the last argument asks for kerb vertices only when they will be drawn.
            route->ExtrudeProfile(lists.vertices, GeometryOrigin, lists.side_b, -3, texture_length, 0, 0, 0.0f, 0.0f,
                                  collect ? &cursor : nullptr, kerbs);
            if (kerbs) {
                cross_section::add_chunk(Geometry2, lists.vertices, bank, gfx::primitive::triangle_strip);
            }
        }
        ext.CrossingPointsReady = true;
    }
    // The kerbs are finished by now, so a crossing without a surface material still keeps them.
    if (Material1 == 0 || ext.CrossingPoints.empty()) {
        return;
    }
    const TSegment &route0 = *ext.Segments[0];
    const glm::dvec3 centre = route0.PointAt(0.5);
    const double length = TextureLengthFor(Material1);
    const double across = TextureRatio1 * length;
    const glm::dvec3 start = route0.StartVector();
    // The heading of route 0 at its start, so the texture lies along that road. A start towards
    // positive z gives phi = 0 and leaves the texture unturned.
    const double phi = std::atan2(-start.x, start.z);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    // A texture length or ratio of 0 (or no number) leaves that direction unscaled at the centre.
    const auto span = [](double x, double by) { return by != 0.0 && std::isfinite(by) ? x / by : 0.0; };
    lists.vertices.clear();
    gfx::bank_vertex middle;
    // The fan's centre is the middle of route 0, stored relative to GeometryOrigin like the other
    // vertices, and it carries the middle of the texture.
    middle.position = glm::vec3(centre - GeometryOrigin);
    middle.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    middle.texture = glm::vec2(0.5f, 0.5f);
    lists.vertices.push_back(middle);
    const std::size_t count = ext.CrossingPoints.size();
    const auto rim = [&](const glm::vec3 &p) {
        // Adding the origin back turns the stored point into a world position, from which the
        // offset to the centre is taken. With length 6 and phi = 0, a point 3 along x gets u = 0.5
        // + 0.5 = 1. Scaling comes before turning, so length applies along world x and across
        // along world z.
        const double du = span(p.x + GeometryOrigin.x - centre.x, length);
        const double dv = span(p.z + GeometryOrigin.z - centre.z, across);
        gfx::bank_vertex point;
        point.position = p;
        point.normal = glm::vec3(0.0f, 1.0f, 0.0f);
        point.texture = glm::vec2(static_cast<float>(du * c + dv * s + 0.5), static_cast<float>(dv * c - du * s + 0.5));
        lists.vertices.push_back(point);
    };
    // The first point opens the fan, which then runs back from the last to close on it.
    rim(ext.CrossingPoints[0]);
    // Testing before the decrement lets the unsigned index reach 0 without wrapping. Three points
    // give the fan centre, 0, 2, 1, 0, which is count + 2 vertices.
    for (std::size_t i = count; i-- > 0;) {
        rim(ext.CrossingPoints[i]);
    }
    cross_section::add_chunk(Geometry1, lists.vertices, bank, gfx::primitive::triangle_fan);
}
