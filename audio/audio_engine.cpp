/*
 * Drives sound output through OpenAL: it opens the device and context, makes the listener follow
 * the global Camera, and steps the voices. Each running step goes in a fixed order: listener,
 * listening context, then the voices, whose controllers can read both. A voice node moves between
 * the playing list and the spare list, while its device source moves separately between the node
 * and the free pool. Nothing reaches OpenAL until ensure_device succeeds, and closing the device
 * returns the engine to that state.
 */
#include "audio/audio_engine.h"

#include "app/view_camera.h"
#include "audio/audio_hooks.h"
#include "audio/sound_source.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/utilities.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <limits>
#include <utility>

audio_hooks AudioHooks;

// Construction only sets members and opens no device, so it can run during static initialisation.
audio_engine &AudioEngine = *new audio_engine;

namespace {

// A camera that moves this far or farther in one step is taken as having jumped, and the listener
// gets velocity 0 instead of a Doppler shift.
constexpr double camera_jump_m = 1000.0;
// Listener gain while the simulation is paused.
constexpr float paused_volume = 0.15f;

const char *al_error_name(ALenum error) {
    switch (error) {
    case AL_INVALID_NAME:
        return "AL_INVALID_NAME";
    case AL_INVALID_ENUM:
        return "AL_INVALID_ENUM";
    case AL_INVALID_VALUE:
        return "AL_INVALID_VALUE";
    case AL_INVALID_OPERATION:
        return "AL_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY:
        return "AL_OUT_OF_MEMORY";
    default:
        return "unknown";
    }
}

// alcGetString gives null on an error, and a std::string must not be built from null.
std::string alc_text(ALCdevice *device, ALCenum what) {
    const ALCchar *text = alcGetString(device, what);
    return (text != nullptr) ? std::string(text) : std::string();
}

// Null when the entry point is not found, so callers test the result before use.
template <typename Function>
Function al_function(const char *name) {
    return reinterpret_cast<Function>(alGetProcAddress(name));
}

// A null device is allowed here: the loopback functions are needed before there is a device to
// ask.
template <typename Function>
Function alc_function(ALCdevice *device, const char *name) {
    return reinterpret_cast<Function>(alcGetProcAddress(device, name));
}

} // namespace

audio_engine::audio_engine() = default;

audio_engine::audio_engine(loopback_device device) : loopback_(true), loopback_frequency_hz_(device.frequency_hz) {}

audio_engine::~audio_engine() {
    close_device();
}

// The member initialisers run first, so the assignment finds no device of its own to close.
audio_engine::audio_engine(audio_engine &&other) noexcept {
    *this = std::move(other);
}

