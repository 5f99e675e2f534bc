/*
 * Reads a placed model instance from scenery text, writes it back, and keeps the lights,
 * animations and motion playback that belong to this instance alone. The sub-models are shared
 * between instances, so state is advanced in one step and shown in another: UpdateLightStates
 * moves timers and animations once per frame stamp, and PrepareForRender copies the results onto
 * the sub-models before a draw. Both steps decode a light's state number through classify_light,
 * so they agree on what it means. Motion data works through the same animations: SetMotionData
 * ties each bone's first key frame to one, and AdvanceMotion hands out the following ones as time
 * passes.
 */
#include "model/anim_model.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "model/submodel.h"
#include "render/renderer.h"
#include "simulation/simulation_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

namespace {

// Light level at or below which a state of exactly 3 or 4 is lit.
constexpr float default_dark_threshold = 0.325f;

// What a light state asks for.
struct light_phase {
    enum kind_t { fade_off, fade_on, blink, dusk, night, unlit } kind = unlit;
    float on_time = 0.0f;  // blink, seconds
    float off_time = 0.0f; // blink, seconds
    float threshold = 0.0f; // dusk and night: highest light level that counts as dark
};

// t is the whole part of |state| and f the rest; f below 0.01 counts as none.
light_phase classify_light(float state, float blink_on, float blink_off) {
    light_phase phase;
    // The sign plays no part here; step_light uses it to choose the direction of a blink.
    const float magnitude = std::fabs(state);
    // States of 5 and above are not defined; they stay off, like one that is not a number.
    if (!(magnitude < 5.0f)) {
        return phase;
    }
    const float whole = std::floor(magnitude);
    const float fraction = magnitude - whole;
    if (whole >= 3.0f) {
        phase.kind = whole == 3.0f ? light_phase::dusk : light_phase::night;
        // A state of 3.4 is lit up to a light level of about 0.4, while exactly 3 falls back to
        // 0.325.
        phase.threshold = magnitude == whole ? default_dark_threshold : fraction;
        return phase;
    }
    // States such as 0.005 and 1.005 count as plain off and on, which also keeps tiny fractions
    // from becoming blink times close to zero. Whole part 2 goes on to the blink cases, with or
    // without a fraction.
    if (whole < 2.0f && fraction < 0.01f) {
        phase.kind = whole == 0.0f ? light_phase::fade_off : light_phase::fade_on;
        return phase;
    }
    phase.kind = light_phase::blink;
    if (whole == 0.0f) {
        // A period of f seconds.
        phase.on_time = phase.off_time = fraction / 2.0f;
    } else if (whole == 1.0f) {
        // The default period, on for the share f of it.
        const float period = blink_on + blink_off;
        // With the default 0.5 s on and 0.5 s off, a state of 1.25 gives 0.25 s on and 0.75 s off.
        // By comparison, 0.5 gives 0.25 s each way and 2.5 gives 1 s each way.
        phase.on_time = period * fraction;
        phase.off_time = period * (1.0f - fraction);
    } else if (fraction < 0.01f) {
        phase.on_time = blink_on;
        phase.off_time = blink_off;
    } else {
        // f flashes a second.
        phase.on_time = phase.off_time = 0.5f / fraction;
    }
    return phase;
}

std::string light_name(const char *prefix, int index) { return prefix + std::to_string(index); }

// "RRGGBB" as three components 0..1; false for a token that is not hexadecimal.
bool parse_colour(const std::string &token, glm::vec3 &colour) {
    unsigned value = 0;
    const char *end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value, 16);
    // The stop test refuses trailing characters and the range test refuses more than 24 bits.
    // Short tokens pass, so "ff" reads as 0000ff, pure blue. A refused token leaves the colour as
    // it was.
    if (error != std::errc() || stop != end || value > 0xffffffu) {
        return false;
    }
    colour = glm::vec3(static_cast<float>((value >> 16) & 0xff), static_cast<float>((value >> 8) & 0xff),
                       static_cast<float>(value & 0xff)) /
             255.0f;
    return true;
}

// A finite number making up the whole token, in the "C" locale.
bool parse_state(const std::string &token, float &state) {
    const char *begin = token.data();
    const char *end = begin + token.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    float value = 0.0f;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", hence the separate test for a finite value.
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return false;
    }
    state = value;
    return true;
}

