/*
 * Checks how the Power, Clima and Light lines fill the vehicle's supply records. A source word
 * first sets the kind of a record, and that kind then decides which further keys are read. Power
 * uses the same unprefixed keys for EnginePower and SystemPower, while the heating and light
 * records have prefixes of their own: H, AlterH, L and AlterL. The power from the Param. line
 * matters as well, since a vehicle without power loses the kind of its engine supply.
 */
#include <gtest/gtest.h>

#include <string>

#include "physics/vehicle_physics.h"
#include "tests/physics/definition_line_fixture.h"

namespace {

class DefinitionPowerTest : public DefinitionLineFixture {};

TEST_F(DefinitionPowerTest, CollectorDerivesItsVoltagesAndBothRecordsReadTheSameKeys) {
    read("Param. PWR=2000 Category=train");
    // No minimum or inset voltage is given, so both come from MaxVoltage: half of 3500 is 1750 and
    // six tenths is 2100. The pressures 3.5 and 5.0 and the resistance 0.001 are defaults.
    // SystemPower sees the same MaxVoltage key, which is why it also has 3500.
    read("Power: EnginePower=CurrentCollector MaxVoltage=3500 CollectorsNo=2 SystemPower=Accu Cap=90 RS=Generator");
    const TPowerSupplyData &engine = v->EnginePower;
    EXPECT_EQ(engine.SourceType, power_supply_kind::CurrentCollector);
    EXPECT_EQ(engine.CollectorParameters.CollectorsNo, 2);
    EXPECT_EQ(engine.CollectorParameters.MaxVoltage, 3500.0);
    EXPECT_EQ(engine.CollectorParameters.MinV, 1750.0);
    EXPECT_EQ(engine.CollectorParameters.InsetV, 2100.0);
    EXPECT_EQ(engine.CollectorParameters.MinPress, 3.5);
    EXPECT_EQ(engine.CollectorParameters.MaxPress, 5.0);
    EXPECT_FALSE(engine.CollectorParameters.OverVoltProt);
    EXPECT_EQ(engine.MaxVoltage, 3500.0);
    EXPECT_EQ(engine.IntR, 0.001);
    EXPECT_EQ(v->SystemPower.SourceType, power_supply_kind::Accu);
    EXPECT_EQ(v->SystemPower.MaxVoltage, 3500.0);
    EXPECT_EQ(v->SystemPower.Cap, 90.0);
    EXPECT_EQ(v->SystemPower.RS, power_supply_kind::Generator);
    EXPECT_EQ(context.conversion_error, 0);
}

TEST_F(DefinitionPowerTest, CollectorKeysWithTheirValuesAndAFreshStartOnEachLine) {
    read("Param. PWR=1 Category=train");
    // Given keys win over derived ones: InsetV stays 2200, where six tenths of 4000 would be 2400.
    read("Power: EnginePower=CurrentCollector CollectorsNo=1 MinH=5 MaxH=6.5 CSW=0.8 MaxVoltage=4000 "
         "OverVoltProt=yes MinV=2000 InsetV=2200 MinPress=3 MaxPress=6 MaxCurrent=1500 IntR=0.2");
    const TCurrentCollector &c = v->EnginePower.CollectorParameters;
    EXPECT_EQ(c.MinH, 5.0);
    EXPECT_EQ(c.MaxH, 6.5);
    EXPECT_EQ(c.CSW, 0.8);
    EXPECT_TRUE(c.OverVoltProt);
    EXPECT_EQ(c.MinV, 2000.0);
    EXPECT_EQ(c.InsetV, 2200.0);
    EXPECT_EQ(c.MinPress, 3.0);
    EXPECT_EQ(c.MaxPress, 6.0);
    EXPECT_EQ(v->EnginePower.MaxCurrent, 1500.0);
    EXPECT_EQ(v->EnginePower.IntR, 0.2);
    // The collector values start afresh, so the count, heights and protection flag of the line
    // before are gone and MinV is derived anew as half of 600. The variable c refers into the
    // vehicle and therefore shows the new state.
    read("Power: EnginePower=CurrentCollector MaxVoltage=600");
    EXPECT_EQ(c.CollectorsNo, 0);
    EXPECT_EQ(c.MaxH, 0.0);
    EXPECT_FALSE(c.OverVoltProt);
    EXPECT_EQ(c.MinV, 300.0);
    EXPECT_EQ(v->EnginePower.MaxCurrent, 1500.0); // the record's own keys are kept
}

TEST_F(DefinitionPowerTest, WithoutPowerTheEngineSupplyKindIsResetButItsValuesKept) {
    read("Param. PWR=0 Category=train");
    // The collector keys are read because the kind is still CurrentCollector at that point;
    // resetting it to none before reading them would lose CollectorsNo and MaxVoltage.
    read("Power: EnginePower=CurrentCollector MaxVoltage=3000 CollectorsNo=2");
    EXPECT_EQ(v->EnginePower.SourceType, power_supply_kind::none);
    EXPECT_EQ(v->EnginePower.CollectorParameters.CollectorsNo, 2);
    EXPECT_EQ(v->EnginePower.CollectorParameters.MaxVoltage, 3000.0);
}

TEST_F(DefinitionPowerTest, WheelDrivenGeneratorFailsTheLoad) {
    read("Param. PWR=100 Category=train");
    read("Power: EnginePower=Generator GeneratorEngine=WheelsDriven");
    EXPECT_EQ(context.conversion_error, 666);
    EXPECT_TRUE(logged("Bad vehicle: a generator driven by the wheels cannot supply the engine (file \"mem.fiz\", line 2)"));
    read("Power: EnginePower=Generator GeneratorEngine=DieselEngine");
    EXPECT_EQ(context.conversion_error, 666); // a later line does not mend the load
}

// Each kind reads its own keys with the prefix; only kinds other than
// Internal and Heater read the electrical keys.
TEST_F(DefinitionPowerTest, EachKindReadsItsPrefixedKeys) {
    // One line holds keys for all the kinds, so each case shows which of them its kind picks. The
    // last two keys lack the prefix and would give BioPower and 1 if the prefix were ignored.
    const std::string line = "Clima: HPowerType=SteamPower HTransducerInputV=3000 HGeneratorEngine=DieselEngine "
                             "HCap=150 HRS=Nonsense HPowerTrans=SteamPower HSteamPress=4.5 HMaxVoltage=110 "
                             "HMaxCurrent=80 HIntR=0.05 PowerType=BioPower MaxVoltage=1";
    struct expected {
        int kind;
        int power_type;
        double transducer;
        int generator;
        double cap;
        int power_trans;
        double steam;
        bool electrical;
    };
    const expected cases[] = {
        {power_supply_kind::none, power_kind::SteamPower, 0, 0, 0, 0, 0, true},
        {power_supply_kind::Internal, power_kind::SteamPower, 0, 0, 0, 0, 0, false},
        {power_supply_kind::Transducer, 0, 3000, 0, 0, 0, 0, true},
        {power_supply_kind::Generator, 0, 0, engine_kind::DieselEngine, 0, 0, 0, true},
        {power_supply_kind::Accu, 0, 0, 0, 150, 0, 0, true},
        {power_supply_kind::PowerCable, 0, 0, 0, 0, power_kind::SteamPower, 4.5, true},
        {power_supply_kind::Heater, 0, 0, 0, 0, 0, 0, false},
    };
    for (const expected &c : cases) {
        TPowerSupplyData supply;
        // The kind has to be set before the call because it selects the keys. A fresh record per
        // case means that an unread key shows as its default, for instance 0.001 for IntR with
        // Internal and Heater.
        supply.SourceType = c.kind;
        v->ReadPowerParameters("H", supply, line);
        EXPECT_EQ(supply.PowerType, c.power_type) << c.kind;
        EXPECT_EQ(supply.TransducerInputV, c.transducer) << c.kind;
        EXPECT_EQ(supply.GeneratorEngine, c.generator) << c.kind;
        EXPECT_EQ(supply.Cap, c.cap) << c.kind;
        EXPECT_EQ(supply.RS, 0) << c.kind; // the word is outside the table
        EXPECT_EQ(supply.PowerTrans, c.power_trans) << c.kind;
        EXPECT_EQ(supply.SteamPress, c.steam) << c.kind;
        EXPECT_EQ(supply.MaxVoltage, c.electrical ? 110.0 : 0.0) << c.kind;
        EXPECT_EQ(supply.MaxCurrent, c.electrical ? 80.0 : 0.0) << c.kind;
        EXPECT_EQ(supply.IntR, c.electrical ? 0.05 : 0.001) << c.kind;
    }
}

TEST_F(DefinitionPowerTest, CableCarriesSteamPressureOnlyForSteam) {
    // HSteamPress is ignored because the cable carries electric power, and AlterHMaxVoltage
    // because a heater reads no electrical keys. The second line changes just these conditions,
    // and both values are then taken.
    read("Clima: Heating=PowerCable HPowerTrans=ElectricPower HSteamPress=4 AlterHeating=Heater AlterHMaxVoltage=9");
    EXPECT_EQ(v->Heating.PowerTrans, power_kind::ElectricPower);
    EXPECT_EQ(v->Heating.SteamPress, 0.0);
    EXPECT_EQ(v->AlterHeating.SourceType, power_supply_kind::Heater);
    EXPECT_EQ(v->AlterHeating.MaxVoltage, 0.0);
    read("Clima: Heating=PowerCable HPowerTrans=SteamPower HSteamPress=4 AlterHeating=Accu AlterHCap=20 "
         "AlterHRS=CurrentCollector AlterHMaxVoltage=9");
    EXPECT_EQ(v->Heating.SteamPress, 4.0);
    EXPECT_EQ(v->AlterHeating.Cap, 20.0);
    EXPECT_EQ(v->AlterHeating.RS, power_supply_kind::CurrentCollector);
    EXPECT_EQ(v->AlterHeating.MaxVoltage, 9.0);
}

TEST_F(DefinitionPowerTest, LightVoltageSetsTheLightRecordAndTheNominalVoltage) {
    read("Light: Light=Generator LGeneratorEngine=DieselEngine LMaxVoltage=110 AlterLight=Accu AlterLCap=40 "
         "AlterLMaxVoltage=24 Volt=3000");
    EXPECT_EQ(v->Light.SourceType, power_supply_kind::Generator);
    EXPECT_EQ(v->Light.GeneratorEngine, engine_kind::DieselEngine);
    EXPECT_EQ(v->Light.MaxVoltage, 110.0);
    EXPECT_EQ(v->LMaxVoltage, 110.0);
    EXPECT_EQ(v->NominalLightVoltage, 110.0f);
    EXPECT_EQ(v->AlterLight.Cap, 40.0);
    EXPECT_EQ(v->AlterLight.MaxVoltage, 24.0);
    EXPECT_EQ(v->Volt, 3000.0);
    // LMaxVoltage has two destinations. The light record takes it only if its kind reads
    // electrical keys, so it keeps 110, while the vehicle's own LMaxVoltage and
    // NominalLightVoltage follow to 24. Leaving out AlterLight sets that record's kind back to
    // none.
    read("Light: Light=Internal LMaxVoltage=24");
    EXPECT_EQ(v->Light.MaxVoltage, 110.0); // an internal supply reads no voltage
    EXPECT_EQ(v->LMaxVoltage, 24.0);
    EXPECT_EQ(v->NominalLightVoltage, 24.0f);
    EXPECT_EQ(v->AlterLight.SourceType, power_supply_kind::none);
}

TEST_F(DefinitionPowerTest, SupplyWordsAreExactAndUnknownWordsGiveNone) {
    read("Param. PWR=1 Category=train");
    // PWR=1 makes sure that none results from the lower-case word and not from missing power. The
    // kind none still reads PowerType and the electrical keys, so 750 is stored.
    read("Power: EnginePower=currentcollector PowerType=ElectricPower MaxVoltage=750");
    EXPECT_EQ(v->EnginePower.SourceType, power_supply_kind::none);
    EXPECT_EQ(v->EnginePower.PowerType, power_kind::ElectricPower);
    EXPECT_EQ(v->EnginePower.MaxVoltage, 750.0);
}

} // namespace
