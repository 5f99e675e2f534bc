/*
 * Feeds engine, circuit, resistor, diesel and light definition lines through the fixture's read()
 * into one TVehiclePhysics, then compares the fields they leave behind. Lines read in one test
 * accumulate on the same vehicle, so a second line shows which fields keep their value, which fall
 * back to a default and which are overwritten. The engine kind stored by an Engine line decides
 * which keys of that line and of later lines count, so the order of the read() calls is part of
 * what is tested. Cases that must start from constructor defaults replace v with a new vehicle
 * first.
 */
#include <gtest/gtest.h>

#include <string>

#include "physics/vehicle_physics.h"
#include "tests/physics/definition_line_fixture.h"

namespace {

// Gives these tests their own suite name. The fixture builds a new vehicle and context for each
// test, so line numbers in messages count from 1 again.
class DefinitionEngineTest : public DefinitionLineFixture {};

// The ratio is second over first, so 72:17 gives 17/72. A first count of zero, written or left
// empty, gives 1.0 in place of a division by zero. A third piece is reported, yet the first two
// are still used; a lone piece is reported and changes nothing. Text after the digits is ignored,
// so 72x counts as 72.
TEST_F(DefinitionEngineTest, TransmissionSplitsAtTheColon) {
    const struct {
        const char *value;
        int first;
        int second;
        double ratio;
        bool reported;
    } cases[] = {
        {"72:17", 72, 17, 17.0 / 72.0, false},
        {"0:17", 0, 17, 1.0, false},
        {":17", 0, 17, 1.0, false},
        {"72:17:3", 72, 17, 17.0 / 72.0, true},
        {"72x:17y", 72, 17, 17.0 / 72.0, false},
        {"4:", 3, 5, 5.0 / 3.0, true}, // one piece: the gear stays as it was
        {"72", 3, 5, 5.0 / 3.0, true},
    };
    for (const auto &c : cases) {
        // logged() searches for a substring, so an old message could satisfy a later case: the
        // text for 72 is contained in the one for 72:17:3.
        reset_log_state();
        // The 3:5 gear appears in none of the inputs, which lets an untouched gear be told from a
        // parsed one.
        v->TransFirst = 3;
        v->TransSecond = 5;
        v->TransRatio = 5.0 / 3.0;
        read(std::string("Engine: Trans=") + c.value);
        EXPECT_EQ(v->TransFirst, c.first) << c.value;
        EXPECT_EQ(v->TransSecond, c.second) << c.value;
        EXPECT_DOUBLE_EQ(v->TransRatio, c.ratio) << c.value;
        EXPECT_EQ(logged(std::string("Wrong transmition definition: ") + c.value), c.reported) << c.value;
    }
    // An Engine line without Trans leaves the gear alone; the 3 is still the one set for the last
    // case.
    read("Engine: EngineType=Dumb");
    EXPECT_EQ(v->TransFirst, 3);
}

TEST_F(DefinitionEngineTest, WrongTransmissionGoesToTheErrorLogWithFileAndLine) {
    read("Param. Category=train");
    read("Engine: Trans=1:2:3");
    EXPECT_NE(read_file("errors.txt").find("Wrong transmition definition: 1:2:3 (file \"mem.fiz\", line 2)"), std::string::npos);
}

TEST_F(DefinitionEngineTest, SeriesMotorKeysAndItsSpeedPerSecond) {
    read("Engine: EngineType=ElectricSeriesMotor Volt=3000 nmax=2400 Ftmax=5");
    EXPECT_EQ(v->EngineType, engine_kind::ElectricSeriesMotor);
    EXPECT_EQ(v->Volt, 3000.0);
    EXPECT_EQ(v->WindingRes, 0.01);
    EXPECT_EQ(v->EngineNmax, 40.0);
    EXPECT_EQ(v->Ftmax, 0.0);
    // With nmax absent the stored 40 must not be divided again, which would give about 0.67.
    read("Engine: EngineType=ElectricSeriesMotor WindingRes=0.2");
    EXPECT_EQ(v->WindingRes, 0.2);
    EXPECT_EQ(v->EngineNmax, 40.0); // converted once per load
    read("Engine: EngineType=ElectricSeriesMotor nmax=1200");
    EXPECT_EQ(v->EngineNmax, 20.0);
}

TEST_F(DefinitionEngineTest, TractiveForceForDumbAndWheelDrivenKinds) {
    for (const char *kind : {"Dumb", "WheelsDriven"}) {
        // Cleared on each pass, or the 150000 left by the first kind would hide a second kind that
        // does not read Ftmax.
        v->Ftmax = 0.0;
        read(std::string("Engine: EngineType=") + kind + " Ftmax=150000 Volt=3000");
        EXPECT_EQ(v->Ftmax, 150000.0) << kind;
        EXPECT_EQ(v->Volt, 0.0) << kind;
    }
}

// Each key gets a different number, its position plus one, so a value stored in the wrong element
// fails. For example F0 is the twelfth key, gets 12 and belongs in element 13.
TEST_F(DefinitionEngineTest, InductionMotorConstantsFillTheirElements) {
    // A value other than 1 shows that the engine line itself writes this field, although no key on
    // the line names it.
    v->RVentnmax = 7.0;
    std::string line = "Engine: EngineType=ElectricInductionMotor Volt=3000 eimclf=Yes Flat=yes";
    const char *keys[] = {"dfic", "dfmax", "p",  "cfu", "cim", "icif", "Uzmax", "Uzh", "DU",   "I0",
                          "fcfu", "F0",    "a1", "Pmax", "Fh", "Ph",   "Vh0",   "Vh1", "Imax", "abed"};
    for (int i = 0; i < 20; ++i) {
        line += std::string(" ") + keys[i] + "=" + std::to_string(i + 1);
    }
    read(line);
    EXPECT_EQ(v->RVentnmax, 1.0);
    EXPECT_EQ(v->Volt, 3000.0);
    EXPECT_TRUE(v->eimclf);
    EXPECT_TRUE(v->Flat);
    // Parallel to keys: entry i is the element that keys[i] fills. The list skips 6 and 12, which
    // no key here may touch, so a new key needs an entry at the same position in both arrays.
    const int elements[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(v->InductionConstants[elements[i]], i + 1.0) << keys[i];
    }
    EXPECT_EQ(v->InductionConstants[6], 0.0);
    EXPECT_EQ(v->InductionConstants[12], 0.0);
    // No edep is on the line, so 1.5 is what edep() gives without the key.
    EXPECT_EQ(v->edep(), 1.5);
    EXPECT_EQ(v->Uzmax(), 7.0);
    read("Engine: EngineType=ElectricInductionMotor edep=2.5");
    EXPECT_EQ(v->edep(), 2.5);
    EXPECT_EQ(v->Uzmax(), 7.0); // kept
}

// The two lines share RVentnmax, so their order decides the result. The first resistor line stores
// 600 / 60 = 10, and the induction motor line then replaces it with 1.
TEST_F(DefinitionEngineTest, InductionMotorSetsTheVentilatorSpeedThatALaterResistorLineConverts) {
    read("RList: Size=1 RVent=Yes RVentnmax=600");
    EXPECT_EQ(v->RVentnmax, 10.0);
    read("Engine: EngineType=ElectricInductionMotor");
    EXPECT_EQ(v->RVentnmax, 1.0);
    read("RList: Size=1 RVent=Yes");
    // The division by 60 takes place even though this line names no RVentnmax, so the result is
    // 1/60 and not 1.
    EXPECT_DOUBLE_EQ(v->RVentnmax, 1.0 / 60.0);
}

// A value below one is replaced by its reciprocal, so 0.5 becomes 1 / 0.5 = 2, while 1 and 2 stay
// as written. ShuntModeOn follows the presence of the key, not its value.
TEST_F(DefinitionEngineTest, DieselShuntModeIsARatioAboveOne) {
    const struct {
        const char *key;
        double shunt_mode;
        int on;
    } cases[] = {
        {" ShuntMode=0.5", 2.0, 1},
        {" ShuntMode=2", 2.0, 1},
        {" ShuntMode=1", 1.0, 1},
        {"", 0.0, 0},
    };
    for (const auto &c : cases) {
        // The last case has no key and expects 0 for both fields, so it must not inherit the mode
        // of the case before.
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
        read(std::string("Engine: EngineType=DieselEngine") + c.key);
        EXPECT_EQ(v->ShuntMode, c.shunt_mode) << c.key;
        EXPECT_EQ(v->ShuntModeOn, c.on) << c.key;
    }
}

// Zero would turn into infinity if inverted. It is stored as it is and reported, and the mode
// still counts as on because the key was present.
TEST_F(DefinitionEngineTest, DieselShuntModeZeroHasNoReciprocal) {
    read("Engine: EngineType=DieselEngine ShuntMode=0");
    EXPECT_EQ(v->ShuntMode, 0.0);
    EXPECT_EQ(v->ShuntModeOn, 1);
    EXPECT_TRUE(logged("Bad vehicle: ShuntMode=0 has no reciprocal, 0 is kept (file \"mem.fiz\", line 1)"));
    // 1e-320 is above zero, but its reciprocal would exceed the largest double (about 1.8e308), so
    // a check for zero alone is not enough.
    read("Engine: EngineType=DieselEngine ShuntMode=1e-320");
    EXPECT_TRUE(std::isfinite(v->ShuntMode));
}

TEST_F(DefinitionEngineTest, DieselSpeedsAndDefaults) {
    // All three speeds are divided by 60: 600, 1800 and 1950 become 10, 30 and 32.5.
    read("Engine: EngineType=DieselEngine nmin=600 nmax=1800 nmax_cutoff=1950 EUS=0.4");
    EXPECT_EQ(v->nmin, 10.0);
    EXPECT_EQ(v->EngineNmax, 30.0);
    EXPECT_EQ(v->nmax_cutoff, 32.5);
    EXPECT_EQ(v->EngineAIM, 1.0);
    EXPECT_EQ(v->EUS, 0.4);
    EXPECT_EQ(v->EDS, 0.9);
    // Absent keys behave in two ways here: nmin and nmax keep their stored values, while
    // nmax_cutoff and EUS return to 0 and 0.5. Moving a key from one group to the other changes
    // how repeated Engine lines combine.
    read("Engine: EngineType=DieselEngine AIM=4 EDS=0.8");
    EXPECT_EQ(v->nmin, 10.0);
    EXPECT_EQ(v->EngineNmax, 30.0);
    EXPECT_EQ(v->nmax_cutoff, 0.0);
    EXPECT_EQ(v->EngineAIM, 4.0);
    EXPECT_EQ(v->EUS, 0.5);
    EXPECT_EQ(v->EDS, 0.8);
}

TEST_F(DefinitionEngineTest, ConverterAndRetarderKeysNeedTheirSwitches) {
    // The same text is read twice, first without IsTC and then with it. The retarder keys depend
    // on both switches: IsRetarder=Yes is ignored as long as IsTC is missing.
    const std::string keys = " TC_TMMax=3 TC_CP=0.8 TC_LT=2500 TC_LR=0.5 TC_ULR=0.6 TC_FRI=2 TC_FRD=3 TC_TII=5 "
                             "TC_TIO=0.1 TC_TOO=0.2 TC_LS=40 TC_ULS=30 IsRetarder=Yes R_Place=2 R_TII=9 R_MT=8 "
                             "R_MP=7 R_FRI=6 R_FRD=5 R_MinVel=4";
    read("Engine: EngineType=DieselEngine" + keys);
    EXPECT_FALSE(v->IsTC);
    EXPECT_EQ(v->TC_TMMax, 2.0);
    EXPECT_FALSE(v->IsRetarder);
    read("Engine: EngineType=DieselEngine IsTC=Yes" + keys);
    EXPECT_TRUE(v->IsTC);
    // Listed in the order of the TC_ keys in the text, so a failing index leads to its key.
    const double converter[] = {v->TC_TMMax, v->TC_CP,  v->TC_LT,  v->TC_LR,  v->TC_ULR, v->TC_FRI,
                                v->TC_FRD,   v->TC_TII, v->TC_TIO, v->TC_TOO, v->TC_LS,  v->TC_ULS};
    const double expected_converter[] = {3, 0.8, 2500, 0.5, 0.6, 2, 3, 5, 0.1, 0.2, 40, 30};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(converter[i], expected_converter[i]) << i;
    }
    EXPECT_TRUE(v->IsRetarder);
    EXPECT_EQ(v->R_Place, 2);
    EXPECT_EQ(v->R_TII, 9.0);
    EXPECT_EQ(v->R_MT, 8.0);
    EXPECT_EQ(v->R_MP, 7.0);
    EXPECT_EQ(v->R_FRI, 6.0);
    EXPECT_EQ(v->R_FRD, 5.0);
    EXPECT_EQ(v->R_MinVel, 4.0);
}

