/*
 * Connects a TCP or UDP socket to a host and port, then sends records over it without waiting for
 * room in the socket buffer. open resolves the name and tries the addresses in turn until one
 * connects; send first pushes out what is left of an earlier record, then tries the new one. The
 * two share fd_, negative while closed, and the range pending_from_ to pending_to_ of pending_,
 * which holds the unsent tail. close resets both, so a tail never crosses into another connection.
 */
#include "input/telemetry_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A non-blocking connect, waited for until the deadline.
bool connect_within(int fd, const sockaddr *address, socklen_t length, std::chrono::milliseconds wait) {
    if (::connect(fd, address, length) == 0) {
        return true;
    }
    // An interrupted connect carries on in the background just like one in progress, so both are
    // waited for below.
    if (errno != EINPROGRESS && errno != EINTR) {
        return false;
    }
    // The deadline is fixed once, so polls cut short by signals cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLOUT, 0};
        // Clamped at 0 because poll takes a negative timeout as "wait forever".
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) {
            break;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
    // A writable socket only says that the attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t error_length = sizeof(error);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 && error == 0;
}

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ENOBUFS;
}

} // namespace

telemetry_socket::~telemetry_socket() {
    close();
}

telemetry_socket::open_result telemetry_socket::open(telemetry_protocol protocol, const std::string &host,
                                                     const std::string &port,
                                                     std::chrono::milliseconds wait_per_address) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = protocol == telemetry_protocol::tcp ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo *addresses = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0) {
        return open_result::resolve_failed;
    }
    bool created = false;
    for (const addrinfo *a = addresses; a != nullptr && fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        created = true;
        if (connect_within(fd, a->ai_addr, a->ai_addrlen, wait_per_address)) {
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(addresses);
    if (fd_ >= 0) {
        return open_result::connected;
    }
    // Tells "no address gave a socket" from "a socket was made but no connection came about".
    return created ? open_result::connect_failed : open_result::create_failed;
}

void telemetry_socket::close() {
    if (fd_ < 0) {
        return;
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    pending_from_ = pending_to_ = 0;
}

telemetry_socket::send_result telemetry_socket::send(std::span<const std::uint8_t> record) {
    // The size limit also bounds the tail that is copied into pending_ below.
    if (fd_ < 0 || record.size() > max_record_size) {
        return send_result::failed;
    }
    const send_result tail = finish_pending();
    // While the old tail is still waiting, the new record is dropped whole, since its bytes would
    // land inside the unfinished one.
    if (tail != send_result::sent) {
        return tail == send_result::failed ? send_result::failed : send_result::dropped;
    }
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE.
    const ssize_t sent = ::send(fd_, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        return would_block(errno) ? send_result::dropped : send_result::failed;
    }
    const auto taken = static_cast<std::size_t>(sent);
    if (taken == record.size()) {
        return send_result::sent;
    }
    // Only a stream takes part of a record: the listener must never see a
    // record's tail as the start of the next.
    std::copy(record.begin() + static_cast<std::ptrdiff_t>(taken), record.end(), pending_.begin());
    // If 60 of 100 bytes were taken, the other 40 now sit at the front of pending_ as the range 0
    // to 40.
    pending_from_ = 0;
    pending_to_ = record.size() - taken;
    return send_result::partly_sent;
}

// Progress stays in pending_from_ between calls; with nothing pending the result is sent.
telemetry_socket::send_result telemetry_socket::finish_pending() {
    while (pending_from_ < pending_to_) {
        const ssize_t sent =
            ::send(fd_, pending_.data() + pending_from_, pending_to_ - pending_from_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (would_block(errno)) {
                return send_result::partly_sent;
            }
            // The record cannot be finished; the stream has failed anyway.
            pending_from_ = pending_to_ = 0;
            return send_result::failed;
        }
        pending_from_ += static_cast<std::size_t>(sent);
    }
    pending_from_ = pending_to_ = 0;
    return send_result::sent;
}
