#pragma once

#include "input/device_roots.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A HID report with its report number in byte 0 (0: the device numbers no reports).
constexpr std::size_t hid_report_size = 65;
using hid_report = std::array<std::uint8_t, hid_report_size>;

// How long a read waits for a report: the board answers within a few ms, and
// the reads run on the main thread.
constexpr std::chrono::milliseconds hid_read_wait{5};

// One open HID interface, written and read on the main thread.
class hid_report_io {
public:
    virtual ~hid_report_io() = default;

    // True when the whole report went out.
    virtual bool write_report(const hid_report &report) = 0;
    // The next input report, waiting at most that long. Bytes read, counting
    // byte 0 (hid_report_size for a whole report); 0 when nothing came.
    virtual std::size_t read_report(hid_report &report, std::chrono::milliseconds wait) = 0;
};

// A hidraw node (or anything that behaves like one: one packet per report).
// Reads give the report without its number, so the 0 is put in front of it.
class hidraw_device final : public hid_report_io {
public:
    // Takes the descriptor and closes it with the object.
    explicit hidraw_device(int fd);
    ~hidraw_device() override;
    hidraw_device(const hidraw_device &) = delete;
    hidraw_device &operator=(const hidraw_device &) = delete;

    bool write_report(const hid_report &report) override;
    std::size_t read_report(hid_report &report, std::chrono::milliseconds wait) override;

private:
    int fd_;
};

// USB identity of the PoKeys55 board's HID interface.
struct usb_hid_identity {
    unsigned vendor;
    unsigned product;
    unsigned release;
    unsigned interface;
};
constexpr usb_hid_identity pokeys55_identity{0x1dc3, 0x1001, 0x1000, 1};

// The first <dev>/hidrawN (in the order of N) whose USB interface under
// <sys>/class/hidraw/hidrawN/device has that interface number and whose USB
// device has that vendor, product and release.
std::optional<std::filesystem::path> find_hidraw_node(const usb_hid_identity &identity, const device_roots &roots);

// The board's node opened for reading and writing. Null when there is none;
// when there is one that cannot be opened, `failure` says why.
std::unique_ptr<hid_report_io> open_pokeys55_hid(const device_roots &roots, std::string &failure);