TEST_F(DefinitionEngineTest, DieselElectricKeysAndItsShuntMode) {
    // Gives ImaxLo and ImaxHi real currents first, so the 1 and 2 expected below can be seen to
    // come from the engine line.
    read("Circuit: ImaxLo=500 ImaxHi=700");
    read("Engine: EngineType=DieselElectric Ftmax=250000 Flat=1 Vhyp=36 Cr=0.9 RelayType=2 ShuntMode=1 "
         "HeatingRPM=900");
    EXPECT_EQ(v->Ftmax, 250000.0);
    EXPECT_TRUE(v->Flat);
    // Vhyp and Vadd are divided by 3.6, as from km/h to m/s: 36 becomes 10. Vadd is absent and
    // counts as 1 before the division. HeatingRPM, in contrast, is stored without conversion.
    EXPECT_EQ(v->Vhyp, 10.0);
    EXPECT_DOUBLE_EQ(v->Vadd, 1.0 / 3.6);
    EXPECT_EQ(v->Cr, 0.9);
    EXPECT_EQ(v->RelayType, 2);
    EXPECT_EQ(v->ShuntModeOn, 1);
    EXPECT_EQ(v->ShuntMode, 0.0);
    EXPECT_EQ(v->ImaxLo, 1);
    EXPECT_EQ(v->ImaxHi, 2);
    EXPECT_EQ(v->HeatingRPM, 900.0);
    // DumbDE is a second name for the same kind. Here Flat is true for 1 and false for yes, while
    // the induction motor line accepts yes. Vhyp is absent and must stay 10 without a second
    // division.
    read("Engine: EngineType=DumbDE Flat=yes Vadd=7.2");
    EXPECT_EQ(v->EngineType, engine_kind::DieselElectric);
    EXPECT_FALSE(v->Flat);
    EXPECT_EQ(v->Vhyp, 10.0);
    EXPECT_EQ(v->Vadd, 2.0);
    // A Circuit line after the Engine line puts the currents back, so whichever of the two comes
    // last decides them.
    read("Circuit: ImaxLo=500 ImaxHi=700");
    EXPECT_EQ(v->ImaxLo, 500);
    EXPECT_EQ(v->ImaxHi, 700);
}

