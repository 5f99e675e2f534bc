/*
 * Keeps a two-state cab element's visible sub-models, sounds and feedback bit in step with one
 * state flag. Load binds the sub-models and then places the sounds, as their position comes from
 * the bound geometry. Later changes arrive through SetState or through a followed bool that
 * Refresh polls, so a followed value shows only when Refresh is called.
 */
#include "cab/cab_button.h"

#include "cab/cab_definition.h"
#include "foundation/parser.h"
#include "input/cab_feedback_device.h"
#include "model/model3d.h"

#include <limits>

using cab_definition::sound_table_limit;

TCabButton::TCabButton()
    : soundOn(cab_definition::sound_placement, cab_definition::sound_range_m),
      soundOff(cab_definition::sound_placement, cab_definition::sound_range_m) {}

void TCabButton::Load(cParser &parser, TDynamicObject *owner, TModel3d *model, TModel3d *second_model) {
    bool block = false;
    const std::string name = cab_definition::read_name(parser, block);
    if (block) {
        cab_definition::read_block(parser, name, [&](const std::string &key) {
            if (key == "soundinc:") {
                soundOn.read_definition(parser, 0, 0, sound_table_limit);
            } else if (key == "sounddec:") {
                soundOff.read_definition(parser, 0, 0, sound_table_limit);
            }
        });
    }
    soundOn.owner = owner;
    soundOff.owner = owner;

    if (model != nullptr) {
        BindSubmodels(name, model, false);
    }
    // The second model is tried only when the first gave neither version. BindSubmodels overwrites
    // both pointers, so a pair is never mixed from two models.
    if (subModelOn == nullptr && subModelOff == nullptr && second_model != nullptr) {
        BindSubmodels(name, second_model, false);
    }
    // A lamp drawn only while off is complete; one without its "_off" version is not.
    if (subModelOff == nullptr) {
        cab_definition::report_missing_submodel(parser, name, model, second_model);
    }

    const glm::vec3 position = Position();
    cab_definition::place_sound(soundOn, position);
    cab_definition::place_sound(soundOff, position);
}

void TCabButton::BindSubmodels(const std::string &name, TModel3d *model, bool initial_state) {
    if (model == nullptr) {
        return;
    }
    subModelOn = model->FindSubModel(name + "_on");
    subModelOff = model->FindSubModel(name + "_off");
    // Set directly rather than through SetState, so binding itself starts no sound.
    state = initial_state;
    Refresh();
}

void TCabButton::SetState(bool new_state) {
    if (new_state == state) {
        return;
    }
    state = new_state;
    play_change_sound();
    Refresh();
}

// Only stores the pointer; the value is taken at the next Refresh. Null ends the following and
// leaves the state as it was.
void TCabButton::AssignBool(const bool *value) {
    followed = value;
}

void TCabButton::Clear(int feedback_bit) {
    subModelOn = nullptr;
    subModelOff = nullptr;
    state = false;
    if (feedback_bit >= 0) {
        // For example, bit 35 becomes 35 % 32 = 3, giving the mask 8.
        feedbackMask = 1u << (feedback_bit % 32);
    }
    Refresh();
}

void TCabButton::Refresh() {
    // Comparing first makes the sound play once per change, not at every Refresh.
    if (followed != nullptr && *followed != state) {
        state = *followed;
        play_change_sound();
    }
    if (subModelOn != nullptr) {
        subModelOn->visible = state ? 1 : 0;
    }
    if (subModelOff != nullptr) {
        subModelOff->visible = state ? 0 : 1;
    }
    // Written every time; the device passes on only the bits that change.
    if (feedbackMask != 0) {
        if (state) {
            FeedbackDevice.BitsSet(feedbackMask);
        } else {
            FeedbackDevice.clear_bits(feedbackMask);
        }
    }
}

glm::vec3 TCabButton::Position() const {
    glm::vec3 position(0.0f);
    const TSubModel *shown = (subModelOn != nullptr) ? subModelOn : subModelOff;
    if (shown != nullptr) {
        shown->GetModelOffset(position, std::numeric_limits<float>::max());
    }
    return position;
}

// Picks the sound by the state already stored, so callers must assign the new state before calling
// this.
void TCabButton::play_change_sound() {
    (state ? soundOn : soundOff).start(0);
}
