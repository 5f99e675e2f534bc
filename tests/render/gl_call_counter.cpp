/*
 * Swaps libepoxy's function pointers for recorders that note a call and pass it on to the driver.
 * The constructor installs one recorder per listed entry point, and each leaves a remover that the
 * destructor runs to restore the old pointer. The call list and the removers are shared by all
 * counters, so only one may be alive at a time.
 */
#include "tests/render/gl_call_counter.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <type_traits>

namespace vk38::test {

namespace {

std::vector<gl_call> Calls;
std::vector<void (*)()> Removers;

template <typename T>
std::int64_t as_integer(T value) {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return static_cast<std::int64_t>(value);
    } else {
        // Pointers and floats still take a place in the list, so argument positions match the GL
        // signature.
        return 0;
    }
}

// Slot is a template argument so that each entry point gets its own statics; a plain function
// pointer could carry no state.
template <auto *Slot, typename Function>
struct recorder;

template <auto *Slot, typename R, typename... Args>
struct recorder<Slot, R (*)(Args...)> {
    using function = R (*)(Args...);
    static inline function driver = nullptr;
    static inline function previous = nullptr;
    static inline const char *name = nullptr;

    static R call(Args... args) {
        Calls.push_back(gl_call{name, {as_integer(args)...}});
        return driver(args...);
    }

    static void install(const char *entry_point) {
        name = entry_point;
        // The driver's address is looked up anew because the slot may still hold libepoxy's
        // resolver, which overwrites the slot on its first call and would throw the recorder out.
        // An entry point the context lacks is left alone and counts 0.
        driver = reinterpret_cast<function>(glfwGetProcAddress(entry_point));
        if (driver == nullptr) {
            return;
        }
        previous = *Slot;
        *Slot = &call;
        Removers.push_back([] { *Slot = previous; });
    }
};

template <auto *Slot>
void record(const char *entry_point) {
    recorder<Slot, std::remove_pointer_t<decltype(Slot)>>::install(entry_point);
}

// #entry is taken before macro expansion and gives the GL name, while &entry expands to libepoxy's
// pointer.
#define VK38_RECORD(entry) record<&entry>(#entry)

} // namespace

gl_call_counter::gl_call_counter() {
    Calls.clear();
    VK38_RECORD(glBindBuffer);
    VK38_RECORD(glBindBufferBase);
    VK38_RECORD(glBindVertexArray);
    VK38_RECORD(glBindFramebuffer);
    VK38_RECORD(glBindRenderbuffer);
    VK38_RECORD(glUseProgram);
    VK38_RECORD(glDrawBuffers);
    VK38_RECORD(glRenderbufferStorage);
    VK38_RECORD(glRenderbufferStorageMultisample);
    VK38_RECORD(glDrawArrays);
    VK38_RECORD(glDrawElements);
    VK38_RECORD(glMultiDrawArrays);
    VK38_RECORD(glBufferData);
    VK38_RECORD(glBufferSubData);
    VK38_RECORD(glGenBuffers);
    VK38_RECORD(glDeleteBuffers);
    VK38_RECORD(glReadPixels);
    VK38_RECORD(glClear);
    VK38_RECORD(glActiveTexture);
    VK38_RECORD(glBindTexture);
    VK38_RECORD(glBindTextures);
    VK38_RECORD(glBindTextureUnit);
    VK38_RECORD(glCompileShader);
    VK38_RECORD(glLinkProgram);
    VK38_RECORD(glFramebufferTexture2D);
    VK38_RECORD(glViewport);
    VK38_RECORD(glPolygonOffset);
}

gl_call_counter::~gl_call_counter() {
    for (auto remove : Removers) {
        remove();
    }
    Removers.clear();
    Calls.clear();
}

int gl_call_counter::count(const std::string &name) const { return static_cast<int>(calls(name).size()); }

// Returns copies, which outlast clear(); all() refers to the live list.
std::vector<gl_call> gl_call_counter::calls(const std::string &name) const {
    std::vector<gl_call> out;
    for (const gl_call &call : Calls) {
        if (call.name == name) {
            out.push_back(call);
        }
    }
    return out;
}

const std::vector<gl_call> &gl_call_counter::all() const { return Calls; }

void gl_call_counter::clear() { Calls.clear(); }

} // namespace vk38::test
