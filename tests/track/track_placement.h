#pragma once

#include "scene/region_grid.h"
#include "track/track_registry.h"

#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// A track of that kind and category with its shared parts, not yet shaped.
inline std::unique_ptr<TTrack> new_track(const std::string &name, int kind, int category = track_category::rail) {
    auto track = std::make_unique<TTrack>(scene::node_header{0.0, -1.0, name, "track"});
    track->Kind = kind;
    track->Category = category;
    track->CreateShape();
    return track;
}

// Enters a shaped track into the track table and the grid, centred between its
// ends, as the scenario reader places what it reads.
inline TTrack *place_track(std::unique_ptr<TTrack> track, scene::region_grid &grid) {
    const std::vector<glm::dvec3> ends = track->EndLocations();
    glm::dvec3 centre(0.0);
    for (const glm::dvec3 &end : ends) {
        centre += end / static_cast<double>(ends.size());
    }
    track->area.centre = centre;
    TTrack *raw = track.get();
    const std::string name = raw->name;
    track_registry.add(std::move(track), name);
    grid.insert_track(raw);
    return raw;
}

} // namespace vk38::test
