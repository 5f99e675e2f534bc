#pragma once

#include <string>

struct lua_State;

// The one Lua state of the run, shared by every script of a scenario (their
// globals meet). Scenario scripts run in a sandbox: the safe parts of the base
// library, string, table, math, the os time functions and a require that only
// gives the built-in module "vk38.events", which keeps its own FFI access to the
// program's exported scriptapi_ functions. Main thread only.
class lua_scripting {
public:
    // A state that cannot be made leaves scripting off; run_file then reports it.
    lua_scripting();
    ~lua_scripting();

    lua_scripting(const lua_scripting &) = delete;
    lua_scripting &operator=(const lua_scripting &) = delete;

    // Runs a script once. A path that is absolute or climbs out with "..", a
    // missing file, precompiled code, a load or a run error are logged and give
    // false; the script's effects so far stay.
    bool run_file(const std::string &file_name);

    // Unrecoverable errors outside protected calls: an error line, then Lua aborts.
    static int panic_handler(lua_State *state);
    // package.preload["vk38.events"]: runs the built-in module text, whose table
    // require hands on; an error line and no table when it fails.
    static int load_events_module(lua_State *state);

    lua_State *state() const { return state_; }

private:
    lua_State *state_ = nullptr;
    int sandbox_ = -1; // registry reference of the scripts' global table
};

extern lua_scripting Lua;
