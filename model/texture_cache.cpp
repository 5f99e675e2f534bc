/*
 * Hands out integer handles for textures, found by name, and frees the GL objects of those left
 * idle. A requested name is normalised, looked up under each candidate path and, if new, located
 * on disk and appended to the entry list, whose index is the handle. Access through entry stamps
 * the texture with the time of the latest sweep, and release_unused compares those stamps to pick
 * what to release. Entries are not removed when released, so handles stay valid for the cache's
 * life.
 */
#include "model/texture_cache.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::string_view procedural_prefix = "make:";

// The name as the cache stores and looks it up, and the traits it carries.
void normalise_texture_name(std::string &name, std::string &traits, bool &procedural) {
    // Everything from the first bar on is dropped before the other parts are examined, so it
    // reaches neither the traits nor the lookup.
    if (const std::size_t bar = name.find('|'); bar != std::string::npos) {
        name.erase(bar);
    }
    procedural = name.starts_with(procedural_prefix);
    if (procedural) {
        // A procedural name loses only its prefix here; later colons and any extension stay part
        // of the key.
        name.erase(0, name.find(':') + 1);
        strip_leading_slashes(name);
        return;
    }
    // Traits follow the last colon and must be cut before the extension is stripped: "wood.tga:s"
    // gives traits "s" and then the name "wood". Without a colon the caller's traits string is
    // left untouched.
    if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) {
        traits = name.substr(colon + 1);
        name.erase(colon);
    }
    strip_file_extension(name);
    strip_leading_slashes(name);
}

} // namespace

std::pair<std::string, std::string> locate_texture_file(const std::vector<std::string> &candidates) {
    // The configured extension is tried for all candidates before the fallback list, so it wins
    // even where another format exists. An empty first string means that nothing was found.
    auto found = find_readable_file(candidates, {Global.default_ext});
    if (found.first.empty()) {
        found = find_readable_file(candidates, {".dds", ".tga", ".png", ".bmp", ".tex"});
    }
    return found;
}

std::int64_t texture_cache::steady_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

texture_cache::texture_cache() : names_(8) {
    names_.max_load_factor(1.0f);
    // Slot 0 holds a blank texture that stands in for invalid handles, so created textures start
    // at handle 1. Its last use stays 0, which keeps the sweep away from it.
    entries_.push_back({std::make_unique<texture_object>(), 0});
    // Uses before the first sweep are stamped with this time, since a stamp of 0 would read as not
    // in use.
    idle.current_time_ns = idle.clock();
}

// Deleting GL names needs the context that owns them to be current, so the cache must be destroyed
// before that context.
texture_cache::~texture_cache() {
    for (entry_record &entry : entries_) {
        const std::uint32_t name = entry.texture->gl_name;
        if (name != 0 && name != texture_no_gl_name) {
            glDeleteTextures(1, &name);
        }
    }
}

std::vector<std::string> texture_cache::candidate_names(const std::string &name) {
    return {Global.texture_path + name, name, "textures/" + name};
}

texture_handle texture_cache::find_handle(const std::string &name) const {
    // Entries are keyed by the name under which the file was located, which can carry a directory,
    // so a bare name has to be tried in each form.
    for (const std::string &candidate : candidate_names(name)) {
        if (const auto found = names_.find(candidate); found != names_.end()) {
            return found->second;
        }
    }
    return null_handle_;
}

texture_handle texture_cache::find_or_create(std::string name, bool load_now, std::uint32_t format_hint) {
    std::string traits;
    bool procedural = false;
    normalise_texture_name(name, traits, procedural);
    // A known texture is returned as it stands: the traits, format hint and load_now of this call
    // have no effect on it.
    if (const texture_handle existing = find_handle(name); existing != null_handle_) {
        return existing;
    }
    auto texture = std::make_unique<texture_object>();
    if (procedural) {
        texture->name = name;
        texture->type = procedural_prefix;
    } else {
        auto [located, extension] = locate_texture_file(candidate_names(name));
        // A failed search adds no entry, so the next request for the same name searches the disk
        // and logs again.
        if (located.empty()) {
            write_error_log("Bad file: failed do locate texture file \"" + name + "\"", log_category::file);
            return null_handle_;
        }
        texture->name = std::move(located);
        texture->type = std::move(extension);
        texture->traits = std::move(traits);
    }
    texture->format_hint = format_hint;
    // The size before the push is the new entry's index; the push below must stay in step with it.
    const auto handle = static_cast<texture_handle>(entries_.size());
    names_.emplace(texture->name, handle);
    write_log("Created texture object for \"" + texture->name + "\"", log_category::texture);
    // The reference is to the heap object, so it survives both the move of the pointer and a
    // reallocation of the list.
    texture_object &created = *texture;
    entries_.push_back({std::move(texture), 0});
    if (load_now) {
        created.load_data();
    }
    return handle;
}

