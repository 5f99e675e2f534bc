/*
 * Answers searches around a point and runs the services that act on what they find. Range searches
 * let sections_near pick sections by a square window and their spheres, then test each cell's
 * sphere before walking its lists. End searches and clicked launchers go straight to the one cell
 * holding the point. sections_near refills one shared list, so a search must end before the next
 * begins. The cells are only read, but the tracks, vehicles, launchers and sounds they point to
 * may change.
 */
#include "scene/region_grid.h"

#include "audio/sound_source.h"
#include "events/event_launcher.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "track/traction.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace scene {

namespace {

double distance_squared(const glm::dvec3 &a, const glm::dvec3 &b) {
    const glm::dvec3 d = a - b;
    return glm::dot(d, d);
}

// Distances compared in single precision, as far as a float reaches.
float as_float(double value) {
    // A double beyond the float range must not be converted; a distance that is no number fails
    // the test and also becomes the largest float.
    return value < std::numeric_limits<float>::max() ? static_cast<float>(value) : std::numeric_limits<float>::max();
}

// The strict test of the services: the cell's sphere grown by the radius holds the point.
bool cell_within(const region_cell &cell, const glm::dvec3 &point, double radius) {
    const double reach = cell.area.radius + radius;
    return reach * reach > distance_squared(cell.area.centre, point);
}

// The zero-radius searches: the cell's sphere holds the point.
bool cell_contains(const region_cell &cell, const glm::dvec3 &point) {
    const double radius = cell.area.radius;
    return distance_squared(cell.area.centre, point) <= radius * radius;
}

// Section index of a coordinate before limiting, kept within a range that an
// int holds; a coordinate that is no number gives a slot far outside the table.
int unbounded_index(double value) {
    // Left unlimited so that a search window stays centred on a point outside the table: x =
    // 251500 gives 501, and 3 sections to each side make 498 to 504, of which 498 and 499 exist.
    const double index = std::floor(value / region_grid::section_size + region_grid::section_count / 2);
    if (!(index > -1.0e6)) {
        return -1000000;
    }
    return index < 1.0e6 ? static_cast<int>(index) : 1000000;
}

} // namespace

// The visitor must not start a search that calls sections_near: that would clear the very list
// this loop is walking.
template <typename Visit>
void region_grid::for_cells_within(const glm::dvec3 &point, float radius, Visit visit) {
    for (region_section *section : sections_near(point, radius)) {
        for (const region_cell &cell : section->cells) {
            if (cell_within(cell, point, radius)) {
                visit(cell);
            }
        }
    }
}

const std::vector<region_section *> &region_grid::sections_near(const glm::dvec3 &point, float radius) {
    scratch_sections_.clear();
    // An infinite radius reaches the whole grid; one that is no number searches like 0.
    const float reach = std::isnan(radius) ? 0.0f : std::clamp(radius, 0.0f, 1.0e6f);
    // Sections to each side of the point's own: 0 m gives 0, so just that section; 125 m gives 1,
    // a 3 x 3 window; 2750 m gives 3, a window of 7 x 7.
    const int n = std::min(static_cast<int>(std::ceil(reach / 1000.0f)), section_count);
    const int c0 = unbounded_index(point.x) - n;
    const int r0 = unbounded_index(point.z) - n;
    for (int row = std::max(r0, 0); row <= r0 + 2 * n && row < section_count; ++row) {
        for (int column = std::max(c0, 0); column <= c0 + 2 * n && column < section_count; ++column) {
            region_section *section = sections_[row * section_count + column].get();
            if (section == nullptr) {
                continue;
            }
            // Drops window sections whose sphere is out of reach. Height counts as well, and
            // section centres lie at height 0.
            const double section_reach = static_cast<double>(section->area.radius) + reach;
            if (section_reach * section_reach >= distance_squared(section->area.centre, point)) {
                scratch_sections_.push_back(section);
            }
        }
    }
    return scratch_sections_;
}

