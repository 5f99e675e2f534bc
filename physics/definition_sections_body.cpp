/*
 * Section readers that copy the keys of one definition line into the vehicle's fields and derive
 * further values from them. The default text passed to get_key_value decides what an absent key
 * does: "0" resets the field, an empty text keeps it. Fields are shared between sections, so the
 * order of lines in the file matters.
 */
#include <cmath>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/definition_context.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

void TVehiclePhysics::ReadParamSection(const std::string &line, definition_load_context &context) {
    get_key_value(M, "M", line, "0");
    get_key_value(Mred, "Mred", line, "0");
    get_key_value(Vmax, "Vmax", line, "0");
    get_key_value(PWR, "PWR", line, "0");
    get_key_value(SandCap, "SandCap", line, "0");
    get_key_value(HeatingP, "HeatingP", line, "0");
    get_key_value(LightP, "LightP", line, "0");

    std::string category = "none";
    get_key_value(category, "Category", line, "none");
    Category = code_of(category_words, category);
    // Only logged: conversion_error is not touched, so the load can still succeed with category 0.
    if (Category == 0) {
        write_error_log("Unknown vehicle category: \"" + category + "\"." + context.where(), log_category::general);
    }

    std::string type = "none";
    get_key_value(type, "Type", line, "none");
    VehicleTypeBits = code_of(train_type_words, to_lower_copy(type));
    if (VehicleTypeBits == train_type::ezt) {
        IminLo = 1;
        IminHi = 2;
        RelayStartCurrent = 1;
    }
}

void TVehiclePhysics::ReadLoadSection(const std::string &line, definition_load_context &context) {
    const std::vector<std::string> names = split_text(find_key_value("LoadAccepted", line), ',');
    if (names.empty()) {
        return;
    }
    const std::vector<std::string> offsets = split_text(find_key_value("LoadMinOffset", line), ',');
    float offset = 0.0f;
    // Names a,b,c with offsets 0.5,x,0.8 get 0.5, 0.5 and 0.8, since a failed read leaves offset
    // unchanged.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i < offsets.size()) {
            read_number_text(offsets[i], offset);
        }
        LoadAccepted.push_back({to_lower_copy(names[i]), offset});
    }
    get_key_value(MaxLoad, "MaxLoad", line, "");
    get_key_value(LoadQ, "LoadQ", line, "");
    get_key_value(OverLoadFactor, "OverLoadFactor", line, "");
    get_key_value(LoadSpeed, "LoadSpeed", line, "");
    get_key_value(UnLoadSpeed, "UnLoadSpeed", line, "");
}

void TVehiclePhysics::ReadDimensionsSection(const std::string &line, definition_load_context &context) {
    get_key_value(L, "L", line, "");
    get_key_value(H, "H", line, "");
    get_key_value(W, "W", line, "");
    get_key_value(Cx, "Cx", line, "0.3");
    // Needs H first: 1.2 gives 1.2 and 3.5 gives 0, unless the Floor key then replaces it.
    Floor = H <= 2.0 ? finite_float(H) : 0.0f;
    get_key_value(Floor, "Floor", line, "");
}

void TVehiclePhysics::ReadWheelsSection(const std::string &line, definition_load_context &context) {
    get_key_value(D, "D", line, "");
    Dl = D;
    get_key_value(Dl, "Dl", line, "");
    Dt = D;
    get_key_value(Dt, "Dt", line, "");
    get_key_value(Tw, "Tw", line, "");
    get_key_value(WheelsAIM, "AIM", line, "");
    get_key_value(Axle, "Axle", line, "");
    // "1C1" gives 3 powered axles and 5 in all; in "Bo'Bo'" the small letters do not count, giving
    // 4 and 4.
    PoweredAxles = sum_axle_letters(Axle);
    Axles = sum_axle_digits(Axle) + PoweredAxles;
    BearingType = find_key_value("BearingType", line) == "Roll";
    get_key_value(Ad, "Ad", line, "");
    get_key_value(Bd, "Bd", line, "");
    // Needs Axles from above. With a diameter of 1 and 4 axles the inertia is 472 and Mred 1888,
    // which is the inertia divided by the squared radius, 0.25. This replaces the Mred of an
    // earlier "Param." line.
    if (WheelsAIM <= 0.0) {
        const double diameter = D;
        WheelsAIM = finite_or_limit(std::pow(diameter, 4) * 118.0 * Axles);
        Mred = finite_or_limit(diameter * diameter * 472.0 * Axles);
    }
}
