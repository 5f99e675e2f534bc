/*
 * Checks the searches of the region grid: sections near a point, the nearest vehicle, free and fed
 * wire ends, event launchers, the wire over a pantograph, and the export of sounds. The fixture
 * builds each object, sets its position and then inserts it, since the grid files it by that
 * position. It keeps the objects itself and hands the tests plain pointers. Many cases pin down
 * ties, edges of the table and invalid input, so the order in which the grid walks sections and
 * cells is part of what is tested.
 */
#include "scene/region_grid.h"

#include "events/basic_event.h"
#include "events/event_launcher.h"
#include "physics/vehicle_physics.h"
#include "scene_test_support.h"

#include <glm/geometric.hpp>
#include "track/track.h"
#include "track/traction.h"
#include "vehicle/dynamic_object.h"
#include "audio/audio_engine.h"
#include "audio/sound_source.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class TAutoDriver;
class TTractionPowerSource;

namespace vk38::test {
namespace {

// An event that does nothing when it runs. The launcher tests only look at whether it was queued,
// so its definition and its targets can stay empty.
class queued_event : public basic_event {
public:
    explicit queued_event(std::string event_name) { name = std::move(event_name); }
    std::string kind_name() const override { return "queued"; }
    void bind_targets() override {}

protected:
    void read_definition_body(cParser &, scene::scratch_data &) override {}
    void write_definition_body(std::ostream &) const override {}
    void perform() override {}
};

// The vectors hold unique pointers, so the plain pointers handed out stay valid when a vector
// grows.
class RegionQueryTest : public RegionTest {
protected:
    // A track at the point with the vehicles on it.
    TTrack *track_at(const glm::dvec3 &centre) {
        tracks.push_back(std::make_unique<TTrack>(header("t")));
        TTrack *track = tracks.back().get();
        track->area.centre = centre;
        track->area.radius = 10.0f;
        grid->insert_track(track);
        return track;
    }
    // The vehicle is not inserted in the grid: searches reach it through the vehicle list of its
    // track, and so through the cell the track was filed in. The ends are put 10 m before and
    // behind along z, whatever direction the vehicle is given later.
    TDynamicObject *vehicle_on(TTrack *track, const glm::dvec3 &position) {
        vehicles.push_back(std::make_unique<TDynamicObject>());
        TDynamicObject *vehicle = vehicles.back().get();
        vehicle->Position = position;
        vehicle->FrontEnd = position - glm::dvec3(0, 0, 10);
        vehicle->RearEnd = position + glm::dvec3(0, 0, 10);
        track->TrackVehicles.push_back(vehicle);
        return vehicle;
    }
    TTraction *wire(const glm::dvec3 &from, const glm::dvec3 &to, const std::string &name = "w") {
        wires.push_back(std::make_unique<TTraction>(header(name)));
        TTraction *piece = wires.back().get();
        piece->ContactPoint1 = from;
        piece->ContactPoint2 = to;
        // Has to follow the two contact points. The midpoint set next is what places the wire in a
        // section, so the insertion comes last.
        piece->UpdateSpan();
        piece->area.centre = (from + to) * 0.5;
        grid->insert_traction(piece);
        return piece;
    }
    TEventLauncher *launcher_at(const glm::dvec3 &position, double radius, const std::string &name = "l1") {
        launchers.push_back(std::make_unique<TEventLauncher>(header(name)));
        TEventLauncher *launcher = launchers.back().get();
        launcher->area.centre = position;
        // The field holds the squared radius: a radius of 20 is stored as 400.
        launcher->Radius = radius * radius;
        grid->insert_launcher(launcher);
        return launcher;
    }
    // Ownership goes to the global event list. The plain pointer is taken before the move, because
    // the unique pointer is empty afterwards.
    queued_event *event(const std::string &name) {
        auto owned = std::make_unique<queued_event>(name);
        queued_event *raw = owned.get();
        Events.add_event(std::move(owned));
        return raw;
    }

