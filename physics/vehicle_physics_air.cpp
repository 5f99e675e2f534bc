/*
 * Advances the compressed air of a vehicle by a time step dt: compressor, pantograph supply, brake
 * pipe and feed pipe. MainReservoirAir links the steps: the compressor adds to it, while the train
 * handle and the feed pipe exchange draw on it. Pipe flows are queued with AddFlow and take effect
 * at ApplyFlow, after which the pressure is read back into a member such as PipePressure. Air
 * drawn from FeedPipe in the brake step therefore waits for the next FeedPipeStep to settle it.
 * Exchange with neighbours is queued on their pipes too, and wakes them when it is large enough to
 * matter.
 */
#include <algorithm>
#include <cmath>

#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/flow.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_brake_stage.h"

// Pressures in bar (gauge); MainReservoirAir is MainReservoirPressure x Vv;
// pipe contents and flows in litre-bar (see physics/brakes/flow.h).

namespace {

// Below this squared flow a neighbour's pipe counts as unchanged and it may rest.
constexpr double wake_flow_squared = 1.0e-14;

// Rev/s of the diesel-electric engine at the top main-controller notch, from
// the ffList's rpm column; 0 when the list gives none.
double top_notch_revs(const TVehiclePhysics &v) {
    // The notch indexes the table directly, so a notch outside it must yield 0. A row of 1500 rpm
    // gives 25 rev/s.
    if (v.MCPN < 0 || v.MCPN >= static_cast<int>(v.FFListTable.size()))
        return 0.0;
    return v.FFListTable[v.MCPN].Column1 / 60.0;
}

// Share of the compressor's full speed that an engine-driven compressor runs at.
double engine_speed_share(const TVehiclePhysics &v) {
    // The absolute value makes reverse rotation count as well, and an unknown top speed gives 0
    // instead of a division by zero. The share is not capped at 1.
    if (v.EngineType == engine_kind::DieselElectric) {
        const double top = top_notch_revs(v);
        return top > 0.0 ? std::abs(v.EngineRevs) / top : 0.0;
    }
    if (v.EngineType == engine_kind::DieselEngine)
        return v.EngineNmax > 0.0 ? std::abs(v.EngineRevs) / v.EngineNmax : 0.0;
    return 1.0;
}

// Air the compressor delivers per second at reservoir pressure p; none
// without a governor's upper pressure to scale it by.
double compressor_delivery(const TVehiclePhysics &v, double p) {
    // Delivery falls linearly with back pressure. With MaxCP 8, p = 5 gives (16 - 5) / 8 = 1.375
    // times CompressorSpeed, and p = 8 gives exactly CompressorSpeed.
    return v.MaxCP > 0.0 ? (2.0 * v.MaxCP - p) * v.CompressorSpeed / v.MaxCP : 0.0;
}

// The neighbour whose supply runs a compressor fed through a coupler
// (CompressorPower 4 the front, 5 the rear); null for any other supply.
TVehiclePhysics *supplying_neighbour(const TVehiclePhysics &v) {
    if (v.CompressorPower == 4)
        return v.Couplers[0].Neighbour;
    if (v.CompressorPower == 5)
        return v.Couplers[1].Neighbour;
    return nullptr;
}

bool compressor_may_run(const TVehiclePhysics &v) {
    if (v.CompressorPower == 4 || v.CompressorPower == 5) {
        // The switch and the converter are read from the supplying vehicle, but CompressorAllowed
        // from this one. An empty coupler means the compressor cannot run.
        const TVehiclePhysics *n = supplying_neighbour(v);
        return n != nullptr && (n->CompressorSwitch || n->CompressorStart == start_mode::Automatic) &&
               v.CompressorAllowed && n->ConverterRunning;
    }
    // Kinds 0 and 3 run without a converter; the others handled here need it running.
    return (v.CompressorSwitch || v.CompressorStart == start_mode::Automatic) && v.CompressorAllowed &&
           v.MainSwitchClosed && (v.ConverterRunning || v.CompressorPower == 0 || v.CompressorPower == 3);
}

// "et41" and "et42" units share their compressors' governor: a cut-out
// compressor of a permanently coupled unit holds this one off.
bool unit_compressor_cut_out(const TVehiclePhysics &v) {
    if (v.VehicleTypeBits != train_type::et41 && v.VehicleTypeBits != train_type::et42)
        return false;
    for (const TCouplerData &c : v.Couplers)
        if (c.Neighbour != nullptr && (c.CouplingBits & coupling::permanent) != 0 && c.Neighbour->CompressorCutOut)
            return true;
    return false;
}

} // namespace