// One cell is enough, because insertion registers a piece in the cell of each end point inside the
// region. The first piece in list order with a matching free end wins.
template <typename Piece>
end_match<Piece> region_grid::end_at(const glm::dvec3 &point, const Piece *excluded,
                                     std::vector<Piece *> region_cell::*ends) const {
    // find_section would answer an outside point with a border section.
    if (!contains_point(point)) {
        return {};
    }
    const region_section *section = find_section(point);
    if (section == nullptr) {
        return {};
    }
    for (Piece *piece : section->cell_for(point).*ends) {
        if (piece == excluded) {
            continue;
        }
        const int end = piece->MatchFreeEnd(point);
        if (end >= 0) {
            return {end, piece};
        }
    }
    return {};
}

end_match<TTrack> region_grid::track_end_at(const glm::dvec3 &point, const TTrack *excluded) const {
    return end_at(point, excluded, &region_cell::track_ends);
}

end_match<TTraction> region_grid::traction_end_at(const glm::dvec3 &point, const TTraction *excluded) const {
    return end_at(point, excluded, &region_cell::traction_ends);
}

// An end is searched only while its link is null, so existing joins stay. The track excludes
// itself because its own ends are registered in the same cells. The result -1, or a code above 1,
// joins nothing.
void region_grid::join_track_ends(TTrack &track) const {
    if (track.Prev == nullptr && track.Segment) {
        const end_match<TTrack> found = track_end_at(track.Segment->Point1, &track);
        if (found.end == 0) {
            track.JoinStartToStart(found.piece, found.end);
        } else if (found.end == 1) {
            track.JoinStartToEnd(found.piece, found.end);
        }
    }
    if (track.Next == nullptr && track.Segment) {
        const end_match<TTrack> found = track_end_at(track.Segment->Point2, &track);
        if (found.end == 0) {
            track.JoinEndToStart(found.piece, found.end);
        } else if (found.end == 1) {
            track.JoinEndToEnd(found.piece, found.end);
        }
    }
}

fed_traction_result region_grid::nearest_fed_traction(const glm::dvec3 &point, const TTraction *piece, int end) {
    fed_traction_result result;
    if (piece == nullptr || (end != 0 && end != 1)) {
        return result;
    }
    float best = std::numeric_limits<float>::max();
    for (region_section *section : sections_near(point, 0.0f)) {
        for (const region_cell &cell : section->cells) {
            if (!cell_contains(cell, point)) {
                continue;
            }
            for (TTraction *candidate : cell.traction_ends) {
                if (candidate == piece || candidate->SectionSource != piece->SectionSource ||
                    candidate == piece->Neighbours[0] || candidate == piece->Neighbours[1]) {
                    continue;
                }
                // Chooses which side of the candidate must be fed. For end 1 that is side 0 when
                // the spans point the same way or are square to each other, and side 1 when they
                // are opposed.
                const int side = glm::dot(candidate->Span, piece->Span) < 0.0 ? end : end ^ 1;
                if (candidate->FeedSources[side] == nullptr || candidate->FeedResistance[side] < 0.0f) {
                    continue;
                }
                // Measured to the candidate's centre, not to its nearer end.
                const float d = as_float(distance_squared(point, candidate->area.centre));
                if (d < best) {
                    best = d;
                    result = {end, candidate};
                }
            }
        }
    }
    return result;
}

