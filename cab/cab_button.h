#pragma once

#include "audio/sound_source.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

class cParser;
class TDynamicObject;
class TModel3d;
class TSubModel;

// A two-state cab element: an indicator lamp, or a button drawn in one of two
// versions. The sub-model <name>_on shows while on, <name>_off while off (a
// lamp may have only one of them). It plays a sound when its state changes,
// may mirror a bool owned elsewhere, and may drive one output bit of the cab
// feedback device.
//
// Definition (TCabButton::Load), separators "\n\r\t ;":
//   <name>
//   { <name> <key> <value> ... }
// Block keys, separators "\n\r\t ,;":
//   soundinc: <sound>   played when it comes on
//   sounddec: <sound>   played when it goes off
// any other token is skipped alone. <sound> is a sound definition
// (sound_source::read_definition).
//
// Copyable member-wise. The sub-models and the followed bool are not owned;
// they must outlive the button or be replaced first.
class TCabButton {
public:
    TCabButton();

    // Reads one definition and binds <name>_on and <name>_off, off, from model,
    // else from second_model. A missing "_off" sub-model is logged.
    void Load(cParser &parser, TDynamicObject *owner, TModel3d *model, TModel3d *second_model);
    // Nothing without a model; otherwise binds both versions (null when
    // missing), takes the state and refreshes.
    void BindSubmodels(const std::string &name, TModel3d *model, bool initial_state);
    // A change plays its sound and refreshes; the current state does nothing.
    void SetState(bool new_state);
    void AssignBool(const bool *value);
    // Unbound and off; feedback_bit >= 0 gives the button bit feedback_bit mod
    // 32 of the feedback device, a negative one keeps the bit it had.
    void Clear(int feedback_bit);
    // Takes a changed followed bool (with its sound), shows the version of the
    // state, and sets or clears the feedback bit, every time.
    void Refresh();
    // The centre of the "_on" version's vertices, else of the "_off" version's,
    // else (0, 0, 0).
    glm::vec3 Position() const;

    TSubModel *subModelOn = nullptr;
    TSubModel *subModelOff = nullptr;
    bool state = false;
    const bool *followed = nullptr;
    std::uint32_t feedbackMask = 0; // one bit, or 0 for none
    sound_source soundOn;
    sound_source soundOff;

private:
    void play_change_sound();
};
