#pragma once

#include <benchmark/benchmark.h>

namespace vk38::bench {

// Calls of operator new in this process so far. Linking allocation_counter.cpp
// replaces the global operator new/delete with counting ones, so a benchmark
// can show that a warmed-up step allocates nothing.
long allocations();

// Shows the allocations made since `before` per iteration, and fails the run
// when there were any.
inline void report_allocations(benchmark::State &state, long before) {
    const long made = allocations() - before;
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("the step allocated");
}

} // namespace vk38::bench
