/*
 * Runs small Python renderers on the queue's worker thread and checks what reaches the textures,
 * the log and a list named "events". A test writes its scripts, calls start() with the window
 * whose objects the worker shares, queues tasks with a dictionary and a target texture, and calls
 * drain() before it looks at results. Python objects are touched only between lock_interpreter()
 * and release_interpreter(), as the worker uses the same interpreter. A dictionary belongs to the
 * queue once queue_task() accepts it and stays with the caller when it is refused. The later
 * fixture reaches the queue through the texture cache instead.
 */
#include "render/python_taskqueue.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/texture_cache.h"
#include "model/texture_object.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Every test script appends what it saw to "events" in "__main__".
constexpr const char *base_script = R"(import os, time
events = []
class abstractscreenrenderer(object):
    def __init__(self, lookup_path):
        self.lookup_path = lookup_path
    def get_width(self):
        return 64
    def get_height(self):
        return 32
)";

// The red and green values give away a pixel's column and row, so swapped axes, a flipped image or
// a wrong row length show up. The largest values, 252 and 248, still fit in a byte.
constexpr const char *gradient_script = R"(class gradient(abstractscreenrenderer):
    def render(self, state):
        events.append(("gradient", dict(state)))
        return bytearray(b"".join(bytes((x * 4, y * 8, 7)) for y in range(32) for x in range(64)))
)";

// Target -1: marks that every task queued before it has finished.
constexpr const char *fence_script = R"(if "events" not in globals():
    events = []
class fence(abstractscreenrenderer):
    def render(self, state):
        events.append(("fence", state["id"]))
        return b""
)";

// With "gate" it holds the worker until the file "go" exists.
constexpr const char *recorder_script = R"(class recorder(abstractscreenrenderer):
    def __init__(self, lookup_path):
        abstractscreenrenderer.__init__(self, lookup_path)
        events.append(("created", lookup_path))
    def render(self, state):
        if "gate" in state:
            deadline = time.time() + 10
            while not os.path.exists("go") and time.time() < deadline:
                time.sleep(0.005)
        events.append(("recorder", dict(state)))
        return bytes(64 * 32 * 3)
)";

// The message is distinctive so that the log search cannot match another error.
constexpr const char *raiser_script = R"(class raiser(abstractscreenrenderer):
    def render(self, state):
        raise ValueError("vk38 screen gk27 broke")
)";

// One byte less than the 6144 that 64 x 32 RGB pixels take, the closest a wrong size can come from
// below.
constexpr const char *short_script = R"(class short(abstractscreenrenderer):
    def render(self, state):
        return b"\x01" * (64 * 32 * 3 - 1)
)";

