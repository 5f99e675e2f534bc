#pragma once

#include "foundation/config.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The motion platform's socket: a client of a TCP stream or a connected UDP
// datagram socket, sending only. Every call returns at once except open, which
// waits for a connection at most its wait per resolved address. No send raises
// SIGPIPE: a listener that went away is a failed send, never the end of the program.
class telemetry_socket {
public:
    enum class open_result { connected, resolve_failed, create_failed, connect_failed };
    enum class send_result {
        sent,
        // A stream took part of the record; the rest goes with the next calls.
        partly_sent,
        // The socket could take nothing now, or a stream is still finishing the last record.
        dropped,
        failed,
    };
    static constexpr std::size_t max_record_size = 64;

    telemetry_socket() = default;
    ~telemetry_socket();
    telemetry_socket(const telemetry_socket &) = delete;
    telemetry_socket &operator=(const telemetry_socket &) = delete;

    // Resolves the host and port (any address family) and connects to the
    // addresses in the resolver's order until one connects.
    open_result open(telemetry_protocol protocol, const std::string &host, const std::string &port,
                     std::chrono::milliseconds wait_per_address);
    // Shuts the socket down both ways and closes it.
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The descriptor, -1 when closed; for measuring a bare send against it.
    int descriptor() const { return fd_; }
    // A stream record sent in part is waiting for its rest.
    bool has_pending() const { return pending_from_ < pending_to_; }

    // One record of at most max_record_size bytes. A stream finishes a record
    // sent in part before it starts the next.
    send_result send(std::span<const std::uint8_t> record);
    // Sends what is left of a stream's record; sent when nothing is left.
    send_result finish_pending();

private:
    int fd_ = -1;
    std::array<std::uint8_t, max_record_size> pending_{};
    std::size_t pending_from_ = 0;
    std::size_t pending_to_ = 0;
};
