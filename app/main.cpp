#include "app/simulator_app.h"
#include "foundation/log.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// 0 for a normal end, 1 for a failed start-up or scenario load, 2 for a command line it does not take.
constexpr int exit_start_up_failed = 1;
constexpr int exit_bad_command_line = 2;

// The globals built before start-up live until the process ends: leave without
// running their destructors. Every log line is already flushed.
[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char *argv[]) {
    int code = EXIT_SUCCESS;
    try {
        const int result = Application.start_up(argc, argv);
        if (result == 0) {
            Application.main_loop();
            if (Application.failed()) {
                code = exit_start_up_failed;
            }
        } else {
            code = Application.command_line_refused() ? exit_bad_command_line : exit_start_up_failed;
        }
        Application.shut_down();
    } catch (const std::bad_alloc &error) {
        write_error_log(std::string("Critical error, memory allocation failure: ") + error.what());
        end_process(exit_start_up_failed);
    }
    end_process(code);
}
