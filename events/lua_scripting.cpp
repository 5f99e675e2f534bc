/*
 * Runs scenario scripts in one LuaJIT state and gives them a C interface to events, tracks,
 * isolated sections, memory cells and vehicles. The constructor registers the built-in module and
 * builds a restricted global table; run_file loads source text, sets that table as its environment
 * and runs it. When a script requires the module, load_events_module runs the Lua text that
 * declares the scriptapi functions through the FFI, and these work on the shared Events scheduler
 * and the registries. Handlers are callbacks into the state, so it must stay open as long as an
 * event may call one.
 */
#include "events/lua_scripting.h"

#include "ai/auto_driver.h"
#include "events/control_events.h"
#include "events/event_scheduler.h"
#include "events/memcell_registry.h"
#include "events/memory_cell.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "foundation/vector3d.h"
#include "physics/vehicle_physics.h"
#include "track/isolated.h"
#include "track/track_registry.h"
#include "vehicle/dynamic_object.h"

#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// The built-in module. Handlers are wrapped in pcall so a failing handler is
// logged and never unwinds through the program; the dispatchers stay out of the
// JIT because they may call a handler back from inside their FFI call.
constexpr const char *events_module_text = R"lua(
local ffi = require("ffi")
ffi.cdef[[
struct memcell_values { const char *str; double num1; double num2; };
typedef struct TEvent TEvent;
typedef struct TTrack TTrack;
typedef struct TIsolated TIsolated;
typedef struct TDynamicObject TDynamicObject;
typedef struct TMemCell TMemCell;
typedef struct memcell_values memcell_values;
TEvent* scriptapi_event_create(const char* name, double delay, double randomdelay, void (*handler)(TEvent*, TDynamicObject*));
TEvent* scriptapi_event_find(const char* name);
const char* scriptapi_event_getname(TEvent *e);
void scriptapi_event_dispatch(TEvent *e, TDynamicObject *activator, double delay);
TTrack* scriptapi_track_find(const char* name);
bool scriptapi_track_isoccupied(TTrack *track);
TIsolated* scriptapi_isolated_find(const char* name);
bool scriptapi_isolated_isoccupied(TIsolated *isolated);
const char* scriptapi_train_getname(TDynamicObject *dyn);
void scriptapi_dynobj_putvalues(TDynamicObject *dyn, const char *str, double num1, double num2);
TMemCell* scriptapi_memcell_find(const char *name);
memcell_values scriptapi_memcell_read(TMemCell *mc);
void scriptapi_memcell_update(TMemCell *mc, const char *str, double num1, double num2);
double scriptapi_random(double a, double b);
void scriptapi_writelog(const char* txt);
void scriptapi_writeerrorlog(const char* txt);
]]
local ns = ffi.C
local module = {}
-- ffi.string of a null pointer would read address 0: a Lua error instead.
local function text_of(pointer)
  if pointer == nil then error("null text", 3) end
  return ffi.string(pointer)
end
module.event_create = ns.scriptapi_event_create
function module.event_preparefunc(f)
  return ffi.cast("void (*)(TEvent*, TDynamicObject*)", function(e, d)
    local ok, message = pcall(f, e, d)
    if not ok then
      ns.scriptapi_writeerrorlog("handler failed: " .. tostring(message))
    end
  end)
end
module.event_find = ns.scriptapi_event_find
function module.event_getname(a) return text_of(ns.scriptapi_event_getname(a)) end
function module.event_dispatch(a, b, c) ns.scriptapi_event_dispatch(a, b, c) end
function module.event_dispatch_n(a, b, c) ns.scriptapi_event_dispatch(ns.scriptapi_event_find(a), b, c) end
jit.off(module.event_dispatch, true)
jit.off(module.event_dispatch_n, true)
module.track_find = ns.scriptapi_track_find
module.track_isoccupied = ns.scriptapi_track_isoccupied
function module.track_isoccupied_n(a) return ns.scriptapi_track_isoccupied(ns.scriptapi_track_find(a)) end
module.isolated_find = ns.scriptapi_isolated_find
module.isolated_isoccupied = ns.scriptapi_isolated_isoccupied
function module.isolated_isoccupied_n(a) return ns.scriptapi_isolated_isoccupied(ns.scriptapi_isolated_find(a)) end
function module.train_getname(a) return text_of(ns.scriptapi_train_getname(a)) end
function module.dynobj_putvalues(a, b) ns.scriptapi_dynobj_putvalues(a, b.str, b.num1, b.num2) end
module.memcell_find = ns.scriptapi_memcell_find
function module.memcell_read(a)
  local values = ns.scriptapi_memcell_read(a)
  return { str = text_of(values.str), num1 = values.num1, num2 = values.num2 }