// Owns the queue and the worker's window. A test has to call start() itself, since some of them
// change the scripts or the context first.
class PythonTaskQueueTest : public vk38::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip in the base SetUp() only returns to this function, so it has to stop here by
        // itself.
        if (IsSkipped()) {
            return;
        }
        // Log searches and counts in the tests rely on no lines being left from an earlier one.
        reset_log_state();
        write_file("python/local/abstractscreenrenderer.py", base_script);
        write_file("python/local/gradient.py", gradient_script);
        write_file("python/local/fence.py", fence_script);
        write_file("python/local/recorder.py", recorder_script);
        write_file("python/local/raiser.py", raiser_script);
        write_file("python/local/short.py", short_script);
    }

    void TearDown() override {
        // The worker has to end before its window goes, because GLFW does not allow a window to be
        // destroyed while its context is current on another thread. The shared test window goes
        // last.
        queue.shut_down();
        if (helper != nullptr) {
            glfwDestroyWindow(helper);
        }
        Global.use_gles = false;
        GlTest::TearDown();
    }

    // The worker's window, sharing the current test window's objects.
    bool start(GLFWwindow *main) {
        // The queue calls this function when it wants the worker's window. The handle is kept in
        // helper because the fixture, not the queue, destroys it.
        return queue.start_up([this, main] {
            helper = glfwCreateWindow(1, 1, "vk38 helper", nullptr, main);
            return helper;
        });
    }

    // Builds a dictionary of strings and returns it as a new reference. The interpreter is
    // released again before the caller passes it to queue_task().
    PyObject *dictionary(const std::vector<std::pair<std::string, std::string>> &entries) {
        queue.lock_interpreter();
        PyObject *input = PyDict_New();
        for (const auto &[key, value] : entries) {
            PyObject *text = PyUnicode_FromString(value.c_str());
            PyDict_SetItemString(input, key.c_str(), text);
            // The dictionary holds its own reference to the text, so this one has to be dropped or
            // the string would leak.
            Py_DECREF(text);
        }
        queue.release_interpreter();
        return input;
    }

    // repr of a Python expression evaluated in "__main__".
    std::string evaluate(const std::string &expression) {
        queue.lock_interpreter();
        // Both calls return borrowed references, so neither the module nor its dictionary is
        // released below.
        PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyObject *value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
        std::string text = "<error>";
        if (value != nullptr) {
            PyObject *repr = PyObject_Repr(value);
            // The characters belong to repr, so they are copied into text before repr is released.
            text = PyUnicode_AsUTF8(repr);
            Py_DECREF(repr);
            Py_DECREF(value);
        } else {
            // A pending exception would otherwise turn up in the next Python call, which may be
            // the worker's. The caller sees "<error>", which drain() takes as not finished yet.
            PyErr_Clear();
        }
        queue.release_interpreter();
        return text;
    }

    // Waits until the worker has run everything queued so far.
    void drain() {
        // The counter is shared by all tests in the process, so an id is never used twice and an
        // old fence cannot end a new wait.
        static int fence_id = 0;
        const std::string id = std::to_string(++fence_id);
        // The worker takes tasks in order, so once this one has left its event the earlier ones
        // are over, whether they succeeded or failed.
        ASSERT_TRUE(queue.queue_task("fence", dictionary({{"id", id}}), -1));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (evaluate("('fence', '" + id + "') in events") != "True") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker did not finish its tasks";
            // The interpreter is free during the sleep, which lets the worker go on.
            std::this_thread::sleep_for(2ms);
        }
    }

    // Starts at 4 x 4 pixels, a size none of the renderers draw, so a width of 4 later means that
    // nothing was uploaded.
    static GLuint make_texture() {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const std::vector<unsigned char> grey(4 * 4 * 3, 50);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
        return name;
    }

    // Level 0 as RGBA through a framebuffer (OpenGL ES has no glGetTexImage).
    static std::vector<unsigned char> read_back(GLuint texture, int width, int height) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 0);
        // Rows are packed without padding, which the index sums in the tests depend on. Reading
        // RGBA bytes works in both dialects, and a texture without alpha reads as 255.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // Binding the name again also makes an upload from the worker's context visible in this one.
    // The level query is not part of OpenGL ES 3.0, and the OpenGL ES test does without it.
    static GLint texture_width(GLuint texture) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        return width;
    }

    // Looks for part of a line, so a test does not depend on prefixes or on the rest of a
    // traceback.
    static bool error_logged(const std::string &part) {
        for (const std::string &line : recent_log_lines()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    python_taskqueue queue;
    GLFWwindow *helper = nullptr;
};

// Pixels come four bytes apart: x = 10, y = 2 starts at (2 * 64 + 10) * 4 = 552 and should hold
// 40, 16, 7, 255.
void expect_gradient(const std::vector<unsigned char> &pixels) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 64 + x) * 4;
            ASSERT_EQ(pixels[at], x * 4) << x << "," << y;
            ASSERT_EQ(pixels[at + 1], y * 8) << x << "," << y;
            ASSERT_EQ(pixels[at + 2], 7);
            ASSERT_EQ(pixels[at + 3], 255);
        }
    }
}

// The texture grows from 4 x 4 to 64 x 32, so the worker has to give it new storage and not just
// fill the old.
TEST_F(PythonTaskQueueTest, GradientFillsTheTextureOnDesktopGl) {
    ASSERT_TRUE(start(window->get()));
    const GLuint texture = make_texture();
    ASSERT_TRUE(queue.queue_task("gradient", dictionary({}), static_cast<int>(texture)));
    drain();
    ASSERT_EQ(texture_width(texture), 64);
    expect_gradient(read_back(texture, 64, 32));
}

TEST_F(PythonTaskQueueTest, GradientFillsTheTextureOnOpenGlEs) {
    // The desktop window is dropped first, so that the worker shares the OpenGL ES context and
    // make_texture() works in it.
    window.reset();
    vk38::test::gl_window es(64, 64, true);
    Global.use_gles = true;
    ASSERT_TRUE(start(es.get()));
    const GLuint texture = make_texture();
    ASSERT_TRUE(queue.queue_task("gradient", dictionary({}), static_cast<int>(texture)));
    drain();
    expect_gradient(read_back(texture, 64, 32));
    // The window es is local and goes at the end of this test, before TearDown() runs. The worker
    // and its window therefore have to go here, and the cleared pointer keeps TearDown() from
    // destroying the window twice.
    queue.shut_down();
    glfwDestroyWindow(helper);
    helper = nullptr;
}

