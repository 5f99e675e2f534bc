#pragma once

#include "tests/cab/cab_vehicle_support.h"

#include "ai/auto_driver.h"
#include "audio/audio_engine.h"
#include "foundation/command.h"
#include "foundation/command_queue.h"
#include "foundation/config.h"
#include "model/model_cache.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {

// The vehicles a command row runs on. Every one but the unit is entered at
// its cab 1 with the demo locomotive's appearance file, cab and sounds; the
// variants are a demo definition with one key changed.
enum class rig {
    demo,  // ve30 (FV4a handle, FD1 local brake) with a gk27 wagon behind
    fvel6, // ve30 with BrakeHandle=FVel6
    m394,  // ve30 with BrakeHandle=M394
    shunt, // ml47 (DieselElectric) with ShuntMode=1
    ep,    // ei52 (ElectroPneumatic) with BrakeHandle=St113
    unit,  // the fixture builder's multiple unit, bound from its trailer; no cab model
};

// The cab sound a row expects to hear after its command, if any.
enum class heard { nothing, switch_click, pneumatic_click, controller, reverser_key };

// What the rows read and set.
struct rig_state {
    TDriverCab &cab;
    TVehiclePhysics &o; // occupied
    TVehiclePhysics &c; // controlled
    TDynamicObject &vehicle;
    TDynamicObject *wagon; // the demo's wagon, else null
};

struct expected_value {
    const char *what;
    double (*value)(const rig_state &);
    double expected;
};

// One (command, action, vehicle): the physics state before, the command's
// packet, and what the physics, one control and the cab's sounds show after
// the command and one cab update.
struct command_row {
    const char *name;
    rig vehicle;
    input_command command;
    int action;
    double param = 0.0;
    void (*before)(rig_state &) = nullptr;
    std::vector<expected_value> after = {};
    std::optional<std::pair<cab_gauge, float>> control = std::nullopt;
    heard sound = heard::nothing;
    const char *logged = nullptr; // a line the command writes once
    double dt = 0.02;             // the packet's frame time step
};

// Binds a control the demo cab lacks to a sub-model of one it has, so that it counts as defined.
inline void borrow(rig_state &s, cab_gauge control) {
    s.cab.gauge(control).Init(s.cab.gauge(cab_gauge::battery_sw).subModel, gauge_animation::rotate, 1.0f, 0.0f, 0.0f,
                              0.0f, -1.0f, -1.0f, false);
}

inline void PrintTo(const command_row &row, std::ostream *out) {
    *out << row.name;
}

// What the row tables spell out.
namespace command_rows {
using g = cab_gauge;
using c = input_command;
constexpr int press = command_action::press;
constexpr int release = command_action::release;
constexpr int repeat = command_action::repeat;
} // namespace command_rows

inline std::string row_name(const ::testing::TestParamInfo<command_row> &info) {
    return info.param.name;
}

class CabCommandTest : public DemoCabTest {
protected:
    void SetUp() override {
        DemoCabTest::SetUp();
        CommandQueue.clear();
        saved_feedback_mode = Global.feedback_mode;
        saved_camera = Global.view_camera;
        Global.feedback_mode = 0;
        FreeFlyModeFlag = false;
    }
    void TearDown() override {
        CommandQueue.clear();
        Global.feedback_mode = saved_feedback_mode;
        Global.view_camera = saved_camera;
        Global.active_user_command = input_command::none;
        FreeFlyModeFlag = false;
        DemoCabTest::TearDown();
        // The cab models came from this test's folder.
        TModelCache::reset();
    }

    // dynamic/velmora/<type>/: the demo locomotive's folder with the shipped
    // definition of base, the text from replaced by to, as <type>.fiz and the
    // appearance file as <type>.mmd.
    void write_variant(const std::string &type, const std::string &base, const std::string &from,
                       const std::string &to) {
        namespace fs = std::filesystem;
        std::ifstream in(source_dir() / "data" / "dynamic" / "velmora" / base / (base + ".fiz"));
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << base << ": " << from;
        text.replace(at, from.size(), to);
        const fs::path to_folder = folder.parent_path() / type;
        fs::copy(folder, to_folder, fs::copy_options::recursive);
        std::ofstream(to_folder / (type + ".fiz")) << text;
        fs::rename(to_folder / "ve30.mmd", to_folder / (type + ".mmd"));
    }