// Vehicles are found through the tracks that carry them, so the grid needs no update when they
// move. The cell test is a coarse filter; each vehicle's own distance decides, and one exactly at
// the radius still counts.
nearest_vehicle_result region_grid::nearest_vehicle(const glm::dvec3 &point, float radius, bool only_with_driver,
                                                    bool to_coupler_ends) {
    nearest_vehicle_result best;
    const float radius_squared = radius * radius;
    for (region_section *section : sections_near(point, radius)) {
        for (const region_cell &cell : section->cells) {
            // The boundary case is searched here, unlike the services.
            const double reach = static_cast<double>(cell.area.radius) + radius;
            if (distance_squared(cell.area.centre, point) > reach * reach) {
                continue;
            }
            nearest_vehicle_result in_cell;
            for (const TTrack *track : cell.tracks) {
                for (TDynamicObject *vehicle : track->TrackVehicles) {
                    if (only_with_driver && vehicle->Driver == nullptr) {
                        continue;
                    }
                    double d = distance_squared(vehicle->Position, point);
                    // With the ends 5 m and 25 m away the vehicle counts as 5 m away, wherever its
                    // Position lies.
                    if (to_coupler_ends) {
                        d = std::min(distance_squared(vehicle->FrontEnd, point),
                                     distance_squared(vehicle->RearEnd, point));
                    }
                    const float df = as_float(d);
                    if (df > radius_squared) {
                        continue;
                    }
                    // Of equally distant vehicles the last one in a cell wins, but between cells
                    // the first one stays, since the test below is strict.
                    if (df <= in_cell.distance_squared) {
                        in_cell = {df, vehicle};
                    }
                }
            }
            if (in_cell.vehicle != nullptr && in_cell.distance_squared < best.distance_squared) {
                best = in_cell;
            }
        }
    }
    return best;
}

void region_grid::broadcast_radio_stop(const glm::dvec3 &point) {
    constexpr float radio_range = 2000.0f;
    // The range applies to whole cells: with a cell radius of 176.8 m, all tracks of a cell
    // centred 2170 m away are stopped too.
    for_cells_within(point, radio_range, [](const region_cell &cell) {
        for (TTrack *track : cell.tracks) {
            track->StopVehiclesByRadio();
        }
    });
}

// Launchers in cells out of range are not asked, so their timers stand still. Radius is compared
// with a squared distance and must therefore hold square metres: 400 means 20 m.
void region_grid::check_launchers() {
    constexpr float launcher_range = 1000.0f;
    const glm::dvec3 camera = Global.view_camera.position;
    for_cells_within(camera, launcher_range, [&camera](const region_cell &cell) {
        for (TEventLauncher *launcher : cell.launchers) {
            // The trigger test comes first for every launcher: it advances the launcher's timers.
            if (launcher->TriggerFired() && launcher->ConditionMet() &&
                distance_squared(launcher->area.centre, camera) < launcher->Radius) {
                fire_event_launcher(launcher);
            }
        }
    });
}

void region_grid::fire_click_launchers(const basic_node *node) const {
    // Without this test a node with no real name would match launchers that have none either.
    if (node == nullptr || node->name.empty() || node->name == "none") {
        return;
    }
    const glm::dvec3 &centre = node->area.centre;
    if (!contains_point(centre)) {
        return;
    }
    const region_section *section = find_section(centre);
    if (section == nullptr) {
        return;
    }
    // Only the node's own cell is searched, so a launcher just across its border does not react.
    // Each match fires, and TriggerFired is left out, so a click does not advance timers.
    for (TEventLauncher *launcher : section->cell_for(centre).launchers) {
        if (launcher->name == node->name && launcher->Radius > distance_squared(launcher->area.centre, centre) &&
            launcher->ConditionMet()) {
            fire_event_launcher(launcher);
        }
    }
}

// With the shift key held and no Event2, Event1 is used. Without the key, Event2 alone schedules
// nothing.
void region_grid::fire_event_launcher(TEventLauncher *launcher) {
    write_log("Eventlauncher " + launcher->name);
    if (Global.shift_key && launcher->Event2 != nullptr) {
        Events.schedule(launcher->Event2, nullptr, 0.0);
    } else if (launcher->Event1 != nullptr) {
        Events.schedule(launcher->Event1, nullptr, 0.0);
    }
}

void region_grid::refresh_sounds() {
    // This range needs at most 7 x 7 = 49 sections, within the 64 reserved; above 3000 m the
    // window is 9 x 9 and the list may have to grow.
    constexpr float sound_range = 2750.0f;
    const glm::dvec3 camera = Global.view_camera.position;
    for_cells_within(camera, sound_range, [](const region_cell &cell) {
        for (sound_source *sound : cell.sounds) {
            sound->resume_event_loop();
        }
        for (TTrack *track : cell.tracks) {
            track->RefreshVehicleSounds();
        }
    });
}

