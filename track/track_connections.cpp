/*
 * Links tracks end to end with pointers and end codes, and follows those links during travel.
 * MatchFreeEnd finds the touching end, a Join method records the link on both tracks, and
 * StoreRouteConnections then copies it into the extension, because Next and Prev describe just the
 * selected route of a switch or crossing. Neighbour reads the result and flips the sign of the
 * distance where two tracks run in opposite directions. CreateHelperTrack uses the same joins to
 * continue the network past a free end.
 */
#include "track/track.h"

#include "foundation/log.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "track/track_registry.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

bool point_matches(const glm::dvec3 &end, const glm::dvec3 &point) { return ends_match(end.x, end.y, end.z, point); }

// The test of a plain track's free ends: 0 start, 1 end, -1 none.
int free_end_at(const TTrack &track, const glm::dvec3 &point) {
    // For a switch this sees just the route selected at the moment, which is why MatchFreeEnd
    // changes position between two calls. An end that already has a neighbour is passed over, and
    // the start wins if both ends fit.
    if (!track.Segment) {
        return -1;
    }
    if (track.Prev == nullptr && point_matches(track.Segment->Point1, point)) {
        return 0;
    }
    if (track.Next == nullptr && point_matches(track.Segment->Point2, point)) {
        return 1;
    }
    return -1;
}

// Transitions are drawn only between visible plain tracks whose cross-sections differ.
bool needs_transition(const TTrack &a, const TTrack &b) {
    return a.visible && b.visible && a.Kind == track_kind::normal && b.Kind == track_kind::normal &&
           (a.TrackWidth != b.TrackWidth || a.BedHeight != b.BedHeight || a.BedWidth != b.BedWidth ||
            a.BedSlope != b.BedSlope);
}

constexpr int geometry_transition = 2;

// Crossing route choices by EndCount (4, 3), choice (1..3) and entry end (0..3).
constexpr int crossing_routes[2][3][4] = {
    {{5, 3, 4, 6}, {-4, -6, -3, -5}, {1, -1, 2, -2}},
    {{1, 3, 2, 1}, {-2, -1, -3, -2}, {1, -1, 2, 1}},
};

// Crossing end reached along a signed route -6..6 (index r + 6); -1 for none.
constexpr int crossing_exits[2][13] = {
    {3, 0, 2, 1, 2, 0, -1, 1, 3, 2, 0, 3, 1},
    {-1, -1, -1, 1, 2, 0, -1, 1, 0, 2, -1, -1, -1},
};

constexpr double degrees_per_radian = 57.29577951308232;

// An invisible track that no range hides, placed by its centre.
std::unique_ptr<TTrack> auxiliary_track(const std::string &name, int source_category) {
    auto track = std::make_unique<TTrack>(scene::node_header{0.0, std::numeric_limits<double>::max(), name, "track"});
    track->visible = false;
    // Keeps the low category bits and drops the source's auxiliary and sink marks: 0x101 becomes
    // 0x81.
    track->Category = (source_category & 15) | track_category::auxiliary;
    // Kind is still normal from the constructor, so this creates the Segment that
    // CreateHelperTrack shapes next without a null test.
    track->CreateShape();
    return track;
}

// Enters a new auxiliary track into the track table and, inside the region, its cell.
TTrack *register_auxiliary(std::unique_ptr<TTrack> track, const glm::dvec3 &centre) {
    track->area.centre = centre;
    TTrack *raw = track.get();
    const std::string name = raw->name;
    track_registry.add(std::move(track), name);
    scene::region_grid *grid = simulation::Region;
    // Outside the region, or without one, the track is still in the table but in no cell. Inside,
    // the cell takes the track first, so the section is fitted to a cell that already holds it.
    if (grid != nullptr && scene::region_grid::contains_point(centre)) {
        scene::region_section &section = grid->section_for(centre);
        scene::region_cell &cell = section.cell_for(centre);
        cell.add_track(raw);
        section.grow_to_fit(cell);
    }
    return raw;
}

} // namespace

int TTrack::MatchFreeEnd(const glm::dvec3 &point) {
    switch (Kind) {
    case track_kind::normal:
        return free_end_at(*this, point);
    case track_kind::switch_: {
        if (!SwitchExtension) {
            return -1;
        }
        // The search changes the position, so the old one is kept and restored whether or not an
        // end is found. A point at route 1's end fails at position 0, gives 1 at position 1 and is
        // reported as 5.
        const int remembered = SwitchExtension->State;
        SwitchToPosition(0, -1.0f, -1.0f);
        int found = free_end_at(*this, point);
        if (found >= 0) {
            found += 2;
        } else {
            SwitchToPosition(1, -1.0f, -1.0f);
            found = free_end_at(*this, point);
            if (found >= 0) {
                found += 4;
            }
        }
        SwitchToPosition(remembered, -1.0f, -1.0f);
        return found;
    }
    // Ends are compared by position alone, whatever is already joined there; the first match wins.
    case track_kind::crossing: {
        if (!SwitchExtension) {
            return -1;
        }
        const TSegment &route0 = *SwitchExtension->Segments[0];
        const TSegment &route1 = *SwitchExtension->Segments[1];
        const glm::dvec3 ends[] = {route0.Point1, route0.Point2, route1.Point1, route1.Point2};
        for (int i = 0; i < 4; ++i) {
            if (point_matches(ends[i], point)) {
                return i + 2;
            }
        }
        return -1;
    }
    default:
        return -1;
    }
}

