/*
 * Turns the physics state of a vehicle into sounds that start, follow a value, fade or stop at
 * each call. UpdateSounds runs numbered steps and calls UpdatePowertrainSounds early among them,
 * for vehicles with power. Several steps detect changes by comparing with values stored by the
 * previous call, so their order against the storing line matters. Event bits raised by the physics
 * are read along the way and cleared near the end, which makes each event sound once.
 */
#include "vehicle/dynamic_object.h"

#include "audio/audio_hooks.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "foundation/timer.h"
#include "foundation/utilities.h"
#include "physics/brakes/brake.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"

#include <algorithm>
#include <cmath>

namespace {

// Start flags.
constexpr std::uint32_t looping = 3;   // looping and exclusive
constexpr std::uint32_t exclusive = 2; // not restarted while it plays
constexpr std::uint32_t once = 0;

// Physics sound-event bits.
constexpr int event_loud = 0x1;
constexpr int event_relay = 0x10;
constexpr int event_resistors_out = 0x20;
constexpr int event_shunt_field = 0x40;
constexpr int event_pneumatic_relay = 0x80;
// Coupler sound bits.
constexpr int coupler_loud = 0x1;
constexpr int coupler_stretch = 0x2;
constexpr int coupler_buffers = 0x4;
constexpr int brake_releaser_bit = 0x8;
constexpr int brake_accelerator_sound = 0x1;
constexpr int derailed_bit = 0x80;
// Load status of the physics: 1 loading, 2 unloading.
constexpr int status_loading = 1;
constexpr int status_unloading = 2;

// The indices of a door record's sounds.
constexpr int door_departure = 0, door_open = 1, door_close = 2, door_lock = 3, door_unlock = 4, step_open = 5,
              step_close = 6;
// The indices of a coupler's sounds.
constexpr int coupler_stretch_sound = 2, coupler_stretch_loud = 3, buffer_clamp = 4, buffer_clamp_loud = 5;

// Volume and pitch are linear in x, with factor and offset taken from the sound's own data. The
// fixed variants below equal x = 1.
float volume_from(const sound_source &s, double x) {
    return static_cast<float>(s.amplitude_factor * x + s.amplitude_offset);
}
float pitch_from(const sound_source &s, double x) {
    return static_cast<float>(s.frequency_factor * x + s.frequency_offset);
}
float fixed_volume(const sound_source &s) { return s.amplitude_factor + s.amplitude_offset; }
float fixed_pitch(const sound_source &s) { return s.frequency_factor + s.frequency_offset; }

// A plain on or off sound.
void follow(sound_source &s, bool on) {
    if (on) {
        s.start(looping);
    } else {
        s.stop_playing();
    }
}

// A sound whose pitch and volume come from one value while that value is above its threshold.
void follow_value(sound_source &s, double value, double threshold) {
    if (value > threshold) {
        s.set_pitch_factor(pitch_from(s, value)).set_volume(volume_from(s, value));
        s.start(looping);
    } else {
        s.stop_playing();
    }
}

// Guards a divisor that data can make zero.
double at_least(double value, double floor) { return std::max(value, floor); }

// The user's consist hears no running noise of its own from the cab.
bool in_driven_consist(const TDynamicObject &v) {
    // Without the hook no cab is known, and the running noise stays audible.
    if (AudioHooks.driven_cab == nullptr) {
        return false;
    }
    const TDynamicObject *cab = AudioHooks.driven_cab().vehicle;
    // The null test keeps vehicles without a controlling driver from passing as one consist merely
    // because both pointers are null.
    return cab != nullptr && (cab == &v || (v.ControllingDriver != nullptr && cab->ControllingDriver == v.ControllingDriver));
}

bool outside_view() { return AudioHooks.outside_view != nullptr && AudioHooks.outside_view(); }

} // namespace

