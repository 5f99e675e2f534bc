// Drawing preparation: the per-vehicle states written into the shared model
// before the vehicle is drawn and taken back after, the air-hose states and
// the lamp words of the vehicle ends.

#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"

#include <cmath>

namespace {

constexpr double animation_distance_sq = 160000.0; // 400 m
constexpr double detail_distance_sq = 2500.0;      // 50 m
constexpr int draws_coupling = 1;
constexpr int gangway = 0x10;

// LampSwitches by their sub-model names' order.
namespace lamp_index {
// Pairs are indexed by vehicle end, 0 front and 1 rear, like the light words and the couplers.
constexpr int end_signal_left[2] = {0, 2};  // "endsignal13", "endsignal23"
constexpr int end_signal_right[2] = {1, 3}; // "endsignal12", "endsignal22"
constexpr int end_signals[2] = {4, 5};      // "endsignals1", "endsignals2"
constexpr int end_plate[2] = {6, 7};        // "endtab1", "endtab2"
constexpr int headlamps[2][3] = {{8, 9, 10}, {11, 12, 13}};
// Must keep the order of the inner headlamps index, because one lamp number selects both the bit
// and the switch.
constexpr int headlamp_bits[3] = {lamp::upper_headlamp, lamp::left_headlamp, lamp::right_headlamp};
constexpr int driver_figure[2] = {14, 15}; // "mechanik1" cab 1, "mechanik2" cab -1
constexpr int shutters[2] = {16, 17};
} // namespace lamp_index

constexpr glm::vec3 x_axis{1.0f, 0.0f, 0.0f};

// Either sub-model is enough for the model to count as having this lamp.
bool bound(const TCabButton &button) { return button.subModelOn != nullptr || button.subModelOff != nullptr; }

// 1 primary with "_xon", 2 alternative with "_xon", 3 both with "_on" only, else 0.
int hose_layout(const TCouplerHoses &primary, const TCouplerHoses &alternative) {
    const int p = primary.VariantKind();
    const int a = alternative.VariantKind();
    if (p == 2 && a == 0) {
        return 1;
    }
    if (p == 0 && a == 2) {
        return 2;
    }
    return p == 1 && a == 1 ? 3 : 0;
}

void translate_root(TModel3d *model, const glm::dvec3 &offset) {
    if (model != nullptr && model->Root() != nullptr) {
        model->Root()->AnimateTranslationXYZ(offset.x, offset.y, offset.z);
    }
}

} // namespace

// Ends here are the vehicle's own, whatever its Orientation; SetLightStates does the turning.
int TDynamicObject::LightState(int end) const {
    if (!Physics) {
        return 0;
    }
    return end == 0 ? Physics->LightBitsFront : Physics->LightBitsRear;
}

// Takes front and rear as seen from the consist and writes them to the vehicle's own ends, swapped
// unless Orientation is 1. A negative value leaves that end's word as it was.
void TDynamicObject::SetLightStates(int front, int rear) {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    const int front_word = Orientation == 1 ? 0 : 1;
    const int rear_word = 1 - front_word;
    // The value 98 asks for whatever end marking suits the vehicle: red lamps if both are fitted
    // at that end, otherwise the plates. A powered vehicle with its reverser at 0 gets plates even
    // with lamps fitted.
    if (rear == 98) {
        const bool powered_in_neutral = physics.PWR > 1.0 && physics.ReverserPosition == 0;
        const bool red_fitted = (FittedLamps[rear_word] & lamp::red_both) == lamp::red_both;
        rear = !powered_in_neutral && red_fitted ? lamp::red_both : lamp::end_plate;
    }
    const auto set = [&physics](int word, int value) {
        if (value >= 0) {
            (word == 0 ? physics.LightBitsFront : physics.LightBitsRear) = value;
        }
    };
    set(front_word, front);
    set(rear_word, rear);
}

// Chooses which of the two hose sets to show at one end, from this vehicle's layout and that of
// the neighbour's facing end. The result is a code 0 to 4 that show_hose understands; 0 shows
// nothing.
void TDynamicObject::UpdateHoseState(bool front_end, bool brake) {
    const int end = front_end ? 0 : 1;
    const auto layout_of = [brake](const TDynamicObject &vehicle, int at) {
        return brake ? hose_layout(vehicle.BrakeHose[at], vehicle.BrakeHoseAlt[at])
                     : hose_layout(vehicle.SupplyHose[at], vehicle.SupplyHoseAlt[at]);
    };
    const int c = layout_of(*this, end);
    const TDynamicObject *other = Neighbours[end];
    const int facing = NeighbourCoupler[end];
    // A missing neighbour or an invalid coupler index counts as layout 0, and the index check also
    // guards the array access in layout_of.
    const int d = other != nullptr && facing >= 0 && facing <= 1 ? layout_of(*other, facing) : 0;
    const bool draws = Physics && Physics->Couplers[end].FirstCoupled == draws_coupling;
    int state = 0;
    if (c == d) {
        // Two equal one-sided layouts use their "_xon" variants. With layout 3 on both sides, the
        // vehicle that draws the coupling takes the primary hose and the other the alternative.
        state = c == 1 ? 2 : c == 2 ? 3 : c == 3 ? (draws ? 1 : 4) : 0;
    } else {
        // Unequal layouts are made to complement each other: layout 3 facing 1 gives 4 here, while
        // the neighbour, seeing 1 facing 3, gives 1. One end then shows its primary hose and the
        // other its alternative.
        state = c == 2 ? 4 : c == 1 ? 1 : c == 3 ? (d == 1 ? 4 : 1) : 0;
    }
    // Slots are front brake 0, front supply 1, rear brake 2 and rear supply 3. PrepareForRender
    // reads them with the same arithmetic.
    HoseStates[static_cast<std::size_t>(end * 2 + (brake ? 0 : 1))] = static_cast<std::uint8_t>(state);
}

