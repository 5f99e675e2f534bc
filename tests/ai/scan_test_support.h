#pragma once

#include "ai/auto_driver.h"
#include "events/memcell_events.h"
#include "events/memcell_registry.h"
#include "tests/vehicle/vehicle_network_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {

// A "putvalues" event holding a driver command, as the scenario reader makes
// it: passive when the command is one that drivers read on the track ahead.
inline std::unique_ptr<putvalues_event> command_event(const std::string &name, std::string command, double value1,
                                                      double value2, const glm::dvec3 &location = glm::dvec3(0.0)) {
    auto event = std::make_unique<putvalues_event>();
    event->name = name;
    event->input_command = classify_putvalues_command(command);
    event->input_text = command;
    event->input_value1 = value1;
    event->input_value2 = value2;
    event->input_location = location;
    event->input_flags = input_event::text_given | input_event::value1_given | input_event::value2_given;
    event->passive = event->input_command != command_codes::other;
    return event;
}

// What a test states of one scan row; the distance within a metre (event
// points are found in steps of about a metre).
struct expected_row {
    std::string name;
    std::uint32_t flags;
    double distance;
    double speed;
};

inline void expect_rows(const TAutoDriver &driver, const std::vector<expected_row> &expected) {
    ASSERT_EQ(driver.ScanTable.size(), expected.size()) << [&] {
        std::string all;
        for (unsigned i = 0; i < driver.ScanTable.size(); ++i) {
            all += driver.ScanTableEntryText(i) + " (flags " + std::to_string(driver.ScanTable[i].Flags) + ")\n";
        }
        return all;
    }();
    EXPECT_EQ(driver.ScanLastIndex, static_cast<int>(expected.size()) - 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TScanPoint &row = driver.ScanTable[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + expected[i].name);
        EXPECT_EQ(row.Name(), expected[i].name);
        EXPECT_EQ(row.Flags, expected[i].flags);
        EXPECT_NEAR(row.Distance, expected[i].distance, 1.0);
        EXPECT_DOUBLE_EQ(row.Speed, expected[i].speed);
    }
}

// Tracks, events and a driven vehicle on a network built in code.
class ScanNetworkTest : public VehicleNetworkTest {
protected:
    void SetUp() override {
        VehicleNetworkTest::SetUp();
        Global.debug_log = 0x8; // the scan table's lines, in the log ring only
    }
    void TearDown() override {
        memcell_registry.clear();
        VehicleNetworkTest::TearDown();
    }

    TTrack *limited(TTrack *track, double limit) {
        track->TrackVelocity = limit;
        return track;
    }

    // A command event at the location on the track's driver list for a route
    // along the track ("event2") or against it ("event1").
    basic_event *command_on(TTrack *track, bool along, const std::string &name, const std::string &command,
                            double value1, double value2, const glm::dvec3 &location) {
        auto made = command_event(name, command, value1, value2, location);
        basic_event *raw = made.get();
        Events.add_event(std::move(made));
        (along ? track->Events2 : track->Events1).push_back({name, raw});
        track->HasEvents = true;
        return raw;
    }

    // A driver for the vehicle alone, its consist that long, under the order,
    // heading out of the vehicle's coupler 0.
    TAutoDriver &driver_for(TDynamicObject &vehicle, double consist_length = 10.0,
                            unsigned order = order_code::obey_train) {
        TAutoDriver &driver = drive(vehicle, 1);
        driver.ConsistLength = consist_length;
        driver.Orders[driver.OrderCursor] = order;
        return driver;
    }
};

} // namespace vk38::test
