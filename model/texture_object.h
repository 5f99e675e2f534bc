#pragma once

#include <string>

// Texture handle; 0 is the null texture.
using texture_handle = int;

// What the scene and the track readers learn of a texture.
struct texture_object {
    bool has_alpha = false;
    std::string traits; // letters; "s" and "t" ask for clamped texture coordinates
    std::string name;   // file name
    int width = 0;      // pixels
    int height = 0;     // pixels
};