audio_engine &audio_engine::operator=(audio_engine &&other) noexcept {
    if (this == &other) {
        return *this;
    }
    // Must come before the handles are overwritten, or this engine's context, sources and buffers
    // would be lost while still open.
    close_device();
    device_ = std::exchange(other.device_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
    ready_ = std::exchange(other.ready_, false);
    // The device kind is copied, not taken: the other engine stays a loopback or an ordinary one
    // and can open a device again.
    loopback_ = other.loopback_;
    loopback_frequency_hz_ = other.loopback_frequency_hz_;
    previous_listener_position_ = other.previous_listener_position_;
    listener_velocity_ = other.listener_velocity_;
    buffers_ = std::exchange(other.buffers_, sound_buffer_cache{});
    voices_ = std::move(other.voices_);
    spare_voices_ = std::move(other.spare_voices_);
    source_pool_ = std::move(other.source_pool_);
    sources_made_ = std::exchange(other.sources_made_, 0);
    source_limit_ = other.source_limit_;
    listening_ = other.listening_;
    next_context_key_ = other.next_context_key_;
    defer_updates_ = std::exchange(other.defer_updates_, nullptr);
    process_updates_ = std::exchange(other.process_updates_, nullptr);
    pause_device_ = std::exchange(other.pause_device_, nullptr);
    resume_device_ = std::exchange(other.resume_device_, nullptr);
    render_samples_ = std::exchange(other.render_samples_, nullptr);
    // A moved-from container may hold anything valid. Clearing makes sure that the other engine
    // keeps no source names of the context it gave away.
    other.voices_.clear();
    other.spare_voices_.clear();
    other.source_pool_.clear();
    return *this;
}

// A failure is not remembered, so each later call tries to open the device again.
bool audio_engine::ensure_device() {
    if (ready_) {
        return true;
    }
    if (!open_device()) {
        return false;
    }
    // The distance model belongs to the context and has to be set again for each new one. With
    // this model, voices inside their reference distance are not attenuated.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ready_ = true;
    return true;
}

bool audio_engine::open_device() {
    close_device();
    if (loopback_) {
        const auto open_loopback = alc_function<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
        render_samples_ = alc_function<LPALCRENDERSAMPLESSOFT>(nullptr, "alcRenderSamplesSOFT");
        device_ = (open_loopback != nullptr && render_samples_ != nullptr) ? open_loopback(nullptr) : nullptr;
    } else {
        // Null asks OpenAL for its default device.
        device_ = alcOpenDevice(Global.audio_renderer.empty() ? nullptr : Global.audio_renderer.c_str());
    }
    if (device_ == nullptr) {
        write_error_log("Failed to obtain audio device", log_category::general);
        return false;
    }
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(device_, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device_, ALC_MINOR_VERSION, 1, &minor);
    write_log("Audio Renderer: " + alc_text(device_, ALC_DEVICE_SPECIFIER) + " OpenAL Version: " +
                  format_number(major) + "." + format_number(minor),
              log_category::general);
    write_log("Supported extensions: " + alc_text(device_, ALC_EXTENSIONS), log_category::general);

    // OpenAL Soft takes the mono-source count as a hint only; the engine keeps to it itself.
    source_limit_ = (Global.audio_max_sources > 0) ? Global.audio_max_sources : 0;
    // Pairs of attribute and value, ended by 0. The mono float format fixes the layout of the
    // samples that render_loopback writes.
    const ALCint loopback_attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                          ALC_MONO_SOFT,
                                          ALC_FORMAT_TYPE_SOFT,
                                          ALC_FLOAT_SOFT,
                                          ALC_FREQUENCY,
                                          loopback_frequency_hz_,
                                          ALC_MONO_SOURCES,
                                          source_limit_,
                                          0};
    const ALCint device_attributes[] = {ALC_MONO_SOURCES, source_limit_, 0};
    context_ = alcCreateContext(device_, loopback_ ? loopback_attributes : device_attributes);
    if (context_ == nullptr) {
        write_error_log("Failed to create audio context", log_category::general);
        // With no context yet, this only closes the device and clears the state.
        close_device();
        return false;
    }
    if (alcMakeContextCurrent(context_) != ALC_TRUE) {
        write_error_log("sound: cannot select context", log_category::general);
        close_device();
        return false;
    }
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        defer_updates_ = al_function<LPALDEFERUPDATESSOFT>("alDeferUpdatesSOFT");
        process_updates_ = al_function<LPALPROCESSUPDATESSOFT>("alProcessUpdatesSOFT");
    }
    // The two functions are useful only as a pair. If either is missing both become null, so tick
    // needs to test just one of them.
    if (defer_updates_ == nullptr || process_updates_ == nullptr) {
        defer_updates_ = process_updates_ = nullptr;
        write_log("sound: warning: extension AL_SOFT_deferred_updates not found", log_category::general);
    }
    if (alcIsExtensionPresent(device_, "ALC_SOFT_pause_device") == ALC_TRUE) {
        pause_device_ = alc_function<LPALCDEVICEPAUSESOFT>(device_, "alcDevicePauseSOFT");
        resume_device_ = alc_function<LPALCDEVICERESUMESOFT>(device_, "alcDeviceResumeSOFT");
    }
    // The same pair rule: a device that could be paused but not resumed would stay silent.
    if (pause_device_ == nullptr || resume_device_ == nullptr) {
        pause_device_ = resume_device_ = nullptr;
        write_log("sound: warning: extension ALC_SOFT_pause_device not found", log_category::general);
    }
    return true;
}

// The order matters. The context must be current for the source and buffer calls, and OpenAL
// refuses to delete a buffer that is still queued on a source, so voices are emptied first, then
// sources deleted, then buffers. Controllers are not told that their voices ended. Spare voices
// need no work, as they hold no source.
void audio_engine::close_device() {
    if (context_ != nullptr) {
        alcMakeContextCurrent(context_);
        for (audio_voice &voice : voices_) {
            voice.reset();
            if (voice.source != audio_voice::no_source) {
                source_pool_.push_back(voice.source);
            }
        }
        voices_.clear();
        for (std::uint32_t source : source_pool_) {
            alDeleteSources(1, &source);
        }
        source_pool_.clear();
        buffers_.release_all();
        // A context should not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
    }
    if (device_ != nullptr) {
        alcCloseDevice(device_);
        device_ = nullptr;
    }
    ready_ = false;
    // The sources went with the context, so the next device may make the full number again.
    sources_made_ = 0;
    defer_updates_ = process_updates_ = nullptr;
    pause_device_ = resume_device_ = nullptr;
}