end
function module.memcell_read_n(a) return module.memcell_read(ns.scriptapi_memcell_find(a)) end
function module.memcell_update(a, b) ns.scriptapi_memcell_update(a, b.str, b.num1, b.num2) end
function module.memcell_update_n(a, b) ns.scriptapi_memcell_update(ns.scriptapi_memcell_find(a), b.str, b.num1, b.num2) end
module.random = ns.scriptapi_random
module.writelog = ns.scriptapi_writelog
module.writeerrorlog = ns.scriptapi_writeerrorlog
return module
)lua";

// Builds the scripts' global table from the real one; run once in the real
// globals. string.dump is left out with the loaders: nothing may turn text or
// bytecode into code outside the sandbox.
constexpr const char *sandbox_text = R"lua(
local real_require = require
local function copy(source, skip)
  local result = {}
  for key, value in pairs(source) do
    if key ~= skip then result[key] = value end
  end
  return result
end
local sandbox = {}
for _, key in ipairs({ "assert", "error", "ipairs", "next", "pairs", "pcall", "select", "tonumber",
                       "tostring", "type", "unpack", "xpcall", "rawequal", "rawget", "rawset",
                       "setmetatable", "getmetatable" }) do
  sandbox[key] = _G[key]
end
sandbox.string = copy(string, "dump")
sandbox.table = copy(table)
sandbox.math = copy(math)
sandbox.os = { time = os.time, clock = os.clock, date = os.date, difftime = os.difftime }
sandbox.require = function(name)
  if name == "vk38.events" then
    return real_require(name)
  end
  error("module '" .. tostring(name) .. "' is not available to scenario scripts", 2)
end
sandbox._G = sandbox
return sandbox
)lua";

// Reads the error value on top of the stack without popping it. lua_tostring gives null for a
// value such as a table, as after error({}). The text is copied because Lua's own string may be
// collected once the stack is cleared.
std::string top_message(lua_State *state) {
    const char *message = lua_tostring(state, -1);
    return message != nullptr ? message : "(error object is not a string)";
}

} // namespace

lua_scripting::lua_scripting() {
    state_ = luaL_newstate();
    if (state_ == nullptr) {
        // Logging is not ready before the entry point; run_file reports it.
        return;
    }
    // Reached only by errors raised outside a protected call.
    lua_atpanic(state_, &lua_scripting::panic_handler);
    luaL_openlibs(state_);
    lua_getfield(state_, LUA_GLOBALSINDEX, "package");
    lua_pushstring(state_, "preload");
    // Replaces the key on top with the package.preload table. After the closure is pushed that
    // table lies at -2, where lua_setfield expects it. require looks in this table before it
    // searches for files.
    lua_gettable(state_, -2);
    lua_pushcclosure(state_, &lua_scripting::load_events_module, 0);
    lua_setfield(state_, -2, "vk38.events");
    // Drops the package and preload tables, so the next step starts from an empty stack.
    lua_settop(state_, 0);
    // This chunk keeps the real globals, which it needs to copy from. Its one result is the
    // sandbox table.
    if (luaL_loadstring(state_, sandbox_text) == 0 && lua_pcall(state_, 0, 1, 0) == 0) {
        // Pops the table and anchors it in the registry, so it is not collected between scripts.
        // run_file takes a negative reference to mean that there is no sandbox.
        sandbox_ = luaL_ref(state_, LUA_REGISTRYINDEX);
    }
    // Also clears the error message when the sandbox text failed.
    lua_settop(state_, 0);
}

lua_scripting::~lua_scripting() {
    if (state_ != nullptr) {
        lua_close(state_);
    }
}

