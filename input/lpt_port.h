#pragma once

#include "input/device_roots.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

// A parallel port whose data register shows feedback bits.
class lpt_port {
public:
    virtual ~lpt_port() = default;

    // The byte goes to the data register ("Out32" of the port's base address).
    // Failures are not reported: the lights just stay as they were.
    virtual void write_data(std::uint8_t value) = 0;
};

// The ppdev node of the parport whose base address is the port value (from
// <proc>/sys/dev/parport/parportN/base-addr), else <dev>/parport0 when it
// exists; none when neither is there.
std::optional<std::filesystem::path> find_parport_node(int port, const device_roots &roots);

// The port through ppdev, claimed and in compatibility mode (the standard mode
// that the extended control register would select). Null when there is no node
// or it cannot be opened or claimed, each with a log line.
std::unique_ptr<lpt_port> open_lpt_port(int port, const device_roots &roots);
