/*
 * Checks the dictionary that the cab's MakeScreenDict makes for Python screen scripts, with a real
 * interpreter inside the test process. The fixture starts the interpreter, gives the cab a link to
 * its lock and fills the cab's consist snapshot by hand. A test then changes physics, driver,
 * clock or cab fields, calls MakeScreenDict, and either copies the result into plain C++ values or
 * hands it to a screen script that draws it. Python objects may be touched only between lock and
 * unlock, and whoever receives a dictionary must release it once.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tests/cab/cab_vehicle_support.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "simulation/simulation_time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {
namespace {

// The real interpreter, started and ended by each test. The cab takes its
// lock through the link the application installs, here one of the test's.
struct python_interpreter {
    // Initializes Python and at once gives up its lock, so that between calls the test thread runs
    // without it and MakeScreenDict has to take it through the link.
    static void start() {
        PyConfig config;
        PyConfig_InitPythonConfig(&config);
        // Signal handling stays with the test process; Python would otherwise install handlers of
        // its own, such as the one for Ctrl+C.
        config.install_signal_handlers = 0;
        const PyStatus status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        ASSERT_FALSE(PyStatus_Exception(status));
        saved = PyEval_SaveThread();
    }
    // Finalizing needs the lock and a current thread state, so the saved one is restored first.
    static void stop() {
        PyEval_RestoreThread(saved);
        Py_FinalizeEx();
        saved = nullptr;
    }
    // Calls must not nest: the saved thread state can be restored only after unlock has put it
    // aside. The two counters let tests see whether the cab took the lock and gave it back.
    static void lock() {
        ++locks;
        PyEval_RestoreThread(saved);
    }
    static void unlock() {
        ++unlocks;
        saved = PyEval_SaveThread();
    }
    // The thread state while the lock is released. It belongs to the thread that called start, so
    // lock and unlock must run on that thread too.
    static inline PyThreadState *saved = nullptr;
    static inline int locks = 0;
    static inline int unlocks = 0;
};

// One value of the dictionary as the test reads it back.
struct published {
    std::string type; // the Python type's name
    std::string text; // str values, UTF-8
    double number = 0.0;
    // Counted while the dictionary still holds the value, so 1 means that nothing else refers to
    // it.
    Py_ssize_t references = 0;
};

// The dictionary's keys in order with their values; the dictionary is
// released afterwards.
struct screen_dictionary {
    std::vector<std::string> keys;
    std::map<std::string, published> values;
    Py_ssize_t references = 0;

    // An absent key reads as 0.0 and empty text, just like a published zero; only the type
    // "<missing>" tells them apart. Tests that expect zeros therefore rely on expect_contract for
    // the key's presence.
    const published &operator[](const std::string &key) const {
        static const published missing{"<missing>"};
        const auto found = values.find(key);
        return found != values.end() ? found->second : missing;
    }
};

// Takes over the caller's reference: the dictionary must not be null and must not be used
// afterwards. All that tests need is copied out under the lock, so the result outlives the Python
// objects.
screen_dictionary read_back(PyObject *dictionary) {
    screen_dictionary read;
    python_interpreter::lock();
    read.references = Py_REFCNT(dictionary);
    Py_ssize_t at = 0;
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    // PyDict_Next lends its key and value and walks in insertion order, which is how the order of
    // publishing reaches keys. Nothing is released in the loop, and the counts read there aren't
    // raised by it.
    while (PyDict_Next(dictionary, &at, &key, &value) != 0) {
        published entry;
        entry.type = Py_TYPE(value)->tp_name;
        entry.references = Py_REFCNT(value);
        if (PyUnicode_Check(value)) {
            entry.text = PyUnicode_AsUTF8(value);
        } else {
            // Ints and bools convert too, so True reads as 1.0 and an int 7 as 7.0; entry.type
            // keeps the difference.
            entry.number = PyFloat_AsDouble(value);
        }
        read.keys.emplace_back(PyUnicode_AsUTF8(key));
        read.values.emplace(read.keys.back(), entry);
    }
    // Must come after the loop, as it may free every borrowed key and value, and before the lock
    // is given back.
    Py_DECREF(dictionary);
    python_interpreter::unlock();
    return read;
}

// The screen scripts' contract: every key in its order with its type, for a
// timetable of the given number of stations.
std::vector<std::pair<std::string, std::string>> contract_keys(int stations) {
    // Without stations the list has 418 keys, and each station adds 8: three stations make 442.
    // The order of the calls below is the order that expect_contract demands, so a new key has to
    // be inserted here exactly where the cab publishes it.
    std::vector<std::pair<std::string, std::string>> keys;
    const auto add = [&keys](const std::string &key, const char *type) { keys.emplace_back(key, type); };
    for (const char *key : {"name"}) {
        add(key, "str");
    }
    add("cab", "int");
    for (const char *key : {"battery", "linebreaker", "converter", "converter_overload", "compress"}) {
        add(key, "bool");
    }
    for (const char *key : {"direction", "mainctrl_pos", "main_ctrl_actual_pos", "scndctrl_pos",
                            "scnd_ctrl_actual_pos"}) {
        add(key, "int");
    }
    for (const char *key : {"manual_brake", "dir_brake", "indir_brake"}) {
        add(key, "bool");
    }
    add("brake_delay_flag", "int");
    add("brake_op_mode_flag", "int");
    add("ca", "bool");
    add("shp", "bool");
    add("pantpress", "float");
    add("universal3", "bool");
    add("radio_channel", "int");
    add("velocity", "float");
    add("tractionforce", "float");
    add("slipping_wheels", "bool");
    add("sanding", "bool");
    add("traction_voltage", "float");
    add("voltage", "float");
    add("im", "float");
    add("fuse", "bool");
    add("epfuse", "bool");
    // The position in this list is also the index in consist.train: fd is 0, fdb is 2 and pd is 3,
    // as the tests below use them.
    for (const char *v : {"fd", "fdt", "fdb", "pd", "pdt", "pdb", "itothv", "1", "2", "3"}) {
        add(std::string("eimp_t_") + v, "float");
    }
    // Eight groups of 20 keys are expected however few units the train has. The c and u prefixes
    // alternate within a group, so the keys can't be sorted by prefix.
    for (int n = 1; n <= 8; ++n) {
        const std::string c = "eimp_c" + std::to_string(n);
        const std::string u = "eimp_u" + std::to_string(n);
        for (const char *v : {"fr", "frt", "frb", "pr", "prt", "prb", "im", "vm", "ihv", "uhv"}) {
            add(c + "_" + v, "float");
        }
        add(c + "_ms", "bool");
        add(c + "_cv", "float");
        add(u + "_pf", "bool");
        add(u + "_pr", "bool");
        add(c + "_fuse", "bool");
        add(c + "_batt", "bool");
        add(c + "_conv", "bool");
        add(u + "_comp_a", "bool");
        add(u + "_comp_w", "bool");
        add(c + "_heat", "bool");
    }
    // A fixed 20 vehicles with three pressures each, in the order of the snapshot's pressures: the
    // second, 0.5 in the tests, is read as _bp.
    for (int n = 1; n <= 20; ++n) {
        for (const char *v : {"_bc", "_bp", "_sp"}) {
            add("eimp_pn" + std::to_string(n) + v, "float");
        }
    }
    add("car_no", "int");
    add("power_no", "int");
    add("unit_no", "int");
    for (int n = 1; n <= 20; ++n) {
        const std::string number = std::to_string(n);
        add("doors_" + number, "bool");
        add("doors_r_" + number, "bool");
        add("doors_l_" + number, "bool");
        add("doors_no_" + number, "int");
        add("code_" + number, "str");
        add("car_name" + number, "str");
        add("slip_" + number, "bool");
    }
    for (const char *key : {"velocity_desired", "velroad", "vellimitlast", "velsignallast", "velsignalnext",
                            "velnext", "actualproximitydist"}) {
        add(key, "float");
    }
    add("trainnumber", "str");
    add("train_stationindex", "int");
    add("train_stationcount", "int");
    // The one part whose length varies. Stations count from 1, as the timetable's rows do.
    for (int n = 1; n <= stations; ++n) {
        const std::string prefix = "train_station" + std::to_string(n) + "_";
        add(prefix + "name", "str");
        add(prefix + "fclt", "str");
        add(prefix + "lctn", "float");
        for (const char *v : {"vmax", "ah", "am", "dh", "dm"}) {
            add(prefix + v, "int");
        }
    }
    for (const char *key : {"hours", "minutes", "seconds", "air_temperature"}) {
        add(key, "int");
    }
    return keys;
}

// Compares position by position, so a key that is missing, added or moved fails. The size is
// asserted first to keep the index in range, and the first wrong name ends the loop, since a shift
// would make the names after it differ as well. A wrong type is reported and the loop goes on.
void expect_contract(const screen_dictionary &read, int stations) {
    const auto expected = contract_keys(stations);
    ASSERT_EQ(read.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(read.keys[i], expected[i].first) << "key " << i;
        EXPECT_EQ(read[read.keys[i]].type, expected[i].second) << read.keys[i];
    }
}

// Fixture with a running interpreter per test. The tests write cab->consist themselves rather than
// calling Update, so each published value can be traced to one assignment.
class CabScreenTest : public CabVehicleTest {
protected:
    void SetUp() override {
        CabVehicleTest::SetUp();
        python_interpreter::start();
        TDriverCab::python_link = {python_interpreter::lock, python_interpreter::unlock};
        // Starting from zero lets a test compare the counters with exact numbers of calls.
        python_interpreter::locks = 0;
        python_interpreter::unlocks = 0;
        // The clock and the temperature are globals that outlast the test, so they are kept here
        // and put back in TearDown.
        saved_clock = simulation::Time.data;
        saved_temperature = Global.air_temperature_c;
    }
    void TearDown() override {
        // The link goes first, because the cab lives until the base TearDown and its lock
        // functions would have no thread state to restore once the interpreter has stopped.
        TDriverCab::python_link = {};
        python_interpreter::stop();
        simulation::Time.data = saved_clock;
        Global.air_temperature_c = saved_temperature;
        CabVehicleTest::TearDown();
    }

    // The lock checks stand before read_back, which locks and unlocks on its own account. A null
    // dictionary is reported and gives an empty result, so the test goes on without reading
    // through null.
    screen_dictionary make() {
        PyObject *dictionary = cab->MakeScreenDict();
        EXPECT_NE(dictionary, nullptr);
        EXPECT_EQ(python_interpreter::locks, python_interpreter::unlocks) << "the lock is given back";
        EXPECT_EQ(PyGILState_Check(), 0);
        return dictionary != nullptr ? read_back(dictionary) : screen_dictionary{};
    }

    // The demo locomotive with a timetable of three stations, its two wagons
    // behind it, and the snapshot Update would make of them.
    TDynamicObject *three_vehicles_with_timetable() {
        const auto train = demo_train(1500.0, 2);
        TTimetable &timetable = *train[0]->Driver->Timetable;
        timetable.Name = "vk38-424";
        timetable.StationTotal = 3;
        timetable.CurrentStation = 2;
        // Rows are filled from index 1. The values are picked for the conversions: a negative
        // kilometre, a fractional speed, letters outside ASCII, and -1 for the first arrival and
        // the last departure.
        timetable.Rows[1] = station(-12.5, 72.9, "Velmora G\xB3\xF3wna", "ph", -1, -1, 8, 5);
        timetable.Rows[2] = station(3.25, -1.0, "Brzeg_Dolny", "", 8, 17, 8, 18);
        timetable.Rows[3] = station(15.0, 40.0, "Koniec", "@", 8, 30, -1, -1);
        cab->BindVehicle(train[0]);
        cab->consist.vehicleCount = 3;
        cab->consist.unitCount = 1;
        for (int i = 0; i < 3; ++i) {
            cab_vehicle_entry &entry = cab->consist.vehicles[static_cast<std::size_t>(i)];
            entry.name = train[static_cast<std::size_t>(i)]->Name;
            entry.unit = 1;
            // The last letter of the definition name, '0' for ve30 and '7' for gk27. With unit 1
            // in front, the codes become "10" and "17".
            entry.typeLetter = train[static_cast<std::size_t>(i)]->Physics->DefinitionName.back();
            entry.pressures = {0.1f * static_cast<float>(i), 0.5f, 0.8f};
            // Gives 0, 2 and 4 doors, so a mix-up between vehicles shows in doors_no_.
            entry.doorCount = 2 * i;
        }
        return train[0];
    }

    static TimetableRow station(double km, double speed, const std::string &name, const std::string &remark,
                                int arrival_hour, int arrival_minute, int departure_hour, int departure_minute) {
        TimetableRow row;
        row.Kilometre = km;
        row.SpeedLimit = speed;
        row.Station = name;
        row.Remark = remark;
        row.ArrivalHour = arrival_hour;
        row.ArrivalMinute = arrival_minute;
        row.DepartureHour = departure_hour;
        row.DepartureMinute = departure_minute;
        return row;
    }

    calendar_time saved_clock;
    float saved_temperature = 0.0f;
};

// Scripts can read any of the 20 vehicle and 8 unit groups without testing for the key: groups
// past the real train are there with zeros, empty names and the code "0".
TEST_F(CabScreenTest, OneVehicleStillPublishesEveryVehicleAndUnitGroup) {
    TDynamicObject *loco = demo_train(1500.0, 0)[0];
    cab->BindVehicle(loco);
    cab->consist.vehicleCount = 1;
    cab->consist.unitCount = 1;
    cab->consist.vehicles[0].name = loco->Name;
    cab->consist.vehicles[0].unit = 1;
    cab->consist.vehicles[0].typeLetter = '0';
    // Quarters are exact in binary, so no rounding enters between the float here and the double
    // read back.
    cab->consist.vehicles[0].pressures = {0.25f, 0.5f, 0.75f};

    const screen_dictionary read = make();
    expect_contract(read, 0);
    EXPECT_EQ(read["train_stationcount"].number, 0.0) << "a driver without a timetable's stations";
    EXPECT_EQ(read["name"].text, "ve30-424");
    EXPECT_EQ(read["code_1"].text, "10");
    EXPECT_EQ(read["car_name1"].text, "ve30-424");
    EXPECT_FLOAT_EQ(static_cast<float>(read["eimp_pn1_bp"].number), 0.5f);
    for (int n = 2; n <= 20; ++n) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(read["code_" + number].text, "0") << n;
        EXPECT_EQ(read["car_name" + number].text, "") << n;
        EXPECT_EQ(read["eimp_pn" + number + "_bc"].number, 0.0) << n;
        EXPECT_EQ(read["doors_" + number].number, 0.0) << n;
        EXPECT_EQ(read["slip_" + number].number, 0.0) << n;
        EXPECT_EQ(read["doors_no_" + number].number, 0.0) << n;
    }
    EXPECT_EQ(read["eimp_c8_cv"].number, 0.0);
    EXPECT_EQ(read["eimp_u8_comp_w"].type, "bool");
}

// Ties snapshot index and key number together: vehicles[2] is published as car_name3, while
// timetable row 1 is already station 1. Group 4, just past the train, must be empty.
TEST_F(CabScreenTest, ThreeVehiclesWithThreeStationsPublishEachStationInOrder) {
    three_vehicles_with_timetable();
    const screen_dictionary read = make();
    expect_contract(read, 3);
    EXPECT_EQ(read["trainnumber"].text, "vk38-424");
    EXPECT_EQ(read["train_stationindex"].number, 2.0);
    EXPECT_EQ(read["train_stationcount"].number, 3.0);
    EXPECT_EQ(read["car_no"].number, 3.0);
    EXPECT_EQ(read["code_1"].text, "10") << "unit 1, the last letter of the type ve30";
    EXPECT_EQ(read["code_2"].text, "17");
    EXPECT_EQ(read["car_name3"].text, "gk27-102");
    EXPECT_EQ(read["doors_no_3"].number, 4.0);
    EXPECT_EQ(read["code_4"].text, "0");

    // Station names and facilities are plain ASCII, underscores kept.
    EXPECT_EQ(read["train_station1_name"].text, "Velmora Glowna");
    EXPECT_EQ(read["train_station1_fclt"].text, "ph");
    EXPECT_EQ(read["train_station2_name"].text, "Brzeg_Dolny");
    EXPECT_EQ(read["train_station3_fclt"].text, "@");
    EXPECT_EQ(read["train_station1_lctn"].number, 12.5) << "kilometres arrive without their sign";
    EXPECT_EQ(read["train_station1_vmax"].number, 72.0) << "truncated toward zero";
    // A negative limit keeps its sign, unlike the kilometres, so -1.0 arrives as -1.
    EXPECT_EQ(read["train_station2_vmax"].number, -1.0);
    EXPECT_EQ(read["train_station1_ah"].number, -1.0);
    EXPECT_EQ(read["train_station1_dh"].number, 8.0);
    EXPECT_EQ(read["train_station1_dm"].number, 5.0);
    EXPECT_EQ(read["train_station3_am"].number, 30.0);
}

// Values read straight from the physics and the driver lose their sign, while those from the
// consist snapshot pass through unchanged. A script can thus tell the direction of a force only
// from the eimp_ keys.
TEST_F(CabScreenTest, SignedSourcesArriveAsMagnitudesAndSnapshotForcesKeepTheirSign) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    TVehiclePhysics &physics = *loco->Physics;
    physics.SpeedKmh = -42.5;
    physics.MotorCurrent = -310.0;
    physics.TractionForce = -85000.0;
    physics.RunningSupply.Voltage = -3000.0;
    physics.MotorSupplyVoltage = -2950.0;
    // Loses its sign and changes unit: -5.0 bar becomes 5.0 / 10 = 0.5 MPa.
    physics.PantPressure = -5.0; // bar
    loco->Driver->NextSpeed = -60.0;
    loco->Driver->DistanceToNextSpeed = -250.0;
    cab->consist.train[0] = -35.5f;  // fd
    cab->consist.train[3] = -12.25f; // pd
    cab->consist.units[0].values[0] = -20.0f; // fr
    // Both indices are one behind or by list position: units[7] is published as eimp_c8, and
    // values[6] is im, the seventh name in the contract's unit list.
    cab->consist.units[7].values[6] = -400.0f; // im

    const screen_dictionary read = make();
    EXPECT_EQ(read["velocity"].number, 42.5);
    EXPECT_EQ(read["im"].number, 310.0);
    EXPECT_EQ(read["tractionforce"].number, 85000.0);
    EXPECT_EQ(read["traction_voltage"].number, 3000.0);
    EXPECT_EQ(read["voltage"].number, 2950.0);
    EXPECT_DOUBLE_EQ(read["pantpress"].number, 0.5) << "MPa";
    EXPECT_EQ(read["velnext"].number, 60.0);
    EXPECT_EQ(read["actualproximitydist"].number, 250.0);
    EXPECT_EQ(read["eimp_t_fd"].number, -35.5);
    EXPECT_EQ(read["eimp_t_pd"].number, -12.25);
    EXPECT_EQ(read["eimp_c1_fr"].number, -20.0);
    EXPECT_EQ(read["eimp_c8_im"].number, -400.0);
}

// Names keep their accented letters as UTF-8, whereas station names are reduced to ASCII. Byte B3
// becomes C5 82, and the unassigned 81 becomes EF BF BD, the replacement character U+FFFD, so a
// bad byte costs neither the text nor the dictionary.
TEST_F(CabScreenTest, DataTextsArriveDecodedFromTheirCodePage) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    loco->Name = "ve30-\xB3\xF3\xBF";     // "łóż" in code page 1250
    cab->consist.vehicles[1].name = "gk27-\x8A\x81"; // "Š" and a byte the code page leaves unassigned
    loco->Driver->Timetable->Name = "vk38-\xB9";

    const screen_dictionary read = make();
    EXPECT_EQ(read["name"].text, "ve30-\xC5\x82\xC3\xB3\xC5\xBC");
    EXPECT_EQ(read["car_name2"].text, "gk27-\xC5\xA0\xEF\xBF\xBD");
    EXPECT_EQ(read["trainnumber"].text, "vk38-\xC4\x85");
}

// Positions that come in pairs get different numbers, such as 12 for the controller and 9 for the
// actual step, so that swapped sources fail. Flags are read back as 1.0 or 0.0, even where the
// source is a step such as 3 for the manual brake.
TEST_F(CabScreenTest, StatesOfThePhysicsAndTheCab) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    TVehiclePhysics &physics = *loco->Physics;
    physics.OccupiedCab = -1;
    physics.BatteryOn = true;
    physics.ConverterOverload = true;
    physics.ReverserPosition = -1;
    physics.MainControllerStep = 12;
    physics.ResistorStep = 9;
    physics.SecondControllerStep = 2;
    physics.ShuntStep = 1;
    physics.ManualBrakeStep = 3;
    physics.BrakeDelayMode = 4;
    physics.BrakeOpMode = 2;
    // With these two bits set, ca is on and shp stays off.
    physics.SecurityState = 2 | 8;
    physics.EPBrakeControl = true;
    cab->instrumentLightOn = true;
    cab->radioChannel = 7;
    simulation::Time.data.hour = 23;
    simulation::Time.data.minute = 59;
    simulation::Time.data.second = 58;
    // One millisecond short of the next second: seconds must still read 58, so the fraction is
    // dropped and not rounded. The temperature is cut toward zero likewise, from -7.8 to -7.
    simulation::Time.data.millisecond = 999;
    Global.air_temperature_c = -7.8f;

    const screen_dictionary read = make();
    const std::vector<std::pair<const char *, double>> expected{
        {"cab", -1.0},          {"battery", 1.0},       {"linebreaker", 0.0},   {"converter_overload", 1.0},
        {"direction", -1.0},    {"mainctrl_pos", 12.0}, {"main_ctrl_actual_pos", 9.0},
        {"scndctrl_pos", 2.0},  {"scnd_ctrl_actual_pos", 1.0}, {"manual_brake", 1.0},
        {"brake_delay_flag", 4.0}, {"brake_op_mode_flag", 2.0}, {"ca", 1.0}, {"shp", 0.0},
        {"universal3", 1.0},    {"radio_channel", 7.0}, {"epfuse", 1.0},    {"hours", 23.0},
        {"minutes", 59.0},      {"seconds", 58.0},      {"air_temperature", -7.0},
    };
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(read[key].number, value) << key;
    }
}

// TEStED and TEStEP2 both convert to TLSt, so asking whether the brake is some kind of TLSt would
// let TEStEP2 through. The flag has to depend on the exact type, and on the pressure: 2.5 bar, or
// 0.25 MPa, is above 0.2 and 1.5 bar is below.
TEST_F(CabScreenTest, TheIndirectBrakeFlagTakesOnlyTheTwoBlendingValvesThemselves) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    TVehiclePhysics &physics = *loco->Physics;
    // Pilot chamber 2.5 bar (0.25 MPa) against an empty control reservoir.
    const auto blending = [](TLSt &valve, double pilot_bar) {
        valve.ControlReservoir->SetPressure(2.0 * pilot_bar);
        valve.PilotChamber->SetPressure(pilot_bar);
        valve.ValveRatio = 1.0;
    };
    struct row {
        const char *valve;
        std::shared_ptr<TLSt> brake;
        double pilot_bar;
        bool expected;
    };
    std::vector<row> rows{
        {"TLSt", TLSt::Create(5.0, 0.2, 0.1, 100.0, 1, 7, 0, 4, 2), 2.5, true},
        {"TLSt below 0.2 MPa", TLSt::Create(5.0, 0.2, 0.1, 100.0, 1, 7, 0, 4, 2), 1.5, false},
        {"TEStED", TEStED::Create(5.0, 0.2, 0.1, 100.0, 1, 7, 0, 4, 2), 2.5, true},
        {"TEStEP2", TEStEP2::Create(5.0, 0.2, 0.1, 100.0, 1, 7, 0, 4, 2), 2.5, false},
    };
    for (row &r : rows) {
        blending(*r.brake, r.pilot_bar);
        // Only a TEStED has this load factor set; for a plain TLSt the cast gives null.
        if (auto *ed = dynamic_cast<TEStED *>(r.brake.get())) {
            ed->LoadCurve.LoadFactor = 1.0;
        }
        physics.Brake = r.brake;
        // The subscript returns a reference into the temporary that make returns, so the number
        // has to be used within this one expression.
        EXPECT_EQ(make()["indir_brake"].number, r.expected ? 1.0 : 0.0) << r.valve;
    }
}

// Either source alone is enough to set the flag. The rows bracket the limits: one between 1.5 and
// 3.0 bar at the handle, one between 0.005 and 0.02 for fdb.
TEST_F(CabScreenTest, TheDirectBrakeFlagFollowsTheLocalHandleOrTheTrainBrakingForce) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    auto handle = TFD1::Create();
    loco->Physics->LocalHandle = handle;
    struct row {
        double handle_bar;
        float fdb;
        bool expected;
    };
    for (const row &r : {row{3.0, 0.0f, true}, row{1.5, 0.0f, false}, row{0.0, 0.02f, true}, row{0.0, 0.005f, false}}) {
        // The physics shares this handle, so a new pressure takes effect without assigning
        // LocalHandle again.
        handle->OutputPressure = r.handle_bar;
        cab->consist.train[2] = r.fdb;
        EXPECT_EQ(make()["dir_brake"].number, r.expected ? 1.0 : 0.0) << r.handle_bar << " bar, fdb " << r.fdb;
    }
}

// Putting a value into a dictionary adds a reference, so the cab has to drop its own; one kept by
// mistake would read as 2 here. The same holds for equal texts: "name" and "car_name1" both read
// "ve30-424" but must be separate objects.
TEST_F(CabScreenTest, TheDictionaryHoldsTheOnlyReferenceToEveryValue) {
    three_vehicles_with_timetable();
    const screen_dictionary read = make();
    EXPECT_EQ(read.references, 1) << "the caller's own";
    for (const std::string &key : read.keys) {
        const published &value = read[key];
        // Small integers, the two bools, "" and one-letter texts are shared by the interpreter.
        const bool unique = value.type == "float" || (value.type == "str" && value.text.size() > 1) ||
                            (value.type == "int" && (value.number < -5.0 || value.number > 256.0));
        if (unique) {
            EXPECT_EQ(value.references, 1) << key;
        }
    }
}

TEST_F(CabScreenTest, MakingAndDroppingDictionariesLeavesNoObjectBehind) {
    three_vehicles_with_timetable();
    // Asks sys.getallocatedblocks, with the lock held. A failed call gives -1, which the ASSERT_GT
    // below rejects.
    const auto blocks = [] {
        python_interpreter::lock();
        // Despite its name, count holds the sys module, as a new reference to release.
        // PySys_GetObject only lends sys.modules, so that isn't released.
        PyObject *count = PyObject_CallMethod(PySys_GetObject("modules"), "get", "s", "sys");
        PyObject *blocks = count != nullptr ? PyObject_CallMethod(count, "getallocatedblocks", nullptr) : nullptr;
        const long value = blocks != nullptr ? PyLong_AsLong(blocks) : -1;
        Py_XDECREF(blocks);
        Py_XDECREF(count);
        python_interpreter::unlock();
        return value;
    };
    // A few rounds first, so that whatever the interpreter allocates once and keeps is already in
    // the starting count.
    for (int i = 0; i < 3; ++i) {
        read_back(cab->MakeScreenDict());
    }
    const long before = blocks();
    ASSERT_GT(before, 0);
    constexpr int dictionaries = 200;
    for (int i = 0; i < dictionaries; ++i) {
        PyObject *dictionary = cab->MakeScreenDict();
        ASSERT_NE(dictionary, nullptr);
        python_interpreter::lock();
        Py_DECREF(dictionary);
        python_interpreter::unlock();
    }
    // One object left behind per dictionary would show as hundreds of blocks;
    // the interpreter's free lists may keep a few.
    EXPECT_LT(blocks() - before, 8);
}

// The two refusals differ in their locking. Without a vehicle the cab still takes the lock once
// and must give it back; without a link it returns before locking, so the counter stays at 1.
TEST_F(CabScreenTest, NoDictionaryWithoutAVehicleOrAnInterpreter) {
    EXPECT_EQ(cab->MakeScreenDict(), nullptr) << "unbound";
    EXPECT_EQ(python_interpreter::locks, 1);
    EXPECT_EQ(python_interpreter::unlocks, 1);
    EXPECT_EQ(PyGILState_Check(), 0);

    cab->BindVehicle(demo_train(1500.0, 0)[0]);
    TDriverCab::python_link = {};
    EXPECT_EQ(cab->MakeScreenDict(), nullptr) << "no interpreter to hold it";
    EXPECT_EQ(python_interpreter::locks, 1);
}

// The demo cab's screen script, run as the task queue runs it, on a real dictionary.
class DemoScreenTest : public CabScreenTest {
protected:
    // A file that can't be opened gives an empty string. That runs as a valid empty script, so the
    // failure shows later, when the class isn't found and nothing is drawn.
    static std::string source(const char *script) {
        std::ifstream file(source_dir() / "data" / "python" / "local" / script, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Compares each three-byte pixel with the first, so a picture of one flat colour, or of fewer
    // than two pixels, gives false.
    static bool several_colours(const std::string &pixels) {
        for (std::size_t at = 3; at < pixels.size(); at += 3) {
            if (pixels.compare(at, 3, pixels, 0, 3) != 0) {
                return true;
            }
        }
        return false;
    }

    // The script's pixels and its width x height x 3.
    std::pair<std::string, long> render(PyObject *dictionary, const std::string &class_name = "ve30screen") {
        python_interpreter::lock();
        PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        // Both scripts run in the same globals, the abstract one first, so that the second can use
        // the names it defines. A later call runs them again and replaces those names.
        for (const std::string script : {std::string("abstractscreenrenderer"), class_name}) {
            PyObject *result = PyRun_String(source((script + ".py").c_str()).c_str(), Py_file_input, globals, globals);
            EXPECT_NE(result, nullptr) << script;
            Py_XDECREF(result);
        }
        // A borrowed reference, null when the name is absent, so it isn't released below.
        PyObject *renderer_class = PyDict_GetItemString(globals, class_name.c_str());
        PyObject *renderer = renderer_class != nullptr ? PyObject_CallFunction(renderer_class, "s", "") : nullptr;
        PyObject *pixels = renderer != nullptr ? PyObject_CallMethod(renderer, "render", "O", dictionary) : nullptr;
        std::pair<std::string, long> drawn;
        if (pixels != nullptr && PyBytes_Check(pixels)) {
            // Copied by length, since pixels contain zero bytes, and before the bytes object is
            // released.
            drawn.first.assign(PyBytes_AsString(pixels), static_cast<std::size_t>(PyBytes_Size(pixels)));
            PyObject *width = PyObject_CallMethod(renderer, "get_width", nullptr);
            PyObject *height = PyObject_CallMethod(renderer, "get_height", nullptr);
            drawn.second = PyLong_AsLong(width) * PyLong_AsLong(height) * 3;
            Py_XDECREF(width);
            Py_XDECREF(height);
        }
        // Printing also clears the error, which would otherwise still be pending at the next
        // Python call.
        if (PyErr_Occurred() != nullptr) {
            PyErr_Print();
            ADD_FAILURE() << "the script raised";
        }
        Py_XDECREF(pixels);
        Py_XDECREF(renderer);
        Py_DECREF(dictionary);
        python_interpreter::unlock();
        return drawn;
    }
};

TEST_F(DemoScreenTest, TheDemoScreenDrawsTheCabsDictionary) {
    TDynamicObject *loco = three_vehicles_with_timetable();
    const auto standing = render(cab->MakeScreenDict());
    ASSERT_EQ(static_cast<long>(standing.first.size()), standing.second);
    ASSERT_GT(standing.second, 0);
    EXPECT_TRUE(several_colours(standing.first));

    // These are fields of the physics and the snapshot stays the same, so a changed picture shows
    // that MakeScreenDict reads them anew on each call.
    loco->Physics->SpeedKmh = 80.0;
    loco->Physics->MainControllerStep = 5;
    const auto running = render(cab->MakeScreenDict());
    EXPECT_NE(running.first, standing.first) << "the speed and notch are drawn";
}

TEST_F(DemoScreenTest, TheDemoCabsScreenFaceIsDrawnByItsScript) {
    namespace fs = std::filesystem;
    // The cab is loaded by a path below the test's own folder, which this fixture, unlike
    // DemoCabTest, doesn't fill with the shipped data.
    fs::copy(source_dir() / "data" / "dynamic" / "velmora" / "ve30", dir / "dynamic" / "velmora" / "ve30",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    three_vehicles_with_timetable();
    // The second pass loads over the first. Finding one screen again shows that loading replaces
    // the list instead of adding to it.
    for (const int cab_position : {1, -1}) {
        ASSERT_TRUE(cab->LoadCab(cab_position, "dynamic/velmora/ve30/ve30.mmd")) << cab_position;
        ASSERT_EQ(cab->screens.size(), 1u) << cab_position;
        const TSubModel *face = cab->vehicle->InteriorModel->FindSubModel("screen");
        ASSERT_NE(face, nullptr);
        EXPECT_GT(face->material, 0) << "the face has a material of its own";
        EXPECT_NE(face->material, cab->vehicle->InteriorModel->FindSubModel("desk")->material);
        EXPECT_EQ(cab->screens[0].renderer, "dynamic/velmora/ve30/ve30screen");
    }
    const std::string &renderer = cab->screens[0].renderer;
    // The class is named after the last part of the path: "dynamic/velmora/ve30/ve30screen" gives
    // "ve30screen". Without a slash, rfind gives npos, and npos + 1 is 0, so the whole name would
    // be used.
    const auto drawn = render(cab->MakeScreenDict(), renderer.substr(renderer.rfind('/') + 1));
    ASSERT_GT(drawn.second, 0);
    EXPECT_EQ(static_cast<long>(drawn.first.size()), drawn.second);
    EXPECT_TRUE(several_colours(drawn.first));
}

} // namespace
} // namespace vk38::test
