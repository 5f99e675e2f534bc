#pragma once

#include "model/texture_object.h"

#include <optional>
#include <string>

// Material handle; 0 = none.
using material_handle = int;

struct material_def {
    std::string name;
    texture_handle texture1 = 0;       // first texture; 0 = none
    float texture_length = -1.0f;      // metres of track per texture repeat; negative = not given
    std::optional<float> opacity;      // explicit opacity when the material sets one
    std::optional<float> selfillum;    // self-illumination threshold when the material sets one

    // The explicit opacity when set; 0 without a first texture.
    float effective_opacity() const;
};
