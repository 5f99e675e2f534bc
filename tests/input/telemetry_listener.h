#pragma once

#include "foundation/config.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vk38::test {

// A motion telemetry record as its twelve floats.
using telemetry_values = std::array<float, 12>;

// A listener on 127.0.0.1 at a port of the system's choosing: a bound UDP
// socket, or a TCP socket that takes one connection.
class telemetry_listener {
public:
    // receive_buffer > 0 sets a small receive buffer, so a sender fills it soon.
    explicit telemetry_listener(telemetry_protocol protocol, int receive_buffer = 0);
    ~telemetry_listener();
    telemetry_listener(const telemetry_listener &) = delete;
    telemetry_listener &operator=(const telemetry_listener &) = delete;

    std::string port() const { return std::to_string(port_); }

    // The records that arrived, waiting up to the wait for the first and then
    // until the line stays quiet for a moment; a TCP stream's unfinished record
    // stays for the next call.
    std::vector<telemetry_values> receive(std::chrono::milliseconds wait = std::chrono::milliseconds(200));
    // Every byte a TCP connection delivered until the sender stops for the wait.
    std::vector<std::uint8_t> drain_stream(std::chrono::milliseconds wait = std::chrono::milliseconds(300));
    // Closes the connection and the listening socket: a peer that went away.
    void close();

    // A port on which nothing listens (bound once, then released).
    static std::string refused_port();

private:
    bool accept_waiting(std::chrono::milliseconds wait);

    telemetry_protocol protocol_;
    int socket_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::vector<std::uint8_t> pending_;
};

telemetry_values decode_record(const std::uint8_t *bytes);

} // namespace vk38::test
