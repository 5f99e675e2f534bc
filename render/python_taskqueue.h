#pragma once

#include <string>

struct _object;
using PyObject = _object;

// Cab screens drawn by Python scripts on one worker thread, which uploads the
// pixels into GL textures through a hidden window sharing the main context.
// After a failed start-up the queue refuses every task and its lock calls do
// nothing.
class python_taskqueue {
public:
    // Once, after the renderer is ready; false leaves the queue unusable.
    bool start_up();
    // Stops and joins the worker and finalises the interpreter, when started.
    void shut_down();
    // The caller hands over one reference to input; false keeps it with the caller.
    // A target of -1 renders without uploading.
    bool queue_task(const std::string &renderer, PyObject *input, int target);
    // The interpreter lock for the main thread.
    void lock_interpreter();
    void release_interpreter();
};
