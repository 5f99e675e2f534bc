/*
 * Checks how LoadDefinition turns its arguments and a definition file into a vehicle standing on a
 * track: its length, position, axle spacing, facing, cab, driver and the effects of the dotted
 * parameter string. The fixture lays one 500 m straight, and the tests stand their vehicles on it
 * at separate distances. Tests that go through load() get null for a failed setup; otherwise the
 * vehicle enters the registry, and TearDown takes it off the track.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include "foundation/config.h"
#include "physics/brakes/brake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vk38::test {
namespace {

class SetupTest : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        // The track runs from the origin along z, so a distance along it is also the z coordinate
        // the tests compare with.
        v1 = straight("v1", {0, 0, 0}, {0, 0, 500});
        track_registry.first_init();
    }

    // A copy of the demo wagon under another type name with one line replaced.
    void write_variant(const std::string &type, const std::string &line_start, const std::string &line) {
        // Folder and file both carry the type name, because load() builds its path and file name
        // from that one word.
        std::ifstream in(source_dir() / "data" / "dynamic" / "velmora" / "gk27" / "gk27.fiz");
        std::ostringstream out;
        for (std::string text; std::getline(in, text);) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // whole line is swapped, so the replacement must repeat its keyword, such as
            // "Wheels:".
            out << (text.rfind(line_start, 0) == 0 ? line : text) << "\n";
        }
        write_file("dynamic/velmora/" + type + "/" + type + ".fiz", out.str());
    }

    TTrack *v1 = nullptr;
};

TEST_F(SetupTest, TheVehicleStandsWithItsLeadingEndAtTheDistanceAndGivesItsLength) {
    auto vehicle = std::make_unique<TDynamicObject>();
    // Called directly because load() keeps the returned length to itself.
    const double length = vehicle->LoadDefinition("ve30-5", "velmora/ve30", "none", "ve30", v1, 200.0, "nobody", 0.0,
                                                  "", 0.0f, "", false, "");
    EXPECT_EQ(length, 16.5);
    EXPECT_EQ(vehicle->AssetPath, "dynamic/velmora/ve30/");
    EXPECT_EQ(vehicle->Name, "ve30-5");
    EXPECT_EQ(vehicle->Orientation, 1);
    EXPECT_FLOAT_EQ(vehicle->AxleSpacing, 0.22f) << "the larger of Ad and Bd";
    EXPECT_NEAR(vehicle->FrontEnd.z, 200.0, 1e-3);
    // The leading end is at 200 and the length 16.5, so the rear end is at 200 - 16.5 = 183.5.
    EXPECT_NEAR(vehicle->RearEnd.z, 183.5, 1e-3);
    EXPECT_EQ(vehicle->CurrentTrack, v1);
    // LoadDefinition itself enters the vehicle on the track, before any registry knows it.
    EXPECT_TRUE(v1->HasVehicle(vehicle.get()));
    EXPECT_EQ(vehicle->LoadOffset, glm::dvec3(0.0, 0.0, vehicle->Physics->Floor));
    EXPECT_EQ(vehicle->Driver, nullptr);
    // The physics location is in other axes: its x is the world x negated and its y is the world
    // z.
    EXPECT_DOUBLE_EQ(vehicle->Physics->Location.x, -vehicle->Position.x);
    EXPECT_DOUBLE_EQ(vehicle->Physics->Location.y, vehicle->Position.z);
    // From here the registry owns the vehicle, so TearDown can call LeaveWorld on it.
    registry.add(std::move(vehicle), "ve30-5");
}

TEST_F(SetupTest, DriverTypesGiveTheCabAndTheDriver) {
    struct driver_case {
        const char *type;
        int cab;
        bool driver;
    };
    // Passengers get a driver object but no cab, and an unknown word such as "conductor" counts as
    // nobody.
    const driver_case cases[] = {{"headdriver", 1, true}, {"1", 1, true},   {"reardriver", -1, true},
                                 {"2", -1, true},         {"passenger", 0, true}, {"p", 0, true},
                                 {"nobody", 0, false},    {"", 0, false},    {"conductor", 0, false}};
    double distance = 480.0;
    for (const driver_case &c : cases) {
        TDynamicObject *vehicle = load(std::string("ve30-") + c.type, "ve30", v1, distance, c.type);
        ASSERT_NE(vehicle, nullptr) << c.type;
        EXPECT_EQ(vehicle->Physics->OccupiedCab, c.cab) << c.type;
        EXPECT_EQ(vehicle->Driver != nullptr, c.driver) << c.type;
        // Steps of 20 m leave 3.5 m between locomotives of 16.5 m; the ninth stands at 320.
        distance -= 20.0;
    }
}

TEST_F(SetupTest, AMissingDefinitionFileIsNamedAndGivesNoLength) {
    auto vehicle = std::make_unique<TDynamicObject>();
    EXPECT_EQ(vehicle->LoadDefinition("zz1", "velmora/zz99", "none", "zz99", v1, 100.0, "nobody", 0.0, "", 0.0f, "",
                                      false, ""),
              0.0);
    EXPECT_TRUE(logged("Bad vehicle: failed do locate definition file \"velmora/zz99/zz99.fiz\""));
    EXPECT_NE(vehicle->Physics, nullptr) << "kept for the caller to destroy";
    // A failed setup leaves nothing on the track, so the local pointer can simply be dropped.
    EXPECT_FALSE(v1->HasVehicle(vehicle.get()));
}

TEST_F(SetupTest, AxleSpacingIsKeptWithinTheVehicle) {
    // Ad=30 is longer than the wagon, which forces the upper limit: 14 m - 0.2 = 13.8.
    write_variant("gk28", "Wheels:", "Wheels: D=0.92 Tw=1.435 Axle=2'2' BearingType=Roll Ad=30 Bd=9");
    const TDynamicObject *long_axles = load("gk28-1", "gk28", v1, 300.0);
    ASSERT_NE(long_axles, nullptr);
    EXPECT_FLOAT_EQ(long_axles->AxleSpacing, 13.8f) << "L - 0.2";
    EXPECT_NEAR(long_axles->AxleGapError, 0.0, 1e-3);
    const TDynamicObject *no_axles = load("gk27-1", "gk27", v1, 200.0);
    // The unchanged demo wagon comes out at the lower limit.
    EXPECT_FLOAT_EQ(no_axles->AxleSpacing, 0.2f);
}

TEST_F(SetupTest, AReversedVehicleFacesBackAndStartsRunningBackward) {
    const TDynamicObject *vehicle = load("ve30-9", "ve30", v1, 300.0, "reardriver", 10.0, "", true);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->Orientation, 0);
    EXPECT_EQ(vehicle->Physics->OccupiedCab, -1);
    EXPECT_LT(vehicle->Physics->Velocity, 0.0);
    EXPECT_NEAR(vehicle->Direction.z, -1.0, 1e-9) << "coupler 0 faces the track's start";
}

TEST_F(SetupTest, MoreParametersActByTheirFirstLetterInAnyCase) {
    // Dots separate the pieces; the lower-case brake piece shows up in the log as BQ.
    TDynamicObject *vehicle = load("ve30-1", "ve30", v1, 300.0, "nobody", 0.0, "bq.wf5r0.w1.t.zz");
    ASSERT_NE(vehicle, nullptr);
    const TVehiclePhysics &v = *vehicle->Physics;
    EXPECT_TRUE(logged("Wpis hamulca: BQ"));
    EXPECT_EQ(v.PipePressure, 0.0);
    EXPECT_EQ(v.MainReservoirAir, 0.0);
    EXPECT_EQ(v.PantVolume, 0.1);
    EXPECT_DOUBLE_EQ(v.WheelFlatDepth, 5.0) << "F5 with the default probability of 100 %";

    TDynamicObject *cut_out = load("ve30-2", "ve30", v1, 200.0, "nobody", 0.0, "B<>.W");
    ASSERT_NE(cut_out, nullptr);
    // Only bit 0x80 is tested, so the other state bits may have any value.
    EXPECT_NE(cut_out->Physics->Brake->StateFlags() & 0x80, 0);
    EXPECT_EQ(cut_out->Physics->WheelFlatDepth, 0.0) << "a W piece of one letter does nothing";
}

TEST_F(SetupTest, TheWheelPieceSetsTheBogieHuntingFlagByItsChance) {
    // Chances of 100 and 0 keep the outcome the same on every run.
    const TDynamicObject *always = load("ve30-1", "ve30", v1, 300.0, "nobody", 0.0, "WH100P0");
    ASSERT_NE(always, nullptr);
    EXPECT_TRUE(always->Physics->TruckHunting);
    EXPECT_EQ(always->Physics->WheelFlatDepth, 0.0);
    const TDynamicObject *never = load("ve30-2", "ve30", v1, 200.0, "nobody", 0.0, "WH0F2");
    ASSERT_NE(never, nullptr);
    EXPECT_FALSE(never->Physics->TruckHunting);
    // The F2 after H0 still takes effect, so one W piece can carry several settings.
    EXPECT_DOUBLE_EQ(never->Physics->WheelFlatDepth, 2.0);
}

TEST_F(SetupTest, BrakeDelayLettersSelectTheValvesMode) {
    TDynamicObject *vehicle = load("gk27-1", "gk27", v1, 300.0, "nobody", 0.0, "BG");
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->Physics->Brake->DelayMode, 1);
    TDynamicObject *passenger = load("gk27-2", "gk27", v1, 200.0, "nobody", 0.0, "BP");
    EXPECT_EQ(passenger->Physics->Brake->DelayMode, 2);
}

} // namespace
} // namespace vk38::test
