#include "audio/audio_engine.h"

#include "foundation/config.h"
#include "foundation/log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <string>

audio_engine AudioEngine;

bool audio_engine::ensure_device() {
    if (ready_) {
        return true;
    }
    if (!open_device()) {
        return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ready_ = true;
    return true;
}

// A device opened before a later step fails stays open; sound is off either way.
bool audio_engine::open_device() {
    device_ = alcOpenDevice(Global.audio_renderer.empty() ? nullptr : Global.audio_renderer.c_str());
    if (device_ == nullptr) {
        write_error_log("Failed to obtain audio device");
        return false;
    }
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(device_, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device_, ALC_MINOR_VERSION, 1, &minor);
    const char *name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
    const char *extensions = alcGetString(device_, ALC_EXTENSIONS);
    write_log(std::string("Audio Renderer: ") + (name != nullptr ? name : "") +
              " OpenAL Version: " + std::to_string(major) + "." + std::to_string(minor));
    write_log(std::string("Supported extensions: ") + (extensions != nullptr ? extensions : ""));

    const ALCint attributes[] = {ALC_MONO_SOURCES, Global.audio_max_sources, 0};
    context_ = alcCreateContext(device_, attributes);
    if (context_ == nullptr) {
        write_error_log("Failed to create audio context");
        return false;
    }
    if (alcMakeContextCurrent(context_) != ALC_TRUE) {
        write_error_log("sound: cannot select context");
        return false;
    }
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        defer_updates_ = reinterpret_cast<void (*)()>(alGetProcAddress("alDeferUpdatesSOFT"));
        process_updates_ = reinterpret_cast<void (*)()>(alGetProcAddress("alProcessUpdatesSOFT"));
        if (defer_updates_ == nullptr || process_updates_ == nullptr) {
            defer_updates_ = nullptr;
            process_updates_ = nullptr;
            write_log("sound: warning: extension AL_SOFT_deferred_updates not found");
        }
    }
    if (alcIsExtensionPresent(device_, "ALC_SOFT_pause_device") == ALC_TRUE) {
        pause_device_ = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(device_, "alcDevicePauseSOFT"));
        resume_device_ = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(device_, "alcDeviceResumeSOFT"));
        if (pause_device_ == nullptr || resume_device_ == nullptr) {
            pause_device_ = nullptr;
            resume_device_ = nullptr;
            write_log("sound: warning: extension ALC_SOFT_pause_device not found");
        }
    }
    return true;
}

namespace {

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

} // namespace

void audio_engine::tick(double dt) {
    if (!ready_) {
        return;
    }
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        write_error_log(std::string("sound: al error: ") + al_error_name(error));
    }
    if (dt == 0.0) {
        if (pause_device_ != nullptr) {
            pause_device_(device_);
        }
        return;
    }
    if (resume_device_ != nullptr) {
        resume_device_(device_);
    }
    // not yet built: the listener, the voices and their sources.
    if (process_updates_ != nullptr) {
        process_updates_();
        defer_updates_();
    }
}

void audio_engine::reset() {
    if (context_ != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_ != nullptr) {
        alcCloseDevice(device_);
    }
    *this = audio_engine{};
}
