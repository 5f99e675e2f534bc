/*
 * Checks how the leading unit of a coupled pair spreads one braking demand over electric and
 * pneumatic brakes. A test sets levels, forces or speeds on the physics, calls BlendBrakes on the
 * first unit in steps of 0.04 s, and reads the results from that unit's MedValues and from both
 * units' demands. The last test leaves the call to the frame update instead. Forces in MedValues
 * are in kN and masses in tonnes, hence the factors of 1000 against values in N and kg.
 */
#include "tests/vehicle/vehicle_run_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace vk38::test {
namespace {

namespace fs = std::filesystem;

// Reads the file in one go; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two induction-motor units coupled with control, rolling at 60 km/h with
// their main switches closed; the first one's cab is occupied.
class BrakeBlending : public VehicleRunTest {
protected:
    void SetUp() override {
        VehicleRunTest::SetUp();
        t1 = straight("t1", {0, 0, 0}, {0, 0, 400});
        track_registry.first_init();
        first = load("ei52-1", "ei52", t1, 300.0);
        ASSERT_NE(first, nullptr);
        // One vehicle length further back, so that the second unit stands directly behind the
        // first before they are coupled.
        second = load("ei52-2", "ei52", t1, 300.0 - first->Physics->L);
        ASSERT_NE(second, nullptr);
        first->CoupleTo(second, coupling::mechanical | coupling::brake_pipe | coupling::control);
        first->Physics->OccupiedCab = 1;
        for (TDynamicObject *v : {first, second}) {
            TVehiclePhysics &p = *v->Physics;
            p.MainSwitchClosed = true;
            p.ReverserPosition = 1;
            p.SpeedKmh = 60.0;
            // The same speed is kept twice, in km/h and in m/s, and both have to be set: 60 km/h
            // is about 16.7 m/s.
            p.Velocity = 60.0 / 3.6;
        }
    }

    // The consist's pneumatic demand ratio without the cylinder's spring share.
    static double brake_share(const TVehiclePhysics &p) {
        // Undoes demand = k + share * (1 - k), where k is the part that only overcomes the spring.
        // With k = 0.1 a demand of 0.55 is a share of 0.5. A demand of zero is handled apart, as
        // the formula would turn it negative.
        const double area = 100.0 * std::numbers::pi * p.BCR * p.BCR;
        const double k = (p.BSA / p.BCM + p.BCS) / (p.MaxLBP * area);
        return p.PneumaticBrakeDemand > 0.0 ? (p.PneumaticBrakeDemand - k) / (1.0 - k) : 0.0;
    }

    // Gives the same force to each unit, so the consist's total is twice the argument. Braking
    // forces are negative.
    void set_ed_force(double kn) {
        for (TDynamicObject *v : {first, second}) {
            v->Physics->RealizedForce() = kn;
        }
    }

