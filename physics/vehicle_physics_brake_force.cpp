/*
 * Turns brake cylinder pressure and hand or local brake settings into braking force. One path
 * works from the present state and updates the stored rod and block forces; the other is const and
 * estimates the force for a given pressure or brake ratio without touching them. Both work out the
 * force per block, scale it by the friction coefficient and multiply by the number of blocks.
 */
#include <algorithm>

#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/vehicle_physics.h"
#include "physics/vehicle_physics_brake_stage.h"

// Rigging forces in kN (cylinder pressure in bar times BrakeCylinderArea),
// results in N.

double TVehiclePhysics::ComputeBrakeForce() {
    double b = 0.0;
    if (LocalBrake == 1)
        b = ManualBrakeRatio() * MBF;
    else if (LocalBrake == 3)
        b = LocalBrakeDemand() * MBF;
    // Assigned, not added, so with a manual brake fitted its ratio replaces whatever the local
    // brake gave above.
    if (ManualBrake)
        b = ManualBrakeRatio() * MBF;

    // The rod follows the cylinder only outside a band of BRE around it, so
    // the force lags the direction of the last pressure change.
    const double e = (BrakeCylinderPressure * BrakeCylinderArea - BCS) * BCM - BSA;
    // With BRE at 0.9 and e at 10, a rod force between 9 and 11 is left alone.
    if (BrakeRodForce < BRE * e)
        BrakeRodForce = BRE * e;
    else if (BrakeRodForce > (2.0 - BRE) * e)
        BrakeRodForce = (2.0 - BRE) * e;

    const int blocks = NBpA * Axles;
    if (blocks > 0)
        b = static_cast<double>(BCN) / blocks * (BrakeRodForce > 0.0 ? b + BrakeRodForce : b);
    if ((BrakeSystem == 1 || BrakeSystem == 2) && Brake != nullptr)
        b *= Brake->FrictionCoefficient(SpeedKmh, b);

    BrakeBlockForce = b * 1000.0;
    return b * 1000.0 * Axles * std::max(NBpA, 1);
}

double TVehiclePhysics::BrakeForceAtPressure(double cylinder_pressure, double speed_kmh) const {
    const int blocks = Axles * std::max(NBpA, 1);
    if (blocks <= 0 || Brake == nullptr)
        return 0.0;
    // Uses the lower edge of the rod band, as under rising pressure, so the estimate does not
    // depend on the stored BrakeRodForce.
    const double f = static_cast<double>(BCN) / blocks *
                     ((BrakeCylinderArea * cylinder_pressure - BCS) * BCM - BSA) * BRE;
    return blocks * 1000.0 * f * Brake->FrictionCoefficient(speed_kmh, f);
}

double TVehiclePhysics::BrakeForceAtRatio(double ratio, double speed_kmh) const {
    double full = MaxBP;
    double a = ratio;
    if (MaxBPMass > 2.0) {
        // The load share is 0 for a curve without a span above the tare mass.
        const double span = MaxBPMass - M;
        // Tare M 20, MaxBPMass 60 and TotalMass 40 give share 0.5; pressures of 2 and 4 then make
        // full 3.
        const double share = span != 0.0 ? std::min((TotalMass - M) / span, 1.0) : 0.0;
        full = TareMaxBP + (MaxBP - TareMaxBP) * share;
    } else if (TareMaxBP > 0.1) {
        full = brake_stage_pressure(*this);
    } else {
        if (DynamicBrake == 8)
            a += (1.5 - a) * std::min(SpeedKmh * 0.02, 1.0);
        const int material = BM % 128;
        if ((BrakeDelayMode & brake_delay_R) != 0 && PWR < 1.0 && speed_kmh < 40.0 && material != 9 &&
            material != 10 && material != 12)
            a *= 0.5;
        if (VehicleTypeBits == train_type::dmu && speed_kmh < 30.0)
            a -= 0.3;
    }
    return BrakeForceAtPressure(full * a, speed_kmh);
}

double TVehiclePhysics::ManualBrakeRatio() const { return ManualBrakeStep / 20.0; }

double TVehiclePhysics::LocalBrakeDemand() const {
    if (BrakeHandle != 15)
        return LocalBrakeLevel;
    if (EN57BrakeMode < 4 || TrainHandle == nullptr)
        return 0.0;
    return TrainHandle->EPDemand(TrainBrakeLevel);
}
