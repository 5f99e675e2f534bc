/*
 * Turns a track's shape and materials into triangle strips for the renderer. Cross-section
 * profiles for rails, blades and ballast are built first, then swept along the track's segments
 * into shared scratch lists, and the result is stored as geometry chunks. Plain rails and
 * turntables can later be rewritten in place by passing a zero bank, while a switch is built once.
 * Ballast shape and bed material may come from neighbouring tracks, so the joins between tracks
 * should exist before geometry is built.
 */
#include "track/track.h"

#include "foundation/config.h"
#include "render/renderer.h"
#include "track/blade_sweep.h"
#include "track/cross_section.h"
#include "track/rail_profile.h"

#include <cmath>

using cross_section::rolled;
using cross_section::vertex;

namespace {

// Lists reused by every build and rewrite (main thread only), so a turning
// table allocates nothing once warmed up.
struct geometry_scratch {
    // The profiles have lists of their own because a sweep reads a profile while it writes to
    // another list.
    gfx::vertex_array rail_a, rail_b, blade_a, blade_b, ballast;
    // build_switch passes vertices as the output of BuildSwitchTrackbed, which meanwhile fills
    // ballast, route0 and route1. These must stay separate lists, or the trackbed would overwrite
    // its own input.
    gfx::vertex_array vertices, route0, route1;
};

geometry_scratch &scratch() {
    static geometry_scratch lists;
    return lists;
}

// The bed texture length at which the ballast takes fixed texture coordinates.
constexpr float fixed_bed_texture_length = 4.0f;
// Slope normals of the fixed form: the cosine and sine of 75 degrees.
constexpr glm::vec2 fixed_slope_normal{0.258819f, 0.965926f};
// How far a switch bed's edge under the diverging blade sinks, metres.
constexpr float trackbed_edge_drop = 0.025f;

// One end of the ballast cross-section.
struct bed_end {
    float height;     // e
    float half_width; // s
    float outer;      // s + g
    float slope;      // h, the slope's length
    glm::vec2 normal; // the side A slope's normal
};

// Measures one end of the bed from the source track's dimensions. With BedHeight 0.3, BedSlope
// 0.4, BedWidth 0.5 and a track half width of 1.0, half_width is 1.5, outer 1.9, slope 0.5 and the
// normal (0.6, 0.8).
bed_end bed_end_of(const TTrack &source, float track_half_width) {
    bed_end end;
    const float e = source.BedHeight;
    const float c = source.BedSlope;
    const float g = std::fabs(c);
    end.height = e;
    end.half_width = std::fabs(source.BedWidth) + track_half_width;
    end.outer = end.half_width + g;
    end.slope = std::hypot(g, e);
    // With no height and no slope the length is 0; using 1 avoids a division by zero. The normal
    // then comes out as (0, 0) and is replaced below by a sideways unit vector.
    if (end.slope == 0.0f) {
        end.slope = 1.0f;
    }
    // The normal keeps the sign of BedSlope, although the widths use its absolute value.
    end.normal = glm::vec2(e / end.slope, c / end.slope);
    if (end.normal.x == 0.0f && end.normal.y == 0.0f) {
        end.normal = glm::vec2(1.0f, 0.0f);
    }
    return end;
}

bool is_switch(const TTrack *track) { return track != nullptr && track->Kind == track_kind::switch_; }

// The ballast's five vertices at one end; roll 0 keeps the edges level.
void append_bed_ring(gfx::vertex_array &out, const bed_end &end, float roll, float rail_height, float z_texture,
                     bool fixed) {
    const float s = end.half_width;
    // Texture coordinates spread out from 0.5 at the centre, in proportion to distance along the
    // surface. With s 1.5, slope 0.5 and z_texture 4, d is 0.375 and slope_u 0.5, so the five
    // coordinates are 0, 0.125, 0.5, 0.875 and 1. Without a usable z_texture they are 0, 0.25,
    // 0.5, 0.75 and 1.
    const float d = z_texture > 0.0f ? s / z_texture : 0.25f;
    const float slope_u = z_texture > 0.0f ? (s + end.slope) / z_texture : 0.5f;
    const glm::vec2 normal_a = fixed ? fixed_slope_normal : end.normal;
    const glm::vec2 normal_b(-normal_a.x, normal_a.y);
    // Only the two upper edges follow the roll; the feet of the slopes and the centre stay where
    // they are. The opposite edge is this point negated.
    const glm::vec2 edge = rolled(glm::vec2(s, 0.0f), roll);
    // Lowers the whole ring by the rail height, so that the bed lies beneath the rails.
    const glm::vec2 below(0.0f, -rail_height);
    out.push_back(vertex(glm::vec2(end.outer, -end.height) + below, normal_a, fixed ? 0.0f : 0.5f - slope_u));
    out.push_back(vertex(edge + below, normal_a, fixed ? 0.33f : 0.5f - d));
    // The centre sits 0.01 above the unrolled edges, and its normal points straight up.
    out.push_back(vertex(glm::vec2(0.0f, 0.01f) + below, glm::vec2(0.0f, 1.0f), 0.5f));
    out.push_back(vertex(glm::vec2(-edge.x, -edge.y) + below, normal_b, fixed ? 0.67f : 0.5f + d));
    out.push_back(vertex(glm::vec2(-end.outer, -end.height) + below, normal_b, fixed ? 1.0f : 0.5f + slope_u));
}

// A rail-profile vertex placed at lateral offset x (mirrored for side B) and rolled.
gfx::bank_vertex placed(const gfx::bank_vertex &p, float x, float roll, bool mirrored, bool roll_normal) {
    // Mirroring flips only the normal here. The caller must pass x already negated for side B.
    const glm::vec2 normal(mirrored ? -p.normal.x : p.normal.x, p.normal.y);
    return vertex(rolled(glm::vec2(x, p.position.y), roll), roll_normal ? rolled(normal, roll) : normal,
                  p.texture.x);
}

} // namespace

