/*
 * Drives a parallel port's data lines through the Linux ppdev driver. open_lpt_port finds the
 * node, opens and claims it, and only then builds the object, which owns the descriptor and gives
 * up the claim and the descriptor when destroyed.
 */
#include "input/lpt_port.h"

#include "foundation/log.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace {

class ppdev_lpt_port final : public lpt_port {
public:
    explicit ppdev_lpt_port(int fd) : fd_(fd) {}
    ~ppdev_lpt_port() override {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
    // A copy would release and close the same descriptor twice.
    ppdev_lpt_port(const ppdev_lpt_port &) = delete;
    ppdev_lpt_port &operator=(const ppdev_lpt_port &) = delete;

    void write_data(std::uint8_t value) override {
        unsigned char data = value;
        ::ioctl(fd_, PPWDATA, &data);
    }

private:
    int fd_;
};

std::string error_text(int error) {
    return std::strerror(error);
}

} // namespace

std::optional<std::filesystem::path> find_parport_node(int port, const device_roots &roots) {
    std::error_code error;
    // With the error code a missing directory ends the loop at once instead of throwing, and the
    // fallback below gets its turn.
    for (std::filesystem::directory_iterator entry(roots.proc / "sys" / "dev" / "parport", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (device_number(name, "parport") && attribute_number(entry->path() / "base-addr", 10) == port) {
            return roots.dev / name;
        }
    }
    const auto fallback = roots.dev / "parport0";
    if (std::filesystem::exists(fallback, error)) {
        return fallback;
    }
    return std::nullopt;
}

std::unique_ptr<lpt_port> open_lpt_port(int port, const device_roots &roots) {
    const auto node = find_parport_node(port, roots);
    if (!node) {
        write_log("lpt: no parallel port device for port " + std::to_string(port));
        return nullptr;
    }
    const int fd = ::open(node->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        write_log("lpt: cannot open " + node->string() + ": " + error_text(error));
        return nullptr;
    }
    // ppdev refuses data writes on an unclaimed port. No object owns the descriptor yet, so the
    // failure path closes it itself.
    if (::ioctl(fd, PPCLAIM) != 0) {
        const int error = errno;
        write_log("lpt: cannot claim " + node->string() + ": " + error_text(error));
        ::close(fd);
        return nullptr;
    }
    int mode = IEEE1284_MODE_COMPAT;
    ::ioctl(fd, PPSETMODE, &mode);
    write_log("lpt: " + node->string() + " claimed");
    return std::make_unique<ppdev_lpt_port>(fd);
}
