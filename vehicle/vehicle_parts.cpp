/*
 * Prepares animation entries from a table of type flags, and binds and shows the sub-models of air
 * hoses. For hoses, BindSubmodels comes first; Refresh then applies the show flags and has to run
 * again after they change.
 */
#include "vehicle/vehicle_parts.h"

#include "model/model3d.h"
#include "model/submodel.h"

namespace {

// Flags per type: the type code in bits 4-7, the slot count in bits 0-3.
constexpr std::int32_t type_flags[anim_type::count] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x55, 0x68, 0x70, 0x80};

// Takes null, so a hose whose model lacks one of the variants can still be refreshed.
void show(TSubModel *sub, bool shown) {
    if (sub != nullptr) {
        sub->visible = shown ? 1 : 0;
    }
}

} // namespace

TAnim::~TAnim() = default;

// Resets the entry first, so it can be set up again. Type 5 has flags 0x55 and returns 5; an
// unknown type returns 0.
int TAnim::Setup(int type, int count) {
    Range = -1.0f;
    Update = nullptr;
    Extra.reset();
    if (type < 0 || type >= anim_type::count) {
        Flags = 0;
        return 0;
    }
    Flags = type_flags[type];
    if (type == 2) {
        // The count goes in from bit 8 up, clear of type and slots: a count of 3 gives 0x320, and
        // the result is still 0.
        Flags += 256 * count;
        if (count > 0) {
            Extra = std::make_unique<TSubModel *[]>(static_cast<std::size_t>(count));
        }
    }
    return Flags & 0xf;
}

void TCouplerHoses::BindSubmodels(const std::string &name, TModel3d *model) {
    On = model != nullptr ? model->FindSubModel(name + "_on") : nullptr;
    Off = model != nullptr ? model->FindSubModel(name + "_off") : nullptr;
    AltOn = model != nullptr ? model->FindSubModel(name + "_xon") : nullptr;
}

void TCouplerHoses::Refresh() {
    show(On, ShowOn);
    show(AltOn, ShowAlt);
    show(Off, !ShowOn && !ShowAlt);
}

int TCouplerHoses::VariantKind() const { return AltOn != nullptr ? 2 : On != nullptr ? 1 : 0; }
