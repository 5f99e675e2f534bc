#pragma once

#include "audio/sound_source.h"

#include <glm/vec3.hpp>

#include <map>

class cParser;
class TDynamicObject;
class TModel3d;
class TSubModel;

// How a gauge moves its sub-model (TCabGauge::animation).
namespace gauge_animation {
constexpr int none = 0;
constexpr int rotate = 1;  // v turns about y, one turn per unit
constexpr int move = 2;    // v metres along z
constexpr int wiper = 3;   // the sub-model, its first child and that child's first child turn
constexpr int digital = 4; // children "0".."9" are the wheels of units, tens, ...
} // namespace gauge_animation

// A multi-position cab control or a meter: a lever, a switch or push button
// whose position is a number, a needle, a sliding indicator, a wiper or a
// digit-wheel counter. It eases one sub-model of the cab model toward its
// target and plays a sound when the target changes.
//
// Definition (TCabGauge::Load), separators "\n\r\t ;":
//   <name> <type> <scale> <offset> <friction> [<end value> <end scale>]
//   { <name> <type> <scale> <offset> <friction> [<end value> <end scale>] <key> <value> ... }
// type: rot, rotvar (rotation), mov, movvar (translation), wip (wiper), dgt
// (digit wheels), any other word: no animation; rotvar and movvar read the two
// numbers in brackets and scale the shown value from scale (at 0) to end scale
// (at end value and beyond). Friction is in seconds, 0 for no easing.
// Block keys, separators "\n\r\t ,;":
//   type: impulse | return   spring-return control; any other word: latching
//   soundinc: <sound>        played when the target rises
//   sounddec: <sound>        played when the target falls
//   sound<n>: <sound>        played instead when the target becomes the whole
//                            number n (the first definition of n counts)
// any other token is skipped alone. <sound> is a sound definition
// (sound_source::read_definition).
//
// Copyable member-wise. The sub-model and the source are not owned; they must
// outlive the gauge or be replaced first.
class TCabGauge {
public:
    TCabGauge();

    // Reads one definition; multiplier scales scale and end scale (1.0, or 0.1
    // for some pressure meters). The sub-model is looked for in model, then in
    // second_model; without it the gauge stays inert.
    void Load(cParser &parser, TModel3d *model, TModel3d *second_model, TDynamicObject *owner, double multiplier);
    // Binds the sub-model and marks what it animates; sounds without an offset
    // move to the sub-model's position.
    void Init(TSubModel *sub_model, int animation_type, float scale_factor, float value_offset, float friction_s,
              float initial_value, float end_value, float end_scale, bool variable);

    // A new target; a change below 0.01 is ignored. Plays the value sound of a
    // whole-number target, else the increase or decrease sound, else fallback.
    void UpdateValue(float new_target);
    void UpdateValue(float new_target, sound_source *fallback);
    // Target and position at once, without sound.
    void PutValue(float new_value);
    float GetValue() const { return target; }
    float GetPosition() const { return value; }

    // One frame: eases the position by the frame's simulation time step and
    // sets the sub-model's animation.
    void Update();

    void AssignDouble(const double *followed);
    void AssignFloat(const float *followed);
    // UpdateValue with the source's current value; nothing without a source.
    void UpdateFromSource();

    // The sub-model's position in the model, (0, 0, 0) without one.
    glm::vec3 ModelOffset() const;
    int ReturnMode() const { return returnMode; }

    // Back to a newly constructed gauge (the cab clears its controls this way).
    void Reset();

    // A control counts as defined when the cab definition bound a sub-model to it.
    bool defined() const { return subModel != nullptr; }

    TSubModel *subModel = nullptr;
    int animation = gauge_animation::none;
    int returnMode = 0;
    float friction = 0.0f;
    float target = 0.0f;
    float value = 0.0f;
    float offset = 0.0f;
    float scale = 1.0f;
    float endScale = -1.0f;
    float endValue = -1.0f;
    bool variableScale = false;
    char sourceKind = 0; // 0 none, 'd' double, 'f' float
    const void *source = nullptr;
    int playFlags = 0; // 2 (exclusive) once a target that is not a whole number was set
    sound_source baseSound;
    sound_source increaseSound;
    sound_source decreaseSound;
    std::map<int, sound_source> valueSounds;

private:
    // scale x value + offset, the scale blended toward the end scale on a
    // variable-scale gauge.
    float shown_value() const;
    void read_key(cParser &parser, const std::string &key);
    void read_value_sound(cParser &parser, const std::string &key);
    void animate_digits(float shown);
};
