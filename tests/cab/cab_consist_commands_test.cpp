/*
 * Loads a scenario with two extra trains on sidings, posts cab commands as an input device would,
 * and checks what they do to couplings, the radio-stop, cab changes and the driver's vehicle
 * count. A command is posted to the dispatcher and the cab acts on it in the following frame, so
 * results are read after a frame has run. The command queue, the free-camera flag and the vehicle
 * change request are globals, so the fixture resets them around a test to keep one test from
 * leaking into the next.
 */
#include "tests/cab/cab_frame_loop.h"

#include "ai/auto_driver.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "simulation/item_tables.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

namespace vk38::test {
namespace {

constexpr int walk_through = 0x10;

// Two sidings beside the fixture's line, about 1 km and 5 km from the user's
// train: on the near one a pair coupled so that the driver may walk through
// (0x10), on the far one a pair coupled without it. A trainset couples each
// vehicle's coupler 0 to the next one's coupler 1; the drivers sit in the
// first vehicles.
constexpr const char *side_tracks =
    "node -1 0 t8 track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 -1000 0 1800 0 0 0 0 0 0 0 "
    "-1000 0 2300 0 0 endtrack\n"
    "node -1 0 t9 track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 5000 0 1800 0 0 0 0 0 0 0 "
    "5000 0 2300 0 0 endtrack\n";
// The number after the driver's role is the coupling to the next vehicle. 19 is 16 + 2 + 1 and so
// holds the 0x10 bit; 3 is 2 + 1 and does not. The second vehicles end their trainsets and couple
// to nothing, hence 0.
constexpr const char *more_trains =
    "trainset none t8 300 0\n"
    "node -1 0 ve30-501 dynamic velmora/ve30 none ve30 -1 headdriver 19 0 enddynamic\n"
    "node -1 0 ve30-502 dynamic velmora/ve30 none ve30 -1 nobody 0 0 enddynamic\n"
    "endtrainset\n"
    "trainset none t9 300 0\n"
    "node -1 0 ve30-601 dynamic velmora/ve30 none ve30 -1 headdriver 3 0 enddynamic\n"
    "node -1 0 ve30-602 dynamic velmora/ve30 none ve30 -1 nobody 0 0 enddynamic\n"
    "endtrainset\n";

class ConsistCommands : public CabFrameLoop {
protected:
    void SetUp() override {
        CabFrameLoop::SetUp();
        CommandQueue.clear();
        FreeFlyModeFlag = false;
        Global.human_ctrl_vehicle = "vk38-424";
        write_file("scenery/ts3.txt", three_stations);
        std::string text = fixture_scenario();
        // The tracks go in before firstinit and the trainsets at the end of the text, so t8 and t9
        // are defined before a trainset names them. The marker must be present in the fixture
        // text: if find() returned npos, insert() would throw.
        text.insert(text.find("firstinit\n"), side_tracks);
        text += more_trains;
        ASSERT_TRUE(load_text(text));
    }
    void TearDown() override {
        CommandQueue.clear();
        FreeFlyModeFlag = false;
        // The request points at a vehicle of the scenario, so it is dropped before the base class
        // tears down. The next test can then tell a new request from an old one.
        Global.vehicle_change_request = nullptr;
        CabFrameLoop::TearDown();
    }

