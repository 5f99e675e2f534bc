#pragma once

#include "model/texture_object.h"

#include <array>
#include <cstdint>

// What the texture code knows of the GL bindings of the current context, so
// that a repeated bind issues no GL call.
struct texture_unit_record {
    int active_unit = -1; // -1 = not known
    std::array<std::uint32_t, texture_recorded_units> names{}; // 0 = not known or none
};

// This thread's record.
texture_unit_record &bound_texture_units();
// Binds on whichever unit is active and records it, keeping the record true
// while a texture is made or read back.
void bind_on_active_unit(std::uint32_t target, std::uint32_t name);
// The GL unbinds a deleted texture from every unit.
void forget_deleted_texture(std::uint32_t name);
