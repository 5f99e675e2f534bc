/*
 * Checks how switches and turntables move after a position command and what the move does to
 * neighbours, vehicles and events. A command changes the route or the links at once and enters the
 * track into its region cell's animation chain; drawn frames then step that chain, moving blades
 * towards a target or turning the table with its model. The frame stamp, the event queue and the
 * list of launches are shared state. Named events have to be added before first_init, and the
 * cell's geometry has to count as built before a command is animated.
 */
#include "tests/track/track_network_support.h"

#include <gtest/gtest.h>

namespace vk38::test {
namespace {

class SwitchMotion : public TrackNetworkTest {
protected:
    // A switch whose cell is drawn: its geometry counts as built, so changes animate.
    TTrack *drawn_switch() {
        TTrack *points = switch_at("points", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
        track_registry.first_init();
        cell_of(*points).geometry_built = true;
        return points;
    }
};

struct blade_sample {
    int after_ms;
    float offset;
    float blade1;
    float blade2;
    bool chained;
};

TEST_F(SwitchMotion, BladesMoveOverTheFramesAfterASwitchCommand) {
    TTrack *points = drawn_switch();
    TSwitchExtension &ext = *points->SwitchExtension;
    scene::region_cell &cell = cell_of(*points);
    ASSERT_TRUE(points->SwitchToPosition(1, -1.0f, -1.0f));
    // The route changes at once; the blades follow.
    EXPECT_EQ(points->Segment, ext.Segments[1]);
    EXPECT_FLOAT_EQ(ext.BladeTarget, 0.15f);
    EXPECT_FLOAT_EQ(ext.BladeOffset, -0.05f);
    EXPECT_EQ(cell.animation_chain, points);
    // At the default speed of 0.1 per second a 500 ms frame adds 0.05, so the way from -0.05 to
    // 0.15 takes four frames. The first blade stops at 0.1 while the second follows the offset to
    // 0.15. The frame that reaches the target also takes the switch out of the chain.
    const blade_sample samples[] = {
        {500, 0.0f, 0.0f, 0.0f, true},
        {500, 0.05f, 0.05f, 0.05f, true},
        {500, 0.1f, 0.1f, 0.1f, true},
        {500, 0.15f, 0.1f, 0.15f, false},
    };
    for (const blade_sample &sample : samples) {
        draw_frame(cell, sample.after_ms);
        EXPECT_NEAR(ext.BladeOffset, sample.offset, 1e-6);
        EXPECT_NEAR(ext.BladeOffset1, sample.blade1, 1e-6);
        EXPECT_NEAR(ext.BladeOffset2, sample.blade2, 1e-6);
        EXPECT_EQ(cell.animation_chain == points, sample.chained) << sample.offset;
    }
    // Back to position 0 at a faster speed and a smaller overtravel.
    points->SwitchToPosition(0, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(ext.BladeSpeed, 0.5f);
    EXPECT_FLOAT_EQ(ext.BladeTarget, -0.02f);
    // 0.5 per second over 200 ms is 0.1, so 0.15 becomes 0.05. The next frame would reach -0.05
    // but is held at the target of -0.02.
    draw_frame(cell, 200);
    EXPECT_NEAR(ext.BladeOffset, 0.05f, 1e-6);
    draw_frame(cell, 200);
    EXPECT_NEAR(ext.BladeOffset, -0.02f, 1e-6);
    EXPECT_EQ(cell.animation_chain, nullptr);
}

TEST_F(SwitchMotion, PausedBladesStayInTheChain) {
    TTrack *points = drawn_switch();
    scene::region_cell &cell = cell_of(*points);
    points->SwitchToPosition(1, -1.0f, -1.0f);
    run_fake_frame(1000, true);
    // The fresh stamp makes this a new step, so the blades stand still because of the pause and
    // not because the step is a repeat.
    cell.step_animations(++frame_stamp);
    EXPECT_FLOAT_EQ(points->SwitchExtension->BladeOffset, -0.05f);
    EXPECT_EQ(cell.animation_chain, points);
}

TEST_F(SwitchMotion, TwoMovingSwitchesShareTheCellChain) {
    TTrack *first = switch_at("first", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
    TTrack *second = switch_at("second", {0, 0, 40}, {0, 0, 70}, {3, 0, 70});
    ASSERT_EQ(first->SwitchExtension->ExtensionCell, second->SwitchExtension->ExtensionCell);
    scene::region_cell &cell = cell_of(*first);
    cell.geometry_built = true;
    first->SwitchToPosition(1, -1.0f, -1.0f);
    second->SwitchToPosition(1, 0.2f, -1.0f);
    // A switch already in the chain must not be linked a second time; the checks below find two
    // entries and then the end.
    first->SwitchToPosition(1, -1.0f, -1.0f);
    EXPECT_EQ(cell.animation_chain, first);
    EXPECT_EQ(first->SwitchExtension->ChainNext, second);
    EXPECT_EQ(second->SwitchExtension->ChainNext, nullptr);
    // Both start at -0.05. In one second the second switch gains 0.2 and arrives at 0.15, while
    // the first gains 0.1 and stands at 0.05.
    draw_frame(cell, 1000);
    // The faster one has arrived and left; the other is still on its way.
    EXPECT_EQ(cell.animation_chain, first);
    EXPECT_EQ(first->SwitchExtension->ChainNext, nullptr);
    EXPECT_NEAR(second->SwitchExtension->BladeOffset, 0.15f, 1e-6);
    EXPECT_NEAR(first->SwitchExtension->BladeOffset, 0.05f, 1e-6);
    // One step per frame stamp, however often the cell is drawn.
    cell.step_animations(frame_stamp);
    EXPECT_NEAR(first->SwitchExtension->BladeOffset, 0.05f, 1e-6);
}

TEST_F(SwitchMotion, ForcedSwitchRunsTheEventOfThePositionOnce) {
    TTrack *points = switch_at("points", {0, 0, 0}, {0, 0, 30}, {3, 0, 30});
    recording_event *plus = nullptr;
    recording_event *minus = nullptr;
    // first_init finds the events by the track's name with :forced+ or :forced- added, so both
    // have to be in the table before it runs.
    for (auto [name, slot] : {std::pair{"points:forced+", &plus}, std::pair{"points:forced-", &minus}}) {
        auto event = std::make_unique<recording_event>(name, 0);
        *slot = event.get();
        Events.add_event(std::move(event));
    }
    track_registry.first_init();
    EXPECT_EQ(points->SwitchExtension->ForcedPlusEvent, plus);
    EXPECT_EQ(points->SwitchExtension->ForcedMinusEvent, minus);
    vehicle_stand_in vehicle;
    EXPECT_TRUE(points->ForcePosition(1, &vehicle));
    // The repeated call succeeds but adds no launch, so three calls leave two.
    EXPECT_TRUE(points->ForcePosition(1, &vehicle));
    EXPECT_EQ(points->SwitchExtension->State, 1);
    EXPECT_TRUE(points->ForcePosition(0, &vehicle));
    run_events();
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[0].name, "points:forced-");
    EXPECT_EQ(Launches[0].activator, &vehicle);
    EXPECT_EQ(Launches[1].name, "points:forced+");
    EXPECT_FALSE(straight("plain", {0, 0, 50}, {0, 0, 80})->SetSwitchEvents(plus, minus));
}

// A turntable at (500, 0, 100) along z, a track f beyond its end and a track g
// that its end meets once it has turned by 90 degrees.
class Turntable : public TrackNetworkTest {
protected:
    // The table reaches from z 90 to z 110, so f meets its far end at rest and g starts where that
    // end arrives after a quarter turn. g is closed with velocity 0 so that the test can see
    // joining open it.
    void build() {
        table = turntable_at("tt1", {500, 0, 100}, 10.0);
        f = straight("f", {500, 0, 110}, {500, 0, 160});
        g = straight("g", {510, 0, 100}, {560, 0, 100});
        g->TrackVelocity = 0.0;
        for (auto [name, slot] : {std::pair{"tt1:done", &done}, std::pair{"tt1:joined", &joined}}) {
            auto event = std::make_unique<recording_event>(name, 0);
            *slot = event.get();
            Events.add_event(std::move(event));
        }
        track_registry.first_init();
        cell_of(*table).geometry_built = true;
    }

    TTrack *table = nullptr, *f = nullptr, *g = nullptr;
    recording_event *done = nullptr, *joined = nullptr;
};

TEST_F(Turntable, TurnsWithItsModelCarryingItsVehiclesAndRejoins) {
    build();
    EXPECT_EQ(table->SwitchExtension->DoneEvent, done);
    EXPECT_EQ(turning(*table).CompletionEvent, done);
    EXPECT_EQ(table->Next, f);
    // Axle 0 5 m beyond the table's centre, axle 1 5 m before it.
    vehicle_stand_in vehicle;
    for (TAxleTracker &axle : vehicle.Axles) {
        axle.Init(table, &vehicle, 1);
    }
    // On the 20 m table, distances of 15 and 5 lie 5 m to either side of the centre, and their
    // difference is the axle spacing.
    vehicle.Axles[0].Distance = 15.0;
    vehicle.Axles[1].Distance = 5.0;
    vehicle.AxleSpacing = 10.0f;
    table->AddVehicle(&vehicle);

    ASSERT_TRUE(table->SwitchToPosition(1, -1.0f, -1.0f));
    EXPECT_EQ(table->Next, nullptr);
    EXPECT_EQ(f->Prev, nullptr);
    EXPECT_DOUBLE_EQ(table->TrackVelocity, 0.0);
    scene::region_cell &cell = cell_of(*table);
    EXPECT_EQ(cell.animation_chain, table);

    // The model's animation turns it; each drawn frame the track follows.
    turning(*table).Rotation.z = 45.0;
    draw_frame(cell, 100);
    // Sine and cosine are equal at 45 degrees, so one value of about 0.7071 serves x and z: the
    // end 10 m from the centre lands near (507.07, 107.07).
    const double s45 = std::sin(45.0 * 0.017453292);
    EXPECT_NEAR(table->Segment->Point2.x, 500.0 + 10.0 * s45, 1e-4);
    EXPECT_NEAR(table->Segment->Point2.z, 100.0 + 10.0 * s45, 1e-4);
    // The vehicle is moved a micrometre, so its pose follows the table.
    EXPECT_NEAR(vehicle.Axles[0].Location.x, 500.0 + 5.0 * s45, 1e-4);
    EXPECT_NEAR(vehicle.Axles[0].Location.z, 100.0 + 5.0 * s45, 1e-4);
    EXPECT_NEAR(vehicle.Direction.x, s45, 1e-6);
    const glm::dvec3 turned = vehicle.Axles[0].Location;
    draw_frame(cell, 100);
    EXPECT_EQ(vehicle.Axles[0].Location, turned) << "an unchanged angle moves nothing";

    turning(*table).Rotation.z = 90.0;
    // No frame is drawn after the angle is set to 90 degrees, so the command itself has to bring
    // the track to that angle before it looks for neighbours.
    ASSERT_TRUE(table->SwitchToPosition(0, -1.0f, -1.0f));
    EXPECT_NEAR(table->Segment->Point2.x, 510.0, 1e-4);
    EXPECT_NEAR(table->Segment->Point2.z, 100.0, 1e-4);
    EXPECT_EQ(table->Next, g);
    EXPECT_EQ(g->Prev, table);
    EXPECT_EQ(f->Prev, nullptr);
    EXPECT_DOUBLE_EQ(table->TrackVelocity, 6.0);
    EXPECT_DOUBLE_EQ(g->TrackVelocity, 6.0);
    run_events();
    // The done event was handed to the model as its completion event; the command to position 0
    // launches the joined event alone.
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].name, "tt1:joined");
    EXPECT_EQ(Launches[0].activator, nullptr);
    // It leaves the chain with the next step.
    draw_frame(cell, 100);
    EXPECT_EQ(cell.animation_chain, nullptr);
}

TEST_F(Turntable, StoppedAwayFromEveryEndStaysClosed) {
    build();
    table->SwitchToPosition(1, -1.0f, -1.0f);
    turning(*table).Rotation.z = 30.0;
    // At 30 degrees the far end lies near (505, 108.66), away from both f at (500, 110) and g at
    // (510, 100), so nothing is linked and the table stays barred.
    table->SwitchToPosition(0, -1.0f, -1.0f);
    EXPECT_EQ(table->Next, nullptr);
    EXPECT_EQ(table->Prev, nullptr);
    EXPECT_DOUBLE_EQ(table->TrackVelocity, 0.0);
    run_events();
    EXPECT_TRUE(Launches.empty());
}

TEST_F(Turntable, ModelOffsetMovesTheCentre) {
    build();
    table->SwitchToPosition(1, -1.0f, -1.0f);
    // The model's (x, y, z) offset is the track's (-x, z, y).
    turning(*table).Translation = glm::dvec3(2.0, 3.0, 0.5);
    draw_frame(cell_of(*table), 100);
    // Point1 rests at (500, 0, 90); the offset becomes (-2, 0.5, 3) and gives (498, 0.5, 93).
    EXPECT_NEAR(table->Segment->Point1.x, 498.0, 1e-4);
    EXPECT_NEAR(table->Segment->Point1.y, 0.5, 1e-4);
    EXPECT_NEAR(table->Segment->Point1.z, 93.0, 1e-4);
}

} // namespace
} // namespace vk38::test
