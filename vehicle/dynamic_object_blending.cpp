#include "vehicle/dynamic_object.h"

#include "foundation/file_names.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <numbers>
#include <typeinfo>
#include <vector>

namespace {

constexpr int control_coupling = 4;
constexpr int delay_p = 2;
constexpr int delay_r = 4;
constexpr int emergency_position = 7;
constexpr int en57_ep_mode = 8;
// Seconds the no-ED timer may run before the friction speed falls back to the reference.
constexpr double ed_fade_s = 7.0;
// Seconds of standing or traction after which the log file is closed.
constexpr double log_idle_s = 5.0;

// One walked vehicle: its pneumatic share (N) and whether a pass limited it.
struct blend_entry {
    TDynamicObject *vehicle = nullptr;
    float share = 0.0f;
    bool limited = false;
};
// Reused on every call, so a warmed-up consist allocates nothing; main thread only.
std::vector<blend_entry> walk;

// Cylinder area factor 100 pi BCR^2: kN per bar.
double cylinder_area(const TVehiclePhysics &p) { return 100.0 * std::numbers::pi * p.BCR * p.BCR; }

// Full force of the vehicle's brake shoes, kN.
double shoe_force(const TVehiclePhysics &p) {
    return ((cylinder_area(p) * p.MaxLBP - p.BCS) * p.BCM - p.BSA) * p.BCN * p.BRE;
}

// Friction of the vehicle's brake at a speed under its full shoe force; 0 without a valve.
double friction(const TVehiclePhysics &p, double speed_kmh) {
    if (!p.Brake) {
        return 0.0;
    }
    const int blocks = p.NBpA * p.Axles;
    const double per_block = blocks > 0 ? shoe_force(p) / blocks : shoe_force(p);
    return p.Brake->FrictionCoefficient(speed_kmh, per_block);
}

// The present electrodynamic force, kN: positive traction, negative braking.
double present_ed_force(const TVehiclePhysics &p) { return p.RealizedForce(); }

bool en57_handle(const TVehiclePhysics &p) {
    return p.TrainHandle && typeid(*p.TrainHandle) == typeid(TMHZ_EN57);
}

} // namespace