    std::vector<std::unique_ptr<TTrack>> tracks;
    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
    std::vector<std::unique_ptr<TTraction>> wires;
    std::vector<std::unique_ptr<TEventLauncher>> launchers;
    // A stand-in the searches only compare with null.
    alignas(16) unsigned char stand_in_[16] = {};
    TTractionPowerSource *feed = reinterpret_cast<TTractionPowerSource *>(stand_in_);
};

TEST_F(RegionQueryTest, ZeroRadiusFindsOnlyTheSectionHoldingThePoint) {
    grid->section_for(glm::dvec3(500, 0, 500));
    // x = 5500 lies in a section that was not made, so nothing is found. The point at 999 is still
    // inside the section from 0 to 1000.
    EXPECT_TRUE(grid->sections_near(glm::dvec3(5500, 0, 500), 0.0f).empty());
    const auto &found = grid->sections_near(glm::dvec3(999, 0, 999), 0.0f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], grid->find_section(glm::dvec3(500, 0, 500)));
}

TEST_F(RegionQueryTest, WideSearchVisitsAtMostSevenBySevenSlotsInRowOrder) {
    // Makes 13 by 13 sections, more than the search may visit, so that the upper limit of 49 means
    // something.
    for (int row = -6; row <= 6; ++row) {
        for (int column = -6; column <= 6; ++column) {
            grid->section_for(glm::dvec3(column * 1000.0 + 500.0, 0, row * 1000.0 + 500.0));
        }
    }
    const glm::dvec3 point(500, 0, 500);
    const auto &found = grid->sections_near(point, 2750.0f);
    EXPECT_LE(found.size(), 49u);
    EXPECT_GE(found.size(), 25u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // A section counts as near when its own circle touches the search circle, so the two radii
        // are added before the squared distances are compared.
        const double reach = found[i]->area.radius + 2750.0;
        EXPECT_GE(reach * reach, glm::dot(found[i]->area.centre - point, found[i]->area.centre - point));
        if (i > 0) {
            const glm::dvec3 &a = found[i - 1]->area.centre;
            const glm::dvec3 &b = found[i]->area.centre;
            // Rows follow z and columns follow x, so the results have to rise in z first and in x
            // within a row.
            EXPECT_TRUE(a.z < b.z || (a.z == b.z && a.x < b.x));
        }
    }
}

TEST_F(RegionQueryTest, SearchesNearTheEdgeOrWithOddRadiiStayInTheTable) {
    // This section lies in the corner of the table, in the last column and the first row. A reach
    // of 3000 m goes past both edges and has to be cut off there.
    grid->section_for(glm::dvec3(249900, 0, -249900));
    EXPECT_EQ(grid->sections_near(glm::dvec3(249900, 0, -249900), 3000.0f).size(), 1u);
    EXPECT_TRUE(grid->sections_near(glm::dvec3(1e300, 0, 0), 10.0f).empty());
    EXPECT_TRUE(grid->sections_near(glm::dvec3(std::nan(""), 0, 0), 10.0f).empty());
    // A radius that is no number or negative searches like 0.
    grid->section_for(glm::dvec3(10, 0, 10));
    grid->section_for(glm::dvec3(1500, 0, 10));
    EXPECT_EQ(grid->sections_near(glm::dvec3(10, 0, 10), std::nanf("")).size(), 1u);
    EXPECT_EQ(grid->sections_near(glm::dvec3(10, 0, 10), -5.0f).size(), 1u);
    // An infinite radius covers the whole table and finds all three sections made here, including
    // the one in the far corner.
    EXPECT_EQ(grid->sections_near(glm::dvec3(10, 0, 10), std::numeric_limits<float>::infinity()).size(), 3u);
}

TEST_F(RegionQueryTest, NearestVehicleKeepsToTheRadius) {
    TTrack *track = track_at(glm::dvec3(100, 0, 100));
    vehicle_on(track, glm::dvec3(151, 0, 100));
    const scene::nearest_vehicle_result none = grid->nearest_vehicle(glm::dvec3(100, 0, 100), 50.0f, false, false);
    // Finding nothing is reported as a null vehicle with the largest float as distance, so a
    // caller can compare distances without a special case.
    EXPECT_EQ(none.vehicle, nullptr);
    EXPECT_EQ(none.distance_squared, std::numeric_limits<float>::max());
    const scene::nearest_vehicle_result found = grid->nearest_vehicle(glm::dvec3(100, 0, 100), 52.0f, false, false);
    ASSERT_NE(found.vehicle, nullptr);
    // The result is the squared distance: the vehicle is 51 m away, which gives 2601.
    EXPECT_FLOAT_EQ(found.distance_squared, 51.0f * 51.0f);
}

TEST_F(RegionQueryTest, NearestVehicleTieInACellGoesToTheLaterOne) {
    TTrack *track = track_at(glm::dvec3(100, 0, 100));
    vehicle_on(track, glm::dvec3(110, 0, 100));
    TDynamicObject *later = vehicle_on(track, glm::dvec3(90, 0, 100));
    // Both vehicles are 10 m away. Within a cell an equal distance replaces the earlier find, so
    // the order of the track's vehicle list decides.
    EXPECT_EQ(grid->nearest_vehicle(glm::dvec3(100, 0, 100), 50.0f, false, false).vehicle, later);
}

TEST_F(RegionQueryTest, NearestVehicleTieBetweenCellsKeepsTheFirstCell) {
    TDynamicObject *first = vehicle_on(track_at(glm::dvec3(240, 0, 100)), glm::dvec3(240, 0, 100));
    vehicle_on(track_at(glm::dvec3(260, 0, 100)), glm::dvec3(260, 0, 100));
    // The cells meet at x = 250 and both vehicles are 10 m from it. Between cells only a smaller
    // distance wins, the opposite of the rule within a cell.
    EXPECT_EQ(grid->nearest_vehicle(glm::dvec3(250, 0, 100), 50.0f, false, false).vehicle, first);
}

TEST_F(RegionQueryTest, NearestVehicleWithDriverAndToCouplerEnds) {
    TTrack *track = track_at(glm::dvec3(100, 0, 100));
    TDynamicObject *empty = vehicle_on(track, glm::dvec3(100, 0, 105));
    TDynamicObject *driven = vehicle_on(track, glm::dvec3(100, 0, 130));
    driven->CreateDriver("1", true);
    EXPECT_EQ(grid->nearest_vehicle(glm::dvec3(100, 0, 100), 50.0f, false, false).vehicle, empty);
    // The third argument leaves out vehicles without a driver, so the empty one at 5 m is passed
    // over for the driven one at 30 m.
    EXPECT_EQ(grid->nearest_vehicle(glm::dvec3(100, 0, 100), 50.0f, true, false).vehicle, driven);
    // Coupler ends 10 m before and behind: the driven vehicle's front end is 20 m away.
    const scene::nearest_vehicle_result ends = grid->nearest_vehicle(glm::dvec3(100, 0, 100), 50.0f, true, true);
    EXPECT_FLOAT_EQ(ends.distance_squared, 400.0f);
}

TEST_F(RegionQueryTest, WireEndSearchReturnsTheFirstFreeEndThatIsNotExcluded) {
    const glm::dvec3 joint(50, 6, 50);
    TTraction *first = wire(glm::dvec3(0, 6, 50), joint, "w1");
    TTraction *second = wire(joint, glm::dvec3(100, 6, 50), "w2");
    scene::end_match<TTraction> found = grid->traction_end_at(joint, nullptr);
    EXPECT_EQ(found.piece, first);
    EXPECT_EQ(found.end, 1);
    // The ends need not match exactly: 0.02 m off still counts as the same joint. Excluding the
    // first wire lets the search go on to the second, whose end 0 is there.
    found = grid->traction_end_at(joint + glm::dvec3(0.02, 0, 0), first);
    EXPECT_EQ(found.piece, second);
    EXPECT_EQ(found.end, 0);
    // An end with a neighbour is no longer free. With the first wire excluded, nothing remains,
    // which is reported as null and end -1.
    second->Neighbours[0] = first;
    found = grid->traction_end_at(joint, first);
    EXPECT_EQ(found.piece, nullptr);
    EXPECT_EQ(found.end, -1);
    EXPECT_EQ(grid->traction_end_at(glm::dvec3(250000, 6, 50), nullptr).piece, nullptr);
    EXPECT_EQ(grid->traction_end_at(glm::dvec3(9000, 6, 50), nullptr).piece, nullptr);
    // The search just above asked for this place, and it must not have made a section there.
    EXPECT_EQ(grid->find_section(glm::dvec3(9000, 6, 50)), nullptr);
}

TEST_F(RegionQueryTest, TrackEndSearchOutsideTheRegionFindsNothing) {
    track_at(glm::dvec3(100, 0, 100));
    const scene::end_match<TTrack> found = grid->track_end_at(glm::dvec3(-250000, 0, 0), nullptr);
    EXPECT_EQ(found.end, -1);
    EXPECT_EQ(found.piece, nullptr);
}

TEST_F(RegionQueryTest, FedWireSearchPicksTheNearestFedEndOfTheSameSection) {
    TTraction *piece = wire(glm::dvec3(0, 6, 40), glm::dvec3(50, 6, 40), "own");
    TTraction *parallel = wire(glm::dvec3(0, 6, 45), glm::dvec3(50, 6, 45), "same way");
    TTraction *reverse = wire(glm::dvec3(50, 6, 42), glm::dvec3(0, 6, 42), "other way");
    TTraction *neighbour = wire(glm::dvec3(50, 6, 40), glm::dvec3(100, 6, 40), "next");
    neighbour->FeedSources = {feed, feed};
    neighbour->FeedResistance = {1.0f, 1.0f};
    // This wire is fed at both ends but joined to the asked one at end 1. The last expectation
    // still gets null for end 1, so the joined wire must not be picked.
    piece->Neighbours[1] = neighbour;
    const glm::dvec3 point(0, 6, 40);

    // Same direction: looks at the other end (1); reversed: at the asked end (0).
    parallel->FeedSources[1] = feed;
    // A resistance of 0 counts as fed.
    parallel->FeedResistance[1] = 0.0f;
    scene::fed_traction_result found = grid->nearest_fed_traction(point, piece, 0);
    EXPECT_EQ(found.piece, parallel);
    EXPECT_EQ(found.end, 0);
    reverse->FeedSources[0] = feed;
    reverse->FeedResistance[0] = 2.0f;
    found = grid->nearest_fed_traction(point, piece, 0);
    // The reversed wire runs 2 m beside the asked one, the parallel wire 5 m, so the reversed one
    // wins as soon as it is fed.
    EXPECT_EQ(found.piece, reverse);
    // A negative resistance rules the end out, and the search falls back to the wire 5 m away.
    reverse->FeedResistance[0] = -1.0f;
    EXPECT_EQ(grid->nearest_fed_traction(point, piece, 0).piece, parallel);
    // A wire has only ends 0 and 1, and asking for another one finds nothing.
    EXPECT_EQ(grid->nearest_fed_traction(point, piece, 2).piece, nullptr);
    EXPECT_EQ(grid->nearest_fed_traction(point, piece, 1).piece, nullptr);
}

TEST_F(RegionQueryTest, LaunchersNearTheCameraStayQuietWhileNoTriggerFires) {
    queued_event *go = event("go");
    Global.view_camera.position = glm::dvec3(0, 0, 0);
    // The launcher is well within its radius of the camera but has no trigger set, so being near
    // is not enough to fire it.
    TEventLauncher *near = launcher_at(glm::dvec3(30, 0, 0), 100.0, "near");
    near->Event1 = go;
    grid->check_launchers();
    EXPECT_EQ(go->queued, 0);
    EXPECT_FALSE(logged("Eventlauncher"));
}

TEST_F(RegionQueryTest, ShiftSchedulesTheSecondEventOnlyWhenThereIsOne) {
    queued_event *first = event("first");
    queued_event *second = event("second");
    TEventLauncher *both = launcher_at(glm::dvec3(0.0), 10.0, "both");
    TEventLauncher *single = launcher_at(glm::dvec3(0.0), 10.0, "single");
    both->Event1 = first;
    both->Event2 = second;
    Global.shift_key = true;
    // With shift held the second event is queued instead of the first, not in addition to it.
    scene::region_grid::fire_event_launcher(both);
    EXPECT_EQ(second->queued, 1);
    EXPECT_EQ(first->queued, 0);
    single->Event1 = first;
    // Shift is still held, but without a second event the launcher falls back to its first.
    scene::region_grid::fire_event_launcher(single);
    EXPECT_EQ(first->queued, 1);
    TEventLauncher *none = launcher_at(glm::dvec3(0.0), 10.0, "none");
    // A launcher with neither event is still logged, and its null events must not be used.
    scene::region_grid::fire_event_launcher(none);
    EXPECT_TRUE(logged("Eventlauncher none"));
}

TEST_F(RegionQueryTest, ClickFiresLaunchersOfTheNodesName) {
    queued_event *open = event("open");
    TEventLauncher *gate = launcher_at(glm::dvec3(10, 0, 10), 20.0, "gate1");
    TEventLauncher *other = launcher_at(glm::dvec3(10, 0, 10), 20.0, "gate2");
    TEventLauncher *unnamed = launcher_at(glm::dvec3(10, 0, 10), 20.0, "none");
    // The launchers share one event, so its count cannot tell which of them fired; the log lines
    // below do.
    gate->Event1 = other->Event1 = unnamed->Event1 = open;
    TEventLauncher clicked(header("none"));
    clicked.area.centre = glm::dvec3(12, 0, 10);
    // "none" stands for no name. The clicked node and a launcher both carry it, yet this is not a
    // match.
    grid->fire_click_launchers(&clicked);
    EXPECT_EQ(open->queued, 0);
    clicked.name = "gate1";
    // The click is 2 m from the launchers, within their radius of 20. Of the two real names only
    // the equal one fires.
    grid->fire_click_launchers(&clicked);
    EXPECT_EQ(open->queued, 1);
    EXPECT_TRUE(logged("Eventlauncher gate1"));
    EXPECT_FALSE(logged("Eventlauncher gate2"));
    clicked.area.centre = glm::dvec3(40, 0, 10); // beyond the radius
    grid->fire_click_launchers(&clicked);
    EXPECT_EQ(logged_count("Eventlauncher gate1"), 1);
}

// One wire over one pantograph. Heights are in metres above the head base. best_height is only
// compared when found is true; otherwise the search has to leave the largest double as wire
// height.
struct pantograph_case {
    const char *what;
    double wire_height;   // above the head base
    double wire_side;     // lateral offset of the wire
    double head_height;   // current head height
    bool traction;        // "enabletraction"
    bool found;           // the wire is taken
    double best_height;   // when taken
    bool broken;
};

class PantographSearch : public RegionQueryTest, public ::testing::WithParamInterface<pantograph_case> {};

TEST_P(PantographSearch, TakesBreaksOrIgnoresTheWire) {
    const pantograph_case &c = GetParam();
    Global.enable_traction = c.traction;
    TTrack *track = track_at(glm::dvec3(100, 0, 100));
    TDynamicObject *vehicle = vehicle_on(track, glm::dvec3(100, 0, 100));
    // A break takes one collector off the count, so the vehicle needs its physics with a known
    // number, here 2.
    vehicle->Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-1", 1);
    TVehiclePhysics &physics = *vehicle->Physics;
    physics.EnginePower.CollectorParameters.CollectorsNo = 2;
    vehicle->Name = "ve30-1";
    // Head base 4 m above the vehicle's centre, 2 m ahead of it.
    vehicle->Pantographs.resize(1);
    TPantographShape &state = vehicle->Pantographs[0];
    state.HeadOffset = 2.0;
    state.BaseHeight = 4.0;
    state.HalfHeadWidth = 0.5;
    state.HornWidth = 0.4f;
    state.Height = c.head_height;
    // The wire runs along the track (z), across the vehicle's forward axis.
    vehicle->Direction = glm::dvec3(0, 0, 1);
    vehicle->Side = glm::dvec3(1, 0, 0);
    const double y = 4.0 + c.wire_height;
    // The head stands 2 m ahead of the vehicle, at z = 102, and the wire runs from z = 80 to 140,
    // so it passes over the head. Only its height and its side offset differ between cases.
    TTraction *piece = wire(glm::dvec3(100 + c.wire_side, y, 80), glm::dvec3(100 + c.wire_side, y, 140));
    grid->find_pantograph_wire(vehicle, 0);
    EXPECT_EQ(state.Wire == piece, c.found) << c.what;
    if (c.found) {
        EXPECT_NEAR(state.WireHeight, c.best_height, 1e-6) << c.what;
    } else {
        EXPECT_EQ(state.WireHeight, std::numeric_limits<double>::max()) << c.what;
    }
    // A broken pantograph is marked by a height of -1, and the collector count drops from 2 to 1
    // with it.
    EXPECT_EQ(state.Height == -1.0, c.broken) << c.what;
    EXPECT_EQ(physics.EnginePower.CollectorParameters.CollectorsNo, c.broken ? 1 : 2) << c.what;
}

// The flat head reaches 0.5 m to each side and the horn 0.4 m further, up to 0.9 m. A wire 0.7 m
// out is 0.2 m along the horn and counts as 0.2 * 0.15 / 0.4 = 0.075 m higher; at 0.95 m it is
// missed. A wire under the flat part of the raised head breaks the pantograph, but under the horn
// it is ignored. With traction switched off there is no break, and the wire is taken even below
// the head.
INSTANTIATE_TEST_SUITE_P(
    Cases, PantographSearch,
    ::testing::Values(pantograph_case{"wire at the head base", 0.0, 0.0, 0.0, true, true, 0.0, false},
                      pantograph_case{"wire just below the head base", -0.001, 0.0, 0.0, true, false, 0.0, false},
                      pantograph_case{"wire 1 m up", 1.0, 0.3, 0.5, true, true, 1.0, false},
                      pantograph_case{"on the horn", 1.0, 0.7, 0.5, true, true, 1.0 + 0.2 * 0.15 / 0.4, false},
                      pantograph_case{"beyond the horn", 1.0, 0.95, 0.5, true, false, 0.0, false},
                      pantograph_case{"0.2 m below the raised head", 1.0, 0.0, 1.2, true, false, 0.0, true},
                      pantograph_case{"below the head and beside it", 1.0, 0.6, 1.2, true, false, 0.0, false},
                      pantograph_case{"below the head without traction", 1.0, 0.0, 1.2, false, true, 1.0, false}));

TEST_F(RegionQueryTest, BrokenPantographIsLoggedInDebugMode) {
    DebugModeFlag = true;
    TTrack *track = track_at(glm::dvec3(100, 0, 100));
    TDynamicObject *vehicle = vehicle_on(track, glm::dvec3(100, 0, 100));
    vehicle->Name = "ve30-2";
    vehicle->Pantographs.resize(1);
    vehicle->Pantographs[0].Height = 3.0;
    // Set before the search, so the null expected below shows that a break also clears the wire
    // held until then. The wire is at height 1, under the head raised to 3.
    vehicle->Pantographs[0].Wire = wire(glm::dvec3(100, 1, 80), glm::dvec3(100, 1, 140));
    grid->find_pantograph_wire(vehicle, 0);
    // The flag is global, so it is switched off as soon as the search is done.
    DebugModeFlag = false;
    EXPECT_EQ(vehicle->Pantographs[0].Wire, nullptr);
    EXPECT_TRUE(logged("Bad traction: ve30-2 broke pantograph at 100.00, 0.00, 100.00"));
    // Another index than the vehicle's pantographs is no search.
    grid->find_pantograph_wire(vehicle, 1);
}

} // namespace
} // namespace vk38::test

