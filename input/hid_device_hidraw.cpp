/*
 * Finds a HID board through Linux's hidraw class and exchanges reports with it. open_pokeys55_hid
 * has find_hidraw_node compare each node's USB ancestors with the wanted identity, then opens the
 * match and hands the descriptor to a hidraw_device. Writes include the number byte, while reads
 * are bounded by poll and placed one byte further on to leave room for it.
 */
#include "input/hid_device.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

hidraw_device::hidraw_device(int fd) : fd_(fd) {}

hidraw_device::~hidraw_device() {
    ::close(fd_);
}

bool hidraw_device::write_report(const hid_report &report) {
    ssize_t written = 0;
    do {
        written = ::write(fd_, report.data(), report.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(report.size());
}

std::size_t hidraw_device::read_report(hid_report &report, std::chrono::milliseconds wait) {
    // A fixed deadline keeps signals that interrupt poll from restarting the full wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    pollfd ready{fd_, POLLIN, 0};
    for (;;) {
        // Rounded up, so 0.4 ms left still waits 1 ms. Past the deadline the count can be
        // negative, which poll takes as no time limit, hence the floor of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int result = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (result > 0) {
            break;
        }
        if (result == 0 || errno != EINTR) {
            return 0;
        }
    }
    // poll also wakes for an error or a hang-up, with nothing to read.
    if ((ready.revents & POLLIN) == 0) {
        return 0;
    }
    ssize_t count = 0;
    do {
        // Up to 64 bytes land from index 1 on; a full packet makes the result 65.
        count = ::read(fd_, report.data() + 1, report.size() - 1);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        return 0;
    }
    report[0] = 0;
    return static_cast<std::size_t>(count) + 1;
}

namespace {

// The HID device's parent is its USB interface, whose parent is the USB device.
bool matches(const std::filesystem::path &hid_device, const usb_hid_identity &identity) {
    const auto interface = hid_device.parent_path();
    const auto usb_device = interface.parent_path();
    // A missing or malformed attribute is an empty optional, which equals no number.
    return attribute_number(interface / "bInterfaceNumber", 16) == identity.interface &&
           attribute_number(usb_device / "idVendor", 16) == identity.vendor &&
           attribute_number(usb_device / "idProduct", 16) == identity.product &&
           attribute_number(usb_device / "bcdDevice", 16) == identity.release;
}

} // namespace

std::optional<std::filesystem::path> find_hidraw_node(const usb_hid_identity &identity, const device_roots &roots) {
    std::vector<std::pair<unsigned, std::string>> nodes;
    std::error_code error;
    const auto class_dir = roots.sys / "class" / "hidraw";
    for (std::filesystem::directory_iterator entry(class_dir, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const auto number = device_number(name, "hidraw")) {
            nodes.emplace_back(*number, name);
        }
    }
    // Directory order is unspecified. Sorting by number puts hidraw2 before hidraw10, which
    // sorting by name would not.
    std::sort(nodes.begin(), nodes.end());
    for (const auto &[number, name] : nodes) {
        std::error_code resolve_error;
        // The links must be resolved first, or parent_path would climb the class directory instead
        // of the device tree.
        const auto hid_device = std::filesystem::canonical(class_dir / name / "device", resolve_error);
        if (!resolve_error && matches(hid_device, identity)) {
            return roots.dev / name;
        }
    }
    return std::nullopt;
}

std::unique_ptr<hid_report_io> open_pokeys55_hid(const device_roots &roots, std::string &failure) {
    failure.clear();
    const auto node = find_hidraw_node(pokeys55_identity, roots);
    if (!node) {
        return nullptr;
    }
    const int fd = ::open(node->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        failure = "cannot open " + node->string() + ": " + std::strerror(error);
        return nullptr;
    }
    return std::make_unique<hidraw_device>(fd);
}
