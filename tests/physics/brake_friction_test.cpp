/*
 * Pins the coefficient that sampled brake materials give for a force and a speed, and the class
 * that a code or a definition word selects. Apart from one plain TFricMat, the objects come from
 * CreateFrictionMaterial, fed a number directly or one looked up by code_of. The result is then
 * judged by its coefficient, its exact dynamic type or IsDiscMaterial.
 */
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "physics/brakes/friction.h"
#include "physics/definition_words.h"

namespace {

struct curve_sample {
    int code;
    double force_kn, speed_kmh, expected;
};

TEST(FrictionMaterial, CurvesAtSamplePoints) {
    const curve_sample samples[] = {
        {0, 0, 0, 0.6},
        {0, 10, 40, 0.18044444444444444},
        {0, 50, 120, 0.06788571428571429},
        {2, 0, 0, 0.45099999999999996},
        {2, 10, 40, 0.18938212316049813},
        {2, 50, 120, 0.03855052293198459},
        {1, 0, 0, 0.44899999999999995},
        {1, 10, 40, 0.19419580985525686},
        {1, 50, 120, 0.058147370383040055},
        {15, 0, 0, 0.41},
        {15, 10, 40, 0.2190134471430355},
        {15, 50, 120, 0.053767649839338544},
        {16, 0, 0, 0.41},
        {16, 10, 40, 0.2143251316710239},
        {16, 50, 120, 0.056325213278035295},
        {9, 0, 0, 0.2375},
        {9, 10, 40, 0.21184999999999998},
        {9, 50, 120, -0.5807499999999999},
        {10, 30, 80, 0.27},
        {12, 30, 80, 0.27},
        {17, 30, 80, 0.15},
        {11, 0, 0, 0.3},
        {11, 10, 40, 0.2676},
        {11, 50, 120, 0.20279999999999998},
    };
    for (const auto &s : samples) {
        const auto material = CreateFrictionMaterial(s.code);
        // Code 9 is expected to go below zero at 50 kN and 120 km/h, so a clamp on the coefficient
        // would fail here. The 1e-12 leaves room for rounding but not for a changed constant.
        EXPECT_NEAR(material->FrictionCoefficient(s.force_kn, s.speed_kmh), s.expected, 1e-12)
            << "code " << s.code << " at " << s.force_kn << " kN, " << s.speed_kmh << " km/h";
    }
}

TEST(FrictionMaterial, BaseClassIsOne) {
    const TFricMat plain;
    EXPECT_EQ(plain.FrictionCoefficient(20, 60), 1.0);
}

template <class Expected>
bool is(const std::shared_ptr<TFricMat> &m) {
    // typeid on the dereferenced pointer gives the dynamic type and needs an exact match, so a
    // class derived from Expected fails where dynamic_cast would succeed.
    return typeid(*m) == typeid(Expected);
}

TEST(FrictionMaterial, CodeChoosesClassByLowSevenBits) {
    EXPECT_TRUE(is<TP10Bgu>(CreateFrictionMaterial(1)));
    EXPECT_TRUE(is<TP10Bg>(CreateFrictionMaterial(2)));
    EXPECT_TRUE(is<TDisk1>(CreateFrictionMaterial(9)));
    EXPECT_TRUE(is<TDisk2>(CreateFrictionMaterial(10)));
    EXPECT_TRUE(is<TFR513>(CreateFrictionMaterial(11)));
    EXPECT_TRUE(is<TCosid>(CreateFrictionMaterial(12)));
    EXPECT_TRUE(is<TP10yBg>(CreateFrictionMaterial(15)));
    EXPECT_TRUE(is<TP10yBgu>(CreateFrictionMaterial(16)));
    EXPECT_TRUE(is<TFR510>(CreateFrictionMaterial(17)));
    // 137 is 128 + 9, and 137 & 127 leaves 9, the class of the plain code.
    EXPECT_TRUE(is<TDisk1>(CreateFrictionMaterial(137))) << "bit 128 marks the magnetic brake only";
    EXPECT_TRUE(is<TP10Bg>(CreateFrictionMaterial(128 + 2)));
    // Codes without a class of their own fall back to TP10; 128 belongs here because its low seven
    // bits are 0.
    for (int other : {0, 3, 8, 13, 14, 18, 127, 128})
        EXPECT_TRUE(is<TP10>(CreateFrictionMaterial(other))) << "code " << other;
}

// The definition's material words reach the classes through their codes.
TEST(FrictionMaterial, DefinitionWordsChooseTheirClasses) {
    const auto material = [](const char *word) {
        return CreateFrictionMaterial(code_of(brake_material_words, word));
    };
    EXPECT_TRUE(is<TP10Bgu>(material("P10-Bgu")));
    EXPECT_TRUE(is<TP10Bg>(material("P10-Bg")));
    EXPECT_TRUE(is<TDisk1>(material("Disk1")));
    EXPECT_TRUE(is<TDisk2>(material("Disk2")));
    EXPECT_TRUE(is<TFR513>(material("FR513")));
    EXPECT_TRUE(is<TCosid>(material("Cosid")));
    EXPECT_TRUE(is<TP10yBg>(material("P10yBg")));
    EXPECT_TRUE(is<TP10yBgu>(material("P10yBgu")));
    EXPECT_TRUE(is<TFR510>(material("FR510")));
    EXPECT_TRUE(is<TDisk1>(material("Disk1+Mg")));
    EXPECT_TRUE(is<TP10>(material("Ferodo")));
}

TEST(FrictionMaterial, DiscMaterials) {
    EXPECT_TRUE(IsDiscMaterial(*CreateFrictionMaterial(9)));
    EXPECT_TRUE(IsDiscMaterial(*CreateFrictionMaterial(10)));
    EXPECT_TRUE(IsDiscMaterial(*CreateFrictionMaterial(137)));
    // Code 12 gives the same 0.27 as disc code 10 at 30 kN and 80 km/h in the samples, so equal
    // friction does not make a disc.
    EXPECT_FALSE(IsDiscMaterial(*CreateFrictionMaterial(12)));
    EXPECT_FALSE(IsDiscMaterial(*CreateFrictionMaterial(0)));
}

} // namespace
