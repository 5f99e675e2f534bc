/*
 * Fills the power supply records of a vehicle from the power, light and climate lines of its
 * definition. Each section first turns the word of a supply key into SourceType, then hands the
 * record to ReadPowerParameters, which uses that kind to choose the keys it reads. The prefix
 * tells supplies on one line apart: Light takes LMaxCurrent where AlterLight takes
 * AlterLMaxCurrent.
 */
#include <string>

#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

// SourceType must be set before the call, since it selects the keys. With Heater nothing is read:
// the switch has no case for it and the limits at the end are skipped.
void TVehiclePhysics::ReadPowerParameters(const std::string &prefix, TPowerSupplyData &supply,
                                          const std::string &line) {
    switch (supply.SourceType) {
    case power_supply_kind::none:
    case power_supply_kind::Internal:
        supply.PowerType = code_of(power_kind_words, find_key_value(prefix + "PowerType", line));
        break;
    case power_supply_kind::Transducer:
        get_key_value(supply.TransducerInputV, prefix + "TransducerInputV", line, "");
        break;
    case power_supply_kind::Generator:
        supply.GeneratorEngine = code_of(engine_kind_words, find_key_value(prefix + "GeneratorEngine", line));
        break;
    case power_supply_kind::Accu:
        get_key_value(supply.Cap, prefix + "Cap", line, "");
        supply.RS = code_of(power_supply_kind_words, find_key_value(prefix + "RS", line));
        break;
    case power_supply_kind::CurrentCollector: {
        // The collector keys never take the prefix.
        TCurrentCollector &collector = supply.CollectorParameters;
        // Drops collector values left by an earlier line, which the reads below might not replace.
        collector = TCurrentCollector{};
        get_key_value(collector.CollectorsNo, "CollectorsNo", line, "");
        get_key_value(collector.MinH, "MinH", line, "");
        get_key_value(collector.MaxH, "MaxH", line, "");
        get_key_value(collector.CSW, "CSW", line, "");
        get_key_value(collector.MaxVoltage, "MaxVoltage", line, "");
        parse_keyed_value(collector.OverVoltProt, "OverVoltProt", line, "");
        // The derived value needs MaxVoltage, so it follows that read, and it precedes the MinV
        // read so that a given value wins. A MaxVoltage of 3000 yields MinV 1500 and InsetV 1800.
        collector.MinV = 0.5 * collector.MaxVoltage;
        get_key_value(collector.MinV, "MinV", line, "");
        collector.InsetV = 0.6 * collector.MaxVoltage;
        get_key_value(collector.InsetV, "InsetV", line, "");
        get_key_value(collector.MinPress, "MinPress", line, "3.5");
        get_key_value(collector.MaxPress, "MaxPress", line, "5.0");
        break;
    }
    case power_supply_kind::PowerCable:
        supply.PowerTrans = code_of(power_kind_words, find_key_value(prefix + "PowerTrans", line));
        if (supply.PowerTrans == power_kind::SteamPower) {
            get_key_value(supply.SteamPress, prefix + "SteamPress", line, "");
        }
        break;
    default:
        break;
    }
    // An unlisted supply word gives kind none, which still reads these limits. For a collector
    // with prefix L, MaxVoltage went to the collector and LMaxVoltage goes to the supply; with an
    // empty prefix one key fills both.
    if (supply.SourceType != power_supply_kind::Internal && supply.SourceType != power_supply_kind::Heater) {
        get_key_value(supply.MaxVoltage, prefix + "MaxVoltage", line, "");
        get_key_value(supply.MaxCurrent, prefix + "MaxCurrent", line, "");
        get_key_value(supply.IntR, prefix + "IntR", line, "");
    }
}

void TVehiclePhysics::ReadPowerSection(const std::string &line, definition_load_context &context) {
    EnginePower.SourceType = code_of(power_supply_kind_words, find_key_value("EnginePower", line));
    ReadPowerParameters("", EnginePower, line);
    // Tested before the PWR check below clears SourceType, so this combination fails the load even
    // when PWR is 0.
    if (EnginePower.SourceType == power_supply_kind::Generator &&
        EnginePower.GeneratorEngine == engine_kind::WheelsDriven) {
        // Fails the load; the rest of the file is still read.
        context.conversion_error = 666;
        write_error_log("Bad vehicle: a generator driven by the wheels cannot supply the engine" + context.where(),
                        log_category::general);
    }
    // Follows the file's power only when "Param." came first.
    if (PWR == 0.0) {
        EnginePower.SourceType = power_supply_kind::none;
    }
    SystemPower.SourceType = code_of(power_supply_kind_words, find_key_value("SystemPower", line));
    // Uses the same empty prefix as EnginePower, so one MaxVoltage on the line can serve both
    // supplies.
    ReadPowerParameters("", SystemPower, line);
}

void TVehiclePhysics::ReadLightSection(const std::string &line, definition_load_context &context) {
    Light.SourceType = code_of(power_supply_kind_words, find_key_value("Light", line));
    ReadPowerParameters("L", Light, line);
    AlterLight.SourceType = code_of(power_supply_kind_words, find_key_value("AlterLight", line));
    ReadPowerParameters("AlterL", AlterLight, line);
    get_key_value(Volt, "Volt", line, "");
    // The same key also fills Light.MaxVoltage unless that supply is Internal or Heater; this read
    // happens for every kind.
    get_key_value(LMaxVoltage, "LMaxVoltage", line, "");
    NominalLightVoltage = finite_float(LMaxVoltage);
}

void TVehiclePhysics::ReadClimaSection(const std::string &line, definition_load_context &context) {
    Heating.SourceType = code_of(power_supply_kind_words, find_key_value("Heating", line));
    ReadPowerParameters("H", Heating, line);
    AlterHeating.SourceType = code_of(power_supply_kind_words, find_key_value("AlterHeating", line));
    ReadPowerParameters("AlterH", AlterHeating, line);
}
