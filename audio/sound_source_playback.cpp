/*
 * Turns start and stop requests on a sound source into voices held by the audio engine, then
 * steers each voice through its sounds. A start picks either one main sound or the table entries
 * whose bands contain the current position, and hands the engine a list of sounds to play in
 * order. The voice update then moves play counts along that list, honours pending stops, and sets
 * position, gain and pitch before the voice is driven. Play counts tie the two halves together:
 * starting adds one, and finishing, stopping or failing takes it back, so an unbalanced count
 * would block later starts or keep a stop pending.
 */
#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"

#include <glm/geometric.hpp>

#include <array>
#include <vector>

namespace {

// Sounds that start farther than this never start, whatever their range.
constexpr double start_limit_m = 2750.0;

// num / den clamped to 0..1; a band of no width counts as passed once reached,
// so equal keys or a zero crossfade never divide by zero.
float band_ratio(float num, float den) {
    // A negative width also takes the step path below, so swapped keys give 0 or 1 and not a ratio
    // with its sign flipped.
    if (den > 0.0f) {
        return clamp_value(num / den, 0.0f, 1.0f);
    }
    return (num >= 0.0f) ? 1.0f : 0.0f;
}

// The band includes its lower edge and excludes band_end, matching the test in start_table, so a
// voice is not started and dropped at the same position.
bool outside_band(float x, const sound_table_entry &entry) {
    return x < entry.fade_in_start || x >= entry.band_end;
}

} // namespace

void sound_source::start(std::uint32_t flags) {
    if (!Global.sound_enabled || has_no_sounds()) {
        return;
    }
    play_flags_ = flags;
    // A range of zero or less skips the distance check. Otherwise reach is five ranges up to the
    // cap: range 50 gives 250 m, range 1000 gives 2750 m and not 5000 m.
    if (range_ > 0.0f) {
        const double limit = smaller_of(5.0 * range_, start_limit_m);
        const glm::dvec3 distance = world_position() - Camera.position;
        if (glm::dot(distance, distance) > limit * limit) {
            // The stored flags let resume_event_loop start a loop once it is in reach.
            begin_allowed_ = false;
            return;
        }
    }
    // Zero means no variation drawn yet. The factor, between 0.975 and 1.025, is then kept, so
    // restarts of this source sound alike.
    if (pitch_variation_ == 0.0f) {
        pitch_variation_ = static_cast<float>(random_between(97.5, 102.5) * 0.01);
    }
    if (has_buffer(sound_ids::main)) {
        start_main(flags);
    } else {
        start_table(flags);
    }
}

void sound_source::start_main(std::uint32_t flags) {
    const bool has_begin = has_buffer(sound_ids::begin);
    if (any_playing()) {
        // With both low flag bits clear and no begin sound, a repeated start layers another voice
        // over the running one; other repeated starts are ignored.
        if ((flags & 3u) == 0 && !has_begin) {
            const sound_id ids[] = {sound_ids::main};
            play_sounds(ids);
        }
        return;
    }
    if (begin_allowed_ && has_begin) {
        const sound_id ids[] = {sound_ids::begin, sound_ids::main};
        play_sounds(ids);
        begin_allowed_ = false;
    } else {
        const sound_id ids[] = {sound_ids::main};
        play_sounds(ids);
    }
}

void sound_source::start_table(std::uint32_t flags) {
    const float x = table_position();
    const bool has_begin = has_buffer(sound_ids::begin);
    for (std::size_t i = 0; i < sound_table_.size(); ++i) {
        const sound_table_entry &entry = sound_table_[i];
        // Stopping here relies on entries sorted by rising fade_in_start. Where bands overlap, the
        // loop goes on and starts both neighbours, which gives the crossfade its two voices.
        if (x < entry.fade_in_start) {
            break;
        }
        if (!(x < entry.band_end) || entry.buffer == 0 || ((flags & 3u) != 0 && entry.play_count >= 1)) {
            continue;
        }
        const sound_id id = sound_ids::table_entry(i);
        if (i > 0 || !has_begin) {
            const sound_id ids[] = {id};
            play_sounds(ids);
        } else if (sounds_[sound_ids::begin].play_count != 0) {
            // The begin sound still plays in front of entry 0.
        } else if (begin_allowed_) {
            const sound_id ids[] = {sound_ids::begin, id};
            play_sounds(ids);
            begin_allowed_ = false;
        } else {
            const sound_id ids[] = {id};
            play_sounds(ids);
        }
    }
}

void sound_source::stop_playing(bool skip_end) {
    // Rearms the begin sound for the next start, even when nothing is playing. Clearing the flags
    // keeps resume_event_loop from restarting the loop.
    begin_allowed_ = true;
    play_flags_ = 0;
    if (!any_playing()) {
        return;
    }
    // Only a request: follow_voice stops each voice at its next update. The end sound queued below
    // is exempt there, so it plays out.
    stop_requested_ = true;
    if (!skip_end && has_buffer(sound_ids::end)) {
        const sound_id ids[] = {sound_ids::end};
        play_sounds(ids);
    }
}