// The first task waits for the file "go", so the next three are queued while it holds the worker.
// "c" has the same target as "a" and takes over its place, ahead of "b"; "a" never runs. The
// waiting script sleeps, which frees the interpreter for building the dictionaries.
TEST_F(PythonTaskQueueTest, ASecondRequestForATextureReplacesTheFirstInItsPlace) {
    ASSERT_TRUE(start(window->get()));
    const GLuint held = make_texture();
    const GLuint first = make_texture();
    const GLuint other = make_texture();
    ASSERT_TRUE(queue.queue_task("recorder", dictionary({{"gate", "1"}}), static_cast<int>(held)));
    ASSERT_TRUE(queue.queue_task("recorder", dictionary({{"n", "a"}}), static_cast<int>(first)));
    ASSERT_TRUE(queue.queue_task("recorder", dictionary({{"n", "b"}}), static_cast<int>(other)));
    ASSERT_TRUE(queue.queue_task("recorder", dictionary({{"n", "c"}}), static_cast<int>(first)));
    write_file("go", "");
    drain();
    EXPECT_EQ(evaluate("[e[1].get('n') for e in events if e[0] == 'recorder']"), "[None, 'c', 'b']");
}

TEST_F(PythonTaskQueueTest, RefusedRequestsKeepTheInputWithTheCaller) {
    ASSERT_TRUE(start(window->get()));
    // The file exists under this name, so the refusal comes from the capital letter and not from a
    // missing script.
    write_file("python/local/Recorder.py", recorder_script);
    PyObject *input = dictionary({});
    struct refused_case {
        std::string renderer;
        int target;
    };
    // In order: no texture, no name, a capital letter, a dot, a path with a file ending, and a
    // script that does not exist.
    const std::vector<refused_case> cases{
        {"recorder", 0}, {"", 5}, {"Recorder", 5}, {"re.corder", 5}, {"../local/recorder.py", 5}, {"missing", 5},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_FALSE(queue.queue_task(c.renderer, input, c.target));
    }
    EXPECT_FALSE(queue.queue_task("recorder", nullptr, 5));
    EXPECT_TRUE(error_logged("Python Renderer: class name \"Recorder\""));
    queue.lock_interpreter();
    // A count of 1 shows that none of the refusals kept or released a reference, so the test can
    // still release the dictionary itself.
    EXPECT_EQ(Py_REFCNT(input), 1);
    Py_DECREF(input);
    queue.release_interpreter();
}

TEST_F(PythonTaskQueueTest, TheDirectoryPartGoesToTheConstructorNeverToTheFileRead) {
    // A decoy: its class adds no "created" event, so reading this file instead of the one in
    // python/local would leave the first list below empty.
    write_file("screens/recorder.py", "class recorder(abstractscreenrenderer):\n    pass\n");
    ASSERT_TRUE(start(window->get()));
    ASSERT_TRUE(queue.queue_task("screens/recorder", dictionary({}), static_cast<int>(make_texture())));
    drain();
    EXPECT_EQ(evaluate("[e[1] for e in events if e[0] == 'created']"), "['screens/']");
    EXPECT_EQ(evaluate("len([e for e in events if e[0] == 'recorder'])"), "1");
}

// The failed lookup is remembered, so a script that appears afterwards is still refused. Both
// refusals leave the dictionary with the test, which releases it once at the end.
TEST_F(PythonTaskQueueTest, AMissingScriptIsLookedUpOnce) {
    ASSERT_TRUE(start(window->get()));
    PyObject *input = dictionary({});
    EXPECT_FALSE(queue.queue_task("later", input, -1));
    write_file("python/local/later.py", "class later(abstractscreenrenderer):\n    pass\n");
    EXPECT_FALSE(queue.queue_task("later", input, -1));
    queue.lock_interpreter();
    Py_DECREF(input);
    queue.release_interpreter();
}