// The blade covers 65 percent of route 0's steps, rounded up: 10 steps give 6.5, hence 7. A route
// without a parameter table counts as one step.
int blade_step_count(const TSegment &route0) {
    if (route0.ParameterTable.empty()) {
        return 1;
    }
    return static_cast<int>(std::ceil(0.65 * static_cast<double>(route0.StepCount)));
}

// Appends the moving part of a switch rail to out in two sweeps that meet at steps / 2. The
// sideways shift fades from full to half over the first and from half to zero over the second.
// With 7 steps and a shift of 0.1, it runs from 0.1 to 0.05 over steps 0 to 3, then to 0 at step
// 7, where the fixed rail takes over without a gap.
void sweep_blade(gfx::vertex_array &out, const TSegment &route, const glm::dvec3 &origin,
                 const gfx::vertex_array &blade, const gfx::vertex_array &rail, int half_count, int steps,
                 float texture_length, float shift) {
    // The blade profile holds two rings of half_count vertices, blade section first and rail
    // section second, and goes in with a negated count, as the ten-vertex ballast does with -5.
    route.ExtrudeProfile(out, origin, blade, -half_count, texture_length, 0, steps / 2, shift, shift * 0.5f, nullptr,
                         true);
    route.ExtrudeProfile(out, origin, rail, half_count, texture_length, steps / 2, steps, shift * 0.5f, 0.0f, nullptr,
                         true);
}

// Fills both rails' cross-sections from the first half of the stored profile; the second half is
// the blade section. A track with geometry flags gets a second ring for its far end, so each list
// holds n or 2n vertices.
void TTrack::BuildRailProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b) const {
    const rail_profile &profile = rail_profile_store::at(RailProfile.index);
    const std::size_t n = profile.size() / 2;
    const std::size_t ends = GeometryFlags != 0 ? 2 : 1;
    side_a.resize(n * ends);
    side_b.resize(n * ends);
    const float a = cross_section::half_width(*this);
    const cross_section::end_rolls rolls = cross_section::rolls_of(*this);
    for (std::size_t end = 0; end < ends; ++end) {
        const float roll = end == 0 ? rolls.first : rolls.second;
        const std::size_t base = end * n;
        for (std::size_t i = 0; i < n; ++i) {
            const gfx::bank_vertex &p = profile[i];
            side_a[base + i] = placed(p, p.position.x + a, roll, false, true);
            // Side B is the mirror image with its points in reverse order, since mirroring alone
            // would turn the strip's faces the other way. With n = 12, point 0 lands in slot 11.
            side_b[base + n - 1 - i] = placed(p, -(p.position.x + a), roll, true, true);
        }
    }
}

