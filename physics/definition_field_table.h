#pragma once

#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "physics/definition_context.h"
#include "physics/definition_keys.h"
#include "physics/vehicle_physics.h"

// Keys that a section reads into record fields of the same meaning, each kept
// when absent. A bool field is a yes/no key (parse_keyed_value).

using kept_field = std::variant<int TVehiclePhysics::*, float TVehiclePhysics::*, double TVehiclePhysics::*,
                                bool TVehiclePhysics::*>;

struct kept_key {
    const char *key;
    kept_field field;
};

// Reads the keys in table order.
inline void read_kept_keys(TVehiclePhysics &vehicle, std::span<const kept_key> keys, const std::string &line) {
    for (const kept_key &entry : keys) {
        std::visit(
            [&](auto member) {
                auto &field = vehicle.*member;
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, bool>) {
                    parse_keyed_value(field, entry.key, line, "");
                } else {
                    get_key_value(field, entry.key, line, "");
                }
            },
            entry.field);
    }
}

// Engine and ventilator speeds are given in revolutions per minute.
constexpr double per_minute = 60.0;

// Reads key into field (kept when absent, or read from default_text) and
// divides it by divisor, whether the key was present or not; the division
// applies at most once per field per load.
inline void read_converted(double &field, const char *key, const std::string &line,
                           const std::string &default_text, double divisor, unit_conversion conversion,
                           definition_load_context &context) {
    const bool fresh = get_key_value(field, key, line, default_text) || !default_text.empty();
    if (context.convert_once(conversion, fresh)) {
        field /= divisor;
    }
}
