/*
 * Checks the snapshot that FillHardwareState builds from the cab's lamps, its own readouts and the
 * bound vehicle's physics, and the vehicle that TargetVehicle picks for the camera. A snapshot
 * does not follow later changes, so the tests set their inputs first and then take a new one. The
 * target tests lengthen the track line at both ends, put a wagon on each addition and steer the
 * choice through two globals, the free-camera flag and the camera position, which their fixture
 * saves and puts back.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "foundation/config.h"

#include <gtest/gtest.h>

namespace vk38::test {
namespace {

using CabHardwareState = CabVehicleTest;

TEST_F(CabHardwareState, LampsAndValuesAsTheCabAndThePhysicsHoldThem) {
    cab->BindVehicle(demo_train(1500.0, 1)[0]);
    TVehiclePhysics &physics = *cab->occupied;
    struct lamp {
        cab_button button;
        // A pointer to member lets one loop read whichever field belongs to a lamp, so a further
        // lamp needs only one more row in the table.
        bool TCabHardwareState::*field;
    };
    const std::vector<lamp> lamps{
        {cab_button::security_cabsignal, &TCabHardwareState::securityCabSignal},
        {cab_button::security_aware, &TCabHardwareState::securityAware},
        {cab_button::radiostop, &TCabHardwareState::radioStop},
        {cab_button::resistors, &TCabHardwareState::resistors},
        {cab_button::mainbreaker, &TCabHardwareState::mainBreaker},
        {cab_button::motor_ovld, &TCabHardwareState::motorOverload},
        {cab_button::contactors, &TCabHardwareState::contactors},
        {cab_button::slippery, &TCabHardwareState::slippery},
        {cab_button::conv_ovld, &TCabHardwareState::converterOverload},
        {cab_button::converteroff, &TCabHardwareState::converterOff},
        {cab_button::comp_ovld, &TCabHardwareState::compressorOverload},
        {cab_button::vent_ovld, &TCabHardwareState::ventilatorOverload},
        {cab_button::highcurrent, &TCabHardwareState::highCurrent},
        {cab_button::trainheating, &TCabHardwareState::trainHeating},
        {cab_button::brake_cylinder_lamp, &TCabHardwareState::brakeCylinderLamp},
        {cab_button::motor_current_lamp, &TCabHardwareState::motorCurrentLamp},
        {cab_button::hvoltageb, &TCabHardwareState::highVoltageLamp},
    };
    // One lamp lit at a time: each field follows its own lamp, bound or not.
    for (const lamp &lit : lamps) {
        // All the lamps are written in each round, which puts out the one lit before. Checking
        // every field against every lit lamp, 17 by 17, also catches a field that follows a second
        // lamp, which lighting them all at once would hide.
        for (const lamp &other : lamps) {
            cab->button(other.button).state = other.button == lit.button;
        }
        const TCabHardwareState state = cab->FillHardwareState();
        for (const lamp &other : lamps) {
            EXPECT_EQ(state.*other.field, other.button == lit.button)
                << static_cast<int>(lit.button) << " lit, field of " << static_cast<int>(other.button);
        }
    }

    cab->tachoSpeed = 87.5f;
    cab->highVoltage = 3120.0f;
    cab->motorCurrent = {100.0f, 200.0f, 300.0f, 400.0f};
    // The physics holds bar and the snapshot MPa, a tenth of the number: 8.5 becomes 0.85. The
    // conversion can round, hence the tolerant float comparison below, while speed and voltage
    // pass through unchanged and compare exactly.
    physics.MainReservoirPressure = 8.5; // bar
    physics.PipePressure = 5.0;
    physics.BrakeCylinderPressure = 3.8;
    const TCabHardwareState state = cab->FillHardwareState();
    EXPECT_EQ(state.speed, 87.5f);
    EXPECT_EQ(state.voltage, 3120.0f);
    EXPECT_FLOAT_EQ(state.mainReservoirPressure, 0.85f) << "MPa";
    EXPECT_FLOAT_EQ(state.brakePipePressure, 0.5f);
    EXPECT_FLOAT_EQ(state.brakeCylinderPressure, 0.38f);
    // The four readouts differ so that a shifted index shows: the first ammeter must give 200, not
    // the 100 of readout 0.
    EXPECT_EQ(state.current1, 200.0f) << "a locomotive's first ammeter shows readout 1";
    EXPECT_EQ(state.current2, 300.0f);
    EXPECT_EQ(state.current3, 400.0f);
}

TEST_F(CabHardwareState, AMultipleUnitsFirstAmmeterShowsReadoutZero) {
    const unit made = ezt_unit("1", 1500.0);
    cab->motorCurrent = {100.0f, 200.0f, 300.0f, 400.0f};
    // Both cars are bound in turn, since the readout must be the same whether the driver sits in
    // the car with power or in the one without.
    for (TDynamicObject *vehicle : {made.trailer, made.powered}) {
        cab->BindVehicle(vehicle);
        EXPECT_EQ(cab->FillHardwareState().current1, 100.0f) << vehicle->Name;
    }
}

TEST_F(CabHardwareState, TheAlarmFollowsSecurityBitsEightAndSixteen) {
    cab->BindVehicle(demo_train(1500.0, 0)[0]);
    // Either bit is enough, and the other bits tried neither raise nor mask the alarm: 2 | 16 is
    // 18 and alarms because of the 16, while 0x80 alone does not.
    for (const auto &[bits, alarm] : std::vector<std::pair<int, bool>>{
             {0, false}, {2, false}, {4, false}, {8, true}, {16, true}, {2 | 16, true}, {0x80, false}}) {
        cab->occupied->SecurityState = bits;
        EXPECT_EQ(cab->FillHardwareState().securityAlarm, alarm) << bits;
    }
}

TEST_F(CabHardwareState, AnUnboundCabReportsItsLampsAndNoPressures) {
    // No vehicle is bound here, so only what the cab itself holds can be reported. The fields
    // taken from the physics have to keep zero and false.
    cab->button(cab_button::mainbreaker).state = true;
    cab->tachoSpeed = 12.0f;
    const TCabHardwareState state = cab->FillHardwareState();
    EXPECT_TRUE(state.mainBreaker);
    EXPECT_EQ(state.speed, 12.0f);
    EXPECT_EQ(state.brakePipePressure, 0.0f);
    EXPECT_FALSE(state.securityAlarm);
}

// The demo train on t1 (1000 m along it) with the line going on both ways:
// t0 behind it, t2 ahead, a wagon on each.
class CabTargetVehicle : public CabVehicleTest {
protected:
    void SetUp() override {
        CabVehicleTest::SetUp();
        // The new tracks meet the ends of t1 at z = 0 and z = 2000. Both have to exist before
        // first_init, which links the three into one line.
        t0 = straight("t0", {0, 0, -1000}, {0, 0, 0});
        t2 = straight("t2", {0, 0, 2000}, {0, 0, 3000});
        track_registry.first_init();
        loco = demo_train(1000.0, 0)[0];
        ahead = vehicle_at("gk27-ahead", t2, 600.0);
        behind = vehicle_at("gk27-behind", t0, 400.0);
        cab->BindVehicle(loco);
        // These globals outlive the test, so they are saved before a test body changes them.
        saved_free_fly = FreeFlyModeFlag;
        saved_camera = Global.view_camera;
    }
    void TearDown() override {
        FreeFlyModeFlag = saved_free_fly;
        Global.view_camera = saved_camera;
        CabVehicleTest::TearDown();
    }

    // Sets only the position, which then stays until TearDown; the caller chooses FreeFlyModeFlag
    // beforehand.
    TDynamicObject *target_with_camera_at(const glm::dvec3 &position) {
        Global.view_camera.position = position;
        return cab->TargetVehicle();
    }

    TTrack *t0 = nullptr;
    TTrack *t2 = nullptr;
    TDynamicObject *loco = nullptr;
    TDynamicObject *ahead = nullptr;
    TDynamicObject *behind = nullptr;
    bool saved_free_fly = false;
    view_camera_state saved_camera;
};

TEST_F(CabTargetVehicle, TheTrackLineJoinsAndTheWagonsStandWhereTheTestSays) {
    EXPECT_EQ(t1->Next, t2);
    EXPECT_EQ(t1->Prev, t0);
    // 600 m along t2 from z = 2000 gives 2600, and 400 m along t0 from z = -1000 gives -600. The
    // distances in the tests below rest on this.
    EXPECT_NEAR(ahead->Position.z, 2600.0, 10.0);
    EXPECT_NEAR(behind->Position.z, -600.0, 10.0);
}

TEST_F(CabTargetVehicle, WithTheCameraInTheCabTheBoundVehicleIsTheTarget) {
    FreeFlyModeFlag = false;
    EXPECT_EQ(target_with_camera_at(ahead->Position), loco) << "even beside another vehicle";
    EXPECT_EQ(target_with_camera_at({500.0, 0.0, 0.0}), loco);
}

TEST_F(CabTargetVehicle, TheFreeCameraTakesTheVehicleNearItAheadOrBehind) {
    FreeFlyModeFlag = true;
    // The offset is about 5.4 m long (the root of 9 + 4 + 16), inside the 10 m limit. The wagon
    // stands on the next track, so the search has to go on from t1 into t2.
    EXPECT_EQ(target_with_camera_at(ahead->Position + glm::dvec3(3.0, 2.0, 4.0)), ahead);
    EXPECT_EQ(target_with_camera_at(behind->Position + glm::dvec3(-3.0, 2.0, -4.0)), behind);
    EXPECT_EQ(target_with_camera_at(loco->Position), loco);
    EXPECT_EQ(target_with_camera_at(ahead->Position + glm::dvec3(0.0, 0.0, 12.0)), nullptr)
        << "more than 10 m from its centre";
    // Level with the wagon ahead but 300 m to the side, so closeness along the track alone is not
    // enough.
    EXPECT_EQ(target_with_camera_at({300.0, 0.0, 2600.0}), nullptr);
}

TEST_F(CabTargetVehicle, NoTargetWithoutABoundVehicleOrItsTrack) {
    FreeFlyModeFlag = true;
    // Kept so that the tracks can be put back. The camera stands on the locomotive itself, so it
    // is the missing track and not the distance that leaves no target.
    const std::array<TTrack *, 2> tracks{loco->Axles[0].Track, loco->Axles[1].Track};
    for (TAxleTracker &axle : loco->Axles) {
        axle.Track = nullptr;
    }
    EXPECT_EQ(target_with_camera_at(loco->Position), nullptr) << "no track to search from";
    // With the tracks back, the next null can only come from the missing vehicle.
    loco->Axles[0].Track = tracks[0];
    loco->Axles[1].Track = tracks[1];
    cab->BindVehicle(nullptr);
    EXPECT_EQ(target_with_camera_at(loco->Position), nullptr);
    FreeFlyModeFlag = false;
    EXPECT_EQ(target_with_camera_at(loco->Position), nullptr);
}

} // namespace
} // namespace vk38::test
