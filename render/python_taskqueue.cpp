/*
 * Embeds a Python interpreter and runs screen scripts on a worker thread that uploads their pixels
 * to textures. The main thread finds or creates the renderer instance and queues it with an input;
 * the worker takes tasks from the front, calls the script under the interpreter lock and fills the
 * target. tasks_mutex_ guards the tasks and the replaced inputs, wake_mutex_ guards the sleep
 * flag, and the interpreter lock guards Python objects. start_up leaves the interpreter lock
 * released, so both threads take it only while they need it. shut_down stops the worker before it
 * frees what the worker uses.
 */
#include "render/python_taskqueue.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "foundation/config.h"
#include "foundation/log.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace {

constexpr const char *script_folder = "python/local/";
constexpr auto worker_wake_period = std::chrono::seconds(5);

// Class names double as file names, so nothing that could leave the folder.
bool is_plain_class_name(const std::string &name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Python's view of an integer, when it fits an int.
bool int_from_python(PyObject *value, int &out) {
    if (value == nullptr) {
        return false;
    }
    int overflow = 0;
    // -1 is both a valid value and the error mark, so the pending exception tells them apart. A
    // value that is not an integer leaves that exception set for report_error.
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0 || (number == -1 && PyErr_Occurred() != nullptr) ||
        number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

} // namespace

bool python_taskqueue::start_up(const window_maker &make_worker_window) {
    if (started_) {
        return usable_;
    }
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // Python leaves the process's signal handling alone, so an interrupt still reaches the host
    // program as before.
    config.install_signal_handlers = 0;
    // A bundled library only where one was shipped; otherwise the system's.
    std::error_code ignored;
    // The error_code form returns false on a failed lookup instead of throwing.
    if (std::filesystem::is_directory("python/lib/python3.11", ignored)) {
        PyConfig_SetBytesString(&config, &config.home, "python");
    }
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        write_error_log(std::string("Python Interpreter: failed to initialize: ") +
                        (status.err_msg != nullptr ? status.err_msg : "unknown error"));
        return false;
    }
    // Set before the remaining steps, because from here on shut_down has an interpreter to
    // finalise even if start_up fails. A repeated call then returns usable_ instead of
    // initialising twice.
    started_ = true;

    main_module_ = PyImport_AddModule("__main__"); // borrowed, lives as long as the interpreter
    if (main_module_ == nullptr) {
        write_error_log("Python Interpreter: __main__ module is missing");
        PyErr_Clear();
        // Initialisation leaves this thread holding the interpreter lock. Each later way out
        // releases it once and keeps the thread state, which shut_down needs to take the lock
        // again.
        main_thread_state_ = PyEval_SaveThread();
        return false;
    }
    PyObject *io = PyImport_ImportModule("io");
    PyObject *buffer = io != nullptr ? PyObject_CallMethod(io, "StringIO", nullptr) : nullptr;
    Py_XDECREF(io);
    // sys takes its own reference to the buffer, so the one from the call stays with error_buffer_
    // until shut_down.
    if (buffer == nullptr || PySys_SetObject("stderr", buffer) != 0) {
        Py_XDECREF(buffer);
        PyErr_Clear();
        main_thread_state_ = PyEval_SaveThread();
        return false;
    }
    error_buffer_ = buffer;
    // It runs in __main__, so what it defines is visible to the renderer scripts that run there
    // later.
    if (!run_script("abstractscreenrenderer")) {
        main_thread_state_ = PyEval_SaveThread();
        return false;
    }
    // The lock must be free before the worker starts, or its first task would wait for it.
    main_thread_state_ = PyEval_SaveThread();
    write_log("Python Interpreter setup complete");

    GLFWwindow *window = make_worker_window ? make_worker_window() : nullptr;
    if (window == nullptr) {
        write_error_log("Python Interpreter: failed to create the worker's window");
        return false;
    }
    exit_ = false;
    keep_sleeping_ = true;
    worker_ = std::thread(&python_taskqueue::worker_loop, this, window);
    usable_ = true;
    return true;
}

