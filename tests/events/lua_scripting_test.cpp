/*
 * Runs Lua scripts through Lua.run_file and checks what they leave behind in memory cells, driver
 * commands, vehicle physics and the log. Each test writes its script to disk, clears the log, runs
 * the file and compares the lines logged since. Scripts report their own results with writelog, so
 * a value computed in Lua reaches C++ as text behind the prefix "lua: log: ". Handlers registered
 * by a script outlive run_file, which lets two tests schedule the created events afterwards with a
 * vehicle as activator.
 */
#include "events/lua_scripting.h"
#include "events/memory_cell.h"
#include "physics/vehicle_physics.h"
#include "track/isolated.h"
#include "track/track.h"
#include "track/track_registry.h"
#include "vehicle/dynamic_object.h"
#include "tests/events/event_test_support.h"

#include <algorithm>
#include <filesystem>

namespace vk38::test {
namespace {

// Every function of the module, from a script that keeps its handlers in globals.
constexpr const char *fixture_script = R"lua(
local ev = require("vk38.events")
ev.writelog("script start")
local target = ev.memcell_find("target")
writer = ev.event_preparefunc(function(e, d)
  local before = ev.memcell_read(target)
  ev.memcell_update(target, { str = "handled " .. ev.event_getname(e), num1 = before.num1 + 1, num2 = 2 })
end)
local created = ev.event_create("lua_writer", 0, 0, writer)
ev.event_dispatch(created, nil, 0)
ev.event_dispatch_n("lua_writer", nil, 0)
ev.event_dispatch_n("absent_event", nil, 0)
ev.writelog("found " .. tostring(ev.event_find("lua_writer") == created))

failing = ev.event_preparefunc(function() error("deliberate failure") end)
ev.event_dispatch(ev.event_create("lua_failing", 0, 0, failing), nil, 0)
ev.writelog("after failure")

ev.writelog("tracks " .. tostring(ev.track_isoccupied(ev.track_find("t1"))) .. " " ..
            tostring(ev.track_isoccupied_n("t2")) .. " " .. tostring(ev.track_find("t9") == nil))
ev.writelog("circuits " .. tostring(ev.isolated_isoccupied(ev.isolated_find("c1"))) .. " " ..
            tostring(ev.isolated_isoccupied_n("c2")))

ev.memcell_update_n("other", { str = "SetVelocity", num1 = 40, num2 = 0 })
local other = ev.memcell_read_n("other")
ev.writelog("other " .. other.str .. " " .. other.num1)
local read_missing = pcall(ev.memcell_read_n, "absent_cell")
ev.writelog("missing cell read " .. tostring(read_missing))

local r = ev.random(1, 2)
ev.writelog("random " .. tostring(r >= 1 and r <= 2))

vehicle_handler = ev.event_preparefunc(function(e, d)
  ev.memcell_update_n("other", { str = ev.train_getname(d), num1 = 0, num2 = 0 })
  ev.dynobj_putvalues(d, { str = "SetVelocity", num1 = 60, num2 = 0 })
end)
ev.event_create("lua_vehicle", 1, 0, vehicle_handler)
ev.writeerrorlog("script end")
)lua";

class LuaScriptingTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        TIsolated::ClearList();
    }
    // Runs after the test body's locals are gone, when a track may still list the address of a
    // destroyed vehicle, so the registry is emptied and not handed on to the next test.
    void TearDown() override {
        track_registry.clear();
        TIsolated::ClearList();
        EventTest::TearDown();
    }

    // Takes a snapshot: lines logged after the call are not in it. The copy into a vector allows
    // indexing from the end.
    static std::vector<std::string> log_lines() {
        const auto lines = recent_log_lines();
        return {lines.begin(), lines.end()};
    }
    // Compares whole lines, so callers must give the prefix as well; a partial match counts as
    // absent.
    static bool logged(const std::string &line) {
        const auto lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static TTrack *add_track(const std::string &name) {
        auto track = std::make_unique<TTrack>(scene::node_header{0.0, -1.0, name, "track"});
        // Taken before the move, which leaves the unique_ptr empty. The registry then owns the
        // track, and the pointer holds until TearDown clears it.
        TTrack *raw = track.get();
        track_registry.add(std::move(track), name);
        return raw;
    }
};