std::string colour_token(const glm::vec3 &colour) {
    // A negative red component marks a colour that is not set; "-1" is the token ReadDefinition
    // passes over without storing anything.
    if (colour.r < 0.0f) {
        return "-1";
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // Clamping keeps both digit lookups inside the table, and rounding brings back the byte a
        // parsed colour came from. A component of 0.5 becomes 127.5, then 128, written as "80".
        const float byte = std::round(clamp_value(colour[i], 0.0f, 1.0f) * 255.0f);
        const int value = static_cast<int>(byte);
        text += digits[value >> 4];
        text += digits[value & 0xf];
    }
    return text;
}

void strip_prefix(std::string &text, std::string_view prefix) {
    if (text.starts_with(prefix)) {
        text.erase(0, prefix.size());
    }
}

// Model names that name no model: nothing is loaded or reported for them.
bool names_no_model(const std::string &name) { return name == "notload" || name == "none"; }

} // namespace

TAnimModel::TAnimModel(const scene::node_header &header) : basic_node(header) {
    // -1 stands for "no colour set". The outputs start at full because step_light leaves them
    // alone for states of 3 and above, and PrepareForRender still passes them on for those lights.
    LightColours.fill(glm::vec3(-1.0f));
    LightOutputs.fill(1.0f);
}

// The animations take themselves off the global update list as they go.
TAnimModel::~TAnimModel() = default;

float TAnimModel::compute_radius() {
    return Model != nullptr && Model->Root() != nullptr ? Model->Root()->radius : 0.0f;
}

bool TAnimModel::Init(const std::string &model_name, const std::string &texture) {
    if (texture.starts_with('*')) {
        DisplayText = texture.substr(1);
    } else if (!texture.empty() && texture != "none") {
        Skins[0] = GfxRenderer.material_by_name(texture, true);
    }
    // The material is looked up only when there is a skin. The result is kept because
    // GetRenderFlags needs it to choose between the opaque and translucent bits.
    SkinTranslucent = Skins[0] != 0 && GfxRenderer.material_record(Skins[0]).effective_opacity() == 0.0f;
    Model = names_no_model(model_name) ? nullptr : TModelCache::ModelByName(model_name, false);
    return Model != nullptr;
}

bool TAnimModel::ReadDefinition(cParser &parser, bool) {
    std::string model_name = parser.NextToken<std::string>(true);
    to_forward_slashes(model_name);
    const std::string texture = parser.NextToken<std::string>(false);
    // Evaluated at the time of each message, so the line reported is the one the parser has
    // reached by then.
    const auto where = [&parser] { return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()); };
    Init(model_name, texture);
    if (Model != nullptr) {
        for (int i = 0; i < max_lights; ++i) {
            const auto index = static_cast<std::size_t>(i);
            LightsOn[index] = Model->FindSubModel(light_name("Light_On0", i));
            LightsOff[index] = Model->FindSubModel(light_name("Light_Off0", i));
            if (LightsOn[index] != nullptr || LightsOff[index] != nullptr) {
                // Gaps in the numbering count too: a model with lights 0 and 2 has a count of 3,
                // and its second state belongs to the missing light 1.
                LightCount = i + 1;
            }
        }
    } else if (!names_no_model(model_name)) {
        write_error_log("Missed file: " + model_name + where(), log_category::general);
    }

    const auto next = [&parser] { return parser.NextToken<std::string>(true); };
    const auto bad_token = [&](const std::string &what, const std::string &token, const std::string &expected) {
        write_error_log("Bad model: " + what + " \"" + token + "\" of model instance \"" + name + "\" is not " +
                            expected + where(),
                        log_category::model);
    };
    std::string token = next();
    while (!token.empty() && token != "endmodel") {
        if (token == "lights") {
            std::size_t k = 0;
            for (token = next(); !token.empty() && token != "lightcolors" && token != "endmodel"; token = next(), ++k) {
                // The index test comes first, so surplus tokens are consumed without being checked
                // or stored. A malformed one within the count is logged and keeps the old state,
                // and the next token still goes to the next light.
                if (k < static_cast<std::size_t>(LightCount) && !parse_state(token, LightStates[k])) {
                    bad_token("light state", token, "a number");
                }
            }
            // Anything but "lightcolors" is left in token for the outer loop to judge, so
            // "endmodel" or the end of input is not swallowed here.
            if (token != "lightcolors") {
                continue;
            }
        }
        if (token == "lightcolors") {
            std::size_t k = 0;
            for (token = next(); !token.empty() && token != "lights" && token != "endmodel"; token = next(), ++k) {
                if (k < static_cast<std::size_t>(LightCount) && token != "-1" &&
                    !parse_colour(token, LightColours[k])) {
                    bad_token("light colour", token, "an RRGGBB colour");
                }
            }
            // The "lights" that ends the colours goes with them.
            if (token == "lights") {
                token = next();
            }
            continue;
        }
        token = next();
    }
    // An empty token is taken as the end of the input.
    if (token.empty()) {
        write_error_log("Bad model: \"" + name + "\" ends before \"endmodel\"" + where(), log_category::model);
        return false;
    }
    return true;
}

