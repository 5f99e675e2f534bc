// The main thread's time in python_taskqueue::queue_task while the worker runs a
// 100 ms script, as a ratio to that script's time: queueing must never wait for
// a running script. Needs an X display (Xvfb will do).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "render/python_taskqueue.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Must equal the time.sleep(0.1) in slow.py below, since the reported ratio divides by it.
constexpr double script_ms = 100.0;
constexpr int iterations = 200000;

void write_script(const std::filesystem::path &path, const char *text) {
    std::ofstream(path, std::ios::binary) << text;
}

void BM_QueueTaskBesideARunningScript(benchmark::State &state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "vk38_bench_python_queue";
    std::filesystem::create_directories(scratch / "python/local");
    // slow.py uses both time and abstractscreenrenderer without importing them, so it relies on
    // this file having run first in the same namespace.
    write_script(scratch / "python/local/abstractscreenrenderer.py",
                 "import time\nclass abstractscreenrenderer(object):\n"
                 "    def __init__(self, path):\n        pass\n"
                 "    def get_width(self):\n        return 1\n    def get_height(self):\n        return 1\n");
    write_script(scratch / "python/local/slow.py", "class slow(abstractscreenrenderer):\n"
                                                   "    def render(self, state):\n"
                                                   "        time.sleep(0.1)\n        return b'\\0\\0\\0'\n");
    std::filesystem::current_path(scratch);
    if (glfwInit() != GLFW_TRUE) {
        state.SkipWithError("no display");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow *main = glfwCreateWindow(16, 16, "vk38 bench", nullptr, nullptr);
    GLFWwindow *helper = nullptr;
    python_taskqueue queue;
    // The callback makes a 1 x 1 window that shares GL objects with main. Its handle is also kept
    // in helper, so that it can be destroyed at the end.
    if (main == nullptr || !queue.start_up([&] { return helper = glfwCreateWindow(1, 1, "h", nullptr, main); })) {
        state.SkipWithError("no window or no Python");
        return;
    }
    glfwMakeContextCurrent(main);
    queue.lock_interpreter();
    PyObject *input = PyDict_New();
    // One reference for each queue_task call below: 200,000 timed and 2 before them. They are
    // taken here, with the interpreter locked, because locking inside the loop would be timed as
    // well.
    for (int i = 0; i < iterations + 2; ++i) {
        Py_INCREF(input);
    }
    queue.release_interpreter();
    // The first task keeps the worker inside the script for the whole run.
    queue.queue_task("slow", input, -1);
    queue.queue_task("slow", input, 7);
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        queue.queue_task("slow", input, 7);
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // If the 200,000 calls took 20 ms together, the mean would be 0.0001 ms and the ratio 1e-6.
    const double mean_ms = total_ms / static_cast<double>(state.iterations());
    state.counters["queue_task_ms"] = mean_ms;
    state.counters["ratio_to_script"] = mean_ms / script_ms;
    std::printf("queue_task %.6f ms beside a %.0f ms script: ratio %.2e\n", mean_ms, script_ms, mean_ms / script_ms);
    // The queue is stopped before the windows go, as it was started with the helper window.
    queue.shut_down();
    glfwDestroyWindow(helper);
    glfwDestroyWindow(main);
    glfwTerminate();
    // Leaves the scratch folder before it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
}
// The count is fixed because the references to input were taken for exactly this many calls; a
// count chosen by the library would not match them.
BENCHMARK(BM_QueueTaskBesideARunningScript)->Iterations(iterations)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
