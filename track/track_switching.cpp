/*
 * Changes the route of switches, turntables and crossings and moves their drawn parts.
 * SwitchToPosition sets links and speed limit at once, then StepAnimation brings the blades or the
 * table to match, one step per call, for a whole chain of tracks linked through ChainNext.
 * ForcePosition takes the same path for a switch, after scheduling its forced event. The shared
 * state sits in SwitchExtension, which a track may lack; select_route and rewrite_blades rely on
 * their callers having tested it. A turntable is cut from its neighbours by a non-zero state and
 * joined again by state 0.
 */
#include "track/track.h"

#include "events/event_scheduler.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "model/anim_model.h"
#include "render/renderer.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "track/blade_sweep.h"
#include "track/rail_profile.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Turntables re-join at this speed limit.
constexpr double turntable_joined_velocity = 6.0;

// The neighbour's link that points back at the track; cleared so vehicles
// cannot drive onto a turning table. A link that names another track stays.
void release_link(TTrack *neighbour, int end_code, const TTrack *track) {
    if (neighbour == nullptr) {
        return;
    }
    // A non-zero end_code selects the neighbour's Next link, zero its Prev link.
    TTrack *&link = end_code != 0 ? neighbour->Next : neighbour->Prev;
    if (link == track) {
        link = nullptr;
    }
}

// Blade sweeps reuse these lists, so a moving switch allocates nothing once warmed up.
struct blade_scratch {
    gfx::vertex_array rail_a, rail_b, blade_a, blade_b;
    gfx::vertex_array vertices;
};

// One static instance serves every switch. Its contents last only until the next rewrite, so no
// reference may be kept across calls and two sweeps must not overlap.
blade_scratch &blade_lists() {
    static blade_scratch scratch;
    return scratch;
}

} // namespace

// Returns true when a switch, turntable or crossing took the state. Other tracks return false,
// though a rail gets its blocked bit set by an odd state and cleared by an even one. A blade_speed
// of 0 or less and a negative blade_overtravel keep the current settings; an overtravel of 0 is a
// real setting, while at speed 0 the blades would not move.
bool TTrack::SwitchToPosition(int state, float blade_speed, float blade_overtravel) {
    if (SwitchExtension && Kind == track_kind::switch_) {
        TSwitchExtension &ext = *SwitchExtension;
        if (blade_speed > 0.0f) {
            ext.BladeSpeed = blade_speed;
        }
        if (blade_overtravel >= 0.0f) {
            ext.BladeOvertravel = blade_overtravel;
        }
        const int position = state & 1;
        // With an overtravel of 0.05 the target is 0.15 for position 1 and -0.05 for position 0.
        ext.BladeTarget = position == 1 ? ext.BladeOvertravel + 0.1f : -ext.BladeOvertravel;
        ext.State = position;
        select_route(position);
        CurrentRadius = RouteRadius[position];
        const float own = ext.ExtensionVelocity;
        // An own limit of -2 or less holds only on the diverging route.
        if (own > -2.0f) {
            TrackVelocity = own;
        } else {
            // A limit of -40 gives 40 on route 1 and -1 on route 0, while 30 gives 30 on both.
            TrackVelocity = position == 1 ? std::fabs(own) : -1.0;
        }
        // Vehicles take the new route at once; only the drawn blades follow over the frames.
        if (ext.ExtensionCell == nullptr || ext.ExtensionCell->queue_animation(this)) {
            ext.BladeOffset = ext.BladeTarget;
            StepAnimation();
        }
        return true;
    }
    if (SwitchExtension && Kind == track_kind::turntable) {
        TSwitchExtension &ext = *SwitchExtension;
        if (state != 0) {
            // Both back links go first, while Prev, Next and their end codes still tell where to
            // find them.
            release_link(Prev, PrevEnd, this);
            release_link(Next, NextEnd, this);
            Prev = nullptr;
            Next = nullptr;
            TrackVelocity = 0.0;
            if (ext.ExtensionCell != nullptr) {
                ext.ExtensionCell->queue_animation(this);
            }
            ext.State = state;
            return true;
        }
        // The table takes the model's final angle before it looks for ends at its new place.
        StepAnimation();
        if (simulation::Region != nullptr) {
            simulation::Region->join_track_ends(*this);
        }
        if (Prev != nullptr || Next != nullptr) {
            TrackVelocity = turntable_joined_velocity;
            // Only neighbours at exactly 0 get the limit; one with another limit keeps it.
            for (TTrack *neighbour : {Prev, Next}) {
                if (neighbour != nullptr && neighbour->TrackVelocity == 0.0) {
                    neighbour->SetVelocityLimit(static_cast<float>(turntable_joined_velocity));
                }
            }
            if (ext.JoinedEvent != nullptr) {
                Events.schedule(ext.JoinedEvent, nullptr, 0.0);
            }
        }
        // Set last: StepAnimation returns early at state 0, so an earlier assignment would leave
        // the table at its old angle.
        ext.State = 0;
        return true;
    }
    if (SwitchExtension && Kind == track_kind::crossing) {
        TSwitchExtension &ext = *SwitchExtension;
        ext.State = state & 1;
        select_route(ext.State);
        return true;
    }
    if (Category == track_category::rail) {
        if ((state & 1) == 1) {
            TrackDamage |= track_damage_blocked;
        } else {
            TrackDamage &= ~track_damage_blocked;
        }
        return false;
    }
    write_error_log("Cannot switch normal track");
    return false;
}

