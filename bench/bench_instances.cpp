// One drawn frame of 500 scenery model instances sharing a model: blinking and
// fading lights, a turning part each and motion-data playback on every
// instance, with the heap allocations inside the timed loop counted (expected 0).

#include "bench/allocation_counter.h"
#include "bench/bench_timing.h"
#include "foundation/byte_cursor.h"
#include "foundation/config.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "model/anim_model.h"
#include "scene/basic_node.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures a repeated frame over many model instances that all name the same generated model. main
// writes robot.t3d from part() blocks into a scratch folder and makes that folder current, because
// the instances ask for the model by its bare name. draw_frames then builds the instances, gives
// each a turning door and the bytes from motion_data, and runs a few warm-up frames before it
// reads the allocation count that the timed frames are compared with.
constexpr int instance_count = 500;

// One sub-model with an identity transform and one triangle: a leading 1, then three corners of
// five numbers (x y z u v), 16 numbers in all. main joins these blocks directly, so each must end
// with a newline.
std::string part(const std::string &name) {
    return "parent: none\ntype: mesh\nname: " + name +
           "\nanim: false\nambient: 255 255 255\ndiffuse: 255 255 255\nspecular: 0 0 0\nselfillum: false\n"
           "wire: false wirewidth: 1 opacity: 100 map: none\nmaxdistance: 1000 mindistance: 0\n"
           "transform: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nnumverts: 3\n1 0 0 0 0 0\n0 0 1 0 1\n1 0 0 1 1\n";
}

// Three bones with key frames every 30 frames for a long time.
std::vector<char> motion_data() {
    byte_writer out;
    const std::string header = "Vocaloid Motion Data 0002";
    out.write_bytes(header.data(), header.size());
    // The header text has 25 characters, so 5 zeros fill its 30-byte field and 20 more fill the
    // next one; the record count then starts at byte 50.
    out.write_zeros(30 - header.size() + 20);
    const char *bones[] = {"arm", "head", "flag"};
    constexpr int keys_per_bone = 1000;
    // Must equal the number of records written below, here 3000.
    out.write_i32(3 * keys_per_bone);
    for (const char *bone : bones) {
        for (int k = 0; k < keys_per_bone; ++k) {
            const std::string name(bone);
            out.write_bytes(name.data(), name.size());
            out.write_zeros(15 - name.size());
            out.write_u32(static_cast<std::uint32_t>(k * 30));
            out.write_f32(0.0f);
            out.write_f32(k % 2 == 0 ? 0.0f : 5.0f);
            out.write_f32(0.0f);
            out.write_f32(0.0f);
            // Odd keys hold a quarter turn about Y, (0, 0.7071, 0, 0.7071) in x y z w order, and
            // even keys no turn, so playback has a changing pose between any two neighbouring
            // keys.
            out.write_f32(k % 2 == 0 ? 0.0f : 0.7071f);
            out.write_f32(0.0f);
            out.write_f32(k % 2 == 0 ? 1.0f : 0.7071f);
            out.write_zeros(64);
        }
    }
    return {out.bytes().begin(), out.bytes().end()};
}

void draw_frames(benchmark::State &state) {
    std::vector<std::unique_ptr<TAnimModel>> instances;
    const std::vector<char> motion = motion_data();
    for (int i = 0; i < instance_count; ++i) {
        cParser parser("0 0 " + std::to_string(i) + " 0 robot none lights 1 2.5 0.4 -1.25 4 endmodel");
        auto instance = std::make_unique<TAnimModel>(scene::node_header{0.0, -1.0, "r" + std::to_string(i), "model"});
        parser.FetchTokens(4);
        parser >> instance->area.centre.x >> instance->area.centre.y >> instance->area.centre.z;
        instance->ReadDefinition(parser, false);
        // At a speed of 30 a target of 1e9 is too far off to be reached during the run, so the
        // door is still turning in every timed frame.
        instance->FindOrAddAnimation("door")->SetRotationTarget(glm::dvec3(0, 1e9, 0), 30.0);
        instance->SetMotionData(motion, glm::dvec3(0.0), 30.0);
        instances.push_back(std::move(instance));
    }
    int stamp = 0;
    const auto frame = [&] {
        frame_timer::advance_frame(false);
        // A new stamp for each frame, shared by all instances in it.
        ++stamp;
        for (const auto &instance : instances) {
            instance->UpdateLightStates(stamp);
            instance->PrepareForRender();
        }
        TSubModelAnimation::UpdateAll(frame_timer::frame_delta());
    };
    // Warm-up: the first key frames make their matrices.
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        frame();
    }
    // Comes before the counter below, as adding an entry to state.counters allocates.
    vk38::bench::report_allocations(state, before);
    state.counters["instances"] = instance_count;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;
    const std::filesystem::path dir = vk38::bench::scratch_folder("bench-instances");
    {
        std::ofstream out(dir / "robot.t3d", std::ios::binary);
        out << part("Light_On00") << part("Light_Off00") << part("Light_On01") << part("Light_Off01")
            << part("Light_On02") << part("Light_Off02") << part("Light_On03") << part("Light_Off03")
            << part("Light_On04") << part("Light_Off04") << part("door") << part("arm") << part("head")
            << part("flag");
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    benchmark::RegisterBenchmark("instance_frame", draw_frames)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Leaves the scratch folder before it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
