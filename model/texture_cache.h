#pragma once

#include "model/texture_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// 32-bit FNV-1a over the bytes of a name.
struct texture_name_hash {
    std::size_t operator()(std::string_view name) const {
        std::uint32_t hash = 0x811C9DC5u;
        for (const char c : name) {
            hash ^= static_cast<std::uint8_t>(c);
            hash *= 16777619u;
        }
        return hash;
    }
};

// The located file of a texture name: the first readable of the candidate names,
// with the "defaultext" setting first and then ".dds", ".tga", ".png", ".bmp",
// ".tex"; (name without extension, extension), or two empty texts.
std::pair<std::string, std::string> locate_texture_file(const std::vector<std::string> &candidates);

// Every texture the program draws with. Entries are never removed, so a handle
// stays valid (and a texture_object reference stays put) for the life of the
// cache; entry 0 is the null texture. The GL objects are deleted with the cache,
// which needs the GL context then. Main thread only.
//
// Names: everything from the first '|' is cut; "make:" + text names a procedural
// texture (the text without leading '/'); any other name gives the letters after
// its last ':' as traits and loses them, its extension and its leading '/'. The
// extension asked for does not pick the file: the probe order does.
class texture_cache {
public:
    struct entry_record {
        std::unique_ptr<texture_object> texture;
        std::int64_t last_use_ns = 0; // 0 = not used since creation or the last release
    };
    using clock_function = std::int64_t (*)();

    // Textures not bound for the idle time lose their GL object, a few entries a step.
    struct idle_policy {
        std::int64_t idle_time_ns = 600'000'000'000;
        int sweep_size = 60;
        int cursor = 0;
        std::int64_t current_time_ns = 0; // stamps are this time, which only the sweep advances
        clock_function clock = steady_clock_ns;
    };

    texture_cache();
    ~texture_cache();
    texture_cache(const texture_cache &) = delete;
    texture_cache &operator=(const texture_cache &) = delete;

    // The handle of the named texture, made (and, with load_now, loaded) on first
    // use; 0 when no file is found, which is logged and tried again next time.
    texture_handle find_or_create(std::string name, bool load_now, std::uint32_t format_hint);
    // The entry stored under the first candidate of a normalised name; 0 if none.
    texture_handle find_handle(const std::string &name) const;
    // Stamps the entry's last use. A handle from elsewhere gives the null texture.
    texture_object &entry(texture_handle handle);
    // The entry without stamping it; null for a handle this cache never issued.
    texture_object *record(texture_handle handle);
    const texture_object *record(texture_handle handle) const;
    std::size_t size() const { return entries_.size(); }

    // Handle 0 unbinds the unit.
    void bind_to_unit(int unit, texture_handle handle);
    // One step of the idle sweep; once a second while "gfx.resource.sweep" is on.
    void release_unused();
    // "; textures: <n> (<mb> mb) in vram, <n> (<mb> mb) total"
    std::string memory_summary() const;

    idle_policy idle;

    static std::int64_t steady_clock_ns();

private:
    // texture_path + name, name, "textures/" + name.
    static std::vector<std::string> candidate_names(const std::string &name);

    texture_handle null_handle_ = 0;
    std::vector<entry_record> entries_;
    std::unordered_map<std::string, texture_handle, texture_name_hash> names_;
};