// The caller must not hold the interpreter lock here: the worker may need it to finish, and this
// thread takes it again below.
void python_taskqueue::shut_down() {
    if (!started_) {
        return;
    }
    if (!exit_.exchange(true) && worker_.joinable()) {
        {
            std::lock_guard lock(wake_mutex_);
            // Changed under the mutex so that it cannot slip in between the worker's test of the
            // flag and its going to sleep, where the notification would be lost.
            keep_sleeping_ = false;
        }
        wake_.notify_all();
        // Joining comes before taking the interpreter lock. The other way round, the worker could
        // wait for the lock while this thread waits for the worker.
        worker_.join();
    }
    PyEval_RestoreThread(main_thread_state_);
    {
        std::lock_guard lock(tasks_mutex_);
        for (render_task &task : tasks_) {
            // Tasks the worker never reached still own their inputs; their renderers are borrowed
            // and are released with the cache below.
            Py_XDECREF(task.input);
        }
        tasks_.clear();
        for (PyObject *input : replaced_inputs_) {
            Py_XDECREF(input);
        }
        replaced_inputs_.clear();
    }
    for (auto &[name, renderer] : renderers_) {
        // Failed renderers are cached as null, hence the null-tolerant release.
        Py_XDECREF(renderer);
    }
    renderers_.clear();
    Py_XDECREF(error_buffer_);
    error_buffer_ = nullptr;
    main_module_ = nullptr;
    // The references held here are dropped first, since Python objects must not be touched after
    // finalisation.
    Py_FinalizeEx();
    main_thread_state_ = nullptr;
    started_ = false;
    usable_ = false;
}