// Builds profiles that change from the blade section at the first end to the full rail section at
// the second. Both rings are present whatever the geometry flags, and the normals are not rolled,
// unlike those of BuildRailProfiles.
void TTrack::BuildBladeProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b) const {
    const rail_profile &profile = rail_profile_store::at(RailProfile.index);
    const std::size_t n = profile.size() / 2;
    side_a.resize(2 * n);
    side_b.resize(2 * n);
    const float a = cross_section::half_width(*this);
    const float a2 = cross_section::second_half_width(*this);
    const cross_section::end_rolls rolls = cross_section::rolls_of(*this);
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::bank_vertex &blade = profile[n + i];
        const gfx::bank_vertex &rail = profile[i];
        side_a[i] = placed(blade, blade.position.x + a, rolls.first, false, false);
        side_a[n + i] = placed(rail, rail.position.x + a2, rolls.second, false, false);
        // Each ring is reversed within its own half, so the blade ring stays in slots 0 to n - 1
        // and the rail ring in n to 2n - 1.
        side_b[n - 1 - i] = placed(blade, -(blade.position.x + a), rolls.first, true, false);
        side_b[2 * n - 1 - i] = placed(rail, -(rail.position.x + a2), rolls.second, true, false);
    }
}

// Writes five vertices for a uniform bed or ten for one with separate ends. Callers must sweep
// with a count that matches.
void TTrack::BuildBallastProfile(gfx::vertex_array &out, const TTrack *previous, const TTrack *next) {
    out.clear();
    const bool own_switch = Kind == track_kind::switch_;
    const TTrack *source = this;
    // A switch borrows its bed dimensions from a neighbour that is not a switch, the previous one
    // first, so that the bed runs on unbroken. With no such neighbour it uses its own.
    if (own_switch) {
        if (previous != nullptr && !is_switch(previous)) {
            source = previous;
        } else if (next != nullptr && !is_switch(next)) {
            source = next;
        }
    }
    // Only the bed dimensions are borrowed; the half width is still this track's own.
    const bed_end first = bed_end_of(*source, cross_section::half_width(*this));
    bed_end second = first;
    // The far end takes the next track's shape only for a transition or a switch. Otherwise both
    // ends are alike, even when a second ring is written.
    if (next != nullptr && !is_switch(next) && ((GeometryFlags & cross_section::transition_flag) != 0 || own_switch)) {
        second = bed_end_of(*next, cross_section::half_width(*next));
    }
    // This lookup can search the neighbours and store the material it finds on this track.
    const float texture_length = TextureLengthFor(BedMaterialFor(nullptr));
    const bool fixed = texture_length == fixed_bed_texture_length;
    // A ratio or length of 0 or no number takes the fallback coordinates.
    float z_texture = TextureRatio2 * texture_length;
    if (!(z_texture > 0.0f)) {
        z_texture = 0.0f;
    }
    const rail_profile &profile = rail_profile_store::at(RailProfile.index);
    const float rail_height = profile.empty() ? 0.0f : std::fabs(profile.front().position.y);
    const bool both_ends = GeometryFlags != 0 || own_switch;
    const cross_section::end_rolls rolls = cross_section::rolls_of(*this);
    // The five-vertex form keeps its edges level whatever the rolls.
    append_bed_ring(out, first, both_ends ? rolls.first : 0.0f, rail_height, z_texture, fixed);
    if (both_ends) {
        append_bed_ring(out, second, rolls.second, rail_height, z_texture, fixed);
    }
}

