#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk38::test {

// Default settings, an empty log and a scratch directory for every test.
class AiTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 0;
        reset_log_state();
    }
    void TearDown() override {
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    static std::vector<std::string> log_lines() {
        const auto lines = recent_log_lines();
        return {lines.begin(), lines.end()};
    }
    // The lines logged from the first one that starts with the text on.
    static std::vector<std::string> log_from(const std::string &start) {
        std::vector<std::string> lines = log_lines();
        for (auto line = lines.begin(); line != lines.end(); ++line) {
            if (line->starts_with(start)) {
                return {line, lines.end()};
            }
        }
        return {};
    }
    static bool logged(const std::string &fragment) {
        for (const std::string &line : log_lines()) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// One station of a drawn timetable, as its three lines. Empty texts leave a
// cell blank; a speed of "_" draws the empty speed cell "|_____|".
struct drawn_station {
    std::string km;
    std::string speed;
    std::string name;
    std::string arrival;
    std::string remark;
    std::string departure;
};

inline std::string station_lines(const drawn_station &s, bool last) {
    const auto cell = [](const std::string &speed) { return speed == "_" ? std::string("|_____|") : "| " + speed + " |"; };
    std::string text = "[ " + s.km + " " + cell(s.speed) + " " + s.name + " 1 " + s.arrival + " | ]\n";
    text += "[ |_____| " + s.remark + " 2 " + (s.departure.empty() ? std::string("|") : s.departure) + " | ]\n";
    text += last ? "[______|_____|______________|____]\n" : "[ |_____| | ]\n";
    return text;
}

// A whole timetable file: the header with the train name and relation, then the stations.
inline std::string drawn_timetable(const std::string &train, const std::string &from, const std::string &to,
                                   const std::vector<drawn_station> &stations) {
    std::string text = "_____________________________________________\n";
    text += "[ Rodzaj | " + train + " ]\n";
    text += "[________|__________________________________]\n";
    text += "[ | " + from + " ]\n";
    text += "[ Relacja | " + to + " ]\n";
    text += "[ Wymagany | 40% ]\n";
    text += "[ Seria | gk27 600 ]\n";
    text += "[______________|_____|_________________|____]\n";
    for (std::size_t i = 0; i < stations.size(); ++i) {
        text += station_lines(stations[i], i + 1 == stations.size());
    }
    return text;
}

} // namespace vk38::test
