#pragma once

#include <string>
#include <vector>

// The application: start-up, (later) the main loop and shut-down.
class simulator_app {
public:
    // Runs the start-up steps in order. False when a step failed; the reason is
    // already logged with the prefix "Bad init: ".
    bool init(int argc, char *argv[]);

    // What can run after start-up so far: reports that no scenario can be opened yet.
    void run();

private:
    void reset_log_files();
    bool read_command_line(const std::vector<std::string> &arguments);
    void write_banner();

    std::string program_name_{"vk38"};
};

// The application object, built before the entry point like the other globals.
extern simulator_app Application;

// The first line of the usage text for an unknown command line argument.
std::string usage_text(const std::string &program_name);
