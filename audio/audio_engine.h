#pragma once

#include "audio/audio_voice.h"
#include "audio/sound_buffer.h"

#include <AL/alc.h>
#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <list>
#include <span>
#include <string>

class sound_source;
class TDynamicObject;

// The listening context that selects placement gains; its key changes whenever it does.
struct listening_context {
    bool looking_out = false;
    bool free_fly = false;
    const TDynamicObject *cab_vehicle = nullptr; // the user's cab's vehicle
    int cab_code = 0; // 2 looking out, else 0 under free fly, else the occupied cab
    const TDynamicObject *vehicle = nullptr; // none under free fly, else the cab's vehicle
    std::int32_t key = -1;

    // No vehicle and cab code 0.
    bool empty() const { return vehicle == nullptr && cab_code == 0; }
    bool same_as(const listening_context &other) const {
        return looking_out == other.looking_out && free_fly == other.free_fly && cab_vehicle == other.cab_vehicle &&
               cab_code == other.cab_code;
    }
};

// The audio device (OpenAL), the decoded sound buffers, the voices now playing
// and a pool of device sources. The listener stays at the origin of the
// device's space: every voice is placed relative to the camera in double
// precision before it reaches the device in single precision.
class audio_engine {
public:
    // Tests and benchmarks only: the device to open is OpenAL Soft's loopback device, rendered
    // on demand with render_loopback (mono float samples).
    struct loopback_device {
        int frequency_hz = 44100;
    };

    audio_engine();
    explicit audio_engine(loopback_device device);
    ~audio_engine();
    audio_engine(audio_engine &&other) noexcept;
    // The engine given up first closes its own device (tests swap engines this way).
    audio_engine &operator=(audio_engine &&other) noexcept;
    audio_engine(const audio_engine &) = delete;
    audio_engine &operator=(const audio_engine &) = delete;

    // Opens the device once; false when that fails (sound should then be switched off).
    bool ensure_device();
    // Per frame; dt 0 pauses the device and changes nothing else.
    void tick(double dt);

    sound_buffer_handle get_or_load_buffer(const std::string &name) { return buffers_.get_or_load(name); }
    sound_buffer &buffer(sound_buffer_handle handle) { return buffers_.at(handle); }

    // A new voice playing the sounds in order, appended to the voice list. It
    // gets a device source from the pool, a new one, one taken from a voice that
    // is about its range away or farther, or none (then it ends with this step).
    void insert_voice(sound_source &controller, std::span<const sound_id> ids,
                      std::span<const sound_buffer_handle> buffers);
    // Stops and drops every voice of the controller.
    void release_voices_of(const sound_source *controller);

    // The context of the last step.
    const listening_context &listening() const { return listening_; }
    const std::list<audio_voice> &voices() const { return voices_; }
    bool ready() const { return ready_; }
    const glm::vec3 &listener_velocity() const { return listener_velocity_; }
    // Device sources made so far; "sound.maxsources" limits them.
    int sources_made() const { return sources_made_; }

    // Tests only: closes the device and forgets every voice, source and buffer.
    void reset();
    // Tests only: renders the frames of the loopback device; false on another device.
    bool render_loopback(float *samples, int frames);

private:
    bool open_device();
    void close_device();
    audio_voice &acquire_voice();
    // Takes the source of the farthest voice that is about its range away or farther.
    std::uint32_t steal_source();
    void update_listening_context();
    void update_listener(double dt);
    // Resets the voice, gives its source back to the pool and keeps the node for reuse.
    std::list<audio_voice>::iterator drop_voice(std::list<audio_voice>::iterator voice);

    ALCdevice *device_ = nullptr;
    ALCcontext *context_ = nullptr;
    bool ready_ = false;
    bool loopback_ = false;
    int loopback_frequency_hz_ = 0;
    glm::dvec3 previous_listener_position_{0.0};
    glm::vec3 listener_velocity_{0.0f};
    sound_buffer_cache buffers_;
    std::list<audio_voice> voices_;
    // Nodes of ended voices, reused so that a warmed-up engine makes no allocation.
    std::list<audio_voice> spare_voices_;
    // Free device sources: the last freed is the next taken.
    std::deque<std::uint32_t> source_pool_;
    int sources_made_ = 0;
    int source_limit_ = 0;
    listening_context listening_;
    std::int32_t next_context_key_ = 0;

    void (*defer_updates_)() = nullptr;
    void (*process_updates_)() = nullptr;
    void (*pause_device_)(ALCdevice *) = nullptr;
    void (*resume_device_)(ALCdevice *) = nullptr;
    void (*render_samples_)(ALCdevice *, void *, int) = nullptr;
};

// The program's one engine. Never destroyed, so sources owned by other globals
// can still release their voices when the process ends.
extern audio_engine &AudioEngine;
