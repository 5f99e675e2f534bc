/*
 * Checks how a vehicle's two axles travel over joined tracks and what follows from it: events,
 * switch throws, circuit occupancy, body pose and light. The network fixtures place their tracks
 * first and run first_init once these are all there; a test then puts a vehicle down and moves it
 * by signed metres. The distance given when placing a vehicle is that of axle 0, with axle 1
 * behind it by the axle spacing. Reading the launched events also empties the list, so a check
 * sees just what happened since the previous one.
 */
#include "tests/vehicle/vehicle_network_support.h"

#include "track/segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace vk38::test {
namespace {

// a: 0..100 along z; b: a curve to x = 10 at z = 200; s: a switch at
// z = 200, straight on to c (free end at z = 300), diverging to d, which lies
// in circuit "ic7"; k: a canted curve on its own.
class AxleNetwork : public VehicleNetworkTest {
protected:
    void SetUp() override {
        VehicleNetworkTest::SetUp();
        // The track lists below hold event names with null pointers, so the events have to exist
        // before those names can be resolved. The two s:forced events are attached to no track
        // here; one of them shows up when s is run through.
        for (const char *name : {"b_drv1", "b_all1", "b_drv2", "b_all2", "b_all0", "s:forced+", "s:forced-"}) {
            event(name);
        }
        a = straight("a", {0, 0, 0}, {0, 0, 100});
        b = curve("b", {0, 0, 100}, {10, 0, 200});
        auto canted = new_track("k", track_kind::normal);
        // Both ends get the same cant, so the expected roll does not depend on where along the
        // curve the axles stand.
        canted->Segment->SetShape({500, 0, 100}, {500, 0, 133}, {510, 0, 167}, {510, 0, 200}, 5.0, cant_deg,
                                  cant_deg);
        k = place(std::move(canted));
        b->Events1.push_back({"b_drv1", nullptr});
        b->EventsAll1.push_back({"b_all1", nullptr});
        b->Events2.push_back({"b_drv2", nullptr});
        b->EventsAll2.push_back({"b_all2", nullptr});
        b->EventsAll0.push_back({"b_all0", nullptr});
        s = switch_at("s", {10, 0, 200}, {10, 0, 250}, {20, 0, 250});
        c = straight("c", {10, 0, 250}, {10, 0, 300});
        d = straight("d", {20, 0, 250}, {20, 0, 300});
        // Only d is put in the circuit, so its occupancy must equal the number of axles on d.
        d->Isolated = TIsolated::FindOrCreate("ic7");
        track_registry.first_init();
        // Drops whatever was launched while the network was built, so that tests start from an
        // empty list.
        Launches.clear();
    }

