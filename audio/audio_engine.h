#pragma once

#include <AL/alc.h>

// The one audio device. Opened once at start-up; a device that cannot be opened
// only switches sound off. Main thread only.
class audio_engine {
public:
    // True at once when the device is ready; otherwise opens it (the
    // "sound.openal.renderer" setting names the device, empty for the default)
    // and selects the inverse-distance-clamped model. False when it cannot.
    bool ensure_device();
    // The per-frame step: reports a pending device error by name; a step of 0
    // pauses the device, a positive one resumes it.
    void tick(double dt);

    bool ready() const { return ready_; }

    // Tests only: closes the device and forgets it.
    void reset();

private:
    bool open_device();

    ALCdevice *device_ = nullptr;
    ALCcontext *context_ = nullptr;
    bool ready_ = false;
    // Extension entry points, null when the device lacks them.
    void (*defer_updates_)() = nullptr;
    void (*process_updates_)() = nullptr;
    void (*pause_device_)(ALCdevice *) = nullptr;
    void (*resume_device_)(ALCdevice *) = nullptr;
};

extern audio_engine AudioEngine;
