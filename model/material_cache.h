#pragma once

#include "model/material_def.h"
#include "model/texture_cache.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The ".mat" file of a name: the first readable of the texture path, the bare
// name and "textures/", each + the lower-cased name + ".mat"; (path, ".mat") or
// two empty texts.
std::pair<std::string, std::string> locate_material_file(const std::string &name);

// Every material the program draws with. The list only grows, so handles stay
// valid for the life of the cache; entry 0 is the empty material. Main thread only.
class material_cache {
public:
    material_cache();

    // The material of a ".mat" file of the name, or else of the texture of that
    // name with the default shader; 0 when neither exists (tried again next time).
    material_handle find_or_create(const std::string &name, bool load_now);
    // The handle under the first candidate of a lower-cased name that is held; 0 if none.
    material_handle find_handle(const std::string &name) const;
    // Null for handles this cache never issued.
    material_def *record(material_handle handle);
    const material_def *record(material_handle handle) const;
    std::size_t size() const { return materials_.size(); }

private:
    std::vector<material_def> materials_;
    std::unordered_map<std::string, material_handle, texture_name_hash> names_;
};
