// Cost of the cab's screen dictionary for the demo locomotive with two wagons
// and a timetable of five stations, as a ratio to building a dictionary of the
// same keys and values from constants in the same run: what gathering
// the cab's state adds to the Python objects every screen needs anyway.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "bench/bench_timing.h"
#include "bench/demo_folder.h"
#include "cab/driver_cab.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

namespace {

// The main thread's state while the interpreter is released. lock() and unlock() must alternate on
// this one thread: a second lock() in a row would wait for itself.
PyThreadState *main_state = nullptr;

void lock() {
    PyEval_RestoreThread(main_state);
}

void unlock() {
    main_state = PyEval_SaveThread();
}

// Type serves both as the folder under velmora/ and as the definition's name. A result of 0.0 from
// LoadDefinition counts as failure and becomes a null pointer, which ready() checks.
std::unique_ptr<TDynamicObject> demo(const std::string &name, const std::string &type, const std::string &driver) {
    auto vehicle = std::make_unique<TDynamicObject>();
    if (vehicle->LoadDefinition(name, "velmora/" + type, "none", type, nullptr, 0.0, driver, 0.0, "", 0.0f, "", false,
                                "") == 0.0) {
        return nullptr;
    }
    return vehicle;
}

struct demo_cab {
    std::unique_ptr<TDynamicObject> loco = demo("ve30-424", "ve30", "headdriver");
    std::unique_ptr<TDynamicObject> first = demo("gk27-101", "gk27", "nobody");
    std::unique_ptr<TDynamicObject> second = demo("gk27-102", "gk27", "nobody");
    // Declared after the vehicles, so it is destroyed before the ones it is bound to.
    TDriverCab cab;