// Goes through its checks from cheapest to the run itself; each failure is logged and gives false.
// The Lua stack is empty again on every return, so calls can follow one another.
bool lua_scripting::run_file(const std::string &file_name) {
    if (state_ == nullptr || sandbox_ < 0) {
        write_error_log("Bad scenario: cannot create lua state, script \"" + file_name + "\" not run");
        return false;
    }
    // Tested before the file is opened, so a refused script is not read.
    if (!is_confined_path(file_name)) {
        write_error_log("Bad scenario: script path \"" + file_name + "\" refused");
        return false;
    }
    std::ifstream file = open_input_file(file_name);
    if (!file.is_open()) {
        write_error_log("Bad scenario: script \"" + file_name + "\" not found");
        return false;
    }
    // The whole text is read first so that its first byte can be tested before the loader sees it.
    // An empty file passes and runs as an empty chunk.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Bytecode can break the interpreter's invariants: only source text is run.
    if (!text.empty() && text.front() == LUA_SIGNATURE[0]) {
        write_error_log("Bad scenario: script \"" + file_name + "\" is precompiled, refused");
        return false;
    }
    const std::string chunk_name = "@" + file_name;
    if (luaL_loadbuffer(state_, text.data(), text.size(), chunk_name.c_str()) != 0) {
        // The message lies on the stack, so it must be read before the stack is cleared.
        write_error_log("Bad scenario: " + top_message(state_));
        lua_settop(state_, 0);
        return false;
    }
    // Must come before the call: a freshly loaded chunk has the real globals as its environment.
    // lua_setfenv pops the table and leaves the chunk on top. Every script gets the same table, so
    // a global set by one is seen by those run later.
    lua_rawgeti(state_, LUA_REGISTRYINDEX, sandbox_);
    lua_setfenv(state_, -2);
    // A script that fails halfway keeps its effects: events it has created stay in the scheduler.
    const bool ran = lua_pcall(state_, 0, LUA_MULTRET, 0) == 0;
    if (!ran) {
        write_error_log("Bad scenario: " + top_message(state_));
    }
    // Drops whatever number of results the script returned, or the error message.
    lua_settop(state_, 0);
    return ran;
}

// Lua ends the process once this returns, so the message also goes to the standard error stream.
int lua_scripting::panic_handler(lua_State *state) {
    const std::string message = top_message(state);
    write_error_log(message, log_category::general);
    std::fprintf(stderr, "Velmora: %s\n", message.c_str());
    return 0;
}

// Called by require, which keeps the result, so the module text normally runs once per state. The
// 1 hands over the table on top of the stack. With 0 require gives the script the value true
// instead of a table, and the log line is then the only sign of the cause.
int lua_scripting::load_events_module(lua_State *state) {
    if (luaL_loadstring(state, events_module_text) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
        write_error_log(top_message(state), log_category::general);
        return 0;
    }
    return 1;
}

// The record the module declares, laid out with the platform's alignment.
struct memcell_values {
    // Order and types must match the declaration in the module text, because the FFI does not
    // compare the two. The text is lent, not handed over; memcell_read copies it at once with
    // ffi.string.
    const char *str;
    double num1;
    double num2;
};

namespace {

// A Lua nil arrives through the FFI as a null pointer, from which a std::string must not be built.
std::string text_or_empty(const char *text) { return text != nullptr ? text : ""; }

} // namespace