TEST_F(PythonTaskQueueTest, FailedRendersLogAndLeaveTheTextureAsItWas) {
    ASSERT_TRUE(start(window->get()));
    const GLuint texture = make_texture();
    ASSERT_TRUE(queue.queue_task("raiser", dictionary({}), static_cast<int>(texture)));
    // This goes to a texture of its own, since a second task for the first one could replace the
    // raiser before it ran.
    ASSERT_TRUE(queue.queue_task("short", dictionary({}), static_cast<int>(make_texture())));
    drain();
    EXPECT_TRUE(error_logged("ValueError: vk38 screen gk27 broke"));
    EXPECT_TRUE(error_logged("Traceback"));
    EXPECT_TRUE(error_logged("does not hold 64 x 32 RGB pixels"));
    // Still the 4 pixels of make_texture(): the exception came before any upload.
    EXPECT_EQ(texture_width(texture), 4);
    // The error buffer starts empty again after each report.
    ASSERT_TRUE(queue.queue_task("raiser", dictionary({}), static_cast<int>(texture)));
    drain();
    int reports = 0;
    for (const std::string &line : recent_log_lines()) {
        if (line.find("Traceback") != std::string::npos) {
            ++reports;
            // A zero byte would mean that the buffer had been emptied only in part. A second
            // "Traceback" in the same line would mean that the first report was still in it.
            EXPECT_EQ(line.find('\0'), std::string::npos);
            EXPECT_EQ(line.find("Traceback"), line.rfind("Traceback"));
        }
    }
    // Two from the raiser; the short image is logged without a traceback.
    EXPECT_EQ(reports, 2);
}

TEST_F(PythonTaskQueueTest, ShutDownReleasesQueuedTasksAndReturns) {
    ASSERT_TRUE(start(window->get()));
    // The file is there before the task is queued, so the gate opens at once and shut_down() need
    // not wait out the script's ten seconds.
    write_file("go", "");
    ASSERT_TRUE(queue.queue_task("recorder", dictionary({{"gate", "1"}}), -1));
    // Each task gets a new texture, because tasks with the same target would replace one another
    // and leave little to release.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(queue.queue_task("recorder", dictionary({}), static_cast<int>(make_texture())));
    }
    queue.shut_down();
    EXPECT_FALSE(queue.queue_task("recorder", nullptr, 5));
}

TEST_F(PythonTaskQueueTest, AfterAFailedStartTheQueueIsHarmless) {
    // The queue runs this script at start, so without it start_up() fails before it asks for a
    // window.
    std::filesystem::remove(dir / "python/local/abstractscreenrenderer.py");
    EXPECT_FALSE(start(window->get()));
    EXPECT_EQ(helper, nullptr) << "no worker window without the base script";
    queue.lock_interpreter();
    queue.release_interpreter();
    // This is not a Python object, so the refusal has to come before the input is looked at or its
    // reference count changed.
    int dummy_input = 0;
    EXPECT_FALSE(queue.queue_task("gradient", reinterpret_cast<PyObject *>(&dummy_input), 5));
    queue.shut_down();
}

// "make:" textures through the texture cache, with the queue behind the link.
class ProceduralTextureTest : public PythonTaskQueueTest {
protected:
    void SetUp() override {
        PythonTaskQueueTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        current = &queue;
        // The lambdas capture nothing and find the queue through the static pointer, which has to
        // be set before a texture uses the link.
        texture_object::python_link = {[] { current->lock_interpreter(); },
                                       [] { current->release_interpreter(); },
                                       [](const std::string &renderer, PyObject *input, int target) {
                                           return current->queue_task(renderer, input, target);
                                       }};
    }
    void TearDown() override {
        // The link goes before the queue is shut down, so no texture can call a queue that has
        // ended.
        texture_object::python_link = {};
        PythonTaskQueueTest::TearDown();
    }
    static python_taskqueue *current;
};

python_taskqueue *ProceduralTextureTest::current = nullptr;

TEST_F(ProceduralTextureTest, NamesGiveTheirRendererAndDictionary) {
    // Copies of the recorder under two more class names. Only the class name changes, 14 being the
    // length of "class recorder", so their events are still marked "recorder" and one query below
    // serves all cases.
    for (const std::string renderer : {"a", "clock"}) {
        std::string script = recorder_script;
        script.replace(script.find("class recorder"), 14, "class " + renderer);
        write_file("python/local/" + renderer + ".py", script);
    }
    ASSERT_TRUE(start(window->get()));
    struct name_case {
        std::string name;
        std::string seen;
    };
    // Keys become lower case and values keep theirs. A name without a question mark gives a single
    // entry made of the name itself, an empty part between two & signs gives an empty key and
    // value, and the later of two equal keys wins. The single-byte letters in the last name arrive
    // in Python as proper text, shown here in UTF-8.
    const std::vector<name_case> cases{
        {"make:clock?Hour=12&min=30", "{'hour': '12', 'min': '30'}"},
        {"make:Clock", "{'clock': 'Clock'}"},
        {"make:a?x=1&&y=2", "{'x': '1', '': '', 'y': '2'}"},
        {"make:recorder?t=\xB9\xE6&t=2", "{'t': '2'}"},
        {"make:recorder?n=\xB9\xE6", "{'n': '\xC4\x85\xC4\x87'}"},
    };
    // The cache is local, so its textures are gone before TearDown() clears the link.
    texture_cache cache;
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.name);
        const texture_handle handle = cache.find_or_create(c.name, true, GL_RGB);
        ASSERT_NE(handle, 0);
        // The bind is what queues the task; creating the entry only prepares it.
        ASSERT_TRUE(cache.entry(handle).bind_to_unit(0));
        drain();
        // The events of earlier cases are still in the list, so only the last one is compared.
        EXPECT_EQ(evaluate("[e[1] for e in events if e[0] == 'recorder'][-1]"), c.seen);
    }
}

