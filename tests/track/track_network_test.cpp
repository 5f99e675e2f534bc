/*
 * Builds small track layouts in a fresh registry and grid, has the registry join them, and checks
 * the resulting pointers, end codes and travel directions. Tracks are placed through the support
 * fixture's helpers, which store geometry only, so Prev and Next mean little until
 * track_registry.first_init() has compared the ends. Later checks go through Neighbour, which
 * returns the adjoining track and adjusts the sign of the distance passed to it. Others call
 * MatchFreeEnd, SelectCrossingRoute or CreateHelperTrack directly to pin down the codes those
 * joins rest on.
 */
#include "tests/track/track_network_support.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vk38::test {
namespace {

// The network of the tests, from south to north along z:
//   e (reversed, start at a's start) - a - s (switch) -0- b (dead end)
//                                           \-1- c (curve, dead end)
// with a turntable t and a track f beyond its end, a road crossing x with a
// road r reaching its end 0, and a sink "*sink" whose end meets e's end.
class TrackNetwork : public TrackNetworkTest {
protected:
    // Coordinates alone decide the joins, so shared points have to agree. The groups at x 0, 500
    // and 1000 are far enough apart not to meet, and first_init() comes last because it needs all
    // the tracks in place.
    void build() {
        sink = straight("*sink", {0, 0, -150}, {0, 0, -100});
        // Laid from z 0 down to -100, so its start meets a's start and its end meets the sink's
        // end. These are the two joins where the travel direction turns.
        e = straight("e", {0, 0, 0}, {0, 0, -100});
        a = straight("a", {0, 0, 0}, {0, 0, 100});
        s = switch_at("s", {0, 0, 100}, {0, 0, 130}, {3, 0, 130});
        b = straight("b", {0, 0, 130}, {0, 0, 200});
        c = curve("c", {3, 0, 130}, {20, 0, 200});
        t = turntable_at("t", {500, 0, 0}, 10.0);
        f = straight("f", {500, 0, 10}, {500, 0, 60});
        x = crossing_at("x", {1000, 0, 0}, 10.0);
        r = new_road("r", {1000, 0, -50}, {1000, 0, -10});
        track_registry.first_init();
    }

    // The category goes to new_track at creation, which straight() offers no way to do.
    TTrack *new_road(const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to) {
        auto road = new_track(name, track_kind::normal, track_category::road);
        road->Segment->SetStraightShape(from, to, 10.0, 0.0, 0.0);
        return place(std::move(road));
    }