// Refused input stays with the caller, so each check comes before the task is stored. Target 0 is
// refused because GL uses it for no texture.
bool python_taskqueue::queue_task(const std::string &renderer, PyObject *input, int target) {
    if (!usable_ || renderer.empty() || input == nullptr || target == 0) {
        return false;
    }
    // The first request for a name takes the interpreter lock inside, so the caller must not be
    // holding it. Later requests are answered from the cache without it.
    PyObject *instance = find_renderer(renderer);
    if (instance == nullptr) {
        return false;
    }
    {
        std::lock_guard lock(tasks_mutex_);
        bool replaced = false;
        for (render_task &task : tasks_) {
            // A target has at most one waiting task. With targets 5 and 7 queued, a new task for 5
            // takes the first place, so a slow worker skips the outdated picture and the order
            // stays.
            if (task.target == target) {
                replaced_inputs_.push_back(task.input);
                task = render_task{instance, input, target};
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            tasks_.push_back(render_task{instance, input, target});
        }
    }
    {
        // The task is stored before the flag changes, so a worker woken by it finds the task in
        // the queue.
        std::lock_guard lock(wake_mutex_);
        keep_sleeping_ = false;
    }
    wake_.notify_one();
    return true;
}

// Calls come in pairs with release_interpreter and do not nest: the first restores the saved
// thread state, the second saves it again.
void python_taskqueue::lock_interpreter() {
    if (usable_) {
        PyEval_RestoreThread(main_thread_state_);
    }
}

void python_taskqueue::release_interpreter() {
    if (usable_) {
        main_thread_state_ = PyEval_SaveThread();
    }
}

// For "cabs/one/radar" the directory is "cabs/one/" and the class is "radar". The script comes
// from the common script folder by class name alone; the directory only goes to the constructor.
// The worker does not touch renderers_, so it needs no mutex.
PyObject *python_taskqueue::find_renderer(const std::string &name) {
    if (const auto found = renderers_.find(name); found != renderers_.end()) {
        return found->second;
    }
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string class_name = slash == std::string::npos ? name : name.substr(slash + 1);
    PyObject *instance = nullptr;
    lock_interpreter();
    if (main_module_ == nullptr) {
        write_error_log("Python Renderer: __main__ module is missing");
    } else if (!is_plain_class_name(class_name)) {
        write_error_log("Python Renderer: class name \"" + class_name + "\" is not made of a-z, 0-9 and _");
    } else if (run_script(class_name)) {
        PyObject *renderer_class = PyObject_GetAttrString(main_module_, class_name.c_str());
        if (renderer_class == nullptr) {
            PyErr_Clear();
            write_error_log("Python Renderer: class \"" + class_name + "\" not defined");
        } else {
            PyObject *arguments = Py_BuildValue("(s)", directory.c_str());
            if (arguments == nullptr) {
                PyErr_Clear();
                write_error_log("Python Renderer: failed to create initialization arguments");
            } else {
                // A failed constructor gives null, and report_error logs and clears its exception.
                // Otherwise the new reference belongs to the cache until shut_down.
                instance = PyObject_CallObject(renderer_class, arguments);
                report_error();
                Py_DECREF(arguments);
            }
            Py_DECREF(renderer_class);
        }
    }
    release_interpreter();
    renderers_.emplace(name, instance);
    return instance;
}

bool python_taskqueue::run_script(const std::string &file) {
    std::ifstream stream(script_folder + file + ".py", std::ios::binary);
    if (!stream) {
        return false;
    }
    const std::string source{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // The dictionary is borrowed. Using it for both globals and locals makes a class in the script
    // an attribute of __main__, which is where find_renderer looks it up.
    PyObject *globals = PyModule_GetDict(main_module_);
    PyObject *result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    if (result == nullptr) {
        report_error();
        return false;
    }
    Py_DECREF(result);
    return true;
}

void python_taskqueue::report_error() {
    if (PyErr_Occurred() == nullptr) {
        return;
    }
    if (error_buffer_ != nullptr) {
        // This writes to sys.stderr, which start_up replaced with the buffer, and clears the
        // exception, so the calls below start without one pending.
        PyErr_Print();
        PyObject *text = PyObject_CallMethod(error_buffer_, "getvalue", nullptr);
        // The characters belong to text, so they are logged before it is released.
        const char *utf8 = text != nullptr ? PyUnicode_AsUTF8(text) : nullptr;
        if (utf8 != nullptr) {
            write_error_log(utf8);
        }
        Py_XDECREF(text);
        // truncate alone leaves the position at the old end, and the next
        // write would pad the buffer with NULs up to it.
        Py_XDECREF(PyObject_CallMethod(error_buffer_, "seek", "i", 0));
        Py_XDECREF(PyObject_CallMethod(error_buffer_, "truncate", "i", 0));
        // Reading or resetting the buffer can itself fail; no exception may stay pending for the
        // next Python call.
        PyErr_Clear();
        return;
    }
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;
    // Fetching clears the exception and hands over its three references, released at the end.
    // Value and traceback may be null.
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        write_error_log("Python Interpreter: don't know how to handle null exception");
    }
    // Until this step the value may be bare text or a tuple instead of an exception instance.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (type == nullptr) {
        write_error_log("Python Interpreter: don't know how to handle null exception");
    }
    const auto text_of = [](PyObject *object) {
        std::string text;
        PyObject *string = object != nullptr ? PyObject_Str(object) : nullptr;
        const char *utf8 = string != nullptr ? PyUnicode_AsUTF8(string) : nullptr;
        if (utf8 != nullptr) {
            text = utf8;
        }
        Py_XDECREF(string);
        PyErr_Clear();
        return text;
    };
    if (type != nullptr) {
        write_error_log(text_of(type));
        write_error_log(text_of(value));
        const std::string trace = text_of(traceback);
        write_log(trace.empty() ? std::string("Python Interpreter: failed to retrieve the stack traceback") : trace);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

void python_taskqueue::worker_loop(GLFWwindow *window) {
    // A GL context is current per thread, so the uploads need this one made current here.
    glfwMakeContextCurrent(window);
    // Making a thread state needs no interpreter lock.
    PyThreadState *state = PyThreadState_New(PyInterpreterState_Main());
    std::vector<PyObject *> replaced;
    while (!exit_) {
        {
            std::lock_guard lock(wake_mutex_);
            // Reset before the queue is drained, not after. A task queued during the drain sets it
            // to false again and the wait below ends at once; a later reset would wipe out that
            // signal.
            keep_sleeping_ = true;
        }
        for (;;) {
            render_task task;
            bool have_task = false;
            {
                std::lock_guard lock(tasks_mutex_);
                // The local list is empty here, so the swap takes over the old inputs and leaves
                // an empty list behind. The mutex is released before the interpreter lock is
                // taken, so queuing never waits for a script.
                replaced.swap(replaced_inputs_);
                if (!tasks_.empty()) {
                    task = tasks_.front();
                    tasks_.pop_front();
                    have_task = true;
                }
            }
            if (!have_task && replaced.empty()) {
                break;
            }
            PyEval_RestoreThread(state);
            for (PyObject *input : replaced) {
                Py_XDECREF(input);
            }
            replaced.clear();
            if (have_task) {
                run_task(task);
                report_error();
            }
            // Released after each task, which lets the main thread get the interpreter between two
            // renders.
            PyEval_SaveThread();
        }
        std::unique_lock lock(wake_mutex_);
        // The predicate filters out spurious wake-ups, and the timeout makes the worker look at
        // the queue and exit_ again even without a notification.
        wake_.wait_for(lock, worker_wake_period, [this] { return !keep_sleeping_; });
    }
    // Clearing a thread state needs the interpreter lock; deleting the current one also releases
    // it.
    PyEval_RestoreThread(state);
    PyThreadState_Clear(state);
    PyThreadState_DeleteCurrent();
    glfwMakeContextCurrent(nullptr);
}

void python_taskqueue::run_task(render_task &task) {
    PyObject *result = PyObject_CallMethod(task.renderer, "render", "O", task.input);
    Py_XDECREF(task.input);
    task.input = nullptr;
    // The exception stays pending, and worker_loop reports it right after this call.
    if (result == nullptr) {
        return;
    }
    PyObject *width_object = PyObject_CallMethod(task.renderer, "get_width", nullptr);
    PyObject *height_object = PyObject_CallMethod(task.renderer, "get_height", nullptr);
    int width = 0;
    int height = 0;
    // A failed method call gives null, which counts as no size. The short circuit keeps the second
    // conversion from running with the first one's exception pending.
    const bool sized = int_from_python(width_object, width) && int_from_python(height_object, height);
    if (sized && task.target != -1) {
        Py_buffer view;
        if (PyObject_GetBuffer(result, &view, PyBUF_SIMPLE) == 0) {
            // Three bytes per pixel, so 1024 x 512 needs 1572864. Negative sizes count as 0, and
            // the largest int sizes still fit 64 bits unsigned. A longer result is accepted and
            // its tail ignored.
            const std::uint64_t needed = static_cast<std::uint64_t>(width > 0 ? width : 0) *
                                         static_cast<std::uint64_t>(height > 0 ? height : 0) * 3U;
            if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(view.len) < needed) {
                write_error_log("Python Renderer: render result of " + std::to_string(view.len) +
                                " bytes does not hold " + std::to_string(width) + " x " + std::to_string(height) +
                                " RGB pixels");
            } else {
                // The view keeps the script's memory in place during the upload. GL has copied the
                // pixels when glTexImage2D returns, so the view can be released afterwards.
                upload(task.target, static_cast<const unsigned char *>(view.buf), width, height);
            }
            PyBuffer_Release(&view);
        }
    }
    Py_XDECREF(width_object);
    Py_XDECREF(height_object);
    Py_DECREF(result);
}

void python_taskqueue::upload(std::int32_t target, const unsigned char *pixels, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(target));
    // Rows are packed without padding: three RGB pixels take 9 bytes, where the default alignment
    // of 4 would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // OpenGL ES generates mipmaps for sized formats only if they can be rendered to, which holds
    // for GL_SRGB8_ALPHA8 but not for GL_SRGB8. So the pixels are widened with an opaque alpha.
    if (Global.use_gles) {
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgba_scratch_.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            rgba_scratch_[i * 4] = pixels[i * 3];
            rgba_scratch_[i * 4 + 1] = pixels[i * 3 + 1];
            rgba_scratch_[i * 4 + 2] = pixels[i * 3 + 2];
            rgba_scratch_[i * 4 + 3] = 255;
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba_scratch_.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    // The main thread draws from another context; without a flush the upload could linger in this
    // context's command queue.
    glFlush();
}