TEST_F(DefinitionEngineTest, CoolingKeysOnlyForDieselKinds) {
    const std::string keys = " OilMinPressure=0.1 OilMaxPressure=0.7 HeatKW=1 HeatKV=2 HeatKFE=3 HeatKFS=4 HeatKFO=5 "
                             "HeatKFO2=6 WaterMinTemperature=40 WaterMaxTemperature=95 WaterFlowTemperature=70 "
                             "WaterCoolingTemperature=80 WaterShutters=Yes WaterAuxCircuit=Yes "
                             "WaterAuxMinTemperature=30 WaterAuxMaxTemperature=75 WaterAuxCoolingTemperature=60 "
                             "WaterAuxShutters=Yes OilMinTemperature=20 OilMaxTemperature=110 "
                             "WaterCoolingFanSpeed=0.1 HeaterMinTemperature=50 HeaterMaxTemperature=65";
    // These kinds must ignore all the cooling keys; four fields stand for the rest, each with a
    // default that differs from the value in the text.
    for (const char *kind : {"ElectricSeriesMotor", "ElectricInductionMotor", "SteamEngine", "Dumb"}) {
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
        read(std::string("Engine: EngineType=") + kind + keys);
        // The f suffix matters in these exact comparisons: 0.65f and 0.65 are different numbers
        // once the float is widened to double.
        EXPECT_EQ(v->OilMaxPressure, 0.65f) << kind;
        EXPECT_EQ(v->HeatKFS, 80.0) << kind;
        EXPECT_FALSE(v->WaterShutters) << kind;
        EXPECT_EQ(v->HeaterMaxTemperature, -1.0f) << kind;
    }
    for (const char *kind : {"DieselEngine", "DieselElectric"}) {
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
        read(std::string("Engine: EngineType=") + kind + keys);
        EXPECT_EQ(v->OilMinPressure, 0.1f) << kind;
        EXPECT_EQ(v->OilMaxPressure, 0.7f) << kind;
        EXPECT_EQ(v->HeatKW, 1.0) << kind;
        EXPECT_EQ(v->HeatKV, 2.0) << kind;
        EXPECT_EQ(v->HeatKFE, 3.0) << kind;
        EXPECT_EQ(v->HeatKFS, 4.0) << kind;
        EXPECT_EQ(v->HeatKFO, 5.0) << kind;
        EXPECT_EQ(v->HeatKFO2, 6.0) << kind;
        EXPECT_EQ(v->WaterMinTemperature, 40.0f) << kind;
        EXPECT_EQ(v->WaterMaxTemperature, 95.0f) << kind;
        EXPECT_EQ(v->WaterFlowTemperature, 70.0f) << kind;
        EXPECT_EQ(v->WaterCoolingTemperature, 80.0f) << kind;
        EXPECT_TRUE(v->WaterShutters) << kind;
        EXPECT_TRUE(v->WaterAuxCircuit) << kind;
        EXPECT_EQ(v->WaterAuxMinTemperature, 30.0f) << kind;
        EXPECT_EQ(v->WaterAuxMaxTemperature, 75.0f) << kind;
        EXPECT_EQ(v->WaterAuxCoolingTemperature, 60.0f) << kind;
        EXPECT_TRUE(v->WaterAuxShutters) << kind;
        EXPECT_EQ(v->OilMinTemperature, 20.0f) << kind;
        EXPECT_EQ(v->OilMaxTemperature, 110.0f) << kind;
        EXPECT_EQ(v->WaterCoolingFanSpeed, 0.1) << kind;
        EXPECT_EQ(v->HeaterMinTemperature, 50.0f) << kind;
        EXPECT_EQ(v->HeaterMaxTemperature, 65.0f) << kind;
    }
}

