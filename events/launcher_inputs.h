#pragma once

// What the event launchers read of the world beyond events/: the held keys and
// the simulation clock. The program installs the window library's key states
// and the scenario clock; tests install fakes.

struct hour_and_minute {
    int hour = -1;
    int minute = -1;
};

struct launcher_input_hooks {
    // True while the key of that window-library code is held; null: no key is held.
    bool (*key_pressed)(int key) = nullptr;
    // The simulation clock's time of day; null: hour -1, which no launcher has.
    hour_and_minute (*time_of_day)() = nullptr;
};

extern launcher_input_hooks LauncherInputs;
