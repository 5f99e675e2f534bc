/*
 * Carries the companion's records over a Unix datagram socket that never makes the caller wait.
 * runtime_folder picks and checks the folder, open binds the socket file there, and send and
 * receive then work on that descriptor until close removes the file. A descriptor below zero is
 * the closed state, which send and receive meet by doing nothing. What goes wrong ends in a return
 * value, usually with a log line, so the program can run without a link.
 */
#include "input/companion_socket.h"

#include "foundation/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// False when the path does not fit the address (sun_path holds 108 bytes with its NUL).
bool make_address(const std::string &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The closing NUL needs a place too, so with 108 bytes the longest path accepted has 107
    // characters.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int bind_to(int descriptor, const sockaddr_un &address) {
    return ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

// A socket file left by a process that ended refuses connections; one held by a
// running simulator accepts them.
bool held_by_nobody(const sockaddr_un &address) {
    struct stat status{};
    // lstat does not follow links, so a link or an ordinary file at this path is left alone.
    if (::lstat(address.sun_path, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // errno is read in the same expression, before closing the probe can change it. Other errors,
    // such as a denied permission, do not prove that the file is abandoned.
    const bool refused = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 &&
                         errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

std::string error_text() {
    return std::strerror(errno);
}

} // namespace

std::string companion_socket::runtime_folder(const char *xdg_runtime_dir, const std::string &tmp_root) {
    std::string folder;
    // A variable that is set but empty is treated like one that is missing.
    if (xdg_runtime_dir != nullptr && xdg_runtime_dir[0] != '\0') {
        folder = xdg_runtime_dir;
    } else {
        folder = tmp_root + "/vk38-" + std::to_string(::getuid());
        // An existing folder is accepted for now; the check of type and owner below decides about
        // it. User 1000 gets "/tmp/vk38-1000" when tmp_root is "/tmp".
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            write_error_log("Bad companion link: cannot create the folder \"" + folder + "\": " + error_text());
            return {};
        }
    }
    // lstat: a link planted in the folder's place is refused like a foreign folder.
    struct stat status{};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        write_error_log("Bad companion link: \"" + folder + "\" is not a folder of the user's own");
        return {};
    }
    return folder;
}

bool companion_socket::open(const std::string &folder, const std::string &own_name, const std::string &peer_name) {
    // Drops an earlier link first, so a failed open leaves the socket closed rather than on the
    // old folder.
    close();
    const std::string path = folder + "/" + own_name;
    sockaddr_un address{};
    // Both paths are tried before a socket exists, so a peer path that is too long shows up now
    // and not at every send.
    for (const std::string &name : {own_name, peer_name}) {
        if (!make_address(folder + "/" + name, address)) {
            write_log("Companion link: the socket path \"" + folder + "/" + name + "\" is too long, no link");
            return false;
        }
    }
    // Built again because the loop left the peer's path in the address.
    make_address(path, address);
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        write_log("Companion link: no socket (" + error_text() + "), no link");
        return false;
    }
    const int on = 1;
    // Set before the bind makes the socket reachable, so no datagram can be queued without its
    // sender's credentials.
    bool bound = ::setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0;
    if (bound && bind_to(descriptor, address) != 0) {
        // The order matters: the file is removed only when the name is taken and no process holds
        // it, and the second bind runs only after the removal.
        bound = errno == EADDRINUSE && held_by_nobody(address) && ::unlink(path.c_str()) == 0 &&
                bind_to(descriptor, address) == 0;
    }
    // The folder is the user's own, so nobody else reaches the file between bind and chmod.
    if (!bound || ::chmod(path.c_str(), 0600) != 0) {
        // Another simulator of the user holds it: this one runs without a link.
        write_log("Companion link: cannot bind \"" + path + "\" (" + error_text() + "), no link");
        ::close(descriptor);
        return false;
    }
    // The members change only after every step has succeeded, so is_open cannot report a half-made
    // link.
    descriptor_ = descriptor;
    folder_ = folder;
    path_ = path;
    peer_full_reported_ = false;
    return true;
}

// May be called repeatedly, as open and the destructor do; without a descriptor it must not unlink
// anything.
void companion_socket::close() {
    if (descriptor_ < 0) {
        return;
    }
    ::close(descriptor_);
    ::unlink(path_.c_str());
    descriptor_ = -1;
    path_.clear();
}

bool companion_socket::send(const std::string &peer_name, std::span<const std::uint8_t> record) {
    sockaddr_un peer{};
    if (descriptor_ < 0 || !make_address(folder_ + "/" + peer_name, peer)) {
        return false;
    }
    // MSG_NOSIGNAL turns a broken connection into an error code instead of a signal that could end
    // the program.
    const ssize_t sent = ::sendto(descriptor_, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&peer), sizeof(peer));
    if (sent == static_cast<ssize_t>(record.size())) {
        // A delivered record arms the log line again, so the next run of losses is reported once
        // more.
        peer_full_reported_ = false;
        return true;
    }
    // No companion listening: the window that was not found.
    if (sent < 0 && (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)) {
        return false;
    }
    // Reached for a full queue and other unexpected errors; only the first failure since the last
    // successful send is logged.
    if (!peer_full_reported_) {
        peer_full_reported_ = true;
        write_log("Companion link: the companion program does not read, messages are lost (" + error_text() + ")");
    }
    return false;
}

companion_socket::receive_result companion_socket::receive(std::span<std::uint8_t> buffer, std::size_t &size) {
    size = 0;
    if (descriptor_ < 0) {
        return receive_result::nothing;
    }
    iovec part{buffer.data(), buffer.size()};
    // Holds exactly one credentials message, aligned because the CMSG macros read it as a cmsghdr.
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = ::recvmsg(descriptor_, &message, MSG_DONTWAIT);
    // An empty queue and a real receive error look the same to the caller, and either one ends its
    // polling loop.
    if (received < 0) {
        return receive_result::nothing;
    }
    const ucred *credentials = nullptr;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
            header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            credentials = reinterpret_cast<const ucred *>(CMSG_DATA(header));
        }
    }
    // The kernel supplies these credentials, and a datagram without them is dropped like one from
    // another user.
    if (credentials == nullptr || credentials->uid != ::getuid()) {
        write_error_log("Bad companion message: a datagram of user " +
                        (credentials != nullptr ? std::to_string(credentials->uid) : std::string("unknown")) +
                        " dropped");
        return receive_result::refused;
    }
    // recvmsg cuts a long datagram to the buffer and sets this flag: 1500 bytes into a buffer of
    // 1024 would otherwise look like a whole record of 1024.
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        write_error_log("Bad companion message: a datagram longer than " + std::to_string(buffer.size()) +
                        " bytes dropped");
        return receive_result::refused;
    }
    // Set only for an accepted record; in the other cases size stays 0.
    size = static_cast<std::size_t>(received);
    return receive_result::record;
}