// The scripting interface: found by name in the running program through ffi.C.
extern "C" {

// Makes an event that calls back into Lua. The name is stored with its case as given, while
// create_event_from_parser lower-cases the names it reads, and event_by_name compares exactly.
basic_event *scriptapi_event_create(const char *name, double delay, double randomdelay,
                                    lua_event::handler_function handler) {
    auto event = std::make_unique<lua_event>(handler);
    event->name = text_or_empty(name);
    event->delay = delay;
    event->delay_random = randomdelay;
    basic_event *raw = event.get();
    // The scheduler takes ownership and the script gets a plain pointer. When add_event drops a
    // repeated name, the event is already destroyed, so null is returned instead of raw.
    return Events.add_event(std::move(event)) ? raw : nullptr;
}

basic_event *scriptapi_event_find(const char *name) {
    basic_event *event = Events.event_by_name(text_or_empty(name));
    if (event == nullptr) {
        write_log("lua: missing event: " + text_or_empty(name), log_category::general);
    }
    return event;
}

// Points into the event's own string; the module copies it and turns null into a Lua error.
const char *scriptapi_event_getname(basic_event *event) { return event != nullptr ? event->name.c_str() : nullptr; }

// The delay is added to the event's own: 3 for an event with a delay of 5 launches it after 8
// seconds, plus any random part. An event that runs immediately launches inside this call. A null
// event is ignored, so dispatching an unknown name only logs it.
void scriptapi_event_dispatch(basic_event *event, TDynamicObject *activator, double delay) {
    if (event != nullptr) {
        Events.schedule(event, activator, delay);
    }
}

TTrack *scriptapi_track_find(const char *name) {
    TTrack *track = track_registry.find(text_or_empty(name));
    if (track == nullptr) {
        write_log("lua: missing track: " + text_or_empty(name), log_category::general);
    }
    return track;
}

// A null track counts as not occupied, so a script that misspells the name sees a free track.
bool scriptapi_track_isoccupied(TTrack *track) { return track != nullptr && !track->TrackVehicles.empty(); }

// Writes no line for a missing name, unlike the event, track and memory cell look-ups.
TIsolated *scriptapi_isolated_find(const char *name) { return TIsolated::FindOrCreate(text_or_empty(name)); }

bool scriptapi_isolated_isoccupied(TIsolated *isolated) { return isolated != nullptr && isolated->Occupancy > 0; }

// Null without a vehicle or driver, which the module reports as a Lua error. The returned text is
// overwritten by the next call, for whatever vehicle, so a caller has to copy it first.
const char *scriptapi_train_getname(TDynamicObject *dyn) {
    if (dyn == nullptr || dyn->Driver == nullptr) {
        return nullptr;
    }
    // The driver hands out a copy; the last one stays here until the next call.
    static std::string train_name;
    train_name = dyn->Driver->TimetableName();
    return train_name.c_str();
}

void scriptapi_dynobj_putvalues(TDynamicObject *dyn, const char *str, double num1, double num2) {
    if (dyn == nullptr) {
        return;
    }
    constexpr int script_command_source = 8;
    // A driver takes precedence and the physics gets the command only without one; with neither,
    // the command is dropped.
    if (dyn->Driver != nullptr) {
        dyn->Driver->OfferCommand(text_or_empty(str), num1, num2, glm::dvec3(0.0), script_command_source);
    } else if (dyn->Physics != nullptr) {
        dyn->Physics->ReceiveCommand(text_or_empty(str), num1, num2, Vector3D(0.0, 0.0, 0.0));
    }
}

TMemCell *scriptapi_memcell_find(const char *name) {
    TMemCell *cell = memcell_registry.find(text_or_empty(name));
    if (cell == nullptr) {
        write_log("lua: missing memcell: " + text_or_empty(name), log_category::general);
    }
    return cell;
}

memcell_values scriptapi_memcell_read(TMemCell *mc) {
    if (mc == nullptr) {
        // The null text makes the module raise an error, so a missing cell is not mistaken for an
        // empty one.
        return {nullptr, 0.0, 0.0};
    }
    return {mc->Text().c_str(), mc->Value1(), mc->Value2()};
}

// All three parts are written at once. A script that wants to change only num1 has to read the
// cell first and pass the other two back; a nil str writes an empty text.
void scriptapi_memcell_update(TMemCell *mc, const char *str, double num1, double num2) {
    if (mc != nullptr) {
        mc->ApplyValues(text_or_empty(str), num1, num2,
                        TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
    }
}

double scriptapi_random(double a, double b) { return random_between(a, b); }

void scriptapi_writelog(const char *txt) { write_log("lua: log: " + text_or_empty(txt), log_category::lua); }

// Also the way out for failing handlers: the pcall wrapper in event_preparefunc reports them here.
void scriptapi_writeerrorlog(const char *txt) {
    write_error_log("lua: log: " + text_or_empty(txt), log_category::lua);
}

} // extern "C"