// Segment, links and end codes change together, because a link can only be followed correctly with
// the end code of the same route.
void TTrack::select_route(int route) {
    const TSwitchExtension &ext = *SwitchExtension;
    Segment = ext.Segments[route];
    Next = ext.NextTracks[route];
    Prev = ext.PrevTracks[route];
    NextEnd = ext.NextEnds[route];
    PrevEnd = ext.PrevEnds[route];
}

// The forced event is scheduled only when the switch really changes, and the two -1 arguments keep
// its blade settings. A crossing only exchanges Segment, for any of its existing routes; State and
// the links to its neighbours stay as they were.
bool TTrack::ForcePosition(int position, TDynamicObject *vehicle) {
    if (!SwitchExtension) {
        return true;
    }
    TSwitchExtension &ext = *SwitchExtension;
    if (Kind == track_kind::switch_) {
        if (ext.State != position) {
            basic_event *forced = position == 0 ? ext.ForcedPlusEvent : ext.ForcedMinusEvent;
            if (forced != nullptr) {
                Events.schedule(forced, vehicle, 0.0);
            }
            SwitchToPosition(position, -1.0f, -1.0f);
        }
    } else if (Kind == track_kind::crossing && position >= 0 && position < static_cast<int>(ext.Segments.size()) &&
               ext.Segments[position]) {
        Segment = ext.Segments[position];
    }
    return true;
}

// A null argument keeps the event already set, so the two can be given in separate calls, but an
// event cannot be removed this way. The plus event belongs to position 0.
bool TTrack::SetSwitchEvents(basic_event *forced_plus, basic_event *forced_minus) {
    if (!SwitchExtension) {
        return false;
    }
    if (forced_plus != nullptr) {
        SwitchExtension->ForcedPlusEvent = forced_plus;
    }
    if (forced_minus != nullptr) {
        SwitchExtension->ForcedMinusEvent = forced_minus;
    }
    return true;
}

// The done event hangs on the model's animation, while SwitchToPosition schedules the joined event
// once a neighbour was found.
void TTrack::InitTurntable(TAnimModel *model, basic_event *done, basic_event *joined) {
    if (Kind != track_kind::turntable || !SwitchExtension) {
        return;
    }
    TSwitchExtension &ext = *SwitchExtension;
    ext.TurntableModel = model;
    ext.DoneEvent = done;
    ext.JoinedEvent = joined;
    if (model != nullptr) {
        if (TSubModelAnimation *turning = model->FindOrAddAnimation("")) {
            turning->SetCompletionEvent(done);
        }
    }
}