// Builds one strip holding the beds of both routes of a switch. Without an extension or a bed
// material, out is left empty.
void TTrack::BuildSwitchTrackbed(gfx::vertex_array &out) {
    out.clear();
    if (!SwitchExtension) {
        return;
    }
    TSwitchExtension &ext = *SwitchExtension;
    // The material comes from a plain track at either end, the previous one first, and is kept in
    // the extension so that later calls skip the search.
    if (ext.TrackbedMaterial == 0) {
        if (Prev != nullptr && Prev->Kind == track_kind::normal) {
            ext.TrackbedMaterial = Prev->Material2;
        }
        if (ext.TrackbedMaterial == 0 && Next != nullptr && Next->Kind == track_kind::normal) {
            ext.TrackbedMaterial = Next->Material2;
        }
    }
    if (ext.TrackbedMaterial == 0) {
        return;
    }
    geometry_scratch &lists = scratch();
    const float texture_length = TextureLengthFor(ext.TrackbedMaterial);
    gfx::vertex_array *routes[] = {&lists.route0, &lists.route1};
    for (int route = 0; route < 2; ++route) {
        routes[route]->clear();
        // Each route is shaped by its own pair of neighbours. A switch always gets ten vertices
        // here, which the count of -5 relies on.
        BuildBallastProfile(lists.ballast, ext.PrevTracks[route], ext.NextTracks[route]);
        ext.Segments[route]->ExtrudeProfile(*routes[route], GeometryOrigin, lists.ballast, -5, texture_length, 0, 0,
                                            0.0f, 0.0f, nullptr, true);
    }
    // Each step holds ten vertices per route: profile vertex k at both rings is 2k, 2k + 1.
    constexpr std::size_t per_step = 10;
    // Index 2 is profile vertex 1, the bed's edge on side A, and index 6 is vertex 3, the edge on
    // side B. With Diverging set, route 0 sinks side A and route 1 side B, matching the sides on
    // which build_switch puts their blades.
    const std::size_t first_drop = ext.Diverging ? 2 : 6;
    const std::size_t second_drop = ext.Diverging ? 6 : 2;
    const std::size_t steps = lists.route0.size() / per_step;
    out.reserve(steps * 2 * per_step);
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t base = step * per_step;
        gfx::bank_vertex *block0 = lists.route0.data() + base;
        // Both rings of the step are lowered, at the index and the one after it, so the sunken
        // edge stays continuous from step to step.
        block0[first_drop].position.y -= trackbed_edge_drop;
        block0[first_drop + 1].position.y -= trackbed_edge_drop;
        // The routes alternate step by step: ten vertices of route 0, then ten of route 1.
        out.insert(out.end(), block0, block0 + per_step);
        // Route 1 may have fewer steps than route 0 (or no shape at all).
        if (base + per_step <= lists.route1.size()) {
            gfx::bank_vertex *block1 = lists.route1.data() + base;
            block1[second_drop].position.y -= trackbed_edge_drop;
            block1[second_drop + 1].position.y -= trackbed_edge_drop;
            out.insert(out.end(), block1, block1 + per_step);
        }
    }
}

// Returns the bed material, searching the neighbours when none is set and remembering what it
// finds. Tracks other than rail give 0.
material_handle TTrack::BedMaterialFor(const TTrack *asker) {
    if ((Category & track_category::rail) == 0) {
        return 0;
    }
    const bool own_switch = Kind == track_kind::switch_;
    if (own_switch && !SwitchExtension) {
        return 0;
    }
    // A switch uses Material2 for the rails of its second route, so its bed material lives in the
    // extension. The reference lets the search below store its result straight into the right
    // place.
    material_handle &slot = own_switch ? SwitchExtension->TrackbedMaterial : Material2;
    // A track already in the middle of its own search answers with what it has, usually 0. This
    // ends the recursion when neighbours form a loop.
    if (slot != 0 || AskingBedMaterial) {
        return slot;
    }
    TTrack *candidates[2] = {nullptr, nullptr};
    // A switch asks only the track before its first route. A plain track asks only when it touches
    // a switch, so a search does not spread along a line of plain tracks without bed material.
    if (own_switch) {
        candidates[0] = SwitchExtension->PrevTracks[0];
    } else if (is_switch(Prev) || is_switch(Next)) {
        candidates[0] = Prev;
        candidates[1] = Next;
    }
    AskingBedMaterial = true;
    for (TTrack *candidate : candidates) {
        // Skips the track that put the question, as it is searching because it has no answer
        // itself.
        if (candidate == nullptr || candidate == asker) {
            continue;
        }
        // A result of 0 leaves the slot unset, so a later call searches again.
        slot = candidate->BedMaterialFor(this);
        if (slot != 0) {
            break;
        }
    }
    AskingBedMaterial = false;
    return slot;
}