    TDynamicObject *load_variant(const std::string &type, const std::string &base, const std::string &from,
                                 const std::string &to) {
        write_variant(type, base, from, to);
        return load(type + "-1", type, t1, 1500.0, "headdriver");
    }

    // The rig's vehicle, its cab entered (or bound, for the unit) with the user
    // driving and the occupied cab active.
    TDynamicObject *enter(rig kind) {
        TDynamicObject *driven = nullptr;
        switch (kind) {
        case rig::demo: {
            const std::vector<TDynamicObject *> train = demo_train(1500.0, 1);
            driven = train.front();
            wagon = train.back();
            break;
        }
        case rig::fvel6:
            driven = load_variant("ve30fvel6", "ve30", "BrakeHandle=FV4a", "BrakeHandle=FVel6");
            break;
        case rig::m394:
            driven = load_variant("ve30m394", "ve30", "BrakeHandle=FV4a", "BrakeHandle=M394");
            break;
        case rig::shunt:
            driven = load_variant("ml47shunt", "ml47", "RelayType=1", "RelayType=1 ShuntMode=1");
            break;
        case rig::ep:
            driven = load_variant("ei52st113", "ei52", "BrakeHandle=FV4a", "BrakeHandle=St113");
            break;
        case rig::unit:
            driven = ezt_unit("1", 1500.0).trailer;
            break;
        }
        if (driven == nullptr) {
            ADD_FAILURE() << "no vehicle";
            return nullptr;
        }
        driven->Physics->OccupiedCab = 1;
        if (kind == rig::unit) {
            cab->BindVehicle(driven);
        } else {
            EXPECT_TRUE(cab->EnterVehicle(driven, false));
        }
        if (driven->Driver != nullptr) {
            driven->Driver->AIControlled = false;
        }
        for (TVehiclePhysics *p : {cab->occupied, cab->controlled}) {
            if (p->ActivatedCab == 0) {
                p->ActivatedCab = p->OccupiedCab != 0 ? p->OccupiedCab : 1;
            }
        }
        return driven;
    }

    rig_state state() { return {*cab, *cab->occupied, *cab->controlled, *cab->vehicle, wagon}; }

    void frame(double dt = 0.02) { cab->Update(dt); }

    std::vector<sound_source *> clicks() {
        return {&cab->switchSound, &cab->pneumaticSwitchSound, &cab->controllerSound, &cab->reverserKeySound};
    }

    static int voices(const sound_source &s) {
        int count = 0;
        for (const audio_voice &voice : AudioEngine.voices()) {
            count += voice.controller == &s ? 1 : 0;
        }
        return count;
    }

    // The clicks stopped and their voices gone.
    void silence() {
        for (sound_source *s : clicks()) {
            s->stop_playing(true);
        }
        for (int i = 0; i < 2; ++i) {
            AudioEngine.tick(0.02);
        }
    }

    // The state before, one update to show it, the command through its
    // handler, one update; then the row's checks. The row's command is the
    // one the user operates in both updates, as the input set publishes it.
    void run(const command_row &row) {
        ASSERT_NE(enter(row.vehicle), nullptr);
        rig_state s = state();
        if (row.before != nullptr) {
            row.before(s);
        }
        Global.active_user_command = row.command;
        frame();
        silence();
        reset_log_state();
        const TDriverCab::command_handler handler = TDriverCab::CommandHandlers[static_cast<std::size_t>(row.command)];
        ASSERT_NE(handler, nullptr);
        handler(*cab, command_packet{row.command, row.action, row.param, 0.0, row.dt});
        frame(row.dt);

        for (const expected_value &check : row.after) {
            EXPECT_NEAR(check.value(s), check.expected, 1e-9) << check.what;
        }
        if (row.control) {
            EXPECT_FLOAT_EQ(cab->gauge(row.control->first).GetValue(), row.control->second)
                << cab_gauge_keyword(row.control->first);
        }
        const std::vector<sound_source *> sounds = clicks();
        const char *const names[] = {"switch:", "pneumaticswitch:", "ctrl:", "reverserkey:"};
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            const bool expected = static_cast<int>(row.sound) == static_cast<int>(i) + 1;
            EXPECT_EQ(voices(*sounds[i]) > 0, expected) << names[i];
        }
        if (row.logged != nullptr) {
            EXPECT_EQ(log_lines_with(row.logged), 1) << row.logged;
        }
    }

    TDynamicObject *wagon = nullptr;
    int saved_feedback_mode = 0;
    view_camera_state saved_camera;
};

} // namespace vk38::test
