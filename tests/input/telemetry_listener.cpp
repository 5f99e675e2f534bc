/*
 * Plays the receiving end of the telemetry connection on a loopback port chosen by the system.
 * Over UDP each datagram must be exactly one record; over TCP the single connection is accepted on
 * first use, and the byte stream is cut into records, with an incomplete tail kept in pending_.
 * The reading calls wait the full time for the first data and stop once the line is quiet, so they
 * return what has arrived and not a requested number of records.
 */
#include "tests/input/telemetry_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <stdexcept>

namespace vk38::test {
namespace {

// Room for twelve 4-byte floats.
constexpr std::size_t record_bytes = 48;
constexpr std::chrono::milliseconds quiet{50};

int bound_socket(int type, int &port, int receive_buffer) {
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) {
        throw std::runtime_error("telemetry listener: no socket");
    }
    // Set before listen(), since an accepted TCP connection takes its buffer size from the
    // listening socket.
    if (receive_buffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname() then reads back, so tests
    // running side by side don't collide.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("telemetry listener: cannot bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLIN, 0};
    // A closed or broken connection also counts as readable; the recv() that follows tells the
    // difference.
    return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

} // namespace

telemetry_values decode_record(const std::uint8_t *bytes) {
    telemetry_values values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            // Bytes are joined lowest first whatever the host's own order: 00 00 80 3F becomes
            // 0x3F800000, which is 1.0.
            bits |= std::uint32_t(bytes[i * 4 + b]) << (8 * b);
        }
        values[i] = std::bit_cast<float>(bits);
    }
    return values;
}

telemetry_listener::telemetry_listener(telemetry_protocol protocol, int receive_buffer) : protocol_(protocol) {
    const bool tcp = protocol == telemetry_protocol::tcp;
    socket_ = bound_socket(tcp ? SOCK_STREAM : SOCK_DGRAM, port_, receive_buffer);
    // A constructor that throws gets no destructor call, so the socket has to be closed here
    // before leaving.
    if (tcp && ::listen(socket_, 1) != 0) {
        ::close(socket_);
        throw std::runtime_error("telemetry listener: cannot listen");
    }
}

telemetry_listener::~telemetry_listener() {
    close();
}

// Each descriptor is set to -1 once closed, so a test may call this early and the destructor can
// repeat it without closing a number that has since been reused.
void telemetry_listener::close() {
    for (int *fd : {&connection_, &socket_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool telemetry_listener::accept_waiting(std::chrono::milliseconds wait) {
    // Accepts once. With a connection in place this returns at once, and after close() it gives
    // false without waiting.
    if (connection_ < 0 && socket_ >= 0 && readable(socket_, wait)) {
        connection_ = ::accept(socket_, nullptr, nullptr);
    }
    return connection_ >= 0;
}

std::vector<telemetry_values> telemetry_listener::receive(std::chrono::milliseconds wait) {
    std::vector<telemetry_values> records;
    if (protocol_ == telemetry_protocol::udp) {
        for (auto limit = wait; readable(socket_, limit); limit = quiet) {
            // The buffer is larger than a record, so a datagram that is too long shows a wrong
            // size and is not silently cut to 48 bytes.
            std::array<std::uint8_t, 256> datagram{};
            const ssize_t got = ::recv(socket_, datagram.data(), datagram.size(), 0);
            if (got == static_cast<ssize_t>(record_bytes)) {
                records.push_back(decode_record(datagram.data()));
            } else {
                throw std::runtime_error("telemetry listener: a datagram of " + std::to_string(got) + " bytes");
            }
        }
        return records;
    }
    if (!accept_waiting(wait)) {
        return records;
    }
    for (auto limit = wait; readable(connection_, limit); limit = quiet) {
        std::array<std::uint8_t, 4096> chunk{};
        const ssize_t got = ::recv(connection_, chunk.data(), chunk.size(), 0);
        // Zero means the peer has closed. Such a socket stays readable, so without the break the
        // loop would spin for ever.
        if (got <= 0) {
            break;
        }
        pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + got);
    }
    // With 100 bytes pending, two records use 96 and 4 stay for the next call.
    std::size_t used = 0;
    for (; pending_.size() - used >= record_bytes; used += record_bytes) {
        records.push_back(decode_record(pending_.data() + used));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return records;
}

std::vector<std::uint8_t> telemetry_listener::drain_stream(std::chrono::milliseconds wait) {
    // Bytes left over by receive() come first to keep the stream in order. The clear() is needed
    // because a moved-from vector has no promised content.
    std::vector<std::uint8_t> bytes = std::move(pending_);
    pending_.clear();
    if (!accept_waiting(wait)) {
        return bytes;
    }
    // Every round allows the full wait, not the short quiet time, so a slow sender isn't cut off
    // early.
    while (readable(connection_, wait)) {
        std::array<std::uint8_t, 65536> chunk{};
        const ssize_t got = ::recv(connection_, chunk.data(), chunk.size(), 0);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

// The socket is bound only to learn a free port number and never listens, so a connection attempt
// to that port is refused as long as nobody else takes it.
std::string telemetry_listener::refused_port() {
    int port = 0;
    const int fd = bound_socket(SOCK_STREAM, port, 0);
    ::close(fd);
    return std::to_string(port);
}

} // namespace vk38::test