    TTrack *t1 = nullptr;
    TDynamicObject *first = nullptr;
    TDynamicObject *second = nullptr;
};

TEST_F(BrakeBlending, TheDemandIsSharedBetweenElectricAndPneumaticBrakes) {
    TVehiclePhysics &a = *first->Physics;
    TVehiclePhysics &b = *second->Physics;
    a.LocalBrakeLevel = 0.5;
    const double mass = a.TotalMass + b.TotalMass;

    first->BlendBrakes(0.04);
    EXPECT_NEAR(first->MedValues[0], mass / 1000.0, 1e-9);
    const double deceleration = first->MedValues[1];
    EXPECT_GT(deceleration, 0.1);
    EXPECT_LE(deceleration, a.MED_amax);
    const double demand_n = 0.5 * deceleration * mass;
    EXPECT_NEAR(first->MedValues[2], demand_n / 1000.0, 1e-9);
    EXPECT_NEAR(first->MedValues[4], 2.0 * a.Fh(), 1e-9) << "both units can brake electrically";
    for (const TVehiclePhysics *p : {&a, &b}) {
        // The demand in kN over the 2 * Fh both units can give, so each is asked for the same
        // fraction of its maximum.
        EXPECT_NEAR(p->EDBrakeDemand, demand_n / (2000.0 * a.Fh()), 1e-12);
    }
    // No electric force yet: the pneumatic brakes carry it all, equally per axle.
    const double all_pneumatic = brake_share(a);
    EXPECT_GT(all_pneumatic, 0.05);
    EXPECT_NEAR(brake_share(b), all_pneumatic, 1e-6);
    EXPECT_NEAR(first->MedValues[6], demand_n / 1000.0, 1e-9);

    // Half of it arrives electrically: the pneumatic part halves.
    set_ed_force(-demand_n / 4000.0);
    first->BlendBrakes(0.04);
    EXPECT_NEAR(first->MedValues[5], demand_n / 2000.0, 1e-6);
    EXPECT_NEAR(brake_share(a), all_pneumatic / 2.0, 1e-5);
    EXPECT_NEAR(brake_share(b), all_pneumatic / 2.0, 1e-5);

    // All of it: the friction brakes release.
    set_ed_force(-demand_n / 2000.0);
    first->BlendBrakes(0.04);
    EXPECT_EQ(a.PneumaticBrakeDemand, 0.0);
    EXPECT_EQ(b.PneumaticBrakeDemand, 0.0);
    EXPECT_EQ(b.NoEDBrakeTimer, 0.0);

    // A share this small is no braking at all.
    set_ed_force(-demand_n / 2000.0 * 0.995);
    first->BlendBrakes(0.04);
    EXPECT_GT(first->MedValues[6], 0.0);
    EXPECT_EQ(a.PneumaticBrakeDemand, 0.0);
}

TEST_F(BrakeBlending, WithoutTheElectroPneumaticControlTheElectricBrakeTakesNothing) {
    first->Physics->LocalBrakeLevel = 0.5;
    // Switched off on the first unit alone, yet the second loses its electric demand too, and the
    // pneumatic brakes still work.
    first->Physics->EPBrakeControl = false;
    first->BlendBrakes(0.04);
    EXPECT_EQ(first->Physics->EDBrakeDemand, 0.0);
    EXPECT_EQ(second->Physics->EDBrakeDemand, 0.0);
    EXPECT_GT(second->Physics->PneumaticBrakeDemand, 0.0);
}

TEST_F(BrakeBlending, AVehicleBeyondItsAdhesionLimitGivesItsExcessToTheOthers) {
    TVehiclePhysics &a = *first->Physics;
    TVehiclePhysics &b = *second->Physics;
    a.LocalBrakeLevel = 0.5;
    first->BlendBrakes(0.04);
    const double even = brake_share(b);
    ASSERT_EQ(first->MedValues[7], 0.0);

    // An even share in N; the second unit may take a tenth of its mass.
    const double even_n = first->MedValues[6] * 1000.0 / 2.0;
    const double capped = 0.999 * 0.1 * b.TotalMass / even_n;
    ASSERT_LT(capped, 1.0);
    b.edep() = 0.1;
    first->BlendBrakes(0.04);
    EXPECT_EQ(first->MedValues[7], 1.0);
    EXPECT_NEAR(brake_share(b), even * capped, 1e-5);
    EXPECT_NEAR(brake_share(a), even * (2.0 - capped), 1e-5) << "the first unit takes what the second gave up";

    // Now both units are capped. Dividing the excess among the zero units left would give infinity
    // or NaN, which the finite checks would catch.
    a.edep() = 0.1;
    first->BlendBrakes(0.04);
    EXPECT_EQ(first->MedValues[7], 2.0) << "nobody is left to take the excess";
    EXPECT_TRUE(std::isfinite(a.PneumaticBrakeDemand));
    EXPECT_TRUE(std::isfinite(b.PneumaticBrakeDemand));
}

TEST_F(BrakeBlending, AnOpenDoorHoldsTheTrainUntilItMovesOffWithDoorsShut) {
    TVehiclePhysics &a = *first->Physics;
    for (TDynamicObject *v : {first, second}) {
        v->Physics->SpeedKmh = 0.0;
        v->Physics->Velocity = 0.0;
    }
    // No brake level is set in this test, so the braking comes from the hold alone.
    first->DoorShift[1] = 0.3;
    first->BlendBrakes(0.04);
    EXPECT_TRUE(a.BrakeHold);
    EXPECT_TRUE(second->Physics->BrakeHold);
    EXPECT_FALSE(a.BrakeHoldRelease) << "a door is open";

    first->DoorShift[1] = 0.0;
    first->BlendBrakes(0.04);
    EXPECT_TRUE(a.BrakeHold);
    EXPECT_TRUE(a.BrakeHoldRelease);
    // SBD in m/s² times tonnes gives kN, the unit of MedValues[2].
    EXPECT_GE(first->MedValues[2], a.SBD * first->MedValues[0]) << "the hold brakes at least SBD";

    // Only the first unit's speed changes from here on; the second still reads 0 and must follow
    // the first when the hold ends.
    a.SpeedKmh = 0.8;
    first->BlendBrakes(0.04);
    EXPECT_TRUE(a.BrakeHold) << "not yet above 1 km/h";
    a.SpeedKmh = 1.5;
    first->BlendBrakes(0.04);
    EXPECT_FALSE(a.BrakeHold);
    EXPECT_FALSE(second->Physics->BrakeHold);
}

TEST_F(BrakeBlending, TheLogOpensWhenBrakingAndClosesAfterFiveSecondsStanding) {
    TVehiclePhysics &a = *first->Physics;
    a.LocalBrakeLevel = 0.3;
    // Without its folder the log cannot open; the next braking tries the next number.
    first->BlendBrakes(0.04);
    // The failed attempt has used up number 1, which is why the file that does open is number 2
    // and no file number 1 exists at the end.
    EXPECT_FALSE(first->MedLog.is_open());
    EXPECT_EQ(first->MedLogCount, 1);

    fs::create_directory(dir / "MEDLOGS");
    first->BlendBrakes(0.04);
    ASSERT_TRUE(first->MedLog.is_open());
    EXPECT_EQ(first->MedLogCount, 2);
    for (int i = 0; i < 30; ++i) {
        first->BlendBrakes(0.04);
    }
    // Velocity keeps its value of 60 km/h, so the standing time has to be judged by SpeedKmh.
    for (TDynamicObject *v : {first, second}) {
        v->Physics->SpeedKmh = 0.0;
    }
    // Five seconds are 125 steps of 0.04 s; the limit of 130 leaves a little room and ends the
    // loop if the log never closes.
    for (int i = 0; i < 130 && first->MedLog.is_open(); ++i) {
        first->BlendBrakes(0.04);
    }
    EXPECT_FALSE(first->MedLog.is_open()) << "closed after 5 s standing";
    const std::string text = read_file(dir / "MEDLOGS" / "ei52-1_2.csv");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "t\tVel\tMasa\tOsie\tFmaxPN\tFmaxED\tFfulED\tFrED\tFzad\tFzadED\tFzadPN\tBP1\tBP2");
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    // At least 157 lines: the header, 31 steps while rolling and 125 while standing.
    EXPECT_GT(lines, 31 + 125);
    EXPECT_FALSE(fs::exists(dir / "MEDLOGS" / "ei52-1_1.csv"));

    for (TDynamicObject *v : {first, second}) {
        v->Physics->SpeedKmh = 40.0;
    }
    first->BlendBrakes(0.04);
    EXPECT_TRUE(first->MedLog.is_open());
    EXPECT_TRUE(fs::exists(dir / "MEDLOGS" / "ei52-1_3.csv"));
}

TEST_F(BrakeBlending, TheConsistsDriverBlendsInEveryFullUpdate) {
    TAutoDriver &driver = drive(*first, 1);
    // BlendBrakes is not called directly here, so the driver must be the one in charge of the
    // consist for the frame to do it.
    ASSERT_NE(driver.DriveFlags & drive_flags::drives_consist, 0u);
    first->Physics->LocalBrakeLevel = 0.4;
    frame();
    EXPECT_GT(first->MedValues[0], 100.0) << "two units of more than 50 t";
    EXPECT_GT(second->Physics->PneumaticBrakeDemand, 0.0);
}

} // namespace
} // namespace vk38::test