void TTrack::JoinEndToEnd(TTrack *other, int code) {
    if (other == nullptr) {
        return;
    }
    Next = other;
    // End codes are odd (1, 3, 5), so the bit leaves them unchanged and keeps NextEnd nonzero,
    // which Neighbour takes as a change of direction.
    NextEnd = code | 1;
    other->Next = this;
    other->NextEnd = 1;
}

void TTrack::JoinEndToStart(TTrack *other, int code) {
    if (other == nullptr) {
        return;
    }
    Next = other;
    // A switch's start is stored as 0 like a plain one, so Neighbour does not turn the direction
    // when it moves on to the switch.
    NextEnd = other->Kind == track_kind::switch_ ? 0 : (code & 2);
    other->Prev = this;
    other->PrevEnd = 1;
    // The flag goes to the track whose end takes part, so here it is this one and in
    // JoinStartToEnd the other.
    if (needs_transition(*this, *other)) {
        GeometryFlags |= geometry_transition;
    }
}

void TTrack::JoinStartToEnd(TTrack *other, int code) {
    if (other == nullptr) {
        return;
    }
    Prev = other;
    PrevEnd = code | 1;
    other->Next = this;
    other->NextEnd = 0;
    if (needs_transition(*this, *other)) {
        other->GeometryFlags |= geometry_transition;
    }
}

void TTrack::JoinStartToStart(TTrack *other, int code) {
    if (other == nullptr) {
        return;
    }
    Prev = other;
    PrevEnd = other->Kind == track_kind::switch_ ? 0 : (code & 2);
    other->Prev = this;
    other->PrevEnd = 0;
}

// Call it while the given route is selected and after the joins, since it copies Next and Prev as
// they stand.
bool TTrack::StoreRouteConnections(int route) {
    if (!SwitchExtension) {
        write_error_log("Cannot set connections");
        return false;
    }
    TSwitchExtension &ext = *SwitchExtension;
    const int r = route & 1;
    ext.NextTracks[r] = Next;
    ext.PrevTracks[r] = Prev;
    ext.NextEnds[r] = NextEnd;
    ext.PrevEnds[r] = PrevEnd;
    if (Kind == track_kind::switch_) {
        // Both routes of a switch share its start.
        ext.PrevTracks[1 - r] = Prev;
        ext.PrevEnds[1 - r] = PrevEnd;
    }
    // Has to follow the copies, because a change of position can exchange Next and Prev for the
    // other route's.
    if (r == 1) {
        SwitchToPosition(0, -1.0f, -1.0f);
    }
    return true;
}

TTrack *TTrack::Neighbour(int end, double &distance) {
    if (Kind != track_kind::crossing || !SwitchExtension) {
        TTrack *candidate = end > 0 ? Next : Prev;
        if (candidate != nullptr && candidate->Kind != track_kind::crossing) {
            // An end meeting an end, or a start meeting a start, turns the direction round.
            if ((end > 0 && NextEnd != 0) || (end <= 0 && PrevEnd == 0)) {
                distance = -distance;
            }
        }
        return candidate;
    }
    if (end < -6 || end > 6) {
        return nullptr;
    }
    const TSwitchExtension &ext = *SwitchExtension;
    // With four ends, route 1 looks up index 7 and gives exit 1, the end of route 0, so
    // NextTracks[0] is used; route -1 gives exit 0 and PrevTracks[0]. Route 0 has no exit, nor
    // have routes beyond 3 either way when there are three ends.
    const int exit = crossing_exits[ext.EndCount == 3 ? 1 : 0][end + 6];
    if (exit < 0) {
        return nullptr;
    }
    // Ends 0 and 2 are the routes' starts, 1 and 3 their ends.
    const int route = exit / 2;
    TTrack *const neighbour = (exit & 1) != 0 ? ext.NextTracks[route] : ext.PrevTracks[route];
    const int code = (exit & 1) != 0 ? ext.NextEnds[route] : ext.PrevEnds[route];
    if ((end > 0 && code == 1) || (end < 0 && code == 0)) {
        distance = -distance;
    }
    return neighbour;
}