void audio_engine::tick(double dt) {
    // Device errors are only reported, once a frame, by name; with no context there is no device to ask.
    if (context_ != nullptr) {
        // OpenAL holds an error until it is read, so the one reported here may come from a call
        // made well before this step.
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            write_error_log(std::string("sound: al error: ") + al_error_name(error), log_category::general);
        }
    }
    // The listener and the voices are left as they are; no controller is called while dt is 0.
    if (dt == 0.0) {
        if (pause_device_ != nullptr) {
            pause_device_(device_);
        }
        return;
    }
    // Called on every running step without tracking whether the device was paused; pauses do not
    // add up, so one resume ends them.
    if (resume_device_ != nullptr) {
        resume_device_(device_);
    }
    // Both updates come before the voices: sync hands on the listener velocity, and controllers
    // may ask for the listening context.
    update_listener(dt);
    update_listening_context();

    for (auto voice = voices_.begin(); voice != voices_.end();) {
        voice->sync(dt, listener_velocity_);
        // The next position comes from drop_voice, because the dropped node then sits in the spare
        // list and stepping on from it would leave the playing list.
        voice = voice->playing ? std::next(voice) : drop_voice(voice);
    }
    // Every source change made until the next step is then applied at once at its end.
    if (process_updates_ != nullptr) {
        process_updates_();
        defer_updates_();
    }
}

void audio_engine::update_listener(double dt) {
    const float volume = clamp_value(Global.audio_volume, 0.0f, 2.0f);
    // For example, a volume setting of 3 is limited to 2, and while paused gives 2 x 0.15 = 0.3.
    alListenerf(AL_GAIN, volume * ((Global.pause_flags != 0) ? paused_volume : 1.0f));

    glm::dmat4 view(1.0);
    Camera.compose_view_matrix(view);
    // The view matrix turns world axes into camera axes. For a pure rotation the transpose is the
    // inverse, so it turns the camera's forward (-z) and up (+y) into world directions. The
    // translation is dropped because the listener stays at the origin.
    const glm::mat3 to_world = glm::transpose(glm::mat3(glm::mat4(view)));
    const glm::vec3 at = to_world * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 up = to_world * glm::vec3(0.0f, 1.0f, 0.0f);
    // A cab camera whose look-at point is its own position has no direction yet.
    if (std::isfinite(glm::dot(at, at) + glm::dot(up, up))) {
        // One NaN or infinite component spoils the whole sum of squares, so a single test covers
        // all six. When it fails, the device keeps its last orientation.
        const float orientation[] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }

    // Guards the division. A move of 0.5 m in 0.02 s gives 25 m/s, while 2 m in 0.02 s would give
    // 100 m/s and is limited to 69.444. The position is stored even after a jump, so the next step
    // measures from the new place.
    if (dt > 0.0) {
        const glm::dvec3 displacement = Camera.position - previous_listener_position_;
        previous_listener_position_ = Camera.position;
        listener_velocity_ = (glm::length(displacement) >= camera_jump_m)
                                 ? glm::vec3(0.0f)
                                 : clamp_sound_speed(glm::vec3(displacement / dt));
        alListenerfv(AL_VELOCITY, &listener_velocity_.x);
    }
}

void audio_engine::update_listening_context() {
    listening_context current;
    current.looking_out = (AudioHooks.looking_out != nullptr) && AudioHooks.looking_out();
    current.free_fly = FreeFlyModeFlag;
    const driven_cab_state cab = (AudioHooks.driven_cab != nullptr) ? AudioHooks.driven_cab() : driven_cab_state{};
    current.cab_vehicle = cab.vehicle;
    // Looking out comes before free fly: with both set the code is 2, although the vehicle below
    // is still null.
    if (current.looking_out) {
        current.cab_code = 2;
    } else if (current.free_fly || cab.vehicle == nullptr) {
        current.cab_code = 0;
    } else {
        current.cab_code = cab.occupied_cab;
    }
    current.vehicle = current.free_fly ? nullptr : cab.vehicle;
    // The key of -1 in a fresh context forces the first one to be numbered even if it equals the
    // defaults. The vehicle needs no comparison, since it follows from the free-fly flag and the
    // cab's vehicle.
    if (listening_.key >= 0 && current.same_as(listening_)) {
        return;
    }
    current.key = next_context_key_++;
    if (next_context_key_ < 0) {
        next_context_key_ = 0;
    }
    listening_ = current;
}