    // Call once, before the cab is used. It fails if a vehicle did not load or the locomotive has
    // no driver, since the timetable is filled in through that driver.
    bool ready() {
        if (!loco || !first || !second || !loco->Driver) {
            return false;
        }
        loco->CoupleTo(first.get(), coupling::mechanical | coupling::brake_pipe);
        first->CoupleTo(second.get(), coupling::mechanical | coupling::brake_pipe);
        TTimetable &timetable = *loco->Driver->Timetable;
        timetable.Name = "vk38-424";
        timetable.StationTotal = 5;
        // Stations take rows 1 to 5; row 0 is left alone. Station 3 is at 13.5 km, with arrival at
        // 8:30 and departure at 8:31.
        for (int n = 1; n <= 5; ++n) {
            TimetableRow &row = timetable.Rows[static_cast<std::size_t>(n)];
            row.Station = "Velmora " + std::to_string(n);
            row.Remark = "ph";
            row.Kilometre = 4.5 * n;
            row.SpeedLimit = 80.0;
            row.ArrivalHour = row.DepartureHour = 8;
            row.ArrivalMinute = 10 * n;
            row.DepartureMinute = 10 * n + 1;
        }
        cab.BindVehicle(loco.get());
        // The consist is filled in by hand, in the order of coupling, with all three vehicles in
        // unit 1.
        const TDynamicObject *vehicles[] = {loco.get(), first.get(), second.get()};
        cab.consist.vehicleCount = 3;
        cab.consist.unitCount = 1;
        for (int i = 0; i < 3; ++i) {
            cab_vehicle_entry &entry = cab.consist.vehicles[static_cast<std::size_t>(i)];
            entry.name = vehicles[i]->Name;
            entry.unit = 1;
            // The last character of the definition's name, which therefore must not be empty.
            entry.typeLetter = vehicles[i]->Physics->DefinitionName.back();
        }
        return true;
    }
};

// The keys of one real dictionary with its values, kept as constants.
struct constant_entry {
    std::string key;
    char kind = 's'; // b, i, f or s
    long integer = 0;
    double number = 0.0;
    std::string text;
};

// The interpreter must be locked. PyDict_Next lends its keys and values without passing on a
// reference, so everything is copied and nothing is released here.
std::vector<constant_entry> constants_of(PyObject *dictionary) {
    std::vector<constant_entry> entries;
    Py_ssize_t at = 0;
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    while (PyDict_Next(dictionary, &at, &key, &value) != 0) {
        constant_entry entry;
        entry.key = PyUnicode_AsUTF8(key);
        // Tested before the integers, because Python's bool is a subclass of int and True would
        // pass PyLong_Check too.
        if (PyBool_Check(value)) {
            entry.kind = 'b';
            entry.integer = value == Py_True ? 1 : 0;
        } else if (PyLong_Check(value)) {
            entry.kind = 'i';
            entry.integer = PyLong_AsLong(value);
        } else if (PyFloat_Check(value)) {
            entry.kind = 'f';
            entry.number = PyFloat_AsDouble(value);
        } else {
            // Whatever is left is taken as text, so the dictionary may hold only bools, ints,
            // floats and strings.
            entry.text = PyUnicode_AsUTF8(value);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Needs the interpreter locked and returns a new reference, which the caller must release.
PyObject *constant_dictionary(const std::vector<constant_entry> &entries) {
    PyObject *dictionary = PyDict_New();
    for (const constant_entry &entry : entries) {
        PyObject *value = entry.kind == 'b'   ? PyBool_FromLong(entry.integer)
                          : entry.kind == 'i' ? PyLong_FromLong(entry.integer)
                          : entry.kind == 'f' ? PyFloat_FromDouble(entry.number)
                                              : PyUnicode_FromStringAndSize(entry.text.data(),
                                                                            static_cast<Py_ssize_t>(entry.text.size()));
        PyDict_SetItemString(dictionary, entry.key.c_str(), value);
        // PyDict_SetItemString takes its own reference, so this one has to be dropped, or one
        // object per key would leak in every iteration.
        Py_DECREF(value);
    }
    return dictionary;
}

void BM_make_screen_dict(benchmark::State &state, demo_cab *cab) {
    for (auto _ : state) {
        // Called with the interpreter released, unlike constant_dictionary. The lock is taken here
        // only to drop the result, which Py_XDECREF allows to be null.
        PyObject *dictionary = cab->cab.MakeScreenDict();
        lock();
        Py_XDECREF(dictionary);
        unlock();
    }
}

void BM_constant_dict(benchmark::State &state, const std::vector<constant_entry> *constants) {
    for (auto _ : state) {
        // Locking, building and dropping are all timed, so that the baseline also bears the cost
        // of taking the interpreter.
        lock();
        PyObject *dictionary = constant_dictionary(*constants);
        Py_DECREF(dictionary);
        unlock();
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const vk38::bench::demo_folder folder;
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // Leaves Ctrl+C to the program instead of Python's own handler.
    config.install_signal_handlers = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        std::fprintf(stderr, "no Python interpreter\n");
        return 1;
    }
    // Initialisation leaves this thread holding the interpreter. Saving the state releases it and
    // gives the first lock() something to restore.
    main_state = PyEval_SaveThread();
    // Set before the cab is made, so that cab code can take and release the interpreter through
    // the same pair.
    TDriverCab::python_link = {lock, unlock};

    std::vector<constant_entry> constants;
    {
        demo_cab cab;
        if (!cab.ready()) {
            std::fprintf(stderr, "the demo vehicles did not load\n");
            return 1;
        }
        PyObject *dictionary = cab.cab.MakeScreenDict();
        lock();
        // Copying a real dictionary gives both benchmarks the same keys, value kinds and text
        // lengths.
        constants = constants_of(dictionary);
        Py_XDECREF(dictionary);
        unlock();

        // The benchmarks keep the addresses of cab and constants, so both must live until
        // RunSpecifiedBenchmarks returns.
        benchmark::RegisterBenchmark("make_screen_dict", BM_make_screen_dict, &cab)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("constant_dict", BM_constant_dict, &constants)->Unit(benchmark::kMicrosecond);
        vk38::bench::time_reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        // The names must match those registered above. If the two take 30 us and 20 us, the ratio
        // is 1.50: gathering the state adds half as much again.
        const double made_s = reporter.seconds["make_screen_dict"];
        const double constant_s = reporter.seconds["constant_dict"];
        std::printf("screen dictionary of %zu keys: MakeScreenDict %.1f us, same keys from constants %.1f us, "
                    "ratio %.2f\n",
                    constants.size(), made_s * 1e6, constant_s * 1e6, constant_s > 0.0 ? made_s / constant_s : 0.0);
        cab.cab.BindVehicle(nullptr);
    }
    // The cab and its vehicles are gone by now, so the link can be cleared. Py_FinalizeEx then
    // needs the interpreter held by this thread, hence the lock() without an unlock().
    TDriverCab::python_link = {};
    lock();
    Py_FinalizeEx();
    return 0;
}
