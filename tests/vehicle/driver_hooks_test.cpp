/*
 * Checks how loaded vehicles get their drivers and how they answer orders from outside. Loading
 * creates a driver, or none, from the scenario entry and the player's chosen vehicle name. The
 * radio stop goes through that driver, while remote faults act on the physics directly, and the
 * destination sign depends on files in the vehicle's folder. Global settings and the transcript
 * list are shared state, so the order of setting and loading matters.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include "app/transcript_log.h"
#include "foundation/config.h"
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

class DriverHooks : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        // The transcript list is global and the tests count its lines exactly, so it is emptied
        // both before and after a test.
        Transcripts.reset();
        t1 = straight("t1", {0, 0, 0}, {0, 0, 400});
        track_registry.first_init();
    }
    void TearDown() override {
        Transcripts.reset();
        VehicleRunTest::TearDown();
    }

    // A driver that records its commands, in the place of the vehicle's own.
    static recording_driver &record_commands(TDynamicObject &vehicle, bool ai) {
        auto driver = std::make_unique<recording_driver>();
        driver->Vehicle = &vehicle;
        driver->AIControlled = ai;
        // The reference is taken before the move empties the local pointer. The vehicle owns the
        // driver from then on, so the reference lasts until its Driver is replaced.
        recording_driver &raw = *driver;
        vehicle.Driver = std::move(driver);
        return raw;
    }

    TTrack *t1 = nullptr;
};

TEST_F(DriverHooks, TheScenarioDriverTypeDecidesTheDriver) {
    struct row {
        const char *entry;
        const char *name;
        bool has_driver;
        bool drives;
        bool ai;
    };
    // The name is compared while loading, so it must be set first: headdriver on ve30-2 gives
    // AIControlled false, the same entry on ve30-1 true.
    Global.human_ctrl_vehicle = "ve30-2";
    // A passenger has a driver object without the drives_consist flag, and an unknown entry such
    // as x is treated like nobody.
    const std::vector<row> rows{
        {"nobody", "ve30-1", false, false, false}, {"headdriver", "ve30-1", true, true, true},
        {"reardriver", "ve30-1", true, true, true}, {"passenger", "ve30-1", true, false, true},
        {"headdriver", "ve30-2", true, true, false}, {"passenger", "ve30-2", true, false, false},
        {"x", "ve30-1", false, false, false},
    };
    double distance = 380.0;
    for (const row &r : rows) {
        TDynamicObject *v = load(r.name, "ve30", t1, distance, r.entry);
        distance -= 30.0;
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->Driver != nullptr, r.has_driver) << r.entry << " " << r.name;
        if (r.has_driver) {
            EXPECT_EQ((v->Driver->DriveFlags & drive_flags::drives_consist) != 0, r.drives) << r.entry;
            EXPECT_EQ(v->Driver->AIControlled, r.ai) << r.entry << " " << r.name;
            EXPECT_EQ(v->Driver->Vehicle, v);
        }
        EXPECT_FALSE(v->PlayerWithoutEngine);
    }
}

TEST_F(DriverHooks, WithoutATrainNameTheHeadDriverPreparesTheConsistItself) {
    TDynamicObject *alone = load("ve30-1", "ve30", t1, 380.0, "headdriver", 5.0);
    // The train name rt21 is what keeps ActivatedCab at 0 here; the other vehicle has none and
    // gets 1 during load.
    TDynamicObject *train = load("ve30-2", "ve30", t1, 300.0, "headdriver", 5.0, "", false, "rt21");
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(alone->Physics->ActivatedCab, 1) << "its driver set the consist up";
    EXPECT_EQ(train->Physics->ActivatedCab, 0) << "waits for its timetable";
}

TEST_F(DriverHooks, ThePlayersVehicleWithoutEngineKeepsItsAI) {
    Global.human_ctrl_vehicle = "gk27-7";
    TDynamicObject *wagon = load("gk27-7", "gk27", t1, 200.0);
    ASSERT_NE(wagon, nullptr);
    // The engine kind has to change before CreateDriver, which decides on it: the name matches the
    // player's vehicle, yet without an engine the driver stays AI and PlayerWithoutEngine is set.
    wagon->Physics->EngineType = engine_kind::Dumb;
    ASSERT_NE(wagon->CreateDriver("1", true), nullptr);
    EXPECT_TRUE(wagon->Driver->AIControlled);
    EXPECT_TRUE(wagon->PlayerWithoutEngine);
}

TEST_F(DriverHooks, RadioStopBrakesOnlyWithTheRadioOn) {
    TDynamicObject *loco = load("ve30-1", "ve30", t1, 200.0);
    ASSERT_NE(loco, nullptr);
    ASSERT_TRUE(loco->Physics->RadioStop);
    loco->TriggerRadioStop();
    recording_driver &driver = record_commands(*loco, false);
    loco->TriggerRadioStop();
    EXPECT_TRUE(driver.commands.empty()) << "the radio is off";

    loco->Physics->RadioOn = true;
    loco->TriggerRadioStop();
    ASSERT_EQ(driver.commands.size(), 1u);
    EXPECT_EQ(driver.commands[0], (driver_command{"handle", "Emergency_brake", 1.0, 1.0, loco->Position, 10}));
    ASSERT_EQ(Transcripts.lines().size(), 1u) << "the user drives";
    EXPECT_EQ(Transcripts.lines()[0].text, "!! RADIO-STOP !!");

    driver.AIControlled = true;
    loco->TriggerRadioStop();
    // Neither list is cleared between the steps, so the counts are running totals: a second
    // command, but still the one caption from the user's turn.
    EXPECT_EQ(driver.commands.size(), 2u);
    EXPECT_EQ(Transcripts.lines().size(), 1u) << "no caption for an AI driver";

    loco->Physics->RadioStop = false;
    loco->TriggerRadioStop();
    EXPECT_EQ(driver.commands.size(), 2u) << "no radio-stop equipment";
}

TEST_F(DriverHooks, RemoteFaultsPutLimitsOutOfReachAndClearingRestoresThem) {
    TDynamicObject *loco = load("ve30-1", "ve30", t1, 200.0);
    ASSERT_NE(loco, nullptr);
    TVehiclePhysics &p = *loco->Physics;
    const int imin_lo = p.IminLo, imin_hi = p.IminHi, imax_lo = p.ImaxLo;
    const double mbf = p.MBF, tbf = p.TBF;
    // The faults show as negative MBF and TBF, which a starting value of zero could not reveal.
    ASSERT_GT(mbf, 0.0);
    ASSERT_GT(tbf, 0.0);
    p.AutoRelayOn = true;

    loco->SetRemoteFaults(16);
    // Bit 16 is set in both calls; applying it again would raise IminHi by 200000002. The bits add
    // up to the 26 checked below.
    loco->SetRemoteFaults(16 | 2 | 8);
    EXPECT_EQ(p.IminHi, imin_hi + 100000001) << "raised once only";
    EXPECT_EQ(p.ImaxLo, imax_lo + 100000001);
    EXPECT_EQ(p.IminLo, imin_lo + 100000001);
    EXPECT_FALSE(p.AutoRelayOn);
    EXPECT_LT(p.MBF, 0.0);
    EXPECT_LT(p.TBF, 0.0);
    EXPECT_EQ(p.RemoteFaults, 26);

    loco->SetRemoteFaults(0);
    EXPECT_EQ(p.IminLo, imin_lo);
    EXPECT_EQ(p.IminHi, imin_hi);
    EXPECT_EQ(p.ImaxLo, imax_lo);
    EXPECT_DOUBLE_EQ(p.MBF, mbf);
    EXPECT_DOUBLE_EQ(p.TBF, tbf);
    EXPECT_EQ(p.RemoteFaults, 0);
    // No fault is set any more, so a second restore would push the limit 100000001 below its
    // original value.
    loco->SetRemoteFaults(0);
    EXPECT_EQ(p.IminLo, imin_lo) << "clearing twice changes nothing";
}

TEST_F(DriverHooks, TheMainSwitchFaultOpensItAndKeepsItOpenUntilCleared) {
    TDynamicObject *loco = load("ve30-1", "ve30", t1, 200.0);
    ASSERT_NE(loco, nullptr);
    TVehiclePhysics &p = *loco->Physics;
    // Long enough since the last switching for the switch to close again.
    const auto close_main_switch = [&p] {
        p.MainSwitchTimer = 100.0;
        return p.SetMainSwitch(true, 0);
    };
    ASSERT_TRUE(close_main_switch());

    // 0x101 | 4 is 0x105, and its low byte is 0x05.
    loco->SetRemoteFaults(0x101 | 4);
    EXPECT_FALSE(p.MainSwitchClosed);
    EXPECT_TRUE(p.OverloadTripped);
    EXPECT_TRUE(p.RemoteFaultFlag);
    EXPECT_EQ(p.RemoteFaults, 5) << "the low byte is kept";
    close_main_switch();
    EXPECT_FALSE(p.MainSwitchClosed) << "blocked while the fault is set";
    EXPECT_FALSE(p.ResetOverloadRelay());

    loco->SetRemoteFaults(0);
    // The relay refused to reset while the fault was set, so the fault goes first, then the trip,
    // then the switch is closed.
    EXPECT_TRUE(p.ResetOverloadRelay());
    EXPECT_TRUE(close_main_switch());
    EXPECT_TRUE(p.MainSwitchClosed);
}

TEST_F(DriverHooks, TheDestinationSignIsTheFirstMaterialFoundOfTheTimetablesTexts) {
    namespace fs = std::filesystem;
    TDynamicObject *loco = load("ve30-1", "ve30", t1, 200.0);
    ASSERT_NE(loco, nullptr);
    const fs::path folder = dir / "dynamic" / "velmora" / "ve30";
    for (const char *name : {"nowhere.tga", "kolin.tga", "rt21@ve30.tga"}) {
        std::ofstream(folder / name, std::ios::binary) << "not read until drawn";
    }
    struct row {
        std::string destination;
        std::string second;
        std::string material;
    };
    // The second text with the vehicle type is tried first, then the destination, then nowhere.
    // Both rt21@ve30 and kolin exist for the first row, so the order decides; RT22 has no file, so
    // the second row falls back to kolin. Upper case in the texts still finds the lower-case
    // files.
    const std::vector<row> rows{
        {"Kolin", "RT21", "rt21@ve30"},
        {"Kolin", "RT22", "kolin"},
        {"Lastowo", "", "nowhere"},
        {"", "", "nowhere"},
    };
    for (const row &r : rows) {
        loco->SkinMaterials[3] = 0;
        loco->AssignDestination(r.destination, r.second);
        EXPECT_EQ(loco->Destination, r.destination);
        ASSERT_NE(loco->SkinMaterials[3], 0) << r.destination << " " << r.second;
        EXPECT_EQ(GfxRenderer.material_record(loco->SkinMaterials[3]).name, "dynamic/velmora/ve30/" + r.material);
    }
    EXPECT_EQ(Global.texture_path, "textures/") << "the search folder is put back";

    // Four skins occupy index 3 as well, so the sign has no free slot. The 7 and Brzezno are
    // markers that would show a write.
    loco->SkinCount = 4;
    loco->SkinMaterials[3] = 7;
    loco->Destination = "Brzezno";
    loco->AssignDestination("Kolin", "RT21");
    EXPECT_EQ(loco->Destination, "Brzezno");
    EXPECT_EQ(loco->SkinMaterials[3], 7);
}

} // namespace
} // namespace vk38::test
