/*
 * Feeds single definition lines to the parser and checks the vehicle fields each one leaves
 * behind, section by section from "Param." to "Switches:". Most tests call read(), which applies a
 * line to the fixture's vehicle v, while a few build their own TVehiclePhysics and call
 * read_definition_line with the shared context. GoogleTest builds a new fixture object for each
 * test, but within a test successive lines act on the same vehicle, so the order of reads matters.
 * That is how the tests tell apart the keys that return to a default when absent, the keys that
 * keep their last value, and the values converted or derived on reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_reader.h"
#include "physics/vehicle_physics.h"
#include "tests/physics/definition_line_fixture.h"

namespace {

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own.
class DefinitionSectionsTest : public DefinitionLineFixture {};

// --- "Param."

TEST_F(DefinitionSectionsTest, ParamReadsItsKeysAndZeroesAbsentOnes) {
    read("Param. M=2 Vmax=120 Category=train");
    EXPECT_EQ(v->M, 2.0);
    EXPECT_EQ(v->Vmax, 120.0);
    read("Param. M=3 SandCap=400.7 PWR=2.5 HeatingP=10 LightP=2 Mred=1500 Category=train");
    EXPECT_EQ(v->Vmax, 0.0);
    EXPECT_EQ(v->M, 3.0);
    // SandCap holds a whole number: 400.7 is cut to 400, not rounded to 401.
    EXPECT_EQ(v->SandCap, 400);
    EXPECT_EQ(v->PWR, 2.5);
    EXPECT_EQ(v->HeatingP, 10.0);
    EXPECT_EQ(v->LightP, 2.0);
    EXPECT_EQ(v->Mred, 1500.0);
}

// A key is recognised only after a blank. In "Param.M=2" the M is glued to the section word, so M
// stays 0, while Vmax, which has a blank before it, is read normally.
TEST_F(DefinitionSectionsTest, ParamWithoutBlankAfterKeywordGivesNoFirstValue) {
    read("Param.M=2 Vmax=120 Category=train");
    EXPECT_EQ(v->M, 0.0);
    EXPECT_EQ(v->Vmax, 120.0);
}

TEST_F(DefinitionSectionsTest, CategoryWordsAreCaseSensitiveAndReported) {
    const struct {
        const char *line;
        int category;
        const char *report;
    } cases[] = {
        {"Param. Category=train", 1, nullptr},
        {"Param. Category=unimog", 3, nullptr},
        {"Param. Category=ship", 4, nullptr},
        {"Param. Category=airplane,", 8, nullptr},
        {"Param. Category=airplane", 0, "Unknown vehicle category: \"airplane\"."},
        {"Param. Category=Train", 0, "Unknown vehicle category: \"Train\"."},
        {"Param. M=1", 0, "Unknown vehicle category: \"none\"."},
    };
    for (const auto &c : cases) {
        // Cleared before each row, because a report left by an earlier row could otherwise satisfy
        // or break the check for this one.
        reset_log_state();
        read(c.line);
        EXPECT_EQ(v->Category, c.category) << c.line;
        if (c.report != nullptr) {
            // The report ends with the file name and the context's current line number, so the
            // expected text is built from the context after the read.
            EXPECT_TRUE(logged(std::string(c.report) + " (file \"mem.fiz\", line " +
                               std::to_string(context.line_number) + ")"))
                << c.line;
        } else {
            EXPECT_FALSE(logged("Unknown vehicle category")) << c.line;
        }
    }
}

// The word is compared as a whole after lower-casing, so EZT and Dmu both match. Each line
// replaces the bits instead of adding to them: 1, then 256, then 512, and an unknown word leaves
// 0. The three relay values are checked right after the EZT line, before a later type could affect
// them.
TEST_F(DefinitionSectionsTest, TypeWordIsLowerCasedAndSetsRelayValuesForItsFirstBit) {
    read("Param. Type=EZT Category=train");
    EXPECT_EQ(v->VehicleTypeBits, 1);
    EXPECT_EQ(v->IminLo, 1);
    EXPECT_EQ(v->IminHi, 2);
    EXPECT_EQ(v->RelayStartCurrent, 1);
    read("Param. Type=182 Category=train");
    EXPECT_EQ(v->VehicleTypeBits, 256);
    read("Param. Type=Dmu Category=train");
    EXPECT_EQ(v->VehicleTypeBits, 512);
    read("Param. Type=qv-hauler Category=train");
    EXPECT_EQ(v->VehicleTypeBits, 0);
}

// --- "Load:"

TEST_F(DefinitionSectionsTest, LoadOffsetsRepeatTheLastNumber) {
    read("Load: LoadAccepted=Coal,Gravel,SAND LoadMinOffset=0.2 MaxLoad=40 LoadQ=t OverLoadFactor=1.1 "
         "LoadSpeed=5 UnLoadSpeed=7");
    ASSERT_EQ(v->LoadAccepted.size(), 3u);
    EXPECT_EQ(v->LoadAccepted[0].Name, "coal");
    EXPECT_EQ(v->LoadAccepted[2].Name, "sand");
    for (const TLoadAccepted &entry : v->LoadAccepted) {
        EXPECT_FLOAT_EQ(entry.LoadMinOffset, 0.2f);
    }
    EXPECT_FLOAT_EQ(v->MaxLoad, 40.0f);
    EXPECT_EQ(v->LoadQ, "t");
    EXPECT_DOUBLE_EQ(v->OverLoadFactor, 1.1);
    EXPECT_FLOAT_EQ(v->LoadSpeed, 5.0f);
    EXPECT_FLOAT_EQ(v->UnLoadSpeed, 7.0f);
}

// The empty piece after the trailing comma makes no entry, so "a,b," gives two loads. In the
// offset list a piece that is not a number, or does not fit a float, repeats the previous offset:
// 1.5,x,2,1e99 becomes 1.5, 1.5, 2, 2.
TEST_F(DefinitionSectionsTest, LoadWithoutOffsetsGivesZeroAndBadPiecesKeepTheRunningOffset) {
    read("Load: LoadAccepted=a,b,");
    ASSERT_EQ(v->LoadAccepted.size(), 2u);
    EXPECT_EQ(v->LoadAccepted[1].LoadMinOffset, 0.0f);
    read("Load: LoadAccepted=c,d,e,f LoadMinOffset=1.5,x,2,1e99");
    ASSERT_EQ(v->LoadAccepted.size(), 6u); // appended to the first line's entries
    EXPECT_FLOAT_EQ(v->LoadAccepted[2].LoadMinOffset, 1.5f);
    EXPECT_FLOAT_EQ(v->LoadAccepted[3].LoadMinOffset, 1.5f);
    EXPECT_FLOAT_EQ(v->LoadAccepted[4].LoadMinOffset, 2.0f);
    EXPECT_FLOAT_EQ(v->LoadAccepted[5].LoadMinOffset, 2.0f);
}

// LoadAccepted gates the whole section. Without it the other keys are not looked at, and the
// fields keep their initial zeros and empty text.
TEST_F(DefinitionSectionsTest, LoadWithoutAcceptedLoadsReadsNothing) {
    read("Load: MaxLoad=40 LoadQ=t OverLoadFactor=2 LoadSpeed=1 UnLoadSpeed=1");
    EXPECT_TRUE(v->LoadAccepted.empty());
    EXPECT_EQ(v->MaxLoad, 0.0f);
    EXPECT_EQ(v->LoadQ, "");
    EXPECT_EQ(v->OverLoadFactor, 0.0);
}

// --- "Dimensions:"

TEST_F(DefinitionSectionsTest, FloorFollowsLowBodiesOnly) {
    read("Dimensions: L=20 H=4.2 W=3");
    EXPECT_EQ(v->L, 20.0);
    EXPECT_EQ(v->W, 3.0);
    EXPECT_EQ(v->Floor, 0.0f);
    EXPECT_DOUBLE_EQ(v->Cx, 0.3);
    read("Dimensions: H=1.2 Cx=0.5");
    EXPECT_FLOAT_EQ(v->Floor, 1.2f);
    EXPECT_EQ(v->L, 20.0);
    EXPECT_DOUBLE_EQ(v->Cx, 0.5);
    read("Dimensions: H=4 Floor=1.1");
    EXPECT_FLOAT_EQ(v->Floor, 1.1f);
}

// --- "Wheels:"

TEST_F(DefinitionSectionsTest, WheelsDeriveInertiaAndReducedMassWithoutAim) {
    read("Wheels: D=1.25 Axle=Bo'Bo' Tw=1.52");
    EXPECT_EQ(v->PoweredAxles, 4);
    EXPECT_EQ(v->Axles, 4);
    EXPECT_FLOAT_EQ(v->Dl, 1.25f);
    EXPECT_FLOAT_EQ(v->Dt, 1.25f);
    EXPECT_FLOAT_EQ(v->Tw, 1.52f);
    EXPECT_DOUBLE_EQ(v->WheelsAIM, 1152.34375);
    EXPECT_DOUBLE_EQ(v->Mred, 2950.0);
    EXPECT_FALSE(v->BearingType);
}

// A given AIM is stored as it is, and the reduced mass is then not derived, so Mred stays 0. In
// the axle formula the digit counts one unpowered axle and D counts four powered ones, making 4 of
// 5.
TEST_F(DefinitionSectionsTest, WheelsKeepAGivenAimAndCountDigitAxles) {
    read("Wheels: D=1 Dl=0.8 Dt=0.85 AIM=500 Axle=1D BearingType=Roll Ad=0.1 Bd=0.2");
    EXPECT_EQ(v->PoweredAxles, 4);
    EXPECT_EQ(v->Axles, 5);
    EXPECT_FLOAT_EQ(v->Dl, 0.8f);
    EXPECT_FLOAT_EQ(v->Dt, 0.85f);
    EXPECT_EQ(v->WheelsAIM, 500.0);
    EXPECT_EQ(v->Mred, 0.0);
    EXPECT_TRUE(v->BearingType);
    EXPECT_EQ(v->Ad, 0.1);
    EXPECT_EQ(v->Bd, 0.2);
}

// "Param." zeroes an absent Mred, so the 2950 derived by an earlier "Wheels:" line is lost while
// the inertia stays. A definition that relies on the derived mass needs "Param." ahead of
// "Wheels:".
TEST_F(DefinitionSectionsTest, ParamAfterWheelsOverwritesTheDerivedReducedMass) {
    read("Wheels: D=1.25 Axle=BB");
    read("Param. M=80000 Category=train");
    EXPECT_EQ(v->Mred, 0.0);
    EXPECT_DOUBLE_EQ(v->WheelsAIM, 1152.34375);
}

// --- "Brake:"

TEST_F(DefinitionSectionsTest, BrakeCylinderValuesAreDerived) {
    read("Brake: BrakeValve=ESt3AL2 NBpA=2 MBF=30 Size=16 TBF=60 MaxBP=5 BCN=2 BCR=0.2 BCD=0.1 BVV=200 "
         "BM=Disk1+Mg MaxASBP=0.005");
    EXPECT_EQ(v->BrakeValveType, 22);
    EXPECT_EQ(v->BrakeValveFamily, 5);
    EXPECT_EQ(v->NBpA, 2);
    EXPECT_EQ(v->MBF, 30.0);
    EXPECT_EQ(v->BrakeValveSize, 16);
    EXPECT_EQ(v->TBF, 60000.0);
    // Area is 100·π·BCR², here 100·π·0.04, for one cylinder. Volume is π·BCR²·BCD·BCN =
    // π·0.04·0.1·2, so the factor of 100 is absent there and the cylinder count enters only there.
    EXPECT_DOUBLE_EQ(v->BrakeCylinderArea, 12.566370614359176);
    EXPECT_DOUBLE_EQ(v->BrakeCylinderVolume, 0.02513274122871835);
    // An absent MaxLBP takes MaxBP, which is 5. MaxASBP=0.005 is too small to count and is stored
    // as 0, whereas the next test keeps 0.8.
    EXPECT_EQ(v->MaxLBP, 5.0);
    EXPECT_EQ(v->MaxASBP, 0.0);
    EXPECT_EQ(v->BRE, 1.0);
    EXPECT_EQ(v->BCM, 1.0);
    EXPECT_EQ(v->BCMlo, 1.0);
    EXPECT_EQ(v->BCMHi, 1.0);
    EXPECT_EQ(v->BrakeLoadStage, 1);
    EXPECT_EQ(v->BVV, 200.0);
    EXPECT_EQ(v->BM, 137);
    EXPECT_EQ(v->RM, 1.0);
    EXPECT_EQ(v->RV, 55.0);
}

TEST_F(DefinitionSectionsTest, BrakeCylinderKeysWithTheirValues) {
    read("Brake: MaxBP=4 BCN=2 MaxLBP=3.5 TareMaxBP=1.6 MedMaxBP=2.5 MaxASBP=0.8 BCR=0.15 BCD=0.12 BCS=0.2 "
         "BSA=0.3 BRE=0.9 BCM=6 BCMlo=3 BCMHi=7");
    EXPECT_EQ(v->BCN, 2);
    EXPECT_EQ(v->MaxLBP, 3.5);
    EXPECT_EQ(v->TareMaxBP, 1.6);
    EXPECT_EQ(v->MedMaxBP, 2.5);
    EXPECT_EQ(v->MaxASBP, 0.8);
    EXPECT_EQ(v->BCR, 0.15);
    EXPECT_EQ(v->BCD, 0.12);
    EXPECT_EQ(v->BCS, 0.2);
    EXPECT_EQ(v->BSA, 0.3);
    EXPECT_EQ(v->BRE, 0.9);
    EXPECT_EQ(v->BCM, 6.0);
    EXPECT_EQ(v->BCMlo, 3.0);
    EXPECT_EQ(v->BCMHi, 7.0);
    EXPECT_EQ(v->BrakeLoadStage, 1);
}

// Load stage 0 takes explicit zeros for BCMlo and TareMaxBP here; leaving both keys out gives
// stage 1, as the first brake test shows. A BM word that is not recognised gives 0, and RM and RV
// are still read.
TEST_F(DefinitionSectionsTest, BrakeWithoutLoadStageKeys) {
    read("Brake: MaxBP=3.8 BCN=1 BCR=0.1 BCD=0.1 BCMlo=0 TareMaxBP=0 BM=Resin RM=0.7 RV=70");
    EXPECT_EQ(v->BrakeLoadStage, 0);
    EXPECT_EQ(v->BM, 0);
    EXPECT_EQ(v->RM, 0.7);
    EXPECT_EQ(v->RV, 70.0);
}

// Cylinder keys are read only when there is both a pressure and at least one cylinder.
TEST_F(DefinitionSectionsTest, BrakeSkipsCylinderKeysWithoutPressureOrCylinders) {
    read("Brake: MaxBP=5 BCN=1 BCR=0.2 BCD=0.1");
    const double area = v->BrakeCylinderArea;
    ASSERT_GT(area, 0.0);

    // A new vehicle is needed because v already holds BCN=1 from the line above, and a kept
    // cylinder count would let the keys through.
    TVehiclePhysics no_cylinders(0.0, "qv12", "car", 1);
    std::string line = "Brake: MaxBP=5 BCR=0.3 MaxLBP=2";
    read_definition_line(no_cylinders, line, context);
    EXPECT_EQ(no_cylinders.BCR, 0.0);
    EXPECT_EQ(no_cylinders.MaxLBP, 0.0);

    // Zero pressure skips BCN and BCR, so they keep 1 and 0.2 from the first line, yet the area is
    // set back to 0 and not left at its old value.
    read("Brake: MaxBP=0 BCN=3 BCR=0.3");
    EXPECT_EQ(v->BrakeCylinderArea, 0.0);
    EXPECT_EQ(v->BCN, 1);
    EXPECT_EQ(v->BCR, 0.2);
}

// The default HiPP is 5 with a small variation of at most 0.01, so two vehicles reading the same
// line do not share an exact value. LoPP is exactly 3.5, and the difference must be taken from the
// varied HiPP, not from the nominal 5.
TEST_F(DefinitionSectionsTest, PressureSwitchDefaultsDifferSlightlyPerVehicle) {
    read("Brake: MaxBP=5");
    TVehiclePhysics other(0.0, "qv12", "car 2", 1);
    std::string line = "Brake: MaxBP=5";
    read_definition_line(other, line, context);
    for (const TVehiclePhysics *vehicle : {v.get(), &other}) {
        EXPECT_NEAR(vehicle->HiPP, 5.0, 0.01);
        EXPECT_EQ(vehicle->HiPPNominal, vehicle->HiPP);
        EXPECT_EQ(vehicle->LoPP, 3.5);
        EXPECT_DOUBLE_EQ(vehicle->PPDifference, vehicle->HiPP - 3.5);
    }
    EXPECT_NE(v->HiPP, other.HiPP);
}

TEST_F(DefinitionSectionsTest, PressureSwitchKeys) {
    read("Brake: MaxBP=5 HiPP=3");
    EXPECT_EQ(v->HiPP, 3.0);
    // LoPP is capped at HiPP. Its default of 3.5 would lie above the given 3 and make the
    // difference -0.5; the cap brings it to 0.
    EXPECT_EQ(v->LoPP, 3.0);
    EXPECT_EQ(v->PPDifference, 0.0);
    read("Brake: MaxBP=5 HiPP=8 LoPP=6.5 Vv=0.5 MinCP=7 MaxCP=9 CompressorSpeed=0.03");
    EXPECT_EQ(v->LoPP, 6.5);
    EXPECT_EQ(v->PPDifference, 1.5);
    EXPECT_EQ(v->Vv, 0.5);
    EXPECT_EQ(v->MinCP, 7.0);
    EXPECT_EQ(v->MaxCP, 9.0);
    EXPECT_EQ(v->CompressorSpeed, 0.03);
}

// All rows run on one vehicle, so their order counts. The leak rate is given in percent and kept
// once set: 2 becomes 0.02 and stays for the later rows. The compressor power is chosen anew on
// each line and returns to 1 for an absent or wrongly cased word.
TEST_F(DefinitionSectionsTest, CompressorPowerAndAirLeakRate) {
    const struct {
        const char *line;
        int power;
        double leak;
    } cases[] = {
        {"Brake: MaxBP=5", 1, 0.01},
        {"Brake: MaxBP=5 CompressorPower=Main AirLeakRate=2", 0, 0.02},
        {"Brake: MaxBP=5 CompressorPower=Engine", 3, 0.02},
        {"Brake: MaxBP=5 CompressorPower=Coupler2", 5, 0.02},
        {"Brake: MaxBP=5 CompressorPower=engine", 1, 0.02},
    };
    for (const auto &c : cases) {
        read(c.line);
        EXPECT_EQ(v->CompressorPower, c.power) << c.line;
        EXPECT_DOUBLE_EQ(v->AirLeakRate, c.leak) << c.line;
    }
}

// TBF is given in thousands and stored multiplied by 1000. The conversion must apply only to a
// value present on the line; otherwise the second read would turn 5000 into 5000000.
TEST_F(DefinitionSectionsTest, BrakeForceIsConvertedOncePerLoad) {
    read("Brake: TBF=5 MaxBP=5");
    EXPECT_EQ(v->TBF, 5000.0);
    read("Brake: MaxBP=5");
    EXPECT_EQ(v->TBF, 5000.0);
    read("Brake: TBF=6 MaxBP=5");
    EXPECT_EQ(v->TBF, 6000.0);
}

// The numeric type and family are worked out from the stored valve name, so a line without
// BrakeValve must leave all three as they were.
TEST_F(DefinitionSectionsTest, BrakeValveIsKeptWhenAbsentAndItsCodesFollowIt) {
    read("Brake: BrakeValve=W MaxBP=5");
    read("Brake: MaxBP=5");
    EXPECT_EQ(v->BrakeValve, "W");
    EXPECT_EQ(v->BrakeValveType, 1);
    EXPECT_EQ(v->BrakeValveFamily, 1);
}

// --- couplers

TEST_F(DefinitionSectionsTest, ScrewCouplerGivesThousandsOnce) {
    read("BuffCoupl1. CType=Screw kC=60 DmaxC=0.08 FmaxC=850 kB=30 DmaxB=0.1 FmaxB=1200 beta=0.4 AllowedFlag=15");
    // The reference stays bound to the live coupler, so the checks after the second read see its
    // updated values.
    const TCouplerData &c = v->Couplers[0];
    EXPECT_EQ(c.CType, 4);
    EXPECT_EQ(c.kC, 60000.0);
    EXPECT_EQ(c.FmaxC, 850000.0);
    EXPECT_EQ(c.kB, 30000.0);
    EXPECT_EQ(c.FmaxB, 1200000.0);
    EXPECT_EQ(c.DmaxC, 0.08);
    EXPECT_EQ(c.beta, 0.4);
    EXPECT_EQ(c.AllowedFlag, 15);
    // A numbered line touches only its own side, and an unread coupler keeps its default
    // stiffness, not scaled by 1000.
    EXPECT_EQ(v->Couplers[1].kC, 1.0);

    read("BuffCoupl1. CType=Screw kB=40");
    // Only kB is on the second line, so only kB is converted again; kC and FmaxC are already
    // multiplied and must not grow by another 1000.
    EXPECT_EQ(c.kC, 60000.0);
    EXPECT_EQ(c.FmaxC, 850000.0);
    EXPECT_EQ(c.kB, 40000.0);
}

// For these two types the stiffness and force limits come from the vehicle, so M must be read
// first. Articulated with M=40000 gives kC = 40000·60 + 1000 = 2401000 and kB = 40000·70 + 1000 =
// 2801000.
TEST_F(DefinitionSectionsTest, ArticulatedAndBareCouplersUseMassAndTractiveForce) {
    read("Param. M=40000 Category=train");
    read("BuffCoupl2. CType=Articulated kC=60");
    const TCouplerData &rear = v->Couplers[1];
    EXPECT_EQ(rear.kC, 40000.0 * 60 + 1000);
    EXPECT_EQ(rear.FmaxC, 20000000.0);
    EXPECT_EQ(rear.kB, 40000.0 * 70 + 1000);
    EXPECT_EQ(rear.FmaxB, 4000000.0);
    EXPECT_EQ(rear.DmaxC, 0.05);
    EXPECT_EQ(rear.DmaxB, 0.05);
    EXPECT_EQ(rear.beta, 0.55);

    // The bare coupler also uses the tractive force, which is set directly here. kC is 200000 /
    // 0.05 + 40000·50 = 6000000, and FmaxC is twice the force plus 40000·100, which is 4400000.
    v->Ftmax = 200000.0;
    read("BuffCoupl1. CType=Bare");
    const TCouplerData &front = v->Couplers[0];
    EXPECT_DOUBLE_EQ(front.kC, 200000.0 / 0.05 + 40000.0 * 50);
    EXPECT_DOUBLE_EQ(front.FmaxC, 400000.0 + 40000.0 * 100);
    EXPECT_DOUBLE_EQ(front.kB, 200000.0 / 0.05 + 40000.0 * 60);
    EXPECT_DOUBLE_EQ(front.FmaxB, 400000.0 + 40000.0 * 50);
    EXPECT_EQ(front.beta, 0.3);

    // Values computed in newtons are not taken for thousands by a later line.
    read("BuffCoupl1. CType=Chain");
    EXPECT_DOUBLE_EQ(front.kC, 200000.0 / 0.05 + 40000.0 * 50);
}

// The sign is a marker: the flag is made positive and 128 is added to it, so -5 gives 5 + 128 =
// 133.
TEST_F(DefinitionSectionsTest, NegativeAllowedFlagMeansPermanentCoupling) {
    read("BuffCoupl1. AllowedFlag=-5");
    EXPECT_EQ(v->Couplers[0].AllowedFlag, 133);
    EXPECT_EQ(v->Couplers[0].CType, 0);
}

// The inputs here mostly fit a double, but what is derived from them would not: 1e308·60, (1e200)²
// and 1e307·1000 all pass the largest double, about 1.8e308. The lowest int has no positive
// counterpart in int, so its flag ends at the int maximum.
TEST_F(DefinitionSectionsTest, AbsurdValuesStayFinite) {
    read("BuffCoupl1. AllowedFlag=-2147483648");
    EXPECT_EQ(v->Couplers[0].AllowedFlag, std::numeric_limits<int>::max());
    read("Param. M=1e308 Category=train");
    read("BuffCoupl2. CType=Articulated");
    EXPECT_TRUE(std::isfinite(v->Couplers[1].kC));
    EXPECT_TRUE(std::isfinite(v->Couplers[1].kB));
    read("Brake: MaxBP=5 BCN=2 BCR=1e200 BCD=1e200 TBF=1e307");
    EXPECT_TRUE(std::isfinite(v->BrakeCylinderArea));
    EXPECT_TRUE(std::isfinite(v->BrakeCylinderVolume));
    EXPECT_TRUE(std::isfinite(v->TBF));
    read("BuffCoupl1. CType=Screw kC=1e307 FmaxC=1e400");
    EXPECT_TRUE(std::isfinite(v->Couplers[0].kC));
    EXPECT_TRUE(std::isfinite(v->Couplers[0].FmaxC));
}

// Each bad text goes through the sections in dependency order, so a bad M or Vmax would also
// surface in the coupler, blending and security values computed from them. A good MaxBP on the
// second "Brake:" line is needed to reach the cylinder keys at all.
TEST_F(DefinitionSectionsTest, NonNumbersNeverBringNaNOrInfinityIn) {
    for (const char *bad : {"nan", "inf", "-inf", "1e999", "-1e999", "x"}) {
        const std::string b = bad;
        read("Param. M=" + b + " Vmax=" + b + " Category=train");
        read("Dimensions: L=" + b + " H=" + b);
        read("Wheels: D=" + b + " Axle=BB");
        read("Brake: MaxBP=" + b + " TBF=" + b);
        read("Brake: MaxBP=5 BCN=2 BCR=" + b + " BCD=" + b + " HiPP=" + b + " AirLeakRate=" + b);
        read("BuffCoupl. CType=Screw kC=" + b + " FmaxB=" + b);
        read("BuffCoupl2. CType=Articulated");
        read("Cntrl. BrakeSystem=Pneumatic MaxBPMass=" + b);
        read("Blending: MED_amax=" + b);
        read("Security: AwareDelay=" + b);
        for (const double value : {v->M, v->Vmax, v->L, v->H, static_cast<double>(v->D), static_cast<double>(v->Floor),
                                   v->WheelsAIM, v->Mred, v->MaxBP, v->TBF, v->BCR, v->BrakeCylinderArea,
                                   v->BrakeCylinderVolume, v->HiPP, v->LoPP, v->PPDifference, v->AirLeakRate,
                                   v->Couplers[0].kC, v->Couplers[0].FmaxB, v->Couplers[1].kC, v->MaxBPMass,
                                   v->MED_Vmax, v->MED_Vref, v->MED_amax, v->AwareDelay, v->AwareMinSpeed}) {
            EXPECT_TRUE(std::isfinite(value)) << bad;
        }
    }
}

// The unnumbered line fills both couplers alike. A later numbered line changes one side, and
// another unnumbered line overwrites that change: the rear FmaxB goes from 300000 back to the
// converted default of 1000000.
TEST_F(DefinitionSectionsTest, BothCouplersLineCopiesAndLaterSidesOverride) {
    read("BuffCoupl. CType=Automatic kC=50 FmaxC=900 AllowedFlag=47");
    for (const TCouplerData &c : v->Couplers) {
        EXPECT_EQ(c.CType, 5);
        EXPECT_EQ(c.kC, 50000.0);
        EXPECT_EQ(c.AllowedFlag, 47);
    }
    read("BuffCoupl2. CType=Automatic FmaxB=300");
    EXPECT_EQ(v->Couplers[1].kC, 50000.0); // copied as converted
    EXPECT_EQ(v->Couplers[1].FmaxB, 300000.0);
    EXPECT_EQ(v->Couplers[0].FmaxB, 1000000.0);
    read("BuffCoupl. CType=Chain kC=10");
    EXPECT_EQ(v->Couplers[1].FmaxB, 1000000.0);
    EXPECT_EQ(v->Couplers[1].kC, 10000.0);
}

// --- "Doors:"

TEST_F(DefinitionSectionsTest, DoorStayOpenOnlyUnderAutomaticClosing) {
    read("Doors: OpenCtrl=Conductor CloseCtrl=DriverCtrl DoorStayOpen=5");
    EXPECT_EQ(v->OpenCtrl, 3);
    EXPECT_EQ(v->CloseCtrl, 1);
    EXPECT_EQ(v->DoorStayOpen, 0.0);
    read("Doors: CloseCtrl=AutomaticCtrl DoorStayOpen=5");
    EXPECT_EQ(v->OpenCtrl, 0);
    EXPECT_EQ(v->CloseCtrl, 2);
    EXPECT_EQ(v->DoorStayOpen, 5.0);
}

TEST_F(DefinitionSectionsTest, DoorKeys) {
    read("Doors: OpenSpeed=0.4 CloseSpeed=0.3 DoorCloseDelay=2 DoorMaxShiftL=0.6 DoorMaxShiftR=0.7 "
         "DoorMaxShiftPlug=0.2 DoorOpenMethod=Fold DoorClosureWarning=yes DoorClosureWarningAuto=True "
         "DoorBlocked=Yes PlatformSpeed=0.25 PlatformMaxShift=0.3 MirrorMaxShift=85 PlatformOpenMethod=Shift");
    EXPECT_EQ(v->OpenSpeed, 0.4);
    EXPECT_EQ(v->CloseSpeed, 0.3);
    EXPECT_EQ(v->DoorCloseDelay, 2.0f);
    EXPECT_EQ(v->DoorMaxShiftL, 0.6);
    EXPECT_EQ(v->DoorMaxShiftR, 0.7);
    EXPECT_EQ(v->DoorMaxShiftPlug, 0.2);
    EXPECT_EQ(v->DoorOpenMethod, 3);
    EXPECT_TRUE(v->DoorClosureWarning);
    // The switch accepts "yes" in either case, as the two neighbouring keys show, but not "True".
    EXPECT_FALSE(v->DoorClosureWarningAuto);
    EXPECT_TRUE(v->DoorBlocked);
    EXPECT_EQ(v->PlatformSpeed, 0.25);
    EXPECT_EQ(v->PlatformMaxShift, 0.3);
    EXPECT_EQ(v->MirrorMaxShift, 85.0);
    EXPECT_EQ(v->PlatformOpenMethod, 1);

    // Both opening methods still hold the codes set by the first line. DoorBlocked is decided
    // again whenever it is given, and "1" does not count as yes.
    read("Doors: DoorOpenMethod=Slide DoorBlocked=1 PlatformOpenMethod=Fold");
    EXPECT_EQ(v->DoorOpenMethod, 3);
    EXPECT_FALSE(v->DoorBlocked);
    EXPECT_EQ(v->PlatformOpenMethod, 1);
    EXPECT_TRUE(v->DoorClosureWarning); // kept
}

// --- "Cntrl."

TEST_F(DefinitionSectionsTest, BrakeDelayWordsGiveDelaysAndMode) {
    const struct {
        const char *word;
        int delays;
        int mode;
    } cases[] = {{"G", 1, 1}, {"P", 2, 2}, {"R", 4, 4}, {"GPR", 7, 0}, {"PR+Mg", 14, 0}, {"gpr", 0, 0}};
    for (const auto &c : cases) {
        read(std::string("Cntrl. BrakeSystem=Pneumatic BrakeDelays=") + c.word);
        EXPECT_EQ(v->BrakeDelays, c.delays) << c.word;
        EXPECT_EQ(v->BrakeDelayMode, c.mode) << c.word;
    }
}

// Without BrakeSystem the brake keys on the line are ignored, while MCPN lies outside that group
// and is read anyway.
TEST_F(DefinitionSectionsTest, BrakeSystemKeysNeedABrakeSystem) {
    read("Cntrl. BCPN=6 BrakeHandle=FV4a MaxBPMass=40 BrakeDelays=G ASB=Yes MCPN=20");
    EXPECT_EQ(v->BrakeSystem, 0);
    EXPECT_EQ(v->BCPN, 0);
    EXPECT_EQ(v->BrakeHandle, 0);
    EXPECT_EQ(v->MaxBPMass, 1.0);
    EXPECT_EQ(v->ASB, 0);
    EXPECT_EQ(v->MCPN, 20);

    read("Cntrl. BrakeSystem=ElectroPneumatic BCPN=6 BDelay1=3 BDelay2=7 BDelay3=20 BDelay4=30 BrakeOpModes=PNEPMED "
         "BrakeHandle=FV4a LocBrakeHandle=FD1 MaxBPMass=40");
    EXPECT_EQ(v->BrakeSystem, 2);
    EXPECT_EQ(v->BCPN, 6);
    EXPECT_EQ(v->BDelay1, 3.0);
    EXPECT_EQ(v->BDelay2, 7.0);
    EXPECT_EQ(v->BDelay3, 20.0);
    EXPECT_EQ(v->BDelay4, 30.0);
    EXPECT_EQ(v->BrakeOpModes, 15);
    EXPECT_EQ(v->BrakeHandle, 2);
    EXPECT_EQ(v->LocBrakeHandle, 9);
    EXPECT_EQ(v->MaxBPMass, 40000.0);

    read("Cntrl. BrakeSystem=Pneumatic");
    EXPECT_EQ(v->MaxBPMass, 40000.0); // converted only when given
    EXPECT_EQ(v->BCPN, 6);
    // The handle is looked up again on each line that has a brake system, so leaving it out clears
    // it, unlike BCPN.
    EXPECT_EQ(v->BrakeHandle, 0);
}

TEST_F(DefinitionSectionsTest, AntiSlipBrakeWords) {
    const struct {
        const char *line;
        int asb;
    } cases[] = {
        {"Cntrl. BrakeSystem=Pneumatic BCPN=1 ASB=Manual", 1},
        {"Cntrl. BrakeSystem=Pneumatic BCPN=1 ASB=Automatic", 2},
        {"Cntrl. BrakeSystem=Pneumatic BCPN=0 ASB=Manual", 0},
        {"Cntrl. BrakeSystem=Pneumatic BCPN=0 ASB=Yes", 128},
        {"Cntrl. BrakeSystem=Pneumatic BCPN=3 ASB=Yes", 128},
    };
    for (const auto &c : cases) {
        // Each row needs a new vehicle, because BCPN and other values kept from an earlier row
        // could decide the result. Manual has no effect with BCPN=0, whereas Yes gives 128 with or
        // without positions.
        TVehiclePhysics fresh(0.0, "qv12", "car", 1);
        std::string line = c.line;
        read_definition_line(fresh, line, context);
        EXPECT_EQ(fresh.ASB, c.asb) << c.line;
    }
}

TEST_F(DefinitionSectionsTest, ControlKeys) {
    read("Cntrl. LocalBrake=PneumaticBrake ManualBrake=Yes DynamicBrake=Switch DBAM=3 MCPN=38 SCPN=6 SCIM=1 "
         "AutoRelay=Optional CoupledCtrl=Yes ScndS=yes IniCDelay=0.5 SCDelay=2 FSCircuit=Yes SBD=1.5 "
         "SpeedCtrlDelay=3 ConverterStart=Automatic ConverterStartDelay=4 CompressorStart=Converter "
         "FuelStart=Mixed OilStart=Battery WaterStart=Automatic MotorBlowersStart=Automatic");
    EXPECT_EQ(v->LocalBrake, 2);
    EXPECT_TRUE(v->ManualBrake);
    EXPECT_EQ(v->DynamicBrake, 2);
    EXPECT_EQ(v->DBAM, 3);
    EXPECT_EQ(v->MCPN, 38);
    EXPECT_EQ(v->SCPN, 6);
    EXPECT_EQ(v->SCIM, 1);
    EXPECT_EQ(v->AutoRelay, 2);
    EXPECT_TRUE(v->CoupledCtrl);
    EXPECT_TRUE(v->ScndS);
    EXPECT_EQ(v->IniCDelay, 0.5);
    EXPECT_EQ(v->SCDelay, 2.0);
    // SCDDelay is not on the line and takes the value of SCDelay; the second line shows that its
    // own key overrides this.
    EXPECT_EQ(v->SCDDelay, 2.0);
    EXPECT_TRUE(v->FSCircuit);
    EXPECT_EQ(v->SBD, 1.5);
    EXPECT_EQ(v->SpeedCtrlDelay, 3.0);
    EXPECT_EQ(v->ConverterStart, 1);
    EXPECT_EQ(v->ConverterStartDelay, 4.0f);
    EXPECT_EQ(v->CompressorStart, 3);
    EXPECT_EQ(v->FuelStart, 2);
    EXPECT_EQ(v->OilStart, 4);
    EXPECT_EQ(v->WaterStart, 1);
    // One MotorBlowersStart key sets both blower entries.
    EXPECT_EQ(v->MotorBlowers[0].MotorBlowersStart, 1);
    EXPECT_EQ(v->MotorBlowers[1].MotorBlowersStart, 1);

    // Words are matched per key: ManualBrake refuses the lower-case "yes" that ScndS accepts, and
    // ConverterStart has no Mixed although FuelStart does. Absent start modes return to 0, while
    // MCPN and CoupledCtrl are kept.
    read("Cntrl. AutoRelay=yes ManualBrake=yes SCDelay=1 SCDDelay=4 ConverterStart=Mixed");
    EXPECT_EQ(v->AutoRelay, 0);
    EXPECT_FALSE(v->ManualBrake);
    EXPECT_EQ(v->SCDDelay, 4.0);
    EXPECT_EQ(v->ConverterStart, 0);
    EXPECT_EQ(v->MotorBlowers[0].MotorBlowersStart, 0);
    EXPECT_EQ(v->MotorBlowers[1].MotorBlowersStart, 0);
    EXPECT_EQ(v->MCPN, 38); // kept
    EXPECT_TRUE(v->CoupledCtrl);
}

// --- "Blending:", "Security:", "TurboPos:", "Switches:"

TEST_F(DefinitionSectionsTest, BlendingDefaultsFollowVmaxAsRead) {
    read("Blending: MED_Vmin=10");
    EXPECT_EQ(v->MED_Vmax, -1.0);
    EXPECT_EQ(v->MED_Vref, -1.0);
    EXPECT_EQ(v->MED_Vmin, 10.0);
    EXPECT_DOUBLE_EQ(v->MED_amax, 9.81);
    read("Param. Vmax=123.4567 Category=train");
    read("Blending: MED_Vref=80 MED_amax=1.2 MED_EPVC=Yes MED_Ncor=no");
    EXPECT_DOUBLE_EQ(v->MED_Vmax, 123.457);
    EXPECT_EQ(v->MED_Vref, 80.0);
    EXPECT_EQ(v->MED_Vmin, 0.0);
    EXPECT_DOUBLE_EQ(v->MED_amax, 1.2);
    EXPECT_TRUE(v->MED_EPVC);
    EXPECT_FALSE(v->MED_Ncor);
}

TEST_F(DefinitionSectionsTest, SecurityKeys) {
    read("Param. Vmax=120 Category=train");
    read("Security: AwareSystem=Active,CabSignal AwareDelay=60 SoundSignalDelay=3 EmergencyBrakeDelay=5 "
         "RadioStop=Yes");
    EXPECT_EQ(v->AwareSystem, 3);
    EXPECT_EQ(v->AwareDelay, 60.0);
    // An absent AwareMinSpeed becomes a tenth of Vmax, 120 / 10 = 12, so "Param." has to come
    // first.
    EXPECT_DOUBLE_EQ(v->AwareMinSpeed, 12.0);
    EXPECT_EQ(v->SoundSignalDelay, 3.0);
    EXPECT_EQ(v->EmergencyBrakeDelay, 5.0);
    EXPECT_TRUE(v->RadioStop);
    read("Security: AwareSystem=none AwareMinSpeed=5");
    EXPECT_EQ(v->AwareSystem, 3); // bits are only added
    EXPECT_EQ(v->AwareMinSpeed, 5.0);
    EXPECT_EQ(v->AwareDelay, 60.0);
}

// CabSignal alone gives bit 2, which with Active's 1 makes the 3 of the previous test. No Vmax has
// been read here, so the derived minimum speed is a tenth of -1.
TEST_F(DefinitionSectionsTest, SecurityBitsSeparately) {
    read("Security: AwareSystem=CabSignal");
    EXPECT_EQ(v->AwareSystem, 2);
    EXPECT_EQ(v->AwareDelay, -1.0);
    EXPECT_DOUBLE_EQ(v->AwareMinSpeed, -0.1);
}

// Switch words are stored as lower-case text and not mapped to codes, so an unfamiliar name is
// kept. A line changes only the switches it names.
TEST_F(DefinitionSectionsTest, TurboPosAndSwitches) {
    read("TurboPos: TurboPos=7");
    EXPECT_EQ(v->TurboPos, 7);
    read("Switches: Pantograph=QX-4B Converter=Auto MotorConnectors=Both");
    EXPECT_EQ(v->Pantograph, "qx-4b");
    EXPECT_EQ(v->Converter, "auto");
    EXPECT_EQ(v->MotorConnectors, "both");
    read("Switches: Converter=Manual");
    EXPECT_EQ(v->Pantograph, "qx-4b");
    EXPECT_EQ(v->Converter, "manual");
}

} // namespace
