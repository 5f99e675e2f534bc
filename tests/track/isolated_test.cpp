/*
 * Checks how circuits count the axles on them and how tracks bind and queue their events. Tests
 * create events first, then tracks and circuits, and then let first_init or AssignEvents connect
 * them by name. Occupancy changes and vehicle movements have two visible results: messages,
 * collected in order in the messages list, and queued events, which appear in Launches once the
 * events have been run. Both lists grow until they are cleared, so expectations depend on
 * everything done since the last clearing.
 */
#include "tests/track/track_network_support.h"

#include <gtest/gtest.h>

namespace vk38::test {
namespace {

class Circuits : public TrackNetworkTest {
protected:
    void SetUp() override {
        TrackNetworkTest::SetUp();
        // With 0 here, circuit changes and vehicle movements send no messages, and most
        // expectations below would find an empty list.
        Global.multiplayer = 1;
    }

    recording_event *event(const std::string &name, double delay = 0.0) {
        auto made = std::make_unique<recording_event>(name, 0);
        made->delay = delay;
        // The pointer is taken before the move, which leaves made empty; Events owns the event
        // from then on.
        recording_event *raw = made.get();
        Events.add_event(std::move(made));
        return raw;
    }

    // Runs the queue and returns the names in launch order. Launches is emptied afterwards, so
    // each call reports only what came after the previous one; a test that needs the activators
    // has to read Launches directly.
    std::vector<std::string> launched(int seconds = 0) {
        run_events(seconds > 0 ? seconds : 1, seconds > 0 ? 1000 : 10);
        std::vector<std::string> names;
        for (const launch_record &launch : Launches) {
            names.push_back(launch.name);
        }
        Launches.clear();
        return names;
    }

    // Two circuits ic1 (a, s) and ic2 (b), their four events each, first initialised.
    void build() {
        // The events have to exist before first_init at the end, which looks them up by the
        // circuit's name plus a suffix.
        for (const char *circuit : {"ic1", "ic2"}) {
            for (const char *what : {":busy", ":free", ":inc", ":dec"}) {
                event(std::string(circuit) + what);
            }
        }
        a = straight("a", {0, 0, 0}, {0, 0, 100});
        s = switch_at("s", {0, 0, 100}, {0, 0, 130}, {3, 0, 130});
        b = straight("b", {0, 0, 130}, {0, 0, 200});
        ic1 = TIsolated::FindOrCreate("ic1");
        ic2 = TIsolated::FindOrCreate("ic2");
        a->Isolated = ic1;
        s->Isolated = ic1;
        b->Isolated = ic2;
        track_registry.first_init();
    }