// Returns the track that now heads this part of the chain: itself while it must be stepped again,
// otherwise its successor. The caller has to store the result, or a finished track stays linked.
TTrack *TTrack::StepAnimation() {
    if (!SwitchExtension) {
        return this;
    }
    TSwitchExtension &ext = *SwitchExtension;
    // The rest of the chain first, relinked to whatever heads it afterwards.
    if (ext.ChainNext != nullptr) {
        ext.ChainNext = ext.ChainNext->StepAnimation();
    }
    if (Kind == track_kind::switch_) {
        const float d = ext.BladeTarget - ext.BladeOffset;
        const float sign = static_cast<float>((d > 0.0f) - (d < 0.0f));
        ext.BladeOffset += sign * static_cast<float>(frame_timer::frame_delta()) * ext.BladeSpeed;
        // From 0.14 towards 0.15 a step of 0.03 reaches 0.17, which counts as finished and is set
        // back to 0.15. A distance of 0 finishes at once, whatever the frame time.
        const bool finished = d < 0.0f ? ext.BladeTarget >= ext.BladeOffset : ext.BladeTarget <= ext.BladeOffset;
        if (finished) {
            ext.BladeOffset = ext.BladeTarget;
        }
        // On the way from -0.05 to 0.15 the second offset waits at 0 until the common one passes
        // it, and the first stops at 0.1 while the second runs on to 0.15.
        ext.BladeOffset1 = std::min(ext.BladeOffset, 0.1f);
        ext.BladeOffset2 = std::max(ext.BladeOffset, 0.0f);
        if ((Material1 != 0 || Material2 != 0) && (!Geometry1.empty() || !Geometry2.empty())) {
            rewrite_blades();
        }
        return finished ? ext.ChainNext : this;
    }
    if (Kind == track_kind::turntable) {
        if (ext.TurntableModel == nullptr || ext.State == 0) {
            return ext.ChainNext;
        }
        const TSubModelAnimation *turning = ext.TurntableModel->FindOrAddAnimation("");
        if (turning == nullptr) {
            return this;
        }
        const float angle = static_cast<float>(turning->Rotation.z);
        const glm::dvec3 offset(-turning->Translation.x, turning->Translation.z, turning->Translation.y);
        // The exact comparison works because both values were stored from the same source; a table
        // at rest skips the rebuild but stays in the chain.
        if (angle == ext.BladeOffset && offset == ext.ModelPosition) {
            return this;
        }
        const double half_length = ext.Segments[0]->Length / 2.0;
        ext.BladeOffset = angle;
        ext.ModelPosition = offset;
        const float s = std::sin(angle * 0.017453292f);
        const float c = std::cos(angle * 0.017453292f);
        const glm::dvec3 centre = offset + area.centre;
        // Angle 0 lies along z. At 90 degrees and a half length of 10 the ends are 10 to either
        // side of the centre along x.
        const glm::dvec3 half(s * half_length, 0.0, c * half_length);
        Segment->SetStraightShape(centre - half, centre + half, 10.0, 0.0, 0.0);
        // The smallest move makes every vehicle on the table take up its new shape.
        for (TDynamicObject *vehicle : TrackVehicles) {
            vehicle->MoveAlongTrack(0.000001);
        }
        BuildGeometry(gfx::geometry_handle{});
        return this;
    }
    return this;
}

void TTrack::rewrite_blades() {
    TSwitchExtension &ext = *SwitchExtension;
    blade_scratch &lists = blade_lists();
    BuildRailProfiles(lists.rail_a, lists.rail_b);
    BuildBladeProfiles(lists.blade_a, lists.blade_b);
    const int half_count = static_cast<int>(rail_profile_store::at(RailProfile.index).size() / 2);
    const TSegment &route0 = *ext.Segments[0];
    const int steps = blade_step_count(route0);
    // Without Diverging route 0 takes side B and route 1 side A, with it the other way round.
    const bool diverging = ext.Diverging;
    // With offsets -0.05 and 0, and no Diverging, shift0 is 0 and shift1 is 0.15; with 0.1 and
    // 0.15 they become -0.15 and 0. Diverging mirrors the signs.
    const float shift0 = diverging ? ext.BladeOffset2 : -ext.BladeOffset2;
    const float shift1 = diverging ? ext.BladeOffset1 - 0.1f : 0.1f - ext.BladeOffset1;
    struct route_blade {
        const std::vector<gfx::geometry_handle> &chunks;
        const TSegment &segment;
        material_handle material;
        const gfx::vertex_array &blade;
        const gfx::vertex_array &rail;
        float shift;
    };
    const route_blade routes[] = {
        {Geometry1, route0, Material1, diverging ? lists.blade_a : lists.blade_b,
         diverging ? lists.rail_a : lists.rail_b, shift0},
        {Geometry2, *ext.Segments[1], Material2, diverging ? lists.blade_b : lists.blade_a,
         diverging ? lists.rail_b : lists.rail_a, shift1},
    };
    for (const route_blade &route : routes) {
        if (route.chunks.empty()) {
            continue;
        }
        lists.vertices.clear();
        sweep_blade(lists.vertices, route.segment, GeometryOrigin, route.blade, route.rail, half_count, steps,
                    TextureLengthFor(route.material), route.shift);
        // Without profiles there is nothing to write; an empty list would cut the chunk short.
        if (lists.vertices.empty()) {
            continue;
        }
        GfxRenderer.overwrite_geometry(lists.vertices, route.chunks.front(), 0, gfx::primitive::triangle_strip);
    }
}

// Adds one track at the end. A track already in the chain is left where it is, which keeps the
// chain free of loops.
void TTrack::AppendToAnimationChain(TTrack *other) {
    if (other == nullptr || !other->SwitchExtension) {
        return;
    }
    TTrack *last = this;
    while (true) {
        if (last == other || !last->SwitchExtension) {
            return;
        }
        TTrack *next = last->SwitchExtension->ChainNext;
        if (next == nullptr) {
            break;
        }
        last = next;
    }
    last->SwitchExtension->ChainNext = other;
    // Drops a link left from an earlier chain; tracks that followed the added one do not come
    // along.
    other->SwitchExtension->ChainNext = nullptr;
}
