#pragma once

#include <memory>
#include <string>
#include <vector>

#include "track/segment.h"
#include "track/track.h"

namespace vk38::bench {

// Straight tracks of 100 m along +z from the origin, each joined to the next.
inline std::vector<std::unique_ptr<TTrack>> straight_track_line(int count) {
    std::vector<std::unique_ptr<TTrack>> tracks;
    for (int i = 0; i < count; ++i) {
        auto track = std::make_unique<TTrack>(scene::node_header{0.0, -1.0, "t" + std::to_string(i), "track"});
        track->CreateShape();
        track->Segment->SetStraightShape({0.0, 0.0, 100.0 * i}, {0.0, 0.0, 100.0 * (i + 1)}, 10.0, 0.0, 0.0);
        if (!tracks.empty()) {
            tracks.back()->JoinEndToStart(track.get(), 0);
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace vk38::bench
