/*
 * Finds HID and parallel port nodes on Linux and passes reports over a hidraw descriptor, with no
 * hardware present. One fixture builds sysfs, dev and proc trees in a temporary folder and hands
 * their roots to the lookup and open functions, so a test decides which devices exist. The other
 * gives the device one end of a socket pair and plays the board on the other end through an
 * emulator. Both sides run on one thread, so a step of the exchange and a call to serve have to
 * alternate.
 */
#include "input/hid_device.h"
#include "input/lpt_port.h"
#include "input/pokeys55_device.h"

#include "foundation/log.h"
#include "tests/input/feedback_fakes.h"
#include "tests/support/test_support.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Matches a part of a line, since some messages end in system error text that a test does not
// spell out.
bool logged_part(const std::string &text) {
    const auto lines = recent_log_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

// Formats a value as a sysfs attribute: zero-padded lower-case hex and a newline, so 0x1dc3 in 4
// digits gives "1dc3" and 1 in 2 digits gives "01".
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x\n", digits, value);
    return text;
}

class LinuxDeviceTreeTest : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The log is shared by the whole process, so it is cleared on both sides of a test;
        // otherwise logged_part could find another test's line.
        reset_log_state();
        roots = {dir / "sys", dir / "dev", dir / "proc"};
        fs::create_directories(roots.sys / "class" / "hidraw");
        fs::create_directories(roots.dev);
    }
    void TearDown() override {
        reset_log_state();
        TempDirTest::TearDown();
    }

    // A hidraw node laid out as sysfs has it: the class entry links to the node's
    // folder below its HID device, whose parents are the USB interface and the USB device.
    void add_usb_hidraw(unsigned number, usb_hid_identity id) {
        const std::string n = std::to_string(number);
        // Node 5 on interface 1 ends up below 1-5/1-5:1.1. The identity is spread over two levels:
        // vendor, product and release beside the USB device, the interface number one folder
        // lower.
        const fs::path usb_device = "devices/pci0000:00/usb1/1-" + n;
        const fs::path interface = usb_device / ("1-" + n + ":1." + std::to_string(id.interface));
        const fs::path hid = interface / ("0003:" + std::to_string(id.vendor) + ":" + n);
        write_file(fs::path("sys") / usb_device / "idVendor", hex(id.vendor, 4));
        write_file(fs::path("sys") / usb_device / "idProduct", hex(id.product, 4));
        write_file(fs::path("sys") / usb_device / "bcdDevice", hex(id.release, 4));
        write_file(fs::path("sys") / interface / "bInterfaceNumber", hex(id.interface, 2));
        link_class_entry(number, hid);
    }

    // A hidraw node of a device that is not on USB: no interface or device files above it.
    void add_other_hidraw(unsigned number) {
        const fs::path hid = "devices/platform/i2c-1/0018:04F3:" + std::to_string(number);
        fs::create_directories(roots.sys / hid);
        link_class_entry(number, hid);
    }

    // Both links are relative and resolve from the folder that holds them: three steps up from the
    // node's folder is the parent of the HID folder, two up from class/hidraw is the sys root. hid
    // must be relative, because joining an absolute path would discard the prefix before it.
    void link_class_entry(unsigned number, const fs::path &hid) {
        const std::string name = "hidraw" + std::to_string(number);
        const fs::path node_dir = roots.sys / hid / "hidraw" / name;
        fs::create_directories(node_dir);
        fs::create_directory_symlink("../../../" + hid.filename().string(), node_dir / "device");
        fs::create_directory_symlink("../../" / hid / "hidraw" / name, roots.sys / "class" / "hidraw" / name);
    }

    device_roots roots;
};

TEST_F(LinuxDeviceTreeTest, HidrawNodeOfTheBoardIsPickedAmongOthers) {
    add_usb_hidraw(0, {0x1dc4, 0x1001, 0x1000, 1}); // other vendor
    add_usb_hidraw(1, {0x1dc3, 0x1002, 0x1000, 1}); // other product
    add_usb_hidraw(2, {0x1dc3, 0x1001, 0x1000, 0}); // the board's other interface
    add_usb_hidraw(3, {0x1dc3, 0x1001, 0x1001, 1}); // other release
    add_other_hidraw(4);
    // Two nodes match, and 12 is added before 9. As text "hidraw12" also sorts before "hidraw9",
    // so only a comparison by number gives the expected node.
    add_usb_hidraw(12, {0x1dc3, 0x1001, 0x1000, 1});
    add_usb_hidraw(9, {0x1dc3, 0x1001, 0x1000, 1});
    // An entry with no number after its prefix must be passed over without upsetting the search.
    write_file("sys/class/hidraw/hidrawX", "");
    EXPECT_EQ(find_hidraw_node(pokeys55_identity, roots), roots.dev / "hidraw9") << "the lowest number first";
}

TEST_F(LinuxDeviceTreeTest, NoMatchingHidrawNodeFindsNothing) {
    add_usb_hidraw(0, {0x1dc4, 0x1001, 0x1000, 1});
    add_usb_hidraw(2, {0x1dc3, 0x1001, 0x1000, 0});
    add_other_hidraw(4);
    EXPECT_EQ(find_hidraw_node(pokeys55_identity, roots), std::nullopt);
    // The old text shows that the call clears the message: a board that is absent gives null with
    // an empty reason, unlike one that is present but cannot be opened.
    std::string failure = "left over";
    EXPECT_EQ(open_pokeys55_hid(roots, failure), nullptr);
    EXPECT_EQ(failure, "");
}

