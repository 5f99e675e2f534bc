/*
 * Loads small cab sections written for the test through TDriverCab and checks which gauge, lamp or
 * followed value each keyword ends up with. The fixture builds a model whose sub-model names carry
 * places in the keyword tables, so an expected binding is worked out from a table index instead of
 * being spelled out. Section text goes token by token to LoadControl and then LoadIndicator. The
 * tests then read the cab's gauges, buttons, records and control map, or go on to ClearControls
 * and InitControlStates, which start from what was loaded.
 */
#include "tests/cab/cab_test_support.h"

#include "cab/cab_definition.h"
#include "cab/driver_cab.h"
#include "physics/vehicle_physics.h"
#include "tests/model/model_test_support.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace vk38::test {
namespace {

// The model, the section text and the expectations all build their names here, so a keyword at
// place 5 is written with g5 and must come back bound to the sub-model g5.
std::string control_sub_model(std::size_t k) {
    return "g" + std::to_string(k);
}
std::string indicator_name(std::size_t k) {
    return "b" + std::to_string(k);
}

t3d_definition group(const std::string &name) {
    t3d_definition d;
    d.type = "group";
    d.name = name;
    return d;
}

// A cab model with one sub-model per control keyword ("g<k>", k its place in
// the table), a pair "b<k>_on" / "b<k>_off" per indicator keyword and the
// clock's three hands, on a vehicle whose physics the cab drives. The cab
// section text uses every keyword once, in table order.
class CabSection : public CabTest {
protected:
    // The vehicle gets its physics and interior model before BindVehicle, so the cab is bound to a
    // complete vehicle. InteriorModel takes a raw pointer while keys stays the owner, so the model
    // has to outlive the vehicle.
    void SetUp() override {
        CabTest::SetUp();
        std::string text;
        for (std::size_t k = 0; k < cab_control_keywords.size(); ++k) {
            text += group(control_sub_model(k)).text();
        }
        for (std::size_t k = 0; k < cab_indicator_keywords.size(); ++k) {
            text += group(indicator_name(k) + "_on").text() + group(indicator_name(k) + "_off").text();
        }
        // The clock's line in the section text names no sub-model, so the hands must exist under
        // exactly these names for the clock case to find them.
        for (const char *hand : {"ClockShand", "ClockMhand", "ClockHhand"}) {
            text += group(hand).text();
        }
        write_file("keys.t3d", text);
        keys = std::make_unique<TModel3d>();
        // A fatal failure here leaves SetUp at once and gtest then skips the test body, so no test
        // meets the null car or driven. TearDown still runs, and resetting empty pointers does
        // nothing.
        ASSERT_TRUE(keys->LoadFromFile("keys", true));

        car = std::make_unique<TDynamicObject>();
        car->Name = "ve38-101";
        car->Physics = std::make_unique<TVehiclePhysics>(0.0, "ve38b", "ve38-101", 1);
        car->InteriorModel = keys.get();
        driven = std::make_unique<TDriverCab>();
        driven->BindVehicle(car.get());
    }
    // The cab and the vehicle let their sounds go while the audio device still runs.
    void TearDown() override {
        // Users go before what they use: the cab was bound to the car, and the car points into the
        // model owned by keys.
        driven.reset();
        car.reset();
        keys.reset();
        CabTest::TearDown();
    }

    // Writes one line per keyword, shaped by the entry's kind. A plain control at place 5 becomes
    // its keyword and "g5 rot 1 0 0", an indexed gauge has "1 1" in front of the sub-model, and
    // the clock takes only "analog". Both indices must be valid ones, because the binding test
    // expects these gauges to have a source.
    static std::string every_keyword() {
        std::string text;
        for (std::size_t k = 0; k < cab_control_keywords.size(); ++k) {
            const cab_control_keyword &entry = cab_control_keywords[k];
            text += std::string(entry.keyword) + " ";
            if (entry.kind == cab_control_kind::clock) {
                text += "analog\n";
                continue;
            }
            if (entry.kind == cab_control_kind::indexed_gauge) {
                text += "1 1 ";
            }
            text += control_sub_model(k) + " rot 1 0 0\n";
        }
        for (std::size_t k = 0; k < cab_indicator_keywords.size(); ++k) {
            const cab_indicator_keyword &entry = cab_indicator_keywords[k];
            text += std::string(entry.keyword) + (entry.kind == cab_indicator_kind::door_flag ? " 1 " : " ") +
                    indicator_name(k) + "\n";
        }
        return text;
    }