    // Returns a reference, so it uses EXPECT: GoogleTest's ASSERT macros need a void function. The
    // name must belong to the loaded scenario, because the pointer is dereferenced.
    static TDynamicObject &vehicle(const std::string &name) {
        TDynamicObject *found = simulation::Vehicles.find(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Through the dispatcher, as a device posts it; the cab runs it in the frame.
    void post(input_command command, int action) {
        dispatcher.post_command(command, 0.0, 0.0, action, 0);
        frame(frame_s);
    }
    // Press and release run in separate frames, so one click advances the simulation by two
    // frames, about 0.033 s.
    void click(input_command command) {
        post(command, command_action::press);
        post(command, command_action::release);
    }

    static constexpr double frame_s = 1.0 / 60.0;
    command_dispatcher dispatcher;
};

// Checks the premises of the radio and cab change tests, so that a moved siding or a changed
// coupling number fails here and not as a puzzling result there.
TEST_F(ConsistCommands, TheSidingsStandWhereTheTestSays) {
    ASSERT_TRUE(enter("vk38-424"));
    const glm::dvec3 own = cab->vehicle->Position;
    EXPECT_NEAR(glm::distance(vehicle("ve30-501").Position, own), 1000.0, 100.0);
    EXPECT_NEAR(glm::distance(vehicle("ve30-601").Position, own), 5000.0, 100.0);
    EXPECT_EQ(vehicle("ve30-501").Neighbours[0], &vehicle("ve30-502"));
    EXPECT_EQ(vehicle("ve30-501").Physics->Couplers[0].CouplingBits & walk_through, walk_through);
    EXPECT_EQ(vehicle("ve30-601").Neighbours[0], &vehicle("ve30-602"));
    EXPECT_EQ(vehicle("ve30-601").Physics->Couplers[0].CouplingBits & walk_through, 0);
}

// A vehicle the radio-stop reaches tells its driver to stop for it and its
// physics to brake.
bool radio_stopped(const TDynamicObject &vehicle) {
    // The std::string makes == compare the text of the reason. Driver is dereferenced, so the
    // caller must know that the vehicle has one.
    return std::string(stop_reason_name(vehicle.Driver->StopReason)) == "Radiostop" &&
           vehicle.Physics->LastCommand == "Emergency_brake";
}

TEST_F(ConsistCommands, TheRadioStopReachesTheNearTrainAndNotTheFarOne) {
    ASSERT_TRUE(enter("vk38-424"));
    TDynamicObject &near = vehicle("ve30-501");
    TDynamicObject &far = vehicle("ve30-601");
    for (TDynamicObject *listening : {&near, &far}) {
        ASSERT_TRUE(listening->Driver);
        // Both listeners have their radios on, which leaves distance as the difference between
        // them.
        listening->Physics->RadioOn = true;
    }
    for (int i = 0; i < 10; ++i) {
        frame(frame_s);
    }
    // Without this baseline a train that had already stopped for another reason of the same name
    // would pass the checks below.
    ASSERT_FALSE(radio_stopped(near));

    click(input_command::radiostopsend);
    EXPECT_FALSE(radio_stopped(near)) << "the own radio is off";

    // The radio switch belongs to the occupied vehicle and the battery to the controlled one, so
    // both are set before the second click.
    cab->occupied->RadioOn = true;
    ASSERT_TRUE(cab->controlled->SetBattery(true));
    click(input_command::radiostopsend);
    EXPECT_TRUE(radio_stopped(near)) << "1 km away";
    EXPECT_FALSE(radio_stopped(far)) << "5 km away";
    EXPECT_TRUE(radio_stopped(*cab->vehicle)) << "the sender stops too";
}

class FreeCameraCoupling : public ConsistCommands {
protected:
    void SetUp() override {
        ConsistCommands::SetUp();
        ASSERT_TRUE(enter("vk38-424"));
        loco = cab->vehicle;
        wagon = &vehicle("gk27-424a");
        // Index of the locomotive's coupler that holds the wagon. The other end is taken when it
        // is not 0, and the next assertion proves that guess.
        end = loco->Neighbours[0] == wagon ? 0 : 1;
        ASSERT_EQ(loco->Neighbours[static_cast<std::size_t>(end)], wagon);
        // A screw coupler drawn tight cannot be lifted off its hook; automatic
        // ones part at any gap.
        loco->Physics->Couplers[static_cast<std::size_t>(end)].CType = coupler_kind::Automatic;
        // The two vehicles may be coupled by differently numbered ends, so the wagon's side is
        // looked up through NeighbourCoupler. Both halves of the joint get the same kind.
        wagon->Physics->Couplers[static_cast<std::size_t>(loco->NeighbourCoupler[end])].CType = coupler_kind::Automatic;
        for (int i = 0; i < 30; ++i) {
            frame(frame_s);
        }
        // A count of 3 is the starting point that the uncoupling test compares with: 1 after the
        // cut, 3 again after the joint is remade.
        ASSERT_EQ(loco->Driver->VehicleCount, 3);
        FreeFlyModeFlag = true;
    }

    int bits() const { return loco->Physics->Couplers[static_cast<std::size_t>(end)].CouplingBits; }
    glm::dvec3 coupler_end() const { return end == 0 ? loco->FrontEnd : loco->RearEnd; }

    TDynamicObject *loco = nullptr;
    TDynamicObject *wagon = nullptr;
    int end = 1;
};

TEST_F(FreeCameraCoupling, TheEndNearTheCameraUncouplesAndCouplesWithARescan) {
    // The camera stands 1.5 to the side and 1 up, about 1.8 from the coupler, which is near enough
    // to pick this end.
    Global.view_camera.position = coupler_end() + glm::dvec3(1.5, 1.0, 0.0);
    click(input_command::carcouplingdisconnect);
    // One disconnect removes every joint at once, on both vehicles, while an increase adds them
    // one by one.
    EXPECT_EQ(bits(), 0);
    EXPECT_EQ(wagon->Physics->Couplers[static_cast<std::size_t>(loco->NeighbourCoupler[end])].CouplingBits, 0);
    EXPECT_EQ(loco->Driver->VehicleCount, 1) << "the rescan after uncoupling";

    click(input_command::carcouplingincrease);
    EXPECT_EQ(bits(), coupling::mechanical);
    EXPECT_EQ(loco->Driver->VehicleCount, 3) << "the rescan after coupling";
    click(input_command::carcouplingincrease);
    EXPECT_EQ(bits(), coupling::mechanical | coupling::brake_pipe) << "one more joint a press";
}

TEST_F(FreeCameraCoupling, AwayFromAnyEndOrInTheCabNothingChanges) {
    const int before = bits();
    // Two metres above the locomotive's own position, so away from both ends.
    Global.view_camera.position = loco->Position + glm::dvec3(0.0, 2.0, 0.0);
    click(input_command::carcouplingdisconnect);
    EXPECT_EQ(bits(), before);
    EXPECT_EQ(loco->Driver->VehicleCount, 3);

    FreeFlyModeFlag = false;
    // The camera is now exactly at the coupler, so distance cannot be the reason for the refusal;
    // the cleared free-camera flag is.
    Global.view_camera.position = coupler_end();
    click(input_command::carcouplingdisconnect);
    EXPECT_EQ(bits(), before) << "only with the free camera";
}

TEST_F(ConsistCommands, ACabChangeWalksOnlyOverTheWalkThroughCoupling) {
    TDynamicObject &behind = vehicle("ve30-502");
    ASSERT_TRUE(enter("ve30-501"));
    ASSERT_EQ(cab->vehicle->NeighbourCoupler[0], 1) << "the pair faces the same way";
    frame(frame_s);
    click(input_command::cabchangeforward);
    // The command leaves the wanted vehicle in the global request, and already sets the cab in
    // which the driver will arrive there.
    EXPECT_EQ(Global.vehicle_change_request, &behind);
    EXPECT_EQ(behind.Physics->OccupiedCab, -1) << "entered from its end 1";
    EXPECT_EQ(cab->vehicle->Physics->OccupiedCab, 1);
}

TEST_F(ConsistCommands, WithoutTheWalkThroughCouplingTheCabStays) {
    TDynamicObject &behind = vehicle("ve30-602");
    // Kept from before the command, since the test needs only that it stays unchanged.
    const int behind_cab = behind.Physics->OccupiedCab;
    ASSERT_TRUE(enter("ve30-601"));
    frame(frame_s);
    click(input_command::cabchangeforward);
    EXPECT_EQ(Global.vehicle_change_request, nullptr);
    EXPECT_EQ(behind.Physics->OccupiedCab, behind_cab);
    EXPECT_EQ(cab->vehicle->Physics->OccupiedCab, 1);
}

} // namespace
} // namespace vk38::test