void sound_source::resume_event_loop() {
    constexpr std::uint32_t event_loop = sound_flags::looping | sound_flags::event;
    if ((play_flags_ & event_loop) == event_loop) {
        start(play_flags_);
    }
}

void sound_source::play_sounds(std::span<const sound_id> ids) {
    if (ids.empty()) {
        return;
    }
    // A voice counts under one sound at a time, at first the front one; count_advance moves the
    // count later.
    adjust_play_count(ids.front(), 1);
    // Up to four handles fit on the stack, so usual starts need no heap memory here. The span
    // points into these locals and dies with this call.
    std::array<sound_buffer_handle, 4> fixed{};
    std::vector<sound_buffer_handle> more;
    std::span<sound_buffer_handle> buffers;
    if (ids.size() <= fixed.size()) {
        buffers = std::span<sound_buffer_handle>(fixed.data(), ids.size());
    } else {
        more.resize(ids.size());
        buffers = more;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        buffers[i] = sound_slot_of(ids[i]).buffer;
    }
    AudioEngine.insert_voice(*this, ids, buffers);
}

void sound_source::update_voice(audio_voice &voice) {
    if (owner != nullptr && AudioHooks.owner_pose != nullptr && !AudioHooks.owner_pose(*owner).on_track) {
        stop_requested_ = true;
    }
    if (voice.sounds.empty()) {
        return;
    }
    if (has_buffer(sound_ids::main)) {
        update_main_voice(voice);
    } else if (!table_silent_) {
        update_table_voice(voice);
    }
}

// For a voice of begin and main at index 1, begin goes from 1 to 0 and main from 0 to 1. An index
// past the end is held at the last sound.
void sound_source::count_advance(audio_voice &voice) {
    if (voice.advanced && has_buffer(sound_ids::begin)) {
        const std::size_t k = static_cast<std::size_t>(voice.current_index);
        adjust_play_count(sound_ids::begin, -1);
        adjust_play_count(voice.sounds[(k < voice.sounds.size()) ? k : voice.sounds.size() - 1], 1);
    }
}

// Returns false when the voice has finished or was stopped, its count already given back; callers
// must then leave it alone. The sound list must not be empty, which update_voice checks first.
bool sound_source::follow_voice(audio_voice &voice, sound_id &current) {
    const std::vector<sound_id> &ids = voice.sounds;
    const std::size_t k = static_cast<std::size_t>(voice.current_index);
    if (!voice.playing && k >= ids.size()) {
        // Everything finished. A voice whose sounds all ended between two
        // frames still moves its count off the begin sound first.
        count_advance(voice);
        adjust_play_count(ids.back(), -1);
        return false;
    }
    current = ids[(k < ids.size()) ? k : ids.size() - 1];
    if (voice.playing && voice.advanced && has_buffer(sound_ids::begin)) {
        count_advance(voice);
        // The begin sound itself never loops; what follows it loops with the loop flag
        // (a one-shot table start too plays its entry once).
        voice.set_looping((play_flags_ & sound_flags::looping) != 0);
    }
    if (voice.playing && stop_requested_ && current != sound_ids::end) {
        adjust_play_count(current, -1);
        voice.stop();
        // Read after the count was lowered, so the request stays up while other voices of this
        // source still count as playing.
        stop_requested_ = any_playing();
        return false;
    }
    return true;
}

void sound_source::prepare_start(audio_voice &voice) {
    voice.set_range(range_);
    voice.set_pitch_variation(pitch_variation_);
}

void sound_source::drive_voice(audio_voice &voice, sound_id id) {
    // Properties go in before play, so the first audible moment has the right place and gain.
    // Playing is read back because a start can fail, and the count is then returned.
    bool sounding = voice.apply(properties_) == voice_result::done;
    if (sounding && !voice.playing) {
        voice.play();
        sounding = voice.playing;
    }
    if (!sounding) {
        adjust_play_count(id, -1);
    }
}

void sound_source::update_main_voice(audio_voice &voice) {
    sound_id a = 0;
    if (!follow_voice(voice, a)) {
        return;
    }
    if (!voice.playing) {
        // A begin sound must not loop, or the voice would not move on to the main sound.
        if (a == sound_ids::main) {
            voice.set_looping((play_flags_ & sound_flags::looping) != 0);
        }
        prepare_start(voice);
    }
    refresh_position();
    refresh_placement_gain();
    drive_voice(voice, a);
}