// An unrecognised kind name does not stop the line. The kind becomes none, keys that belong to a
// kind are skipped, and Trans and MotorBlowersSpeed are still read.
TEST_F(DefinitionEngineTest, UnknownKindReadsOnlyGearAndBlowers) {
    // Start mode and revolutions are set on opposite records, so the copy shows in both: Automatic
    // arrives in the second, and its 3 is replaced by the first record's 0.
    v->MotorBlowers[0].MotorBlowersStart = start_mode::Automatic;
    v->MotorBlowers[1].Revolutions = 3.0f;
    read("Engine: EngineType=ElectricMotor Trans=2:3 Ftmax=9 Volt=9 nmax=600 MotorBlowersSpeed=12.5");
    EXPECT_EQ(v->EngineType, engine_kind::none);
    EXPECT_EQ(v->TransFirst, 2);
    EXPECT_EQ(v->Ftmax, 0.0);
    EXPECT_EQ(v->Volt, 0.0);
    EXPECT_EQ(v->EngineNmax, 0.0);
    EXPECT_EQ(v->MotorBlowers[0].MotorBlowersSpeed, 12.5f);
    EXPECT_EQ(v->MotorBlowers[1].MotorBlowersSpeed, 12.5f);
    EXPECT_EQ(v->MotorBlowers[1].MotorBlowersStart, start_mode::Automatic);
    EXPECT_EQ(v->MotorBlowers[1].Revolutions, 0.0f); // the whole front record is copied
}

