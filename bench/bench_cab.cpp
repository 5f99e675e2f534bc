// Cost of the cab's per-frame steps on the demo locomotive at 90 km/h on a
// hunting bogie, braking, with its alerter sounding and a radio message playing:
// one 0.02 s viewer-motion step, and one sound update with the audio engine's
// step on OpenAL Soft's loopback device (nothing is mixed). The cab's sounds
// play the locomotive's own recordings. Heap allocations in the timed loops are
// counted; once warmed up the steps should make none.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "bench/allocation_counter.h"
#include "bench/demo_folder.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

namespace {

using vk38::bench::demo_folder;

// Returns null when LoadDefinition gives 0.0. Otherwise the running state is written straight into
// the physics record, so no simulation steps are needed to bring the locomotive to speed.
std::unique_ptr<TDynamicObject> demo_locomotive() {
    auto vehicle = std::make_unique<TDynamicObject>();
    if (vehicle->LoadDefinition("ve30-1", "velmora/ve30", "none", "ve30", nullptr, 0.0, "headdriver", 0.0, "", 0.0f,
                                "", false, "") == 0.0) {
        return nullptr;
    }
    TVehiclePhysics &p = *vehicle->Physics;
    // 90 km/h is 25 m/s, so 6.4 turns a second would mean a wheel circumference of about 3.9 m.
    // Neither value is derived from the other here, so change them together.
    p.SpeedKmh = 90.0;
    p.WheelRevs = 6.4;
    p.LateralAcceleration = 0.4;
    p.VerticalAcceleration = 0.2;
    p.AccelerationFromVelocity = -0.3;
    p.TruckHunting = true;
    p.BrakeBlockForce = 2000.0;
    p.SecurityState = 1 | 8;
    p.RadioOn = true;
    p.BatteryOn = true;
    return vehicle;
}

// Fixture shared by both benchmarks. The constructor can return early with ready still false and
// the cab unbound, so a benchmark must test ready before it touches the cab.
struct cab_bench {
    cab_bench() {
        AudioEngine = audio_engine(audio_engine::loopback_device{48000});
        loco = demo_locomotive();
        if (!loco || !AudioEngine.ensure_device()) {
            return;
        }
        namespace fs = std::filesystem;
        fs::create_directories(folder.folder / "sounds");
        for (const char *name : {"motor.ogg", "horn1.ogg"}) {
            // Without options copy_file throws when the target exists, so the folder must not hold
            // these files beforehand.
            fs::copy_file(fs::path(VK38_DATA_DIR) / "dynamic" / "velmora" / "ve30" / name,
                          folder.folder / "sounds" / name);
        }
        cab->BindVehicle(loco.get());
        cab->headSpring.SetCoefficients(125.0, 0.002);
        cab->mechSpring = {0.2, 0.2, 0.1, 0.15, 0.05, 0.1};
        cab->huntingSpring = {1.0f, 1.0f, 60.0f, 120.0f};
        cab->viewerPosition = {0.0, 2.0, 0.0};
        // All nine sources read the same recording, so testing fadeSound alone in ready stands for
        // the whole group.
        for (sound_source *s : {&cab->airSound, &cab->airSound2, &cab->localBrakeSound, &cab->fadeSound,
                                &cab->runningNoise, &cab->huntingNoise, &cab->buzzerSound, &cab->tachoClockSound,
                                &cab->radioStopSound}) {
            s->read_definition_text("motor.ogg", 0, 0);
        }
        cab->runningNoise.amplitude_factor = 0.01f;
        cab->tachoClockLevel = 5.0f;
        message.read_definition_text("horn1.ogg", 0, 0);
        ready = !cab->fadeSound.has_no_sounds() && !message.has_no_sounds();
    }
    // The cab goes first, while the locomotive it is bound to and the engine still exist.
    // Replacing the global engine afterwards keeps the loopback one from carrying over into the
    // next benchmark.
    ~cab_bench() {
        cab.reset();
        AudioEngine = audio_engine{};
    }

    demo_folder folder;
    std::unique_ptr<TDynamicObject> loco;
    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
    sound_source message{3, 0.0f};
    bool ready = false;
};

void BM_viewer_motion(benchmark::State &state) {
    cab_bench bench;
    if (!bench.ready) {
        state.SkipWithError("the demo locomotive, its sounds or the loopback device are missing");
        return;
    }
    // The fixed seed makes draws from the global generator repeat from run to run. The untimed
    // step that follows keeps first-use work out of the allocation count.
    Global.random_engine.seed(55);
    bench.cab->UpdateViewerMotion(0.02);
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        bench.cab->UpdateViewerMotion(0.02);
        benchmark::DoNotOptimize(bench.cab->headPosition);
    }
    vk38::bench::report_allocations(state, before);
}

void BM_cab_sounds(benchmark::State &state) {
    cab_bench bench;
    if (!bench.ready) {
        state.SkipWithError("the demo locomotive, its sounds or the loopback device are missing");
        return;
    }
    TDriverCab &cab = *bench.cab;
    cab.QueueRadioMessage(bench.message, cab.radioChannel);
    cab.huntingAudible = true;
    // Untimed rounds in the order of the timed loop: the cab updates its sounds, then the engine
    // steps.
    for (int i = 0; i < 3; ++i) {
        cab.UpdateSounds(0.02);
        AudioEngine.tick(0.02);
    }
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        cab.UpdateSounds(0.02);
        AudioEngine.tick(0.02);
    }
    vk38::bench::report_allocations(state, before);
    // Read after the loop, so the counters show how many voices and messages were present at the
    // end of the run.
    state.counters["voices"] = static_cast<double>(AudioEngine.voices().size());
    state.counters["radio_messages"] = static_cast<double>(cab.radioMessages.size());
}

} // namespace

BENCHMARK(BM_viewer_motion)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_cab_sounds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