int TTrack::SelectCrossingRoute(int entry_end, int choice) {
    if (!SwitchExtension || choice < 1 || choice > 3 || entry_end < 0 || entry_end > 3) {
        return 0;
    }
    // With four ends, entry 0 and choice 1 give route 5, so Segments[4] is selected, and
    // Neighbour(5) leaves by end 3. Entry 1 and choice 3 give -1: Segments[0] travelled from its
    // end to its start. The caller needs the sign, as Segment alone does not show the direction.
    const int route = crossing_routes[SwitchExtension->EndCount == 3 ? 1 : 0][choice - 1][entry_end];
    if (route != 0) {
        Segment = SwitchExtension->Segments[std::abs(route) - 1];
    }
    return route;
}

TTrack *TTrack::CreateHelperTrack(int end_code) {
    // Only the free ends a vehicle can run off: a plain start or end, or the end of a switch's route 1.
    const bool from_route1 = end_code == 3 && SwitchExtension && SwitchExtension->Segments[1];
    if (!Segment || (end_code != 0 && end_code != 1 && !from_route1)) {
        return nullptr;
    }
    const TSegment &source = from_route1 ? *SwitchExtension->Segments[1] : *Segment;
    const glm::dvec3 e = end_code == 0 ? source.Point1 : source.Point2;
    const glm::dvec3 v = end_code == 0 ? source.StartVector() : source.EndVector();
    const double v_length = glm::length(v);
    // A degenerate end has no direction to continue in.
    if (!(v_length > 0.0) || !std::isfinite(v_length)) {
        return nullptr;
    }
    const glm::dvec3 u = v / v_length;
    // At the start the new piece runs opposite to this track, so left and right swap and the roll
    // changes sign: 0.05 rad becomes about -2.86 degrees.
    const double roll = end_code == 0 ? -Segment->Roll1 * degrees_per_radian : Segment->Roll2 * degrees_per_radian;

    if ((Category & track_category::rail) != 0) {
        auto aux = auxiliary_track("auto_null", Category);
        aux->TrackDamage = track_damage_blocked;
        aux->TrackVelocity = 0.0;
        // The piece begins at e and runs against u, so its start is what touches this track; hence
        // code 0 in both joins.
        const glm::dvec3 f = e - 450.0 * u;
        aux->Segment->SetStraightShape(e, f, 5.0, roll, 70.0);
        TTrack *first = register_auxiliary(std::move(aux), 0.5 * (e + f));
        if (end_code == 0) {
            JoinStartToStart(first, 0);
        } else {
            JoinEndToStart(first, 0);
            // The join wrote Next of the selected route, so position 1 must be set when this is
            // called with 3. Storing the link returns the switch to position 0, and the last call
            // puts it back.
            if (end_code == 3) {
                StoreRouteConnections(1);
                SwitchToPosition(1, -1.0f, -1.0f);
            }
        }
        return first;
    }

    // Roads and rivers end only at a plain start or end.
    if (end_code == 3) {
        return nullptr;
    }
    // For e at the origin and u = (-1, 0, 0), w is (20, 0, 0) and b is (40, 0, 0). The two pieces
    // share both end points, but their second control points lie at z = 20 and z = -20, so they
    // bulge to opposite sides.
    const glm::dvec3 w = -20.0 * u;
    const glm::dvec3 b = e + 2.0 * w;
    auto out = auxiliary_track(name + ":loopstart", Category);
    auto back = auxiliary_track(name + ":loopfinish", Category);
    for (TTrack *piece : {out.get(), back.get()}) {
        piece->TrackVelocity = 20.0;
        piece->CurrentRadius = 20.0;
    }
    out->Segment->SetShape(e, e + w, b + glm::dvec3(-w.z, w.y, w.x), b, 2.0, roll, 0.0);
    back->Segment->SetShape(e, e + w, b + glm::dvec3(w.z, w.y, -w.x), b, 2.0, roll, 0.0);
    const glm::dvec3 centre = 0.5 * (e + b);
    TTrack *first = register_auxiliary(std::move(out), centre);
    TTrack *second = register_auxiliary(std::move(back), centre);
    if (end_code == 1) {
        JoinEndToStart(first, 0);
    } else {
        JoinStartToStart(first, 0);
    }
    // Back onto this track without a link from it: the loop returns a vehicle here.
    second->Prev = this;
    // The second piece is travelled from b back to its start, and this code tells Neighbour
    // whether it meets this track's end (1) or its start (0), where the distance changes sign.
    second->PrevEnd = end_code == 1 ? 1 : 0;
    // Both pieces finish at b, so they meet end to end and a vehicle runs the second one
    // backwards.
    first->JoinEndToEnd(second, 1);
    return first;
}
