#include "render/python_taskqueue.h"

bool python_taskqueue::start_up() {
    // not yet built: the interpreter, the base script and the worker thread.
    return false;
}

void python_taskqueue::shut_down() {
    // not yet built: nothing was started.
}

bool python_taskqueue::queue_task(const std::string &renderer, PyObject *input, int target) {
    // not yet built: the queue refuses every task.
    return false;
}

void python_taskqueue::lock_interpreter() {
    // not yet built: no interpreter runs.
}

void python_taskqueue::release_interpreter() {
    // not yet built: no interpreter runs.
}
