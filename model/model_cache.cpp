/*
 * Hands out shared models by name, loading a file on first request. ModelByName brings the name to
 * one spelling, then asks Find, then LocateFile, then Register. An index in the name map leads to
 * the entry, and index 0 is the empty entry that records a failure, so that entry has to stay
 * first and empty.
 */
#include "model/model_cache.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

namespace {

// Puts the asset folder back however the load ends.
class asset_folder_guard {
public:
    asset_folder_guard() : saved_(Global.texture_path) {}
    ~asset_folder_guard() { Global.texture_path = saved_; }
    asset_folder_guard(const asset_folder_guard &) = delete;
    asset_folder_guard &operator=(const asset_folder_guard &) = delete;

private:
    std::string saved_;
};

} // namespace

std::deque<TModelCache::Entry> &TModelCache::entries() {
    // Entry 0 stands for every failure. A deque, so entries never move.
    static std::deque<Entry> list(1);
    return list;
}

std::unordered_map<std::string, std::size_t> &TModelCache::names() {
    static std::unordered_map<std::string, std::size_t> map;
    return map;
}

void TModelCache::reset() {
    entries().assign(1, Entry{});
    names().clear();
}

void TModelCache::Entry::Load(const std::string &located_name, bool dynamic) {
    model = std::make_shared<TModel3d>();
    name = located_name;
    if (!model->LoadFromFile(located_name, dynamic)) {
        model.reset();
        name.clear();
    }
}

std::pair<bool, TModel3d *> TModelCache::Find(const std::string &name) {
    for (const std::string &candidate : {name, "models/" + name}) {
        if (const auto found = names().find(candidate); found != names().end()) {
            // Also reached for a remembered failure: index 0 gives (true, null), which stops
            // ModelByName from trying the disk again.
            return {true, entries()[found->second].model.get()};
        }
    }
    return {false, nullptr};
}

std::string TModelCache::LocateFile(const std::string &name) {
    for (const char *extension : {".e3d", ".t3d"}) {
        if (file_is_readable(name + extension)) {
            return name;
        }
        if (file_is_readable("models/" + name + extension)) {
            return "models/" + name;
        }
    }
    return {};
}

TModel3d *TModelCache::Register(const std::string &located_name, bool dynamic) {
    entries().emplace_back();
    Entry &entry = entries().back();
    entry.Load(located_name, dynamic);
    if (entry.model == nullptr) {
        // The failed entry is the last one, so popping it leaves the other indexes valid.
        entries().pop_back();
        names()[located_name] = 0;
        return nullptr;
    }
    names()[located_name] = entries().size() - 1;
    return entry.model.get();
}

TModel3d *TModelCache::ModelByName(const std::string &name, bool dynamic) {
    const asset_folder_guard folder;
    if (!dynamic && name.find('/') != std::string::npos) {
        // Keeps the folder part, slash included: "data/" and "trees/oak" give "data/trees/".
        std::string path = Global.texture_path + name;
        path.erase(path.rfind('/') + 1);
        Global.texture_path = path;
    }
    // The extension and the case are dropped first, so differing spellings of a name share one map
    // entry.
    std::string normalised = name;
    strip_file_extension(normalised);
    normalised = to_lower_copy(normalised);

    if (const auto [found, model] = Find(normalised); found) {
        return model;
    }
    const std::string located = LocateFile(normalised);
    if (located.empty()) {
        write_error_log("Bad file: failed do locate 3d model file \"" + normalised + "\"", log_category::file);
        // Stored without "models/"; Find looks for the bare name first, so the next request hits
        // it.
        names()[normalised] = 0;
        return nullptr;
    }
    return Register(located, dynamic);
}