// The clutch keys depend on the engine kind already stored, so the Engine line has to come before
// MotorParamTable. The table itself is opened for other kinds too.
TEST_F(DefinitionEngineTest, ClutchKeysOnlyForDieselEngines) {
    const std::string line = "MotorParamTable: minVelfullengage=12 engageDia=0.4 engageMaxForce=8000 engagefriction=0.6";
    read("Engine: EngineType=ElectricSeriesMotor");
    read(line);
    EXPECT_EQ(v->minVelfullengage, 0.0);
    EXPECT_EQ(v->engageDia, 0.5);
    EXPECT_TRUE(context.list_open(definition_list::MPT));
    read("Engine: EngineType=DieselEngine");
    read(line);
    EXPECT_EQ(v->minVelfullengage, 12.0);
    EXPECT_EQ(v->engageDia, 0.4);
    EXPECT_EQ(v->engageMaxForce, 8000.0);
    EXPECT_EQ(v->engagefriction, 0.6);
    // A repeated header changes just the keys it names; the force of 8000 stays.
    read("MotorParamTable: engageDia=0.3");
    EXPECT_EQ(v->engageDia, 0.3);
    EXPECT_EQ(v->engageMaxForce, 8000.0);
}

// The relay currents are derived from the low limits: RelayStartCurrent takes IminLo (300, not
// 400) and OverloadCurrent takes ImaxLo (600, not 800).
TEST_F(DefinitionEngineTest, CircuitKeysStartTheRelaysLow) {
    read("Param. Type=ezt Category=train");
    EXPECT_EQ(v->RelayStartCurrent, 1);
    read("Circuit: CircuitRes=0.3 IminLo=300 IminHi=400 ImaxLo=600 ImaxHi=800 TUHEX_Sum=700 TUHEX_Diff=12 "
         "TUHEX_MaxIw=450 TUHEX_MinIw=70");
    EXPECT_EQ(v->CircuitRes, 0.3);
    EXPECT_EQ(v->IminLo, 300);
    EXPECT_EQ(v->IminHi, 400);
    EXPECT_EQ(v->ImaxLo, 600);
    EXPECT_EQ(v->ImaxHi, 800);
    EXPECT_EQ(v->TUHEX_Sum, 700.0);
    EXPECT_EQ(v->TUHEX_Diff, 12.0);
    EXPECT_EQ(v->TUHEX_MaxIw, 450.0);
    EXPECT_EQ(v->TUHEX_MinIw, 70.0);
    EXPECT_EQ(v->RelayStartCurrent, 300);
    EXPECT_EQ(v->OverloadCurrent, 600);
    // With one key given, the other limits stay, and OverloadCurrent has to follow the new ImaxLo.
    read("Circuit: ImaxLo=650");
    EXPECT_EQ(v->IminLo, 300);
    EXPECT_EQ(v->OverloadCurrent, 650);
}

