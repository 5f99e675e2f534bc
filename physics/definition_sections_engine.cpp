/*
 * Reads the engine line, the header of the motor parameter table and the circuit line. The engine
 * kind is settled first and selects which keys are looked up, and the motor parameter header later
 * relies on that stored kind. Large groups of keys live in tables pairing a key with a member
 * pointer, so one helper can fill them and a missing key leaves its field alone. Speeds go through
 * a converting helper that shares its flags with other sections through the load context.
 */
#include <array>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/definition_context.h"
#include "physics/definition_field_table.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

namespace {

using V = TVehiclePhysics;

// 36 km/h becomes 10 m/s.
constexpr double per_kmh = 3.6; // speeds in the file are in km/h

// The induction constants are elements of one array, not separate members, so their table pairs a
// key with an index where the others use a member pointer.
struct induction_key {
    const char *key;
    int element;
};

// Elements 6 and 12 of the block have no key.
constexpr std::array<induction_key, 21> induction_keys{{
    {"dfic", induction_constant::dfic},   {"dfmax", induction_constant::dfmax}, {"p", induction_constant::p},
    {"cfu", induction_constant::cfu},     {"cim", induction_constant::cim},     {"icif", induction_constant::icif},
    {"Uzmax", induction_constant::Uzmax}, {"Uzh", induction_constant::Uzh},     {"DU", induction_constant::DU},
    {"I0", induction_constant::I0},       {"fcfu", induction_constant::fcfu},   {"F0", induction_constant::F0},
    {"a1", induction_constant::a1},       {"Pmax", induction_constant::Pmax},   {"Fh", induction_constant::Fh},
    {"Ph", induction_constant::Ph},       {"Vh0", induction_constant::Vh0},     {"Vh1", induction_constant::Vh1},
    {"Imax", induction_constant::Imax},   {"abed", induction_constant::abed},   {"edep", induction_constant::edep},
}};

// The array size must grow with the rows: too many rows fail to compile, while too few leave an
// empty entry at the end. The same holds for the tables below.
constexpr std::array<kept_key, 12> torque_converter_keys{{
    {"TC_TMMax", &V::TC_TMMax}, {"TC_CP", &V::TC_CP},   {"TC_LT", &V::TC_LT},   {"TC_LR", &V::TC_LR},
    {"TC_ULR", &V::TC_ULR},     {"TC_FRI", &V::TC_FRI}, {"TC_FRD", &V::TC_FRD}, {"TC_TII", &V::TC_TII},
    {"TC_TIO", &V::TC_TIO},     {"TC_TOO", &V::TC_TOO}, {"TC_LS", &V::TC_LS},   {"TC_ULS", &V::TC_ULS},
}};

// Looked up only on an engine line that has both a torque converter and a retarder switched on.
constexpr std::array<kept_key, 7> retarder_keys{{
    {"R_Place", &V::R_Place}, {"R_TII", &V::R_TII}, {"R_MT", &V::R_MT},         {"R_MP", &V::R_MP},
    {"R_FRI", &V::R_FRI},     {"R_FRD", &V::R_FRD}, {"R_MinVel", &V::R_MinVel},
}};

// Diesel and diesel-electric engines only.
constexpr std::array<kept_key, 23> cooling_keys{{
    {"OilMinPressure", &V::OilMinPressure},
    {"OilMaxPressure", &V::OilMaxPressure},
    {"HeatKW", &V::HeatKW},
    {"HeatKV", &V::HeatKV},
    {"HeatKFE", &V::HeatKFE},
    {"HeatKFS", &V::HeatKFS},
    {"HeatKFO", &V::HeatKFO},
    {"HeatKFO2", &V::HeatKFO2},
    {"WaterMinTemperature", &V::WaterMinTemperature},
    {"WaterMaxTemperature", &V::WaterMaxTemperature},
    {"WaterFlowTemperature", &V::WaterFlowTemperature},
    {"WaterCoolingTemperature", &V::WaterCoolingTemperature},
    {"WaterShutters", &V::WaterShutters},
    {"WaterAuxCircuit", &V::WaterAuxCircuit},
    {"WaterAuxMinTemperature", &V::WaterAuxMinTemperature},
    {"WaterAuxMaxTemperature", &V::WaterAuxMaxTemperature},
    {"WaterAuxCoolingTemperature", &V::WaterAuxCoolingTemperature},
    {"WaterAuxShutters", &V::WaterAuxShutters},
    {"OilMinTemperature", &V::OilMinTemperature},
    {"OilMaxTemperature", &V::OilMaxTemperature},
    {"WaterCoolingFanSpeed", &V::WaterCoolingFanSpeed},
    {"HeaterMinTemperature", &V::HeaterMinTemperature},
    {"HeaterMaxTemperature", &V::HeaterMaxTemperature},
}};

// These come from the header line of the motor parameter table, not from the engine line, and for
// diesel engines only.
constexpr std::array<kept_key, 4> clutch_keys{{
    {"minVelfullengage", &V::minVelfullengage},
    {"engageDia", &V::engageDia},
    {"engageMaxForce", &V::engageMaxForce},
    {"engagefriction", &V::engagefriction},
}};

// IminLo and ImaxLo also serve as the starting relay currents once this table has been read.
constexpr std::array<kept_key, 9> circuit_keys{{
    {"CircuitRes", &V::CircuitRes}, {"IminLo", &V::IminLo},           {"IminHi", &V::IminHi},
    {"ImaxLo", &V::ImaxLo},         {"ImaxHi", &V::ImaxHi},           {"TUHEX_Sum", &V::TUHEX_Sum},
    {"TUHEX_Diff", &V::TUHEX_Diff}, {"TUHEX_MaxIw", &V::TUHEX_MaxIw}, {"TUHEX_MinIw", &V::TUHEX_MinIw},
}};

} // namespace