// Order matters in three places: the brake share b from step 11 feeds steps 13 and 17, the stored
// cylinder pressure changes only after steps 6 and 7, and SoundEvents is cleared only after the
// powertrain and step 21 have read it.
void TDynamicObject::UpdateSounds() {
    // A paused call returns before the event bits are cleared, so events already raised wait for
    // the next running call.
    if (Global.pause_flags != 0 || !Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    const double dt = frame_timer::real_frame_delta();
    // A pressure that is not a positive number counts as none.
    const double p = physics.BrakeCylinderPressure > 0.0 ? std::min(physics.BrakeCylinderPressure, 1.0e3) : 0.0;
    const double max_pressure = at_least(physics.MaxBP, 1.0);
    const double r = p / max_pressure;
    const double v = physics.SpeedKmh;
    const double vmax = at_least(physics.Vmax, 1.0);

    // 1. The start jolt may sound again once the vehicle has stood.
    if (std::abs(physics.Acceleration) < 0.01 || v < 0.01) {
        StartJoltPlayed = false;
    }
    // 2.
    UpdatePowertrainSounds(dt);

    // 3. Converter; a series-motor vehicle's follows its supply voltage.
    if (physics.ConverterRunning) {
        // Pitch input 1.0 stands for nominal voltage. A series-motor vehicle takes the higher of
        // its two collectors: 2700 V of 3000 V gives 0.9.
        double c = 1.0;
        if (physics.EngineType == engine_kind::ElectricSeriesMotor && physics.Volt > 0.0) {
            c = std::max(physics.CollectorVoltage[0], physics.CollectorVoltage[1]) / physics.Volt;
        }
        // The clamp keeps the pitch usable when the voltage collapses or surges.
        Converter.set_pitch_factor(static_cast<float>(std::clamp(pitch_from(Converter, c), 0.5f, 1.25f)));
        Converter.start(looping);
    } else {
        Converter.stop_playing();
    }
    // 4. Compressors; only a vehicle with a compressor of its own has the sound.
    if (physics.CompressorSpeed > 0.0) {
        follow(Compressor, physics.CompressorRunning);
    }
    follow(SmallCompressor, physics.PantCompressorRunning);
    // 5. Heater, by the current its power draws at the nominal voltage, A.
    const double heater_current =
        physics.TrainHeatingOn ? physics.HeatingP * 1000.0 / at_least(physics.Volt, 1.0) : 0.0;
    if (heater_current > 0.01) {
        // A power of 300 at 3000 V makes 100 A; a sound table is then addressed with 60, while a
        // plain sound keeps its natural pitch.
        Heater.set_pitch_factor(Heater.uses_sound_table() ? static_cast<float>(heater_current * 0.6) : 1.0f);
        Heater.start(looping);
    } else {
        Heater.stop_playing();
    }

    // 6. Brake cylinder steps of a fifteenth of the maximum pressure.
    if (LastCylinderPressure != -1.0f) {
        // Truncation makes the steps. With a maximum of 5, a rise from 1.9 to 2.1 goes from step 5
        // to 6 and sounds, while 2.1 to 2.2 stays in step 6 and is silent.
        const int n = static_cast<int>(r * 15.0);
        const int m = static_cast<int>(std::max(double{LastCylinderPressure}, 0.0) / max_pressure * 15.0);
        sound_source *step = n > m ? &BrakeCylinderInc : n < m ? &BrakeCylinderDec : nullptr;
        if (step != nullptr) {
            // A sound table is addressed by the step number in hundredths, so each step can have
            // its own recording.
            step->set_pitch_factor(step->uses_sound_table() ? n * 0.01f : fixed_pitch(*step));
            step->start(once);
        }
    }
    // 7. Release hiss from the smoothed pressure drop.
    if (LastCylinderPressure != -1.0f && dt > 0.0) {
        // Positive while pressure falls. Each call moves the stored rate 0.5 % of the way to the
        // current one, which hides jitter and lets the hiss outlast a short drop.
        ReleaseRate = static_cast<float>(vk38::lerp(double{ReleaseRate}, (LastCylinderPressure - p) / dt, 0.005));
    }
    // Must follow steps 6 and 7, which both need the previous call's pressure.
    LastCylinderPressure = static_cast<float>(p);
    // The bracket runs from 0.25 at no pressure to 1.0 at the maximum. A rate of 0.02 at half
    // pressure gives 0.02 * 20 * 0.625 = 0.25.
    const double hiss = ReleaseRate * 20.0 * (r * 0.75 + 0.25);
    if (hiss > 0.075) {
        Unbrake.set_volume(static_cast<float>(hiss));
        Unbrake.start(looping);
    } else {
        // Fades by 0.2 a second instead of cutting off; the sound is stopped once the cylinder is
        // almost empty.
        Unbrake.set_volume(static_cast<float>(std::max(Unbrake.volume() - 0.2 * dt, 0.0)));
        if (r < 0.05) {
            Unbrake.stop_playing();
        }
    }
    // 8. Releaser.
    if (physics.Brake && (physics.Brake->StateFlags() & brake_releaser_bit) != 0) {
        // Full volume is reached at a pressure of 0.8.
        Releaser.set_volume(static_cast<float>(std::clamp(p * 1.25, 0.0, 1.0)));
        Releaser.start(looping);
    } else {
        Releaser.stop_playing();
    }
    // 9. Sliding wheels under the brakes.
    if (physics.WheelSlip) {
        // While the wheels slip but force or speed is below these limits, the sound is left as it
        // is; it stops when the slip ends.
        if (physics.BrakeForce > 100.0 && v > 1.0) {
            SlipperySound.set_volume(volume_from(SlipperySound, v / vmax));
            SlipperySound.start(looping);
        }
    } else {
        SlipperySound.stop_playing();
    }
    // 10.
    follow(Sand, physics.SandingOn);
    // 11. Brake noise by the share of full braking.
    double b = 0.0;
    if (physics.BrakeForce > 10.0 && v > 0.05) {
        // Force of full braking at this speed, divided by axles and NBpA. The nested floors make
        // NBpA of 0 count as 1 and keep the result at 1 or more, so the share below cannot divide
        // by zero.
        const double full = std::max(physics.BrakeForceAtRatio(1.0, v) / at_least(physics.Axles * std::max(physics.NBpA, 1), 1.0), 1.0);
        b = std::clamp(physics.BrakeForce / full, 0.0, 1.0);
        BrakeSound.set_pitch_factor(pitch_from(BrakeSound, v));
        // Speed weighs from 0.4 at standstill towards 1.0 at top speed, and the root lifts light
        // braking: a share of 0.25 near standstill gives about 0.32.
        BrakeSound.set_volume(volume_from(BrakeSound, std::sqrt(b * vk38::lerp(0.4, 1.0, v / (vmax + 1.0)))));
        BrakeSound.start(looping);
    } else {
        BrakeSound.stop_playing();
    }
    // 12.
    if (BrakeAccFitted && physics.Brake && (physics.Brake->TakeSoundFlags() & brake_accelerator_sound) != 0) {
        BrakeAcc.start(exclusive);
    }
    // 13. Brake squeal.
    double squeal = 0.0;
    if (v > 2.5) {
        // The share is stretched from 0..1 to -1..1, so braking under one half lowers the squeal
        // below its offset and stronger braking raises it.
        squeal = Brake.amplitude_factor * (2.0 * b - 1.0) + Brake.amplitude_offset;
        // Starting needs more than 0.075 while the stop below needs less than 0.05; the gap
        // prevents flutter around one threshold.
        if (squeal > 0.075) {
            Brake.set_pitch_factor(Brake.uses_sound_table() ? static_cast<float>(v * 0.01) : fixed_pitch(Brake));
            Brake.set_volume(static_cast<float>(squeal));
            Brake.start(looping);
        }
    } else {
        // At low speed the volume dies away in proportion to itself, by 5 % in a call of 0.02 s.
        squeal = std::max(Brake.volume() - Brake.volume() * 2.5 * dt, 0.0);
        Brake.set_volume(static_cast<float>(squeal));
    }
    if (squeal < 0.05) {
        Brake.stop_playing();
    }
    // 14. Passenger exchange.
    if ((physics.LoadingState & status_unloading) != 0) {
        Unloading.start(exclusive);
    } else {
        Unloading.stop_playing();
    }
    if ((physics.LoadingState & status_loading) != 0) {
        Loading.start(exclusive);
    } else {
        Loading.stop_playing();
    }
    // 15. Doors.
    if (!DoorSounds.empty()) {
        for (door_sounds &door : DoorSounds) {
            follow(door.Sounds[door_departure], physics.DepartureSignal);
        }
        // Index 0 is left and 1 right, the same as in DoorShift and DoorStep.
        const std::array<bool, 2> open{physics.LeftDoorsOpen, physics.RightDoorsOpen};
        const std::array<double, 2> limit{physics.DoorMaxShiftL, physics.DoorMaxShiftR};
        for (door_sounds &door : DoorSounds) {
            // The side of a door record comes from where its closing sound sits: positive x is
            // left, negative right. A sound at the centre line belongs to neither and is skipped.
            const float x = door.Sounds[door_close].offset().x;
            if (x == 0.0f) {
                continue;
            }
            const int s = x > 0.0f ? 0 : 1;
            // The opposite sound is stopped, so a door reversed halfway does not play both.
            auto swap = [&door](int on, int off) {
                door.Sounds[on].start(exclusive);
                door.Sounds[off].stop_playing();
            };
            if (open[s]) {
                // True just while the leaf is travelling. The exclusive start keeps repeated calls
                // from restarting the sound, and a fully open door no longer triggers it.
                if (DoorShift[s] >= 0.0 && DoorShift[s] < limit[s]) {
                    swap(door_open, door_close);
                }
                if (DoorStep[s] < 1.0) {
                    swap(step_open, step_close);
                }
            } else {
                if (DoorShift[s] > 0.0) {
                    swap(door_close, door_open);
                }
                if (DoorStep[s] > 0.0 && DoorStep[s] < 1.0) {
                    swap(step_close, step_open);
                }
            }
        }
        // Acts on a change of the lock alone. Flipping the stored state brings it level with the
        // physics, and its new value picks the sound.
        if (physics.DoorsSpeedLocked() != DoorLockState) {
            DoorLockState = !DoorLockState;
            for (door_sounds &door : DoorSounds) {
                door.Sounds[DoorLockState ? door_lock : door_unlock].start(exclusive);
            }
        }
    }
    // 16. Horns: low, high, whistle.
    for (int i = 0; i < 3; ++i) {
        // Bits 1, 2 and 4 of WarningSignal drive horns 0, 1 and 2 independently, so they can sound
        // together.
        follow(Horns[i], (physics.WarningSignal & (1 << i)) != 0);
    }
    // 17. Running noise.
    if (v > 0.5 && !BogieSounds.empty()) {
        // From inside the user's own consist the noise is dropped; a free camera or an outside
        // view brings it back.
        if (in_driven_consist(*this) && !FreeFlyModeFlag && !outside_view()) {
            for (sound_source &noise : BogieSounds) {
                noise.stop_playing(true);
            }
        } else {
            // The first bogie's parameters serve all of them, so they run at one pitch and volume;
            // the empty test above makes front() valid.
            const sound_source &first = BogieSounds.front();
            const bool table = first.uses_sound_table();
            // For a sound table the speed is scaled by top speed in hundredths: 100 km/h with a
            // maximum of 120 gives 120 before factor and offset.
            const float pitch = static_cast<float>(first.frequency_factor * v * (table ? vmax * 0.01 : 1.0) +
                                                   first.frequency_offset);
            double volume = first.amplitude_factor * v + first.amplitude_offset;
            // Full braking makes the noise an eighth louder.
            volume *= 1.0 + b * 0.125;
            // A vehicle on no track uses quality 20. The factor is 0.8 at quality 0, 1.0 at 10 and
            // 1.2 from 20 up.
            const double quality = CurrentTrack != nullptr ? CurrentTrack->TrackQuality : 20.0;
            volume *= vk38::lerp(0.8, 1.2, std::clamp(quality / 20.0, 0.0, 1.0));
            if (!table) {
                // A plain recording fades in with speed, at a quarter of its volume at 10 km/h and
                // in full from 40.
                volume *= std::clamp(v / 40.0, 0.0, 1.0);
            }
            for (sound_source &noise : BogieSounds) {
                if (volume > 0.05) {
                    noise.set_pitch_factor(pitch).set_volume(static_cast<float>(volume));
                    noise.start(looping);
                } else {
                    noise.stop_playing();
                }
            }
        }
    } else {
        for (sound_source &noise : BogieSounds) {
            noise.stop_playing();
        }
    }
    // 18. Wheel flat.
    if ((physics.Category & 1) != 0 && v > 1.0 && physics.WheelFlatDepth > 5.0) {
        WheelFlat.set_pitch_factor(pitch_from(WheelFlat, std::abs(physics.WheelRevs)));
        // Mean of the depth share, the speed share and a constant 1, so the input never falls
        // below a third. Depth 30 at half of top speed gives (0.5 + 0.5 + 1) / 3, about 0.67.
        WheelFlat.set_volume(volume_from(WheelFlat, (std::clamp(physics.WheelFlatDepth / 60.0, 0.0, 1.0) + v / vmax + 1.0) / 3.0));
        WheelFlat.start(looping);
    } else {
        WheelFlat.stop_playing();
    }
    // 19. Curve squeal.
    const double curve = std::abs(TrackShape.R) > 1.0 && v > 0.0
                             ? std::clamp(v / 40.0, 0.0, 1.0) * physics.LateralAcceleration * physics.LateralAcceleration
                             : 0.0;
    if (curve > 0.05) {
        Curve.set_volume(static_cast<float>(curve * 2.5));
        Curve.start(looping);
    } else {
        Curve.stop_playing();
    }
    // 20. Start jolt when pulling away in the direction of motion.
    if (!StartJoltPlayed && v > 1.0 && v < 15.0 &&
        ((physics.Acceleration > 0.1 && physics.Velocity > 0.0) || (physics.Acceleration < -0.1 && physics.Velocity < 0.0))) {
        StartJolt.start(exclusive);
        StartJoltPlayed = true;
    }
    // 21.
    if ((physics.SoundEvents & event_pneumatic_relay) != 0) {
        PneumaticRelay.set_volume((physics.SoundEvents & event_loud) != 0 ? 1.0f : 0.8f);
        PneumaticRelay.start(once);
    }
    // 22. Couplers: the loud sound where there is one.
    for (int end = 0; end < 2; ++end) {
        TCouplerData &coupler = physics.Couplers[end];
        std::array<sound_source, 6> &sounds = CouplerSounds[end].Sounds;
        const auto play = [&](int quiet, int loud) {
            // The loud recording needs both the loud bit and a sound to play. With the bit alone,
            // the quiet recording is used at full volume instead of 0.65.
            const bool strong = (coupler.CouplerSounds & coupler_loud) != 0 && !sounds[loud].has_no_sounds();
            sound_source &s = strong ? sounds[loud] : sounds[quiet];
            s.set_volume(strong || (coupler.CouplerSounds & coupler_loud) != 0 ? 1.0f : 0.65f);
            s.start(exclusive);
        };
        if ((coupler.CouplerSounds & coupler_buffers) != 0) {
            play(buffer_clamp, buffer_clamp_loud);
        }
        if ((coupler.CouplerSounds & coupler_stretch) != 0) {
            play(coupler_stretch_sound, coupler_stretch_loud);
        }
        // Cleared after both tests, so one impact is not played again in the next call.
        coupler.CouplerSounds = 0;
    }
    // The powertrain step and step 21 have read the bits by now. A vehicle without power skips the
    // former, and its events are dropped here as well.
    physics.SoundEvents = 0;
    // 23. Derailment.
    if (physics.StateChanged != 0) {
        if ((physics.DamageFlags & derailed_bit) != 0) {
            if (v > 0.0) {
                Derail.start(once);
            } else {
                Derail.stop_playing();
            }
        }
        // Acknowledges the change, so the derailment sound is not started anew in each call.
        physics.StateChanged = 0;
    }
}

// Runs from UpdateSounds while SoundEvents is still intact. Levels and last values live in
// PowertrainSounds between calls, so engine and motors glide instead of jumping. A vehicle with
// PWR of 0 has no powertrain and is left alone.
void TDynamicObject::UpdatePowertrainSounds(double dt) {
    if (!Physics || Physics->PWR == 0.0) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    powertrain_sounds &s = PowertrainSounds;
    const double n = physics.EngineRevs;
    const int type = physics.EngineType;
    const double current = physics.TotalCurrent;

    // 1.
    if (physics.OilPumpRunning) {
        s.OilPump.set_pitch_factor(fixed_pitch(s.OilPump)).set_volume(fixed_volume(s.OilPump));
        s.OilPump.start(looping);
    } else {
        s.OilPump.stop_playing();
    }
    // 2. Main switch closing and opening.
    if (physics.MainSwitchClosed != s.LastMainSwitch) {
        if (physics.MainSwitchClosed) {
            s.Shutdown.stop_playing();
            s.Ignition.set_pitch_factor(fixed_pitch(s.Ignition)).set_volume(fixed_volume(s.Ignition));
            s.Ignition.start(exclusive);
            s.LineBreakerClose.set_pitch_factor(fixed_pitch(s.LineBreakerClose)).set_volume(fixed_volume(s.LineBreakerClose));
            s.LineBreakerClose.start(once);
        } else {
            s.Ignition.stop_playing();
            s.Shutdown.start(exclusive);
            s.LineBreakerOpen.start(once);
        }
        s.LastMainSwitch = physics.MainSwitchClosed;
    }
    // 3. Engine, with the diesel's revving envelope.
    double target = 0.0;
    if (physics.MainSwitchClosed && (std::abs(n) > 0.01 || type == engine_kind::Dumb)) {
        double pitch = s.Engine.frequency_factor * std::abs(n) * (s.Engine.uses_sound_table() ? 0.6 : 1.0) +
                       s.Engine.frequency_offset;
        if (type == engine_kind::Dumb) {
            // Load pulls the pitch down; the added 1 keeps the divisor above zero for a small
            // rating.
            pitch -= 0.2 * current / (physics.PWR * 1000.0 + 1.0);
        }
        const double pwr = at_least(std::abs(physics.PWR), 1.0);
        if (type == engine_kind::DieselEngine) {
            if (n > 0.0) {
                // Under load the volume follows the driver's demand, without load the share of
                // maximum revolutions.
                target = current > 0.0 ? volume_from(s.Engine, physics.DriveControlLevel)
                                       : volume_from(s.Engine, std::abs(n) / at_least(physics.EngineNmax, 0.01));
            }
        } else if (type == engine_kind::DieselElectric) {
            // Clamped to the table, which must have at least one row for the bounds to be valid.
            const int row = std::clamp(physics.MCPN, 0, static_cast<int>(physics.FFListTable.size()) - 1);
            const double rpm = at_least(physics.FFListTable[row].Column1, 1.0);
            // Revolutions weigh three quarters and load one quarter: 10 revolutions a second
            // against a row of 1000 rpm contribute 600 * 0.75 / 1000 = 0.45.
            target = volume_from(s.Engine, std::abs(n) * 60.0 * 0.75 / rpm + 0.25 * current / pwr);
        } else {
            target = volume_from(s.Engine, std::abs(n) * 60.0 + current);
        }
        // Uses the level left by the previous call, as it is updated further down; a starting
        // engine is therefore heard one call later.
        if (s.EngineLevel >= 0.05) {
            float level = 0.0f;
            if (type == engine_kind::DieselEngine || type == engine_kind::DieselElectric) {
                const float rpm = static_cast<float>(n * 60.0);
                if (s.LastEngineRpm != -1.0f) {
                    // Decays by 2.5 a second and grows by 5 while revving up, a net 2.5, so the
                    // cap of 1.25 is reached in about half a second. Times 0.8, that cap is full
                    // volume.
                    s.DieselIncLevel = static_cast<float>(std::max(s.DieselIncLevel - 2.5 * dt, 0.0));
                    const double idle = type == engine_kind::DieselEngine ? physics.nmin * 60.0 : physics.FFListTable[0].Column1;
                    // Revving means more than 1 % above idle and rising by more than dt in this
                    // call, that is faster than 1 rpm a second; idle wobble does not count.
                    if (rpm > 1.01 * idle && rpm - s.LastEngineRpm > dt) {
                        s.DieselIncLevel = static_cast<float>(std::clamp(s.DieselIncLevel + 5.0 * dt, 0.0, 1.25));
                    }
                    level = 0.8f * s.DieselIncLevel;
                }
                s.LastEngineRpm = rpm;
            }
            if (level > 0.02f) {
                s.DieselInc.set_pitch_factor(s.DieselInc.uses_sound_table() ? static_cast<float>(pitch)
                                                                             : fixed_pitch(s.DieselInc));
                s.DieselInc.set_volume(level);
                s.DieselInc.start(exclusive);
            } else {
                s.DieselInc.stop_playing();
            }
            double volume = s.EngineLevel;
            // With a table of revving recordings the steady sound gives way by the same amount, so
            // the two do not add up.
            if (level > 0.02f && s.DieselInc.uses_sound_table()) {
                volume = std::max(volume - level, 0.0);
            }
            s.Engine.set_pitch_factor(static_cast<float>(pitch)).set_volume(static_cast<float>(volume));
            s.Engine.start(looping);
        }
    }
    // Runs with the engine off too, closing a quarter of the distance per call: a level of 1 drops
    // under 0.05 after 11 calls.
    s.EngineLevel = vk38::lerp(s.EngineLevel, target, 0.25);
    if (s.EngineLevel < 0.05) {
        s.Engine.stop_playing();
    }
    // 4. Turbo.
    if (physics.TurboPos > 0) {
        const double wanted_pitch = std::max((s.Turbo.frequency_offset + s.EngineLevel) * s.Turbo.frequency_factor, 0.025);
        // Silent below the controller step TurboPos or with the engine practically still.
        const double wanted_volume = physics.MainControllerStep >= physics.TurboPos && n > 0.1
                                         ? std::max((s.Turbo.amplitude_offset + s.TurboLevel) * s.Turbo.amplitude_factor, 0.0)
                                         : 0.0;
        // The turbo spins up at 0.4 a second and runs down at half that rate, stopping exactly at
        // the wanted value.
        if (s.TurboLevel < wanted_pitch) {
            s.TurboLevel = std::min(s.TurboLevel + 0.4 * dt, wanted_pitch);
        } else {
            s.TurboLevel = std::max(s.TurboLevel - 0.2 * dt, wanted_pitch);
        }
        // The volume is read back from the sound itself and moves by at most 0.4 a second, so
        // notching across TurboPos causes no jump.
        const double volume = s.Turbo.volume();
        const double moved = volume < wanted_volume ? std::min(volume + 0.4 * dt, wanted_volume)
                                                    : std::max(volume - 0.4 * dt, wanted_volume);
        s.Turbo.set_pitch_factor(static_cast<float>(s.TurboLevel * 0.4 + 0.4)).set_volume(static_cast<float>(moved));
        if (moved > 0.05) {
            s.Turbo.start(looping);
        } else {
            s.Turbo.stop_playing();
        }
    }
    // 5. Slip of the hydraulic transmission.
    const double slip = physics.ClutchSlip;
    if (slip > 0.1) {
        const double w = std::abs(physics.ClutchOutputRevs);
        // With a turning output the sound follows its speed and the slip. Near standstill the
        // pitch is fixed and engine revolutions set the volume, but only for slip above 0.2.
        if (w > 0.2) {
            s.EngageSlippery.set_pitch_factor(pitch_from(s.EngageSlippery, w)).set_volume(volume_from(s.EngageSlippery, slip));
        } else {
            s.EngageSlippery.set_pitch_factor(1.0f).set_volume(
                slip > 0.2 ? volume_from(s.EngageSlippery, 0.2 * n / at_least(physics.EngineNmax, 0.01)) : 0.0f);
        }
        s.EngageSlippery.start(looping);
    } else {
        s.EngageSlippery.stop_playing();
    }
    // 6. Traction motors.
    if (physics.MainSwitchClosed && !s.TractionMotors.empty()) {
        if (std::abs(n) > 0.01) {
            // One pitch and level, worked out from the first motor's parameters, serve all motors.
            const sound_source &first = s.TractionMotors.front();
            const double motor = std::abs(physics.WheelRevs * physics.TransRatio);
            const float pitch = static_cast<float>(first.frequency_factor * motor * (first.uses_sound_table() ? 0.6 : 1.0) +
                                                   first.frequency_offset);
            double wanted = type == engine_kind::ElectricInductionMotor ? volume_from(first, 2.0 * motor + current)
                            : type == engine_kind::ElectricSeriesMotor ? volume_from(first, motor * 60.0 + current)
                                                                       : volume_from(first, motor * 60.0);
            if (type == engine_kind::ElectricSeriesMotor) {
                if (wanted < 1.0 && current < 100.0) {
                    // A faint random flicker for lightly loaded series motors: x below 2 adds less
                    // than 0.01, with about a 2 % chance per call near maximum revolutions.
                    const double x = random_between(0.0, 100.0) * n / (physics.EngineNmax + 1.0);
                    if (x < 2.0) {
                        wanted += x / 200.0;
                    }
                }
                if (physics.DynamicBrakeActive && current > 0.1) {
                    wanted += 0.8;
                }
            }
            // A torque of 60 holds the load steady; 120 raises it by 1 a second, and none lowers
            // it as fast. The floor of 0.25 keeps coasting motors audible.
            s.MotorLoad = static_cast<float>(std::clamp(s.MotorLoad - dt + std::abs(physics.MotorTorque) / 60.0 * dt, 0.0, 1.25));
            s.MotorLoad = std::max(s.MotorLoad, 0.25f);
            wanted *= s.MotorLoad;
            // As with the engine, the previous call's level is played before the new one is mixed
            // in.
            if (s.MotorLevel >= 0.05) {
                for (sound_source &motor_sound : s.TractionMotors) {
                    motor_sound.set_pitch_factor(pitch).set_volume(static_cast<float>(s.MotorLevel));
                    motor_sound.start(looping);
                }
            }
            s.MotorLevel = vk38::lerp(s.MotorLevel, wanted, 0.25);
        }
        // The second test is needed because the level is not updated while the engine stands still
        // and would otherwise stay high.
        if (s.MotorLevel < 0.05 || std::abs(n) <= 0.01) {
            for (sound_source &motor_sound : s.TractionMotors) {
                motor_sound.stop_playing();
            }
        }
    } else {
        // An opened main switch silences the motors too, or they would hum on.
        for (sound_source &motor_sound : s.TractionMotors) {
            motor_sound.stop_playing();
        }
    }
    // 7. Motor blowers, the front group's ahead of the centre.
    for (sound_source &blower : s.MotorBlowers) {
        // The mounting position of the sound selects the blower group whose speed it follows.
        const double speed = physics.MotorBlowers[blower.offset().z > 0.0f ? 0 : 1].Revolutions;
        if (speed > 1.0) {
            blower.set_pitch_factor(blower.uses_sound_table() ? static_cast<float>(speed * 0.01) : pitch_from(blower, speed));
            blower.set_volume(volume_from(blower, speed));
            blower.start(looping);
        } else {
            blower.stop_playing();
        }
    }
    // 8. Inverter.
    if (type == engine_kind::ElectricInductionMotor) {
        const double frequency = std::abs(physics.StatorFrequency());
        if (frequency > 0.1) {
            s.Inverter.set_pitch_factor(pitch_from(s.Inverter, frequency));
            // The root keeps small tractive efforts audible: a ratio of 0.25 gives 0.5. The
            // absolute value lets braking sound like pulling.
            s.Inverter.set_volume(volume_from(s.Inverter, std::sqrt(std::abs(physics.ForceRatio()))));
            s.Inverter.start(looping);
        } else {
            s.Inverter.stop_playing();
        }
    }
    // 9. Ventilator and radiator fans.
    follow_value(s.Ventilator, physics.VentilatorRevs, 0.1);
    follow_value(s.RadiatorFan, physics.FanRevs[0], 0.1);
    follow_value(s.RadiatorFan2, physics.FanRevs[1], 0.1);
    // 10. Relays.
    if ((physics.SoundEvents & event_relay) != 0) {
        const float loudness = (physics.SoundEvents & event_loud) != 0 ? 1.0f : 0.8f;
        if ((physics.SoundEvents & event_shunt_field) != 0) {
            s.ShuntField.set_pitch_factor(s.ShuntField.uses_sound_table() ? physics.ShuntStep * 0.01f : fixed_pitch(s.ShuntField));
            s.ShuntField.set_volume(volume_from(s.ShuntField, loudness));
            s.ShuntField.start(once);
        } else if ((physics.SoundEvents & event_resistors_out) != 0) {
            // Here the loud bit chooses between two different sounds instead of a volume.
            sound_source &step = (physics.SoundEvents & event_loud) != 0 ? s.ResistorsOut : s.SecondCircuit;
            step.start(once);
        } else {
            s.Relay.set_pitch_factor(s.Relay.uses_sound_table() ? physics.ResistorStep * 0.01f : fixed_pitch(s.Relay));
            s.Relay.set_volume(volume_from(s.Relay, loudness));
            s.Relay.start(once);
        }
    }
    // 11. Transmission.
    follow_value(s.Transmission, physics.SpeedKmh, 0.1);
}