    static constexpr double cant_deg = 6.0;
    TTrack *a = nullptr;
    TTrack *b = nullptr;
    TTrack *k = nullptr; // canted, apart from the rest
    TTrack *s = nullptr;
    TTrack *c = nullptr;
    TTrack *d = nullptr;
};

TEST_F(AxleNetwork, DirectionalEventsFireOncePerEntryInEachDirection) {
    // Axle 0 goes from 95 to 115 and axle 1 from 87 to 107. Both cross into b at 100, yet its
    // events may launch only once.
    TDynamicObject &v = *vehicle_at("ve30-1", a, 95.0);
    TAutoDriver &driver = drive(v, 1);
    move(v, 20.0);
    ASSERT_EQ(v.Axles[0].Track, b);
    ASSERT_EQ(v.Axles[1].Track, b);
    EXPECT_EQ(v.CurrentTrack, b);
    EXPECT_EQ(launched(), (std::vector<std::string>{"b_drv2", "b_all2"})) << "once, by the event axle";
    move(v, 5.0);
    EXPECT_TRUE(launched().empty());

    // Turning round on b is enough to launch the events of the other direction: at 115 and 107
    // neither axle has left the track.
    driver.TravelDirection = -1;
    move(v, -5.0);
    EXPECT_EQ(launched(), (std::vector<std::string>{"b_drv1", "b_all1"}));
    // Both axles return to a, at 85 and 77; without leaving b the next forward run would launch
    // nothing.
    move(v, -30.0);
    ASSERT_EQ(v.Axles[1].Track, a);
    EXPECT_EQ(v.CurrentTrack, a);
    EXPECT_TRUE(launched().empty());

    driver.TravelDirection = 1;
    move(v, 30.0);
    EXPECT_EQ(launched(), (std::vector<std::string>{"b_drv2", "b_all2"})) << "coming back re-arms them";
}

TEST_F(AxleNetwork, WithoutAControllingDriverOnlyTheStandingEventsFire) {
    TDynamicObject &v = *vehicle_at("ve30-1", b, 30.0);
    EXPECT_EQ(launched(), (std::vector<std::string>{"b_all0"})) << "placed standing";
    // A non-zero speed silences b_all0, and without a controlling driver the directional lists
    // stay quiet in both directions as well.
    v.Physics->SpeedKmh = 20.0;
    move(v, 20.0);
    move(v, -20.0);
    EXPECT_TRUE(launched().empty());

    v.Physics->SpeedKmh = 0.0;
    const glm::dvec3 before = v.Position;
    // The list is emptied in each pass, so every zero-length move has to launch b_all0 anew while
    // the vehicle stands.
    for (int step = 0; step < 3; ++step) {
        v.MoveAlongTrack(0.0);
        const std::vector<std::string> standing = launched();
        ASSERT_FALSE(standing.empty());
        EXPECT_EQ(standing.front(), "b_all0");
    }
    EXPECT_EQ(v.Position, before) << "standing leaves the pose alone";
}

TEST_F(AxleNetwork, CrossingTheBoundaryBackwardEntersTheTrackAtItsEnd) {
    TDynamicObject &v = *vehicle_at("ve30-1", b, 12.0);
    move(v, -10.0);
    EXPECT_EQ(v.Axles[0].Track, b);
    EXPECT_EQ(v.Axles[1].Track, a);
    // Axle 0 ends at 12 - 10 = 2 on b, and axle 1, 8 m behind it, lies 6 m before the boundary.
    // Distance counts from the start of a, hence 94 and not 6.
    EXPECT_NEAR(v.Axles[1].Distance, 100.0 - 6.0, 1e-6);
    EXPECT_NEAR(v.Axles[1].Location.z, 94.0, 1e-3);
    EXPECT_NEAR(v.AxleGapError, 0.0, 0.05);
}

TEST_F(AxleNetwork, CantedCurveTiltsTheUpAxisAndKeepsTheAxesOrthonormal) {
    TDynamicObject &v = *vehicle_at("ve30-1", k, 54.0);
    const double cant = cant_deg * 3.14159265358979 / 180.0;
    EXPECT_NEAR(v.Axles[0].Angles.x, cant, 1e-6);
    EXPECT_NEAR(std::acos(glm::dot(v.Up, glm::dvec3(0, 1, 0))), cant, 1e-3) << "the mean of the axles' rolls";
    EXPECT_NEAR(glm::dot(v.Up, v.Direction), 0.0, 1e-9);
    EXPECT_NEAR(glm::dot(v.Side, v.Direction), 0.0, 1e-9);
    EXPECT_NEAR(glm::dot(v.Side, v.Up), 0.0, 1e-9);
    EXPECT_NEAR(glm::length(v.Side), 1.0, 1e-9);
    // The body's heading is the chord between the axles, not the track's tangent; on a curve the
    // two differ.
    const glm::dvec3 chord = glm::normalize(v.Axles[0].Location - v.Axles[1].Location);
    EXPECT_NEAR(glm::dot(chord, v.Direction), 1.0, 1e-12);
    EXPECT_NEAR(v.Rotation.z, std::atan2(-v.Direction.x, v.Direction.z), 1e-12);
    const glm::dvec4 up = v.ModelMatrix * glm::dvec4(0, 1, 0, 0);
    EXPECT_NEAR(glm::length(glm::dvec3(up) - v.Up), 0.0, 1e-12) << "vehicle axes to world axes";
    EXPECT_NEAR(glm::length(v.FrontEnd - v.RearEnd), 10.0, 1e-9);
    EXPECT_NEAR(glm::length(0.5 * (v.FrontEnd + v.RearEnd) - v.Position), 0.0, 1e-9);
    // The physics side has its own axes: its x is the world x negated and its y is the world z.
    EXPECT_DOUBLE_EQ(v.Physics->Location.x, -v.Position.x);
    EXPECT_DOUBLE_EQ(v.Physics->Location.y, v.Position.z);
}

TEST_F(AxleNetwork, FacingTheSwitchFollowsItsPositionAndTrailingThrowsIt) {
    TDynamicObject &straight_on = *vehicle_at("ve30-1", b, 90.0);
    move(straight_on, 70.0);
    EXPECT_EQ(straight_on.Axles[0].Track, c);
    ASSERT_TRUE(s->SwitchToPosition(1, -1.0f, -1.0f));
    TDynamicObject &diverging = *vehicle_at("ve30-2", b, 90.0);
    diverging.Physics->SpeedKmh = 20.0;
    move(diverging, 70.0);
    EXPECT_EQ(diverging.Axles[0].Track, d);
    EXPECT_EQ(launched(), (std::vector<std::string>{"b_all0"})) << "a facing switch is followed, not forced";

    // Sets the switch against a vehicle that already stands beyond it, so the way back has to
    // throw it.
    ASSERT_TRUE(s->SwitchToPosition(0, -1.0f, -1.0f));
    move(diverging, -70.0);
    EXPECT_EQ(diverging.Axles[1].Track, b);
    EXPECT_EQ(s->SwitchExtension->State, 1) << "run through from its diverging end";
    EXPECT_EQ(launched(), (std::vector<std::string>{"s:forced-"}));
}

TEST_F(AxleNetwork, AxlesEnteringAndLeavingACircuitCountItsOccupancy) {
    ASSERT_TRUE(s->SwitchToPosition(1, -1.0f, -1.0f));
    TIsolated *ic7 = d->Isolated;
    TDynamicObject &v = *vehicle_at("ve30-1", b, 90.0);
    // Even measured straight from end to end, b and the diverging leg take about 100.5 + 51.0 m.
    // At 153 axle 0 is therefore just inside d, while axle 1 at 145 is still on s.
    move(v, 63.0);
    EXPECT_EQ(v.Axles[0].Track, d);
    EXPECT_EQ(v.Axles[1].Track, s);
    EXPECT_EQ(ic7->Occupancy, 1);
    move(v, 10.0);
    EXPECT_EQ(ic7->Occupancy, 2);
    move(v, -30.0);
    EXPECT_EQ(ic7->Occupancy, 0);
}

TEST_F(AxleNetwork, RunningOffAFreeEndContinuesOnAHelperTrack) {
    TDynamicObject &v = *vehicle_at("ve30-1", c, 45.0);
    // Axle 0 would reach 65 on a track of 50 m. The 15 m left over are run on the helper track in
    // line with c, which gives z = 300 + 15.
    move(v, 20.0);
    EXPECT_TRUE(v.OnTrack);
    ASSERT_NE(v.Axles[0].Track, nullptr);
    EXPECT_EQ(v.Axles[0].Track->name, "auto_null");
    EXPECT_EQ(v.Axles[0].Track->Prev, c);
    EXPECT_NEAR(v.Axles[0].Location.z, 315.0, 1e-3);
}

TEST_F(AxleNetwork, LightBlendsOutOfATunnelOverOneAxleSpacing) {
    a->Environment = 3;
    TDynamicObject &v = *vehicle_at("ve30-1", a, 90.0, 10.0);
    EXPECT_FLOAT_EQ(v.EnvironmentLight, 0.2f);
    // Axle 0 is at 105 and axle 1 at 95, so half of the 10 m spacing is outside and the blend
    // gives 0.6.
    move(v, 15.0);
    EXPECT_NEAR(v.EnvironmentLight, 0.2 * 0.5 + 1.0 * 0.5, 1e-6) << "axle 0 5 m into the open";
    // Axle 1 reaches 101 and the blend ends. The value is then 0, not the 1.0 that stood for the
    // open side while blending.
    move(v, 6.0);
    EXPECT_FLOAT_EQ(v.EnvironmentLight, 0.0f);
}

// A crossing of two roads: route 0 along z through (0, 0, 500).
class CrossingNetwork : public VehicleNetworkTest {
protected:
    void SetUp() override {
        VehicleNetworkTest::SetUp();
        auto road = [this](const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to) {
            auto track = new_track(name, track_kind::normal, track_category::road);
            track->Segment->SetStraightShape(from, to, 10.0, 0.0, 0.0);
            return place(std::move(track));
        };
        south = road("south", {0, 0, 400}, {0, 0, 490});
        x = crossing_at("x", {0, 0, 500}, 10.0);
        north = road("north", {0, 0, 510}, {0, 0, 600});
        // Nothing is driven onto this road, so its pointer is not kept.
        road("west", {-100, 0, 500}, {-10, 0, 500});
        track_registry.first_init();
    }