void sound_source::update_table_voice(audio_voice &voice) {
    sound_id a = 0;
    if (!follow_voice(voice, a)) {
        return;
    }
    const sound_table_entry *entry = table_entry_of(a);
    if (voice.playing) {
        // An entry that left its band stops; a later start may start it again.
        if (entry != nullptr && (play_flags_ & 3u) != 0 && outside_band(table_position(), *entry)) {
            voice.stop();
            adjust_play_count(a, -1);
            return;
        }
    } else {
        if (entry != nullptr && (play_flags_ & sound_flags::looping) != 0) {
            voice.set_looping(true);
        }
        prepare_start(voice);
    }
    refresh_position();
    refresh_placement_gain();
    // Saved after the refreshes, so the new position and placement gain survive the restore.
    // Applying the entry overwrites pitch, which is also the table selector, and multiplies gain;
    // without the restore both would feed into the next update.
    const sound_properties saved = properties_;
    apply_table_entry(a);
    drive_voice(voice, a);
    properties_ = saved;
}

void sound_source::refresh_position() {
    properties_.position = world_position();
}

bool sound_source::refresh_placement_gain() {
    const listening_context &context = AudioEngine.listening();
    // The gain is recomputed when the listening context's key changes; a change of placement or
    // owner alone does not trigger it.
    if (context.key == properties_.listening_context_key) {
        return false;
    }
    const bool open_view = context.empty() || context.looking_out;
    const bool own_cab = (context.cab_vehicle == owner);
    float gain = 1.0f;
    switch (placement_) {
    case sound_placement::general:
        gain = 1.0f;
        break;
    case sound_placement::internal:
        gain = (!context.empty() && own_cab && context.cab_code != 0) ? 1.0f : 0.25f;
        break;
    case sound_placement::engine:
        gain = open_view ? 0.65f : (!own_cab ? 0.25f : (context.cab_code == 0 ? 1.0f : 0.25f));
        break;
    case sound_placement::external:
        gain = open_view ? 1.0f : 0.25f;
        break;
    }
    properties_.placement_gain = gain;
    properties_.listening_context_key = context.key;
    return true;
}

float sound_source::table_position() const {
    const float selector = properties_.pitch;
    // Selectors up to 1 map to 0..99 and larger ones scale directly: 0.5 gives 50, 1.0 gives 99,
    // 1.2 gives 120.
    return (selector <= 1.0f) ? clamp_value(selector, 0.0f, 0.99f) * 100.0f : selector * 100.0f;
}

const sound_table_entry *sound_source::table_entry_of(sound_id id) const {
    if (!sound_ids::is_table_entry(id)) {
        return nullptr;
    }
    const std::size_t index = sound_ids::table_index(id);
    return (index < sound_table_.size()) ? &sound_table_[index] : nullptr;
}

void sound_source::apply_table_entry(sound_id id) {
    const sound_table_entry *entry = table_entry_of(id);
    if (entry == nullptr) {
        properties_.pitch = 1.0f;
        return;
    }
    const std::size_t i = sound_ids::table_index(id);
    const bool last = (i + 1 == sound_table_.size());
    // Must be read before pitch is overwritten below, since the position is derived from it.
    const float x = table_position();
    const float key = static_cast<float>(entry->key);
    if (x >= key) {
        if (last) {
            properties_.pitch = 1.0f;
        } else {
            const sound_table_entry &next = sound_table_[i + 1];
            // With keys 20 and 40 and pitches 1.0 and 1.5, position 30 gives t 0.5 and pitch 1.25.
            // The upper entry gets about 0.833 there, and 0.833 times 1.5 is again 1.25, so both
            // voices agree.
            const float t = band_ratio(x - key, static_cast<float>(next.key) - key);
            properties_.pitch = vk38::lerp(1.0f, next.pitch / entry->pitch, t);
        }
    } else if (i > 0) {
        const sound_table_entry &previous = sound_table_[i - 1];
        const float t = band_ratio(x - static_cast<float>(previous.key), key - static_cast<float>(previous.key));
        properties_.pitch = vk38::lerp(previous.pitch / entry->pitch, 1.0f, t);
    } else {
        // Below the first key there is no neighbour to glide toward: the natural pitch.
        properties_.pitch = 1.0f;
    }
    if (crossfade_ == 0) {
        return;
    }
    if (i > 0 && x < key) {
        properties_.gain *= band_ratio(x - entry->fade_in_start, key - entry->fade_in_start);
    } else if (!last) {
        const float band_end = entry->band_end;
        // The fade-out spans the overlap with the next entry: band_end 40 and a next fade-in at 30
        // give width 10, so position 35 halves the gain. Without overlap, fade_start is not below
        // band_end and positions inside the band keep full gain.
        const float width = band_end - sound_table_[i + 1].fade_in_start;
        const float fade_start = band_end - width;
        if (x > fade_start) {
            properties_.gain *= 1.0f - band_ratio(x - fade_start, width);
        }
    }
}
