#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// The stand-in for the window messages of the companion link: a Unix-domain
// datagram socket bound under the simulator's name in the user's runtime
// folder, sending to the socket of the companion's name beside it. Datagrams
// carry the sender's credentials; only the program's own user is heard.
class companion_socket {
public:
    enum class receive_result { record, nothing, refused };

    companion_socket() = default;
    ~companion_socket() { close(); }
    companion_socket(const companion_socket &) = delete;
    companion_socket &operator=(const companion_socket &) = delete;

    // Binds "<folder>/<own name>" (mode 0600), replacing a socket file that no
    // process holds any more; false with a log line, also when the peer's path
    // would not fit a socket address.
    bool open(const std::string &folder, const std::string &own_name, const std::string &peer_name);
    void close();
    bool is_open() const { return descriptor_ >= 0; }
    const std::string &folder() const { return folder_; }

    // Never blocks. A missing or refusing peer loses the record silently; a
    // peer whose queue is full loses it with one log line until a send succeeds.
    bool send(const std::string &peer_name, std::span<const std::uint8_t> record);
    // One waiting datagram into the buffer, never blocking: a record of its own
    // user (length in size), nothing waiting, or a datagram dropped (a foreign
    // user, or longer than the buffer) with a log line.
    receive_result receive(std::span<std::uint8_t> buffer, std::size_t &size);

    // $XDG_RUNTIME_DIR when set, else "<tmp_root>/vk38-<uid>", made with mode
    // 0700; empty, with a log line, when that is not a folder of the user's own.
    static std::string runtime_folder(const char *xdg_runtime_dir, const std::string &tmp_root);

private:
    int descriptor_ = -1;
    std::string folder_;
    std::string path_;
    bool peer_full_reported_ = false;
};