// Appends the track's end points for the map. The positions are narrowed to float as they are,
// without subtracting GeometryOrigin.
void TTrack::AddMapLines(gfx::vertex_array &vertices) const {
    if ((Category & track_category::rail) == 0) {
        return;
    }
    for (const glm::dvec3 &end : EndLocations()) {
        gfx::bank_vertex point;
        point.position = glm::vec3(end);
        vertices.push_back(point);
    }
}

// The first matching category decides, in the order rail, road, river. Rail kinds other than
// normal, turntable and switch get no geometry here.
void TTrack::BuildGeometry(gfx::geometry_handle bank) {
    if ((Category & track_category::rail) != 0) {
        switch (Kind) {
        case track_kind::normal:
        case track_kind::turntable:
            build_plain_rail(bank);
            break;
        case track_kind::switch_:
            build_switch(bank);
            break;
        default:
            break;
        }
    } else if ((Category & track_category::road) != 0) {
        build_road(bank);
    } else if ((Category & track_category::river) != 0) {
        build_river(bank);
    }
}

void TTrack::build_plain_rail(gfx::geometry_handle bank) {
    if (!Segment) {
        return;
    }
    // A zero bank asks for existing chunks to be overwritten; any other bank asks for new ones.
    const bool rewrite = bank.bank == 0;
    geometry_scratch &lists = scratch();
    // Ballast is rewritten only if it exists and created only if it does not, so a repeated build
    // adds no second copy.
    if (Material2 != 0 && (rewrite ? !Geometry2.empty() : Geometry2.empty())) {
        BuildBallastProfile(lists.ballast, Prev, Next);
        lists.vertices.clear();
        Segment->ExtrudeProfile(lists.vertices, GeometryOrigin, lists.ballast, cross_section::profile_count(*this, 5),
                                TextureLengthFor(Material2), 0, 0, 0.0f, 0.0f, nullptr, true);
        if (rewrite) {
            // An empty sweep leaves the old chunk as it was.
            if (!lists.vertices.empty()) {
                GfxRenderer.overwrite_geometry(lists.vertices, Geometry2.front(), 0, gfx::primitive::triangle_strip);
            }
        } else {
            cross_section::add_chunk(Geometry2, lists.vertices, bank, gfx::primitive::triangle_strip);
        }
    }
    // A rewrite needs both rail chunks, because the loop below indexes Geometry1 by side.
    if (Material1 == 0 || (rewrite ? Geometry1.size() < 2 : !Geometry1.empty())) {
        return;
    }
    BuildRailProfiles(lists.rail_a, lists.rail_b);
    const int n = static_cast<int>(rail_profile_store::at(RailProfile.index).size() / 2);
    const float texture_length = TextureLengthFor(Material1);
    // The order fixes which chunk belongs to which rail, side A first, and must be the same for
    // building and rewriting.
    const gfx::vertex_array *sides[] = {&lists.rail_a, &lists.rail_b};
    for (std::size_t side = 0; side < 2; ++side) {
        lists.vertices.clear();
        Segment->ExtrudeProfile(lists.vertices, GeometryOrigin, *sides[side], cross_section::profile_count(*this, n),
                                texture_length, 0, 0, 0.0f, 0.0f, nullptr, true);
        if (rewrite) {
            if (!lists.vertices.empty()) {
                GfxRenderer.overwrite_geometry(lists.vertices, Geometry1[side], 0, gfx::primitive::triangle_strip);
            }
        } else {
            cross_section::add_chunk(Geometry1, lists.vertices, bank, gfx::primitive::triangle_strip);
        }
    }
}