    TTrack *a = nullptr, *s = nullptr, *b = nullptr;
    TIsolated *ic1 = nullptr, *ic2 = nullptr;
};

TEST_F(Circuits, BusyAndFreeAsAVehicleEntersAndLeaves) {
    build();
    vehicle_stand_in vehicle;
    // An event already queued is not queued again: each change gets its frame.
    const auto change = [&vehicle](TIsolated *circuit, int delta) {
        circuit->ChangeOccupancy(delta, &vehicle);
        run_events();
    };
    // The axle tracker's part, done by hand: two axles enter ic1 on a, then
    // both leave into ic2 on b.
    a->AddVehicle(&vehicle);
    change(ic1, 1);
    change(ic1, 1);
    // The first axle takes the count from 0 to 1 and launches busy, then inc; the second, from 1
    // to 2, launches only inc.
    EXPECT_EQ(launched(), (std::vector<std::string>{"ic1:busy", "ic1:inc", "ic1:inc"}));
    EXPECT_EQ(ic1->Occupancy, 2);
    EXPECT_DOUBLE_EQ(ic1->CircuitCell->Value2(), 1.0);
    a->RemoveVehicle(&vehicle);
    b->AddVehicle(&vehicle);
    // The axles cross one at a time, so for a while both circuits are occupied. ic1 goes 2, 1, 0
    // and launches free only at the last step, before that step's dec.
    change(ic2, 1);
    change(ic1, -1);
    change(ic2, 1);
    change(ic1, -1);
    EXPECT_EQ(launched(),
              (std::vector<std::string>{"ic2:busy", "ic2:inc", "ic1:dec", "ic2:inc", "ic1:free", "ic1:dec"}));
    EXPECT_EQ(ic1->Occupancy, 0);
    EXPECT_DOUBLE_EQ(ic1->CircuitCell->Value2(), 0.0);
    EXPECT_DOUBLE_EQ(ic2->CircuitCell->Value2(), 1.0);
    // Codes 8 and 9 tell of a track becoming occupied and empty, 11 and 10 the same of a circuit.
    // Four axle changes on two circuits give only three circuit messages after the first, because
    // steps between nonzero counts send none.
    const std::vector<name_message> expected = {
        {"a", 8}, {"ic1", 11}, {"a", 9}, {"b", 8}, {"ic2", 11}, {"ic1", 10},
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(b->TrackVehicles.size(), 1u);
    EXPECT_EQ(vehicle.CurrentTrack, b);
}

TEST_F(Circuits, WithoutMessagingNothingIsSentButTheEventsRun) {
    build();
    Global.multiplayer = 0;
    vehicle_stand_in vehicle;
    a->AddVehicle(&vehicle);
    // The two changes need no run between them: they queue four different events, so none is
    // dropped as already queued.
    ic1->ChangeOccupancy(1, &vehicle);
    ic1->ChangeOccupancy(-1, &vehicle);
    a->RemoveVehicle(&vehicle);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(launched(), (std::vector<std::string>{"ic1:busy", "ic1:inc", "ic1:free", "ic1:dec"}));
}

TEST_F(Circuits, LeavingAFreeCircuitCountsItOccupiedButReportsItFree) {
    build();
    // Nothing stops the count from going below zero. The busy event depends on leaving zero, so -1
    // launches it, while ReportState sends 11 only for a positive count.
    ic1->ChangeOccupancy(-1, nullptr);
    EXPECT_EQ(ic1->Occupancy, -1);
    EXPECT_EQ(launched(), (std::vector<std::string>{"ic1:busy", "ic1:dec"}));
    messages.clear();
    TIsolated::ReportState("ic1");
    // An unknown name is answered too, as free.
    TIsolated::ReportState("nowhere");
    EXPECT_EQ(messages, (std::vector<name_message>{{"ic1", 10}, {"nowhere", 10}}));
    // A change of 0 leaves -1 at -1 and 0 at 0; neither crosses between free and occupied, so no
    // event is queued.
    ic1->ChangeOccupancy(0, nullptr);
    EXPECT_EQ(ic1->Occupancy, -1);
    ic2->ChangeOccupancy(0, nullptr);
    EXPECT_TRUE(launched().empty()) << "no change on a free circuit, no transition on a busy one";
}

struct cell_case {
    double before;
    int delta;
    double after;
};

TEST_F(Circuits, CellValueTwoCarriesTheOccupiedBit) {
    build();
    // The value is cut to a whole number and its lowest bit set, the other bits staying: 513 is
    // odd already, 6.7 becomes 6 and then 7, and -3.5 becomes -3, which is odd. 1e300 is too large
    // for an integer and is limited to 9e15 before the bit is added.
    const cell_case cases[] = {{513.0, 1, 513.0}, {6.7, 1, 7.0}, {-3.5, 1, -3.0}, {1.0e300, 1, 9.0e15 + 1.0}};
    for (const cell_case &c : cases) {
        ic1->CircuitCell->ApplyValues(std::string(), 0.0, c.before, TMemCell::value2_part);
        ic1->ChangeOccupancy(c.delta, nullptr);
        EXPECT_DOUBLE_EQ(ic1->CircuitCell->Value2(), c.after) << c.before;
        // Brings the count back to 0, so that the next case is again a change from free to
        // occupied.
        ic1->ChangeOccupancy(-c.delta, nullptr);
    }
    ic1->CircuitCell->ApplyValues(std::string(), 0.0, 513.0, TMemCell::value2_part);
    // The count is set by hand so that the next change frees the circuit; 513 then loses only its
    // lowest bit and becomes 512.
    ic1->Occupancy = 1;
    ic1->ChangeOccupancy(-1, nullptr);
    EXPECT_DOUBLE_EQ(ic1->CircuitCell->Value2(), 512.0);
}

TEST_F(Circuits, ChangesReachTheEnclosingCircuitsAndALoopEnds) {
    build();
    TIsolated *station = TIsolated::FindOrCreate("station");
    // Both circuits share one parent, whose count is the sum of theirs: 1 + 1 = 2, then back to 0.
    ic1->ParentCircuit = station;
    ic2->ParentCircuit = station;
    ic1->ChangeOccupancy(1, nullptr);
    ic2->ChangeOccupancy(1, nullptr);
    EXPECT_EQ(station->Occupancy, 2);
    ic1->ChangeOccupancy(-1, nullptr);
    ic2->ChangeOccupancy(-1, nullptr);
    EXPECT_EQ(station->Occupancy, 0);
    // Made by mistake in the data: each circuit of the loop still counts once.
    station->ParentCircuit = ic1;
    // The change goes from ic1 to station and would come back to ic1; counts of 1 rather than 2
    // show that it stops there.
    ic1->ChangeOccupancy(1, nullptr);
    EXPECT_EQ(ic1->Occupancy, 1);
    EXPECT_EQ(station->Occupancy, 1);
}

TEST_F(Circuits, ReportAllGoesNewestFirstAndEndsWithNone) {
    // Asking for a name again returns the same circuit, so k1 appears once in the report.
    EXPECT_EQ(TIsolated::FindOrCreate("k1"), TIsolated::FindOrCreate("k1"));
    TIsolated::FindOrCreate("k2")->Occupancy = 2;
    TIsolated::FindOrCreate("k3")->Occupancy = -1;
    TIsolated::ReportAll();
    // k3 with -1 is reported free like k1 with 0; only the positive count of k2 gives 11. The
    // entry "none" closes the report.
    EXPECT_EQ(messages, (std::vector<name_message>{{"k3", 10}, {"k2", 11}, {"k1", 10}, {"none", 10}}));
}

TEST_F(Circuits, CircuitWithoutBusyOrFreeEventIsReportedByItsTracks) {
    build();
    TTrack *plain = straight("plain", {0, 0, 300}, {0, 0, 350});
    plain->Isolated = TIsolated::FindOrCreate("quiet");
    // Called by hand because build has already run first_init, before this circuit existed. It
    // finds no events named after "quiet".
    TIsolated::FindOrCreate("quiet")->AssignEvents();
    EXPECT_EQ(plain->ReportedCircuitName(), "quiet");
    // The circuit of a has its own busy and free events, so the track gives no name for it.
    EXPECT_EQ(a->ReportedCircuitName(), "");
    EXPECT_EQ(straight("none", {0, 0, 400}, {0, 0, 450})->ReportedCircuitName(), "");
}

TEST_F(Circuits, OccupiedTracksAreReportedWithTheirNames) {
    build();
    TTrack *unnamed = straight("", {0, 0, 300}, {0, 0, 350});
    vehicle_stand_in first, second;
    unnamed->AddVehicle(&first);
    b->AddVehicle(&second);
    EXPECT_EQ(messages, (std::vector<name_message>{{"", 8}, {"b", 8}}));
    messages.clear();
    Global.multiplayer = 0;
    // Unlike the message on entry, this report leaves out unnamed tracks, and it is sent even with
    // multiplayer at 0.
    track_registry.report_occupied();
    EXPECT_EQ(messages, (std::vector<name_message>{{"b", 8}}));
}

// These tests mostly lay a single track and do not call build, so they choose for themselves when
// events are bound.
class TrackEvents : public Circuits {};

TEST_F(TrackEvents, NamedEventsBindAndAMissingOneIsReportedOnce) {
    event("ev_enter");
    TTrack *plain = straight("t1", {0, 0, 0}, {0, 0, 50});
    plain->Events1.push_back({"ev_enter", nullptr});
    plain->Events2.push_back({"ev_missing", nullptr});
    Global.hidden_events = 0;
    track_registry.first_init();
    // One bound event is enough for this flag, although the other entry stays null.
    EXPECT_TRUE(plain->HasEvents);
    EXPECT_NE(plain->Events1[0].event, nullptr);
    EXPECT_EQ(plain->Events2[0].event, nullptr);
    int reports = 0;
    for (const std::string &line : recent_log_lines()) {
        // Adds 1 for each matching line, so a repeated report would be noticed as well.
        reports += line.find("Bad track: \"t1\" can't find assigned event \"ev_missing\"") != std::string::npos;
    }
    EXPECT_EQ(reports, 1);
}

TEST_F(TrackEvents, HiddenEventsJoinTheirListsAndAreWrittenBack) {
    event("t1:eventall0");
    event("t1:event2");
    TTrack *plain = straight("t1", {0, 0, 0}, {0, 0, 50});
    track_registry.first_init();
    ASSERT_EQ(plain->EventsAll0.size(), 1u);
    // An event found through its name alone leaves the entry's own name empty; writing the track
    // has to take the name from the event.
    EXPECT_EQ(plain->EventsAll0[0].name, "");
    EXPECT_EQ(plain->EventsAll0[0].event->name, "t1:eventall0");
    EXPECT_EQ(plain->Events2.size(), 1u);
    EXPECT_TRUE(plain->Events0.empty());
    EXPECT_TRUE(plain->HasEvents);
    EXPECT_NE(written(*plain).find("eventall0 t1:eventall0"), std::string::npos) << written(*plain);

    // At 2 the lookup by track name is off, so the existing event is not attached.
    Global.hidden_events = 2;
    TTrack *other = straight("t2", {0, 0, 100}, {0, 0, 150});
    event("t2:eventall0");
    other->AssignEvents();
    EXPECT_TRUE(other->EventsAll0.empty());
    EXPECT_FALSE(other->HasEvents);
}

TEST_F(TrackEvents, QueuedInListOrderAndByTheirOwnDelay) {
    event("quick", 0.0);
    event("early", -1.0);
    event("earlier", -2.0);
    TTrack *plain = straight("t1", {0, 0, 0}, {0, 0, 50});
    for (const char *name : {"early", "missing", "quick", "earlier"}) {
        plain->EventsAll1.push_back({name, nullptr});
    }
    track_registry.first_init();
    vehicle_stand_in vehicle;
    // Takes the entries whose delay is at or below the limit: -1 and -2 pass, 0 does not. The
    // missing event has a null pointer and is skipped.
    TTrack::QueueEventsByDelay(plain->EventsAll1, &vehicle, -1.0);
    EXPECT_EQ(launched(3), (std::vector<std::string>{"early", "earlier"}));
    TTrack::QueueEvents(plain->EventsAll1, &vehicle);
    run_events(3, 1000);
    ASSERT_EQ(Launches.size(), 3u);
    // "early" stands before "quick" in the list, but the delay of 0 launches first.
    EXPECT_EQ(Launches[0].name, "quick");
    EXPECT_EQ(Launches[0].activator, &vehicle);
}

TEST_F(TrackEvents, VehiclesLeaveFromEitherEndOrTheMiddle) {
    TTrack *plain = straight("t1", {0, 0, 0}, {0, 0, 50});
    vehicle_stand_in first("v1"), middle("v2"), last("v3"), stranger("v4");
    for (vehicle_stand_in *vehicle : {&first, &middle, &last}) {
        plain->AddVehicle(vehicle);
    }
    EXPECT_TRUE(plain->HasVehicle(&middle));
    // Vehicles not on the track are told apart by address.
    EXPECT_FALSE(plain->HasVehicle(&stranger));
    plain->StopVehiclesByRadio();
    plain->RefreshVehicleSounds();
    EXPECT_TRUE(plain->RemoveVehicle(&middle));
    EXPECT_FALSE(plain->RemoveVehicle(&stranger));
    EXPECT_TRUE(plain->RemoveVehicle(&last));
    EXPECT_EQ(plain->TrackVehicles.size(), 1u);
    EXPECT_EQ(plain->TrackVehicles.front(), &first);
    EXPECT_TRUE(plain->RemoveVehicle(&first));
    EXPECT_FALSE(plain->RemoveVehicle(&first));
    // The list is empty at every refused removal after the last vehicle left.
    EXPECT_EQ(messages, (std::vector<name_message>{{"t1", 8}, {"t1", 9}, {"t1", 9}}));
}

TEST_F(TrackEvents, EnteringVehicleWithAnOverheadBitGetsTheTrackValue) {
    TTrack *plain = straight("t1", {0, 0, 0}, {0, 0, 50});
    plain->OverheadValue = 0.0f;
    TAutoDriver driver;
    // The driver starts with bits 4 and 1 in the second mask. The first vehicle moves its bit 4
    // into mask 0, leaving 5 - 4 = 1 behind; the vehicle without a bit changes neither mask.
    driver.OverheadMasks[1] = 4 | 1;
    vehicle_stand_in with_bit, without_bit;
    with_bit.OverheadBit = 4;
    with_bit.ControllingDriver = &driver;
    without_bit.ControllingDriver = &driver;
    plain->AddVehicle(&with_bit);
    plain->AddVehicle(&without_bit);
    EXPECT_EQ(driver.OverheadMasks[0], 4u) << "a wire";
    EXPECT_EQ(driver.OverheadMasks[1], 1u) << "not to be used";
}

} // namespace
} // namespace vk38::test
