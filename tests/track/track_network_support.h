#pragma once

#include "events/memcell_registry.h"
#include "input/companion_link.h"
#include "model/anim_model.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "tests/events/event_test_support.h"
#include "tests/track/track_placement.h"
#include "tests/track/track_test_support.h"
#include "track/track_registry.h"
#include "vehicle/dynamic_object.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {

// A named vehicle without physics.
class vehicle_stand_in : public TDynamicObject {
public:
    explicit vehicle_stand_in(std::string vehicle_name = "ve30") { Name = std::move(vehicle_name); }
};

struct name_message {
    std::string name;
    int code;
    bool operator==(const name_message &) const = default;
};

// Tracks in a clean world of their own: the track, cell and circuit tables,
// a region grid installed as the scenario's, the scheduler on a fake clock and
// a recorder of companion messages.
class TrackNetworkTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        install_fake_frame_counter();
        Events.reset();
        reset_event_item_tables();
        Launches.clear();
        track_registry.clear();
        memcell_registry.clear();
        grid = std::make_unique<scene::region_grid>();
        simulation::Region = grid.get();
        companion_link::name_message_sink = [this](const std::string &name, int code) {
            messages.push_back({name, code});
        };
        event_item_tables tables;
        tables.instance = instances.finder();
        set_event_item_tables(std::move(tables));
    }
    void TearDown() override {
        companion_link::name_message_sink = nullptr;
        simulation::Region = nullptr;
        track_registry.clear();
        memcell_registry.clear();
        grid.reset();
        Events.reset();
        reset_event_item_tables();
        Launches.clear();
        frame_timer::reset();
        TrackTest::TearDown();
    }

    TTrack *place(std::unique_ptr<TTrack> track) { return place_track(std::move(track), *grid); }

    TTrack *straight(const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to) {
        auto track = new_track(name, track_kind::normal);
        track->Segment->SetStraightShape(from, to, 10.0, 0.0, 0.0);
        return place(std::move(track));
    }

    // A curve leaving along +z and arriving along +z, shifted sideways.
    TTrack *curve(const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to) {
        auto track = new_track(name, track_kind::normal);
        const double reach = (to.z - from.z) / 3.0;
        track->Segment->SetShape(from, from + glm::dvec3(0.0, 0.0, reach), to - glm::dvec3(0.0, 0.0, reach), to,
                                 5.0, 0.0, 0.0);
        return place(std::move(track));
    }

    // Straight on in position 0, a curve to the side in position 1, both from start.
    TTrack *switch_at(const std::string &name, const glm::dvec3 &start, const glm::dvec3 &straight_end,
                      const glm::dvec3 &diverging_end) {
        auto track = new_track(name, track_kind::switch_);
        TSwitchExtension &ext = *track->SwitchExtension;
        ext.Segments[0]->SetStraightShape(start, straight_end, 5.0, 0.0, 0.0);
        const double reach = (diverging_end.z - start.z) / 3.0;
        ext.Segments[1]->SetShape(start, start + glm::dvec3(0.0, 0.0, reach),
                                  diverging_end - glm::dvec3(0.0, 0.0, reach), diverging_end, 5.0, 0.0, 0.0);
        track->RouteRadius = {0.0, 300.0};
        track->SwitchToPosition(0, -1.0f, -1.0f);
        return place(std::move(track));
    }

    // A four-end road crossing: route 0 along z, route 1 along x, through the centre.
    TTrack *crossing_at(const std::string &name, const glm::dvec3 &centre, double half) {
        auto track = new_track(name, track_kind::crossing, track_category::road);
        TSwitchExtension &ext = *track->SwitchExtension;
        ext.Segments[0]->SetStraightShape(centre - glm::dvec3(0, 0, half), centre + glm::dvec3(0, 0, half), 5.0, 0, 0);
        ext.Segments[1]->SetStraightShape(centre - glm::dvec3(half, 0, 0), centre + glm::dvec3(half, 0, 0), 5.0, 0, 0);
        track->SwitchToPosition(0, -1.0f, -1.0f);
        return place(std::move(track));
    }

    // A turntable along z about the centre, with a model instance of its name
    // whose first animation turns it.
    TTrack *turntable_at(const std::string &name, const glm::dvec3 &centre, double half) {
        auto track = new_track(name, track_kind::turntable);
        const glm::dvec3 from = centre - glm::dvec3(0, 0, half);
        const glm::dvec3 to = centre + glm::dvec3(0, 0, half);
        track->Segment->SetStraightShape(from, to, 10.0, 0.0, 0.0);
        track->SwitchExtension->Segments[0]->SetStraightShape(from, to, 10.0, 0.0, 0.0);
        auto *model = static_cast<TAnimModel *>(instances.add(name));
        model->Animations = std::make_unique<TSubModelAnimation>();
        return place(std::move(track));
    }

    static TSubModelAnimation &turning(TTrack &table) {
        return *table.SwitchExtension->TurntableModel->FindOrAddAnimation("");
    }

    // One frame of that length, and the cell's animation step that a draw makes.
    void draw_frame(scene::region_cell &cell, int milliseconds) {
        run_fake_frame(milliseconds);
        cell.step_animations(++frame_stamp);
    }

    // Frames and the scheduler's step after each: events queued without delay
    // run after the first.
    static void run_events(int frames = 1, int milliseconds = 10) {
        for (int i = 0; i < frames; ++i) {
            run_fake_frame(milliseconds);
            Events.tick();
        }
    }

    static scene::region_cell &cell_of(TTrack &track) { return *track.SwitchExtension->ExtensionCell; }

    fake_table<TAnimModel> instances;
    std::unique_ptr<scene::region_grid> grid;
    std::vector<name_message> messages;
    int frame_stamp = 0;
};

} // namespace vk38::test
