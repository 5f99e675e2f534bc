/*
 * Gives tests an X display and a hidden OpenGL window. A display is either the one named by
 * DISPLAY or an Xvfb server started as a child process, chosen once per process and stopped at
 * exit. GlTest ties the steps together: display first, then GLFW, then the window, and the reverse
 * on the way down.
 */
#include "tests/support/gl_test_support.h"

#include <GLFW/glfw3.h>

#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vk38::test {

namespace {

std::vector<pid_t> XvfbProcesses;

// Waiting after the signal reaps the servers, so none is left behind as a zombie.
void stop_xvfb() {
    for (const pid_t process : XvfbProcesses) {
        ::kill(process, SIGTERM);
        ::waitpid(process, nullptr, 0);
    }
    XvfbProcesses.clear();
}

// Xvfb writes the display number it took to the descriptor once it accepts connections.
std::string start_xvfb() {
    int pipe_ends[2];
    // An empty string stands for failure here and in the functions that hand the display on.
    if (::pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    // The child keeps the write end open across exec and passes its number to Xvfb. If exec fails,
    // _exit leaves without running the exit handlers inherited from the parent.
    if (child == 0) {
        ::close(pipe_ends[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(pipe_ends[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    // The parent has closed its write end by now; otherwise the read below would not see the end
    // of the pipe when the child dies.
    if (child < 0) {
        ::close(pipe_ends[0]);
        return {};
    }
    // A second server shares the handler registered for the first. Should it be registered twice,
    // the second run finds the list already cleared.
    if (XvfbProcesses.empty()) {
        std::atexit(stop_xvfb);
    }
    XvfbProcesses.push_back(child);
    std::string number;
    pollfd wait{pipe_ends[0], POLLIN, 0};
    char c = 0;
    // The 20 seconds apply to each byte. Reading ends at the newline, at the end of the pipe or at
    // the timeout; the text 99 and a newline give display :99.
    while (::poll(&wait, 1, 20000) > 0 && ::read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipe_ends[0]);
    // No number means no usable server: it is stopped and reaped here, and its entry, the last
    // one, is taken off the list.
    if (number.empty()) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        XvfbProcesses.pop_back();
        return {};
    }
    return ":" + number;
}

// Mesa's driver keeps caches for the life of the process that the leak checker
// reports at exit. The driver is kept loaded so the reports name it and the
// suppressions below can match them.
void keep_gl_driver_loaded() {
    // The results are ignored, since a library missing on this system has nothing to keep loaded.
    for (const char *library : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "swrast_dri.so",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
}

} // namespace

std::string ensure_display() {
    static const std::string display = [] {
        keep_gl_driver_loaded();
        // An empty DISPLAY counts as unset and leads to a server of our own.
        if (const char *set = std::getenv("DISPLAY"); set != nullptr && *set != '\0') {
            return std::string(set);
        }
        std::string started = start_xvfb();
        if (!started.empty()) {
            ::setenv("DISPLAY", started.c_str(), 1);
        }
        return started;
    }();
    return display;
}

std::string private_display() {
    // Starts a server even when DISPLAY is set, and falls back to the shared display if that
    // fails. Pointing DISPLAY at it is left to private_display_scope.
    static const std::string display = [] {
        keep_gl_driver_loaded();
        std::string started = start_xvfb();
        return started.empty() ? ensure_display() : started;
    }();
    return display;
}

private_display_scope::private_display_scope() {
    // Saved before private_display() is called, because its fallback may set DISPLAY itself.
    if (const char *set = std::getenv("DISPLAY")) {
        previous_ = set;
    }
    display_ = private_display();
    if (!display_.empty()) {
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
}

private_display_scope::~private_display_scope() {
    if (previous_) {
        ::setenv("DISPLAY", previous_->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

gl_window::gl_window(int width, int height, bool gles) {
    // Hints persist from window to window, so those of an earlier one are cleared first.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    if (gles) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    } else {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    window_ = glfwCreateWindow(width, height, "vk38 test", nullptr, nullptr);
    // On failure the window stays null, and the caller has to check get().
    if (window_ != nullptr) {
        glfwMakeContextCurrent(window_);
    }
}

gl_window::~gl_window() {
    if (window_ != nullptr) {
        glfwDestroyWindow(window_);
    }
}

void GlTest::SetUp() {
    TempDirTest::SetUp();
    // The display has to be settled before glfwInit(), which connects to it.
    VK38_REQUIRE_DISPLAY();
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    window = std::make_unique<gl_window>(64, 64);
    ASSERT_NE(window->get(), nullptr) << "no OpenGL 3.3 core context on display " << ensure_display();
}

void GlTest::TearDown() {
    // The window has to go first: glfwTerminate() destroys what is left, and the handle would then
    // be stale.
    window.reset();
    glfwTerminate();
    TempDirTest::TearDown();
}

} // namespace vk38::test

// Read by the leak checker at start-up in every binary that links this file.
extern "C" const char *__lsan_default_suppressions() {
    // One pattern per line, matched against the module, function or source file names in a leak's
    // stack.
    return "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libX11.so\n"
           "leak:libpython3.11.so\n";
}
