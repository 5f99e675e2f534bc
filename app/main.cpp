#include "app/simulator_app.h"
#include "foundation/log.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The globals built before start-up live until the process ends: leave without
// running their destructors. Every log line is already flushed.
[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char *argv[]) {
    try {
        if (!Application.init(argc, argv)) {
            end_process(EXIT_FAILURE);
        }
        Application.run();
    } catch (const std::bad_alloc &error) {
        write_error_log(std::string("Critical error, memory allocation failure: ") + error.what());
        end_process(EXIT_FAILURE);
    }
    end_process(EXIT_SUCCESS);
}
