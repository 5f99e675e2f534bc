#include "events/basic_event.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// A kind that counts its launches.
class counting_event : public basic_event {
public:
    explicit counting_event(std::string event_name, bool immediate = false) : immediate_(immediate) {
        name = std::move(event_name);
    }
    bool runs_immediately() const override { return immediate_; }
    std::string kind_name() const override { return "counting"; }
    int performed = 0;

protected:
    void write_definition_body(std::ostream &out) const override { out << "7 "; }
    void perform() override { ++performed; }

private:
    bool immediate_;
};

class EventSchedulerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 0;
        Global.random_engine.seed(1234);
        reset_log_state();
        frame_timer::reset();
        Events.reset();
    }
    void TearDown() override {
        Events.reset();
        frame_timer::reset();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    counting_event *add(const std::string &name, double delay = 0.0, bool immediate = false) {
        auto event = std::make_unique<counting_event>(name, immediate);
        event->delay = delay;
        counting_event *raw = event.get();
        EXPECT_TRUE(Events.add_event(std::move(event)));
        return raw;
    }

    static std::vector<std::string> queue_names() {
        std::vector<std::string> names;
        for (const basic_event *e = Events.queue_head(); e != nullptr; e = e->next_in_queue) {
            names.push_back(e->name);
        }
        return names;
    }
};

TEST_F(EventSchedulerTest, EventsAreFoundByExactName) {
    counting_event *busy = add("blk1:busy");
    add("blk1:free");
    EXPECT_EQ(Events.event_by_name("blk1:busy"), busy);
    EXPECT_EQ(Events.event_by_name("blk1:bus"), nullptr);
    EXPECT_EQ(Events.event_by_name("BLK1:BUSY"), nullptr);
    EXPECT_EQ(Events.event_by_name(""), nullptr);
}

TEST_F(EventSchedulerTest, FirstEventOfARepeatedNameIsTheOneFound) {
    counting_event *first = add("twice");
    add("twice");
    EXPECT_EQ(Events.event_by_name("twice"), first);
}

TEST_F(EventSchedulerTest, EmptyEventIsRefused) { EXPECT_FALSE(Events.add_event(nullptr)); }

TEST_F(EventSchedulerTest, QueueIsOrderedByLaunchTimeWithTiesInQueuingOrder) {
    counting_event *late = add("late", 5.0);
    counting_event *soon = add("soon", 1.0);
    counting_event *tie = add("tie", 1.0);
    counting_event *negative = add("negative", -2.0);
    EXPECT_TRUE(Events.schedule(late, nullptr, 0.0));
    EXPECT_TRUE(Events.schedule(soon, nullptr, 0.0));
    EXPECT_TRUE(Events.schedule(tie, nullptr, 0.0));
    EXPECT_TRUE(Events.schedule(negative, nullptr, 0.0));
    EXPECT_EQ(queue_names(), (std::vector<std::string>{"soon", "tie", "negative", "late"}));
    EXPECT_DOUBLE_EQ(negative->launch_time, 2.0) << "the own delay counts by its size";
    EXPECT_EQ(late->queued, 1);
}

TEST_F(EventSchedulerTest, ExtraDelayIsAddedWithItsSign) {
    counting_event *a = add("a", 3.0);
    counting_event *b = add("b", 3.0);
    Events.schedule(a, nullptr, 2.0);
    Events.schedule(b, nullptr, -1.0);
    EXPECT_DOUBLE_EQ(a->launch_time, 5.0);
    EXPECT_DOUBLE_EQ(b->launch_time, 2.0);
    EXPECT_EQ(queue_names(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(EventSchedulerTest, RandomDelayStaysWithinItsBound) {
    counting_event *e = add("random", 1.0);
    e->delay_random = 4.0;
    Events.schedule(e, nullptr, 0.0);
    EXPECT_GE(e->launch_time, 1.0);
    EXPECT_LE(e->launch_time, 5.0);
}

TEST_F(EventSchedulerTest, QueuedOrPassiveEventsAreRefused) {
    counting_event *e = add("once", 1.0);
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0));
    EXPECT_FALSE(Events.schedule(e, nullptr, 0.0));
    EXPECT_EQ(queue_names().size(), 1u);
    counting_event *passive = add("passive");
    passive->passive = true;
    EXPECT_FALSE(Events.schedule(passive, nullptr, 0.0));
    EXPECT_EQ(passive->queued, 0);
}

TEST_F(EventSchedulerTest, IgnoredEventIsAcceptedButNotQueued) {
    counting_event *e = add("none_thing");
    e->ignored = true;
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0));
    EXPECT_EQ(e->queued, 0);
    EXPECT_EQ(Events.queue_head(), nullptr);
}

TEST_F(EventSchedulerTest, ImmediateEventRunsAtOnce) {
    counting_event *e = add("now", 0.0, true);
    EXPECT_TRUE(Events.schedule(e, nullptr, 0.0));
    EXPECT_EQ(e->performed, 1);
    EXPECT_EQ(e->queued, 0);
    EXPECT_EQ(Events.queue_head(), nullptr);
    const auto lines = recent_log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "EVENT LAUNCHED: now");
}

TEST_F(EventSchedulerTest, ImmediateEventHandsTheQueueToItsChain) {
    counting_event *head = add("chain", 0.0, true);
    counting_event *busy = add("chain", 1.0);
    counting_event *next = add("chain", 2.0);
    head->next_same_name = busy;
    busy->next_same_name = next;
    busy->queued = 1; // already waiting on its own
    EXPECT_TRUE(Events.schedule(head, nullptr, 0.0));
    EXPECT_EQ(head->performed, 1);
    EXPECT_EQ(queue_names(), (std::vector<std::string>{"chain"}));
    EXPECT_EQ(Events.queue_head(), next);
}

TEST_F(EventSchedulerTest, QueuingIsLogged) {
    Events.schedule(add("logged", 1.0), nullptr, 0.0);
    const auto lines = recent_log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "EVENT ADDED TO QUEUE: logged");
}

TEST_F(EventSchedulerTest, WriterGivesTheCommonFrame) {
    counting_event *e = add("gate_open", 2.5);
    std::ostringstream out;
    e->write_definition(out);
    EXPECT_EQ(out.str(), "event gate_open counting 2.5 none 7 endevent\n");

    e->targets = {{nullptr, "sig1"}, {nullptr, "sig2"}};
    e->delay_random = 3.0;
    out.str("");
    e->write_definition(out);
    EXPECT_EQ(out.str(), "event gate_open counting 2.5 sig1|sig2 7 randomdelay 3 endevent\n");
}

} // namespace
} // namespace vk38::test
