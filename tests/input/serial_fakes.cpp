#include "tests/input/serial_fakes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace vk38::test {

// The open flag follows the lifetime of the port object, so a test can see from the line whether
// the link has released its port.
fake_serial_port::fake_serial_port(std::shared_ptr<fake_serial_line> line) : line_(std::move(line)) {
    line_->open = true;
}

fake_serial_port::~fake_serial_port() {
    line_->open = false;
}

// The rate is recorded even when the call is set to be refused.
bool fake_serial_port::configure(int baud_rate) {
    line_->baud_rate = baud_rate;
    return !line_->refuse_configure;
}

bool fake_serial_port::flush() {
    ++line_->flushes;
    line_->incoming.clear();
    return !line_->refuse_flush;
}

int fake_serial_port::input_waiting() {
    return static_cast<int>(line_->incoming.size());
}

int fake_serial_port::output_waiting() {
    // All bytes ever written count here, as written is never emptied by the port.
    return line_->never_drain ? static_cast<int>(line_->written.size()) : 0;
}

// Never blocks: the wait is ignored, and an empty queue gives 0. With a limit of 15 and 16 bytes
// queued, 15 are handed out and one stays.
int fake_serial_port::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds) {
    if (line_->fail_read) {
        return -1;
    }
    std::size_t limit = buffer.size();
    if (line_->read_limit >= 0) {
        limit = std::min(limit, static_cast<std::size_t>(line_->read_limit));
    }
    std::size_t n = 0;
    for (; n < limit && !line_->incoming.empty(); ++n) {
        buffer[n] = line_->incoming.front();
        line_->incoming.pop_front();
    }
    return static_cast<int>(n);
}

int fake_serial_port::write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) {
    std::size_t n = bytes.size();
    if (line_->write_limit >= 0) {
        n = std::min(n, static_cast<std::size_t>(line_->write_limit));
    }
    // Only the part that got through is recorded, so a short write leaves exactly write_limit
    // bytes of that call in the line.
    line_->written.insert(line_->written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

serial_port_opening open_fake_port(const std::shared_ptr<fake_serial_line> &line) {
    return {serial_port_opening::result::opened, std::make_unique<fake_serial_port>(line)};
}

serial_board_emulator::serial_board_emulator() {
    // openpty() is not told how long the buffer is, so it must have ample room for the device
    // name.
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    name_ = name;
    // Raw mode keeps the terminal layer from echoing input or translating bytes such as carriage
    // returns, which would corrupt binary frames. The master is non-blocking so that a read can't
    // hang a test.
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

serial_board_emulator::~serial_board_emulator() {
    ::close(slave_);
    ::close(master_);
}

void serial_board_emulator::send(const uart_input_frame &frame) {
    // Unread bytes from earlier sends are counted first: with 16 already waiting, the frame has
    // arrived only once 32 are there. This holds as long as nobody reads the slave side meanwhile.
    int before = 0;
    ::ioctl(slave_, FIONREAD, &before);
    if (::write(master_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        throw std::runtime_error("the emulator could not send its frame");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int waiting = 0; std::chrono::steady_clock::now() < deadline;) {
        ::ioctl(slave_, FIONREAD, &waiting);
        if (waiting >= before + static_cast<int>(frame.size())) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("the emulator's frame did not reach the slave side");
}

std::vector<uart_output_frame> serial_board_emulator::receive(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The remaining time is worked out anew each round, because the deadline moves when bytes
        // arrive.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd ready{master_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::uint8_t bytes[512];
        const ssize_t got = ::read(master_, bytes, sizeof bytes);
        if (got <= 0) {
            break;
        }
        pending_.insert(pending_.end(), bytes, bytes + got);
        // Once something came, a short quiet moment ends the frames of this call.
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    }
    std::vector<uart_output_frame> frames;
    // A read can end in the middle of a frame, so bytes pass through pending_ and only whole
    // frames are taken from its front.
    while (pending_.size() >= uart_output_frame_size) {
        uart_output_frame frame{};
        std::copy_n(pending_.begin(), frame.size(), frame.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frame.size()));
        frames.push_back(frame);
    }
    return frames;
}

} // namespace vk38::test
