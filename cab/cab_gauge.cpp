/*
 * Reads a cab control's definition, binds it to a sub-model and moves that sub-model toward a
 * target number, with sounds when the target changes. Load parses the fields and has read_key fill
 * in the sounds and the return mode; Init comes last, because it places the sounds read before it.
 * From then on UpdateValue, directly or through UpdateFromSource, sets the target and starts a
 * sound, while Update eases the position once a frame and animates the sub-model from that
 * position, not from the target.
 */
#include "cab/cab_gauge.h"

#include "audio/audio_engine.h"
#include "cab/cab_definition.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "model/model3d.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

using cab_definition::place_sound;
using cab_definition::sound_table_limit;

// An eased position this close to its target takes the target.
constexpr float snap_distance = 0.0001f;
constexpr glm::vec3 y_axis{0.0f, 1.0f, 0.0f};

struct gauge_type {
    std::string_view word;
    int animation;
    bool variable; // reads end value and end scale
};
// The flag decides how many numbers Load takes from the parser, so a wrong one would shift the
// reading of everything after them.
constexpr gauge_type gauge_types[] = {
    {"rot", gauge_animation::rotate, false}, {"rotvar", gauge_animation::rotate, true},
    {"mov", gauge_animation::move, false},   {"movvar", gauge_animation::move, true},
    {"wip", gauge_animation::wiper, false},  {"dgt", gauge_animation::digital, false},
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool begins_with_digit(const TSubModel &sub) {
    return !sub.name.empty() && is_digit(sub.name.front());
}

// Hundredths, rounded; a double holds every float's hundredths exactly enough.
double hundredths(float v) {
    // 1.004 gives 100 and 1.006 gives 101.
    return std::round(static_cast<double>(v) * 100.0);
}

// floor(v) within the int range (a NaN gives 0).
int whole_part(float v) {
    const double whole = std::floor(static_cast<double>(v));
    // Only a NaN differs from itself, and it has no int value to convert to.
    if (!(whole == whole)) {
        return 0;
    }
    // A double holds both int limits exactly, so the clamped value can be cast.
    return static_cast<int>(clamp_value(whole, static_cast<double>(std::numeric_limits<int>::min()),
                                        static_cast<double>(std::numeric_limits<int>::max())));
}

// The value a float source would show: the double within the float range.
float narrowed(double v) {
    // Converting a double beyond the float range is undefined, so 1e300 is first brought down to
    // the largest float.
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(clamp_value(v, -largest, largest));
}

} // namespace

// The two sounds copy baseSound, so it must stay declared before them: members are built in the
// order of declaration.
TCabGauge::TCabGauge()
    : baseSound(cab_definition::sound_placement, cab_definition::sound_range_m), increaseSound(baseSound), decreaseSound(baseSound) {}

// Takes the tokens in a fixed order and reads on to the end of the definition even when the type
// word or the sub-model is unknown, so that the next reader starts at the next definition.
void TCabGauge::Load(cParser &parser, TModel3d *model, TModel3d *second_model, TDynamicObject *owner,
                     double multiplier) {
    using cab_definition::token_breaks;
    bool block = false;
    const std::string name = cab_definition::read_name(parser, block);
    const std::string type_word = parser.NextToken(true, token_breaks);
    float scale_factor = parser.NextToken<float>(true, token_breaks);
    const float value_offset = parser.NextToken<float>(true, token_breaks);
    const float friction_s = parser.NextToken<float>(true, token_breaks);

    const gauge_type *type = nullptr;
    for (const gauge_type &candidate : gauge_types) {
        if (type_word == candidate.word) {
            type = &candidate;
        }
    }
    const bool variable = type != nullptr && type->variable;
    // Init overwrites both fields, so without the two extra numbers the present values are handed
    // through.
    float end_value = endValue;
    float end_scale = endScale;
    if (variable) {
        end_value = parser.NextToken<float>(true, token_breaks);
        end_scale = parser.NextToken<float>(true, token_breaks);
    }

    if (block) {
        cab_definition::read_block(parser, name, [&](const std::string &key) { read_key(parser, key); });
    }

    // The value sounds exist only once the block has been read, so the owner is set after it.
    increaseSound.owner = owner;
    decreaseSound.owner = owner;
    for (auto &[key, sound] : valueSounds) {
        sound.owner = owner;
    }

    // The offset is not multiplied: scale 2, offset 1 and multiplier 0.1 show 0.2 x 5 + 1 = 2 at
    // value 5.
    scale_factor = static_cast<float>(scale_factor * multiplier);
    if (variable) {
        end_scale = static_cast<float>(end_scale * multiplier);
    }

    // An empty name (the input ended) would find the model's root.
    TSubModel *sub = nullptr;
    if (!name.empty()) {
        if (model != nullptr) {
            sub = model->FindSubModel(name);
        }
        if (sub == nullptr && second_model != nullptr) {
            sub = second_model->FindSubModel(name);
        }
    }
    if (sub == nullptr) {
        cab_definition::report_missing_submodel(parser, name, model, second_model);
    }

    Init(sub, type != nullptr ? type->animation : gauge_animation::none, scale_factor, value_offset, friction_s, 0.0f,
         end_value, end_scale, variable);
}

