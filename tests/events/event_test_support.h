#pragma once

#include "ai/auto_driver.h"
#include "events/basic_event.h"
#include "events/event_reader.h"
#include "events/event_scheduler.h"
#include "events/event_targets.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "scene/scratch_data.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {

// One launch as a recording event saw it.
struct launch_record {
    std::string name;
    int tag;
    TDynamicObject *activator;
    double time_s;
    bool operator==(const launch_record &) const = default;
};

inline std::vector<launch_record> Launches;

// A kind that records its launches (with a tag telling same-name events apart)
// and its bindings; it can queue itself again while it runs.
class recording_event : public basic_event {
public:
    recording_event(std::string event_name, int event_tag, bool immediate = false)
        : tag(event_tag), immediate_(immediate) {
        name = std::move(event_name);
    }
    void bind_targets() override { ++binds; }
    bool runs_immediately() const override { return immediate_; }
    std::string kind_name() const override { return "recording"; }

    int tag;
    int binds = 0;
    // While running, queue itself again with this extra delay (when set).
    bool requeue = false;
    double requeue_extra_s = 0.0;
    bool requeue_result = false;

protected:
    void read_definition_body(cParser &, scene::scratch_data &) override {}
    void write_definition_body(std::ostream &out) const override { out << tag << ' '; }
    void perform() override {
        Launches.push_back({name, tag, activator, frame_timer::simulation_time()});
        if (requeue) {
            requeue = false;
            requeue_result = Events.schedule(this, nullptr, requeue_extra_s);
        }
    }

private:
    bool immediate_;
};

// One command as a recording driver got it.
struct driver_command {
    std::string via; // "handle" or "offer"
    std::string text;
    double value1;
    double value2;
    std::optional<glm::dvec3> location;
    int reason;
    bool operator==(const driver_command &) const = default;
};

// A driver that records the commands it gets and answers the questions events
// ask with values a test sets.
class recording_driver : public TAutoDriver {
public:
    bool HandleCommand(const std::string &text, double value1, double value2, const glm::dvec3 *location,
                       int reason) override {
        commands.push_back({"handle", text, value1, value2,
                            location != nullptr ? std::optional<glm::dvec3>(*location) : std::nullopt, reason});
        return true;
    }
    void OfferCommand(const std::string &text, double value1, double value2, const glm::dvec3 &location,
                      int reason) override {
        commands.push_back({"offer", text, value1, value2, location, reason});
    }
    double ObstacleDistance() const override { return obstacle_m; }
    std::string TimetableName() const override { return timetable; }
    int TimetableStationCount() const override { return station_count; }
    int TimetableStationIndex() const override { return station_index; }
    bool StopsAtCurrentStation() const override { return stops_here; }

    std::vector<driver_command> commands;
    double obstacle_m = 10000.0;
    std::string timetable = "none";
    int station_count = 0;
    int station_index = 0;
    bool stops_here = false;
};

// A scenery item of any table.
class fake_node : public scene::basic_node {
public:
    explicit fake_node(const scene::node_header &header) : scene::basic_node(header) {}
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    void write_definition_body(std::ostream &) const override {}
};

// Named items of one table, by default fake ones.
template <typename Node = fake_node>
struct fake_table {
    std::map<std::string, std::unique_ptr<scene::basic_node>> nodes;
    scene::basic_node *add(const std::string &key, const std::string &node_name = {}) {
        auto &slot = nodes[key];
        slot = std::make_unique<Node>(scene::node_header{0.0, -1.0, node_name.empty() ? key : node_name, "fake"});
        return slot.get();
    }
    event_item_tables::node_finder finder() {
        return [this](const std::string &key) -> scene::basic_node * {
            const auto found = nodes.find(key);
            return found != nodes.end() ? found->second.get() : nullptr;
        };
    }
};

