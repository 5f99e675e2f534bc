/*
 * Checks how a driver's cab is built from a vehicle's appearance file: its box, model, controls,
 * lamps, meters, sounds, head positions and screens. Most tests bind the demo locomotive to the
 * shared cab object and then either enter it with the shipped data or write a small appearance
 * file and pass its path to LoadInternalData or LoadCab. LoadInternalData needs the
 * "internaldata:" section and goes on to a cab, while LoadCab is told which cab to read and works
 * without that section. Results are read back from the cab object, the vehicle's InteriorModel and
 * the log, which is reset before its lines are counted.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "audio/audio_engine.h"
#include "tests/audio/audio_test_support.h"

#include "ai/auto_driver.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "model/submodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace vk38::test {
namespace {

// The demo locomotive with all its files (appearance, models, sounds), so
// that the cab loads from the shipped data; small appearance files written
// beside them show one rule each.
class CabLoading : public DemoCabTest {
protected:
    // Binds the vehicle without loading a cab from it. Tests that call LoadCab or LoadInternalData
    // directly depend on this binding, since those calls take no vehicle.
    TDynamicObject *locomotive() {
        TDynamicObject *loco = demo_train(1500.0, 0).front();
        cab->BindVehicle(loco);
        return loco;
    }

    // An appearance file of the demo's folder; the name as the cab reads it.
    std::string fixture(const std::string &name, const std::string &text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so the text is complete on disk before a loader opens it.
        std::ofstream(folder / name) << text;
        return "dynamic/velmora/ve30/" + name;
    }
};

// The smaller corner comes first, then the greater one: x from -1 to 1, y from 1 to 3, z from 6 to
// 8. The closing newline lets tests append further lines directly.
constexpr const char *box1 = "cab1definition: -1 1 6 1 3 8\n";

TEST_F(CabLoading, TheDemoLocomotiveTakesItsFrontCab) {
    TDynamicObject *loco = locomotive();
    // Position 1 is the front cab and uses cabs[1]; position -1 is the rear cab and uses cabs[2],
    // so the position itself cannot serve as an index.
    loco->Physics->OccupiedCab = 1;
    ASSERT_TRUE(cab->EnterVehicle(loco, false));

    const TCabRecord &record = cab->cabs[1];
    EXPECT_TRUE(record.defined);
    EXPECT_EQ(glm::dvec3(record.minX, record.minY, record.minZ), glm::dvec3(-1.4, 1.25, 6.4));
    EXPECT_EQ(glm::dvec3(record.maxX, record.maxY, record.maxZ), glm::dvec3(1.4, 3.9, 8.2));
    EXPECT_FALSE(cab->cabs[2].defined) << "the other cab is read when the driver goes there";
    EXPECT_FLOAT_EQ(cab->driverAngle.x, 0.0f);
    // Angles are kept in radians, so -5 degrees becomes about -0.0873.
    EXPECT_FLOAT_EQ(cab->driverAngle.y, static_cast<float>(-5.0 * M_PI / 180.0));
    // The viewer and the seat differ by 0.05 in y and z, so a mix-up of the two would show here.
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(-0.6, 2.85, 7.2));
    EXPECT_EQ(cab->driverPosition, glm::dvec3(-0.6, 2.8, 7.15));

    ASSERT_NE(loco->InteriorModel, nullptr);
    // Comparing pointers shows that the interior is the cache's own instance and not a second load
    // of the same file.
    EXPECT_EQ(loco->InteriorModel, TModelCache::ModelByName("dynamic/velmora/ve30/ve30_cab1.t3d", true));
    // Every control is bound to the sub-model named after its keyword.
    for (const char *keyword :
         {"mainctrl:", "dirkey:", "brakectrl:", "localbrake:", "battery_sw:", "pantfront_sw:", "pantrear_sw:",
          "converter_sw:", "compressor_sw:", "radio_sw:", "main_on_bt:", "main_off_bt:", "security_reset_bt:",
          "horn_bt:", "sand_bt:"}) {
        const cab_control_keyword *entry = find_cab_control_keyword(keyword);
        ASSERT_NE(entry, nullptr) << keyword;
        const TCabGauge &control = cab->gauge(entry->member);
        ASSERT_NE(control.subModel, nullptr) << keyword;
        // The keyword ends in a colon and the sub-model's name does not: "mainctrl:" binds
        // "mainctrl". The control map, in contrast, gives back the keyword with its colon.
        const std::string name(keyword);
        EXPECT_EQ(control.subModel->name, name.substr(0, name.size() - 1));
        EXPECT_EQ(cab->controlMap.NameOf(control.subModel), name);
    }
    for (const cab_button lamp : {cab_button::mainbreaker, cab_button::security_aware, cab_button::slippery,
                                  cab_button::resistors, cab_button::conv_ovld, cab_button::contactors,
                                  cab_button::radio}) {
        // A lamp has separate sub-models for its lit and unlit state, and both must be found; the
        // lit one carries the ending "_on".
        EXPECT_NE(cab->button(lamp).subModelOn, nullptr);
        EXPECT_NE(cab->button(lamp).subModelOff, nullptr);
    }
    EXPECT_EQ(cab->button(cab_button::mainbreaker).subModelOn->name, "i-mainbreaker_on");
    for (const cab_gauge hand : {cab_gauge::clock_seconds, cab_gauge::clock_minutes, cab_gauge::clock_hours}) {
        EXPECT_NE(cab->gauge(hand).subModel, nullptr);
    }
    // The meters the record owns, in their order, with their sources.
    ASSERT_EQ(record.gauges.size(), 7u);
    // The position in this list is the index in record.gauges, so pipepress is 1 and distcounter
    // is 6, which the source checks below rely on. The size is asserted first because the loop
    // indexes up to 6.
    const std::string meters[] = {"tachometer", "pipepress", "brakepress", "compressor",
                                  "hvoltage",   "hvcurrent", "distcounter"};
    for (std::size_t k = 0; k < std::size(meters); ++k) {
        ASSERT_NE(record.gauges[k].subModel, nullptr) << meters[k];
        EXPECT_EQ(record.gauges[k].subModel->name, meters[k]);
    }
    // The source is the address of the physics field itself, so the meter follows the live value.
    // It is valid only as long as the vehicle's physics object exists.
    EXPECT_EQ(record.gauges[1].source, &loco->Physics->PipePressure);
    EXPECT_EQ(record.gauges[6].source, &loco->Physics->Odometer);
    // The lamps checked above sit in the cab's fixed set, reached through button(). The record's
    // own list is for others, such as the "i-doors:" line in the reload test.
    EXPECT_TRUE(record.buttons.empty());

    // Sounds of the "internaldata:" section, owned by the vehicle and placed
    // at their controls (the cab model's file turns x y z into -x z y); one
    // without a control hangs over the cab's middle.
    EXPECT_FALSE(cab->controllerSound.has_no_sounds());
    EXPECT_FALSE(cab->runningNoise.has_no_sounds());
    EXPECT_EQ(cab->controllerSound.owner, loco);
    // Holds the sound by reference, so the check reads the cab's own object and not a copy.
    struct placed {
        const sound_source &sound;
        glm::vec3 at;
    };
    // The middle of the box 1.25 to 3.9 high is 2.575, and one metre more gives 3.575. Across,
    // -1.4 and 1.4 average to 0; along, 6.4 and 8.2 average to 7.3.
    const glm::vec3 middle(0.0f, static_cast<float>((1.25 + 3.9) / 2.0 + 1.0), 7.3f);
    // With the axis change above, a main controller at 0.25 7.7 2.35 in the model file lands at
    // -0.25 2.35 7.7. A sound is placed even when no file was given for it, as airSound5 shows.
    const placed sounds[] = {
        {cab->controllerSound, {-0.25f, 2.35f, 7.7f}},   // mainctrl
        {cab->secondControllerSound, middle},            // no scndctrl
        {cab->reverserKeySound, {0.05f, 2.35f, 7.7f}},   // dirkey
        {cab->airSound, {-1.0f, 2.35f, 7.7f}},           // brakectrl
        {cab->airSound5, {-1.0f, 2.35f, 7.7f}},          // brakectrl, though empty
        {cab->localBrakeSound, {-1.2f, 2.35f, 7.7f}},    // localbrake
        {cab->buzzerSound, {0.8f, 2.68f, 8.04f}},        // i-security_aware
        {cab->radioSpeaker, {0.3f, 2.68f, 8.04f}},       // i-radio
        {cab->radioStopSound, {0.3f, 2.68f, 8.04f}},     // the radio speaker
        {cab->tachoClockSound, {-0.55f, 2.5f, 8.04f}},   // tachometer
        {cab->fadeSound, middle},
        {cab->slipAlarmSound, middle},
        {cab->runningNoise, middle},
    };
    // A lamp's place is the mean of its vertices, a few millimetres off its centre.
    for (const placed &p : sounds) {
        // The loop variable refers into the array, so the pointer difference is the entry's index
        // and tells which sound failed.
        EXPECT_NEAR(p.sound.offset().x, p.at.x, 0.01f) << &p - sounds;
        EXPECT_NEAR(p.sound.offset().y, p.at.y, 0.01f) << &p - sounds;
        EXPECT_NEAR(p.sound.offset().z, p.at.z, 0.01f) << &p - sounds;
    }

    // The springs of the section.
    EXPECT_DOUBLE_EQ(cab->headSpring.stiffness, 125.0);
    EXPECT_FLOAT_EQ(cab->engineSpring[1], 1.5f) << "read per minute";
    EXPECT_FLOAT_EQ(cab->engineSpring[3], 10.0f);
}

TEST_F(CabLoading, EnteringSendsTheReverserAgainToTheCoupledVehicles) {
    const auto train = demo_train(1500.0, 0);
    TDynamicObject *loco = train.front();
    // Placed one vehicle length further back on the same track, so that the two stand end to end
    // before they are coupled.
    TDynamicObject *second = load("ve30-425", "ve30", t1, 1500.0 - loco->Physics->L);
    ASSERT_NE(second, nullptr);
    loco->CoupleTo(second, coupling::mechanical | coupling::brake_pipe | coupling::control);
    struct step {
        int position;
        int other_before;
        int other_after;
    };
    // At neutral nothing is sent, so the other vehicle keeps what it had.
    for (const step &s : {step{1, 0, 1}, step{-1, 0, -1}, step{0, 1, 1}}) {
        // The positions are written straight into the physics, so nothing reaches the second
        // vehicle until EnterVehicle runs. In the last step it starts at 1 and must still hold 1;
        // had neutral been sent, it would read 0.
        loco->Physics->ReverserPosition = s.position;
        second->Physics->ReverserPosition = s.other_before;
        ASSERT_TRUE(cab->EnterVehicle(loco, false)) << s.position;
        EXPECT_EQ(loco->Physics->ReverserPosition, s.position);
        EXPECT_EQ(second->Physics->ReverserPosition, s.other_after) << s.position;
        // The current cab is 0 after each entry, so the reverser is sent again even when neither
        // end cab is the current one.
        EXPECT_EQ(cab->currentCab, 0);
    }
}

TEST_F(CabLoading, ChangingCabLoadsTheOtherCabOrActivatesTheOldOneAgain) {
    TDynamicObject *loco = locomotive();
    loco->Physics->OccupiedCab = 1;
    ASSERT_TRUE(cab->EnterVehicle(loco, false));
    loco->Driver->AIControlled = false;
    TVehiclePhysics &physics = *loco->Physics;

    // Position 0 has no definition in the demo: the load fails.
    reset_log_state();
    // The argument is a step, not a target: from 1 it leads to 0, and the next call leads to -1. A
    // failed load does not undo the move, so the position is 0 while the vehicle has no interior
    // model.
    EXPECT_FALSE(cab->ChangeCab(-1));
    EXPECT_EQ(physics.OccupiedCab, 0);
    EXPECT_EQ(physics.ActivatedCab, 0);
    EXPECT_EQ(log_lines_with("Bad vehicle: no \"cab0definition:\" section"), 1);
    EXPECT_EQ(loco->InteriorModel, nullptr);

    // A count that this consist cannot have, so the 1 expected below cannot be a leftover.
    loco->Driver->VehicleCount = 99;
    EXPECT_TRUE(cab->ChangeCab(-1));
    EXPECT_EQ(physics.OccupiedCab, -1);
    EXPECT_EQ(physics.ActivatedCab, -1);
    EXPECT_EQ(loco->Driver->VehicleCount, 1) << "the consist was scanned again";
    EXPECT_EQ(loco->InteriorModel, TModelCache::ModelByName("dynamic/velmora/ve30/ve30_cab2.t3d", true));
    // The rear cab is the front one turned by half a turn: z 8.2 becomes -8.2, and the viewer at
    // -0.6 2.85 7.2 moves to 0.6 2.85 -7.2, looking along an angle of pi.
    const TCabRecord &rear = cab->cabs[2];
    EXPECT_TRUE(rear.defined);
    EXPECT_DOUBLE_EQ(rear.minZ, -8.2);
    EXPECT_FLOAT_EQ(cab->driverAngle.x, static_cast<float>(M_PI));
    EXPECT_EQ(cab->viewerPosition, glm::dvec3(0.6, 2.85, -7.2));
    ASSERT_NE(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
    // The sounds belong to the cab object and not to a record, so loading the other cab has to
    // place them anew: -0.25 and 7.7 become 0.25 and -7.7.
    EXPECT_NEAR(cab->controllerSound.offset().z, -7.7f, 1e-4f) << "placed in the rear cab's model";
    EXPECT_NEAR(cab->controllerSound.offset().x, 0.25f, 1e-4f);
    EXPECT_EQ(rear.gauges.size(), 7u);
}

TEST_F(CabLoading, AFileWithoutInternalDataLoadsNoCab) {
    TDynamicObject *loco = locomotive();
    // The sound, box, model and control lines are all present, so only the lack of "internaldata:"
    // can make this load fail.
    const std::string file = fixture("nointernal.mmd", std::string("ctrl: cab_ctrl.ogg\n") + box1 +
                                                           "cab1model: ve30_cab1.t3d\nmainctrl: mainctrl rot 1 0 0\n");
    EXPECT_FALSE(cab->LoadInternalData(file));
    EXPECT_TRUE(cab->controllerSound.has_no_sounds());
    EXPECT_FALSE(cab->cabs[1].defined);
    EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
    (void)loco;
}

TEST_F(CabLoading, MissingFilesSectionsAndModelsFailWithOneLine) {
    TDynamicObject *loco = locomotive();
    struct failing {
        const char *name;
        const char *text; // null: no file at all
        const char *line;
    };
    // Each case gets one stage further: no file, a file without the section for cab 1, and a
    // section whose model does not load. A section for cab 2 does not stand in for cab 1.
    const failing cases[] = {
        {"absent.mmd", nullptr, "Bad vehicle: appearance file \"dynamic/velmora/ve30/absent.mmd\" of ve30-424 not found"},
        {"nosection.mmd", "internaldata:\ncab2definition: 0 0 0 1 1 1\n", "Bad vehicle: no \"cab1definition:\" section"},
        {"badmodel.mmd", "internaldata:\ncab1definition: 0 0 0 1 1 1\ncab1model: nothere.t3d\nmainctrl: mainctrl rot 1 0 0\n",
         "Bad vehicle: cab model \"dynamic/velmora/ve30/nothere.t3d\" does not load"},
    };
    for (const failing &c : cases) {
        // With a null text only the path is built, and nothing is written to disk.
        const std::string file = c.text != nullptr ? fixture(c.name, c.text) : "dynamic/velmora/ve30/" + std::string(c.name);
        reset_log_state();
        EXPECT_FALSE(cab->LoadInternalData(file)) << c.name;
        EXPECT_EQ(log_lines_with(c.line), 1) << c.name;
        EXPECT_EQ(loco->InteriorModel, nullptr) << c.name;
        EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, nullptr) << c.name;
        // The texture path is global state. A load that failed and left it changed would affect
        // textures looked up afterwards.
        EXPECT_EQ(Global.texture_path, "textures/") << c.name;
    }
}

TEST_F(CabLoading, ACabWithoutAModelLineBindsNoControl) {
    locomotive();
    const std::string file = fixture("nomodel.mmd", std::string(box1) + "mainctrl: mainctrl rot 1 0 0\n"
                                                                          "i-mainbreaker: i-mainbreaker\n");
    // The result is false although the record counts as defined: the box is stored before the lack
    // of a model ends the load. Callers must go by the return value, not by the defined flag.
    EXPECT_FALSE(cab->LoadCab(1, file));
    EXPECT_TRUE(cab->cabs[1].defined);
    EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
    EXPECT_EQ(cab->button(cab_button::mainbreaker).subModelOn, nullptr);
}

TEST_F(CabLoading, NoneTakesTheExteriorModelForCab1Only) {
    TDynamicObject *loco = locomotive();
    // An exterior model that holds the cab's sub-models.
    loco->Model = TModelCache::ModelByName("dynamic/velmora/ve30/ve30_cab1.t3d", true);
    ASSERT_NE(loco->Model, nullptr);
    // The doubled backslash is C++ escaping, so the file holds a single one before the first
    // "none". The second is written without it.
    const std::string file =
        fixture("none.mmd", std::string(box1) + "cab1model: \\none\nmainctrl: mainctrl rot 1 0 0\n"
                                                "cab2definition: -1 1 -8 1 3 -6\ncab2model: none\n"
                                                "mainctrl: mainctrl rot 1 0 0\n");
    EXPECT_TRUE(cab->LoadCab(1, file));
    // InteriorModel and Model are now the same object, so code that changes or drops one must
    // allow for the other.
    EXPECT_EQ(loco->InteriorModel, loco->Model);
    ASSERT_NE(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
    EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, loco->Model->FindSubModel("mainctrl"));

    // Position -1 reads the cab2 lines. The failure also clears the interior model and the control
    // bound by the load of cab 1 just before, so no stale pointers remain.
    EXPECT_FALSE(cab->LoadCab(-1, file));
    EXPECT_EQ(loco->InteriorModel, nullptr);
    EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
}

TEST_F(CabLoading, HeadLinesCountOnlyInTheirOrder) {
    locomotive();
    // Angles are given in degrees, as in the file, and converted in the checks.
    struct order {
        const char *lines;
        glm::vec2 angle_deg;
        glm::dvec3 viewer;
        glm::dvec3 seat;
    };
    // The lines are looked for in the order angle, position, seat. Without a seat line the seat
    // takes the viewer's position. In the last case the seat line comes first, so the position
    // line after it is passed over and the viewer keeps its old value.
    const order cases[] = {
        {"driver1angle: 90 10\ndriver1pos: 1 2 3\ndriver1sitpos: 4 5 6\n", {90, 10}, {1, 2, 3}, {4, 5, 6}},
        {"driver1pos: 1 2 3\n", {0, 0}, {1, 2, 3}, {1, 2, 3}},
        // An angle line after the position line is skipped like any other token.
        {"driver1pos: 1 2 3\ndriver1angle: 90 10\n", {0, 0}, {1, 2, 3}, {1, 2, 3}},
        {"driver1sitpos: 4 5 6\ndriver1pos: 1 2 3\n", {0, 0}, {0, 0, 0}, {4, 5, 6}},
    };
    int k = 0;
    for (const order &c : cases) {
        // A load leaves the viewer position alone when it finds no line for it, so the zeros
        // expected in the last case come from here. The angle is not reset by the test: the 90 and
        // 10 of the first case must be cleared by the next load.
        cab->viewerPosition = glm::dvec3(0.0);
        cab->driverPosition = glm::dvec3(0.0);
        const std::string file = fixture("head" + std::to_string(k++) + ".mmd",
                                         std::string(box1) + c.lines + "cab1model: ve30_cab1.t3d\n");
        EXPECT_TRUE(cab->LoadCab(1, file)) << c.lines;
        EXPECT_NEAR(cab->driverAngle.x, c.angle_deg.x * M_PI / 180.0, 1e-6) << c.lines;
        EXPECT_NEAR(cab->driverAngle.y, c.angle_deg.y * M_PI / 180.0, 1e-6) << c.lines;
        EXPECT_EQ(cab->viewerPosition, c.viewer) << c.lines;
        EXPECT_EQ(cab->driverPosition, c.seat) << c.lines;
    }
}

TEST_F(CabLoading, RunningNoiseIsScaledByTheTopSpeed) {
    TDynamicObject *loco = locomotive();
    loco->Physics->Vmax = 120.0;
    loco->Physics->OccupiedCab = 1;
    // Factors are divided by the top speed plus one, here 121: 2.42 gives 0.02 and 1.21 gives
    // 0.01, while 121 and 242 for the hunting noise give 1 and 2. The four numbers are amplitude
    // factor and offset, then frequency factor and offset.
    const std::string file = fixture("running.mmd", "internaldata:\n"
                                                    "runningnoise: cab_running.ogg 2.42 0.5 1.21 0.25\n"
                                                    "huntingnoise: cab_running.ogg 121 0 242 0\n" +
                                                        std::string(box1) + "cab1model: ve30_cab1.t3d\n");
    EXPECT_TRUE(cab->LoadInternalData(file));
    EXPECT_FLOAT_EQ(cab->runningNoise.amplitude_factor, 0.02f);
    EXPECT_FLOAT_EQ(cab->runningNoise.frequency_factor, 0.01f);
    EXPECT_FLOAT_EQ(cab->runningNoise.amplitude_offset, 0.5f) << "offsets are not scaled";
    EXPECT_FLOAT_EQ(cab->runningNoise.frequency_offset, 0.25f);
    EXPECT_FLOAT_EQ(cab->huntingNoise.amplitude_factor, 1.0f);
    EXPECT_FLOAT_EQ(cab->huntingNoise.frequency_factor, 2.0f);
}

TEST_F(CabLoading, ATopSpeedOfMinusOneLeavesTheFactorsAsRead) {
    TDynamicObject *loco = locomotive();
    // Top speed plus one is 0 here, so scaling would divide by zero; the factors 2 and 3 must come
    // through unchanged.
    loco->Physics->Vmax = -1.0;
    loco->Physics->OccupiedCab = 1;
    const std::string file = fixture("novmax.mmd", "internaldata:\nrunningnoise: cab_running.ogg 2 0 3 0\n" +
                                                       std::string(box1) + "cab1model: ve30_cab1.t3d\n");
    EXPECT_TRUE(cab->LoadInternalData(file));
    EXPECT_FLOAT_EQ(cab->runningNoise.amplitude_factor, 2.0f);
    EXPECT_FLOAT_EQ(cab->runningNoise.frequency_factor, 3.0f);
}

TEST_F(CabLoading, AirSoundsFillEmptyLocalBrakeSoundsOnce) {
    TDynamicObject *loco = locomotive();
    loco->Physics->OccupiedCab = 1;
    // fadesound and ctrl name the two files, for comparison.
    const std::string file = fixture("air.mmd", "internaldata:\n"
                                                "fadesound: cab_air.ogg\nctrl: cab_switch.ogg\n"
                                                "airsound: cab_air.ogg 1 0\nairsound: cab_switch.ogg 1 0\n"
                                                "localbrakesound2: cab_localbrake.ogg 1 0\n"
                                                "airsound2: cab_air.ogg 1 0\n" +
                                                    std::string(box1) + "cab1model: ve30_cab1.t3d\n");
    // The first airsound line also fills the empty localBrakeSound with cab_air. The second
    // replaces airSound with cab_switch, but finds localBrakeSound filled and leaves it. The
    // airsound2 line comes after localbrakesound2, so it finds that sound already defined.
    EXPECT_TRUE(cab->LoadInternalData(file));
    // The buffer of the main slot stands for the sound file, so two sounds can be compared without
    // knowing any handle's value.
    const auto main_buffer = [](const sound_source &sound) { return sound.sound_slot_of(sound_ids::main).buffer; };
    const auto first = main_buffer(cab->fadeSound);
    const auto second = main_buffer(cab->controllerSound);
    // If both files gave the same buffer, the comparisons below would prove nothing.
    ASSERT_NE(first, second);
    EXPECT_EQ(main_buffer(cab->airSound), second) << "the second line replaces the first";
    EXPECT_EQ(main_buffer(cab->localBrakeSound), first) << "the first copy stays";
    EXPECT_NE(main_buffer(cab->localBrakeSound2), first) << "a defined sound is not replaced";
    // An empty sound would also differ from the first buffer, so it must be shown to hold
    // something.
    EXPECT_FALSE(cab->localBrakeSound2.has_no_sounds());
}

TEST_F(CabLoading, ABadBoxFailsTheCabWithItsFileAndLine) {
    TDynamicObject *loco = locomotive();
    const std::string file = fixture("badbox.mmd", "// a cab light, then a box that is no number\n"
                                                   "cab1definition: cablight 1 2 3 4 5 6 7 8 9\n"
                                                   "x 1 6 1 3 8\ncab1model: ve30_cab1.t3d\n"
                                                   "mainctrl: mainctrl rot 1 0 0\n");
    reset_log_state();
    EXPECT_FALSE(cab->LoadCab(1, file));
    EXPECT_EQ(log_lines_with("Bad vehicle: invalid cab box in \"" + file + "\" line 3"), 1);
    EXPECT_FALSE(cab->cabs[1].defined);
    // The light is read before the box, so it stays in the record even though the cab is not
    // defined.
    EXPECT_EQ(cab->cabs[1].cabLight, (std::array<float, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "stored as read";
    EXPECT_EQ(loco->InteriorModel, nullptr);
    EXPECT_EQ(cab->gauge(cab_gauge::mainctrl).subModel, nullptr);
}

TEST_F(CabLoading, AReloadClearsTheRecordsOwnMeters) {
    locomotive();
    const std::string file = fixture("meters.mmd", std::string(box1) + "cab1model: ve30_cab1.t3d\n"
                                                                       "tachometer: tachometer rot 1 0 0\n"
                                                                       "i-doors: 1 i-radio\n");
    // The second pass is the real check: without clearing, each list would hold two entries.
    for (int load = 0; load < 2; ++load) {
        EXPECT_TRUE(cab->LoadCab(1, file));
        EXPECT_EQ(cab->cabs[1].gauges.size(), 1u);
        EXPECT_EQ(cab->cabs[1].buttons.size(), 1u);
    }
}

TEST_F(CabLoading, ScreensNeedASubModelWithATexture) {
    locomotive();
    const std::string file = fixture("screens.mmd", std::string(box1) + "cab1model: ve30_cab1.t3d\n"
                                                                        "pyscreen: screen cabscreen\n"
                                                                        "pyscreen: screen python/local/cabscreen\n"
                                                                        "pyscreen: nothere cabscreen\n"
                                                                        "pyscreen: desk cabscreen\n");
    reset_log_state();
    // A screen that cannot be set up is skipped with a log line and does not fail the cab.
    EXPECT_TRUE(cab->LoadCab(1, file));
    // Skipped screens leave no gap, so indices 0 and 1 are the first two lines of the file.
    ASSERT_EQ(cab->screens.size(), 2u);
    EXPECT_EQ(cab->screens[0].renderer, "dynamic/velmora/ve30/cabscreen") << "taken from the vehicle's folder";
    EXPECT_EQ(cab->screens[1].renderer, "python/local/cabscreen") << "used as written";
    EXPECT_EQ(cab->screens[0].preview, nullptr) << "no window without python.displaywindows";
    EXPECT_EQ(log_lines_with("Python Screen: submodel nothere not found - Ignoring screen"), 1);
    // This line comes from "desk", which is found in the model but has no texture to draw on.
    EXPECT_EQ(log_lines_with("Python Screen: invalid texture id 0 - Ignoring screen"), 1);
}

} // namespace
} // namespace vk38::test