void TVehiclePhysics::CompressorStep(double dt) {
    if (Vv == 0.0)
        return;
    MainReservoirAir = std::max(MainReservoirAir - AirLeakRate * dt * 0.1, 0.0);
    // Read once, so the whole step decides and delivers on the same pressure, whatever it does to
    // MainReservoirAir.
    const double p = MainReservoirPressure;
    // CompressorCutOut gives the governor its hysteresis. With limits 6.5 and 8, a compressor cut
    // out above 8 stays off at 7 and may restart below 6.5; one stopped at 7 for lack of supply,
    // without a cut-out, may restart at once.
    if (p < MinCP)
        CompressorCutOut = false;
    // Must come before compressor_may_run, which reads CompressorSwitch.
    if (CompressorPower == 2)
        CompressorSwitch = ConverterSwitch;
    const bool may_run = compressor_may_run(*this);

    if (MaxCP - MinCP < 0.0001) {
        // No governor: the safety valve alone limits the pressure.
        if (CompressorSwitch && CompressorAllowed && MainSwitchClosed && MainControllerStep > 0) {
            if (p < MaxCP) {
                double air = dt * compressor_delivery(*this, p);
                // A compressor turned by the diesel engine follows its speed and loads no
                // auxiliary circuit; otherwise the drive is charged as auxiliary current.
                if (EngineType == engine_kind::DieselElectric && CompressorPower > 0) {
                    const double top = top_notch_revs(*this);
                    air *= top > 0.0 ? std::abs(EngineRevs) / top : 0.0;
                } else {
                    AuxiliaryCurrent += MotorSupplyVoltage * 0.0015;
                }
                MainReservoirAir += air;
            } else {
                // At or above MaxCP nothing is delivered and the step vents a fifth of the
                // contents, so 10 becomes 8.
                MainReservoirAir *= 0.8;
                SoundEvents |= 17;
            }
        }
    } else {
        if (CompressorPower == 3)
            CompressorStart = start_mode::Automatic;
        if (CompressorRunning) {
            CompressorRunning = may_run;
            if (p > MaxCP) {
                // Kind 3 cannot stop while its engine turns, so it stays running and the cut-out
                // flag blocks its delivery below. Testing the flag before it is set raises the
                // sound once per cut-out.
                if (CompressorPower != 3)
                    CompressorRunning = false;
                else if (!CompressorCutOut)
                    SoundEvents |= 17; // the engine keeps turning it; the air blows off
                CompressorCutOut = true;
            }
        } else if (MainSwitchTimer > SCDelay && (p < MinCP || (p < MaxCP && !CompressorCutOut)) && may_run &&
                   !unit_compressor_cut_out(*this)) {
            // Zeroing the timer makes any later start wait until it has passed SCDelay again.
            CompressorRunning = true;
            MainSwitchTimer = 0.0;
        }
    }

    if (!CompressorRunning)
        return;
    if (CompressorPower == 3) {
        if (!CompressorCutOut)
            MainReservoirAir += compressor_delivery(*this, p) * engine_speed_share(*this) * dt;
    } else {
        MainReservoirAir += compressor_delivery(*this, p) * dt;
        // The current is charged to the vehicle that feeds the compressor, so a coupler-fed one
        // loads the neighbour. It is added, not assigned, because several consumers may share one
        // supply.
        TVehiclePhysics *supplier = supplying_neighbour(*this);
        if (supplier == nullptr)
            supplier = this;
        supplier->AuxiliaryCurrent += supplier->MotorSupplyVoltage * 0.0015;
    }
}

