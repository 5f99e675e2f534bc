// Cost of one motion telemetry sample (the estimates, the record and its send)
// on a UDP socket to a listener on 127.0.0.1, as a ratio to a bare send of 48
// bytes on the same socket; and the allocations of a warmed-up sample. Both
// loops advance the frame timer and move the vehicle (a few nanoseconds), so
// the sample has simulation time to measure its rates over.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_timing.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/timer.h"
#include "input/motion_telemetry_link.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

namespace {

std::int64_t Ticks = 0;
std::int64_t read_ticks() {
    return Ticks;
}

// A UDP socket on 127.0.0.1 that nobody reads: the kernel drops what does not fit.
struct udp_listener {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    udp_listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~udp_listener() { ::close(fd); }
};

// The driven ve30 moving along a gentle curve, one 16 ms frame per sample.
struct telemetry_rig {
    udp_listener listener;
    TDynamicObject vehicle;
    TDriverCab cab;
    std::unique_ptr<motion_telemetry_link> link;

    telemetry_rig() {
        frame_timer::set_counter_source({&read_ticks, 1'000'000'000});
        Global.motion_telemetry = {true, telemetry_protocol::udp, "127.0.0.1", std::to_string(listener.port), 0.0f,
                                   {true, true, true}, 1.0f};
        vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "ve30-9", 1);
        vehicle.Physics->ActivatedCab = 1;
        vehicle.Direction = {0.0, 0.0, -1.0};
        cab.vehicle = &vehicle;
        cab.occupied = vehicle.Physics.get();
        simulation::World.driven_cab = &cab;
        link = std::make_unique<motion_telemetry_link>();
    }
    ~telemetry_rig() { simulation::World.driven_cab = nullptr; }

    void frame() {
        Ticks += 16'000'000;
        frame_timer::advance_frame(false);
        vehicle.Position.z -= 0.3;
        vehicle.Position.x += 0.001;
    }
};

void sample(benchmark::State &state) {
    telemetry_rig rig;
    for (int i = 0; i < 10; ++i) {
        rig.frame();
        rig.link->send_sample();
    }
    const long before = vk38::bench::allocations();
    for (auto _ : state) {
        rig.frame();
        rig.link->send_sample();
    }
    vk38::bench::report_allocations(state, before);
}

void bare_send(benchmark::State &state) {
    telemetry_rig rig;
    const int fd = rig.link->socket().descriptor();
    std::array<std::uint8_t, motion_telemetry_link::record_size> record{};
    for (auto _ : state) {
        rig.frame();
        benchmark::DoNotOptimize(::send(fd, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;
    benchmark::RegisterBenchmark("telemetry_sample", sample)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("bare_48_byte_send", bare_send)->Unit(benchmark::kMicrosecond);
    vk38::bench::time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double sample_s = reporter.seconds["telemetry_sample"];
    const double send_s = reporter.seconds["bare_48_byte_send"];
    std::printf("telemetry sample %.2f us, bare 48-byte send %.2f us: ratio %.2f\n", sample_s * 1e6, send_s * 1e6,
                send_s > 0.0 ? sample_s / send_s : 0.0);
    return 0;
}