// A texture asks for its image once; releasing it clears that, so the next bind asks again and the
// renderer runs twice.
TEST_F(ProceduralTextureTest, ABindAfterTheReleaseQueuesAgain) {
    ASSERT_TRUE(start(window->get()));
    texture_cache cache;
    texture_object &texture = cache.entry(cache.find_or_create("make:recorder?n=1", true, GL_RGB));
    ASSERT_TRUE(texture.bind_to_unit(0));
    drain();
    texture.release();
    ASSERT_TRUE(texture.bind_to_unit(0));
    drain();
    EXPECT_EQ(evaluate("len([e for e in events if e[0] == 'recorder'])"), "2");
}

TEST_F(ProceduralTextureTest, TheShippedClockDrawsItsDial) {
    // The shipped base script replaces the one that creates "events", so here the list first comes
    // into being with the fence script.
    for (const char *script : {"abstractscreenrenderer.py", "clock.py"}) {
        std::filesystem::copy_file(vk38::test::source_dir() / "data/python/local" / script,
                                   dir / "python/local" / script, std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(start(window->get()));
    texture_cache cache;
    texture_object &texture = cache.entry(cache.find_or_create("make:clock?hour=12&min=30", true, GL_RGB));
    // At 12:30 the hour hand stands 15 degrees past the top. Eight rows above a centre at (32, 32)
    // that is about 2 pixels to the right, near x = 34, and the minute hand points straight down.
    ASSERT_TRUE(texture.bind_to_unit(0));
    drain();
    ASSERT_EQ(texture_width(texture.gl_name), 64);
    const std::vector<unsigned char> pixels = read_back(texture.gl_name, 64, 64);
    const auto pixel = [&](int x, int y, int channel = 0) {
        return pixels[(static_cast<std::size_t>(y) * 64 + x) * 4 + channel];
    };
    // Row 0 of the texture is the script's first row: the top of the dial.
    EXPECT_EQ(pixel(1, 1), 192) << "outside the dial";
    EXPECT_GT(pixel(32, 20), 200) << "the face between the centre and the ticks";
    // The darkest of three neighbours is taken, so the check does not hang on how the thin hand is
    // rounded to pixels.
    EXPECT_LT(std::min({pixel(33, 24), pixel(34, 24), pixel(35, 24)}), 60) << "the hour hand just past 12";
    EXPECT_GT(pixel(32, 50), 150) << "the minute hand points down, in red";
    EXPECT_LT(pixel(32, 50, 1), 60) << "the minute hand points down, in red";
}

} // namespace

namespace {

TEST_F(PythonTaskQueueTest, TheShippedCabScreenDrawsItsBars) {
    for (const char *script : {"abstractscreenrenderer.py", "cabscreen.py"}) {
        std::filesystem::copy_file(vk38::test::source_dir() / "data/python/local" / script,
                                   dir / "python/local" / script, std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(start(window->get()));
    const GLuint texture = make_texture();
    // A velocity of 80 lights half of the bar, so x = 30 is lit and x = 100 is not. "bad" cannot
    // be read as a number and has to give an empty bar, not a failed render.
    ASSERT_TRUE(queue.queue_task("cabscreen", dictionary({{"velocity", "80"}, {"pd", "bad"}}),
                                 static_cast<int>(texture)));
    drain();
    // This stops the test before read_back() and the index sums below use a size the texture does
    // not have.
    ASSERT_EQ(texture_width(texture), 128);
    const std::vector<unsigned char> pixels = read_back(texture, 128, 64);
    const auto green = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * 128 + x) * 4 + 1]; };
    EXPECT_EQ(green(30, 10), 200) << "half the speed bar is lit";
    EXPECT_EQ(green(100, 10), 40) << "the rest is dark";
    EXPECT_EQ(green(30, 26), 40) << "an unreadable pressure counts as 0";
}

} // namespace
