/*
 * Plays a sequence of sounds on one OpenAL source for a controller. bind fills the source's queue,
 * play starts it, and each sync removes finished buffers, reads the state back and calls the
 * controller, which can use apply to place the voice. The sign of range_m selects the behaviour:
 * positive fades and cuts off with distance, negative is carried with the listener, and 0 does
 * neither. A voice may have no source, and then the device calls are skipped. reset empties the
 * voice for reuse but leaves it its source.
 */
#include "audio/audio_voice.h"

#include "app/transcript_log.h"
#include "app/view_camera.h"
#include "audio/audio_engine.h"
#include "audio/sound_source.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"

#include <AL/al.h>
#include <glm/geometric.hpp>

namespace {

constexpr float max_sound_speed = 69.444f; // m/s, 250 km/h
constexpr float roll_off_factor = 1.75f;
constexpr float listener_range_m = 5.0f; // reference for sounds carried with the listener
// Voices are cut off at 7.5 times their range, but never farther than this.
constexpr double cut_off_limit_m = 3000.0;

} // namespace

// Scales the vector and so keeps its direction: (100, 0, 0) becomes (69.444, 0, 0). A zero vector
// passes through without a division.
glm::vec3 clamp_sound_speed(const glm::vec3 &velocity) {
    const float speed = glm::length(velocity);
    return (speed > max_sound_speed) ? velocity * (max_sound_speed / speed) : velocity;
}

void audio_voice::bind(sound_source *controller_source, std::span<const sound_id> ids,
                       std::span<const sound_buffer_handle> buffers) {
    controller = controller_source;
    sounds.assign(ids.begin(), ids.end());
    for (const sound_buffer_handle handle : buffers) {
        const sound_buffer &buffer = AudioEngine.buffer(handle);
        // Captions are loaded even when the voice has no source.
        if (!buffer.caption.empty()) {
            Transcripts.load_captions(buffer.caption);
        }
        if (source != no_source && buffer.device_buffer != sound_buffer::no_device_buffer) {
            ALuint name = buffer.device_buffer;
            alSourceQueueBuffers(source, 1, &name);
        }
    }
    // Back to the initial state: on a reused source that is still stopped, the new buffers would
    // count as already processed and sync would remove them.
    if (source != no_source) {
        alSourceRewind(source);
    }
    multipart = buffers.size() > 1;
}

void audio_voice::set_looping(bool looping_on) {
    if (looping_on != looping && source != no_source) {
        alSourcei(source, AL_LOOPING, looping_on ? AL_TRUE : AL_FALSE);
    }
    looping = looping_on;
}

void audio_voice::set_pitch_variation(float variation) {
    pitch_variation = variation;
    // No longer matches the requested pitch, so the next apply sends the pitch with the new
    // variation.
    last_pitch = -1.0f;
}

void audio_voice::set_range(float range) {
    range_m = range;
    if (source == no_source) {
        return;
    }
    // A range of 80 m gives a reference of 5 m, and at 80 m the device's own gain is 5 / (5 + 1.75
    // x 75), about 0.04. A carried sound sits at the listener, inside any reference, and stays at
    // full level.
    alSourcef(source, AL_REFERENCE_DISTANCE, ((range_m < 0.0f) ? listener_range_m : range_m) / 16.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, roll_off_factor);
}

void audio_voice::play() {
    if (source == no_source) {
        return;
    }
    alSourcePlay(source);
    // Read back because a source with nothing queued does not stay playing.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    playing = (state == AL_PLAYING);
}

void audio_voice::stop() {
    // Looping goes off first: buffers of a looping source are not reported as processed, and reset
    // could then not unqueue them.
    set_looping(false);
    if (source == no_source) {
        return;
    }
    // A source that never played would keep its queued buffers pending.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_INITIAL) {
        alSourcePlay(source);
    }
    alSourceStop(source);
    playing = false;
}