void TVehiclePhysics::PantographAirStep(double dt) {
    if (!BatteryOn && !ConverterRunning)
        PantCompressorRunning = false;
    // Without a current collector the pressure simply follows HiPP, which BrakePneumaticsStep
    // takes from the brake's valve chamber.
    if (EnginePower.SourceType != power_supply_kind::CurrentCollector) {
        PantPressure = HiPP;
        return;
    }
    const TCurrentCollector &collector = EnginePower.CollectorParameters;
    const bool ezt = VehicleTypeBits == train_type::ezt;
    // An ezt fills from the feed pipe whenever that has the higher pressure; other vehicles go by
    // the position of the valve.
    const bool from_feed_pipe = ezt ? FeedPipePressure > PantPressure : PantCompressorValve;
    if (from_feed_pipe) {
        // The upper bound is held at 0 or more because std::clamp needs its bounds in order.
        PantPressure = std::clamp(FeedPipePressure, 0.0, std::max(collector.MaxPress, 0.0));
        // Inverse of the volume-to-pressure formula below, so changing to the small compressor
        // causes no jump: 5 bar stores 0.6, and 0.6 x 10 - 1 gives 5 again.
        PantVolume = (PantPressure + 1.0) * 0.1;
    } else {
        if (PantCompressorRunning) {
            // The reservoir holds at least the 0.1 of atmospheric air it starts from.
            const double volume = std::max(PantVolume, 0.01);
            // At volume 0.1 the bracket equals 0.45, so the gain is the full 0.005 per second
            // (0.003 for an ezt). At 0.6, which is 5 bar, it is about 0.005 x 0.533 / 0.45 / 5 =
            // 0.0012.
            PantVolume += (0.45 - (0.1 / volume / 10.0 - 0.1)) * (ezt ? 0.003 : 0.005) * dt /
                          std::max(PantPressure, 1.0) / 0.45;
        }
        PantPressure = std::clamp(PantVolume * 10.0 - 1.0, 0.0, std::max(collector.MaxPress, 0.0));
    }
    // Leakage stops at 0.1, which corresponds to 0 bar gauge. It follows the pressure calculation,
    // so it shows in the next step.
    if (!PantCompressorRunning && PantVolume > 0.1)
        PantVolume -= dt * 0.0003 * std::max(PantPressure * 0.5, 1.0);

    if (PantPressure < collector.MinPress) {
        // The switch latches, so the trip acts once per pressure loss. Between MinPress and 4.6
        // its state is kept, which prevents chatter.
        if (PantPressureSwitch) {
            PantPressureSwitch = false;
            if (ezt) {
                ConverterBlocked = true;
                SetConverter(false, 1);
            } else if (collector.MinV > CouplerSupplyVoltage()) {
                SetMainSwitch(false, 0);
            }
        }
    } else if (PantPressure >= 4.6) {
        // Rearming needs a live supply; pressure alone does not restore the switch or release the
        // converter.
        if (BatteryOn || ConverterRunning) {
            PantPressureSwitch = true;
            ConverterBlocked = false;
        }
        if (PantPressure >= 4.8)
            PantCompressorRunning = false;
    }
}

void TVehiclePhysics::BrakeValveLeakStep(double dt) {
    LocalHandleFlow = 0.0;
    if (Brake == nullptr)
        return;
    Brake->ApplyLeak(AirLeakRate * dt * 0.25);
    // The pressures are read back after the leak, so LocalHandle later works with the reduced
    // cylinder pressure.
    BrakeCylinderPressure = Brake->GetCylinderPressure();
    AuxReservoirPressure = Brake->GetAuxReservoirPressure();
}

