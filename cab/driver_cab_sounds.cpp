#include "cab/driver_cab.h"

#include "audio/audio_hooks.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "input/cab_feedback_device.h"
#include "physics/brakes/driver_handle.h"
#include "physics/pressure_units.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "vehicle/dynamic_object.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Start flags of the cab's sounds.
constexpr std::uint32_t play_once = 0;
constexpr std::uint32_t play_looping = sound_flags::looping;
constexpr std::uint32_t play_looping_alone = sound_flags::looping | sound_flags::exclusive;

// Train brake handle kinds whose air sounds follow the handle's own flow levels.
constexpr int handle_fv4a = 2;
constexpr int handle_fvel6 = 6;

// Security state bits: the two alarms, and the radio stop.
constexpr int security_alarms = 8 | 16;
constexpr int security_radio_stop = 128;
constexpr std::uint32_t buzzer_feedback_bit = 0x4000;

// The brake valve family of the electro-pneumatic multiple units' valves.
constexpr int ep_valve_family = 5;

constexpr float quiet_volume = 0.05f;
constexpr float local_brake_fade_per_s = 0.1f;
constexpr int default_track_quality = 20;

// 0..1; a NaN counts as 0, so no NaN reaches a volume.
double share(double value) { return std::isfinite(value) ? clamp_value(value, 0.0, 1.0) : 0.0; }

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// The local brake sounds fade out once the pressure stops changing.
void fade_out(sound_source &sound, double dt) {
    const float volume = std::max(0.0f, sound.volume() - local_brake_fade_per_s * static_cast<float>(dt));
    sound.set_volume(volume);
    if (volume < quiet_volume) {
        sound.stop_playing();
    }
}

void play_at(sound_source &sound, double volume, float above) {
    if (volume > above) {
        sound.set_volume(static_cast<float>(volume));
        sound.start(play_looping_alone);
    } else {
        sound.stop_playing();
    }
}

bool radio_powered(const TVehiclePhysics &occupied, const TVehiclePhysics &controlled) {
    return occupied.RadioOn && (controlled.BatteryOn || controlled.ConverterRunning);
}

// The whole part of a handle position times 100, kept as a double: a handle
// position never becomes an int.
double hundredths(double position) { return std::trunc(position * 100.0); }

} // namespace