    TTrack *south = nullptr;
    TTrack *x = nullptr;
    TTrack *north = nullptr;
};

// Plans one route through every crossing.
class planning_driver : public TAutoDriver {
public:
    explicit planning_driver(int planned) : route(planned) {}
    int PlannedRouteThrough(const TTrack *) const override { return route; }
    int route;
};

TEST_F(CrossingNetwork, AVehicleWithoutAPlanTakesTheFirstRouteStraightThrough) {
    TDynamicObject &v = *vehicle_at("gk27-1", south, 80.0, 3.0);
    v.Physics->Category = 2;
    // From 480 to 520: 10 m of south, 20 m of crossing and 10 m of north. Axle 1, 3 m behind, has
    // crossed too.
    move(v, 40.0);
    EXPECT_EQ(v.Axles[1].Track, north);
    EXPECT_EQ(v.Axles[1].CrossingRoute, 1);
    EXPECT_NEAR(v.Axles[0].Location.z, 520.0, 1e-3);
    move(v, -40.0);
    EXPECT_EQ(v.Axles[0].Track, south);
}

TEST_F(CrossingNetwork, TheRouteQuestionGoesToTheControllingDriverFirst) {
    TDynamicObject v;
    // The answers have a rank: 0 without a driver, then the vehicle's own driver, and the
    // controlling driver above both. A negative route keeps its sign.
    EXPECT_EQ(v.CrossingRouteFor(x), 0);
    v.Driver = std::make_unique<planning_driver>(-2);
    EXPECT_EQ(v.CrossingRouteFor(x), -2);
    planning_driver controlling(3);
    v.ControllingDriver = &controlling;
    EXPECT_EQ(v.CrossingRouteFor(x), 3);
}

TEST_F(VehicleNetworkTest, AChainOfEmptyTracksStopsTheMove) {
    auto empty = [this](const std::string &name) {
        auto track = new_track(name, track_kind::normal);
        track->Segment->SetStraightShape({0, 0, 0}, {0, 0, 0}, 10.0, 0.0, 0.0);
        return place(std::move(track));
    };
    TTrack *z1 = empty("z1");
    TTrack *z2 = empty("z2");
    // The links are set by hand and close a ring, so there is no free end at which the move could
    // stop.
    z1->Next = z2;
    z2->Next = z1;
    z1->NextEnd = z2->NextEnd = 0;
    z1->Prev = z2;
    z2->Prev = z1;
    z1->PrevEnd = z2->PrevEnd = 1;
    TAxleTracker axle;
    TDynamicObject owner;
    axle.Init(z1, &owner, 1);
    // At a centimetre per track the 1000 m are used up after about 100,000 tracks at the latest;
    // counting the real length of zero would loop forever.
    EXPECT_TRUE(axle.Move(1000.0, false)) << "each track counts at least a centimetre";
    EXPECT_TRUE(logged("stopped in a chain of empty tracks"));
}

} // namespace
} // namespace vk38::test