// Without RVent, the ventilator's nmax and cut-off are skipped, but RVentMinI is read all the
// same. Once RVent is set, 1200 is stored as 1200 / 60 = 20.
TEST_F(DefinitionEngineTest, ResistorHeaderReadsVentilatorSpeedOnlyWithAVentilator) {
    read("RList: Size=12 RVentnmax=1200 RVentCutOff=30 RVentMinI=80");
    EXPECT_EQ(v->RListSize, 12);
    EXPECT_EQ(v->RVent, 0);
    EXPECT_EQ(v->RVentnmax, 1.0);
    EXPECT_EQ(v->RVentCutOff, 0.0);
    EXPECT_EQ(v->RVentMinI, 80.0);
    EXPECT_EQ(v->RVentSpeed, 0.5);
    EXPECT_EQ(v->DynBrakeRes, 5.8);
    read("RList: RVent=Automatic RVentnmax=1200 RVentCutOff=30 RVentSpeed=0.3 DynBrakeRes=6.2");
    EXPECT_EQ(v->RListSize, 12);
    EXPECT_EQ(v->RVent, 2);
    EXPECT_EQ(v->RVentnmax, 20.0);
    EXPECT_EQ(v->RVentCutOff, 30.0);
    EXPECT_EQ(v->RVentSpeed, 0.3);
    EXPECT_EQ(v->DynBrakeRes, 6.2);
    // The word is case sensitive: automatic is not Automatic, and it replaces the stored 2 with 0.
    read("RList: RVent=automatic");
    EXPECT_EQ(v->RVent, 0);
}

