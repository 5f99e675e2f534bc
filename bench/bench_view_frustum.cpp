// Cost of the culling test every drawn item goes through: view_frustum's
// sphere test against its six planes, beside one plane's distance alone.
#include "bench/bench_timing.h"
#include "render/projection.h"
#include "render/view_frustum.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>

#include <array>
#include <cstdio>
#include <random>

namespace {

constexpr std::size_t sphere_count = 4096;

struct sphere {
    float x, y, z, r;
};

// Spheres spread around the camera so that some tests leave at the first plane
// and some pass all six.
const std::array<sphere, sphere_count> &spheres() {
    static const auto list = [] {
        std::array<sphere, sphere_count> out{};
        std::mt19937 random(38u);
        std::uniform_real_distribution<float> place(-600.0f, 600.0f);
        std::uniform_real_distribution<float> size(0.5f, 30.0f);
        for (auto &s : out) {
            s = {place(random), place(random) * 0.1f, place(random), size(random)};
        }
        return out;
    }();
    return list;
}

view_frustum camera_frustum() {
    view_frustum frustum;
    const glm::mat4 view = glm::translate(glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0)),
                                          glm::vec3(-20.0f, -3.0f, 15.0f));
    frustum.calculate(gfx::perspective_frustum(glm::radians(45.0f), 16.0f / 9.0f, 0.1f, 2500.0f), view);
    return frustum;
}

void sphere_inside(benchmark::State &state) {
    const view_frustum frustum = camera_frustum();
    const auto &list = spheres();
    std::size_t i = 0;
    for (auto _ : state) {
        const sphere &s = list[i++ % sphere_count];
        benchmark::DoNotOptimize(frustum.sphere_inside(s.x, s.y, s.z, s.r));
    }
}
BENCHMARK(sphere_inside);

// Baseline: the distance from one plane and its comparison.
void one_plane(benchmark::State &state) {
    const view_frustum frustum = camera_frustum();
    const glm::vec4 plane = frustum.planes[view_frustum::near];
    const auto &list = spheres();
    std::size_t i = 0;
    for (auto _ : state) {
        const sphere &s = list[i++ % sphere_count];
        const float d = plane.x * s.x + plane.y * s.y + plane.z * s.z + plane.w;
        benchmark::DoNotOptimize(d <= -s.r ? 0.0f : s.r + d);
    }
}
BENCHMARK(one_plane);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double sphere_s = reporter.seconds["sphere_inside"];
    const double plane_s = reporter.seconds["one_plane"];
    std::printf("view_frustum::sphere_inside %.2f ns, one plane test %.2f ns, ratio %.2f\n", sphere_s * 1e9,
                plane_s * 1e9, plane_s > 0.0 ? sphere_s / plane_s : 0.0);
    return 0;
}
