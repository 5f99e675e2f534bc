#pragma once

#include "audio/sound_buffer.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

class sound_source;
struct sound_properties;
using sound_id = std::int32_t;

// Outcome of audio_voice::apply.
enum class voice_result : std::int32_t {
    done = 0,
    out_of_range = 1, // stopped beyond its cut-off distance
    no_source = 2,
};

// One playback of one or more sounds of a sound_source on one device source:
// the sounds are queued on the source in order and the voice follows them as
// they finish. Every operation leaves the device alone when there is no source.
class audio_voice {
public:
    static constexpr std::uint32_t no_source = 0xFFFFFFFFu;

    // Queues the buffers of the ids in order (their captions go to the caption
    // list) and rewinds the source.
    void bind(sound_source *controller, std::span<const sound_id> ids, std::span<const sound_buffer_handle> buffers);
    // Sent only on a change.
    void set_looping(bool looping_on);
    void set_pitch_variation(float variation);
    // Also without a source; the reference distance is range / 16 (5 m / 16 for
    // a sound carried with the listener), the roll-off 1.75.
    void set_range(float range_m);
    void play();
    void stop();
    // Follows the finished sounds, reads the device state, then lets the controller steer.
    void sync(double dt, const glm::vec3 &listener_velocity);
    // Sends position, velocity, gain (faded beyond the range) and pitch; stops the
    // voice beyond its cut-off distance.
    voice_result apply(const sound_properties &properties);
    // Stops the source and unqueues its buffers; every member but the source
    // takes its default value (the id list keeps its storage).
    void reset();

    std::uint32_t source = no_source;
    sound_source *controller = nullptr; // steers the voice; not owned
    // The sounds still queued, the one now playing first.
    std::vector<sound_id> sounds;
    // After the frame's unqueueing: finished sounds still listed (the list
    // length once all have finished).
    std::int32_t current_index = 0;
    bool advanced = false; // a finished sound left the front this frame
    bool playing = false;
    bool looping = false;
    glm::dvec3 previous_position{0.0};
    // Last sent, to skip unchanged updates.
    float gain = 1.0f;
    float placement_gain = 1.0f;
    std::int32_t listening_context_key = -1;
    float last_pitch = 1.0f; // -1 forces the next pitch update
    voice_result result = voice_result::done;
    double time_step_s = 0.0;
    float pitch_variation = 1.0f;
    float range_m = 50.0f;
    glm::vec3 relative_position{0.0f}; // world position minus camera position
    glm::vec3 velocity{0.0f};
    bool inside_range = false;
    bool multipart = false; // bound with more than one buffer
};

// Scales a velocity down to at most 69.444 m/s (250 km/h).
glm::vec3 clamp_sound_speed(const glm::vec3 &velocity);