void TCabGauge::read_key(cParser &parser, const std::string &key) {
    using cab_definition::key_breaks;
    if (key == "type:") {
        const std::string word = parser.NextToken(true, key_breaks);
        returnMode = (word == "impulse" || word == "return") ? 1 : 0;
    } else if (key == "soundinc:") {
        increaseSound.read_definition(parser, 0, 0, sound_table_limit);
    } else if (key == "sounddec:") {
        decreaseSound.read_definition(parser, 0, 0, sound_table_limit);
    } else if (key.starts_with("sound")) {
        // The two keys above must be tested first. They share this prefix but hold no number, so
        // read_value_sound would return without reading their sound.
        read_value_sound(parser, key);
    }
    // Anything else is skipped alone.
}

void TCabGauge::read_value_sound(cParser &parser, const std::string &key) {
    constexpr std::string_view number_characters = "-1234567890";
    const std::string_view text(key);
    // The search starts behind the five letters of "sound".
    const auto first = text.find_first_of(number_characters, 5);
    if (first == std::string_view::npos) {
        return;
    }
    auto last = text.find_first_not_of(number_characters, first);
    if (last == std::string_view::npos) {
        last = text.size();
    }
    int n = 0;
    // Reads the leading number only: "sound1-2:" gives 1. A run such as "--1" or 99999999999 fails
    // and takes the branch below.
    const auto result = std::from_chars(text.data() + first, text.data() + last, n);
    if (result.ec != std::errc{}) {
        // The sound definition still belongs to the key.
        write_error_log("Bad vehicle: value sound key \"" + key + "\" holds no number in the int range" +
                            cab_definition::position_of(parser),
                        log_category::general);
        sound_source skipped(baseSound);
        skipped.read_definition(parser, 0, 0, sound_table_limit);
        return;
    }
    sound_source sound(baseSound);
    sound.read_definition(parser, 0, 0, sound_table_limit);
    // A repeated number keeps its first sound; the later definition has still been taken from the
    // parser.
    valueSounds.try_emplace(n, sound);
}

void TCabGauge::Init(TSubModel *sub_model, int animation_type, float scale_factor, float value_offset,
                     float friction_s, float initial_value, float end_value, float end_scale, bool variable) {
    subModel = sub_model;
    animation = animation_type;
    scale = scale_factor;
    offset = value_offset;
    friction = friction_s;
    target = initial_value;
    value = initial_value;
    endValue = end_value;
    endScale = end_scale;
    variableScale = variable;
    // The numbers are already stored, so a gauge without a sub-model still follows its target and
    // plays sounds; only the marking and the placing are left out.
    if (subModel == nullptr) {
        return;
    }

    if (animation == gauge_animation::digital) {
        for (TSubModel *wheel = subModel->child; wheel != nullptr; wheel = wheel->next) {
            if (begins_with_digit(*wheel)) {
                wheel->flags |= submodel_flag::animated;
            }
        }
    } else {
        subModel->flags |= submodel_flag::animated;
    }

    const glm::vec3 position = ModelOffset();
    place_sound(increaseSound, position);
    place_sound(decreaseSound, position);
    for (auto &[key, sound] : valueSounds) {
        place_sound(sound, position);
    }
}

void TCabGauge::UpdateValue(float new_target) {
    UpdateValue(new_target, nullptr);
}

void TCabGauge::UpdateValue(float new_target, sound_source *fallback) {
    // A NaN or infinite target would stay in the eased position for good.
    if (!std::isfinite(new_target)) {
        return;
    }
    // Rounded hundredths are compared, so 1.001 to 1.004 is ignored while 1.004 to 1.006 counts.
    // An ignored target is not stored, so slow drift adds up against the old one until it shows.
    const double a = hundredths(new_target);
    if (a == hundredths(target)) {
        return;
    }
    target = new_target;
    // 2.996 rounds to 300 hundredths and so counts as the whole number 3.
    if (std::fmod(a, 100.0) == 0.0) {
        const double whole = a / 100.0;
        // Checked before the cast, which is undefined for a number outside the int range.
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
            const auto found = valueSounds.find(static_cast<int>(whole));
            if (found != valueSounds.end()) {
                found->second.start(0);
                return;
            }
        }
    } else {
        // Stays at 2 for later whole-number targets too, until Reset.
        playFlags = 2;
    }
    const auto flags = static_cast<std::uint32_t>(playFlags);
    // The direction is judged from the eased position, not the former target: at 0.4 on the way to
    // 1, a new target of 0.5 is still a rise.
    if (new_target > value && !increaseSound.has_no_sounds()) {
        increaseSound.start(flags);
    } else if (new_target < value && !decreaseSound.has_no_sounds()) {
        decreaseSound.start(flags);
    } else if (fallback != nullptr) {
        fallback->start(flags);
    }
}