void audio_voice::sync(double dt, const glm::vec3 &listener_velocity) {
    time_step_s = dt;
    if (range_m < 0.0f) {
        // Moving exactly with the listener, a carried sound gets no Doppler shift.
        velocity = listener_velocity;
    }
    if (source != no_source) {
        advanced = false;
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        current_index = processed;
        // The last sound stays, so the controller can still see what was playing. With three
        // sounds and all three processed, two are removed and current_index ends at 1.
        while (current_index > 0 && sounds.size() > 1) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            sounds.erase(sounds.begin());
            --current_index;
            advanced = true;
        }
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        playing = (state == AL_PLAYING);
    }
    // Comes last so that the controller sees the new queue and state. It may stop the voice, which
    // tick then drops.
    if (controller != nullptr) {
        controller->update_voice(*this);
    }
}

voice_result audio_voice::apply(const sound_properties &properties) {
    if (source == no_source) {
        result = voice_result::no_source;
        return result;
    }
    // A previous position of zero counts as not placed yet; otherwise the first placement would
    // look like a fast move from the world origin. A zero time step keeps the old velocity.
    if (time_step_s > 0.0 && range_m >= 0.0f && previous_position != glm::dvec3(0.0)) {
        velocity = clamp_sound_speed(glm::vec3((properties.position - previous_position) / time_step_s));
    }
    alSourcefv(source, AL_VELOCITY, &velocity.x);
    previous_position = properties.position;

    const glm::dvec3 relative = properties.position - Camera.position;
    relative_position = glm::vec3(relative);
    const double distance_sq = glm::dot(relative, relative);
    if (range_m > 0.0f) {
        const double range = range_m;
        // A range of 100 m cuts off at 750 m, one of 500 m at 3000 instead of 3750 m. Voices with
        // several parts use 3000 m whatever their range.
        const double cut_off = multipart ? cut_off_limit_m : smaller_of(7.5 * range, cut_off_limit_m);
        if (distance_sq > cut_off * cut_off) {
            stop();
            result = voice_result::out_of_range;
            return result;
        }
    }
    const glm::vec3 position = (range_m < 0.0f) ? glm::vec3(0.0f) : relative_position;
    alSourcefv(source, AL_POSITION, &position.x);

    // A new placement gain is taken only along with a changed gain or context key; a change of
    // placement gain alone goes unnoticed.
    if (properties.gain != gain || properties.listening_context_key != listening_context_key) {
        gain = properties.gain;
        placement_gain = properties.placement_gain;
        listening_context_key = properties.listening_context_key;
        alSourcef(source, AL_GAIN, gain * placement_gain);
    }
    if (range_m > 0.0f) {
        const double range_sq = static_cast<double>(range_m) * range_m;
        // Runs after the plain gain above so that the fade overrides it. It also runs once on
        // coming back inside, to restore full gain.
        if (distance_sq > range_sq || !inside_range) {
            // Full gain up to the range, falling to 0 at 1.25 x range (linear in the squared distance).
            const double fade_sq = 0.5625 * range_sq;
            const double fade = 1.0 - clamp_value((distance_sq - range_sq) / fade_sq, 0.0, 1.0);
            alSourcef(source, AL_GAIN, static_cast<float>(fade) * placement_gain * gain);
        }
        inside_range = (distance_sq <= range_sq);
    }
    if (properties.pitch != last_pitch) {
        last_pitch = properties.pitch;
        alSourcef(source, AL_PITCH, clamp_value(pitch_variation * last_pitch, 0.1f, 10.0f));
    }
    result = voice_result::done;
    return result;
}

// stop marks the queued buffers as processed, which OpenAL requires before they can be unqueued.
// The controller is forgotten without being called.
void audio_voice::reset() {
    if (source != no_source) {
        stop();
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
        }
    }
    const std::uint32_t kept_source = source;
    // Clearing keeps the vector's storage, so a reused voice can take new sounds without
    // allocating.
    std::vector<sound_id> kept_sounds = std::move(sounds);
    kept_sounds.clear();
    *this = audio_voice{};
    source = kept_source;
    sounds = std::move(kept_sounds);
}