// States 1 and 2 show the primary hose, 4 and 3 the alternative, each as its plain or its "_xon"
// variant. Any other state returns before RenderStatesSet is raised, as nothing was switched.
void TDynamicObject::show_hose(int end, bool brake, int state) {
    TCouplerHoses &primary = brake ? BrakeHose[end] : SupplyHose[end];
    TCouplerHoses &alternative = brake ? BrakeHoseAlt[end] : SupplyHoseAlt[end];
    switch (state) {
    case 1:
        primary.ShowOn = true;
        break;
    case 2:
        primary.ShowAlt = true;
        break;
    case 3:
        alternative.ShowAlt = true;
        break;
    case 4:
        alternative.ShowOn = true;
        break;
    default:
        return;
    }
    primary.Refresh();
    alternative.Refresh();
    RenderStatesSet = true;
}

// Takes the squared distance to the viewer, so no root is needed for the range tests. Work falls
// off in tiers: load placement at any distance, animations, headlamps and sections up to 400 m,
// couplers, hoses and small lamps within 50 m.
void TDynamicObject::PrepareForRender(double d2) {
    RenderStatesSet = false;
    // The values written into the shared model are this vehicle's.
    current_animation_stamp = this;
    // Done ahead of the distance test, since a raised load would otherwise be drawn at the wrong
    // height from far away.
    if (LoadModel != nullptr && LoadOffset.z > 0.0) {
        translate_root(LoadModel, ModelOffset + LoadOffset);
    }
    if (d2 > animation_distance_sq || !Physics) {
        return;
    }
    const TVehiclePhysics &physics = *Physics;
    for (TAnim &anim : Animations) {
        // Range is compared with d2 directly, so it holds a squared distance as well.
        if (anim.Range > d2 && anim.Update) {
            anim.Update(&anim);
        }
    }
    // Raises RenderStatesSet along with the switch, so that a change to the shared model cannot go
    // unrecorded.
    const auto switch_on = [this](TCabButton &button) {
        button.SetState(true);
        RenderStatesSet = true;
    };
    const bool powered = physics.BatteryOn || physics.ConverterRunning;

    if (d2 < detail_distance_sq && Model != nullptr) {
        translate_root(Model, ModelOffset);
        translate_root(FurtherModel, ModelOffset);
        translate_root(LoadModel, ModelOffset + LoadOffset);
        translate_root(InteriorModel, ModelOffset);
        UpdateBogies();

        for (int end = 0; end < 2; ++end) {
            const TCouplerData &coupler = physics.Couplers[end];
            // Both coupled vehicles have the mechanical bit; the FirstCoupled test lets a vehicle
            // draw the coupling only when it is the one chosen for it.
            if ((coupler.CouplingBits & coupling::mechanical) != 0 && coupler.FirstCoupled == draws_coupling) {
                switch_on(CouplerSwitch[end]);
            }
        }
        if (Global.new_air_couplers) {
            // All four states are worked out before any hose is shown below.
            UpdateHoseState(false, false);
            UpdateHoseState(true, false);
            UpdateHoseState(true, true);
            UpdateHoseState(false, true);
            for (int end = 0; end < 2; ++end) {
                const int bits = physics.Couplers[end].CouplingBits;
                if ((bits & coupling::brake_pipe) != 0) {
                    show_hose(end, true, HoseStates[static_cast<std::size_t>(end * 2)]);
                }
                if ((bits & coupling::main_pipe) != 0) {
                    show_hose(end, false, HoseStates[static_cast<std::size_t>(end * 2 + 1)]);
                }
            }
        } else {
            for (int end = 0; end < 2; ++end) {
                const TCouplerData &coupler = physics.Couplers[end];
                const bool draws = coupler.FirstCoupled == draws_coupling;
                // Without the newer hose layouts, the drawing vehicle shows its primary hose and
                // the other its alternative.
                if ((coupler.CouplingBits & coupling::brake_pipe) != 0) {
                    show_hose(end, true, draws ? 1 : 4);
                }
                if ((coupler.CouplingBits & coupling::main_pipe) != 0) {
                    show_hose(end, false, draws ? 1 : 4);
                }
            }
        }
        for (int end = 0; end < 2; ++end) {
            const double compression = physics.Couplers[end].Gap;
            // A negative gap means the buffers are pressed together. Each buffer gives way by half
            // of it, so a gap of -0.04 moves them by -0.02.
            if (compression < 0.0) {
                for (TSubModel *buffer : {BufferLeft[end], BufferRight[end]}) {
                    if (buffer != nullptr) {
                        buffer->AnimateTranslationXYZ(compression / 2.0, 0.0, 0.0);
                    }
                }
            }
            const int bits = physics.Couplers[end].CouplingBits;
            if ((bits & coupling::control) != 0) {
                switch_on(ControlCableSwitch[end]);
            }
            if ((bits & gangway) != 0) {
                switch_on(GangwaySwitch[end]);
            }
        }
        for (int end = 0; end < 2; ++end) {
            const int word = LightState(end);
            if (powered) {
                // Models with one sub-model for the whole end signal light it for either red bit;
                // models without it light the left and right lamps separately.
                if (!bound(LampSwitches[lamp_index::end_signals[end]])) {
                    if ((word & lamp::red_left) != 0) {
                        switch_on(LampSwitches[lamp_index::end_signal_left[end]]);
                    }
                    if ((word & lamp::red_right) != 0) {
                        switch_on(LampSwitches[lamp_index::end_signal_right[end]]);
                    }
                } else if ((word & lamp::red_both) != 0) {
                    switch_on(LampSwitches[lamp_index::end_signals[end]]);
                }
            }
            // Outside the powered test, because a plate needs no electricity.
            if ((word & lamp::end_plate) != 0) {
                switch_on(LampSwitches[lamp_index::end_plate[end]]);
            }
        }
        // The first slot decides for the set: if it is empty, the later ones are not moved either.
        if (PendulumSubModels[0] != nullptr) {
            const auto swing = static_cast<float>(PendulumAmplitude * std::cos(physics.PendulumAngle));
            for (TSubModel *pendulum : PendulumSubModels) {
                if (pendulum != nullptr) {
                    pendulum->AnimateRotation(x_axis, swing);
                }
            }
        }
        // The shutters' sub-models show them closed.
        if (physics.WaterShutters && !physics.WaterShuttersOpen) {
            switch_on(LampSwitches[lamp_index::shutters[0]]);
        }
        if (physics.WaterAuxShutters && !physics.AuxWaterShuttersOpen) {
            switch_on(LampSwitches[lamp_index::shutters[1]]);
        }
        // Needs both a driver and an occupied cab; cab 0 shows no figure.
        if (Driver) {
            if (physics.OccupiedCab == 1) {
                switch_on(LampSwitches[lamp_index::driver_figure[0]]);
            } else if (physics.OccupiedCab == -1) {
                switch_on(LampSwitches[lamp_index::driver_figure[1]]);
            }
        }
    }
    // Kept out of the 50 m block so that headlamps stay visible up to 400 m.
    if (powered) {
        for (int end = 0; end < 2; ++end) {
            const int word = LightState(end);
            for (int lamp_number = 0; lamp_number < 3; ++lamp_number) {
                if ((word & lamp_index::headlamp_bits[lamp_number]) != 0) {
                    switch_on(LampSwitches[lamp_index::headlamps[end][lamp_number]]);
                }
            }
        }
    }
    for (TSection &section : Sections) {
        // The load gets the same level as its section, or passengers would look dark in a lit
        // compartment.
        for (TSubModel *sub : {section.SubModel, section.LoadSubModel}) {
            if (sub != nullptr) {
                sub->SetEmissionLevel(section.LightLevel, true, false);
            }
        }
    }
    for (TSectionLoad &load : SectionLoads) {
        if (load.SubModel == nullptr) {
            continue;
        }
        // Written for both outcomes, since the shared model may still hold what another vehicle
        // left there.
        load.SubModel->visible = load.Visible ? 1 : 0;
        int shown = 0;
        for (TSubModel *child = load.SubModel->child; child != nullptr; child = child->next) {
            // The post-increment shows exactly the first ShownCount children: with 3, those
            // numbered 0, 1 and 2.
            child->visible = shown++ < load.ShownCount ? 1 : 0;
        }
    }
}

// Switches off all that PrepareForRender may have switched on, so the next vehicle using the same
// model does not inherit it. Translations, emission levels and child visibility stay as last
// written.
void TDynamicObject::ResetRenderStates() {
    RenderStatesSet = false;
    for (auto *buttons : {&CouplerSwitch, &ControlCableSwitch, &GangwaySwitch}) {
        for (TCabButton &button : *buttons) {
            button.SetState(false);
        }
    }
    for (auto *hoses : {&BrakeHose, &BrakeHoseAlt, &SupplyHose, &SupplyHoseAlt}) {
        for (TCouplerHoses &hose : *hoses) {
            hose.ShowOn = false;
            hose.ShowAlt = false;
            // Refresh follows the clearing of both flags, as it follows their setting in
            // show_hose.
            hose.Refresh();
        }
    }
    for (TCabButton &lamp_switch : LampSwitches) {
        lamp_switch.SetState(false);
    }
}