TEST_F(LuaScriptingTest, AScriptUsesEveryFunctionOfTheModule) {
    TMemCell *target = add_cell("target");
    TMemCell *other = add_cell("other");
    TDynamicObject on_track;
    // One vehicle in the list makes t1 occupied, while t2 stays empty, so the script sees both
    // answers.
    add_track("t1")->TrackVehicles.push_back(&on_track);
    add_track("t2");
    // Only c1 is made. The script also asks for c2 by name and must get false.
    TIsolated::FindOrCreate("c1")->Occupancy = 1;
    write_file("scenery/fixture.lua", fixture_script);

    reset_log_state();
    // True is expected although one handler raises an error and several names are missing: a
    // handler's failure is logged and the script carries on to its last line.
    ASSERT_TRUE(Lua.run_file("scenery/fixture.lua")) << ::testing::PrintToString(log_lines());

    // Dispatched twice at once, and the absent name queued nothing.
    EXPECT_EQ(target->Text(), "handled lua_writer");
    // The handler stores before.num1 + 1, so two dispatches take the value from 0 to 1 to 2. The
    // second value is a constant and does not count runs.
    EXPECT_EQ(target->Value1(), 2.0);
    EXPECT_EQ(target->Value2(), 2.0);
    for (const std::string line :
         {"lua: log: script start", "lua: missing event: absent_event", "lua: log: found true",
          "lua: log: after failure", "lua: log: tracks true false true", "lua: missing track: t9",
          "lua: log: circuits true false", "lua: log: other SetVelocity 40", "lua: missing memcell: absent_cell",
          "lua: log: missing cell read false", "lua: log: random true", "lua: log: script end"}) {
        EXPECT_TRUE(logged(line)) << line << '\n' << ::testing::PrintToString(log_lines());
    }
    const auto lines = log_lines();
    // Only the start of the line and the error text are fixed; whatever Lua puts between them is
    // left open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("lua: log: handler failed: ") == 0 && line.find("deliberate failure") != std::string::npos;
    })) << ::testing::PrintToString(lines);
    // The script wrote just text and numbers, so the command code must have been worked out from
    // the text.
    EXPECT_EQ(other->CommandCode(), command_codes::set_velocity);

    // A handler run from the queue sees its activator.
    TDynamicObject vehicle;
    vehicle.Driver = std::make_unique<recording_driver>();
    auto &driver = static_cast<recording_driver &>(*vehicle.Driver);
    driver.timetable = "rk12";
    basic_event *handler_event = Events.event_by_name("lua_vehicle");
    ASSERT_NE(handler_event, nullptr);
    // This event was created with a delay of 1, so scheduling only queues it and frames have to
    // pass before the handler runs.
    ASSERT_TRUE(Events.schedule(handler_event, &vehicle, 0.0));
    for (int frame = 0; frame < 30; ++frame) {
        run_fake_frame(100);
        Events.tick();
    }
    EXPECT_EQ(other->Text(), "rk12");
    ASSERT_EQ(driver.commands.size(), 1u);
    // The script's table holds no location, hence the zero vector.
    EXPECT_EQ(driver.commands[0], (driver_command{"offer", "SetVelocity", 60.0, 0.0, glm::dvec3(0.0), 8}));
}

TEST_F(LuaScriptingTest, AVehicleWithoutDriverTakesTheCommandInItsPhysicsAtTheOrigin) {
    // The call with a nil vehicle must do nothing: if it raised an error the log line after it
    // would be missing, and if it wrote, 1 and 1 would replace 12 and 4.
    write_file("scenery/physics.lua", R"lua(
local ev = require("vk38.events")
physics_handler = ev.event_preparefunc(function(e, d)
  ev.dynobj_putvalues(d, { str = "Load=coal", num1 = 12, num2 = 4 })
  ev.dynobj_putvalues(nil, { str = "Load=coal", num1 = 1, num2 = 1 })
  local ok = pcall(ev.train_getname, d)
  ev.writelog("train name of a vehicle without driver " .. tostring(ok))
end)
ev.event_create("lua_physics", 0, 0, physics_handler)
)lua");
    ASSERT_TRUE(Lua.run_file("scenery/physics.lua"));
    TDynamicObject vehicle;
    vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "gk27", "ve30-2", 1);
    reset_log_state();
    // With no delay the handler runs inside this call, so the results can be checked without a
    // tick.
    Events.schedule(Events.event_by_name("lua_physics"), &vehicle, 0.0);
    EXPECT_EQ(vehicle.Physics->PendingCommand, "Load=coal");
    EXPECT_DOUBLE_EQ(vehicle.Physics->PendingValue1, 12.0);
    EXPECT_DOUBLE_EQ(vehicle.Physics->PendingValue2, 4.0);
    EXPECT_EQ(vehicle.Physics->PendingLocation, Vector3D(0.0, 0.0, 0.0));
    EXPECT_TRUE(logged("lua: log: train name of a vehicle without driver false"));
}