void TVehiclePhysics::BrakePneumaticsStep(double dt) {
    // A record that validation has not completed has no air system.
    if (Brake == nullptr || BrakePipe == nullptr || FeedPipe == nullptr || TrainHandle == nullptr ||
        LocalHandle == nullptr)
        return;

    // The leak is settled by its own ApplyFlow, so the handle below sees the pressure after it.
    if (PipePressure > 1.0) {
        BrakePipe->AddFlow(-(AirLeakRate * PipePressure * dt));
        BrakePipe->ApplyFlow();
    }
    PipePressure = BrakePipe->Pressure();
    HandleFlow = 0.0;

    if (BCPN > 1) {
        const double local_position = EngineType == engine_kind::ElectricInductionMotor
                                          ? VehicleLocalBrakeLevel
                                          : std::max(LocalBrakeLevel, VehicleLocalBrakeLevel);
        LocalHandleFlow = LocalHandle->StepPipeFlow(local_position, BrakeCylinderPressure, FeedPipePressure, dt, 0.0);

        // An FV4a on a relay valve whose pipe has dropped far does not refill
        // it from the feed pipe while the releaser is idle.
        const bool starved = BrakeHandle == 2 && PipePressure < 2.75 &&
                             (Brake->StateFlags() & brake_state_releaser) == 0 && BrakeValveFamily == 7 &&
                             VehicleTypeBits != train_type::ezt;
        // A feed pressure barely above the pipe's leaves the handle next to nothing to refill
        // with.
        const double feed = starved ? PipePressure + 0.00001 : FeedPipePressure;
        TrainHandle->SetPressureOffset(HandlePressureOffset);
        // In mode 1 the train handle is not stepped and HandleFlow stays 0.
        if (EN57BrakeMode != 1) {
            double position = TrainBrakeLevel;
            if (BrakeHandle == 15 && EN57BrakeMode >= 4 && TrainBrakeLevel <= TrainHandle->PositionValue(7) - 0.5)
                position = 0.0;
            HandleFlow = TrainHandle->StepPipeFlow(position, PipePressure, feed, dt, PipeStartPressure);
        }
        // Negative HandleFlow fills the brake pipe. With the main reservoir above the feed pipe,
        // it supplies two thirds and the feed pipe one third: -3 litre-bar takes 0.002 from
        // MainReservoirAir, whose unit is 1000 litre-bar, and 1 from the pipe.
        if (HandleFlow < 0.0) {
            if (MainReservoirPressure > FeedPipePressure) {
                MainReservoirAir += HandleFlow / 1500.0;
                FeedPipe->AddFlow(HandleFlow / 3.0);
            } else {
                FeedPipe->AddFlow(HandleFlow);
            }
        }
    }

    // ValveFlow is positive towards its first argument, here the atmosphere at 0, so venting adds
    // to HandleFlow. It comes after the supply accounting above, which must not see it.
    if (EmergencyBrake || AlarmChain != 0 || (SecurityState & (32 | 64)) != 0 || SecurityEmergency)
        HandleFlow += ValveFlow(0.0, PipePressure, 0.15, 0.25) * dt;

    BrakePipe->AddFlow(-HandleFlow);
    BrakePipe->AddFlow(-0.001 * PipePressure * dt);
    // Per unit of pipe: validation refuses negative lengths, a zero one leaves the flow as it is.
    const double pipe_scale = PipeVolumeFactor * L * 20.0;
    // The pipe has already received the unscaled litre-bar; scaling earlier would change the air
    // actually moved.
    if (pipe_scale > 0.0)
        HandleFlow /= pipe_scale;

    HiPP = Brake->GetValveChamberPressure();

    switch (BrakeValveType) {
    case 1:
    case 5:
        // With no local handle, LocalBrakePressure and the independent pressure keep their earlier
        // values.
        if (LocBrakeHandle != 0) {
            LocalBrakePressure = LocalHandle->StatePressure();
            Brake->SetIndependentPressure(LocalBrakePressure);
        }
        Brake->UpdateLoadFactor(MaxBPMass < 2.0 ? brake_stage_pressure(*this) : TotalMass);
        break;
    case 15:
        LocalBrakePressure = LocalHandle->StatePressure();
        Brake->SetIndependentPressure(LocalBrakePressure);
        Brake->UpdateLoadFactor(MaxBPMass < 2.0 ? brake_stage_pressure(*this) : TotalMass);
        break;
    case 17:
    case 20: {
        // In these units the highest local handle pressure among this vehicle and its matching
        // neighbours applies, so a handle in either part brakes both. Both coupling bits must be
        // present.
        double pressure = LocalHandle->StatePressure();
        if (VehicleTypeBits == train_type::et41 || VehicleTypeBits == train_type::et42) {
            constexpr int unit_bits = coupling::control | coupling::main_pipe;
            for (const TCouplerData &c : Couplers) {
                const TVehiclePhysics *n = c.Neighbour;
                if (n != nullptr && (c.CouplingBits & unit_bits) == unit_bits && n->BrakeValveType == BrakeValveType &&
                    n->LocalHandle != nullptr)
                    pressure = std::max(pressure, n->LocalHandle->StatePressure());
            }
        }
        LocalBrakePressure = pressure;
        Brake->SetIndependentPressure(LocalBrakePressure);
        if (BrakeValveType == 17)
            Brake->UpdateLoadFactor(MaxBPMass < 2.0 ? brake_stage_pressure(*this) : TotalMass);
        break;
    }
    case 18:
    case 19:
    case 21:
    case 22:
        Brake->UpdateLoadFactor(MaxBPMass < 2.0 ? brake_stage_pressure(*this) : TotalMass);
        LocalBrakePressure = LocalHandle->StatePressure();
        Brake->SetIndependentPressure(LocalBrakePressure);
        break;
    case 24:
        Brake->UpdateLoadFactor(TotalMass);
        break;
    case 26:
        LocalBrakePressure = LocalHandle->StatePressure();
        Brake->SetIndependentPressure(LocalBrakePressure);
        break;
    default:
        break;
    }

    if (BrakeHandle == 6 && OccupiedCab != 0) {
        // When a condition fails, 0 is still applied and sent on, so the coupled vehicles release
        // as well.
        const double ep = BatteryOn && ReverserPosition != 0 && EPBrakeControl ? TrainHandle->StatePressure() : 0.0;
        Brake->ApplyEPCommand(ep);
        SendToCoupled("Brake", ep, ActivatedCab, coupling::control);
    }

    // Settles the handle's flow first, so the brake valve and the neighbour exchange respond to
    // the new pressure.
    BrakePipe->ApplyFlow();
    PipePressure = BrakePipe->Pressure();

    // A cut-out brake is still stepped, but it sees an empty pipe and its flow is discarded.
    const double connected = (Brake->StateFlags() & brake_state_cut_out) != 0 ? 0.0 : 1.0;
    const double valve_flow = Brake->StepPipeFlow(PipePressure * connected, dt, SpeedKmh) * connected;
    BrakePipe->AddFlow(valve_flow + BrakePipeExchange(dt));

    if (ASB == 128)
        Brake->SetAntiSlip(WheelSlip ? 1 : 0);

    BrakePipe->ApplyFlow();
    PipePressure = BrakePipe->Pressure();
    if (dt > 0.0)
        HandleFlow /= dt * 100.0;
    // -1 bar gauge is a perfect vacuum, the physical floor. Pipe and member are set together to
    // keep them equal.
    if (PipePressure < -1.0) {
        BrakePipe->SetPressure(-1.0);
        PipePressure = -1.0;
    }
    if (MainReservoirAir < 0.0)
        MainReservoirAir = 0.0;
}