// EngineType is replaced on each call and decides which branch runs, so fields that belong to
// other engine kinds keep their values. Gear, cooling and blower keys are handled outside the
// branches.
void TVehiclePhysics::ReadEngineSection(const std::string &line, definition_load_context &context) {
    EngineType = code_of(engine_kind_words, find_key_value("EngineType", line));

    const std::string trans = find_key_value("Trans", line);
    if (!trans.empty()) {
        const std::vector<std::string> pieces = split_text(trans, ':');
        // A wrong number of parts is logged, yet "21:79:5" still uses its first two numbers.
        if (pieces.size() != 2) {
            write_error_log("Wrong transmition definition: " + trans + context.where(), log_category::general);
        }
        // A value without ':' leaves the gear as it was.
        if (pieces.size() >= 2) {
            // "21:79" gives 79 / 21, about 3.76; the cast keeps the fraction that integer division
            // would drop. A first number below 1, or one that parse_int turns into its fallback 0,
            // gives the ratio 1.0 and no division by zero.
            TransFirst = parse_int(pieces[0], 0);
            TransSecond = parse_int(pieces[1], 0);
            TransRatio = TransFirst >= 1 ? static_cast<double>(TransSecond) / TransFirst : 1.0;
        }
    }

    switch (EngineType) {
    case engine_kind::Dumb:
    case engine_kind::WheelsDriven:
        get_key_value(Ftmax, "Ftmax", line, "");
        break;
    case engine_kind::ElectricSeriesMotor:
        get_key_value(Volt, "Volt", line, "");
        get_key_value(WindingRes, "WindingRes", line, "");
        // An exact zero is replaced, so the resistance stays usable as a divisor.
        if (WindingRes == 0.0) {
            WindingRes = 0.01;
        }
        read_converted(EngineNmax, "nmax", line, "", per_minute, unit_conversion::EngineNmax, context);
        break;
    case engine_kind::ElectricInductionMotor:
        // Stored as a raw file value: a later "RList:" line with a ventilator divides it.
        RVentnmax = 1.0;
        // The value has just been replaced by a raw one, so a converted mark left by an earlier
        // resistor line must go with it.
        context.set_converted(unit_conversion::RVentnmax, false);
        get_key_value(Volt, "Volt", line, "");
        // Each key writes straight to its own element, and elements without a key in this line
        // keep their value.
        for (const induction_key &entry : induction_keys) {
            get_key_value(InductionConstants[entry.element], entry.key, line, "");
        }
        parse_keyed_value(eimclf, "eimclf", line, "");
        parse_keyed_value(Flat, "Flat", line, "");
        break;
    case engine_kind::DieselEngine: {
        read_converted(nmin, "nmin", line, "", per_minute, unit_conversion::nmin, context);
        read_converted(EngineNmax, "nmax", line, "", per_minute, unit_conversion::EngineNmax, context);
        // Unlike the two speeds above, this one has a default text, so a line without the key
        // resets the cutoff to zero.
        read_converted(nmax_cutoff, "nmax_cutoff", line, "0.0", per_minute, unit_conversion::nmax_cutoff,
                       context);
        get_key_value(EngineAIM, "AIM", line, "1.0");
        get_key_value(EUS, "EUS", line, "0.5");
        get_key_value(EDS, "EDS", line, "0.9");
        // The mere presence of the key turns shunting on, even when its value is 0. A ratio
        // between 0 and 1 is stored as its reciprocal, so 0.5 and 2 both end as 2.
        if (get_key_value(ShuntMode, "ShuntMode", line, "")) {
            ShuntModeOn = 1;
            if (ShuntMode == 0.0) {
                write_error_log("Bad vehicle: ShuntMode=0 has no reciprocal, 0 is kept" + context.where(),
                                log_category::general);
            } else if (ShuntMode < 1.0) {
                // The reciprocal of an extremely small number overflows to infinity, which the
                // limit catches.
                ShuntMode = finite_or_limit(1.0 / ShuntMode);
            }
        }
        parse_keyed_value(IsTC, "IsTC", line, "");
        // The flags guard nested groups: retarder keys, and even the IsRetarder flag, are looked
        // up only when there is a torque converter.
        if (IsTC) {
            read_kept_keys(*this, torque_converter_keys, line);
            parse_keyed_value(IsRetarder, "IsRetarder", line, "");
            if (IsRetarder) {
                read_kept_keys(*this, retarder_keys, line);
            }
        }
        break;
    }
    case engine_kind::DieselElectric:
        get_key_value(Ftmax, "Ftmax", line, "");
        // Exactly "1" counts as true here, and other text switches the flag off.
        Flat = find_key_value("Flat", line) == "1";
        read_converted(Vhyp, "Vhyp", line, "", per_kmh, unit_conversion::Vhyp, context);
        read_converted(Vadd, "Vadd", line, "", per_kmh, unit_conversion::Vadd, context);
        get_key_value(Cr, "Cr", line, "");
        get_key_value(RelayType, "RelayType", line, "");
        // Shunting here is a plain switch with no ratio, and it overwrites both current limits. A
        // circuit line read afterwards can replace them, since ImaxHi and ImaxLo are among its
        // keys.
        if (find_key_value("ShuntMode", line) == "1") {
            ShuntModeOn = 1;
            ShuntMode = 0.0;
            ImaxHi = 2;
            ImaxLo = 1;
        }
        get_key_value(HeatingRPM, "HeatingRPM", line, "");
        break;
    default:
        break;
    }

    if (EngineType == engine_kind::DieselEngine || EngineType == engine_kind::DieselElectric) {
        read_kept_keys(*this, cooling_keys, line);
    }

    // The speed is read into the first blower and the whole structure is then copied, so the start
    // mode of the second blower is replaced as well.
    get_key_value(MotorBlowers[0].MotorBlowersSpeed, "MotorBlowersSpeed", line, "");
    MotorBlowers[1] = MotorBlowers[0];
}

// Depends on EngineType from an engine line read before; for other kinds the line changes nothing.
void TVehiclePhysics::ReadMotorParamTableSection(const std::string &line, definition_load_context &context) {
    if (EngineType == engine_kind::DieselEngine) {
        read_kept_keys(*this, clutch_keys, line);
    }
}

void TVehiclePhysics::ReadCircuitSection(const std::string &line, definition_load_context &context) {
    // The relay currents set below must follow this read, as they copy IminLo and ImaxLo whether
    // those come from this line or are kept.
    read_kept_keys(*this, circuit_keys, line);
    // The relays start in their low setting.
    RelayStartCurrent = IminLo;
    OverloadCurrent = ImaxLo;
}
