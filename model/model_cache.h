#pragma once

#include "model/model3d.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

// The one store of loaded models. A file is loaded once and shared; models
// live until the program ends, so the pointers handed out stay valid. A name
// that was not found or did not load is remembered and not tried again.
// Main thread only.
class TModelCache {
public:
    struct Entry {
        std::shared_ptr<TModel3d> model;
        std::string name;

        // A new model loaded from the located name; emptied on failure.
        void Load(const std::string &located_name, bool dynamic);
    };

    // Null when the model is not available. Dynamic: vehicle and cab models.
    // While the model loads, the asset folder (texture_path) is that of a
    // non-dynamic name with a folder part; it is put back on every exit.
    static TModel3d *ModelByName(const std::string &name, bool dynamic);
    // The name, then "models/" + name, in the name map: (found, model).
    static std::pair<bool, TModel3d *> Find(const std::string &name);
    // name.e3d, models/name.e3d, name.t3d, models/name.t3d: the base name of
    // the first readable one; empty when none is.
    static std::string LocateFile(const std::string &name);
    static TModel3d *Register(const std::string &located_name, bool dynamic);

    // Tests only: back to entry 0 alone and an empty map.
    static void reset();

private:
    static std::deque<Entry> &entries();
    static std::unordered_map<std::string, std::size_t> &names();
};
