/*
 * Builds the Python dictionary that the cab's screen scripts read, from the state of the vehicles,
 * the train, the driver and the clock. MakeScreenDict takes the Python lock, creates the
 * dictionary and passes one dictionary_builder through the four put_ functions, whose sequence
 * fixes the key order. Numbered key names come from a table made on first use; the other keys are
 * literals. The builder remembers the first failure and turns later calls into no-ops, so the put_
 * functions need no error checks and the result is either complete or null.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "cab/driver_cab.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/transliteration.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/driver_handle.h"
#include "physics/pressure_units.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

// The dictionary is the whole contract with the screen scripts: its keys, their
// order and their types stay as they are. Pressures are published in MPa, the
// physics keeps bar.

cab_python_link TDriverCab::python_link;

namespace {

// Compared after the conversion from bar, so the limit is 2 bar; exactly 2 bar does not yet count
// as applied.
constexpr double dir_brake_handle_mpa = 0.2;
constexpr float dir_brake_force = 0.01f;
constexpr double indir_brake_demand_mpa = 0.2;
constexpr int station_key_count = 8;

// Truncated toward zero and held in the int range; NaN gives 0.
int truncated(double value) {
    // Must come before the clamp: a NaN passes through std::clamp unchanged, and converting it to
    // int is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Both int limits are exact as doubles, so the clamped value always fits. For example 59.97
    // gives 59, -3.7 gives -3 and 1e12 gives the largest int.
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Every key whose name carries a number, made once: the dictionary is built
// several times a second and its names never change.
struct screen_key_names {
    std::array<std::string, 10> train;
    // Slots 0 to 9 name the numeric values of a unit, slots 10 to 19 its remaining values.
    // put_consist_keys addresses them by index, so both places have to change together.
    std::array<std::array<std::string, 20>, cab_consist_snapshot::max_units> units;
    std::array<std::array<std::string, 3>, cab_consist_snapshot::max_vehicles> pressures;
    std::array<std::array<std::string, 7>, cab_consist_snapshot::max_vehicles> vehicles;
    std::array<std::array<std::string, station_key_count>, TTimetable::station_capacity> stations;
};

// Array indexes start at 0 but the published numbers start at 1: units[0] holds "eimp_c1_fr",
// stations[0] holds "train_station1_name".
screen_key_names make_key_names() {
    screen_key_names names;
    constexpr std::array<const char *, 10> train{"fd", "fdt", "fdb", "pd", "pdt", "pdb", "itothv", "1", "2", "3"};
    for (std::size_t i = 0; i < train.size(); ++i) {
        names.train[i] = std::string("eimp_t_") + train[i];
    }
    constexpr std::array<const char *, 10> unit_values{"fr", "frt", "frb", "pr",  "prt",
                                                       "prb", "im",  "vm",  "ihv", "uhv"};
    for (std::size_t n = 0; n < names.units.size(); ++n) {
        const std::string c = "eimp_c" + std::to_string(n + 1);
        const std::string u = "eimp_u" + std::to_string(n + 1);
        auto &keys = names.units[n];
        for (std::size_t i = 0; i < unit_values.size(); ++i) {
            keys[i] = c + "_" + unit_values[i];
        }
        // From here the prefixes alternate between eimp_c and eimp_u within one unit. The slot
        // number, not the prefix, ties a name to its value.
        keys[10] = c + "_ms";
        keys[11] = c + "_cv";
        keys[12] = u + "_pf";
        keys[13] = u + "_pr";
        keys[14] = c + "_fuse";
        keys[15] = c + "_batt";
        keys[16] = c + "_conv";
        keys[17] = u + "_comp_a";
        keys[18] = u + "_comp_w";
        keys[19] = c + "_heat";
    }
    for (std::size_t n = 0; n < names.pressures.size(); ++n) {
        const std::string number = std::to_string(n + 1);
        names.pressures[n] = {"eimp_pn" + number + "_bc", "eimp_pn" + number + "_bp", "eimp_pn" + number + "_sp"};
        names.vehicles[n] = {"doors_" + number, "doors_r_" + number, "doors_l_" + number, "doors_no_" + number,
                             "code_" + number,  "car_name" + number, "slip_" + number};
    }
    constexpr std::array<const char *, station_key_count> station_values{"name", "fclt", "lctn", "vmax",
                                                                         "ah",   "am",   "dh",   "dm"};
    for (std::size_t n = 0; n < names.stations.size(); ++n) {
        const std::string prefix = "train_station" + std::to_string(n + 1) + "_";
        for (std::size_t i = 0; i < station_values.size(); ++i) {
            names.stations[n][i] = prefix + station_values[i];
        }
    }
    return names;
}

const screen_key_names &key_names() {
    // Initialised once, even with several threads calling, and kept until the program ends. The
    // builder relies on that lifetime, because it stores a bare pointer to the text of a failed
    // key.
    static const screen_key_names names = make_key_names();
    return names;
}

// Sets keys in order; the first value that cannot be made or inserted stops
// the rest, and its key is kept for the log line. Every value's own reference
// is released once the dictionary holds it.
class dictionary_builder {
public:
    // The dictionary is borrowed: the builder neither adds nor drops a reference to it, so
    // MakeScreenDict stays responsible for releasing it.
    explicit dictionary_builder(PyObject *dictionary) : dictionary_(dictionary) {}

    // Takes over the caller's reference to the value in every case, including failure. The key is
    // not copied, so its text has to outlive the builder; literals and the key table do.
    void put(const char *key, PyObject *value) {
        // The order of the tests matters: after a failure the dictionary is not touched again, and
        // a null value is caught before it reaches PyDict_SetItemString.
        if (failed_key_ == nullptr && (value == nullptr || PyDict_SetItemString(dictionary_, key, value) != 0)) {
            failed_key_ = key;
        }
        // PyDict_SetItemString adds its own reference, so without this release every value would
        // leak on each update. The X form accepts the null of a value that could not be made.
        Py_XDECREF(value);
    }
    void put(const std::string &key, PyObject *value) { put(key.c_str(), value); }

    template <typename Key> void flag(const Key &key, bool value) {
        // Checked before the value is made, so no further Python object is created while the
        // exception of the first failure is still pending.
        if (ok()) {
            put(key, PyBool_FromLong(value ? 1 : 0));
        }
    }
    template <typename Key> void integer(const Key &key, long value) {
        if (ok()) {
            put(key, PyLong_FromLong(value));
        }
    }
    template <typename Key> void number(const Key &key, double value) {
        if (ok()) {
            put(key, PyFloat_FromDouble(value));
        }
    }
    // Data text is code page 1250; plain ASCII is already UTF-8.
    template <typename Key> void text(const Key &key, const std::string &value) {
        if (!ok()) {
            return;
        }
        // One byte of 0x80 or above sends the whole string through the conversion. The cast is
        // needed because a signed char would make such bytes negative, and they would pass as
        // ASCII.
        const bool ascii = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            // The length is passed explicitly, so the text does not end at an embedded zero byte.
            // Bytes that are not valid UTF-8 give null, which put records as a failure of this
            // key.
            put(key, PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
        } else {
            const std::string utf8 = cp1250_to_utf8(value);
            put(key, PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
        }
    }

    bool ok() const { return failed_key_ == nullptr; }
    const char *failed_key() const { return failed_key_; }

private:
    PyObject *dictionary_;
    const char *failed_key_ = nullptr;
};

// Only the two blending valves themselves; a class derived from them blends
// differently.
bool blends_brakes(TBrake *valve) {
    if (valve == nullptr) {
        return false;
    }
    // typeid on the dereferenced pointer yields the object's dynamic type and matches it exactly,
    // where a dynamic_cast would also accept derived classes.
    const std::type_info &type = typeid(*valve);
    // The demand is asked for only after the type matches, and has to exceed 0.2 MPa, that is 2
    // bar.
    return (type == typeid(TLSt) || type == typeid(TEStED)) &&
           valve->BlendingDemand() * bar_to_mpa > indir_brake_demand_mpa;
}

// Dereferences cab.vehicle, cab.occupied and cab.controlled without a check; MakeScreenDict tests
// all three first. Values come from either the occupied or the controlled vehicle, and the two can
// differ, so the source of each key matters.
void put_fixed_keys(dictionary_builder &d, const TDriverCab &cab) {
    const TVehiclePhysics &occupied = *cab.occupied;
    TVehiclePhysics &controlled = *cab.controlled;
    d.text("name", cab.vehicle->Name);
    d.integer("cab", occupied.OccupiedCab);
    d.flag("battery", controlled.BatteryOn);
    d.flag("linebreaker", controlled.MainSwitchClosed);
    d.flag("converter", occupied.ConverterRunning);
    d.flag("converter_overload", occupied.ConverterOverload);
    d.flag("compress", occupied.CompressorRunning);
    d.integer("direction", occupied.ReverserPosition);
    d.integer("mainctrl_pos", occupied.MainControllerStep);
    d.integer("main_ctrl_actual_pos", occupied.ResistorStep);
    d.integer("scndctrl_pos", occupied.SecondControllerStep);
    d.integer("scnd_ctrl_actual_pos", occupied.ShuntStep);
    d.flag("manual_brake", occupied.ManualBrakeStep > 0);
    // A vehicle without a local handle counts as not applied here; the flag below can still be set
    // by the train's force.
    const bool local_handle_applied = controlled.LocalHandle != nullptr &&
                                      controlled.LocalHandle->StatePressure() * bar_to_mpa > dir_brake_handle_mpa;
    // Entry 2 of the train values is the one published as "eimp_t_fdb". Either condition alone
    // sets the flag.
    d.flag("dir_brake", local_handle_applied || cab.consist.train[2] > dir_brake_force);
    d.flag("indir_brake", blends_brakes(controlled.Brake.get()));
    d.integer("brake_delay_flag", controlled.BrakeDelayMode);
    d.integer("brake_op_mode_flag", controlled.BrakeOpMode);
    d.flag("ca", (occupied.SecurityState & 2) != 0);
    d.flag("shp", (occupied.SecurityState & 4) != 0);
    d.number("pantpress", std::abs(controlled.PantPressure * bar_to_mpa));
    d.flag("universal3", cab.instrumentLightOn);
    d.integer("radio_channel", cab.radioChannel);
    // The sign is dropped, so a script sees the same speed both ways.
    d.number("velocity", std::abs(occupied.SpeedKmh));
    d.number("tractionforce", std::abs(occupied.TractionForce));
    d.flag("slipping_wheels", occupied.WheelSlip);
    d.flag("sanding", occupied.SandingOn);
    d.number("traction_voltage", std::abs(occupied.RunningSupply.Voltage));
    d.number("voltage", std::abs(occupied.MotorSupplyVoltage));
    d.number("im", std::abs(occupied.MotorCurrent));
    d.flag("fuse", occupied.OverloadRelayTripped());
    d.flag("epfuse", occupied.EPBrakeControl);
}

// Writes every slot of the snapshot, used or not, so these keys exist whatever the train's length;
// car_no and power_no carry the real counts.
void put_consist_keys(dictionary_builder &d, const cab_consist_snapshot &consist) {
    const screen_key_names &names = key_names();
    for (std::size_t i = 0; i < consist.train.size(); ++i) {
        d.number(names.train[i], consist.train[i]);
    }
    for (std::size_t n = 0; n < consist.units.size(); ++n) {
        const cab_unit_entry &unit = consist.units[n];
        const auto &keys = names.units[n];
        // The snapshot may hold at most ten values per unit: an eleventh would take the name in
        // slot 10, which belongs to the "_ms" flag.
        for (std::size_t i = 0; i < unit.values.size(); ++i) {
            d.number(keys[i], unit.values[i]);
        }
        d.flag(keys[10], unit.ms);
        d.number(keys[11], unit.cv);
        d.flag(keys[12], unit.pf);
        d.flag(keys[13], unit.pr);
        d.flag(keys[14], unit.fuse);
        d.flag(keys[15], unit.batt);
        d.flag(keys[16], unit.conv);
        d.flag(keys[17], unit.comp_a);
        d.flag(keys[18], unit.comp_w);
        d.flag(keys[19], unit.heat);
    }
    // Kept apart from the later loop over the same vehicles because the three counts go in
    // between, and a Python dictionary keeps insertion order.
    for (std::size_t n = 0; n < consist.vehicles.size(); ++n) {
        for (std::size_t i = 0; i < 3; ++i) {
            d.number(names.pressures[n][i], consist.vehicles[n].pressures[i]);
        }
    }
    d.integer("car_no", consist.vehicleCount);
    d.integer("power_no", consist.unitCount);
    d.integer("unit_no", consist.unitNumber);
    // The clamp keeps a count outside the array's range from marking slots wrongly; "car_no" above
    // still publishes the raw count.
    const int occupied_entries = std::clamp(consist.vehicleCount, 0, cab_consist_snapshot::max_vehicles);
    std::string code;
    for (std::size_t n = 0; n < consist.vehicles.size(); ++n) {
        const cab_vehicle_entry &entry = consist.vehicles[n];
        const auto &keys = names.vehicles[n];
        d.flag(keys[0], entry.anyDoorOpen);
        d.flag(keys[1], entry.rightDoorsOpen);
        d.flag(keys[2], entry.leftDoorsOpen);
        d.integer(keys[3], entry.doorCount);
        code.clear();
        // An entry of unit 2 with letter 'a' gives "2a", without a letter just "2"; slots past the
        // last vehicle give "0".
        if (static_cast<int>(n) < occupied_entries) {
            code += std::to_string(entry.unit);
            if (entry.typeLetter != 0) {
                code += entry.typeLetter;
            }
        } else {
            code += '0';
        }
        d.text(keys[4], code);
        d.text(keys[5], entry.name);
        d.flag(keys[6], entry.wheelSlip);
    }
}

void put_station_keys(dictionary_builder &d, const TTimetable &timetable, int count) {
    const screen_key_names &names = key_names();
    // Rows are counted from 1 and the key table from 0. The count may not exceed
    // TTimetable::station_capacity, the size of that table, which put_driving_keys ensures.
    for (int n = 1; n <= count; ++n) {
        const TimetableRow &row = timetable.RowAt(n);
        const auto &keys = names.stations[static_cast<std::size_t>(n - 1)];
        d.text(keys[0], transliterate_cp1250(row.Station, false));
        d.text(keys[1], transliterate_cp1250(row.Remark, false));
        d.number(keys[2], std::abs(row.Kilometre));
        d.integer(keys[3], truncated(row.SpeedLimit));
        d.integer(keys[4], row.ArrivalHour);
        d.integer(keys[5], row.ArrivalMinute);
        d.integer(keys[6], row.DepartureHour);
        d.integer(keys[7], row.DepartureMinute);
    }
}

// Speeds and distances of the driver; a vehicle bound without one shows zeros
// and no timetable, so the key set stays the same.
void put_driving_keys(dictionary_builder &d, const TAutoDriver *driver) {
    // Takes a pointer to a member, so the null check and the absolute value are written once for
    // all seven keys.
    const auto speed = [driver](double TAutoDriver::*field) {
        return driver != nullptr ? std::abs(driver->*field) : 0.0;
    };
    d.number("velocity_desired", speed(&TAutoDriver::SpeedTarget));
    d.number("velroad", speed(&TAutoDriver::RoadSpeedLimit));
    d.number("vellimitlast", speed(&TAutoDriver::SectionSpeedLimit));
    d.number("velsignallast", speed(&TAutoDriver::SignalSpeedLimit));
    d.number("velsignalnext", speed(&TAutoDriver::NextSignalSpeed));
    d.number("velnext", speed(&TAutoDriver::NextSpeed));
    d.number("actualproximitydist", speed(&TAutoDriver::DistanceToNextSpeed));
    const TTimetable *timetable = driver != nullptr ? driver->GetTimetable() : nullptr;
    // The table holds at most its capacity of stations whatever the count says.
    const int stations =
        timetable != nullptr ? std::clamp(driver->TimetableStationCount(), 0, TTimetable::station_capacity) : 0;
    d.text("trainnumber", timetable != nullptr ? driver->TimetableName() : std::string());
    d.integer("train_stationindex", timetable != nullptr ? driver->TimetableStationIndex() : 0);
    d.integer("train_stationcount", stations);
    // Only stations 1 to the published count get keys, so a script has to read
    // "train_stationcount" before it asks for a station.
    if (timetable != nullptr) {
        put_station_keys(d, *timetable, stations);
    }
}

void put_time_keys(dictionary_builder &d) {
    const simulation_clock &clock = simulation::Time;
    d.integer("hours", clock.data.hour);
    d.integer("minutes", clock.data.minute);
    // Cutting the fraction keeps 59.97 at 59, where rounding would show 60.
    d.integer("seconds", truncated(clock.seconds_with_fraction()));
    d.integer("air_temperature", truncated(Global.air_temperature_c));
}

} // namespace

// Returns a new reference that the caller owns and must release while holding the Python lock, or
// null when there is no link, no usable vehicle or a failed key.
PyObject *TDriverCab::MakeScreenDict() {
    // Without the link no interpreter runs that could hold the objects.
    if (python_link.lock_python == nullptr || python_link.unlock_python == nullptr) {
        return nullptr;
    }
    // Everything that touches a Python object below happens under this lock, and both ways out
    // have to unlock it.
    python_link.lock_python();
    PyObject *dictionary = nullptr;
    if (vehicle != nullptr && vehicle->Physics && occupied != nullptr && controlled != nullptr) {
        dictionary = PyDict_New();
    }
    if (dictionary == nullptr) {
        // Clears the error of a failed PyDict_New; left pending, it would surface in unrelated
        // Python code. It does nothing when no error is set.
        PyErr_Clear();
        python_link.unlock_python();
        return nullptr;
    }
    dictionary_builder builder(dictionary);
    put_fixed_keys(builder, *this);
    put_consist_keys(builder, consist);
    put_driving_keys(builder, vehicle->Driver.get());
    put_time_keys(builder);
    std::string failed;
    if (!builder.ok()) {
        failed = builder.failed_key();
        // Frees the half-filled dictionary along with the values it already holds, so no script
        // sees a partial set of keys.
        Py_DECREF(dictionary);
        dictionary = nullptr;
        PyErr_Clear();
    }
    python_link.unlock_python();
    // The key was copied into a string, so the log is written after the unlock and does not hold
    // up other Python threads.
    if (!failed.empty()) {
        write_error_log("Python Screen: the screen dictionary of " + vehicle->Name + " failed at key \"" + failed +
                        "\"; the screens skip this update");
    }
    return dictionary;
}
