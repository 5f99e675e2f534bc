#pragma once

#include "audio/audio_engine.h"
#include "cab/driver_cab.h"
#include "foundation/log.h"
#include "physics/vehicle_physics.h"
#include "tests/audio/audio_test_support.h"
#include "tests/vehicle/vehicle_run_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk38::test {

// Lines of the recent log that hold the text.
inline int log_lines_with(std::string_view text) {
    int count = 0;
    for (const std::string &line : recent_log_lines()) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Vehicles for a cab to drive, set up from definition files on one straight
// track t1 (0..2000 along z) facing +z: the demo locomotive with its wagons,
// and units of the test multiple unit VE38 ("ezt"): the unpowered driving
// trailer ve38b and the powered car ve38a, joined for good (0x80) over the
// trailer's coupler 1 and the powered car's coupler 0. Their files are
// tests/cab/data/*.fiz, copied to "dynamic/test/<type>/".
class CabVehicleTest : public VehicleRunTest {
protected:
    static constexpr int unit_coupling =
        coupling::mechanical | coupling::brake_pipe | coupling::control | coupling::permanent;
    static constexpr int control_coupling = coupling::mechanical | coupling::brake_pipe | coupling::control;

    struct unit {
        TDynamicObject *trailer = nullptr;
        TDynamicObject *powered = nullptr;
    };

    void SetUp() override {
        VehicleRunTest::SetUp();
        namespace fs = std::filesystem;
        for (const char *type : {"ve38a", "ve38b"}) {
            const fs::path to = dir / "dynamic" / "test" / type;
            fs::create_directories(to);
            fs::copy_file(source_dir() / "tests" / "cab" / "data" / (std::string(type) + ".fiz"),
                          to / (std::string(type) + ".fiz"));
        }
        t1 = straight("t1", {0, 0, 0}, {0, 0, 2000});
        track_registry.first_init();
    }
    void TearDown() override {
        release_driven_cab();
        cab.reset();
        VehicleRunTest::TearDown();
    }

    // A vehicle of a test type whose leading end stands at distance on t1.
    TDynamicObject *load_test(const std::string &name, const std::string &type, double distance,
                              const std::string &driver = "nobody", bool reversed = false) {
        auto vehicle = std::make_unique<TDynamicObject>();
        const double length = vehicle->LoadDefinition(name, "test/" + type, "none", type, t1, distance, driver, 0.0,
                                                      "", 0.0f, "", reversed, "");
        EXPECT_GT(length, 0.0) << name;
        if (length == 0.0) {
            return nullptr;
        }
        TDynamicObject *raw = vehicle.get();
        registry.add(std::move(vehicle), name);
        return raw;
    }

    // The demo locomotive "ve30-424" (with a driver) at distance, then wagons
    // "gk27-101", ... behind it, coupled mechanically with brake pipes.
    std::vector<TDynamicObject *> demo_train(double distance, int wagons) {
        std::vector<TDynamicObject *> train;
        TDynamicObject *loco = load("ve30-424", "ve30", t1, distance, "headdriver");
        EXPECT_NE(loco, nullptr);
        train.push_back(loco);
        double offset = distance - loco->Physics->L;
        for (int i = 0; i < wagons; ++i) {
            TDynamicObject *wagon = load("gk27-10" + std::to_string(i + 1), "gk27", t1, offset);
            EXPECT_NE(wagon, nullptr);
            offset -= wagon->Physics->L;
            train.back()->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe);
            train.push_back(wagon);
        }
        return train;
    }

    // One unit from distance backward: trailer first, facing +z; reversed, the
    // powered car first and both cars turned, so that its powered car leads.
    unit ezt_unit(const std::string &number, double distance, bool reversed = false,
                  const std::string &driver = "headdriver") {
        unit made;
        if (!reversed) {
            made.trailer = load_test("ve38b-" + number, "ve38b", distance, driver);
            made.powered = load_test("ve38a-" + number, "ve38a", distance - made.trailer->Physics->L);
            made.trailer->CoupleTo(made.powered, unit_coupling);
        } else {
            made.powered = load_test("ve38a-" + number, "ve38a", distance, "nobody", true);
            made.trailer =
                load_test("ve38b-" + number, "ve38b", distance - made.powered->Physics->L, driver, true);
            made.powered->CoupleTo(made.trailer, unit_coupling);
        }
        return made;
    }

    // Two units over a control coupling of their powered cars:
    // ve38b-1 ve38a-1 = ve38a-2 ve38b-2.
    std::array<unit, 2> two_units(double distance) {
        const unit first = ezt_unit("1", distance);
        const unit second = ezt_unit("2", distance - first.trailer->Physics->L - first.powered->Physics->L, true,
                                     "nobody");
        first.powered->CoupleTo(second.powered, control_coupling);
        return {first, second};
    }

    TTrack *t1 = nullptr;
    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
};

// With the demo locomotive's whole folder (appearance, models, sounds), so
// that its cab loads from the shipped data, and sounds on a loopback device.
class DemoCabTest : public CabVehicleTest {
protected:
    void SetUp() override {
        CabVehicleTest::SetUp();
        AudioEngine = audio_engine(audio_engine::loopback_device{loopback_rate_hz});
        ASSERT_TRUE(AudioEngine.ensure_device());
        namespace fs = std::filesystem;
        folder = dir / "dynamic" / "velmora" / "ve30";
        fs::copy(source_dir() / "data" / "dynamic" / "velmora" / "ve30", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        CabVehicleTest::TearDown();
        AudioEngine = audio_engine{};
    }

    std::filesystem::path folder;
};

} // namespace vk38::test