double TVehiclePhysics::BrakePipeExchange(double dt) {
    double total = 0.0;
    if (PipeVolumeFactor <= 0.0)
        return total; // no pipe before validation
    // The passage narrows as L grows: with PipeVolumeFactor 1 and L 20 it is 1 / 1.3, about 0.77.
    const double section = PipeVolumeFactor / (0.015 / PipeVolumeFactor * L + 1.0);
    for (TCouplerData &c : Couplers) {
        TVehiclePhysics *n = c.Neighbour;
        if (n == nullptr || (c.CouplingBits & coupling::brake_pipe) == 0 || n->BrakePipe == nullptr)
            continue;
        // The factor 0.5 suits a joint that is worked out from both sides, once in each vehicle's
        // own step.
        const double f = ValveFlow(PipePressure, n->PipePressure, section, 0.25) * dt * 0.5;
        // Squaring covers both directions; the threshold equals a flow of 1e-7 either way.
        if (f * f > wake_flow_squared)
            n->WakeUp();
        // The neighbour's share is queued at once, while this vehicle's is returned for the caller
        // to add; the two must stay equal and opposite.
        n->BrakePipe->AddFlow(-f);
        total += f;
    }
    return total;
}

void TVehiclePhysics::FeedPipeStep(double dt) {
    if (FeedPipe == nullptr)
        return;
    if (FeedPipePressure > 1.0) {
        FeedPipe->AddFlow(-(AirLeakRate * FeedPipePressure * dt));
        FeedPipe->ApplyFlow();
    }

    const auto linked = [](const TCouplerData &c) {
        return c.Neighbour != nullptr && (c.CouplingBits & coupling::main_pipe) != 0 && c.Neighbour->FeedPipe != nullptr;
    };
    double exchanged = 0.0;
    for (TCouplerData &c : Couplers) {
        if (!linked(c))
            continue;
        const double f = ValveFlow(FeedPipePressure, c.Neighbour->FeedPipePressure, 0.380025, 0.25) * dt * 0.5;
        if (f * f > wake_flow_squared)
            c.Neighbour->WakeUp();
        c.Neighbour->FeedPipe->AddFlow(-f);
        exchanged += f;
    }
    if (linked(Couplers[0]) && linked(Couplers[1])) {
        TVehiclePhysics &front = *Couplers[0].Neighbour;
        TVehiclePhysics &rear = *Couplers[1].Neighbour;
        // A small flow passes straight between the two neighbours. It enters one pipe and leaves
        // the other in equal measure, so this vehicle's own pipe is unaffected.
        const double g = ValveFlow(front.FeedPipePressure, rear.FeedPipePressure, 0.126675, 0.25) * dt * 0.00025;
        front.FeedPipe->AddFlow(g);
        rear.FeedPipe->AddFlow(-g);
    }

    if (Brake != nullptr)
        FeedPipe->AddFlow(Brake->StepFeedFlow(FeedPipePressure, dt));
    if (Vv > 0.0) {
        // Positive h runs into the reservoir, negative into the pipe. For h = -50 the reservoir
        // loses 0.05 and the pipe gains 50 litre-bar, the same amount of air.
        const double h = ValveFlow(MainReservoirPressure, FeedPipePressure, 0.5067, 0.25) * dt;
        MainReservoirAir += h / 1000.0;
        FeedPipe->AddFlow(-h);
    }
    FeedPipe->AddFlow(exchanged);
    FeedPipe->ApplyFlow();
    FeedPipePressure = FeedPipe->Pressure();
    if (FeedPipePressure < -1.0) {
        FeedPipe->SetPressure(-1.0);
        FeedPipePressure = -1.0;
    }
}
