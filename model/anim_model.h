#pragma once

#include "model/instance_animation.h"
#include "model/material_def.h"
#include "model/motion_data.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class TModel3d;
class TSubModel;
class cParser;

// A 3D model placed in the scenery. It shares its TModel3d with every other
// instance of the file and keeps its own state (lights, skin, display text,
// animations, motion playback), which PrepareForRender pushes onto the shared
// sub-models before each draw. Owned by the model instance table; the region
// grid, events and the track network hold plain pointers.
class TAnimModel : public scene::basic_node {
public:
    static constexpr int max_lights = 8;

    explicit TAnimModel(const scene::node_header &header);
    // Takes the instance's animations off the global update list.
    ~TAnimModel() override;

    // The radius of the model's root sub-model; 0 without a model.
    float compute_radius() override;
    // Instances are not kept in the region cache.
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    // "model <x> <y> <z> <angle> <file> <texture> [lights <states...>]
    // [lightcolors <colours...>] endmodel" and a line break. The file is the
    // model's name with ".t3d" and without a leading "models/", or "none"; the
    // texture is the skin's material name without a leading "textures/", "*"
    // and the display text, or "none"; colours are written only when one is set.
    void write_definition_body(std::ostream &out) const override;

    // The body after the position and angle the node reader took:
    //   <model file> <texture>        model lower-cased, "\" read as "/"; texture
    //                                 case kept: "*text" a display text, "none"
    //                                 no skin, else the skin material
    //   then, in any order, until "endmodel":
    //   lights <state...>             up to "lightcolors" or "endmodel"; one per
    //                                 light of the model, the rest ignored
    //   lightcolors <RRGGBB|-1...>    up to "lights" (consumed) or "endmodel";
    //                                 hexadecimal, -1 keeps the model's colour
    //   other tokens are skipped.
    // A model that cannot be loaded leaves the instance without one ("Missed
    // file: " logged, except for "notload"); that is not a failure. False only
    // when the input ends before "endmodel" (logged with file and line). The
    // flag is not used; the scenario loader passes false.
    bool ReadDefinition(cParser &parser, bool flag);
    // Display text or skin from the texture text, then the model from the
    // cache ("notload" loads none); whether a model was found.
    bool Init(const std::string &model_name, const std::string &texture);

    // Stores the state of light 0..7; other indices are ignored.
    //   0 off and 1 on (fading over the transition time); 0.f blinks with
    //   period f; 1.f blinks once a second, on for the fraction f; 2 blinks
    //   with the default times, 2.f f times a second; 3 and 3.f are on while
    //   the light level is at most f (0.325 for 3); 4 and 4.f also from 1:00
    //   to 4:59. A negative state blinks backwards. 5 and above stay off.
    void SetLightState(int index, float state) {
        if (index >= 0 && index < max_lights) {
            LightStates[static_cast<std::size_t>(index)] = state;
        }
    }
    // Once per frame stamp: light outputs over the frame's simulation step, then
    // the animations not on the global list, then the aiming of "ik22" parts.
    void UpdateLightStates(int frame_stamp);
    // Before each draw: light sub-models, stamps, display text, motion playback
    // and the animations' values onto the shared model.
    void PrepareForRender();

    // The model's pass bits; with a skin its bits 0, 16 and 24 are added moved
    // into the opaque-pass bits, or the translucent ones for a translucent skin.
    // 0 without a model.
    std::uint32_t GetRenderFlags() const;
    // 0 without a model.
    int TopLevelSubModelCount() const;
    // Null without a model or outside the count.
    TSubModel *GetTopLevelSubModel(int n) const;

    // The instance's animation of the sub-model of exactly that name, added when
    // it has none; an empty name gives the first animation or null.
    TSubModelAnimation *FindOrAddAnimation(const std::string &name);
    // A new animation at the front of the list for the sub-model found by name
    // (case ignored); null without a model or such a sub-model.
    TSubModelAnimation *AddAnimation(const std::string &name);

    // Plays the motion data (a whole ".vmd" file) at speed frames per second,
    // in place of any playback; the offset is not used. Data with another
    // header or cut short is refused (logged, naming source_name) and nothing
    // plays. The buffer must outlive the playback.
    void SetMotionData(const std::vector<char> &buffer, const glm::dvec3 &offset, double speed,
                       const std::string &source_name = {});
    // One playback step over the frame's simulation step: each bone goes on to
    // its next key frame once the time has reached its current one.
    void AdvanceMotion();

    std::unique_ptr<TSubModelAnimation> Animations; // newest first, linked through NextInInstance
    TModel3d *Model = nullptr; // shared through the model cache; null when not loaded
    glm::vec3 Rotation{0.0f};  // degrees about x, y and z
    bool SkinTranslucent = false; // the skin's effective opacity is 0
    // Replaceable skins 1-4; a sub-model whose material is -n is drawn with skin n.
    std::array<material_handle, 4> Skins{};
    std::string DisplayText; // shown by text sub-models
    std::unique_ptr<vmd_playback> MotionData;
    int LightCount = 0; // 1 + the highest light index with a sub-model
    std::array<TSubModel *, max_lights> LightsOn{};  // "Light_On00".."Light_On07"
    std::array<TSubModel *, max_lights> LightsOff{}; // "Light_Off00".."Light_Off07"
    std::array<float, max_lights> LightStates{};
    // RGB 0..1 for the free spotlights under the light-on sub-model; -1 keeps the model's colour.
    std::array<glm::vec3, max_lights> LightColours;
    std::array<float, max_lights> LightTimers{}; // fade or blink phase, seconds
    std::array<float, max_lights> LightOutputs;  // 0..1
    float BlinkOnTime = 0.5f;    // seconds
    float BlinkOffTime = 0.5f;   // seconds
    float TransitionTime = 0.45f; // seconds of a fade on or off
    int LastLightUpdate = 0;     // frame stamp
    // The region cell tests the render flags against it to choose its pass lists.
    std::uint32_t SkinPassMask = 0x30300030u;

private:
    // Whether a light in state 3 or 4 and above is lit now.
    static bool lit_in_the_dark(float state);
    void step_light(std::size_t index, float dt);
    // Ends the playback; the parts keep their last values.
    void stop_motion();
};
