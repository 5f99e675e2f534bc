#pragma once

#include "events/basic_event.h"
#include "events/event_scheduler.h"
#include "foundation/parser.h"
#include "model/anim_model.h"
#include "model/instance_animation.h"
#include "scene/basic_node.h"
#include "simulation/simulation_time.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/model/model_test_support.h"

#include <memory>
#include <sstream>
#include <string>

namespace vk38::test {

// Counts its launches. It runs at once when queued, so every queuing shows,
// even a second one while the first would still wait.
class counting_event : public basic_event {
public:
    explicit counting_event(std::string event_name) { name = std::move(event_name); }
    void bind_targets() override {}
    bool runs_immediately() const override { return true; }
    std::string kind_name() const override { return "counting"; }

    int launches = 0;

protected:
    void read_definition_body(cParser &, scene::scratch_data &) override {}
    void write_definition_body(std::ostream &) const override {}
    void perform() override { ++launches; }
};

// Model instances on a fake frame clock, with an empty event scheduler and
// global animation list.
class InstanceTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Events.reset();
        TSubModelAnimation::global_update_list = nullptr;
        install_fake_frame_counter();
        saved_clock_ = simulation::Time.data;
    }
    void TearDown() override {
        TSubModelAnimation::global_update_list = nullptr;
        Events.reset();
        frame_timer::reset();
        simulation::Time.data = saved_clock_;
        ModelTest::TearDown();
    }

    // "node <max> <min> <name> model <x> <y> <z> <angle> <body>" read as the
    // scenario reader reads it; complete tells whether the body was.
    static std::unique_ptr<TAnimModel> read_instance(const std::string &text, bool *complete = nullptr) {
        cParser parser(text);
        EXPECT_EQ(parser.NextToken<std::string>(), "node") << text;
        const scene::node_header header = scene::read_node_header(parser);
        EXPECT_EQ(header.kind, "model") << text;
        auto instance = std::make_unique<TAnimModel>(header);
        parser.FetchTokens(4);
        float angle = 0.0f;
        parser >> instance->area.centre.x >> instance->area.centre.y >> instance->area.centre.z >> angle;
        instance->Rotation = glm::vec3(0.0f, angle, 0.0f);
        const bool read = instance->ReadDefinition(parser, false);
        if (complete != nullptr) {
            *complete = read;
        }
        return instance;
    }

    static std::string exported(const TAnimModel &instance) {
        std::ostringstream out;
        instance.write_definition(out);
        return out.str();
    }

    // One frame of that length as the renderer runs it for a drawn instance.
    void draw_frame(TAnimModel &instance, int milliseconds) {
        run_fake_frame(milliseconds);
        instance.UpdateLightStates(++frame_stamp);
        instance.PrepareForRender();
    }

    int frame_stamp = 0;

private:
    calendar_time saved_clock_{};
};

} // namespace vk38::test