// Builds three parts for each route: the blade, the rest of that rail, and the opposite rail. A
// zero bank does nothing here.
void TTrack::build_switch(gfx::geometry_handle bank) {
    if (bank.bank == 0 || !SwitchExtension) {
        return;
    }
    TSwitchExtension &ext = *SwitchExtension;
    // Built once: the blades move by rewriting these chunks.
    if (!Geometry1.empty() || !Geometry2.empty() || ext.TrackbedGeometry) {
        return;
    }
    geometry_scratch &lists = scratch();
    if (Material1 != 0 || Material2 != 0) {
        BuildBladeProfiles(lists.blade_a, lists.blade_b);
        BuildRailProfiles(lists.rail_a, lists.rail_b);
        const int n = static_cast<int>(rail_profile_store::at(RailProfile.index).size() / 2);
        const TSegment &route0 = *ext.Segments[0];
        // Route 0's step count sets the blade length for both routes, so the two blades end at the
        // same step.
        const int blade_steps = blade_step_count(route0);
        // Diverging: route 0's blade is on side A, route 1's on side B; clear: the other way round.
        const bool diverging = ext.Diverging;
        struct route_parts {
            std::vector<gfx::geometry_handle> &chunks;
            const TSegment &segment;
            material_handle material;
            const gfx::vertex_array &blade;
            const gfx::vertex_array &blade_rail;
            const gfx::vertex_array &other_rail;
            float shift;
        };
        // The sign of the shift follows the side of the blade, so flipping Diverging mirrors the
        // movement. With BladeOffset1 at 0.02, route 1 shifts by -0.08 when Diverging is set and
        // by 0.08 when it is clear.
        const route_parts routes[] = {
            {Geometry1, route0, Material1, diverging ? lists.blade_a : lists.blade_b,
             diverging ? lists.rail_a : lists.rail_b, diverging ? lists.rail_b : lists.rail_a,
             diverging ? ext.BladeOffset2 : -ext.BladeOffset2},
            {Geometry2, *ext.Segments[1], Material2, diverging ? lists.blade_b : lists.blade_a,
             diverging ? lists.rail_b : lists.rail_a, diverging ? lists.rail_a : lists.rail_b,
             diverging ? ext.BladeOffset1 - 0.1f : 0.1f - ext.BladeOffset1},
        };
        for (std::size_t route = 0; route < 2; ++route) {
            const route_parts &parts = routes[route];
            // Without a second material, route 1 is left out and Geometry2 stays empty.
            if (route == 1 && Material2 == 0) {
                continue;
            }
            const float texture_length = TextureLengthFor(parts.material);
            lists.vertices.clear();
            sweep_blade(lists.vertices, parts.segment, GeometryOrigin, parts.blade, parts.blade_rail, n, blade_steps,
                        texture_length, parts.shift);
            cross_section::add_chunk(parts.chunks, lists.vertices, bank, gfx::primitive::triangle_strip);
            lists.vertices.clear();
            // The fixed rail starts at the step where the blade ended, by which point the blade's
            // shift has faded to zero.
            parts.segment.ExtrudeProfile(lists.vertices, GeometryOrigin, parts.blade_rail, n, texture_length,
                                         blade_steps, 0, 0.0f, 0.0f, nullptr, true);
            cross_section::add_chunk(parts.chunks, lists.vertices, bank, gfx::primitive::triangle_strip);
            lists.vertices.clear();
            parts.segment.ExtrudeProfile(lists.vertices, GeometryOrigin, parts.other_rail, n, texture_length, 0, 0,
                                         0.0f, 0.0f, nullptr, true);
            cross_section::add_chunk(parts.chunks, lists.vertices, bank, gfx::primitive::triangle_strip);
        }
    }
    // The bed comes last, since it reuses the vertex list that the rail chunks were built in.
    if (Global.create_switch_trackbeds) {
        BuildSwitchTrackbed(lists.vertices);
        ext.TrackbedGeometry = GfxRenderer.add_geometry(lists.vertices, bank, gfx::primitive::triangle_strip);
    }
}