    // Null until build() runs, so a test on this fixture calls it before using them.
    TTrack *sink = nullptr, *e = nullptr, *a = nullptr, *s = nullptr, *b = nullptr, *c = nullptr, *t = nullptr,
           *f = nullptr, *x = nullptr, *r = nullptr;
};

// One row per track, with neighbours given by name. A neighbour's end code is 0 for a start and 1
// for an end, plus 2 for each route before it: c meets the end of the switch's route 1, hence 2 *
// 1 + 1 = 3.
struct end_case {
    const char *track;
    const char *prev;
    int prev_end;
    const char *next;
    int next_end;
};

std::string name_of(const TTrack *track) { return track != nullptr ? track->name : "(none)"; }

TEST_F(TrackNetwork, FirstInitJoinsEveryEndWithItsNeighbourAndEndCode) {
    build();
    const end_case cases[] = {
        {"*sink", "(none)", 0, "e", 1}, {"e", "a", 0, "*sink", 1}, {"a", "e", 0, "s", 0},
        {"s", "a", 1, "b", 0},          {"b", "s", 1, "(none)", 0}, {"c", "s", 3, "(none)", 0},
        {"t", "(none)", 0, "f", 0},     {"f", "t", 1, "(none)", 0}, {"r", "(none)", 0, "x", 0},
    };
    for (const end_case &expected : cases) {
        TTrack *track = track_registry.find(expected.track);
        ASSERT_NE(track, nullptr) << expected.track;
        EXPECT_EQ(name_of(track->Prev), expected.prev) << expected.track;
        EXPECT_EQ(name_of(track->Next), expected.next) << expected.track;
        // The end code is compared only where a neighbour exists; the zeros in the "(none)" rows
        // are fillers.
        if (track->Prev != nullptr) {
            EXPECT_EQ(track->PrevEnd, expected.prev_end) << expected.track;
        }
        if (track->Next != nullptr) {
            EXPECT_EQ(track->NextEnd, expected.next_end) << expected.track;
        }
    }
    // Both routes of the switch are stored and it is back in position 0.
    const TSwitchExtension &ext = *s->SwitchExtension;
    EXPECT_EQ(ext.State, 0);
    EXPECT_EQ(ext.PrevTracks[0], a);
    EXPECT_EQ(ext.PrevTracks[1], a);
    EXPECT_EQ(ext.NextTracks[0], b);
    EXPECT_EQ(ext.NextTracks[1], c);
    EXPECT_EQ(ext.NextEnds[1], 0);
    // The crossing keeps its end 0 on route 0.
    EXPECT_EQ(x->SwitchExtension->PrevTracks[0], r);
    // r runs from z -50 to -10, so it is r's end, code 1, that touches the crossing.
    EXPECT_EQ(x->SwitchExtension->PrevEnds[0], 1);
    EXPECT_EQ(x->SwitchExtension->State, 0);
}

TEST_F(TrackNetwork, SinkConnectedOnlyAtItsEndKeepsNoVehicle) {
    build();
    EXPECT_NE(sink->Category & track_category::vehicle_sink, 0);
    EXPECT_EQ(e->Category & track_category::vehicle_sink, 0);
    vehicle_stand_in vehicle;
    // Set to a real track first, so that the null checked below shows AddVehicle cleared it. The
    // call reports success even though the sink's list stays empty.
    vehicle.CurrentTrack = e;
    EXPECT_TRUE(sink->AddVehicle(&vehicle));
    EXPECT_TRUE(sink->TrackVehicles.empty());
    EXPECT_EQ(vehicle.CurrentTrack, nullptr);
}

// Walks off a track's end as an axle does, the distance positive along a
// track's own direction: each track met, with "+" when it is travelled from
// its start to its end and "-" the other way.
std::vector<std::string> walk(TTrack *from, int end, int steps) {
    std::vector<std::string> names;
    // The sign has to agree with the end being left: positive for an end, negative for a start.
    // Only the sign matters here, so the length is 1.
    double distance = end > 0 ? 1.0 : -1.0;
    TTrack *track = from;
    for (int i = 0; i < steps && track != nullptr; ++i) {
        // Takes the distance by reference and flips its sign where two like ends meet. From e's
        // start, -1 becomes +1 on a, which is recorded as "a+".
        track = track->Neighbour(end, distance);
        if (track == nullptr) {
            break;
        }
        names.push_back(track->name + (distance > 0.0 ? "+" : "-"));
        // The new sign picks the end to leave by next, since a positive distance runs towards the
        // track's end. Without this a reversed track would be left by the end just entered.
        end = distance > 0.0 ? 1 : 0;
    }
    return names;
}

TEST_F(TrackNetwork, WalkAcrossTheSwitchFollowsItsPosition) {
    build();
    EXPECT_EQ(walk(e, 1, 6), (std::vector<std::string>{"*sink-"}));
    EXPECT_EQ(walk(e, 0, 6), (std::vector<std::string>{"a+", "s+", "b+"}));
    EXPECT_EQ(walk(b, 0, 6), (std::vector<std::string>{"s-", "a-", "e+", "*sink-"}));
    s->SwitchToPosition(1, -1.0f, -1.0f);
    // walk() keeps a distance of its own, so this one changes only through the direct Neighbour
    // call below, an end to start join that has to leave it at 5.
    double distance = 5.0;
    EXPECT_EQ(a->Neighbour(1, distance), s);
    EXPECT_EQ(walk(a, 1, 6), (std::vector<std::string>{"s+", "c+"}));
    EXPECT_EQ(walk(c, 0, 6), (std::vector<std::string>{"s-", "a-", "e+", "*sink-"}));
    EXPECT_DOUBLE_EQ(distance, 5.0);
}

// One distance is carried through all the calls, so each expected sign depends on the one before:
// 2, 2, -2, 2, -2. The dead end at b returns null and leaves it at -2.
TEST_F(TrackNetwork, EndToEndTurnsTheDirectionAndEndToStartKeepsIt) {
    build();
    double distance = 2.0;
    EXPECT_EQ(a->Neighbour(1, distance), s);
    EXPECT_DOUBLE_EQ(distance, 2.0);
    EXPECT_EQ(s->Neighbour(0, distance), a);
    EXPECT_DOUBLE_EQ(distance, 2.0);
    EXPECT_EQ(e->Neighbour(1, distance), sink);
    EXPECT_DOUBLE_EQ(distance, -2.0);
    EXPECT_EQ(sink->Neighbour(1, distance), e);
    EXPECT_DOUBLE_EQ(distance, 2.0);
    EXPECT_EQ(a->Neighbour(0, distance), e);
    EXPECT_DOUBLE_EQ(distance, -2.0);
    EXPECT_EQ(b->Neighbour(1, distance), nullptr);
    EXPECT_DOUBLE_EQ(distance, -2.0);
}

TEST_F(TrackNetworkTest, EndsJoinWithinTwoCentimetresOnEveryAxis) {
    const glm::dvec3 offsets[] = {{0.015, 0, 0}, {0, 0.015, 0}, {0, 0, 0.015}, {0.025, 0, 0}, {0, 0.025, 0},
                                  {0, 0, -0.025}};
    int n = 0;
    for (const glm::dvec3 &offset : offsets) {
        // Each pair gets its own base 100 m from the last, so earlier pairs, still registered when
        // first_init() runs again, cannot join the new one.
        const glm::dvec3 base(100.0 * ++n, 0.0, 0.0);
        TTrack *first = straight("p" + std::to_string(n), base, base + glm::dvec3(0, 0, 50));
        TTrack *second = straight("q" + std::to_string(n), base + glm::dvec3(0, 0, 50) + offset,
                                  base + glm::dvec3(0, 0, 90));
        track_registry.first_init();
        // Each offset has a single nonzero component, so the absolute sum is its size: 0.015 is
        // within 0.02 and joins, while -0.025 counts as 0.025 and does not.
        const bool near = std::fabs(offset.x + offset.y + offset.z) < 0.02;
        EXPECT_EQ(first->Next == second, near) << offset.x << ' ' << offset.y << ' ' << offset.z;
        EXPECT_EQ(second->Prev == first, near);
    }
}

// Both later tracks start at base's end. The one placed last takes it, and older is left without a
// neighbour because that end is no longer free.
TEST_F(TrackNetworkTest, LastTrackReadJoinsFirstWhereSeveralEndsMeet) {
    TTrack *base = straight("base", {0, 0, 0}, {0, 0, 50});
    TTrack *older = straight("older", {0, 0, 50}, {0, 0, 90});
    TTrack *newer = straight("newer", {0, 0, 50}, {5, 0, 90});
    track_registry.first_init();
    EXPECT_EQ(base->Next, newer);
    EXPECT_EQ(newer->Prev, base);
    EXPECT_EQ(older->Prev, nullptr);
}

TEST_F(TrackNetworkTest, TransitionMarkGoesToTheEndMeetingADifferentStart) {
    TTrack *wide = straight("wide", {0, 0, 0}, {0, 0, 50});
    TTrack *narrow = straight("narrow", {0, 0, 50}, {0, 0, 90});
    narrow->TrackWidth = 1.0f;
    // Its width also differs from narrow's, 1.5 against 1.0, so the missing mark on narrow comes
    // from hidden being invisible and not from equal widths.
    TTrack *hidden = straight("hidden", {0, 0, 90}, {0, 0, 120});
    hidden->visible = false;
    hidden->TrackWidth = 1.5f;
    track_registry.first_init();
    EXPECT_EQ(wide->GeometryFlags & 2, 2);
    EXPECT_EQ(narrow->GeometryFlags & 2, 0);
    EXPECT_EQ(hidden->GeometryFlags & 2, 0);
}

TEST_F(TrackNetworkTest, TurntableWithoutItsModelJoinsNothing) {
    // Made without turntable_at(), which would also register a model instance of the same name.
    // The ends coincide exactly at z 20, so distance cannot be what keeps the two apart.
    auto table = new_track("lonely", track_kind::turntable);
    table->Segment->SetStraightShape({0, 0, 0}, {0, 0, 20}, 10.0, 0.0, 0.0);
    TTrack *lonely = place(std::move(table));
    TTrack *beyond = straight("beyond", {0, 0, 20}, {0, 0, 60});
    track_registry.first_init();
    EXPECT_EQ(lonely->Next, nullptr);
    EXPECT_EQ(beyond->Prev, nullptr);
}

// A plain track answers 0 or 1, and -1 for no match. Tracks with routes answer 2 + 2 * route +
// end, so route 1's end gives 2 + 2 + 1 = 5. The start shared by both switch routes answers for
// route 0.
TEST_F(TrackNetworkTest, MatchFreeEndCodesByKind) {
    TTrack *plain = straight("plain", {0, 0, 0}, {0, 0, 50});
    TTrack *points = switch_at("points", {100, 0, 0}, {100, 0, 30}, {103, 0, 30});
    TTrack *cross = crossing_at("cross", {200, 0, 0}, 10.0);
    EXPECT_EQ(plain->MatchFreeEnd({0, 0, 0}), 0);
    EXPECT_EQ(plain->MatchFreeEnd({0, 0, 50}), 1);
    EXPECT_EQ(plain->MatchFreeEnd({0, 0, 25}), -1);
    EXPECT_EQ(points->MatchFreeEnd({100, 0, 0}), 2);
    EXPECT_EQ(points->MatchFreeEnd({100, 0, 30}), 3);
    EXPECT_EQ(points->MatchFreeEnd({103, 0, 30}), 5);
    // The codes name fixed routes, not the current position. Asking about route 0's end while
    // route 1 is set still gives 3, and the query must leave State and Segment on route 1.
    points->SwitchToPosition(1, -1.0f, -1.0f);
    EXPECT_EQ(points->MatchFreeEnd({100, 0, 30}), 3);
    EXPECT_EQ(points->SwitchExtension->State, 1);
    EXPECT_EQ(points->Segment, points->SwitchExtension->Segments[1]);
    EXPECT_EQ(cross->MatchFreeEnd({200, 0, -10}), 2);
    EXPECT_EQ(cross->MatchFreeEnd({200, 0, 10}), 3);
    EXPECT_EQ(cross->MatchFreeEnd({190, 0, 0}), 4);
    EXPECT_EQ(cross->MatchFreeEnd({210, 0, 0}), 5);
    // An end that already has a neighbour is not free, so the point that gave 1 above now gives
    // -1.
    plain->Next = points;
    EXPECT_EQ(plain->MatchFreeEnd({0, 0, 50}), -1);
}

TEST_F(TrackNetworkTest, StoreRouteConnectionsNeedsAnExtension) {
    TTrack *plain = straight("plain", {0, 0, 0}, {0, 0, 50});
    EXPECT_FALSE(plain->StoreRouteConnections(0));
    EXPECT_TRUE(logged("Cannot set connections"));
}

// The route is signed: its size less one is the index into Segments, and 0 means no route. With
// four ends, choice 2 from entry 1 gives -6, that is Segments[5].
struct crossing_route_case {
    int end_count;
    int choice;
    int entry;
    int route;
};

TEST_F(TrackNetworkTest, CrossingRoutesFollowTheirTable) {
    TTrack *cross = crossing_at("cross", {0, 0, 0}, 10.0);
    const crossing_route_case cases[] = {
        {4, 1, 0, 5}, {4, 1, 3, 6}, {4, 2, 1, -6}, {4, 2, 2, -3}, {4, 3, 0, 1}, {4, 3, 3, -2},
        {3, 1, 1, 3}, {3, 2, 2, -3}, {3, 3, 3, 1}, {4, 0, 0, 0},  {4, 4, 0, 0},  {4, 1, 4, 0},
    };
    for (const crossing_route_case &c : cases) {
        cross->SwitchExtension->EndCount = c.end_count;
        // Set afresh for each case, so that a refused choice or entry can be seen to leave Segment
        // as it was.
        cross->Segment = cross->SwitchExtension->Segments[1];
        EXPECT_EQ(cross->SelectCrossingRoute(c.entry, c.choice), c.route)
            << c.end_count << " ends, choice " << c.choice << " entry " << c.entry;
        const auto &expected = c.route == 0 ? cross->SwitchExtension->Segments[1]
                                            : cross->SwitchExtension->Segments[std::abs(c.route) - 1];
        EXPECT_EQ(cross->Segment, expected);
    }
}

TEST_F(TrackNetworkTest, CrossingNeighbourIsTheTrackAtTheEndItsRouteReaches) {
    TTrack *cross = crossing_at("cross", {0, 0, 0}, 10.0);
    TTrack *south = straight("south", {0, 0, -50}, {0, 0, -10});
    TTrack *north = straight("north", {0, 0, 10}, {0, 0, 50});
    TTrack *west = straight("west", {-10, 0, 0}, {-50, 0, 0});
    TTrack *east = straight("east", {50, 0, 0}, {10, 0, 0});
    for (TTrack *road : {south, north, west, east}) {
        // straight() does not make roads, while the crossing is one, so the category is changed
        // before first_init() makes the joins.
        road->Category = track_category::road;
    }
    track_registry.first_init();
    double distance = 3.0;
    // A positive route leaves by its end and a negative one by its start. Route 2 ends at east's
    // end, so the distance turns to -3; route -1 starts at south's end, so it keeps its sign.
    EXPECT_EQ(cross->Neighbour(3, distance), west);
    EXPECT_DOUBLE_EQ(distance, 3.0);
    EXPECT_EQ(cross->Neighbour(1, distance), north);
    EXPECT_DOUBLE_EQ(distance, 3.0);
    EXPECT_EQ(cross->Neighbour(-1, distance), south);
    EXPECT_DOUBLE_EQ(distance, 3.0);
    EXPECT_EQ(cross->Neighbour(2, distance), east);
    EXPECT_DOUBLE_EQ(distance, -3.0);
    EXPECT_EQ(cross->Neighbour(0, distance), nullptr);
    EXPECT_EQ(cross->Neighbour(7, distance), nullptr);
    // A crossing met from a road is handed back as it is, for the route choice.
    distance = 3.0;
    EXPECT_EQ(south->Neighbour(1, distance), cross);
    EXPECT_DOUBLE_EQ(distance, 3.0);
}

TEST_F(TrackNetworkTest, RailEndGetsABlockedStraightBeyondIt) {
    TTrack *last = straight("last", {0, 0, 0}, {0, 0, 50});
    track_registry.first_init();
    TTrack *aux = last->CreateHelperTrack(1);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(aux->name, "auto_null");
    EXPECT_EQ(track_registry.find("auto_null"), aux);
    EXPECT_EQ(aux->Category, track_category::rail | track_category::auxiliary);
    EXPECT_FALSE(aux->visible);
    EXPECT_DOUBLE_EQ(aux->VelocityLimit(), 0.0);
    EXPECT_EQ(last->Next, aux);
    EXPECT_EQ(aux->Prev, last);
    // The helper runs from last's end at z 50 to z 500, which puts its centre at (50 + 500) / 2 =
    // 275. Roll2 is held in radians: 70 degrees is about 1.22.
    EXPECT_NEAR(aux->Segment->Point2.z, 500.0, 1e-9);
    EXPECT_NEAR(aux->Segment->Roll2, 70.0 / 57.29577951308232, 1e-6);
    EXPECT_NEAR(aux->area.centre.z, 275.0, 1e-9);
    // The helper also has to be listed in the grid cell that its centre falls in, not just be
    // known to the registry.
    const scene::region_cell &cell = grid->section_for(aux->area.centre).cell_for(aux->area.centre);
    EXPECT_NE(std::find(cell.tracks.begin(), cell.tracks.end(), aux), cell.tracks.end());
    EXPECT_EQ(last->CreateHelperTrack(2), nullptr);
}

TEST_F(TrackNetworkTest, RoadEndGetsAReturnLoop) {
    auto road = new_track("lane", track_kind::normal, track_category::road);
    road->Segment->SetStraightShape({0, 0, 0}, {0, 0, 50}, 10.0, 0.0, 0.0);
    TTrack *lane = place(std::move(road));
    TTrack *out = lane->CreateHelperTrack(1);
    ASSERT_NE(out, nullptr);
    TTrack *back = track_registry.find("lane:loopfinish");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(out->name, "lane:loopstart");
    EXPECT_EQ(lane->Next, out);
    EXPECT_EQ(out->Next, back);
    EXPECT_EQ(back->Next, out);
    EXPECT_EQ(back->Prev, lane);
    EXPECT_EQ(back->PrevEnd, 1);
    EXPECT_DOUBLE_EQ(out->TrackVelocity, 20.0);
    // Both pieces start at the lane's end and finish 40 m beyond it. They meet end to end there,
    // which turns the direction and brings a walk back onto the lane.
    EXPECT_NEAR(glm::length(out->Segment->Point2 - glm::dvec3(0, 0, 90)), 0.0, 1e-9);
    EXPECT_NEAR(glm::length(back->Segment->Point2 - glm::dvec3(0, 0, 90)), 0.0, 1e-9);
    // Walking out along the first piece comes back along the second onto the lane.
    EXPECT_EQ(walk(lane, 1, 3), (std::vector<std::string>{"lane:loopstart+", "lane:loopfinish-", "lane-"}));
}

TEST_F(TrackNetworkTest, SwitchRouteOneEndGetsItsOwnAuxiliaryTrack) {
    TTrack *points = switch_at("points", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
    track_registry.first_init();
    points->SwitchToPosition(1, -1.0f, -1.0f);
    // Code 3 is the end of route 1, without the extra 2 that MatchFreeEnd adds. As route 1 is the
    // current one, Next has to show the new track too, while route 0's slot stays empty.
    TTrack *aux = points->CreateHelperTrack(3);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(points->SwitchExtension->NextTracks[1], aux);
    EXPECT_EQ(points->SwitchExtension->NextTracks[0], nullptr);
    EXPECT_EQ(points->SwitchExtension->State, 1);
    EXPECT_EQ(points->Next, aux);
}

TEST_F(TrackNetworkTest, FirstInitGivesEveryCircuitACellAndTheDefaultProfile) {
    TTrack *one = straight("one", {0, 0, 0}, {0, 0, 50});
    one->Isolated = TIsolated::FindOrCreate("ic1");
    auto cell = std::make_unique<TMemCell>(scene::node_header{0.0, -1.0, "ic2", "memcell"});
    // The raw pointer is taken before the registry receives ownership. It lets the test tell that
    // ic2 is tied to this existing cell, whereas ic1, which has none, gets a new one.
    TMemCell *scenario_cell = cell.get();
    memcell_registry.add(std::move(cell), "ic2");
    TIsolated::FindOrCreate("ic2");
    track_registry.first_init();
    TMemCell *made = memcell_registry.find("ic1");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->Exported);
    EXPECT_EQ(TIsolated::FindOrCreate("ic1")->CircuitCell, made);
    EXPECT_EQ(TIsolated::FindOrCreate("ic2")->CircuitCell, scenario_cell);
    EXPECT_TRUE(scenario_cell->Exported);
    EXPECT_FALSE(rail_profile_store::at(0).empty());
}

} // namespace
} // namespace vk38::test
