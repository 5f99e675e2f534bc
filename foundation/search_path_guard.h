#pragma once

#include "foundation/config.h"

#include <string>

// Puts the texture and sound search folders back however a read ends.
class search_path_guard {
public:
    search_path_guard() : texture_(Global.texture_path), sound_(Global.sound_path) {}
    ~search_path_guard() {
        Global.texture_path = texture_;
        Global.sound_path = sound_;
    }
    search_path_guard(const search_path_guard &) = delete;
    search_path_guard &operator=(const search_path_guard &) = delete;

private:
    std::string texture_;
    std::string sound_;
};