void TAnimModel::write_definition_body(std::ostream &out) const {
    out << "model " << format_shortest(area.centre.x) << ' ' << format_shortest(area.centre.y) << ' '
        << format_shortest(area.centre.z) << ' ' << format_shortest(Rotation.y) << ' ';
    // An instance whose model was not loaded is also written as "none", since only the loaded
    // model can supply its file name.
    std::string file = "none";
    if (Model != nullptr) {
        file = Model->SourceName();
        strip_prefix(file, "models/");
        file += ".t3d";
    }
    std::string texture = "none";
    if (!DisplayText.empty()) {
        texture = "*" + DisplayText;
    } else if (Skins[0] != 0) {
        texture = GfxRenderer.material_record(Skins[0]).name;
        strip_prefix(texture, "textures/");
    }
    out << scenery_token(file) << ' ' << scenery_token(texture) << ' ';
    const auto lights = static_cast<std::size_t>(LightCount);
    if (lights > 0) {
        out << "lights ";
        for (std::size_t i = 0; i < lights; ++i) {
            out << format_shortest(LightStates[i]) << ' ';
        }
        // Colours are matched to lights by position, so one that is set brings out the whole row,
        // with "-1" for the others.
        if (std::any_of(LightColours.begin(), LightColours.begin() + LightCount,
                        [](const glm::vec3 &colour) { return colour.r >= 0.0f; })) {
            out << "lightcolors ";
            for (std::size_t i = 0; i < lights; ++i) {
                out << colour_token(LightColours[i]) << ' ';
            }
        }
    }
    out << "endmodel\n";
}

std::uint32_t TAnimModel::GetRenderFlags() const {
    if (Model == nullptr) {
        return 0;
    }
    std::uint32_t flags = Model->Flags();
    if (Skins[0] != 0) {
        // Shifting by 4 moves bits 0, 16 and 24 to 4, 20 and 28; shifting by 5 moves them to 5, 21
        // and 29. Model flags of 0x01 thus become 0x11 with an opaque skin and 0x21 with a
        // translucent one.
        flags |= (flags & 0x01010001u) << (SkinTranslucent ? 5 : 4);
    }
    return flags;
}

int TAnimModel::TopLevelSubModelCount() const { return Model != nullptr ? Model->TopLevelCount() : 0; }

TSubModel *TAnimModel::GetTopLevelSubModel(int n) const {
    return Model != nullptr ? Model->TopLevelSubModel(n) : nullptr;
}

TSubModelAnimation *TAnimModel::FindOrAddAnimation(const std::string &submodel_name) {
    if (submodel_name.empty()) {
        return Animations.get();
    }
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        if (animation->SubModel != nullptr && animation->SubModel->name == submodel_name) {
            return animation;
        }
    }
    return AddAnimation(submodel_name);
}

TSubModelAnimation *TAnimModel::AddAnimation(const std::string &submodel_name) {
    if (Model == nullptr) {
        return nullptr;
    }
    TSubModel *submodel = Model->FindSubModel(submodel_name);
    if (submodel == nullptr) {
        return nullptr;
    }
    auto animation = std::make_unique<TSubModelAnimation>();
    animation->SetSubModel(submodel);
    // The old list must move into the new node before the head is replaced, or assigning the head
    // would destroy it. The list owns the node; callers get a plain pointer.
    animation->NextInInstance = std::move(Animations);
    Animations = std::move(animation);
    return Animations.get();
}