void TDynamicObject::BlendBrakes(double T) {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &own = *Physics;
    const double demand = own.LocalBrakeDemand();

    // The control-coupled vehicles, from the end of the occupied cab's side.
    walk.clear();
    const bool forward = own.OccupiedCab * (2 * Orientation - 1) > 0;
    for (TDynamicObject *v = LastVehicle(own.OccupiedCab < 0 ? 1 : 0, control_coupling);
         v != nullptr && walk.size() < max_consist_walk;
         v = forward ? v->NextVehicleCoupled(control_coupling) : v->PrevVehicleCoupled(control_coupling)) {
        if (v->Physics) {
            walk.push_back(blend_entry{v});
        }
    }
    if (walk.empty()) {
        return;
    }
    const std::size_t n = walk.size();

    // 1. Capabilities, forces in N.
    double braking_mass = 0.0;
    double FmaxPN = 0.0;
    double FmaxED = 0.0;
    double FrED = 0.0;
    double FtED = 0.0;
    double K = 0.0;
    int axles = 0;
    double FfulED = 0.0;
    for (const blend_entry &entry : walk) {
        const TVehiclePhysics &p = *entry.vehicle->Physics;
        braking_mass += (p.MaxBPMass > 1.0 ? p.MaxBPMass : p.MaxBPMass + p.M) + p.Mred;
        FmaxPN += friction(p, p.MED_Vref) * shoe_force(p) * 1000.0;
        if (p.MainSwitchClosed && p.ReverserPosition != 0 && p.PoweredAxles * p.Fh() > 0.0) {
            FmaxED += p.Fh() * 1000.0;
        }
        const double ed = present_ed_force(p);
        FrED += std::max(-ed, 0.0) * 1000.0;
        FtED += std::max(ed, 0.0) * 1000.0;
        K += p.TotalMass;
        axles += p.Axles;
        FfulED = std::min(p.ForceDemand(), 0.0) * 1000.0;
    }

    // 2. The deceleration the pneumatic brakes can give, m/s^2.
    double a = braking_mass > 0.0 ? std::min(FmaxPN / braking_mass, own.MED_amax) : 0.0;
    if ((own.BrakeDelays & (delay_p | delay_r)) == (delay_p | delay_r) && (own.BrakeDelayMode & delay_p) != 0) {
        a *= own.RM;
    }

    // 3. Holding the standing train.
    const double speed = own.SpeedKmh;
    const bool doors_shut = DoorShift[0] < 0.001 && DoorShift[1] < 0.001;
    if ((speed < 0.5 && own.BrakeCylinderPressure > 0.2) || !doors_shut) {
        own.BrakeHold = true;
    }
    if (own.BrakeHold) {
        own.BrakeHoldRelease = doors_shut && demand < 0.01;
    }
    if (speed > 1.0 && doors_shut) {
        own.BrakeHold = false;
        own.BrakeHoldRelease = own.BrakeCylinderPressure > 0.2 && demand < 0.01;
    }

    // 4. The demanded force.
    double Fzad = demand * a * K;
    const bool emergency =
        own.TrainHandle && own.BrakeStep == own.TrainHandle->PositionValue(emergency_position) && own.abed() < 0.001;
    if (emergency) {
        Fzad = a * K;
    }
    if (own.ScndS && speed > own.Vh1() && FmaxED > 0.0) {
        Fzad = std::min(FfulED, demand * FmaxED);
    }
    if ((own.BrakeHold && FtED < 0.0015 * K) || own.OccupiedCab * own.ReverserPosition * own.Velocity < -0.2) {
        Fzad = std::max(Fzad, own.SBD * K);
    }

    // 5. The log opens with the braking.
    if (Fzad > 1.0 && speed > 1.0 && !MedLog.is_open()) {
        ++MedLogCount;
        // The folder is not made here: without it the stream stays failed and
        // the next braking tries the next number.
        MedLog.open("MEDLOGS/" + file_name_component(own.Name) + "_" + std::to_string(MedLogCount) + ".csv",
                    std::ios::out | std::ios::trunc);
        MedLog.imbue(std::locale::classic());
        MedLog << "t\tVel\tMasa\tOsie\tFmaxPN\tFmaxED\tFfulED\tFrED\tFzad\tFzadED\tFzadPN";
        for (std::size_t i = 1; i <= n; ++i) {
            MedLog << "\tBP" << i;
        }
        MedLog << '\n';
        MedLog.flush();
        MedLogTime = 0.0;
        MedLogIdle = 0.0;
    }

    // 6. The electrodynamic and pneumatic parts.
    const bool en57 = en57_handle(own);
    double FzadED = 0.0;
    if ((own.EPBrakeControl && !en57) || (en57 && (own.EN57BrakeMode & en57_ep_mode) != 0)) {
        FzadED = std::min(FmaxED, Fzad);
    }
    if (emergency) {
        FzadED = 0.0;
    }
    const double FzadPN = Fzad - FrED;

    // 7. Shares by axle count.
    for (blend_entry &entry : walk) {
        TVehiclePhysics &p = *entry.vehicle->Physics;
        p.EDBrakeDemand = p.ScndS ? demand : (FmaxED != 0.0 ? FzadED / FmaxED : 0.0);
        entry.share = axles > 0 ? static_cast<float>(p.Axles * FzadPN / axles) : 0.0f;
        p.BrakeHold = own.BrakeHold;
        p.BrakeHoldRelease = own.BrakeHoldRelease;
    }

    // 8. No vehicle brakes beyond its adhesion limit; the rest take what it gives up.
    std::size_t limited = 0;
    for (bool again = true; again;) {
        again = false;
        double excess = 0.0;
        for (blend_entry &entry : walk) {
            if (entry.limited) {
                continue;
            }
            const TVehiclePhysics &p = *entry.vehicle->Physics;
            const double ed_part = std::min(present_ed_force(p), 0.0) * 1000.0;
            if (entry.share > 0.01 && entry.share > p.edep() * p.TotalMass + ed_part) {
                entry.limited = true;
                ++limited;
                again = true;
                const float capped = static_cast<float>(std::max(0.0, 0.999 * p.edep() * p.TotalMass + ed_part));
                excess += entry.share - capped;
                entry.share = capped;
            }
        }
        // With every vehicle limited nobody takes the excess.
        if (limited < n) {
            const float extra = static_cast<float>(excess / static_cast<double>(n - limited));
            for (blend_entry &entry : walk) {
                if (!entry.limited) {
                    entry.share += extra;
                }
            }
        }
    }

    // 9. Each share as a pneumatic brake ratio.
    for (blend_entry &entry : walk) {
        TVehiclePhysics &p = *entry.vehicle->Physics;
        p.NoEDBrakeTimer = FrED > 0.1 ? 0.0 : p.NoEDBrakeTimer + T;
        const double v = p.MED_EPVC && p.NoEDBrakeTimer < ed_fade_s
                             ? std::max(std::min(p.SpeedKmh, p.MED_Vmax), p.MED_Vmin)
                             : p.MED_Vref;
        const double full = friction(p, v) * shoe_force(p) * 1000.0;
        double r = full > 0.0 ? entry.share / full : 0.0;
        const double area = cylinder_area(p);
        if (r > 0.009 && area * p.BCM * p.MaxLBP != 0.0) {
            // The part of the cylinder pressure that only overcomes the spring and rigging.
            const double k = (p.BSA / p.BCM + p.BCS) / (p.MaxLBP * area);
            r = (1.0 - k) * r + k;
        } else if (r <= 0.009) {
            r = 0.0;
        }
        p.PneumaticBrakeDemand = r;
    }

    // 10. The results, kN and t.
    MedValues = {K / 1000.0, a, Fzad / 1000.0, FmaxPN / 1000.0, FmaxED / 1000.0, FrED / 1000.0, FzadPN / 1000.0,
                 static_cast<double>(limited)};

    // 11. The log line.
    if (MedLog.is_open()) {
        MedLog << MedLogTime << '\t' << speed << '\t' << K / 1000.0 << '\t' << axles << '\t' << FmaxPN / 1000.0
               << '\t' << FmaxED / 1000.0 << '\t' << FfulED / 1000.0 << '\t' << FrED / 1000.0 << '\t'
               << Fzad / 1000.0 << '\t' << FzadED / 1000.0 << '\t' << FzadPN / 1000.0;
        for (const blend_entry &entry : walk) {
            MedLog << '\t' << entry.vehicle->Physics->BrakeCylinderPressure;
        }
        MedLog << '\n';
        if (std::floor(MedLogTime + T) > std::floor(MedLogTime)) {
            MedLog.flush();
        }
        MedLogTime += T;
        if (speed < 0.1 || own.MainControllerStep > 0) {
            MedLogIdle += T;
            if (MedLogIdle > log_idle_s) {
                MedLog.flush();
                MedLog.close();
            }
        } else {
            MedLogIdle = 0.0;
        }
    }
}