// Reads one "event" section, hands the event to the scheduler and binds it.
inline basic_event *add_bound_event(const std::string &text) {
    cParser parser(text);
    scene::scratch_data scratch;
    EXPECT_TRUE(parser.ExpectToken("event")) << text;
    std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
    if (!event) {
        ADD_FAILURE() << "no event kind in " << text;
        return nullptr;
    }
    EXPECT_TRUE(event->read_definition(parser, scratch)) << text;
    basic_event *raw = event.get();
    EXPECT_TRUE(Events.add_event(std::move(event))) << text;
    raw->bind_targets();
    return raw;
}

// Launches the event now and gives the log lines after its launch line.
inline std::vector<std::string> launch_log_lines(basic_event *event) {
    reset_log_state();
    event->launch();
    const auto lines = recent_log_lines();
    return lines.empty() ? std::vector<std::string>{} : std::vector<std::string>(lines.begin() + 1, lines.end());
}

// Events in a clean world: default settings, empty logs, scheduler and cell
// table, a fake frame counter at simulation time 0, no item tables, a seeded
// random engine.
class EventTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 0;
        Global.random_engine.seed(1234);
        reset_log_state();
        install_fake_frame_counter();
        Events.reset();
        memcell_registry.clear();
        reset_event_item_tables();
        Launches.clear();
    }
    void TearDown() override {
        Events.reset();
        memcell_registry.clear();
        reset_event_item_tables();
        frame_timer::reset();
        reset_log_state();
        reset_global_config();
        Launches.clear();
        TempDirTest::TearDown();
    }

    // A cell in the cell table under its own name, or under another key.
    static TMemCell *add_cell(const std::string &name, const std::string &key = {}) {
        auto cell = std::make_unique<TMemCell>(scene::node_header{0.0, -1.0, name, "memcell"});
        TMemCell *raw = cell.get();
        memcell_registry.add(std::move(cell), key.empty() ? name : key);
        return raw;
    }

    recording_event *add(const std::string &name, double delay = 0.0, int tag = 0, bool immediate = false) {
        auto event = std::make_unique<recording_event>(name, tag, immediate);
        event->delay = delay;
        recording_event *raw = event.get();
        EXPECT_TRUE(Events.add_event(std::move(event)));
        return raw;
    }

    // Frames of one second (the longest step the frame timer gives), each
    // followed by the scheduler's frame step.
    static void run_seconds(int seconds, bool paused = false) {
        for (int i = 0; i < seconds; ++i) {
            run_fake_frame(1000, paused);
            Events.tick();
        }
    }

    // Reads every "event" section of the text; unrecognised kinds are skipped
    // up to "endevent" as the scenario reader does.
    static std::vector<std::unique_ptr<basic_event>> read_events(const std::string &text,
                                                                 scene::scratch_data scratch = {}) {
        cParser parser(text);
        std::vector<std::unique_ptr<basic_event>> events;
        while (parser.ExpectToken("event")) {
            std::unique_ptr<basic_event> event = create_event_from_parser(parser, scratch);
            if (!event) {
                while (true) {
                    const std::string token = parser.NextToken<std::string>();
                    if (token.empty() || token == "endevent") {
                        break;
                    }
                }
                continue;
            }
            event->read_definition(parser, scratch);
            events.push_back(std::move(event));
        }
        return events;
    }

    static std::unique_ptr<basic_event> read_event(const std::string &text, scene::scratch_data scratch = {}) {
        auto events = read_events(text, std::move(scratch));
        EXPECT_EQ(events.size(), 1u) << text;
        return events.empty() ? nullptr : std::move(events.front());
    }

    static std::string written(const basic_event &event) {
        std::ostringstream out;
        event.write_definition(out);
        return out.str();
    }

    // Lines of "errors.txt" after its heading line.
    static std::vector<std::string> error_lines() {
        std::ifstream file("errors.txt");
        std::vector<std::string> lines;
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    static std::vector<std::string> log_lines() {
        const auto lines = recent_log_lines();
        return {lines.begin(), lines.end()};
    }
};

} // namespace vk38::test