texture_object &texture_cache::entry(texture_handle handle) {
    if (handle <= 0 || static_cast<std::size_t>(handle) >= entries_.size()) {
        return *entries_.front().texture;
    }
    entry_record &found = entries_[static_cast<std::size_t>(handle)];
    // Reuses the sweep's time instead of reading the clock on each access, so idle times are only
    // as fine as the interval between sweeps.
    found.last_use_ns = idle.current_time_ns;
    return *found.texture;
}

// Does not stamp the entry, so inspecting a texture does not keep it from being released. Handle 0
// gives the placeholder and one out of range gives null.
texture_object *texture_cache::record(texture_handle handle) {
    return handle >= 0 && static_cast<std::size_t>(handle) < entries_.size()
               ? entries_[static_cast<std::size_t>(handle)].texture.get()
               : nullptr;
}

const texture_object *texture_cache::record(texture_handle handle) const {
    return const_cast<texture_cache *>(this)->record(handle);
}

void texture_cache::bind_to_unit(int unit, texture_handle handle) {
    if (handle == null_handle_) {
        texture_object::unbind_unit(unit);
        return;
    }
    entry(handle).bind_to_unit(unit);
}

void texture_cache::release_unused() {
    idle.current_time_ns = idle.clock();
    const std::size_t count = entries_.size();
    // Each call examines one window of entries to spread the cost. With 250 entries and a sweep
    // size of 100, three calls cover 0-99, 100-199 and 200-249; the cursor then reaches 300 and
    // returns to 0.
    const std::size_t first = static_cast<std::size_t>(std::max(idle.cursor, 0));
    const std::size_t end = std::min(first + static_cast<std::size_t>(idle.sweep_size), count);
    bool released = false;
    for (std::size_t i = first; i < end; ++i) {
        entry_record &entry = entries_[i];
        // A procedural texture made again would queue its script again, and its
        // drawn content is never read back: it keeps its GL object.
        if (entry.last_use_ns == 0 || entry.texture->type == procedural_prefix ||
            idle.current_time_ns - entry.last_use_ns <= idle.idle_time_ns) {
            continue;
        }
        entry.texture->release();
        // Marks the entry as released, so later sweeps skip it until entry stamps it again.
        entry.last_use_ns = 0;
        released = true;
    }
    idle.cursor += idle.sweep_size;
    if (idle.cursor < 0 || static_cast<std::size_t>(idle.cursor) >= count) {
        idle.cursor = 0;
    }
    if (released) {
        // The GL may reuse a deleted name for a new texture; a stale binding record would then
        // make a needed bind look like a repeat.
        texture_object::forget_bound_units();
    }
}

std::string texture_cache::memory_summary() const {
    std::int64_t total_kb = 0;
    std::int64_t resident_kb = 0;
    int resident = 0;
    for (const entry_record &entry : entries_) {
        total_kb += entry.texture->size_kb;
        if (entry.texture->ready) {
            ++resident;
            resident_kb += entry.texture->size_kb;
        }
    }
    // Sizes are summed in kilobytes and shown in megabytes, so 1536 becomes 1.5. The total count
    // leaves out the placeholder in slot 0.
    return "; textures: " + std::to_string(resident) + " (" +
           format_number(static_cast<double>(resident_kb) / 1024.0, 2) + " mb) in vram, " +
           std::to_string(entries_.size() - 1) + " (" + format_number(static_cast<double>(total_kb) / 1024.0, 2) +
           " mb) total";
}