void TDriverCab::UpdateSounds(double dt) {
    if (dt == 0.0 || vehicle == nullptr || occupied == nullptr || controlled == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *occupied;

    // Local brake: ten times the change per second, smoothed.
    const float pressure = static_cast<float>(finite_or_zero(p.LocalBrakePressure * bar_to_mpa));
    if (localBrakeLast != -1.0f) {
        const float rate = (pressure - localBrakeLast) / static_cast<float>(dt) * 10.0f;
        localBrakeRate = 0.9f * localBrakeRate + 0.1f * (std::isfinite(rate) ? rate : 0.0f);
    }
    localBrakeLast = pressure;
    const double cylinder = finite_or_zero(p.BrakeCylinderPressure * bar_to_mpa);
    if (localBrakeRate < -0.05f && pressure > cylinder - 0.05) {
        localBrakeSound.set_volume(clamp_value(
            localBrakeSound.amplitude_offset - 0.05f * localBrakeRate * localBrakeSound.amplitude_factor, 0.0f, 1.5f));
        localBrakeSound.start(play_looping_alone);
    } else {
        fade_out(localBrakeSound, dt);
    }
    if (localBrakeRate > 0.05f) {
        localBrakeSound2.set_volume(clamp_value(
            0.05f * localBrakeRate * localBrakeSound2.amplitude_factor + localBrakeSound2.amplitude_offset, 0.0f,
            1.5f));
        localBrakeSound2.start(play_looping_alone);
    } else {
        fade_out(localBrakeSound2, dt);
    }

    // Brake air.
    if ((p.BrakeHandle == handle_fv4a || p.BrakeHandle == handle_fvel6) && p.TrainHandle) {
        TDriverHandle &handle = *p.TrainHandle;
        airLevel1 = static_cast<float>(0.95 * airLevel1 + 0.05 * finite_or_zero(handle.FlowLevel(0)));
        airLevel2 = static_cast<float>(0.75 * airLevel2 + 0.25 * finite_or_zero(handle.FlowLevel(1)));
        const double volumes[] = {
            0.5 * (airLevel1 > 0.0f ? airSound.amplitude_factor * airLevel1 * 0.25 : 0.0),
            0.5 * (airLevel2 > 0.0f ? airSound2.amplitude_factor * airLevel2 : 0.0),
            0.5 * finite_or_zero(handle.FlowLevel(2)) * airSound3.amplitude_factor,
            0.5 * finite_or_zero(handle.FlowLevel(3)) * airSound4.amplitude_factor,
            0.5 * finite_or_zero(handle.FlowLevel(4)) * airSound5.amplitude_factor,
        };
        sound_source *sounds[] = {&airSound, &airSound2, &airSound3, &airSound4, &airSound5};
        for (std::size_t i = 0; i < std::size(sounds); ++i) {
            play_at(*sounds[i], volumes[i], quiet_volume);
        }
    } else {
        const double train = finite_or_zero(p.HandleFlow);
        const double local = finite_or_zero(p.LocalHandleFlow);
        airLevel1 = static_cast<float>((std::max(train, local) + 4.0 * airLevel1) / 5.0);
        play_at(airSound, airLevel1 > 0.0f ? 2.0 * airSound.amplitude_factor * airLevel1 : 0.0, quiet_volume);
        airLevel2 = static_cast<float>((std::min(train, local) + 4.0 * airLevel2) / 5.0);
        play_at(airSound2, airLevel2 < 0.0f ? -airSound2.amplitude_factor * airLevel2 : 0.0, 0.01f);
    }

    fadeSound.start(play_looping_alone);

    // The slip alarm exists on the "181" and "182" types only.
    if (controlled->VehicleTypeBits == train_type::e181) {
        if (controlled->WheelSlip && vehicle->Physics->SpeedKmh > 1.0) {
            slipAlarmSound.start(play_looping_alone);
        } else {
            slipAlarmSound.stop_playing();
        }
    }

    const bool window_view = AudioHooks.looking_out != nullptr && AudioHooks.looking_out();
    const bool in_cab = !FreeFlyModeFlag && !window_view && vehicle->Physics->SpeedKmh > 0.5;
    if (in_cab) {
        UpdateRunningNoise(runningNoise);
    } else {
        runningNoise.stop_playing(FreeFlyModeFlag);
    }
    if (in_cab && huntingAudible) {
        UpdateRunningNoise(huntingNoise);
        huntingNoise.set_volume(huntingNoise.volume() * hunting_strength(p.SpeedKmh));
    } else {
        huntingNoise.stop_playing(FreeFlyModeFlag);
    }

    // The buzzer's feedback bit follows the alarm's transitions. A lit bit also
    // counts as sounding, so that the bit goes out with the alarm when the
    // buzzer has nothing to play.
    const int security = p.SecurityState;
    const bool alarm = security > 0 && (security & security_alarms) != 0;
    if (alarm) {
        if (!buzzerSound.any_playing()) {
            buzzerSound.start(play_looping);
            FeedbackDevice.BitsSet(buzzer_feedback_bit);
        }
    } else if (buzzerSound.any_playing() || (FeedbackDevice.output_mask() & buzzer_feedback_bit) != 0) {
        buzzerSound.stop_playing();
        FeedbackDevice.clear_bits(buzzer_feedback_bit);
    }

    UpdateRadio();

    // The clockwork keeps its state between levels 1 and 3.
    if (tachoClockLevel >= 3.0f) {
        tachoClockSound.set_pitch_factor(tachoClockSound.uses_sound_table() ? tachoSpeed * 0.01f : 1.0f);
        tachoClockSound.start(play_looping_alone);
    } else if (tachoClockLevel < 1.0f) {
        tachoClockSound.stop_playing();
    }
}

void TDriverCab::UpdateRunningNoise(sound_source &sound) {
    if (vehicle == nullptr || occupied == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *occupied;
    const double v = p.SpeedKmh;
    const bool table = sound.uses_sound_table();
    const double scale = table ? p.Vmax * 0.01 : 1.0;
    const double pitch = sound.frequency_factor * v * scale + sound.frequency_offset;
    double volume = sound.amplitude_factor * v + sound.amplitude_offset;

    // Braking wheels are louder.
    if (std::abs(p.WheelRevs) > 0.01) {
        const int rigs = (p.NBpA < 2) ? 1 : p.NBpA;
        // Fewer than one rig in all counts as one, so nothing divides by zero.
        const double units = std::max(1.0, static_cast<double>(p.Axles) * rigs);
        const double full = std::max(1.0, p.BrakeForceAtRatio(1.0, v) / units);
        volume *= 1.0 + 0.125 * share(p.BrakeBlockForce / full);
    }
    const TTrack *track = vehicle->CurrentTrack;
    const int quality = (track != nullptr) ? track->TrackQuality : default_track_quality;
    volume *= 0.8 + 0.4 * share(quality / 20.0);
    if (!table) {
        volume *= share(v / 40.0);
    }

    if (volume > quiet_volume) {
        sound.set_pitch_factor(static_cast<float>(pitch));
        sound.set_volume(static_cast<float>(volume));
        sound.start(play_looping_alone);
    } else {
        sound.stop_playing();
    }
}

void TDriverCab::UpdateRadio() {
    // A message leaves the list once it has played to its end; its sound goes with its last owner.
    std::erase_if(radioMessages, [](const cab_radio_message &message) { return !message.sound->any_playing(); });
    if (occupied == nullptr || controlled == nullptr) {
        return;
    }
    const bool on = radio_powered(*occupied, *controlled);
    for (const cab_radio_message &message : radioMessages) {
        message.sound->set_volume(on && message.channel == radioChannel ? 1.0f : 0.0f);
    }
    if (on && (occupied->SecurityState & security_radio_stop) != 0) {
        radioStopSound.start(play_looping_alone);
    } else {
        radioStopSound.stop_playing();
    }
}

void TDriverCab::QueueRadioMessage(const sound_source &sound, int channel) {
    // Without a vehicle there is no radio to hear it on.
    if (vehicle == nullptr || occupied == nullptr || controlled == nullptr) {
        return;
    }
    const double range = sound.audible_range();
    if (range > 0.0) {
        const glm::dvec3 apart = sound.world_position() - vehicle->Position;
        if (glm::dot(apart, apart) > range * range) {
            return;
        }
    }
    // The message plays from the cab's speaker; muted, it keeps its voice, so
    // switching to its channel lets the rest of it be heard.
    auto message = std::make_shared<sound_source>(radioSpeaker);
    message->copy_sound_set(sound);
    message->set_volume(radio_powered(*occupied, *controlled) && channel == radioChannel ? 1.0f : 0.0f);
    radioMessages.push_back({channel, message});
    message->start(play_once);
}

bool TDriverCab::EPBrakeSoundCondition() const {
    if (controlled == nullptr || occupied == nullptr) {
        return false;
    }
    return controlled->VehicleTypeBits == train_type::ezt && occupied->BrakeValveFamily == ep_valve_family &&
           controlled->BatteryOn && controlled->EPBrakeControl && controlled->ReverserPosition != 0;
}

void TDriverCab::MoveBrakeHandle(double position) {
    if (occupied == nullptr) {
        return;
    }
    const double before = hundredths(occupied->TrainBrakeHandle);
    occupied->SetTrainBrakePosition(position);
    if (hundredths(occupied->TrainBrakeHandle) == before) {
        return;
    }
    if (EPBrakeSoundCondition()) {
        // The whole part of the previous position: the EP steps click, the release position does not.
        const double whole = std::trunc(before / 100.0);
        if ((whole != 0.0 && whole < 5.0) || (occupied->BrakeStep != 0 && occupied->BrakeStep < 5)) {
            pneumaticSwitchSound.start(play_once);
        }
    }
}