bool TAnimModel::lit_in_the_dark(float state) {
    // The blink times can be zero here because only the dusk and night results are used.
    const light_phase phase = classify_light(state, 0.0f, 0.0f);
    if (phase.kind != light_phase::dusk && phase.kind != light_phase::night) {
        return false;
    }
    const int hour = simulation::Time.data.hour;
    if (phase.kind == light_phase::night && hour >= 1 && hour <= 4) {
        return true;
    }
    // Overcast counts only above 1, where the excess is taken off the daylight: daylight 0.8 with
    // overcast 1.5 gives 0.3, dark enough for a state of 3.
    return Global.daylight - std::max(Global.overcast - 1.0f, 0.0f) <= phase.threshold;
}

void TAnimModel::step_light(std::size_t i, float dt) {
    const light_phase phase = classify_light(LightStates[i], BlinkOnTime, BlinkOffTime);
    float &timer = LightTimers[i];
    switch (phase.kind) {
    case light_phase::fade_off:
    case light_phase::fade_on: {
        const bool on = phase.kind == light_phase::fade_on;
        // The timer is the position within the fade, so a light switched back halfway returns from
        // its present level instead of jumping. With a transition of 0.45 s, 0.09 s after
        // switching on from dark the output is 0.2.
        timer = on ? std::min(timer + dt, TransitionTime) : std::max(timer - dt, 0.0f);
        // A transition time of zero switches at once and avoids the division.
        LightOutputs[i] = TransitionTime > 0.0f ? timer / TransitionTime : (on ? 1.0f : 0.0f);
        break;
    }
    case light_phase::blink: {
        // The fade takes 90% of the shorter phase, at most one second, so full and dark are both
        // reached. With 0.5 s on and off it lasts 0.45 s: the output is 0.5 at 0.225 s while
        // rising and again at 0.725 s while falling.
        const float fade = std::min(std::min(phase.on_time, phase.off_time) * 0.9f, 1.0f);
        timer = wrap_value(timer + (LightStates[i] > 0.0f ? dt : -dt), phase.on_time + phase.off_time);
        // Both times are positive for every blinking state, so the fade is too.
        LightOutputs[i] = timer < phase.on_time ? clamp_value(timer / fade, 0.0f, 1.0f)
                                                : 1.0f - clamp_value((timer - phase.on_time) / fade, 0.0f, 1.0f);
        break;
    }
    // Dusk, night and undefined states have nothing to step; PrepareForRender decides about them
    // at draw time.
    default:
        break;
    }
}

void TAnimModel::UpdateLightStates(int frame_stamp) {
    // Further calls with the same stamp must not advance the timers again. LastLightUpdate starts
    // at 0, so a stamp of 0 does nothing on a new instance.
    if (frame_stamp == LastLightUpdate) {
        return;
    }
    const double dt = frame_timer::frame_delta();
    for (std::size_t i = 0; i < static_cast<std::size_t>(LightCount); ++i) {
        step_light(i, static_cast<float>(dt));
    }
    // Those on the global list are stepped by the simulation whether drawn or not.
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        // Stepping a listed animation here as well would move it twice in a frame.
        if ((animation->Flags & TSubModelAnimation::on_update_list) == 0) {
            animation->Update(dt);
        }
    }
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        animation->UpdateIK();
    }
    LastLightUpdate = frame_stamp;
}

void TAnimModel::PrepareForRender() {
    for (std::size_t i = 0; i < static_cast<std::size_t>(LightCount); ++i) {
        TSubModel *on = LightsOn[i];
        TSubModel *off = LightsOff[i];
        // A light needs both its sub-models.
        if (on == nullptr || off == nullptr) {
            continue;
        }
        const light_phase phase = classify_light(LightStates[i], BlinkOnTime, BlinkOffTime);
        const float output = LightOutputs[i];
        // During a fade both sub-models show: at output 0.4 the lit one is drawn at 0.4 while the
        // unlit one stays at full level until the output reaches 1.
        if (phase.kind == light_phase::fade_off || phase.kind == light_phase::fade_on ||
            phase.kind == light_phase::blink) {
            on->visible = output > 0.0f ? 1 : 0;
            on->SetLightOutputLevel(output, true, false);
            off->visible = output < 1.0f ? 1 : 0;
            off->SetLightOutputLevel(1.0f, true, false);
        } else {
            // These states switch without a fade. An undefined state is never lit, so its off
            // sub-model is shown.
            const bool lit = lit_in_the_dark(LightStates[i]);
            on->visible = lit ? 1 : 0;
            on->light_output = output;
            off->visible = lit ? 0 : 1;
        }
        // Passed on even when unset, because the shared sub-model may still hold the colour of
        // another instance.
        on->SetLightColour(LightColours[i], true, false);
    }
    current_animation_stamp = this;
    current_display_text = DisplayText;
    // Comes before the Apply loop so that a key frame taken up now already shows in this draw.
    if (MotionData != nullptr) {
        AdvanceMotion();
    }
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        animation->Apply();
    }
}

