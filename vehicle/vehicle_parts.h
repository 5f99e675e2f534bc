#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TModel3d;
class TSubModel;
class TTraction;

// The pantograph data of an animation entry: arm geometry (metres, radians),
// head and wire heights along the vehicle's up axis above the pantograph base.
// The base lies HeadOffset ahead of the vehicle centre, BaseHeight above it and
// BaseSide beside it. Starts folded.
struct TPantographShape {
    double HeadOffset = 0.0;
    double BaseHeight = 0.0;
    double BaseSide = 0.0;
    double LowerArmLength = 1.22;
    double UpperArmLength = 1.755;
    double JointSpacing = 0.535;
    double HeadHeight = 0.07;
    double HalfHeadWidth = 0.635;
    double LowerArmRestAngle = 0.04982441247556651;
    double UpperArmRestAngle = std::acos((std::cos(0.04982441247556651) * 1.22 + 0.535) / 1.755);
    // The folded head, about 0.2036 m; -1 once the pantograph broke on a wire.
    double Height = std::sin(UpperArmRestAngle) * 1.755 + std::sin(LowerArmRestAngle) * 1.22 + 0.07;
    // Of the wire found; the wire search sets the largest double before it looks.
    double WireHeight = Height;
    double LowerArmAngle = LowerArmRestAngle;
    double UpperArmAngle = UpperArmRestAngle;
    TTraction *Wire = nullptr; // not owned; null when no wire was found
    // Sideways reach of the head's horns beyond HalfHeadWidth, metres.
    float HornWidth = 0.381f;
};

// Animation types: the positions in the appearance file's "animations:" list.
namespace anim_type {
constexpr int wheel = 0, door = 1, pantograph = 5, door_step = 7, mirror = 8;
constexpr int count = 9;
} // namespace anim_type

// One animated part of a vehicle, a record of the vehicle's Animations. The
// types 2, 3, 4 and 6 are counted and sized but nothing binds them.
struct TAnim {
    TAnim() = default;
    TAnim(TAnim &&) = default;
    TAnim &operator=(TAnim &&) = default;
    // Frees type 2's array and the callback.
    ~TAnim();

    // Range -1, the flags of the type (type 2: 0x20 + 256 x count and an owned
    // array of count sub-models; above 8: 0), no callback. The number of
    // sub-model slots of the type: 5 pantographs, 8 type 6, 0 the others.
    int Setup(int type, int count);
    int Type() const { return (Flags >> 4) & 0xf; }
    int SlotCount() const { return Flags & 0xf; }
    // The part's sub-model: its own, or for types with slots the first slot.
    TSubModel *FirstSubModel() const { return Slots != nullptr ? Slots[0] : Submodel; }

    TSubModel *Submodel = nullptr; // owned by the model; types without slots
    TSubModel **Slots = nullptr;   // the record's first slot in the vehicle's AnimSubModels
    int WheelGroup = 0;            // wheels: 0 leading, 1 driven, 2 trailing
    std::unique_ptr<TSubModel *[]> Extra; // type 2
    // Pantographs: the shape in the vehicle's Pantographs, which the wire
    // tracking and the region grid walk too.
    TPantographShape *Pantograph = nullptr;
    std::int32_t Flags = 0;  // type in bits 4-7, slot count in bits 0-3
    float Range = -1.0f;     // squared camera distance below which Update runs
    std::int32_t Index = 0;  // number within the type from 0; mirrors in the rear half + 16
    std::function<void(TAnim *)> Update; // a member of the owning vehicle
};

// A passenger section: its sub-model, its load sub-model and its light level.
struct TSection {
    TSubModel *SubModel = nullptr;     // of the interior or main model
    TSubModel *LoadSubModel = nullptr; // of the same name in the load model; null when none
    float LightLevel = 0.0f;           // 0 off, 0.15 dim, 0.75 lit
};

// A load-model sub-model whose children are the units of load it shows.
struct TSectionLoad {
    TSubModel *SubModel = nullptr;
    bool Visible = false;
    int ShownCount = 0; // children shown, in sibling order
};

// Reorders stably: the sections whose sub-model name begins with "compartment"
// or "przedzial" first, the others after them.
void partition_compartments_first(std::vector<TSectionLoad> &loads);

// One air hose of one vehicle end: the "_on", "_off" and "_xon" sub-models
// (owned by the model) and which of them the drawing preparation shows.
struct TCouplerHoses {
    // name + "_on", "_off", "_xon"; all null without a model.
    void BindSubmodels(const std::string &name, TModel3d *model);
    // "_on" shown with ShowOn, "_xon" with ShowAlt, "_off" with neither.
    void Refresh();
    // 2 with an "_xon" sub-model, else 1 with an "_on" one, else 0.
    int VariantKind() const;

    TSubModel *On = nullptr;
    TSubModel *Off = nullptr;
    TSubModel *AltOn = nullptr;
    bool ShowOn = false;
    bool ShowAlt = false;
};