void region_grid::find_pantograph_wire(TDynamicObject *vehicle, int pantograph) {
    constexpr float search_range = 125.0f;
    if (vehicle == nullptr || pantograph < 0 || pantograph >= static_cast<int>(vehicle->Pantographs.size())) {
        return;
    }
    const glm::dvec3 &F = vehicle->Direction;
    const glm::dvec3 &U = vehicle->Up;
    const glm::dvec3 &S = vehicle->Side;
    TPantographShape &state = vehicle->Pantographs[pantograph];
    // Later measures are dot products with U and S, so a tilted vehicle is judged in its own
    // frame; both must have unit length for heights and widths to be true.
    const glm::dvec3 head = vehicle->Position + F * state.HeadOffset + U * state.BaseHeight + S * state.BaseSide;
    // When no wire is found this value remains, while Wire keeps what it held before.
    state.WireHeight = std::numeric_limits<double>::max();

    for_cells_within(head, search_range, [&](const region_cell &cell) {
        for (TTraction *piece : cell.traction_ends) {
            const glm::dvec3 &w0 = piece->ContactPoint1;
            const glm::dvec3 &span = piece->Span;
            double along = glm::dot(F, span);
            // A wire square to F would otherwise divide by zero.
            if (along == 0.0) {
                along = 0.001;
            }
            // Finds where the wire meets the plane through the head square to F. With F along z,
            // the head at z = 10, w0 at z = 0 and a span of 40, t = 0.25. The small tolerance at
            // both ends keeps a head at a joint from slipping between two wires.
            const double t = (glm::dot(F, head) - glm::dot(F, w0)) / along;
            // Written so that a crossing that is no number is skipped too.
            if (!(t >= -0.001 && t <= 1.001)) {
                continue;
            }
            const glm::dvec3 offset = w0 + span * t - head;
            const double h = glm::dot(offset, U);
            if (!(h >= 0.0)) {
                continue;
            }
            // Zero or less means the wire is over the head, below HornWidth over a horn, and
            // beyond that out of reach.
            const double excess = std::abs(glm::dot(offset, S)) - state.HalfHeadWidth;
            // The wire is too low when it lies more than 0.15 below Height: with Height 1.8 and h
            // 1.6, 1.65 > 1.6 holds. It breaks the pantograph only when over the head; beside it
            // the wire is skipped.
            if (Global.enable_traction && state.Height - 0.15 > h) {
                if (excess <= 0.0) {
                    // As h is at least 0, the test above cannot hold again after this, so one
                    // search takes away one collector at most.
                    state.Height = -1.0;
                    state.Wire = nullptr;
                    if (vehicle->Physics != nullptr) {
                        int &collectors = vehicle->Physics->EnginePower.CollectorParameters.CollectorsNo;
                        if (collectors > 0) {
                            --collectors;
                        }
                    }
                    if (DebugModeFlag) {
                        write_error_log("Bad traction: " + vehicle->Name + " broke pantograph at " +
                                        format_xyz(head));
                    }
                }
                continue;
            }
            if (excess <= 0.0) {
                if (h < state.WireHeight) {
                    state.Wire = piece;
                    state.WireHeight = h;
                }
            } else if (excess < state.HornWidth) {
                // A wire over the horn is rated up to 0.15 higher, so one over the head at a
                // similar height is preferred: h = 1.5, excess 0.1 and HornWidth 0.3 give 1.55.
                // WireHeight then holds this rating, not the true height. HornWidth 0 cannot get
                // here, so the division holds.
                const double penalised = h + excess * 0.15 / state.HornWidth;
                if (penalised < state.WireHeight) {
                    state.Wire = piece;
                    state.WireHeight = penalised;
                }
            }
        }
    });
}

// Covers the whole table in the order of section, cell and insertion. Sounds that insert_sound
// skipped as outside the region do not appear.
void region_grid::export_sounds(std::ostream &out) const {
    for (const std::unique_ptr<region_section> &section : sections_) {
        if (!section) {
            continue;
        }
        for (const region_cell &cell : section->cells) {
            for (const sound_source *sound : cell.sounds) {
                sound->write_definition(out);
            }
        }
    }
}

} // namespace scene
