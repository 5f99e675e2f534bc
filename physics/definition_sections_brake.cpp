/*
 * Turns three kinds of definition line, for brakes, couplers and doors, into fields of
 * TVehiclePhysics. Each reader looks its keys up in one line of text, then derives dependent
 * values such as cylinder area or pressure difference from what is now stored, so the key reads
 * must stay ahead of the formulas. Forces and springs given in thousands are scaled only when the
 * load context says the scaling is due, because a value kept from an earlier line may already be
 * scaled. The coupler reader also computes with M and Ftmax, which have to be set before
 * articulated or bare couplers are read.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/brake_valve_names.h"
#include "physics/brakes/brake.h"
#include "physics/definition_context.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

namespace {

constexpr double pi = 3.141592653589793;

// The file gives the brake force and the chain, screw and automatic coupler
// springs and limits in thousands (kN, kN/m).
constexpr double kilo = 1000.0;

// A cylinder or reservoir size outside 0..limit is refused with a log line
// and the field keeps what it held: the valve's capacities follow from it.
void read_brake_size(double &field, const char *key, double limit, const char *unit, const std::string &line,
                     const definition_load_context &context) {
    // The work is done on a copy, so the field is untouched until the range check has passed.
    double value = field;
    if (!get_key_value(value, key, line, "")) {
        return;
    }
    if (!BrakeSizeInRange(value, limit)) {
        // The message quotes the raw text of the key, not the parsed number, so the log shows what
        // the definition really holds.
        write_error_log(std::string("Bad vehicle: ") + key + "=" + find_key_value(key, line) + " refused, not in 0.." +
                            format_number(limit) + " " + unit + context.where(),
                        log_category::general);
        return;
    }
    field = value;
}

// field: 0 kC, 1 FmaxC, 2 kB, 3 FmaxB, as unit_conversion lists them per coupler.
unit_conversion coupler_conversion(int side, int field) {
    // Relies on the enumerators of the second coupler following the four of the first without a
    // gap: side 1, field 2 gives offset 6, the kB of coupler 1.
    return static_cast<unit_conversion>(static_cast<int>(unit_conversion::coupler0_kC) + side * 4 + field);
}

} // namespace

// The cylinder keys are read only when MaxBP and BCN are both positive, which is why these two
// come first. With MaxBP at zero or below the cylinder area is zeroed; with a positive MaxBP but
// no cylinders the block is skipped and its fields stay as they were.
void TVehiclePhysics::ReadBrakeSection(const std::string &line, definition_load_context &context) {
    get_key_value(BrakeValve, "BrakeValve", line, "");
    // Type and family are worked out again on each call, from the name just read or from the one
    // already held, so the three agree.
    BrakeValveType = brake_valve_type_from_name(BrakeValve);
    BrakeValveFamily = brake_valve_family(BrakeValveType);

    get_key_value(NBpA, "NBpA", line, "");
    get_key_value(MBF, "MBF", line, "");
    get_key_value(BrakeValveSize, "Size", line, "");
    const bool tbf_present = get_key_value(TBF, "TBF", line, "");
    // Presence is passed along because a TBF kept from an earlier line may already be in newtons.
    // A fresh TBF=120 becomes 120000.
    if (context.convert_once(unit_conversion::TBF, tbf_present)) {
        TBF = scaled_finite(TBF, kilo);
    }
    get_key_value(MaxBP, "MaxBP", line, "");

    if (MaxBP > 0.0) {
        get_key_value(BCN, "BCN", line, "");
        if (BCN > 0) {
            get_key_value(MaxLBP, "MaxLBP", line, "");
            // Less than 0.01 counts as not given, and the local brake pressure then equals MaxBP.
            // MaxBP is read before this for that reason.
            if (MaxLBP < 0.01) {
                MaxLBP = MaxBP;
            }
            get_key_value(TareMaxBP, "TareMaxBP", line, "");
            get_key_value(MedMaxBP, "MedMaxBP", line, "");
            get_key_value(MaxASBP, "MaxASBP", line, "");
            // Tiny and negative values become exactly zero.
            if (MaxASBP < 0.01) {
                MaxASBP = 0.0;
            }
            read_brake_size(BCR, "BCR", brake_cylinder_radius_limit_m, "m", line, context);
            read_brake_size(BCD, "BCD", brake_cylinder_stroke_limit_m, "m", line, context);
            get_key_value(BCS, "BCS", line, "");
            get_key_value(BSA, "BSA", line, "");
            get_key_value(BRE, "BRE", line, "1");
            get_key_value(BCM, "BCM", line, "1");
            get_key_value(BCMlo, "BCMlo", line, "1");
            get_key_value(BCMHi, "BCMHi", line, "1");

            // The factor is pi times 100, so a radius in metres gives square decimetres: BCR=0.2
            // gives 0.04 * 314.159, about 12.57.
            BrakeCylinderArea = finite_or_limit(BCR * BCR * 314.1592653589793);
            // Either a positive BCMlo or a positive TareMaxBP is enough for stage 1.
            BrakeLoadStage = (BCMlo > 0.0 || TareMaxBP > 0.0) ? 1 : 0;
            // Total for all cylinders in cubic metres: radius 0.2, stroke 0.2 and BCN=4 give about
            // 0.1005. It uses BCR and BCD as they stand after the range checks, so a refused size
            // leaves the earlier one in the formula.
            BrakeCylinderVolume = finite_or_limit(pi * BCR * BCR * BCD * BCN);

            read_brake_size(BVV, "BVV", brake_reservoir_volume_limit_l, "l", line, context);
            BM = code_of(brake_material_words, find_key_value("BM", line));
            get_key_value(RM, "RM", line, "1");
            get_key_value(RV, "RV", line, "55");
        }
    } else {
        BrakeCylinderArea = 0.0;
    }

    // The difference of two draws lies within -10..10 and clusters around zero, so the default
    // HiPP varies from vehicle to vehicle by at most 0.01 around 5.0. A HiPP key replaces it.
    const double r1 = random_between(0.0, 10.0);
    const double r2 = random_between(0.0, 10.0);
    HiPP = 5.0 + (r1 - r2) * 0.001;
    get_key_value(HiPP, "HiPP", line, "");
    HiPPNominal = HiPP;
    // The default is 3.5 but not above HiPP: HiPP=3 gives LoPP=3. The cap applies to the default
    // only, a LoPP key is taken as written.
    LoPP = std::min(HiPP, 3.5);
    get_key_value(LoPP, "LoPP", line, "");
    // With the defaults this is about 1.5. Two finite values of opposite sign can still overflow
    // in the subtraction, hence the check after it.
    PPDifference = HiPPNominal - LoPP;
    if (!std::isfinite(PPDifference)) {
        PPDifference = finite_or_limit(PPDifference);
        write_error_log("Bad vehicle: HiPP and LoPP too far apart, their difference limited to " +
                            format_number(PPDifference) + context.where(),
                        log_category::general);
    }

    get_key_value(Vv, "Vv", line, "");
    get_key_value(MinCP, "MinCP", line, "");
    get_key_value(MaxCP, "MaxCP", line, "");
    get_key_value(CompressorSpeed, "CompressorSpeed", line, "");
    CompressorPower = code_of(compressor_power_words, find_key_value("CompressorPower", line), 1);
    // Scaled only when the key was found, otherwise a second line without it would divide the kept
    // rate again. AirLeakRate=2 gives 0.02.
    if (get_key_value(AirLeakRate, "AirLeakRate", line, "")) {
        AirLeakRate *= 0.01; // percent in the file
    }
}

// A negative side means one definition for both ends: it is read into coupler 0 and copied to
// coupler 1 at the end. Any other side is used directly as an index and must be valid for
// Couplers.
void TVehiclePhysics::ReadCouplerSection(const std::string &line, int side, definition_load_context &context) {
    const int index = side < 0 ? 0 : side;
    TCouplerData &c = Couplers[index];
    c.CType = code_of(coupler_kind_words, find_key_value("CType", line));

    // Presence is remembered for the four scaled values, because whether they need scaling depends
    // on the coupler kind handled further down.
    const bool kC_present = get_key_value(c.kC, "kC", line, "");
    get_key_value(c.DmaxC, "DmaxC", line, "");
    const bool FmaxC_present = get_key_value(c.FmaxC, "FmaxC", line, "");
    const bool kB_present = get_key_value(c.kB, "kB", line, "");
    get_key_value(c.DmaxB, "DmaxB", line, "");
    const bool FmaxB_present = get_key_value(c.FmaxB, "FmaxB", line, "");
    get_key_value(c.beta, "beta", line, "");
    get_key_value(c.AllowedFlag, "AllowedFlag", line, "");
    // A negative flag is shorthand for its magnitude plus the permanent bit: -3 becomes 3 with
    // coupling::permanent set.
    if (c.AllowedFlag < 0) {
        // The magnitude of the most negative int does not fit an int.
        const long long magnitude = -static_cast<long long>(c.AllowedFlag);
        c.AllowedFlag = static_cast<int>(std::min<long long>(magnitude, std::numeric_limits<int>::max())) |
                        coupling::permanent;
    }

    // Articulated and bare couplers overwrite the springs, limits and beta just read with values
    // computed from M and Ftmax.
    switch (c.CType) {
    case coupler_kind::Articulated:
        c.DmaxC = 0.05;
        // M=20000 gives 20000 * 60 + 1000 = 1201000.
        c.kC = finite_or_limit(M * 60.0 + 1000.0);
        c.FmaxC = finite_or_limit(Ftmax * 2.0 + 20000000.0);
        c.DmaxB = 0.05;
        c.kB = finite_or_limit(M * 70.0 + 1000.0);
        c.FmaxB = finite_or_limit(Ftmax * 2.0 + 4000000.0);
        c.beta = 0.55;
        // The computed values are already in base units, so they are marked as converted;
        // otherwise a later line for this coupler could multiply them by 1000.
        for (int field = 0; field < 4; ++field) {
            context.mark_converted(coupler_conversion(index, field));
        }
        break;
    case coupler_kind::Bare:
        c.DmaxC = 0.05;
        // Ftmax / 0.05 is the stiffness that reaches Ftmax at the 0.05 limit set above.
        // Ftmax=200000 and M=20000 give 4000000 + 1000000.
        c.kC = finite_or_limit(Ftmax / 0.05 + M * 50.0);
        c.FmaxC = finite_or_limit(Ftmax * 2.0 + M * 100.0);
        c.DmaxB = 0.05;
        c.kB = finite_or_limit(Ftmax / 0.05 + M * 60.0);
        c.FmaxB = finite_or_limit(Ftmax * 2.0 + M * 50.0);
        c.beta = 0.3;
        for (int field = 0; field < 4; ++field) {
            context.mark_converted(coupler_conversion(index, field));
        }
        break;
    case coupler_kind::Chain:
    case coupler_kind::Screw:
    case coupler_kind::Automatic: {
        // Both arrays must keep the field order used by coupler_conversion, or a value would be
        // scaled under the flag of another.
        double *const values[4] = {&c.kC, &c.FmaxC, &c.kB, &c.FmaxB};
        const bool present[4] = {kC_present, FmaxC_present, kB_present, FmaxB_present};
        for (int field = 0; field < 4; ++field) {
            if (context.convert_once(coupler_conversion(index, field), present[field])) {
                *values[field] = scaled_finite(*values[field], kilo);
            }
        }
        break;
    }
    default:
        break;
    }

    if (side < 0) {
        // The conversion flags are copied along with the values, so that coupler 1 is not scaled
        // again, or left unscaled, by a later line of its own.
        Couplers[1] = Couplers[0];
        for (int field = 0; field < 4; ++field) {
            context.set_converted(coupler_conversion(1, field), context.is_converted(coupler_conversion(0, field)));
        }
    }
}

void TVehiclePhysics::ReadDoorsSection(const std::string &line, definition_load_context &context) {
    OpenCtrl = code_of(door_control_words, find_key_value("OpenCtrl", line));
    CloseCtrl = code_of(door_control_words, find_key_value("CloseCtrl", line));
    // The stay-open time is looked up only for closing code 2; with other codes it keeps its
    // value.
    if (CloseCtrl == 2) {
        get_key_value(DoorStayOpen, "DoorStayOpen", line, "");
    }
    get_key_value(OpenSpeed, "OpenSpeed", line, "");
    get_key_value(CloseSpeed, "CloseSpeed", line, "");
    get_key_value(DoorCloseDelay, "DoorCloseDelay", line, "");
    get_key_value(DoorMaxShiftL, "DoorMaxShiftL", line, "");
    get_key_value(DoorMaxShiftR, "DoorMaxShiftR", line, "");
    get_key_value(DoorMaxShiftPlug, "DoorMaxShiftPlug", line, "");

    std::string method;
    get_key_value(method, "DoorOpenMethod", line, "");
    // The current method is passed as the fallback code, so the default set elsewhere survives a
    // word that is not in the table.
    DoorOpenMethod = code_of(door_open_method_words, method, DoorOpenMethod);

    parse_keyed_value(DoorClosureWarning, "DoorClosureWarning", line, "");
    parse_keyed_value(DoorClosureWarningAuto, "DoorClosureWarningAuto", line, "");
    parse_keyed_value(DoorBlocked, "DoorBlocked", line, "");
    get_key_value(PlatformSpeed, "PlatformSpeed", line, "");
    get_key_value(PlatformMaxShift, "PlatformMaxShift", line, "");
    get_key_value(MirrorMaxShift, "MirrorMaxShift", line, "");

    std::string platform_method;
    get_key_value(platform_method, "PlatformOpenMethod", line, "");
    // Only the exact word "Shift" changes the method; other text leaves it alone.
    if (platform_method == "Shift") {
        PlatformOpenMethod = 1;
    }
}
