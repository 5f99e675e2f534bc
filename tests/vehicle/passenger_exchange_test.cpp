/*
 * Follows passengers from the sections of a carriage model to a stop at a station. The first tests
 * collect numbered sections, pair them with load sub-models and spread the load over their
 * children. The next step UpdateLoadExchange by hand after StartPassengerExchange has queued
 * amounts, with doors, speed and rates deciding what moves. The last let exchange_passengers
 * choose the amounts from the place in the timetable. Sections must be collected before loads are
 * built, and loads built before they are distributed.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include "ai/timetable.h"
#include "foundation/config.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "vehicle/station_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// The model takes ownership; the returned pointer serves for hanging children below the new part,
// and a null parent puts it at the top.
TSubModel *add_named(TModel3d &model, TSubModel *parent, const std::string &name) {
    auto sub = std::make_unique<TSubModel>();
    sub->name = name;
    sub->type = submodel_type::transform;
    return model.AddSubModel(parent, std::move(sub));
}

// A model holding the named sub-models, each with that many children.
std::unique_ptr<TModel3d> model_of(const std::vector<std::pair<std::string, int>> &parts) {
    // All parts hang under one body. Children are named corridor01_p0, corridor01_p1 and so on;
    // their number is what a load section can show.
    auto model = std::make_unique<TModel3d>();
    TSubModel *body = add_named(*model, nullptr, "body");
    for (const auto &[name, children] : parts) {
        TSubModel *part = add_named(*model, body, name);
        for (int i = 0; i < children; ++i) {
            add_named(*model, part, name + "_p" + std::to_string(i));
        }
    }
    return model;
}

std::vector<std::string> section_names(const TDynamicObject &v) {
    std::vector<std::string> names;
    for (const TSection &section : v.Sections) {
        names.push_back(section.SubModel->name);
    }
    return names;
}

std::vector<std::string> load_names(const TDynamicObject &v) {
    std::vector<std::string> names;
    for (const TSectionLoad &load : v.SectionLoads) {
        names.push_back(load.SubModel->name);
    }
    return names;
}

class PassengerSections : public TempDirTest {};

TEST_F(PassengerSections, NumberedSubModelsAreCollectedUpToTheFirstGap) {
    struct row {
        std::vector<std::string> present;
        std::vector<std::string> collected;
    };
    // Numbering may start at 00 or 01 and ends at the first missing number: 00 and 02 give 00
    // alone, and 02 alone gives nothing. Numbers have two digits, so corridor012 is not taken for
    // 12. The search ignores case, while the sub-model keeps its own spelling.
    const std::vector<row> rows{
        {{"corridor01", "corridor02"}, {"corridor01", "corridor02"}},
        {{"corridor00", "corridor02"}, {"corridor00"}},
        {{"corridor02"}, {}},
        {{"corridor00", "corridor01", "corridor02", "corridor03", "corridor04", "corridor05", "corridor06",
          "corridor07", "corridor08", "corridor09", "corridor10", "corridor11", "corridor012"},
         {"corridor00", "corridor01", "corridor02", "corridor03", "corridor04", "corridor05", "corridor06",
          "corridor07", "corridor08", "corridor09", "corridor10", "corridor11"}},
        {{"Corridor01"}, {"Corridor01"}},
    };
    for (const row &r : rows) {
        std::vector<std::pair<std::string, int>> parts;
        for (const std::string &name : r.present) {
            parts.emplace_back(name, 0);
        }
        auto model = model_of(parts);
        // A new vehicle per row, since CollectSections appends to Sections. It is declared after
        // the model and so goes first, while its section pointers are still valid.
        TDynamicObject v;
        EXPECT_EQ(v.CollectSections(model.get(), "corridor"), static_cast<int>(r.collected.size()));
        EXPECT_EQ(section_names(v), r.collected) << r.present.front();
        EXPECT_EQ(v.CollectSections(nullptr, "corridor"), 0);
    }
}

TEST_F(PassengerSections, HalfALoadFillsTheFirstTwoOfFourSectionsCompartmentsFirst) {
    auto interior = model_of({{"corridor01", 0}, {"corridor02", 0}, {"compartment01", 0}, {"compartment02", 0},
                              {"przedzial01", 0}});
    auto load = model_of({{"corridor01", 4}, {"corridor02", 4}, {"compartment01", 4}, {"compartment02", 4},
                          {"przedzial01", 0}});
    TDynamicObject v;
    v.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "pc1", 0);
    v.Physics->MaxLoad = 80.0f;
    v.Physics->LoadAmount = 40.0f;
    v.LoadModel = load.get();
    // Corridors are collected first, so Sections has another order than SectionLoads, where
    // compartments lead. przedzial01 ends up at index 4.
    for (const char *prefix : {"corridor", "compartment", "przedzial"}) {
        v.CollectSections(interior.get(), prefix);
    }
    v.BuildSectionLoads();
    ASSERT_EQ(v.SectionLoads.size(), 4u) << "a load sub-model without children shows nothing";
    EXPECT_EQ(v.Sections[4].LoadSubModel, load->FindSubModel("przedzial01"));
    const std::vector<std::string> order = load_names(v);
    // Sections of one kind are shuffled, so the test compares the 11 letters of compartment and
    // the 8 of corridor, not the numbers.
    EXPECT_EQ(order[0].substr(0, 11), "compartment");
    EXPECT_EQ(order[1].substr(0, 11), "compartment");
    EXPECT_EQ(order[2].substr(0, 8), "corridor");

    // Four sections of 4 children make 16. A load of 40 out of 80 is half, so 8 children are
    // shown, filling sections from the front.
    v.DistributeSectionLoads();
    const std::vector<int> shown{v.SectionLoads[0].ShownCount, v.SectionLoads[1].ShownCount,
                                 v.SectionLoads[2].ShownCount, v.SectionLoads[3].ShownCount};
    EXPECT_EQ(shown, (std::vector<int>{4, 4, 0, 0}));
    EXPECT_TRUE(v.SectionLoads[1].Visible);
    EXPECT_FALSE(v.SectionLoads[2].Visible);

    // A few passengers show one child, partly filling the first section.
    v.Physics->LoadAmount = 1.0f;
    // 1 / 80 of 16 children is 0.2, which is raised to one child instead of being rounded to none.
    v.DistributeSectionLoads();
    EXPECT_EQ(v.SectionLoads[0].ShownCount, 1);
    EXPECT_EQ(v.SectionLoads[1].ShownCount, 0);

    // No capacity, no load shown, and nothing divides by it.
    v.Physics->MaxLoad = 0.0f;
    v.DistributeSectionLoads();
    for (const TSectionLoad &section : v.SectionLoads) {
        EXPECT_EQ(section.ShownCount, 0);
        EXPECT_FALSE(section.Visible);
    }
}

TEST_F(PassengerSections, WithoutALoadModelThereAreNoLoadSections) {
    auto interior = model_of({{"corridor01", 2}});
    TDynamicObject v;
    v.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "pc1", 0);
    v.CollectSections(interior.get(), "corridor");
    // LoadModel was not set, so there is nothing to pair the section with, and
    // DistributeSectionLoads has to accept the empty list.
    v.BuildSectionLoads();
    EXPECT_TRUE(v.SectionLoads.empty());
    EXPECT_EQ(v.Sections[0].LoadSubModel, nullptr);
    v.DistributeSectionLoads();
    EXPECT_TRUE(v.SectionLoads.empty());
}

TEST_F(PassengerSections, TheShuffleGivesEveryOrderAlike) {
    auto interior = model_of({{"corridor01", 0}, {"corridor02", 0}, {"corridor03", 0}});
    auto load = model_of({{"corridor01", 1}, {"corridor02", 1}, {"corridor03", 1}});
    TDynamicObject v;
    v.LoadModel = load.get();
    v.CollectSections(interior.get(), "corridor");
    std::map<std::string, int> seen;
    constexpr int draws = 6000;
    for (int i = 0; i < draws; ++i) {
        v.BuildSectionLoads();
        std::string order;
        for (const std::string &name : load_names(v)) {
            order += name.back();
        }
        ++seen[order];
    }
    ASSERT_EQ(seen.size(), 6u) << "every permutation, the unchanged order too";
    for (const auto &[order, count] : seen) {
        // 6000 draws over 3! = 6 orders give 1000 each. The standard deviation is about 29, so 120
        // leaves roughly four of them as room for chance.
        EXPECT_NEAR(count, draws / 6, 120) << order;
    }
}

TEST_F(PassengerSections, LightsToggleCorridorsOnAndCompartmentsLitOrDim) {
    auto interior = model_of({{"cab1", 0}, {"corridor01", 0}, {"korytarz01", 0}});
    std::vector<std::pair<std::string, int>> compartments;
    for (int i = 1; i <= 40; ++i) {
        compartments.emplace_back("compartment" + std::string(i < 10 ? "0" : "") + std::to_string(i), 0);
    }
    auto coaches = model_of(compartments);
    TDynamicObject v;
    // Pushed by hand as section 0, so the collected ones follow: corridor01 at 1, korytarz01 at 2
    // and 40 compartments from 3, which makes 43.
    v.Sections.push_back(TSection{interior->FindSubModel("cab1"), nullptr, 0.0f});
    v.CollectSections(interior.get(), "corridor");
    v.CollectSections(interior.get(), "korytarz");
    v.CollectSections(coaches.get(), "compartment");
    ASSERT_EQ(v.Sections.size(), 43u);

    v.ToggleSectionLights();
    EXPECT_TRUE(v.SectionLightsOn);
    EXPECT_EQ(v.Sections[0].LightLevel, 0.0f) << "a cab gets no level";
    EXPECT_EQ(v.Sections[1].LightLevel, 0.75f);
    EXPECT_EQ(v.Sections[2].LightLevel, 0.75f);
    int dim = 0;
    for (std::size_t i = 3; i < v.Sections.size(); ++i) {
        const float level = v.Sections[i].LightLevel;
        EXPECT_TRUE(level == 0.75f || level == 0.15f) << level;
        dim += level == 0.15f ? 1 : 0;
    }
    // A quarter of 40 is 10. The choice is random, so the test asks just for a number between 1
    // and 19.
    EXPECT_GT(dim, 0);
    EXPECT_LT(dim, 20) << "about a quarter of the compartments stay dim";

    v.ToggleSectionLights();
    EXPECT_FALSE(v.SectionLightsOn);
    for (const TSection &section : v.Sections) {
        EXPECT_EQ(section.LightLevel, 0.0f);
    }
}

// An induction-motor unit with passengers on a straight track; its batteries
// are on so its doors work.
class PassengerExchange : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        t1 = straight("t1", {0, 0, 0}, {0, 0, 400});
        track_registry.first_init();
        unit = load("ei52-1", "ei52", t1, 200.0);
        ASSERT_NE(unit, nullptr);
        TVehiclePhysics &p = *unit->Physics;
        p.BatteryOn = true;
        p.SetLoad("passengers", 0.0f);
        p.LoadAmount = 100.0f;
    }

    void step(double seconds, double dt = 0.25) {
        // The small margin keeps rounding in the sum from adding a step: step(1.0) makes 4 calls
        // of 0.25 s.
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            unit->UpdateLoadExchange(dt);
        }
    }

    TTrack *t1 = nullptr;
    TDynamicObject *unit = nullptr;
};

TEST_F(PassengerExchange, OneBatchASecondOfStandingWithOpenDoorsUnloadingFirst) {
    TVehiclePhysics &p = *unit->Physics;
    // The arguments are 30 leaving, 25 boarding and the platform side, where 3 means both sides.
    unit->StartPassengerExchange(30, 25, 1);
    EXPECT_TRUE(p.LeftDoorsOpen) << "side 1 of a vehicle facing forward";
    EXPECT_FALSE(p.RightDoorsOpen);
    EXPECT_EQ(unit->ExchangeRateFactor, 1.0f);

    struct moment {
        double at_s;
        float load;
        int state;
    };
    // 12 leave a second, then 10 board a second: 100 - 30 + 25.
    const std::vector<moment> moments{{0.75, 100.0f, 0}, {1.0, 88.0f, 2}, {2.0, 76.0f, 2}, {3.0, 70.0f, 2},
                                      {4.0, 80.0f, 1}, {5.0, 90.0f, 1}, {6.0, 95.0f, 0}};
    // Nothing moves before a full second has passed, hence 100 at 0.75 s. The third batch takes
    // the 6 that remain of 30, and boarding waits for the next second, so 3.0 s still reports
    // state 2, unloading. State 1 is boarding, and the last 5 passengers end it with state 0.
    double now = 0.0;
    for (const moment &m : moments) {
        step(m.at_s - now);
        now = m.at_s;
        EXPECT_FLOAT_EQ(p.LoadAmount, m.load) << m.at_s << " s";
        EXPECT_EQ(p.LoadingState, m.state) << m.at_s << " s";
    }
    EXPECT_LT(unit->PendingUnload, 0.01f);
    EXPECT_LT(unit->PendingLoad, 0.01f);
    EXPECT_TRUE(p.LeftDoorsOpen) << "automatic closing is not the passengers' to do";
    step(5.0);
    EXPECT_FLOAT_EQ(p.LoadAmount, 95.0f);
}

TEST_F(PassengerExchange, ClosedDoorsHoldThePassengersBack) {
    TVehiclePhysics &p = *unit->Physics;
    p.OpenCtrl = 1; // "DriverCtrl"
    unit->StartPassengerExchange(10, 10, 3);
    EXPECT_FALSE(p.LeftDoorsOpen);
    EXPECT_FALSE(p.RightDoorsOpen);
    EXPECT_EQ(unit->PendingUnload, 10.0f) << "the amounts are queued all the same";
    EXPECT_EQ(unit->ExchangeRateFactor, 2.0f);
    step(5.0);
    EXPECT_FLOAT_EQ(p.LoadAmount, 100.0f);
    // The driver opens the right side: both sides at a platform move twice as fast.
    p.SetRightDoors(true, 0);
    step(1.0);
    // One open side is enough, and the factor stays 2 from the two platforms: 12 x 2 = 24 a
    // second, more than the 10 queued. Boarding has yet to start.
    EXPECT_FLOAT_EQ(p.LoadAmount, 90.0f) << "10 of 24 a second";
}

TEST_F(PassengerExchange, AVehicleFacingBackwardsOpensItsOtherSide) {
    // Side 1 means the left doors with Orientation 1; turned round, it means the right ones.
    unit->Orientation = 0;
    unit->StartPassengerExchange(1, 0, 1);
    EXPECT_FALSE(unit->Physics->LeftDoorsOpen);
    EXPECT_TRUE(unit->Physics->RightDoorsOpen);
}

TEST_F(PassengerExchange, LoadingStopsAtTheMaximumLoad) {
    TVehiclePhysics &p = *unit->Physics;
    p.LoadAmount = 170.0f;
    // There is room for 10, from 170 to 180, so the other 40 are dropped from the queue; if they
    // stayed, the exchange would not end and the state would not return to 0.
    unit->StartPassengerExchange(0, 50, 2);
    step(3.0);
    EXPECT_FLOAT_EQ(p.LoadAmount, 180.0f);
    EXPECT_LT(unit->PendingLoad, 0.01f) << "cut to the free space";
    EXPECT_EQ(p.LoadingState, 0);
}

TEST_F(PassengerExchange, MovingOffAbandonsTheRestAndPassengerDoorsClose) {
    TVehiclePhysics &p = *unit->Physics;
    p.CloseCtrl = 0; // "Passenger"
    unit->StartPassengerExchange(50, 0, 1);
    step(1.0);
    EXPECT_FLOAT_EQ(p.LoadAmount, 88.0f);
    p.SpeedKmh = 3.0;
    // A single step of 0.25 s, less than a batch, is enough: the 38 still queued are given up and,
    // with CloseCtrl 0, the doors close.
    step(0.25);
    EXPECT_EQ(unit->PendingUnload, 0.0f);
    EXPECT_FLOAT_EQ(p.LoadAmount, 88.0f);
    EXPECT_FALSE(p.LeftDoorsOpen);
    EXPECT_EQ(p.LoadingState, 0);
}

TEST_F(PassengerExchange, NoUnloadRateGivesUpTheUnloadingInsteadOfWaitingForever) {
    TVehiclePhysics &p = *unit->Physics;
    // At a rate of zero the queue of 20 would never empty, and boarding waits for unloading. So
    // the 20 stay aboard and the 10 still board: 100 + 10.
    p.UnLoadSpeed = 0.0f;
    unit->StartPassengerExchange(20, 10, 1);
    step(2.0);
    EXPECT_EQ(unit->PendingUnload, 0.0f);
    EXPECT_FLOAT_EQ(p.LoadAmount, 110.0f) << "boarding goes on";
}

TEST_F(PassengerExchange, TheLoadModelSinksAsTheLoadRises) {
    TVehiclePhysics &p = *unit->Physics;
    p.CargoOffset = 0.4f;
    p.LoadAmount = 45.0f;
    // The offset shrinks as the load grows: 0.4 x (1 - 45 / 180) = 0.3.
    unit->UpdateLoadLevel();
    EXPECT_FLOAT_EQ(unit->LoadLevelOffset, 0.3f);
    p.MaxLoad = 0.0f;
    unit->UpdateLoadLevel();
    EXPECT_FLOAT_EQ(unit->LoadLevelOffset, 0.4f) << "no capacity counts as empty";
}

// Three stations; the consist is the unit and a goods wagon behind it.
class StationStop : public PassengerExchange {
protected:
    void SetUp() override {
        PassengerExchange::SetUp();
        wagon = load("gk27-1", "gk27", t1, 200.0 - unit->Physics->L);
        ASSERT_NE(wagon, nullptr);
        wagon->Physics->SetLoad("coal", 20.0f);
        // CoupleTo makes the wagon the next vehicle without a scan. Its load is coal, so the
        // station tests can see that it is passed over.
        unit->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe);
        ASSERT_EQ(unit->NextVehicle(), wagon);
        timetable.StationTotal = 3;
        timetable.Rows[1].Station = "Lastowo";
        timetable.Rows[2].Station = "Brzezno";
        timetable.Rows[3].Station = "Kolin";
    }

    // The station must be set before the call. The amounts stay queued afterwards, since nothing
    // steps the vehicle here.
    double stop_at(int station, int sides = 1) {
        timetable.CurrentStation = station;
        return station_exchange::exchange_passengers(unit, timetable, sides);
    }

    TDynamicObject *wagon = nullptr;
    TTimetable timetable{"rt21"};
};

TEST_F(StationStop, FirstStationOnlyBoardsLastOnlyAlights) {
    const double first = stop_at(1);
    EXPECT_EQ(unit->PendingUnload, 0.0f);
    EXPECT_GT(unit->PendingLoad, 0.0f);
    // The bound is 180 x 0.15 x 2 x 2 = 108; the amount itself varies from call to call.
    EXPECT_LE(unit->PendingLoad, 180.0f * 0.15f * 2.0f * 2.0f) << "twice a normal stop's boarding";
    EXPECT_EQ(unit->PendingLoad, std::trunc(unit->PendingLoad)) << "whole passengers";
    EXPECT_DOUBLE_EQ(first, unit->PendingLoad / 10.0);
    EXPECT_EQ(wagon->PendingLoad, 0.0f) << "goods wagons take no part";

    // Nothing has boarded yet, so the queue from the first stop is cleared by hand before the
    // next.
    unit->PendingLoad = 0.0f;
    const double last = stop_at(3, 3);
    EXPECT_EQ(unit->PendingUnload, 100.0f) << "everyone leaves";
    EXPECT_EQ(unit->PendingLoad, 0.0f);
    EXPECT_DOUBLE_EQ(last, 100.0 / 12.0 * 0.5) << "platforms on both sides halve the time";
    EXPECT_TRUE(unit->Physics->LeftDoorsOpen);
    EXPECT_TRUE(unit->Physics->RightDoorsOpen);
}

TEST_F(StationStop, ARequestStopMovesHalfAsManyPassengers) {
    double normal = 0.0;
    double request = 0.0;
    constexpr int stops = 400;
    for (int i = 0; i < stops; ++i) {
        timetable.Rows[2].Station = "Brzezno";
        stop_at(2);
        normal += unit->PendingLoad;
        unit->PendingLoad = unit->PendingUnload = 0.0f;
        // The ending "po" marks a request stop. The name alone makes the difference, as both calls
        // use row 2.
        timetable.Rows[2].Station = "Brzezno po";
        stop_at(2);
        request += unit->PendingLoad;
        unit->PendingLoad = unit->PendingUnload = 0.0f;
    }
    // A normal stop averages 180 x 0.15 x 2 / 2 = 27 boarding and a request stop 13.5. Averages
    // over 400 stops are compared because one draw says little.
    EXPECT_NEAR(normal / stops, 180.0 * 0.15 * 2.0 / 2.0, 2.0);
    EXPECT_NEAR(request / stops, 180.0 * 0.15 / 2.0, 1.5);
}

TEST_F(StationStop, AVehicleWithoutRatesIsSkippedWithALogLine) {
    // A missing boarding rate alone rules the vehicle out, though its unloading rate is untouched.
    unit->Physics->LoadSpeed = 0.0f;
    EXPECT_EQ(stop_at(2), 0.0);
    EXPECT_EQ(unit->PendingLoad, 0.0f);
    EXPECT_EQ(unit->PendingUnload, 0.0f);
    EXPECT_TRUE(logged("ei52-1 has no passenger exchange rate"));
}

TEST_F(StationStop, ABoardingStopRunsThroughTheVehicleTableForItsTime) {
    TVehiclePhysics &p = *unit->Physics;
    p.CloseCtrl = 0;
    const double seconds = stop_at(2);
    // Worked out before the run, because the exchange empties both queues.
    const float expected = p.LoadAmount - unit->PendingUnload + unit->PendingLoad;
    ASSERT_GT(seconds, 0.0);
    // Batches go by whole seconds: at most one more second per phase.
    run(seconds + 2.5);
    // By division 13 passengers leaving at 12 a second take 1.08 s, but they need two whole
    // batches; the margin in the run covers that.
    EXPECT_LT(unit->PendingUnload + unit->PendingLoad, 0.01f);
    EXPECT_FLOAT_EQ(p.LoadAmount, expected);
    EXPECT_EQ(p.LoadingState, 0);
}

} // namespace
} // namespace vk38::test