// Only the links to key frames are cut; targets and speeds stay, so a movement under way still
// runs on to its last key frame.
void TAnimModel::stop_motion() {
    MotionData.reset();
    // The key frames point into the playback's buffer: none may stay.
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        animation->MotionFrame = nullptr;
    }
}

void TAnimModel::SetMotionData(const std::vector<char> &buffer, const glm::dvec3 &, double speed,
                               const std::string &source_name) {
    // The old playback ends even if the new data turns out to be refused.
    stop_motion();
    std::string error;
    const int count = vmd::record_count(buffer, error);
    if (count < 0) {
        write_error_log("Bad model: motion data" + (source_name.empty() ? "" : " \"" + source_name + "\"") +
                            " for model instance \"" + name + "\" refused: " + error,
                        log_category::model);
        return;
    }
    auto playback = std::make_unique<vmd_playback>();
    playback->records = buffer.data() + vmd::header_size;
    playback->buffer = &buffer;
    playback->speed = speed;
    playback->count = count;
    std::string_view previous_bone;
    for (int i = 0; i < count; ++i) {
        const char *record = playback->records + static_cast<std::size_t>(i) * vmd::record_size;
        const std::string_view bone = vmd::bone_name(record);
        // An empty name is no bone: looked up, it would give the first animation.
        if (bone != previous_bone && !bone.empty()) {
            // A bone without a matching sub-model gives null and is passed over, though its frames
            // still count towards the length of the playback.
            if (TSubModelAnimation *animation = FindOrAddAnimation(std::string(bone))) {
                animation->MotionFrame = record;
                // A rate of 0 puts the part into its first pose at once, with no interpolation.
                animation->StartMotionFrame(0.0);
            }
        }
        previous_bone = bone;
        playback->last_frame = std::max(playback->last_frame, static_cast<double>(vmd::frame_number(record)));
    }
    MotionData = std::move(playback);
}

void TAnimModel::AdvanceMotion() {
    vmd_playback &playback = *MotionData;
    const double now = frame_timer::simulation_time();
    // PrepareForRender calls this before every draw, so several draws at one simulation time must
    // advance the playback only once.
    if (playback.stepped_at == now) {
        return;
    }
    playback.stepped_at = now;
    playback.time += playback.speed * frame_timer::frame_delta();
    // A time that is not a number ends the playback too.
    if (!(playback.time < playback.last_frame)) {
        stop_motion();
        return;
    }
    const double frame = std::floor(playback.time);
    for (TSubModelAnimation *animation = Animations.get(); animation != nullptr;
         animation = animation->NextInInstance.get()) {
        const char *record = animation->MotionFrame;
        // The record held is the key frame the part is heading for; until its frame is reached
        // there is nothing to hand out.
        if (record == nullptr || frame < vmd::frame_number(record)) {
            continue;
        }
        const char *next = playback.next_record(record);
        if (next != nullptr && vmd::bone_name(next) == vmd::bone_name(record)) {
            animation->MotionFrame = next;
            // A key frame that is not later than now is taken at once.
            const double frames_left = vmd::frame_number(next) - playback.time;
            // The rate is the share of the movement covered per second. At time 10.4 with the next
            // key at frame 20 and 30 frames a second, 9.6 frames are left, so the rate is 3.125
            // and the part arrives after 0.32 s.
            animation->StartMotionFrame(frames_left > 0.0 ? playback.speed / frames_left : 0.0);
        } else {
            // The bone has no further key frame, so it drops out of the playback while the other
            // bones go on.
            animation->MotionFrame = nullptr;
        }
    }
}