TEST_F(LinuxDeviceTreeTest, BoardNodeThatCannotBeOpenedSaysWhy) {
    // The board exists in sysfs only. Nothing is created below dev, so the lookup succeeds and the
    // open itself fails.
    add_usb_hidraw(5, {0x1dc3, 0x1001, 0x1000, 1});
    std::string failure;
    EXPECT_EQ(open_pokeys55_hid(roots, failure), nullptr);
    EXPECT_EQ(failure, "cannot open " + (roots.dev / "hidraw5").string() + ": No such file or directory");
}

TEST_F(LinuxDeviceTreeTest, ParallelPortNodeIsTheOneWithThePortsBaseAddress) {
    write_file("proc/sys/dev/parport/parport0/base-addr", "632\t1656\n");
    write_file("proc/sys/dev/parport/parport1/base-addr", "888\t1912\n");
    // The default entry repeats address 888 but has no parport number, so it must not be taken for
    // a port.
    write_file("proc/sys/dev/parport/default/base-addr", "888\n");
    write_file("dev/parport0", "");
    write_file("dev/parport1", "");
    EXPECT_EQ(find_parport_node(888, roots), roots.dev / "parport1");
    EXPECT_EQ(find_parport_node(632, roots), roots.dev / "parport0");
    EXPECT_EQ(find_parport_node(0, roots), roots.dev / "parport0") << "no match: the first port";
    // The node of parport1 is still there, so the empty result shows that the fallback is parport0
    // alone and not whichever node exists.
    fs::remove(roots.dev / "parport0");
    EXPECT_EQ(find_parport_node(0, roots), std::nullopt);
}

// With no proc entries the lookup falls back to parport0, which is a plain file here and cannot
// answer a parport claim.
TEST_F(LinuxDeviceTreeTest, ParallelPortThatCannotBeClaimedIsLoggedAndDropped) {
    write_file("dev/parport0", "");
    EXPECT_EQ(open_lpt_port(888, roots), nullptr);
    EXPECT_TRUE(logged_part("lpt: cannot claim " + (roots.dev / "parport0").string() + ": "));
    EXPECT_FALSE(logged_part(" claimed"));
}

// --- a socket pair standing in for the hidraw node: one packet per report

class HidrawSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SOCK_SEQPACKET keeps packet boundaries, so one send is one receive, as one report is on
        // a hidraw node. A stream socket could join or split reports.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        device = std::make_unique<hidraw_device>(ends[0]);
    }
    void TearDown() override {
        // ends[0] was handed to the device, so only the other end is closed below. The pointer is
        // already null after a test that moved the device away.
        device.reset();
        ::close(ends[1]);
        for (const auto &fault : board.faults) {
            ADD_FAILURE() << fault;
        }
    }

    // The board's side: every waiting request to the emulator, its answers back
    // as hidraw gives them, without the report number.
    void serve() {
        // MSG_DONTWAIT ends the loop once no request is waiting. Answers leave from their second
        // byte, 64 of the 65, because the device puts the report number back.
        hid_report request{};
        while (::recv(ends[1], request.data(), request.size(), MSG_DONTWAIT) == static_cast<ssize_t>(request.size())) {
            board.receive(request);
        }
        hid_report answer{};
        while (board.next_answer(answer)) {
            ::send(ends[1], answer.data() + 1, answer.size() - 1, 0);
        }
    }

    int ends[2] = {-1, -1};
    std::unique_ptr<hidraw_device> device;
    vk38::test::pokeys55_emulator board;
};

TEST_F(HidrawSocketTest, ReportGoesOutWholeWithItsReportNumber) {
    hid_report report{};
    for (std::size_t i = 1; i < report.size(); ++i) {
        report[i] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(device->write_report(report));
    // The buffer is larger than a report, so an overlong packet shows up as a wrong count and is
    // not cut to 65.
    std::array<std::uint8_t, 80> received{};
    ASSERT_EQ(::recv(ends[1], received.data(), received.size(), 0), 65);
    EXPECT_TRUE(std::equal(report.begin(), report.end(), received.begin()));
}

TEST_F(HidrawSocketTest, AnswersOf64BytesGainTheReportNumber) {
    std::array<std::uint8_t, 64> answer{};
    for (std::size_t i = 0; i < answer.size(); ++i) {
        answer[i] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_EQ(::send(ends[1], answer.data(), answer.size(), 0), 64);
    hid_report report;
    // The fill value proves that the read itself sets byte 0 to zero.
    report.fill(0xEE);
    ASSERT_EQ(device->read_report(report, hid_read_wait), hid_report_size);
    EXPECT_EQ(report[0], 0);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), report.begin() + 1));
}

TEST_F(HidrawSocketTest, SilentPeerTimesOutWithinTheWait) {
    hid_report report{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->read_report(report, hid_read_wait), 0u);
    const auto waited = std::chrono::steady_clock::now() - start;
    // One millisecond of slack allows for rounding of the wait.
    EXPECT_GE(waited, hid_read_wait - std::chrono::milliseconds(1));
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the read must not block";
}

TEST_F(HidrawSocketTest, BoardExchangeReadsInputsAtTheirOffsets) {
    board.analog_raw = {1, 2, 3, 0x400, 0x800, 0xFFF, 0x123};
    board.digital_word = 0x01020304u;
    pokeys55_device pokeys(std::move(device));
    // The board answers after the step that asked, so an answer can be read by the next step at
    // the earliest. The first step therefore has to succeed with nothing to read.
    for (int step = 0; step < 6; ++step) {
        EXPECT_TRUE(pokeys.step_exchange(false)) << step;
        serve();
    }
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(pokeys.analog_input(k), static_cast<float>(board.analog_raw[k]) / 4095.0f) << k;
    }
    EXPECT_EQ(pokeys.digital_inputs(), 0x01020304u);
    EXPECT_EQ(board.commands(), (std::vector<std::uint8_t>{0xCB, 0x3A, 0x31, 0x41}));
}

} // namespace
