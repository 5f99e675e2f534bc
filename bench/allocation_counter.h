#pragma once

namespace vk38::bench {

// Calls of operator new in this process so far. Linking allocation_counter.cpp
// replaces the global operator new/delete with counting ones, so a benchmark
// can show that a warmed-up step allocates nothing.
long allocations();

} // namespace vk38::bench
