// The vehicle's animated parts: binding the records of the appearance file's
// prefixes to sub-models of the main model, the pantograph geometry read from
// the model, and the callbacks that the drawing preparation runs.

#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Binds sub-models of the main model to the vehicle's animation records and later turns or shifts
// them from the vehicle's state. While the appearance file is read, each prefix key finds its
// sub-models by number and stores a callback in the record's Update. The animation counts must be
// read first, since they size Animations and split it into blocks by type. Binding a pantograph
// also measures its arms in the model, and set_pantograph_factors then fills in what stayed zero
// and works out the folded height. The callbacks capture this, so the records hold good only while
// the vehicle stays at its address.
constexpr float door_range = 90000.0f;      // 300 m
// Ranges are squared distances: 300 * 300 = 90000 and 150 * 150 = 22500.
constexpr float pantograph_range = 90000.0f;
constexpr float step_range = 22500.0f;      // 150 m
constexpr float mirror_range = 22500.0f;
// The rear half's mirrors count from here.
constexpr int rear_mirror_index = 16;
// Added to the second lower arm's height when the base is found from it, m.
constexpr float second_arm_base_lift = 0.054f;

constexpr glm::vec3 x_axis{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 y_axis{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 z_axis{0.0f, 0.0f, 1.0f};

// The fourth column is the place relative to the parent; a sub-model without a matrix counts as
// not moved.
glm::vec3 local_translation(const TSubModel &sub) {
    return sub.matrix != nullptr ? glm::vec3((*sub.matrix)[3]) : glm::vec3(0.0f);
}

double degrees(double radians) { return radians * 180.0 / M_PI; }

} // namespace

// Records lie in type order, so a block begins at the sum of the counts before it: counts of 4, 2
// and 0 for types 0 to 2 put type 3 at record 6.
std::size_t TDynamicObject::FirstAnimationOf(int type) const {
    std::size_t first = 0;
    for (int t = 0; t < type && t < anim_type::count; ++t) {
        first += static_cast<std::size_t>(AnimCounts[t]);
    }
    return first;
}

// Sub-models are numbered from 1 and records from 0. A missing number leaves its record unbound
// and the search goes on, so gaps in the numbering do not shift later parts.
void TDynamicObject::bind_animations(int type, const std::string &prefix) {
    const std::size_t first = FirstAnimationOf(type);
    const int count = AnimCounts[type];
    const TVehiclePhysics &physics = *Physics;
    // The size check also covers a prefix key met before any counts: Animations is then empty and
    // nothing is bound.
    for (int i = 0; i < count && first + i < Animations.size(); ++i) {
        TAnim &anim = Animations[first + i];
        TSubModel *sub = Model != nullptr ? Model->FindSubModel(prefix + std::to_string(i + 1)) : nullptr;
        if (sub == nullptr) {
            continue;
        }
        sub->flags |= submodel_flag::animated;
        anim.Submodel = sub;
        switch (type) {
        case anim_type::wheel:
            anim.Update = [this](TAnim *a) { AnimateWheel(a); };
            // The range grows with the cube of D: at a height_base of 1000, a D of 1.0 gives
            // 2500000 and a D of 0.5 gives 312500.
            anim.Range = static_cast<float>(2500.0 * physics.D * physics.D * physics.D * Global.height_base);
            break;
        case anim_type::door:
            switch (physics.DoorOpenMethod) {
            case 1:
                anim.Update = [this](TAnim *a) { AnimateDoorSlide(a); };
                break;
            case 2:
                anim.Update = [this](TAnim *a) { AnimateDoorRotate(a); };
                break;
            case 3:
                anim.Update = [this](TAnim *a) { AnimateDoorFold(a); };
                break;
            case 4:
                anim.Update = [this](TAnim *a) { AnimateDoorPlug(a); };
                break;
            // Any other method sets no callback, so the door is bound but nothing here moves it.
            default:
                break;
            }
            // The callbacks use only the lowest bit: the first door follows DoorShift[0], the
            // second DoorShift[1], the third DoorShift[0] again.
            anim.Index = i;
            anim.Range = door_range;
            break;
        case anim_type::door_step:
            if (physics.PlatformOpenMethod == 1) {
                anim.Update = [this](TAnim *a) { AnimateStepSlide(a); };
            } else if (physics.PlatformOpenMethod == 2) {
                anim.Update = [this](TAnim *a) { AnimateStepRotate(a); };
            }
            anim.Index = i;
            anim.Range = step_range;
            break;
        case anim_type::mirror: {
            anim.Update = [this](TAnim *a) { AnimateMirror(a); };
            glm::vec3 offset;
            sub->GetModelOffset(offset, 0.0f);
            // The mirror's place in the model decides its half. The third mirror (i = 2) at a z of
            // -8 gets 2 + 16 = 18; as 16 is even, the lowest bit that picks the MirrorFold entry
            // is unchanged.
            anim.Index = offset.z > 0.0f ? i : i + rear_mirror_index;
            anim.Range = mirror_range;
            break;
        }
        default:
            break;
        }
    }
    // Groups go by position in the block, so wheels without a sub-model are counted too and keep
    // the later ones in step with the axles.
    if (type == anim_type::wheel) {
        set_wheel_groups(first, count);
    }
}

void TDynamicObject::set_wheel_groups(std::size_t first, int count) {
    // A negative count is raised to zero before the cast, which would otherwise turn it into a
    // huge unsigned end.
    const std::size_t end = std::min(first + static_cast<std::size_t>(std::max(count, 0)), Animations.size());
    for (std::size_t k = first; k < end; ++k) {
        Animations[k].WheelGroup = 1;
    }
    const TVehiclePhysics &physics = *Physics;
    // With both equal to D one group serves all the wheels, and the axle formula is not read.
    if (physics.Dl == physics.D && physics.Dt == physics.D) {
        return;
    }
    // Letters A-J are that many driven axles, digits that many carrying ones,
    // leading before the first letter and trailing after it.
    std::size_t k = first;
    bool driven_seen = false;
    // "2C1" gives the groups 0, 0, 1, 1, 1, 2. Other characters stand for no axles, and wheels
    // beyond the formula stay in group 1.
    for (const char c : physics.Axle) {
        if (k >= end) {
            break;
        }
        int axles = 0;
        int group = 1;
        if (c >= 'A' && c <= 'J') {
            axles = c - 'A' + 1;
            driven_seen = true;
        } else if (c >= '1' && c <= '9') {
            axles = c - '0';
            group = driven_seen ? 2 : 0;
        }
        for (int a = 0; a < axles && k < end; ++a, ++k) {
            Animations[k].WheelGroup = group;
        }
    }
}

// Fills one slot of each pantograph. Slots 0 and 1 are the lower arms, 2 and 3 the upper arms that
// hang from them, and 4 the head; slot 0 is also where the geometry is measured.
void TDynamicObject::bind_pantograph_part(int slot, const std::string &prefix, const std::string &file) {
    const std::size_t first = FirstAnimationOf(anim_type::pantograph);
    const int count = AnimCounts[anim_type::pantograph];
    // A model not yet finalized still has its file axes, so its transforms are swapped below
    // before y is read as height.
    const bool converted = Model != nullptr && (Model->Flags() & model_flag::finalized) != 0;
    for (int j = 1; j <= count && first + j - 1 < Animations.size(); ++j) {
        TAnim &anim = Animations[first + j - 1];
        if (anim.Slots == nullptr || anim.Pantograph == nullptr) {
            continue;
        }
        TPantographShape &shape = *anim.Pantograph;
        const std::string name = prefix + std::to_string(j);
        TSubModel *sub = Model != nullptr ? Model->FindSubModel(name) : nullptr;
        // Stored even when null, so a repeated key replaces the earlier binding; AnimatePantograph
        // passes over empty slots.
        anim.Slots[slot] = sub;
        if (sub != nullptr) {
            sub->flags |= submodel_flag::animated;
        }
        // Only the lower arms are required. Without the first one the head height is zeroed, which
        // makes set_pantograph_factors take the head's values from the file; missing parts in
        // slots 2 to 4 pass silently.
        if (sub == nullptr && slot <= 1) {
            if (slot == 0) {
                shape.HeadHeight = 0.0;
            }
            write_error_log("Bad model: " + file + " - missed submodel " + name, log_category::model);
            continue;
        }
        if (sub == nullptr) {
            continue;
        }
        const auto model_transform = [converted](const TSubModel &part) {
            glm::mat4 m;
            part.GetModelTransform(m);
            return converted ? m : swap_model_axes(m);
        };
        switch (slot) {
        case 0: {
            const glm::mat4 base = model_transform(*sub);
            shape.BaseSide = base[3].x;
            shape.BaseHeight = base[3].y;
            // Measuring relies on the nesting: the child's place spans the lower arm and the
            // grandchild's the upper arm. A missing link ends it with what is known so far.
            const TSubModel *arm = sub->child;
            if (arm == nullptr) {
                break;
            }
            // In these local matrices y runs along the vehicle and z is height. A child at y 1.2,
            // z 0.5 gives a length of 1.3 and a rest angle of about 0.39 rad; the absolute values
            // make the direction of the arm irrelevant.
            const glm::vec3 c = local_translation(*arm);
            shape.JointSpacing = -std::abs(c.y);
            shape.LowerArmLength = std::hypot(c.y, c.z);
            shape.LowerArmRestAngle = shape.LowerArmAngle = std::atan2(std::abs(c.z), std::abs(c.y));
            const TSubModel *head = arm->child;
            if (head == nullptr) {
                break;
            }
            const glm::vec3 g = local_translation(*head);
            shape.JointSpacing += std::abs(g.y);
            shape.UpperArmLength = std::hypot(g.y, g.z);
            shape.UpperArmRestAngle = shape.UpperArmAngle = std::atan2(std::abs(g.z), std::abs(g.y));
            const glm::mat4 joint = model_transform(*head);
            const float d = glm::determinant(joint);
            // A determinant away from 1 means a scaled joint, whose vertex heights cannot be used.
            // It measures volume, so a uniform scale of 1.1 is logged as about 133.1%. The zero
            // height then falls back on the file's factors.
            if (std::abs(d - 1.0f) < 0.001f) {
                shape.HeadHeight = head->HighestVertexHeight(joint) - joint[3].y;
                shape.HeadOffset = joint[3].z;
            } else {
                shape.HeadHeight = 0.0;
                char scale[64];
                std::snprintf(scale, sizeof scale, "%f", static_cast<double>(d) * 100.0);
                write_error_log("Bad model: " + file + ", scale of " + head->name + " is " + scale + "%",
                                log_category::model);
            }
            break;
        }
        case 1:
            // Only a fallback for a base height still at zero. The lift goes into the local
            // matrix, so the parents' transforms apply to it as well.
            if (shape.BaseHeight == 0.0) {
                glm::mat4 m = sub->matrix != nullptr ? *sub->matrix : glm::mat4(1.0f);
                m[3].y += second_arm_base_lift;
                for (const TSubModel *up = sub->parent; up != nullptr; up = up->parent) {
                    if (up->matrix != nullptr) {
                        m = *up->matrix * m;
                    }
                }
                shape.BaseSide = m[3].x;
                shape.BaseHeight = m[3].y;
            }
            break;
        // Only the head sets the callback, and that one call turns all five slots; without a head
        // sub-model the pantograph stays still.
        case 4:
            anim.Update = [this](TAnim *a) { AnimatePantograph(a); };
            anim.Range = pantograph_range;
            anim.Index = j - 1;
            break;
        default:
            break;
        }
    }
}

// Factors a and c serve the first, third and further odd pantographs, b and d those between. They
// are used only where the model gave no head height.
void TDynamicObject::set_pantograph_factors(double a, double b, double c, double d) {
    // A c above 0.5 is not taken as a head height: c = 0.8 with d = 0.3 gives 0.3 to all.
    if (c > 0.5) {
        c = d;
    }
    // Makes the first offset the positive one: -4.5 and 4.5 become 4.5 and -4.5.
    if (a < 0.0 && b > 0.0) {
        a = -a;
        b = -b;
    }
    const TVehiclePhysics &physics = *Physics;
    for (std::size_t k = 0; k < Pantographs.size(); ++k) {
        TPantographShape &s = Pantographs[k];
        s.LowerArmAngle = s.LowerArmRestAngle;
        s.UpperArmAngle = s.UpperArmRestAngle;
        if (s.HeadHeight == 0.0) {
            s.HeadOffset = k % 2 == 1 ? b : a;
            s.HeadHeight = k % 2 == 1 ? d : c;
        }
        // Each sine times its length is that arm's rise: rises of 0.5 and 1.2 with a head of 0.3
        // give 2.0.
        s.Height = std::sin(s.LowerArmAngle) * s.LowerArmLength + std::sin(s.UpperArmAngle) * s.UpperArmLength +
                   s.HeadHeight;
        if (s.BaseHeight == 0.0) {
            s.BaseHeight = physics.H - s.HeadHeight - s.Height;
        }
        s.WireHeight = s.Height;
        s.HalfHeadWidth = physics.EnginePower.CollectorParameters.CSW / 2.0;
        // One pair for each pantograph in the same order, as place_sounds matches the two lists by
        // index.
        pantograph_sounds &pair = PantographSounds.emplace_back();
        pair.Raise.owner = this;
        pair.Lower.owner = this;
    }
}

void TDynamicObject::AnimateWheel(TAnim *anim) {
    if (anim->Submodel == nullptr) {
        return;
    }
    const std::size_t group = static_cast<std::size_t>(std::clamp(anim->WheelGroup, 0, 2));
    anim->Submodel->AnimateRotation(x_axis, static_cast<float>(WheelAngles[group]));
    // AnimateRotation gets the whole angle, this matrix only the latest step, converted from
    // degrees for glm.
    anim->Submodel->render_matrix =
        glm::rotate(glm::mat4(1.0f), static_cast<float>(glm::radians(WheelAngleSteps[group])), x_axis);
}

void TDynamicObject::AnimateDoorSlide(TAnim *anim) {
    if (anim->Submodel != nullptr) {
        anim->Submodel->AnimateTranslationXYZ(0.0, 0.0, DoorShift[anim->Index & 1]);
    }
}

void TDynamicObject::AnimateDoorRotate(TAnim *anim) {
    if (anim->Submodel != nullptr) {
        // DoorShift serves here as an angle but as a distance for sliding doors, so its unit
        // depends on the opening method.
        anim->Submodel->AnimateRotation(x_axis, static_cast<float>(DoorShift[anim->Index & 1]));
    }
}

void TDynamicObject::AnimateDoorFold(TAnim *anim) {
    TSubModel *leaf = anim->Submodel;
    if (leaf == nullptr) {
        return;
    }
    const auto shift = static_cast<float>(DoorShift[anim->Index & 1]);
    leaf->AnimateRotation(z_axis, shift);
    if (TSubModel *second = leaf->child) {
        // The child turns on top of its parent: at a shift of 40 the first leaf stands at 40 and
        // the second at 40 - 80 = -40, which folds them together.
        second->AnimateRotation(z_axis, -2.0f * shift);
        if (TSubModel *third = second->child) {
            third->AnimateRotation(y_axis, shift);
        }
    }
}

void TDynamicObject::AnimateDoorPlug(TAnim *anim) {
    if (anim->Submodel == nullptr) {
        return;
    }
    const double shift = DoorShift[anim->Index & 1];
    const double most = Physics ? Physics->DoorMaxShiftPlug : 0.0;
    // The door moves out at double rate, then along. With most = 0.1, a shift of 0.05 gives 0.1
    // out and 0 along, a shift of 0.5 gives 0.1 out and 0.45 along.
    anim->Submodel->AnimateTranslationXYZ(std::min(2.0 * shift, most), 0.0, std::max(shift - most / 2.0, 0.0));
}

void TDynamicObject::AnimateStepSlide(TAnim *anim) {
    if (anim->Submodel != nullptr && Physics) {
        anim->Submodel->AnimateTranslationXYZ(DoorStep[anim->Index & 1] * Physics->PlatformMaxShift, 0.0, 0.0);
    }
}

void TDynamicObject::AnimateStepRotate(TAnim *anim) {
    if (anim->Submodel != nullptr && Physics) {
        anim->Submodel->AnimateRotation(y_axis,
                                        static_cast<float>(DoorStep[anim->Index & 1] * Physics->PlatformMaxShift));
    }
}

void TDynamicObject::AnimateMirror(TAnim *anim) {
    if (anim->Submodel == nullptr || !Physics) {
        return;
    }
    const int cab = Physics->OccupiedCab;
    const bool front = anim->Index < rear_mirror_index;
    const bool rear = anim->Index >= rear_mirror_index && anim->Index < 2 * rear_mirror_index;
    // Only the mirrors at the occupied cab unfold. With cab 0 the factor is zero for both halves,
    // and the rotation is still applied so that the mirrors fold back.
    const double allowed = (cab > 0 && front) || (cab < 0 && rear) ? 1.0 : 0.0;
    anim->Submodel->AnimateRotation(y_axis,
                                    static_cast<float>(MirrorFold[anim->Index & 1] * allowed * Physics->MirrorMaxShift));
}

void TDynamicObject::AnimatePantograph(TAnim *anim) {
    if (anim->Slots == nullptr || anim->Pantograph == nullptr) {
        return;
    }
    const TPantographShape &p = *anim->Pantograph;
    // The model is built at rest, so only the difference from the rest angles is turned.
    const auto lower = static_cast<float>(degrees(p.LowerArmAngle - p.LowerArmRestAngle));
    const auto upper = static_cast<float>(degrees(p.UpperArmAngle - p.UpperArmRestAngle));
    // Each part inherits its parent's turn, so the upper arm first undoes the lower one. With
    // lower 20 and upper 15, slots 0, 2 and 4 turn by -20, +35 and -15 about x; the sum is zero
    // and the head stays level.
    const glm::vec3 axes[5] = {-x_axis, x_axis, x_axis, -x_axis, -x_axis};
    const float angles[5] = {lower, lower, lower + upper, lower + upper, upper};
    for (int slot = 0; slot < 5; ++slot) {
        if (TSubModel *sub = anim->Slots[slot]) {
            sub->AnimateRotation(axes[slot], angles[slot]);
        }
    }
}
