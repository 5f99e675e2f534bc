#include "tests/cab/cab_frame_loop.h"
#include "tests/cab/cab_vehicle_support.h"

#include "foundation/command_queue.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "physics/vehicle_physics.h"
#include "tests/foundation/fake_frame_counter.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vk38::test {
namespace {

// The user drives the fixture's locomotive from its cab with nothing but
// commands posted as the input devices post them. Each frame runs as the main
// loop runs it: the frame timer, the driving mode's frame (the cab takes the
// commands posted in the frame before), the devices' commands, then the queue
// repeating the held ones.
class CabDrive : public CabFrameLoop {
protected:
    static constexpr int frame_ms = 20;
    static constexpr int notches = 5;

    void SetUp() override {
        CabFrameLoop::SetUp();
        CommandQueue.clear();
        install_fake_frame_counter();
    }
    void TearDown() override {
        CommandQueue.clear();
        frame_timer::reset();
        CabFrameLoop::TearDown();
    }

    void step() {
        run_fake_frame(frame_ms);
        frame(frame_timer::frame_delta());
        CommandQueue.repeat_held_commands();
    }
    void run_for(double seconds) {
        for (double t = 0.0; t < seconds; t += frame_ms * 0.001) {
            step();
        }
    }

    // Posted after a frame, taken by the cab in the next one.
    void post(input_command command, int action) {
        dispatcher.post_command(command, 0.0, 0.0, action, 0);
        if (action == command_action::press) {
            ++presses;
        }
        step();
    }
    void hold(input_command command, double seconds) {
        post(command, command_action::press);
        run_for(seconds);
        post(command, command_action::release);
    }
    void tap(input_command command) { hold(command, 0.0); }

    const command_dispatcher dispatcher;
    int presses = 0;
};

using ic = input_command;
using b = cab_button;

TEST_F(CabDrive, TheLocomotiveIsPoweredUpDrivenAndStoppedByPostedCommands) {
    ASSERT_TRUE(load_fixture());
    ASSERT_TRUE(enter("vk38-424"));
    TVehiclePhysics &loco = *cab->controlled;
    reset_log_state();
    const std::size_t errors_before = error_lines().size();
    run_for(1.0);

    // 1. Battery and the front pantograph; the head rises to the wire.
    tap(ic::batteryenable);
    EXPECT_TRUE(loco.BatteryOn);
    tap(ic::pantographraisefront);
    EXPECT_TRUE(loco.FrontPantographRaised);
    for (int i = 0; i < 3000 && cab->highVoltage < 0.5 * loco.EnginePower.MaxVoltage; ++i) {
        step();
    }
    ASSERT_GT(cab->highVoltage, 0.5 * loco.EnginePower.MaxVoltage) << "the wire's voltage reaches the meter";

    EXPECT_FALSE(cab->button(b::mainbreaker).state);
    EXPECT_TRUE(cab->button(b::mainbreakeroff).state);

    // 2. The close button held past the closing delay, then let go.
    post(ic::linebreakerclose, command_action::press);
    run_for(loco.IniCDelay + 0.2);
    EXPECT_EQ(cab->lineBreakerState, 2) << "closing armed";
    EXPECT_FALSE(loco.MainSwitchClosed) << "a push-button cab closes on release";
    post(ic::linebreakerclose, command_action::release);
    EXPECT_TRUE(loco.MainSwitchClosed);
    EXPECT_EQ(cab->lineBreakerState, 1);
    run_for(0.1);
    EXPECT_TRUE(cab->button(b::mainbreaker).state);
    EXPECT_FALSE(cab->button(b::mainbreakeroff).state);

    // 3. Converter and compressor; brakes released, the reverser forward and a
    // few controller steps.
    tap(ic::converterenable);
    tap(ic::compressorenable);
    EXPECT_TRUE(loco.ConverterSwitch);
    EXPECT_TRUE(loco.CompressorSwitch);
    run_for(2.0);
    EXPECT_TRUE(loco.ConverterRunning);
    EXPECT_TRUE(loco.CompressorRunning);

    tap(ic::trainbrakerelease);
    hold(ic::independentbrakedecrease, 3.0);
    for (int i = 0; i < 6000 && (loco.PipePressure < 4.8 || cab->button(b::brake_cylinder_lamp).state); ++i) {
        step();
    }
    ASSERT_GE(loco.PipePressure, 4.8) << "the pipe is charged";
    ASSERT_FALSE(cab->button(b::brake_cylinder_lamp).state) << "the brakes let go";
    tap(ic::reverserforward);
    EXPECT_GT(loco.ReverserPosition, 0);
    tap(ic::alerteracknowledge);
    tap(ic::notchingrelaytoggle);
    EXPECT_TRUE(loco.AutoRelayOn);
    tap(ic::mastercontrollerincrease);
    EXPECT_EQ(loco.MainControllerStep, 1);
    float top_speed = 0.0f;
    double worst_gap = 0.0;
    double stamp = cab->tachoStamp;
    int shown = 0;
    for (int i = 0; i < 3000; ++i) {
        step();
        if (i % 500 == 0) {
            tap(ic::alerteracknowledge);
        }
        // A notch more each time the relay has followed the controller.
        if (loco.MainControllerStep < notches && loco.ResistorStep >= loco.MainControllerStep) {
            tap(ic::mastercontrollerincrease);
        }
        ASSERT_TRUE(std::isfinite(cab->tachoSpeed));
        top_speed = std::max(top_speed, cab->tachoSpeed);
        worst_gap = std::max(worst_gap, std::abs(cab->tachoSpeed - loco.SpeedKmh));
        // Once a second the shown value takes the wheels' speed plus a jitter of -0.5..2.5 km/h.
        if (cab->tachoStamp != stamp && cab->tachoSpeed > 1.0f) {
            ++shown;
            EXPECT_GE(cab->tachoDisplay - cab->tachoSpeed, -0.5f - 1e-3f) << "frame " << i;
            EXPECT_LE(cab->tachoDisplay - cab->tachoSpeed, 2.5f + 1e-3f) << "frame " << i;
        }
        stamp = cab->tachoStamp;
    }
    EXPECT_GT(shown, 20);
    EXPECT_GT(top_speed, 5.0f) << "the train accelerated";
    EXPECT_LT(worst_gap, 0.5) << "the speedometer follows the wheels";
    EXPECT_TRUE(loco.MainSwitchClosed);

    // 4. Back to controller 0 and a service application: the train stops.
    for (int notch = 0; notch < 8 && loco.MainControllerStep > 0; ++notch) {
        tap(ic::mastercontrollerdecrease);
    }
    EXPECT_EQ(loco.MainControllerStep, 0);
    tap(ic::trainbrakeservice);
    for (int i = 0; i < 9000 && std::abs(loco.Velocity) > 0.01; ++i) {
        step();
        if (i % 500 == 0) {
            tap(ic::alerteracknowledge);
        }
    }
    EXPECT_LT(std::abs(loco.Velocity), 0.01) << "the train stopped";
    EXPECT_GT(loco.BrakeCylinderPressure, 0.5);

    EXPECT_EQ(log_lines_with("vk38-424 received command: ["), presses) << "one line per press";
    EXPECT_LT(recent_log_lines().size(), 200u) << "no line has left the kept log";
    EXPECT_EQ(error_lines().size(), errors_before) << joined(error_lines());
}

} // namespace
} // namespace vk38::test
