#pragma once

#include "events/basic_event.h"

#include <glm/vec3.hpp>

#include <array>
#include <limits>
#include <string>
#include <vector>

class sound_source;
class TSubModelAnimation;

// "animation": model instances;
//   rotate|translate|digital <submodel> <x> <y> <z> <speed>
//   <file>.vmd <submodel> <x> <y> <z> <speed>   (motion data, "models/" + file read whole)
//   any other word: nothing more
class animation_event : public basic_event {
public:
    static constexpr int mode_none = 0;
    static constexpr int mode_rotate = 1;
    static constexpr int mode_translate = 2;
    static constexpr int mode_motion = 4;
    static constexpr int mode_digital = 8;

    void bind_targets() override;
    std::string kind_name() const override { return "animation"; }

    int mode = mode_none;
    glm::dvec3 offset{0.0}; // degrees for rotate, metres for translate
    double speed = 0.0;
    std::string submodel_name; // lower case
    std::vector<TSubModelAnimation *> animations; // one per bound instance; not owned
    std::string motion_file;                      // as read
    std::vector<char> motion_data;                // the whole motion file; empty when unreadable

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "lights": model instances; up to 8 light states.
class lights_event : public basic_event {
public:
    static constexpr std::size_t light_count = 8;

    void bind_targets() override;
    std::string kind_name() const override { return "lights"; }

    // A state not given is a quiet NaN and is left alone.
    std::array<float, light_count> states{
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "switch": tracks; <position> [first blade parameter] [second blade parameter]
// (-1 keeps the track's own).
class switch_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "switch"; }

    int position = 0;
    float blade_param1 = -1.0f;
    float blade_param2 = -1.0f;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "trackvel": tracks; <speed limit, km/h>.
class track_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "trackvel"; }

    float velocity = 0.0f;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "voltage": power sources; <voltage, V>.
class voltage_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "voltage"; }

    float voltage = -1.0f;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "visible": model instances, tracks or overhead-wire pieces; <true|yes|1 or anything else>.
class visible_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "visible"; }

    bool visible = true;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// "friction": no targets used; <friction factor>.
class friction_event : public basic_event {
public:
    void bind_targets() override;
    std::string kind_name() const override { return "friction"; }

    float friction = -1.0f;

protected:
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};

// A scenery sound a sound event acts on.
struct sound_target {
    sound_source *sound = nullptr; // null until bound or when not found; not owned
    std::string name;              // as read
};

// "sound": sound nodes (its own list); <mode: 1 play, -1 loop, 0 stop> [radio channel].
class sound_event : public basic_event {
public:
    void bind_targets() override;
    // The frame of every kind, with the sound list in place of the targets.
    void write_definition(std::ostream &out) const override;
    std::string kind_name() const override { return "sound"; }

    std::vector<sound_target> sounds;
    int mode = 0;
    int channel = 0; // 0 = none

protected:
    void read_targets(const std::string &list) override;
    void read_definition_body(cParser &parser, scene::scratch_data &scratch) override;
    void perform() override;
    void write_definition_body(std::ostream &out) const override;
};