    // Hands each keyword of the text to the cab as the cab loader does: control first.
    void load_section(const std::string &text, int record = 1) {
        auto parser = file_parser(text);
        for (;;) {
            const std::string token = parser->NextToken(false, cab_definition::token_breaks);
            if (token.empty()) {
                return;
            }
            // LoadIndicator sees a token only when LoadControl has refused it. The loader that
            // accepts a token also reads the definition from the same parser, so the next token
            // drawn is the following keyword. If a loader left part of a definition unread, the
            // remains would come round as keywords, be refused by both and fail here.
            EXPECT_TRUE(driven->LoadControl(*parser, token, record) || driven->LoadIndicator(*parser, token, record))
                << token;
        }
    }

    TSubModel *sub(const std::string &name) { return keys->FindSubModel(name); }

    std::unique_ptr<TModel3d> keys;
    std::unique_ptr<TDynamicObject> car;
    std::unique_ptr<TDriverCab> driven;
};

// Keywords of both tables go into the same set, so one that appears in both fails as well. Since
// controls are tried first, such an indicator keyword would never reach LoadIndicator.
TEST(CabKeywordTables, EveryKeywordIsListedOnceAndEveryMemberHasOneKeyword) {
    std::set<std::string_view> seen;
    std::set<int> members;
    for (const cab_control_keyword &entry : cab_control_keywords) {
        EXPECT_TRUE(seen.insert(entry.keyword).second) << entry.keyword;
        EXPECT_EQ(entry.keyword.back(), ':') << entry.keyword;
        if (entry.kind == cab_control_kind::member || entry.kind == cab_control_kind::member_unmapped) {
            EXPECT_TRUE(members.insert(static_cast<int>(entry.member)).second) << entry.keyword;
            EXPECT_EQ(cab_gauge_keyword(entry.member), entry.keyword);
        }
    }
    // Every gauge member but the clock's three hands has a keyword of its own.
    EXPECT_EQ(members.size(), static_cast<std::size_t>(cab_gauge_count - 3));
    for (const cab_indicator_keyword &entry : cab_indicator_keywords) {
        EXPECT_TRUE(seen.insert(entry.keyword).second) << entry.keyword;
    }
    EXPECT_EQ(find_cab_control_keyword("Mainctrl:"), nullptr) << "case matters";
    EXPECT_EQ(find_cab_indicator_keyword("i-instrumentlight_m:"), nullptr);
    // "i-doors:" belongs to the indicators, so the control lookup has to refuse it; otherwise
    // loading, which asks the controls first, would take it for a gauge.
    EXPECT_EQ(find_cab_control_keyword("i-doors:"), nullptr);
    // A gauge without a keyword gives an empty string and no failure. The clock's hands are such
    // gauges, which is also why the count above leaves out three.
    EXPECT_EQ(cab_gauge_keyword(cab_gauge::clock_minutes), "");
}

TEST_F(CabSection, EveryKeywordBindsItsOwnControl) {
    load_section(every_keyword());
    EXPECT_EQ(log_count("Bad"), 0);

    const TCabRecord &record = driven->cabs[1];
    // Counts only the gauges kept in the record. They are appended in reading order and the
    // section was written in table order, so the third such keyword must sit at gauges[2], however
    // many member keywords stand between them.
    std::size_t extra = 0;
    for (std::size_t k = 0; k < cab_control_keywords.size(); ++k) {
        const cab_control_keyword &entry = cab_control_keywords[k];
        const std::string keyword(entry.keyword);
        TSubModel *own = sub(control_sub_model(k));
        switch (entry.kind) {
        case cab_control_kind::member:
            EXPECT_EQ(driven->gauge(entry.member).subModel, own) << keyword;
            EXPECT_EQ(driven->controlMap.NameOf(own), keyword);
            break;
        // An unmapped member is bound like the others but stays out of the control map, so a
        // lookup by its sub-model finds an empty name.
        case cab_control_kind::member_unmapped:
            EXPECT_EQ(driven->gauge(entry.member).subModel, own) << keyword;
            EXPECT_EQ(driven->controlMap.NameOf(own), "") << keyword;
            break;
        case cab_control_kind::record_gauge:
        case cab_control_kind::indexed_gauge:
            ASSERT_LT(extra, record.gauges.size()) << keyword;
            EXPECT_EQ(record.gauges[extra].subModel, own) << keyword;
            EXPECT_NE(record.gauges[extra].source, nullptr) << keyword;
            EXPECT_EQ(driven->controlMap.NameOf(own), entry.mapped ? keyword : "") << keyword;
            ++extra;
            break;
        case cab_control_kind::clock:
            EXPECT_EQ(driven->gauge(cab_gauge::clock_seconds).subModel, sub("ClockShand"));
            EXPECT_EQ(driven->gauge(cab_gauge::clock_minutes).subModel, sub("ClockMhand"));
            EXPECT_EQ(driven->gauge(cab_gauge::clock_hours).subModel, sub("ClockHhand"));
            EXPECT_EQ(driven->gauge(cab_gauge::clock_hours).animation, gauge_animation::rotate);
            // A twelfth per hour and a sixtieth per second both reach 1 after one round of the
            // dial, at 12 hours and at 60 seconds.
            EXPECT_FLOAT_EQ(driven->gauge(cab_gauge::clock_hours).scale, 1.0f / 12.0f);
            EXPECT_FLOAT_EQ(driven->gauge(cab_gauge::clock_seconds).scale, 1.0f / 60.0f);
            break;
        }
    }
    EXPECT_EQ(extra, record.gauges.size());
    EXPECT_TRUE(driven->cabs[0].gauges.empty() && driven->cabs[2].gauges.empty()) << "only the record being loaded";
    for (int digit = 0; digit < 10; ++digit) {
        // universal(digit) has to agree with counting on from universal0, so the ten universal
        // gauges must stay next to each other and in order in cab_gauge.
        EXPECT_EQ(driven->universal(digit).subModel,
                  driven->gauge(static_cast<cab_gauge>(static_cast<int>(cab_gauge::universal0) + digit)).subModel);
        EXPECT_NE(driven->universal(digit).subModel, nullptr);
    }

    for (std::size_t k = 0; k < cab_indicator_keywords.size(); ++k) {
        const cab_indicator_keyword &entry = cab_indicator_keywords[k];
        if (entry.kind == cab_indicator_kind::member) {
            EXPECT_EQ(driven->button(entry.member).subModelOn, sub(indicator_name(k) + "_on")) << entry.keyword;
            EXPECT_EQ(driven->button(entry.member).subModelOff, sub(indicator_name(k) + "_off")) << entry.keyword;
        } else if (entry.kind == cab_indicator_kind::door_flag) {
            // The door lamp is the one indicator stored in the record. The section gives vehicle
            // 1, counted from one, so the lamp must follow vehicles[0].
            ASSERT_EQ(record.buttons.size(), 1u);
            EXPECT_EQ(record.buttons[0].subModelOn, sub(indicator_name(k) + "_on"));
            EXPECT_EQ(record.buttons[0].followed, &driven->consist.vehicles[0].anyDoorOpen);
        }
    }
    // The three instrument-light keywords load one lamp; the last one read sets its mode.
    const std::size_t last_instrument = cab_indicator_keywords.size() - 2;
    EXPECT_EQ(driven->button(cab_button::instrumentlight).subModelOn, sub(indicator_name(last_instrument) + "_on"));
    EXPECT_EQ(driven->instrumentLightMode, 2);
}

// Near misses are tried on both loaders: a wrong case, a missing colon, a keyword of another
// section level and an empty token.
TEST_F(CabSection, OtherTokensAreNoKeywords) {
    auto parser = text_parser("g1 rot 1 0 0");
    for (const char *token : {"zzz:", "MAINCTRL:", "i-mainbreaker", "cab1model:", ""}) {
        EXPECT_FALSE(driven->LoadControl(*parser, token, 1)) << token;
        EXPECT_FALSE(driven->LoadIndicator(*parser, token, 1)) << token;
    }
    // A refusal must leave the parser where it was. load_section depends on this, as it hands the
    // same parser to LoadIndicator after LoadControl has said no.
    EXPECT_EQ(parser->NextToken(true, cab_definition::token_breaks), "g1") << "nothing was read";
}

// The gauge and the control map settle repeats in opposite ways. The second dirkey: line moves the
// gauge from g1 to g2, but the map goes by sub-model, so g1 is still called "dirkey:" after
// mainctrl: has taken it over.
TEST_F(CabSection, ARepeatedKeywordBindsTheLastDefinitionAndTheMapKeepsTheFirstName) {
    load_section("dirkey: g1 rot 1 0 0\ndirkey: g2 rot 1 0 0\nmainctrl: g1 rot 1 0 0\n");
    EXPECT_EQ(driven->gauge(cab_gauge::dirkey).subModel, sub("g2"));
    EXPECT_EQ(driven->gauge(cab_gauge::mainctrl).subModel, sub("g1"));
    EXPECT_EQ(driven->controlMap.NameOf(sub("g1")), "dirkey:");
    EXPECT_EQ(driven->controlMap.NameOf(sub("g2")), "dirkey:");
    EXPECT_EQ(driven->controlMap.NameOf(sub("g3")), "");
}

// A second set of physics is made the controlled vehicle so that the addresses tell the two apart:
// the brake, pipe and main reservoir pressures must come from the occupied vehicle, the rows
// naming powered from the controlled one. It is set before loading because the source address is
// taken while the keyword is read.
TEST_F(CabSection, NewGaugesFollowTheirValues) {
    TVehiclePhysics powered(0.0, "ve38a", "ve38-201", 0);
    driven->controlled = &powered;
    TVehiclePhysics &own = *car->Physics;
    struct followed {
        const char *line;
        // The address is untyped, so the kind letter is checked along with it; the right address
        // read as the wrong type would still give a wrong number.
        const void *value;
        char kind;
    };
    // Vehicles and units count from one, the second index from zero: "brakes: 20 2" is
    // vehicles[19].pressures[2] and "eimscreen: 8 0" is units[7].values[0]. A first index of 0 on
    // "eimscreen:" means the whole train. Motor currents use their number as it stands, with
    // "hvcurrentb:" in slot 0, whereas engine speeds are shifted, so "enrot2m:" reads
    // engineSpeed[1].
    const followed cases[] = {
        {"brakes: 3 1", &driven->consist.vehicles[2].pressures[1], 'f'},
        {"brakes: 20 2", &driven->consist.vehicles[19].pressures[2], 'f'},
        {"eimscreen: 0 9", &driven->consist.train[9], 'f'},
        {"eimscreen: 8 0", &driven->consist.units[7].values[0], 'f'},
        {"tachometer:", &driven->tachoDisplay, 'f'},
        {"tachometerd:", &driven->tachoSpeed, 'f'},
        {"hvcurrentb:", &driven->motorCurrent[0], 'f'},
        {"hvcurrent3:", &driven->motorCurrent[3], 'f'},
        {"enrot2m:", &driven->engineSpeed[1], 'f'},
        {"hvoltage:", &driven->highVoltage, 'f'},
        {"brakepress:", &own.BrakeCylinderPressure, 'd'},
        {"pipepressb:", &own.PipePressure, 'd'},
        {"compressor:", &own.MainReservoirPressure, 'd'},
        {"cntrlpress:", &powered.PantPressure, 'd'},
        {"oilpress:", &powered.OilPressure, 'f'},
        {"water2temp:", &powered.AuxWaterTemperature, 'f'},
        {"engageratio:", &powered.Clutch, 'd'},
        {"distcounter:", &powered.Odometer, 'd'},
        {"shuntmodepower:", &powered.ShuntModePower, 'd'},
    };
    std::string text;
    for (const followed &c : cases) {
        text += std::string(c.line) + " g5 rot 1 0 0\n";
    }
    load_section(text);
    const TCabRecord &record = driven->cabs[1];
    // Each line adds one gauge, in order, so gauges[k] belongs to cases[k]. The size check is
    // fatal because the loop indexes both by k.
    ASSERT_EQ(record.gauges.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(record.gauges[k].source, cases[k].value) << cases[k].line;
        EXPECT_EQ(record.gauges[k].sourceKind, cases[k].kind) << cases[k].line;
    }

    // Vehicle 3's brake pipe, and nothing else, moves the first one.
    driven->consist.vehicles[2].pressures[1] = 0.5f;
    // The neighbouring pressure gets a different number, so a gauge following the wrong slot would
    // show 0.9.
    driven->consist.vehicles[2].pressures[0] = 0.9f;
    driven->cabs[1].Gauge(0).UpdateFromSource();
    EXPECT_FLOAT_EQ(driven->cabs[1].Gauge(0).GetValue(), 0.5f);
    // Scaled for a tenth of the MPa reading, from the physics' bar.
    EXPECT_FLOAT_EQ(record.gauges[10].scale, 0.01f) << "pressure meters read a hundredth of the bar";
}

TEST_F(CabSection, IndicesOutsideTheirTablesStillReadTheDefinitionButFollowNothing) {
    struct bad_index {
        const char *line;
        bool lamp;
    };
    // The numbers lie just past values the previous test accepts. "eimscreen: 8 0" and "eimscreen:
    // 0 9" are good, 9 0 and 0 10 are not; "brakes: 20 2" is good, 21 0 and 1 3 are not. The x
    // stands for a token that is no number at all.
    const bad_index cases[] = {
        {"eimscreen: 9 0", false}, {"eimscreen: 0 10", false}, {"eimscreen: -1 0", false},
        {"eimscreen: x 0", false}, {"brakes: 0 1", false},     {"brakes: 21 0", false},
        {"brakes: 1 3", false},    {"i-doors: 0", true},       {"i-doors: 21", true},
    };
    for (const bad_index &c : cases) {
        // One cab serves all cases, so the record and the log are emptied first; otherwise index 0
        // would still show the first case's gauge or lamp.
        driven->cabs[1].gauges.clear();
        driven->cabs[1].buttons.clear();
        reset_log_state();
        const std::string definition = c.lamp ? " b0" : " g7 rot 1 0 0";
        load_section("\n" + std::string(c.line) + definition + "\nmainctrl: g8 rot 1 0 0\n");
        if (c.lamp) {
            ASSERT_EQ(driven->cabs[1].buttons.size(), 1u) << c.line;
            EXPECT_EQ(driven->cabs[1].buttons[0].followed, nullptr) << c.line;
        } else {
            ASSERT_EQ(driven->cabs[1].gauges.size(), 1u) << c.line;
            EXPECT_EQ(driven->cabs[1].gauges[0].subModel, sub("g7")) << c.line;
            EXPECT_EQ(driven->cabs[1].gauges[0].source, nullptr) << c.line;
        }
        EXPECT_EQ(driven->gauge(cab_gauge::mainctrl).subModel, sub("g8")) << c.line << ": the next keyword reads on";
        EXPECT_EQ(log_count("(file \"cab.mmd\", line 2)"), 1) << c.line;
    }
}

TEST_F(CabSection, AClockOtherThanAnalogTakesItsTokenAndMakesNoHands) {
    // The word after "clock:" must be used up even when it is not "analog". Left in the parser,
    // "digital" would be tried as a keyword and fail in load_section.
    load_section("clock: digital mainctrl: g1 rot 1 0 0\n");
    EXPECT_EQ(driven->gauge(cab_gauge::clock_seconds).subModel, nullptr);
    EXPECT_EQ(driven->gauge(cab_gauge::clock_minutes).subModel, nullptr);
    EXPECT_EQ(driven->gauge(cab_gauge::clock_hours).subModel, nullptr);
    EXPECT_EQ(driven->gauge(cab_gauge::mainctrl).subModel, sub("g1"));
    EXPECT_TRUE(driven->cabs[1].gauges.empty());
}

// Feedback bits of the mirrored indicators after a reset, by the controlled
// vehicle's train type.
TEST_F(CabSection, ClearingLeavesEveryControlUndefinedWithTheFeedbackBits) {
    struct variant {
        int type;
        // Holds bit places, not masks: mainbreaker with 3 must end up with feedbackMask 1 << 3,
        // which is 8. A button that is not listed must have mask 0.
        std::map<cab_button, int> bits;
    };
    const std::map<cab_button, int> common{
        {cab_button::security_cabsignal, 0}, {cab_button::security_aware, 1}, {cab_button::resistors, 2},
        {cab_button::mainbreaker, 3},        {cab_button::motor_ovld, 4},     {cab_button::contactors, 5},
        {cab_button::slippery, 6},           {cab_button::comp_ovld, 8},      {cab_button::vent_ovld, 9},
        {cab_button::trainheating, 11},      {cab_button::brake_cylinder_lamp, 12},
        {cab_button::motor_current_lamp, 13},
    };
    // std::map::insert keeps an entry that is already there, so a variant can add buttons to the
    // common ones but cannot change their bits.
    const auto with = [&](std::initializer_list<std::pair<const cab_button, int>> more) {
        std::map<cab_button, int> bits = common;
        bits.insert(more);
        return bits;
    };
    // Only bits 7 and 10 depend on the type. Bit 7 belongs to conv_ovld, except on ezt, where
    // converteroff has it; et22 has no lamp on bit 10.
    const variant variants[] = {
        {0, with({{cab_button::conv_ovld, 7}, {cab_button::highcurrent, 10}})},
        {train_type::ezt, with({{cab_button::converteroff, 7}, {cab_button::highcurrent, 10}})},
        {train_type::et22, with({{cab_button::conv_ovld, 7}})},
    };
    for (const variant &v : variants) {
        // ClearControls of the previous round left nothing defined, so the section is loaded again
        // to give this round something to clear.
        load_section(every_keyword());
        driven->gauge(cab_gauge::mainctrl).PutValue(3.0f);
        driven->button(cab_button::mainbreaker).SetState(true);
        car->Physics->VehicleTypeBits = v.type;

        driven->ClearControls();
        for (int k = 0; k < cab_gauge_count; ++k) {
            const TCabGauge &control = driven->gauge(static_cast<cab_gauge>(k));
            EXPECT_EQ(control.subModel, nullptr) << k;
            EXPECT_EQ(control.GetValue(), 0.0f) << k;
        }
        for (int k = 0; k < cab_button_count; ++k) {
            const auto id = static_cast<cab_button>(k);
            const TCabButton &lamp = driven->button(id);
            EXPECT_EQ(lamp.subModelOn, nullptr) << k;
            EXPECT_EQ(lamp.subModelOff, nullptr) << k;
            EXPECT_FALSE(lamp.state) << k;
            const auto bit = v.bits.find(id);
            EXPECT_EQ(lamp.feedbackMask, bit != v.bits.end() ? 1u << bit->second : 0u)
                << "type " << v.type << ", button " << k;
        }
    }
}

// Each control is first put at 7, a value no rule produces, so an expected 7 means that
// InitControlStates left the switch alone. Both the value and the shown position are compared,
// because at the start a switch must already stand in place.
TEST_F(CabSection, ControlsStartAtTheVehiclesState) {
    TVehiclePhysics powered(0.0, "ve38a", "ve38-201", 0);
    TVehiclePhysics &own = *car->Physics;
    // One word per vehicle end. With cab 1 occupied the front switches show word 0; with cab -1
    // they do not.
    int lights[2] = {0, 0};
    car->LightStates = lights;
    own.OccupiedCab = 1;
    driven->controlled = &powered;
    load_section(every_keyword());
    // A push-button fuel pump and a spring-return blower switch stay at rest.
    load_section("fuelpump_sw: { g1 rot 1 0 0 type: impulse }\nmotorblowersalloff_sw: { g2 rot 1 0 0 type: return }");

    struct rule_case {
        const char *what;
        std::function<void()> set;
        cab_gauge control;
        float expected;
    };
    // The rows run in order and their changes pile up, so a row may rest on an earlier one. ImaxHi
    // is still 750 in the shunt mode row, which would turn the switch to 1 if shunt mode did not
    // decide. Setting Pantograph or Converter to "impulse" also lasts, so those rows come after
    // the plain ones. Values counted from one show one lower: radio channel 4 gives 3 and lights
    // preset 3 gives 2. The compressor valve is inverted, a set flag giving 0.
    const rule_case cases[] = {
        {"battery on", [&] { own.BatteryOn = true; }, cab_gauge::battery_sw, 1.0f},
        {"battery off leaves the switch", [&] { own.BatteryOn = false; }, cab_gauge::battery_sw, 7.0f},
        {"connectors open", [&] { powered.MotorConnectorsOpen = true; }, cab_gauge::stlinoff_bt, 1.0f},
        {"connectors closed", [&] { powered.MotorConnectorsOpen = false; }, cab_gauge::stlinoff_bt, 0.0f},
        {"radio on", [&] { own.RadioOn = true; }, cab_gauge::radio_sw, 1.0f},
        {"radio channel", [&] { driven->radioChannel = 4; }, cab_gauge::radiochannel_sw, 3.0f},
        {"front pantograph up", [&] { powered.FrontPantographRaised = true; }, cab_gauge::pantfront_sw, 1.0f},
        {"front pantograph up, off switch", [&] { powered.FrontPantographRaised = true; },
         cab_gauge::pantfrontoff_sw, 0.0f},
        {"selector shows the rear", [&] { powered.FrontPantographRaised = true; powered.RearPantographRaised = false; },
         cab_gauge::pantselected_sw, 0.0f},
        {"selector off shows the rear", [&] { powered.RearPantographRaised = false; }, cab_gauge::pantselectedoff_sw,
         1.0f},
        {"impulse pantographs stay", [&] { own.Pantograph = "impulse"; powered.RearPantographRaised = true; },
         cab_gauge::pantrear_sw, 7.0f},
        {"valve flag set", [&] { powered.PantCompressorValve = true; }, cab_gauge::pantcompressorvalve_sw, 0.0f},
        {"valve flag clear", [&] { powered.PantCompressorValve = false; }, cab_gauge::pantcompressorvalve_sw, 1.0f},
        {"converter", [&] { powered.ConverterSwitch = true; }, cab_gauge::converter_sw, 1.0f},
        {"impulse converter stays", [&] { own.Converter = "impulse"; powered.ConverterSwitch = true; },
         cab_gauge::converter_sw, 7.0f},
        {"local compressor", [&] { powered.CompressorLocalSwitch = true; }, cab_gauge::compressorlocal_sw, 1.0f},
        {"high threshold", [&] { powered.ImaxHi = 750; powered.OverloadCurrent = 750; }, cab_gauge::maxcurrent_sw,
         1.0f},
        {"shunt mode decides when available",
         [&] { powered.ShuntModeOn = 1; powered.ShuntModeSelected = false; powered.OverloadCurrent = 750; },
         cab_gauge::maxcurrent_sw, 7.0f},
        {"lights preset", [&] { own.LightsPosition = 3; }, cab_gauge::lights_sw, 2.0f},
        {"left headlight", [&] { lights[0] = lamp::left_headlamp; }, cab_gauge::leftlight_sw, 1.0f},
        {"upper headlight", [&] { lights[0] = lamp::upper_headlamp; }, cab_gauge::upperlight_sw, 1.0f},
        {"rear word is not the front", [&] { own.OccupiedCab = -1; lights[0] = 0x10; }, cab_gauge::rightlight_sw,
         7.0f},
        {"right marker", [&] { own.OccupiedCab = 1; lights[0] = 0x20; }, cab_gauge::rightend_sw, 1.0f},
        {"dimmed", [&] { car->HeadlightsDimmed = true; }, cab_gauge::dimheadlights_sw, 1.0f},
        {"interior light", [&] { driven->interiorLightOn = true; }, cab_gauge::cablight_sw, 1.0f},
        {"dashboard light off", [&] { driven->dashboardLightOn = false; }, cab_gauge::dashboardlight_sw, 0.0f},
        {"right doors", [&] { own.RightDoorsOpen = true; }, cab_gauge::door_right_sw, 1.0f},
        {"door lock", [&] { own.DoorLockEnabled = false; }, cab_gauge::door_signalling_sw, 0.0f},
        {"train heating", [&] { powered.TrainHeatingOn = true; }, cab_gauge::trainheating_sw, 1.0f},
        {"passenger delay", [&] { own.BrakeDelayMode = 2; }, cab_gauge::brakeprofile_sw, 1.0f},
        {"rapid delay", [&] { own.BrakeDelayMode = 4 | 2; }, cab_gauge::brakeprofile_sw, 2.0f},
        {"goods delay", [&] { own.BrakeDelayMode = 1; }, cab_gauge::brakeprofileg_sw, 1.0f},
        {"rapid switch", [&] { own.BrakeDelayMode = 4; }, cab_gauge::brakeprofiler_sw, 1.0f},
        {"operation mode", [&] { own.BrakeOpMode = 8; }, cab_gauge::brakeopmode_sw, 3.0f},
        {"no operation mode", [&] { own.BrakeOpMode = 0; }, cab_gauge::brakeopmode_sw, 0.0f},
        {"alarm chain", [&] { powered.AlarmChain = 1; }, cab_gauge::alarmchain, 1.0f},
        {"braking indicator", [&] { powered.BrakingIndicator = true; }, cab_gauge::signalling_sw, 1.0f},
        {"other unit's currents", [&] { driven->showOtherUnitCurrents = true; }, cab_gauge::nextcurrent_sw, 1.0f},
        {"water pump breaker", [&] { powered.WaterPumpBreaker = false; }, cab_gauge::waterpumpbreaker_sw, 0.0f},
        {"water pump", [&] { powered.WaterPumpSwitch = true; }, cab_gauge::waterpump_sw, 1.0f},
        {"rear blowers", [&] { powered.MotorBlowers[1].Switch = true; }, cab_gauge::motorblowersrear_sw, 1.0f},
        {"push-button fuel pump", [&] { powered.FuelPumpSwitch = true; }, cab_gauge::fuelpump_sw, 7.0f},
        {"spring-return blowers off", [&] { powered.MotorBlowers[0].OffSwitch = true; },
         cab_gauge::motorblowersalloff_sw, 7.0f},
    };
    for (const rule_case &c : cases) {
        driven->gauge(c.control).PutValue(7.0f);
        c.set();
        driven->InitControlStates();
        EXPECT_FLOAT_EQ(driven->gauge(c.control).GetValue(), c.expected) << c.what;
        EXPECT_FLOAT_EQ(driven->gauge(c.control).GetPosition(), c.expected) << c.what << ": no easing";
    }
}

TEST_F(CabSection, AnEndSwitchThatIsMissingShowsTheMarkerOnTheSideSwitch) {
    // Both side markers are lit, 0x02 on the left and 0x20 on the right. Without "leftend_sw:" the
    // left one shows as -1 on the side switch. The right side has its end switch, which goes to 1,
    // so "rightlight_sw:" stays at 0.
    int lights[2] = {0x02 | 0x20, 0};
    car->LightStates = lights;
    car->Physics->OccupiedCab = 1;
    load_section("leftlight_sw: g1 rot 1 0 0\nrightend_sw: g2 rot 1 0 0\nrightlight_sw: g3 rot 1 0 0\n");
    driven->InitControlStates();
    EXPECT_FLOAT_EQ(driven->gauge(cab_gauge::leftlight_sw).GetValue(), -1.0f);
    EXPECT_FLOAT_EQ(driven->gauge(cab_gauge::rightend_sw).GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(driven->gauge(cab_gauge::rightlight_sw).GetValue(), 0.0f);
}

// The index is the vehicle number less one. Labels have a single digit, so vehicle 10 at index 9
// is written as 0 and the text keeps its width.
TEST(CabBrakeValueLabels, NameVehiclesOneToTen) {
    EXPECT_STREQ(cab_brake_value_labels[0], "ch1:  ");
    EXPECT_STREQ(cab_brake_value_labels[8], "ch9:  ");
    EXPECT_STREQ(cab_brake_value_labels[9], "ch0:  ");
}

} // namespace
} // namespace vk38::test
