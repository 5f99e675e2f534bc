/*
 * Builds a distributor valve from interchangeable parts and runs it. SetUp turns a size and a type
 * text into nozzle sections and three linked relays; StepPipeFlow sets the pressure of relay 1
 * from the control reservoir's excess over the pipe side, and the relays carry it on to the
 * cylinder. Relay 1 is thus both the pilot chamber and the first link. In the step, load and
 * independent pressure count only where SetUp installed a relay that takes them.
 */
#include "physics/brakes/brake_nest3.h"

#include <algorithm>
#include <cmath>

#include "physics/brakes/flow.h"
#include "physics/brakes/friction.h"
#include "physics/brakes/intermediate_stage.h"
#include "physics/brakes/relay.h"
#include "physics/brakes/reservoir.h"

namespace {

// Nozzle diameters (mm) by valve size for nozzles 0-4 and 7-10; 5 and 6 are
// the same for every size.
struct nozzle_row {
    int size;
    double d0, d1, d2, d3, d4, d7, d8, d9, d10;
};

constexpr std::array<nozzle_row, 8> nozzle_rows{{
    {10, 3.1, 2.0, 1.35, 1.13, 1.6, 1.55, 0.7, 3.1, 1.35},
    {12, 3.7, 2.5, 1.65, 1.39, 2.65, 1.8, 0.85, 3.7, 1.65},
    {14, 4.3, 2.85, 1.83, 1.57, 3.4, 2.2, 1.1, 4.3, 1.83},
    {16, 5.0, 3.4, 2.0, 1.75, 3.8, 2.7, 1.25, 5.0, 2.0},
    {100, 1.25, 0.907, 0.51, 0.524, 4.2, 2.9, 1.4, 5.19, 2.14},
    {150, 1.25, 0.907, 0.51, 0.524, 5.8, 4.1, 1.9, 6.33, 2.58},
    {200, 1.25, 0.7886956521739131, 0.51, 0.524, 7.4, 5.3, 2.5, 7.28, 2.96},
    {375, 1.25, 0.7886956521739131, 0.51, 0.524, 13.0, 9.6, 4.4, 9.92, 3.99},
}};

bool holds(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

} // namespace

std::shared_ptr<TNESt3> TNESt3::Create(double MaxBP, double BCR, double BCD, double BVV, int BCN, int BrakeDelays,
                                       int BM, int axles, int NBpA) {
    return std::make_shared<TNESt3>(MaxBP, BCR, BCD, BVV, BCN, BrakeDelays, BM, axles, NBpA);
}

// The text parts are tested separately but have a precedence: "-s216" and "-ED" count only when
// "ESt3" is absent, and "AL2" wins over "PZZ".
void TNESt3::SetUp(int size, const std::string &type) {
    if (holds(type, "ESt3")) {
        HighPilotThreshold = 0.7;
        Relays[1] = TRura::Create();
        Relays[3] = TRura::Create();
        RelayInputs[1] = RelayInputs[3] = relay_input::none;
    } else {
        HighPilotThreshold = -1.0;
        Relays[1] = TRapid::Create();
        Relays[1]->SetRapidRatio(2.0, holds(type, "-s216") ? 16.0 : 0.0);
        RelayInputs[1] = relay_input::rapid;
        Relays[3] = TPrzeciwposlizg::Create();
        RelayInputs[3] = relay_input::slip;
        // Tested last, so it replaces both the ratio chosen for "-s216" and the slip relay.
        if (holds(type, "-ED")) {
            Relays[1]->SetRapidRatio(2.0, 18.0);
            Relays[3] = TPrzekED::Create();
            RelayInputs[3] = relay_input::ed;
        }
    }
    if (holds(type, "AL2")) {
        Relays[2] = TPrzekCiagly::Create();
        RelayInputs[2] = relay_input::continuous;
    } else if (holds(type, "PZZ")) {
        Relays[2] = TPrzek_PZZ::Create();
        RelayInputs[2] = relay_input::load;
    } else {
        Relays[2] = TRura::Create();
        RelayInputs[2] = relay_input::none;
    }
    ReleaserHolds = !(holds(type, "3d") || holds(type, "4d"));
    PressureLimitOn = holds(type, "HBG300") ? 1.0 : 0.0;

    // A size outside the table leaves every nozzle but 5 and 6 closed.
    Nozzles.fill(0.0);
    const auto row = std::find_if(nozzle_rows.begin(), nozzle_rows.end(),
                                  [size](const nozzle_row &r) { return r.size == size; });
    if (row != nozzle_rows.end())
        Nozzles = {row->d0, row->d1, row->d2, row->d3, row->d4, 0.0, 0.0, row->d7, row->d8, row->d9, row->d10};
    // These two follow the row copy because that copy writes zeros into their slots.
    Nozzles[5] = 1.1;
    Nozzles[6] = 0.9;
    for (double &nozzle : Nozzles)
        nozzle = NozzleArea(nozzle);

    // Each relay starts at the cylinder's present pressure, which is the one
    // before SetInitialPressures when the owner keeps the usual order.
    for (int i = 1; i <= 3; ++i) {
        // Slot i is linked to slot i + 1, so all three relays must exist before this loop starts.
        TPrzekladnik &relay = *Relays[static_cast<std::size_t>(i)];
        relay.SupplyReservoir = AuxReservoir;
        relay.SetCapacity(i);
        relay.SetPressure(Cylinder->Pressure());
        if (i < 3)
            relay.OutputReservoir = Relays[static_cast<std::size_t>(i + 1)];
        else
            relay.OutputReservoir = Cylinder;
    }
}

// Each call makes new reservoirs, so a pointer taken earlier no longer refers to the ones the step
// uses. The material is read only here, and a later change does not reach DiscBrake.
void TNESt3::SetInitialPressures(double PP, double HPP, double LPP, double BP, int mode) {
    SetChargedPressures(PP, BP, mode);
    ControlReservoir = TReservoir::Create();
    ControlReservoir->SetCapacity(15.0);
    ControlReservoir->SetPressure(HPP);
    StateBits = BP > 1.0 ? brake_state_braking : 0;
    IntermediateReservoir = TReservoir::Create();
    IntermediateReservoir->SetCapacity(5.0);
    IntermediateReservoir->SetPressure(PP);
    ClosingFlag = false;
    // The step takes the same 0.05 off the control pressure in D, so ratio and demand start from
    // the same reference.
    ValveRatio = BrakeValveRatio(MaxCylinderPressure, HPP - 0.05, LPP);
    DiscBrake = IsDiscMaterial(*Material);
}

// Gives 0 until SetInitialPressures has made the reservoir.
double TNESt3::ReservoirPressure() {
    return ControlReservoir ? ControlReservoir->Pressure() : 0.0;
}

void TNESt3::SetLoadCurve(double tare_mass, double loaded_mass, double tare_pressure) {
    LoadCurve.Set(tare_mass, loaded_mass, tare_pressure);
}

// The value reaches relay 2 in the next step, and only if SetUp chose the "PZZ" relay.
void TNESt3::SetIndependentPressure(double pressure) {
    IndependentPressure = pressure;
}

// StepPipeFlow passes the factor on only in an "AL2" set-up.
void TNESt3::UpdateLoadFactor(double load) {
    LoadCurve.Update(load, MaxCylinderPressure);
}

void TNESt3::VentAllReservoirs() {
    // Both exist only after SetInitialPressures.
    VentReservoirs({IntermediateReservoir.get(), ControlReservoir.get()});
}

double TNESt3::StepPipeFlow(double PP, double dt, double speed_kmh) {
    // The control and intermediate reservoirs are created in the same call, so testing one covers
    // both.
    if (!Relays[1] || !ControlReservoir)
        return TBrake::StepPipeFlow(PP, dt, speed_kmh);
    TPrzekladnik &pilot = *Relays[1];
    const intermediate_stage::pressures p{AuxReservoir->Pressure(), ValveChamber->Pressure(), pilot.Pressure(),
                                          ControlReservoir->Pressure(), IntermediateReservoir->Pressure()};
    const auto [BVP, VVP, IMP, CVP, MPP] = p;
    const double K = ValveRatio;
    const double G = (DelayMode & brake_delay_G) != 0 ? 1.0 : 0.0;
    const auto &N = Nozzles;

    intermediate_stage::CheckState(*this, p, K, 0.01, 0.1, QuickServiceLock, ClosingFlag);
    if (!HasStateBits(brake_state_braking))
        SoundBits |= brake_sound_release;

    if (HasStateBits(brake_state_releaser)) {
        ControlReservoir->AddFlow(ValveFlow(CVP, 0.0, 0.02, 0.25) * dt);
        // With a pipe side of 4.8 the releaser goes on at a control pressure of 5.2 and stops at
        // 5.0, which is within 0.3.
        if (VVP + 0.3 > CVP || !ReleaserHolds)
            ClearStateBits(brake_state_releaser);
    }
    // With CVP 5.0, VVP 4.55 and K 2.5, D is 0.4 and the pilot demand K x D is 1.0.
    const double D = CVP - 0.05 - VVP;

    // The pilot moves toward K x D, slowing within 0.2 bar of it.
    if (!HasStateBits(brake_state_braking)) {
        // Release aims 0.1 above the demand. For a demand of 1.0, a pilot of 1.5 has L capped at
        // 0.2 and a flow factor of 1.08, while a pilot of 1.15 has L 0.05 and a factor of 0.345.
        const double L = std::min(IMP - (K * D + 0.1), 0.2);
        const double dv = ValveFlow(0.0, IMP, N[1] * (1.0 - G) + N[3] * G, 0.25) * dt * (L * 4.9 + 0.1);
        pilot.AddFlow(-dv);
    }
    if (HasStateBits(brake_state_filling) && MaxCylinderPressure > pilot.Pressure() * PressureLimitOn) {
        // Below the threshold two extra shares of nozzle 2 open in either mode: the section is N0
        // + 2 x N2 outside mode G and 3 x N2 in it.
        const double m = IMP < HighPilotThreshold ? 1.0 : 0.0;
        const double L = std::min(K * D - IMP, 0.2);
        const double dv = ValveFlow(BVP, IMP, N[0] * (1.0 - G) + N[2] * (G + 2.0 * m), 0.25) * dt * (L * 4.9 + 0.1);
        pilot.AddFlow(-dv);
        AuxReservoir->AddFlow(dv);
    }

    // The relays in their fixed order; their inputs act from the next step on.
    const bool rapid_mode = (DelayMode & brake_delay_R) != 0;
    const double speed = std::abs(speed_kmh);
    for (std::size_t i = 1; i <= 3; ++i) {
        TPrzekladnik &relay = *Relays[i];
        relay.StepRelay(dt);
        switch (RelayInputs[i]) {
        case relay_input::rapid: {
            // Between 50 and 70 km/h the previous state holds. RapidEngaged starts out true, so a
            // first step at 60 in mode R engages. Disc brakes ignore the speed.
            const bool active = rapid_mode && (speed > 70.0 || (speed > 50.0 && RapidEngaged) || DiscBrake);
            relay.SetRapidActive(active);
            RapidEngaged = active;
            break;
        }
        case relay_input::slip:
            relay.SetSlipActive(HasStateBits(brake_state_antislip));
            break;
        case relay_input::ed:
            // The signed speed is needed here, as the absolute value above could never fall below
            // -15.
            relay.SetEDInput(speed_kmh < -15.0 ? 0.0 : 3.0 * MaxCylinderPressure);
            break;
        case relay_input::continuous:
            relay.SetContinuousInput(LoadCurve.LoadFactor);
            break;
        case relay_input::load:
            relay.SetLoadInput(IndependentPressure);
            break;
        case relay_input::none:
            break;
        }
    }

    const auto sections = intermediate_stage::Sections(N, p, ClosingFlag, G);
    double r = intermediate_stage::Rate(sections, p);
    if (MPP > VVP)
        r += ValveFlow(MPP, VVP, NozzleArea(5.0), 0.25);
    // Only 15 percent of the computed rate moves the intermediate reservoir, including what it
    // loses to a lower pipe side.
    IntermediateReservoir->AddFlow(r * dt * 0.15);

    const double result = intermediate_stage::Charge(*this, *ControlReservoir, sections, p, PP, dt);
    // The relays hold pressure of their own, so their flows are settled here along with those of
    // the two reservoirs.
    ApplyFlows({ControlReservoir.get(), IntermediateReservoir.get(), Relays[1].get(), Relays[2].get(),
                Relays[3].get()});
    return result;
}