TEST_F(DefinitionEngineTest, DieselListHeaderKeepsTheTorquePeakBelowTheTopSpeed) {
    read("DList: Mmax=2600 nMmax=1500 nmax=1500 nominalfill=0.2 Mstand=150");
    EXPECT_EQ(v->Mmax, 2600.0);
    // The torque peak must lie below the top speed. When both are 1500 the peak is lowered by
    // 1/60, to 1499.98333; the pair 20 and 35 further down needs no change.
    EXPECT_EQ(v->nMmax, 1499.9833333333333);
    EXPECT_EQ(v->DListNmax, 1500.0);
    EXPECT_EQ(v->Mnmax, 2.0);
    EXPECT_EQ(v->nominalfill, 0.2);
    EXPECT_EQ(v->Mstand, 150.0);
    // The list's nmax has its own field, unconverted, and must not reach EngineNmax.
    EXPECT_EQ(v->EngineNmax, 0.0);
    read("DList: nMmax=20 nmax=35 Mnmax=2100");
    EXPECT_EQ(v->nMmax, 20.0);
    EXPECT_EQ(v->Mnmax, 2100.0);
}

// ffList stores its size in RListSize, the same field RList uses. For LightsList, an absent Wrap
// or Default keeps the earlier value.
TEST_F(DefinitionEngineTest, FieldAndLightsHeaders) {
    read("ffList: Size=7");
    EXPECT_EQ(v->RListSize, 7);
    read("LightsList: Size=4 Wrap=Yes Default=2");
    EXPECT_EQ(v->LightsListSize, 4);
    EXPECT_TRUE(v->Wrap);
    EXPECT_EQ(v->Default, 2);
    read("LightsList: Size=3");
    EXPECT_TRUE(v->Wrap);
    EXPECT_EQ(v->Default, 2);
}

// Each value is put where the reader divides, inverts or otherwise converts it, since a NaN or
// infinity stored there would spread into later calculations.
TEST_F(DefinitionEngineTest, AbsurdEngineValuesStayFinite) {
    for (const char *bad : {"nan", "inf", "1e999", "-1e999", "x"}) {
        const std::string b = bad;
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
        // The keys are spread over several Engine lines because each kind reads its own: ShuntMode
        // for DieselEngine, Vhyp for DieselElectric, WindingRes for the series motor.
        read("Engine: EngineType=DieselEngine nmax=" + b + " nmin=" + b + " ShuntMode=" + b);
        read("Engine: EngineType=DieselElectric Vhyp=" + b + " Vadd=" + b);
        read("Engine: EngineType=ElectricSeriesMotor WindingRes=" + b + " Trans=" + b + ":" + b);
        read("RList: RVent=Yes RVentnmax=" + b);
        read("DList: nMmax=" + b + " nmax=" + b);
        read("Light: LMaxVoltage=" + b);
        // The float voltage is cast because a braced list in a range-based for needs elements of
        // one type.
        for (const double value : {v->EngineNmax, v->nmin, v->ShuntMode, v->Vhyp, v->Vadd, v->WindingRes,
                                   v->TransRatio, v->RVentnmax, v->nMmax, v->DListNmax,
                                   static_cast<double>(v->NominalLightVoltage)}) {
            EXPECT_TRUE(std::isfinite(value)) << bad;
        }
    }
}

} // namespace