namespace vk38::test {
namespace {

// Writes 2205 samples at 22050 Hz, a tenth of a second of a constant level. With one channel a
// frame is one sample, so the sample count can be passed as the frame count. The assertion leaves
// only this function when it fails; the calling test goes on.
void write_tone(const std::filesystem::path &path) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(2205, 0.25f);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

TEST_F(RegionQueryTest, SoundsAreExportedInSectionAndCellOrder) {
    write_tone(dir / "sounds/horn1.wav");
    write_tone(dir / "sounds/bell1.wav");
    // Buffers need a device: OpenAL Soft's loopback device, nothing is mixed.
    AudioEngine = audio_engine(audio_engine::loopback_device{48000});
    ASSERT_TRUE(AudioEngine.ensure_device());
    const auto sound = [](const char *file, const char *name, float x, float z) {
        auto source = std::make_unique<sound_source>(0, 80.0f);
        source->read_definition_text(file, 0, 0);
        source->name = name;
        source->set_offset(x, 1.0f, z);
        return source;
    };
    // Inserted far section first; the export walks the table's index order.
    auto horn = sound("horn1.wav", "horn", 2500.0f, 10.0f);
    auto bell = sound("bell1.wav", "bell", 10.0f, 10.0f);
    auto silent = std::make_unique<sound_source>(0, 80.0f);
    grid->insert_sound(horn.get());
    grid->insert_sound(bell.get());
    grid->insert_sound(silent.get());
    std::ostringstream out;
    grid->export_sounds(out);
    const std::string text = out.str();
    const std::size_t bell_at = text.find("bell");
    const std::size_t horn_at = text.find("horn");
    ASSERT_NE(bell_at, std::string::npos) << text;
    ASSERT_NE(horn_at, std::string::npos) << text;
    EXPECT_LT(bell_at, horn_at);
    // One line per exported sound: the third source was inserted without any sound file and is
    // left out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // The sources are destroyed before the engine is replaced, because their buffers belong to its
    // device.
    horn.reset();
    bell.reset();
    silent.reset();
    AudioEngine = audio_engine{};
}

} // namespace
} // namespace vk38::test
