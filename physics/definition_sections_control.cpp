/*
 * Fills the control, blending, security, turbo and switch settings of a vehicle from one
 * definition line each. Most steps are independent key lookups, with words turned into numeric
 * codes by shared tables. Order matters where one value supplies the default of another: Vmax has
 * to be known before the blending and security lines, and a few delays and flags depend on keys
 * read just before them.
 */
#include <string>

#include "foundation/utilities.h"
#include "physics/definition_context.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

void TVehiclePhysics::ReadControlSection(const std::string &line, definition_load_context &context) {
    BrakeSystem = code_of(brake_system_words, find_key_value("BrakeSystem", line));
    // Brake system code 0 skips the whole block, so these fields keep whatever they held.
    if (BrakeSystem != 0) {
        get_key_value(BCPN, "BCPN", line, "");
        get_key_value(BDelay1, "BDelay1", line, "");
        get_key_value(BDelay2, "BDelay2", line, "");
        get_key_value(BDelay3, "BDelay3", line, "");
        get_key_value(BDelay4, "BDelay4", line, "");

        std::string delays;
        get_key_value(delays, "BrakeDelays", line, "");
        // Both are cleared before the search, so a word that matches no entry ends as 0 and 0. The
        // first match supplies both values together and stops the loop.
        BrakeDelays = 0;
        BrakeDelayMode = 0;
        for (const brake_delay_word &entry : brake_delay_words) {
            if (entry.word == delays) {
                BrakeDelays = entry.delays;
                BrakeDelayMode = entry.mode;
                break;
            }
        }

        BrakeOpModes = code_of(brake_op_mode_words, find_key_value("BrakeOpModes", line));
        BrakeHandle = code_of(brake_handle_words, find_key_value("BrakeHandle", line));
        LocBrakeHandle = code_of(local_brake_handle_words, find_key_value("LocBrakeHandle", line));
        // The factor sits inside the presence test, so a mass kept from an earlier line is not
        // multiplied twice. MaxBPMass=20 gives 20000.
        if (get_key_value(MaxBPMass, "MaxBPMass", line, "")) {
            MaxBPMass = scaled_finite(MaxBPMass, 1000.0); // tonnes in the file
        }

        std::string anti_slip;
        get_key_value(anti_slip, "ASB", line, "");
        // "Manual" and "Automatic" need at least one brake controller position, so BCPN must be
        // read first; "Yes" is accepted without one. When no case fits, ASB is left unchanged.
        if (BCPN >= 1 && anti_slip == "Manual") {
            ASB = 1;
        } else if (BCPN >= 1 && anti_slip == "Automatic") {
            ASB = 2;
        } else if (anti_slip == "Yes") {
            ASB = 128;
        }
    }

    LocalBrake = code_of(local_brake_words, find_key_value("LocalBrake", line));
    // Text other than "Yes" gives false, so a repeated control line switches this off again unless
    // it says so anew.
    ManualBrake = find_key_value("ManualBrake", line) == "Yes";
    DynamicBrake = code_of(dynamic_brake_words, find_key_value("DynamicBrake", line));
    get_key_value(DBAM, "DBAM", line, "");
    get_key_value(MCPN, "MCPN", line, "");
    get_key_value(SCPN, "SCPN", line, "");
    get_key_value(SCIM, "SCIM", line, "");

    std::string relay;
    get_key_value(relay, "AutoRelay", line, "");
    // "Optional" gives 2, "Yes" gives 1 and other text gives 0.
    AutoRelay = relay == "Optional" ? 2 : (relay == "Yes" ? 1 : 0);

    parse_keyed_value(CoupledCtrl, "CoupledCtrl", line, "");
    parse_keyed_value(ScndS, "ScndS", line, "");
    get_key_value(IniCDelay, "IniCDelay", line, "");
    get_key_value(SCDelay, "SCDelay", line, "");
    // The delay for stepping down follows SCDelay unless it has its own key, so this copy must
    // stand between the two reads. SCDelay=0.6 alone sets both to 0.6.
    SCDDelay = SCDelay;
    get_key_value(SCDDelay, "SCDDelay", line, "");
    FSCircuit = find_key_value("FSCircuit", line) == "Yes";
    get_key_value(SBD, "SBD", line, "");
    get_key_value(SpeedCtrlDelay, "SpeedCtrlDelay", line, "");

    ConverterStart = code_of(converter_start_words, find_key_value("ConverterStart", line));
    get_key_value(ConverterStartDelay, "ConverterStartDelay", line, "");
    CompressorStart = code_of(start_mode_words, find_key_value("CompressorStart", line));
    FuelStart = code_of(start_mode_words, find_key_value("FuelStart", line));
    OilStart = code_of(start_mode_words, find_key_value("OilStart", line));
    WaterStart = code_of(start_mode_words, find_key_value("WaterStart", line));
    // One word sets the start mode of both blowers.
    const int blowers = code_of(start_mode_words, find_key_value("MotorBlowersStart", line));
    MotorBlowers[0].MotorBlowersStart = blowers;
    MotorBlowers[1].MotorBlowersStart = blowers;
}

void TVehiclePhysics::ReadBlendingSection(const std::string &line, definition_load_context &context) {
    // Defaults are handed over as text, so Vmax is formatted once and serves both MED_Vmax and
    // MED_Vref when their keys are missing.
    const std::string vmax_text = format_number(Vmax);
    get_key_value(MED_Vmax, "MED_Vmax", line, vmax_text);
    get_key_value(MED_Vmin, "MED_Vmin", line, "0");
    get_key_value(MED_Vref, "MED_Vref", line, vmax_text);
    get_key_value(MED_amax, "MED_amax", line, "9.81");
    parse_keyed_value(MED_EPVC, "MED_EPVC", line, "");
    parse_keyed_value(MED_Ncor, "MED_Ncor", line, "");
}

void TVehiclePhysics::ReadSecuritySection(const std::string &line, definition_load_context &context) {
    const std::string system = find_key_value("AwareSystem", line);
    // A substring search, so one value can name both systems; each has its own bit, 1 and 2, in
    // AwareSystem.
    if (system.find("Active") != std::string::npos) {
        change_flag_bits(AwareSystem, 1);
    }
    if (system.find("CabSignal") != std::string::npos) {
        change_flag_bits(AwareSystem, 2);
    }
    get_key_value(AwareDelay, "AwareDelay", line, "");
    // The default threshold is a tenth of the top speed: Vmax=120 gives 12. It is set before the
    // lookup so that a key can override it.
    AwareMinSpeed = 0.1 * Vmax;
    get_key_value(AwareMinSpeed, "AwareMinSpeed", line, "");
    get_key_value(SoundSignalDelay, "SoundSignalDelay", line, "");
    get_key_value(EmergencyBrakeDelay, "EmergencyBrakeDelay", line, "");
    parse_keyed_value(RadioStop, "RadioStop", line, "");
}

void TVehiclePhysics::ReadTurboPosSection(const std::string &line, definition_load_context &context) {
    get_key_value(TurboPos, "TurboPos", line, "");
}

void TVehiclePhysics::ReadSwitchesSection(const std::string &line, definition_load_context &context) {
    get_key_value(Pantograph, "Pantograph", line, "");
    get_key_value(Converter, "Converter", line, "");
    get_key_value(MotorConnectors, "MotorConnectors", line, "");
    // Lower-casing makes later comparisons independent of how the file spells the words. It does
    // no harm to a value kept from an earlier line.
    Pantograph = to_lower_copy(Pantograph);
    Converter = to_lower_copy(Converter);
    MotorConnectors = to_lower_copy(MotorConnectors);
}