// The source is taken off the node before it becomes spare, so that no source belongs to two
// holders. The successor is read before the splice, which relinks the node into the other list.
std::list<audio_voice>::iterator audio_engine::drop_voice(std::list<audio_voice>::iterator voice) {
    voice->reset();
    if (voice->source != audio_voice::no_source) {
        source_pool_.push_back(voice->source);
        voice->source = audio_voice::no_source;
    }
    const auto next = std::next(voice);
    spare_voices_.splice(spare_voices_.end(), voices_, voice);
    return next;
}

std::uint32_t audio_engine::steal_source() {
    auto chosen = voices_.end();
    float least = std::numeric_limits<float>::max();
    for (auto voice = voices_.begin(); voice != voices_.end(); ++voice) {
        if (voice->source == audio_voice::no_source || voice->multipart || !voice->playing) {
            continue;
        }
        float measure = std::numeric_limits<float>::max();
        if (voice->range_m > 0.0f) {
            const float distance_sq = glm::dot(voice->relative_position, voice->relative_position);
            // Smaller means farther away in proportion to the range. A range of 50 m gives 2500 /
            // 10001 = 0.25 at 100 m, but 2500 / 1601 = 1.56 at 40 m, which is too near to take.
            // The added 1 avoids a division by zero. Voices without a positive range keep the
            // largest value and are never taken.
            measure = voice->range_m * voice->range_m / (distance_sq + 1.0f);
        }
        if (chosen == voices_.end() || measure < least) {
            chosen = voice;
            least = measure;
        }
    }
    // Only a voice about its range away or farther, where its fade-out has begun.
    if (chosen == voices_.end() || !(least < 1.0f)) {
        return audio_voice::no_source;
    }
    chosen->stop();
    // Lets its controller count it out.
    chosen->sync(0.0, listener_velocity_);
    // Empties the queue, so the source can be handed straight to a new voice.
    chosen->reset();
    const std::uint32_t source = std::exchange(chosen->source, audio_voice::no_source);
    spare_voices_.splice(spare_voices_.end(), voices_, chosen);
    return source;
}

// Tries a free source, then a new one while under the limit, then a stolen one. If all fail the
// voice is still made, but with no_source.
audio_voice &audio_engine::acquire_voice() {
    std::uint32_t source = audio_voice::no_source;
    if (!source_pool_.empty()) {
        source = source_pool_.back();
        source_pool_.pop_back();
    } else {
        ALuint made = 0;
        if (sources_made_ < source_limit_) {
            alGenSources(1, &made);
        }
        // Generated names are never 0.
        if (made != 0) {
            ++sources_made_;
            source = made;
        } else {
            // A failed attempt left an error behind; reading it here keeps tick from reporting it.
            // The count did not rise, so a later call tries again.
            if (sources_made_ < source_limit_) {
                alGetError();
            }
            source = steal_source();
        }
    }
    if (spare_voices_.empty()) {
        voices_.emplace_back();
    } else {
        voices_.splice(voices_.end(), spare_voices_, spare_voices_.begin());
    }
    audio_voice &voice = voices_.back();
    voice.source = source;
    return voice;
}

// Binding does not start playback; a voice whose source is still not playing after its sync is
// dropped by tick.
void audio_engine::insert_voice(sound_source &controller, std::span<const sound_id> ids,
                                std::span<const sound_buffer_handle> buffers) {
    acquire_voice().bind(&controller, ids, buffers);
}

// The controller is only compared and never called.
void audio_engine::release_voices_of(const sound_source *controller) {
    for (auto voice = voices_.begin(); voice != voices_.end();) {
        voice = (voice->controller == controller) ? drop_voice(voice) : std::next(voice);
    }
}

// The move assignment closes the device and takes over an empty engine. A loopback engine becomes
// an ordinary one, and ensure_device has to run again.
void audio_engine::reset() {
    *this = audio_engine{};
}

// Writes one float a frame, so samples needs room for that many; 441 frames at 44100 Hz are 10 ms
// of sound.
bool audio_engine::render_loopback(float *samples, int frames) {
    if (!loopback_ || device_ == nullptr || render_samples_ == nullptr) {
        return false;
    }
    render_samples_(device_, samples, frames);
    return true;
}