void TCabGauge::PutValue(float new_value) {
    if (!std::isfinite(new_value)) {
        return;
    }
    // With both equal, Update has nothing to ease, and UpdateValue with the same number stays
    // silent.
    target = new_value;
    value = new_value;
}

float TCabGauge::shown_value() const {
    if (!variableScale) {
        return scale * value + offset;
    }
    // An end value of 0 is reached by any value above it.
    const float t = (endValue != 0.0f) ? clamp_value(value / endValue, 0.0f, 1.0f) : (value > 0.0f ? 1.0f : 0.0f);
    // With scale 1, end scale 2 and end value 10, value 5 gives t = 0.5 and shows 1.5 x 5 = 7.5
    // plus the offset; value 10 shows 20.
    return (scale + (endScale - scale) * t) * value + offset;
}

void TCabGauge::Update() {
    if (value != target) {
        const double dt = frame_timer::frame_delta();
        // Each frame covers dt / friction of the remaining gap: 0.02 s at friction 0.2 covers a
        // tenth. From half the friction time on, the position jumps to the target, because a
        // longer step could overshoot it.
        if (friction > 0.0f && 0.5 * friction > dt) {
            value += static_cast<float>((target - value) * dt / friction);
            // A gap that shrinks by a fraction may never close, so the last bit is skipped.
            if (std::fabs(target - value) <= snap_distance) {
                value = target;
            }
        } else {
            value = target;
        }
    }
    if (subModel == nullptr) {
        return;
    }

    const float shown = shown_value();
    switch (animation) {
    case gauge_animation::rotate:
        subModel->AnimateRotation(y_axis, shown * 360.0f);
        break;
    case gauge_animation::move:
        subModel->AnimateTranslation(glm::vec3(0.0f, 0.0f, shown));
        break;
    case gauge_animation::wiper:
        subModel->AnimateRotation(y_axis, shown * 360.0f);
        if (TSubModel *arm = subModel->child; arm != nullptr) {
            arm->AnimateRotation(y_axis, shown * 360.0f);
            if (TSubModel *blade = arm->child; blade != nullptr) {
                blade->AnimateRotation(y_axis, shown * 360.0f);
            }
        }
        break;
    case gauge_animation::digital:
        animate_digits(shown);
        break;
    default:
        break;
    }
}

// For 1234.7 the text is "0000000001234" and its last ten characters are "0000001234". Wheel 0
// shows 4 and turns by -144 degrees, wheel 3 shows 1 and turns by -36.
void TCabGauge::animate_digits(float shown) {
    // "000000000" then the digits of the number, of which the last 10 are
    // read from the right: wheel k shows character 9 - k.
    char text[9 + std::numeric_limits<int>::digits10 + 3];
    std::fill_n(text, 9, '0');
    const auto written = std::to_chars(text + 9, text + sizeof text, whole_part(shown));
    // A number has at least one character, which with the nine zeros makes ten, so the window
    // cannot start before the text.
    const char *window = written.ptr - 10;
    for (TSubModel *wheel = subModel->child; wheel != nullptr; wheel = wheel->next) {
        if (begins_with_digit(*wheel)) {
            const int k = wheel->name.front() - '0';
            wheel->AnimateRotation(y_axis, static_cast<float>(window[9 - k] - '0') * -36.0f);
        }
    }
}

void TCabGauge::AssignDouble(const double *followed) {
    source = followed;
    sourceKind = 'd';
}

void TCabGauge::AssignFloat(const float *followed) {
    source = followed;
    sourceKind = 'f';
}

void TCabGauge::UpdateFromSource() {
    if (source == nullptr) {
        return;
    }
    // The kind recorded by the Assign methods tells which type the untyped pointer is cast back
    // to, so pointer and kind must be set together.
    switch (sourceKind) {
    case 'd':
        UpdateValue(narrowed(*static_cast<const double *>(source)));
        break;
    case 'f':
        UpdateValue(*static_cast<const float *>(source));
        break;
    default:
        break;
    }
}

glm::vec3 TCabGauge::ModelOffset() const {
    glm::vec3 position(0.0f);
    if (subModel != nullptr) {
        subModel->GetModelOffset(position, 1.0f);
    }
    return position;
}

void TCabGauge::Reset() {
    // Voices still steered by the sounds about to be replaced would count out
    // into the new, silent ones.
    AudioEngine.release_voices_of(&baseSound);
    AudioEngine.release_voices_of(&increaseSound);
    AudioEngine.release_voices_of(&decreaseSound);
    *this = TCabGauge();
}
