#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk38::test {

// One GL call seen by the counter: the entry point's name and its integer
// arguments in order (pointers read as 0).
struct gl_call {
    std::string name;
    std::vector<std::int64_t> args;
};

// Counts GL calls by putting recorders in libepoxy's entry points, which are
// writable function pointers; each recorder forwards to the driver's own entry
// point. Needs a current context; removes itself when it goes.
class gl_call_counter {
public:
    gl_call_counter();
    ~gl_call_counter();
    gl_call_counter(const gl_call_counter &) = delete;
    gl_call_counter &operator=(const gl_call_counter &) = delete;

    int count(const std::string &name) const;
    // The calls of that entry point, in order.
    std::vector<gl_call> calls(const std::string &name) const;
    const std::vector<gl_call> &all() const;
    void clear();
};

} // namespace vk38::test
