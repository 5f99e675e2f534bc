// Cost of the per-frame timing and command work: the frame timer, the clock,
// a held command with its repeat, and the cab and camera draining their queues.
#include "foundation/command_queue.h"
#include "foundation/simulation_clock.h"
#include "foundation/timer.h"

#include <benchmark/benchmark.h>

namespace {

// Baseline: one read of the counter the frame timer uses.
void BM_CounterRead(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame_timer::now_ns());
    }
}
BENCHMARK(BM_CounterRead);

void BM_FrameTimerAdvance(benchmark::State &state) {
    for (auto _ : state) {
        frame_timer::advance_frame(false);
        benchmark::DoNotOptimize(frame_timer::frame_delta());
    }
}
BENCHMARK(BM_FrameTimerAdvance);

void BM_ClockAdvanceFrame(benchmark::State &state) {
    simulation_clock clock;
    clock.set_start_time();
    for (auto _ : state) {
        clock.advance(0.01);
        benchmark::DoNotOptimize(clock.data);
    }
}
BENCHMARK(BM_ClockAdvanceFrame);

void BM_CommandFrame(benchmark::State &state) {
    CommandQueue.clear();
    const command_dispatcher dispatcher;
    dispatcher.post_command(input_command::trainbrakeincrease, 0.0, 0.0, command_action::press, 0);
    command_packet packet;
    for (auto _ : state) {
        dispatcher.post_command(input_command::mastercontrollerincrease, 1.0, 0.0, command_action::press, 0);
        dispatcher.post_command(input_command::moveforward, 0.5, 0.0, command_action::press, 0);
        CommandQueue.repeat_held_commands();
        while (CommandQueue.take_next(packet, command_target::vehicle)) {
            benchmark::DoNotOptimize(packet);
        }
        while (CommandQueue.take_next(packet, command_target::camera)) {
            benchmark::DoNotOptimize(packet);
        }
    }
    CommandQueue.clear();
}
BENCHMARK(BM_CommandFrame);

void BM_SectionTimer(benchmark::State &state) {
    frame_timer::section_timer timer;
    for (auto _ : state) {
        timer.start();
        timer.stop();
        benchmark::DoNotOptimize(timer.average_ms);
    }
}
BENCHMARK(BM_SectionTimer);

} // namespace

BENCHMARK_MAIN();