// Each body must fail as a whole. The last one loads the permitted module first and is stopped
// only at the second require.
TEST_F(LuaScriptingTest, HostileScriptsAreRefused) {
    for (const std::string body :
         {"local ffi = require('ffi')\nffi.C.system('touch pwned')", "os.execute('touch pwned')",
          "io.open('pwned', 'w'):write('x')", "loadstring('x = 1')()", "debug.getregistry()",
          "package.loadlib('libc.so.6', 'system')", "getfenv(0).x = 1", "require('vk38.events'); require('io')"}) {
        write_file("scenery/hostile.lua", body);
        reset_log_state();
        EXPECT_FALSE(Lua.run_file("scenery/hostile.lua")) << body;
        const auto lines = log_lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string &line) { return line.rfind("Bad scenario: ", 0) == 0; }))
            << body;
        // Checks the effect and not just the message. A file left by one body would also fail the
        // bodies after it.
        EXPECT_FALSE(std::filesystem::exists("pwned")) << body;
    }
}

TEST_F(LuaScriptingTest, PathsOutsideTheSceneryAndBadFilesAreRefused) {
    write_file("scenery/ok.lua", "x = 1");
    write_file("compiled.lua", std::string("\x1bLJ\x02", 4));
    // The first two paths name a file that exists, so their form alone is what gets them refused.
    // The others point outside the scenery, at nothing, or at the directory itself.
    for (const std::string path : {(dir / "scenery/ok.lua").string(), std::string("scenery/../scenery/ok.lua"),
                                   std::string("../ok.lua"), std::string("scenery\\..\\ok.lua"),
                                   std::string("scenery/absent.lua"), std::string("compiled.lua"),
                                   std::string("scenery")}) {
        reset_log_state();
        EXPECT_FALSE(Lua.run_file(path)) << path;
        const auto lines = log_lines();
        // An assertion, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << path;
        EXPECT_EQ(lines.back().rfind("Bad scenario: ", 0), 0u) << lines.back();
    }
    // The same file runs when given by its plain relative path.
    EXPECT_TRUE(Lua.run_file("scenery/ok.lua"));
}

TEST_F(LuaScriptingTest, LoadAndRunErrorsAreLoggedWithTheFileAndLine) {
    write_file("scenery/syntax.lua", "x = = 1");
    write_file("scenery/raises.lua", "x = 1\nerror('stop here')");
    reset_log_state();
    EXPECT_FALSE(Lua.run_file("scenery/syntax.lua"));
    EXPECT_FALSE(Lua.run_file("scenery/raises.lua"));
    const auto lines = log_lines();
    // Guards the index below. Each failed run is expected to end with one line, so the syntax
    // error is second to last and the raised error is last.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("scenery/syntax.lua:1:"), std::string::npos) << lines[0];
    EXPECT_NE(lines.back().find("scenery/raises.lua:2: stop here"), std::string::npos) << lines.back();
}

TEST_F(LuaScriptingTest, ScriptLogLinesCarryTheLuaCategory) {
    write_file("scenery/log.lua", "require('vk38.events').writelog('hidden')");
    // Setting this bit hides the script's log lines but must not make writelog or the run fail.
    Global.disabled_log_types = 0x10;
    reset_log_state();
    EXPECT_TRUE(Lua.run_file("scenery/log.lua"));
    EXPECT_FALSE(logged("lua: log: hidden"));
}

} // namespace
} // namespace vk38::test
