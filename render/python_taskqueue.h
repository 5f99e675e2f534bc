#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct _object;
using PyObject = _object;
struct _ts;
using PyThreadState = _ts;
struct GLFWwindow;

// Cab screens drawn by Python scripts on one worker thread, which uploads the
// pixels into GL textures through a hidden window sharing the main context.
// After a failed start-up the queue refuses every task and its lock calls do
// nothing.
class python_taskqueue {
public:
    // Makes the worker's hidden window (its context shares objects with the main one).
    using window_maker = std::function<GLFWwindow *()>;

    python_taskqueue() = default;
    python_taskqueue(const python_taskqueue &) = delete;
    python_taskqueue &operator=(const python_taskqueue &) = delete;

    // Once, after the renderer is ready; false leaves the queue unusable.
    bool start_up(const window_maker &make_worker_window);
    // Stops and joins the worker and finalises the interpreter, when started.
    void shut_down();
    // The caller hands over one reference to input; false keeps it with the caller.
    // A target of -1 renders without uploading. Main thread only.
    bool queue_task(const std::string &renderer, PyObject *input, int target);
    // The interpreter lock for the main thread.
    void lock_interpreter();
    void release_interpreter();

private:
    struct render_task {
        PyObject *renderer = nullptr; // borrowed from the cache
        PyObject *input = nullptr;    // owned
        std::int32_t target = -1;
    };

    // Instance or null; failures are kept as null and never tried again.
    PyObject *find_renderer(const std::string &name);
    // Runs "python/local/" + file + ".py" in "__main__"; the interpreter lock is held.
    bool run_script(const std::string &file);
    void report_error();
    void worker_loop(GLFWwindow *window);
    void run_task(render_task &task);
    void upload(std::int32_t target, const unsigned char *pixels, int width, int height);

    PyObject *main_module_ = nullptr;
    PyObject *error_buffer_ = nullptr;
    PyThreadState *main_thread_state_ = nullptr;
    std::unordered_map<std::string, PyObject *> renderers_;

    std::mutex tasks_mutex_;
    std::deque<render_task> tasks_;
    // Inputs of replaced tasks: the worker drops them under its own interpreter
    // lock, so the main thread never waits for a running script.
    std::vector<PyObject *> replaced_inputs_;

    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool keep_sleeping_ = true;

    std::atomic<bool> exit_{false};
    std::thread worker_;
    bool started_ = false; // the interpreter was initialised
    bool usable_ = false;  // start-up completed
    std::vector<unsigned char> rgba_scratch_;
};
