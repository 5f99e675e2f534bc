#pragma once

#include "model/material_def.h"

#include <array>
#include <cstdint>

// What a drawing user lends a shared model: its pass mask and the materials
// of replaceable skins 1..4 (a sub-model material of -n takes skins[n - 1]).
struct material_skins {
    std::uint32_t flags = 0x30300030u;
    std::array<material_handle, 4> skins{};
};
