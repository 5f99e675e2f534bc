/*
 * Searches for NaN and infinity by driving vehicles at random for a simulated half hour. Before
 * each 0.01 s step the driver may take one action and may reset the overload relay; then the
 * vehicle moves one step and drive_state_is_finite checks it, so a failure names the first bad
 * step. Results of the control calls are ignored, since a refused control is a normal part of such
 * a drive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/drive_run.h"
#include "tests/physics/physics_state_test.h"

namespace {

using vk38::test::drive_run;

// Every value the drives write that a later step reads back.
::testing::AssertionResult drive_state_is_finite(const TVehiclePhysics &v) {
    // A new field that carries drive state from step to step belongs in this list, or a NaN in it
    // goes unseen until it reaches a value that is listed.
    const double values[] = {v.Velocity,          v.TractionForce,       v.MotorCurrent,     v.MotorTorque,
                             v.WheelTorque,       v.AxleForce,           v.TotalCurrent,     v.PowerOutput,
                             v.MotorSupplyVoltage, v.EngineRevs,         v.EngineTorque,     v.ShaftRevs,
                             v.ClutchSlip,        v.Clutch,              v.ConverterFill,    v.TC_LR,
                             v.TorqueRatio,       v.DriveControlLevel,   v.OilPressure,      v.EngineTemperature,
                             v.OilTemperature,    v.WaterTemperature,    v.WaterMeanTemperature,
                             v.AuxWaterTemperature, v.AuxWaterMeanTemperature, v.LMaxVoltage, v.Vadd,
                             v.FanRevs[0],        v.FanRevs[1],          v.MotorBlowers[0].Revolutions,
                             v.MotorBlowers[1].Revolutions, v.BrakeCylinderPressure, v.PipePressure};
    for (const double value : values)
        if (!std::isfinite(value))
            return ::testing::AssertionFailure() << v.Name << ": a drive value is " << value;
    for (const double value : v.InductionState)
        if (!std::isfinite(value))
            return ::testing::AssertionFailure() << v.Name << ": an induction value is " << value;
    return ::testing::AssertionSuccess();
}

struct soak_case {
    const char *type;
    double wire_voltage;
};

class DriveSoakTest : public vk38::test::DriveTest, public ::testing::WithParamInterface<soak_case> {};

// Thirty simulated minutes of a driver who does anything at random: controllers,
// reverser, main switch, pumps, heater, battery, doors, brakes, sand, wire
// voltage and the engine's own tables poked through their zero points.
TEST_P(DriveSoakTest, ThirtyMinutesOfRandomControlsLeaveNoNaN) {
    const soak_case &c = GetParam();
    drive_run run(c.type, std::string(c.type) + "-soak", c.wire_voltage);
    TVehiclePhysics &v = run.vehicle();
    v.SetBattery(true);
    v.SetFrontPantograph(true, 0);
    // The fixed seed repeats the same drive on every run with the same standard library; adding or
    // removing a draw changes the actions after it.
    std::mt19937 random(20261227);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };

    while (run.time < 1800.0) {
        // About 180000 steps at 2 % give some 3600 actions, or around 240 for each of the 15
        // cases.
        if (chance(0.02)) {
            switch (std::uniform_int_distribution<int>(0, 14)(random)) {
            case 0: v.MainControllerUp(1); break;
            case 1: v.MainControllerDown(1); break;
            case 2: v.MainControllerUp(2); break;
            case 3: v.StepReverserForward(); break;
            case 4: v.StepReverserBackward(); break;
            case 5: v.SetMainSwitch(chance(0.7), 0); break;
            case 6: v.TrainBrakeLevel = v.TrainHandle->PositionValue(chance(0.6) ? 3 : 6); break;
            case 7: v.SetBattery(chance(0.9)); break;
            case 8: v.WaterPumpSwitch = chance(0.5); v.WaterHeaterSwitch = chance(0.5); break;
            case 9: v.SetRightDoors(chance(0.3), 0); break;
            case 10: v.SecondControllerStep = std::uniform_int_distribution<int>(0, v.SCPN)(random); break;
            // Both voltages change together, as in drive_run's constructor. A vehicle whose case
            // has no wire voltage can get one here too.
            case 11: run.train->supply.Voltage = v.RunningSupply.Voltage = chance(0.8) ? c.wire_voltage : uniform(0.0, 5000.0); break;
            case 12: run.train->track.Friction = uniform(0.01, 0.3); break;
            case 14: {
                // Data values the drives divide by, at their zero point.
                const int row = std::uniform_int_distribution<int>(0, 8)(random);
                // These zeros are not put back, so they pile up over the run and meet many later
                // control states. Row 8 also clears the gain in MotorParamTable row 8 % 5 = 3.
                v.FFListTable[row].Column1 = 0.0;
                v.FFListTable[row].Column4 = 0.0;
                v.MotorParamTable[row % 5].TorqueGain = 0.0;
                if (chance(0.2)) {
                    v.TC_CP = chance(0.5) ? 0.0 : 1.0;
                    v.EngineAIM = 0.0;
                    v.Cr = 0.0;
                    v.Vhyp = 0.0;
                    v.MaxLBP = 0.0;
                    v.InductionConstants[induction_constant::cfu] = 0.0;
                }
                break;
            }
            // For other engine types ShuntModeSelected stays false and the && skips the draw in
            // chance, so the random sequence then runs differently from a diesel-electric's.
            case 13: v.ShuntModeSelected = v.EngineType == engine_kind::DieselElectric && chance(0.2); v.ShuntMode = uniform(0.0, 1.0); break;
            }
        }
        // Roughly 90 resets per run give a tripped drive the chance to pull again instead of
        // standing idle for the rest of the half hour.
        if (chance(0.0005))
            v.ResetOverloadRelay();
        run.run(drive_run::dt);
        ASSERT_TRUE(drive_state_is_finite(v)) << "at " << run.time << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(EachDrive, DriveSoakTest,
                         ::testing::Values(soak_case{"dk41", 0.0}, soak_case{"ei52", 3000.0},
                                           soak_case{"ml47", 0.0}),
                         [](const ::testing::TestParamInfo<soak_case> &info) { return std::string(info.param.type); });

} // namespace
