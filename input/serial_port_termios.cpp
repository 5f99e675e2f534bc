/*
 * Implements serial_port directly on a POSIX terminal descriptor. open_termios_port opens it
 * non-blocking and hands it to a termios_port, which closes it at destruction. Reads and writes
 * both run through transfer, which repeats the system call and, when that reports EAGAIN, lets
 * wait_until_ready poll the descriptor. One deadline on the steady clock bounds that waiting,
 * however many pieces the bytes move in.
 */
#include "input/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct baud_speed {
    int baud;
    speed_t speed;
};

// The rates termios has a constant for.
constexpr baud_speed baud_speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Only exact rates match: 9600 is found, 9601 is not, and then speed is left untouched.
bool speed_of(int baud, speed_t &speed) {
    for (const baud_speed &row : baud_speeds) {
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

using clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a wait is never cut
// short to nothing; 0 once it has passed.
int milliseconds_left(clock::time_point deadline) {
    const auto left = deadline - clock::now();
    if (left <= clock::duration::zero()) {
        return 0;
    }
    // With 0.2 ms left this gives 1, so a result of 0 tells wait_until_ready that the deadline has
    // passed.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// False when the deadline passed or the port failed before it became ready.
bool wait_until_ready(int fd, short events, clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each round, so a signal that interrupts poll does not restart the
        // full wait.
        const int wait = milliseconds_left(deadline);
        if (wait == 0) {
            return false;
        }
        pollfd ready{fd, events, 0};
        const int result = ::poll(&ready, 1, wait);
        if (result > 0) {
            // poll also returns for an error or hang-up that was not asked for; without the wanted
            // event that counts as not ready.
            return (ready.revents & events) != 0;
        }
        if (result < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Moves the bytes with the call (a read or a write) until all went or the
// deadline passed, waiting for the port in between; the bytes moved, or -1
// when the port failed first. A call that moves nothing is a hung-up line.
template <typename Byte>
int transfer(int fd, std::span<Byte> bytes, short events, std::chrono::milliseconds wait,
             ssize_t (*call)(int fd, Byte *bytes, std::size_t size)) {
    // Set once for the whole transfer; progress on some bytes does not extend it.
    const auto deadline = clock::now() + wait;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The call is tried before any waiting, so even a wait of zero moves what can go at once.
        const ssize_t moved = call(fd, bytes.data() + done, bytes.size() - done);
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
            continue;
        }
        // A signal arrived before anything moved, so the same bytes are tried again.
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved == 0 || errno != EAGAIN) {
            // Bytes already moved are reported in preference to the error: 10 of 16 followed by a
            // failure returns 10. Callers therefore have to compare the count with the size they
            // asked for.
            return done > 0 ? static_cast<int>(done) : -1;
        }
        if (!wait_until_ready(fd, events, deadline)) {
            // Leaves with the count so far, which may be 0; a wait that ends without readiness is
            // not reported as -1.
            break;
        }
    }
    return static_cast<int>(done);
}

// Owns the descriptor and closes it once; copying is deleted because a second owner would close
// the same number again.
class termios_port final : public serial_port {
public:
    explicit termios_port(int fd) : fd_(fd) {}
    ~termios_port() override { ::close(fd_); }
    termios_port(const termios_port &) = delete;
    termios_port &operator=(const termios_port &) = delete;

    bool configure(int baud_rate) override {
        speed_t speed = B0;
        termios settings{};
        // An unknown rate is refused before the port's settings are read or changed.
        if (!speed_of(baud_rate, speed) || ::tcgetattr(fd_, &settings) != 0) {
            return false;
        }
        ::cfmakeraw(&settings);
        // cfmakeraw does not touch the stop bits or hardware flow control, so they are cleared
        // here. CSIZE is a field of several bits and must be emptied before CS8 is put in.
        settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
        settings.c_cflag |= CS8 | CLOCAL | CREAD;
        // With software flow control on, the bytes 0x11 and 0x13 inside a binary frame would be
        // taken as start and stop characters.
        settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        // The two speed calls change only the local structure; tcsetattr then applies everything
        // to the port at once, without waiting for pending output.
        return ::cfsetispeed(&settings, speed) == 0 && ::cfsetospeed(&settings, speed) == 0 &&
               ::tcsetattr(fd_, TCSANOW, &settings) == 0;
    }
    bool flush() override { return ::tcflush(fd_, TCIOFLUSH) == 0; }
    int input_waiting() override { return queue_size(FIONREAD); }
    int output_waiting() override { return queue_size(TIOCOUTQ); }

    int read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override {
        // The byte type is named explicitly because it cannot be deduced from a lambda; having no
        // captures, the lambda converts to the plain function pointer transfer takes.
        return transfer<std::uint8_t>(fd_, buffer, POLLIN, wait, [](int fd, std::uint8_t *into, std::size_t size) {
            return ::read(fd, into, size);
        });
    }
    int write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) override {
        return transfer<const std::uint8_t>(fd_, bytes, POLLOUT, wait,
                                            [](int fd, const std::uint8_t *from, std::size_t size) {
                                                return ::write(fd, from, size);
                                            });
    }

private:
    // Serves both directions, the request choosing the queue; a failed ioctl becomes the -1 that
    // means the port cannot say.
    int queue_size(unsigned long request) {
        int size = 0;
        return ::ioctl(fd_, request, &size) == 0 ? size : -1;
    }

    int fd_;
};

} // namespace

serial_port_opening open_termios_port(const std::string &name) {
    // Not blocking, so that opening does not wait for a modem's carrier.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is read straight after the failed open, before another call can change it. ENOTDIR
        // means a part of the path is not a directory, so the name does not exist either.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return {missing ? serial_port_opening::result::not_found : serial_port_opening::result::cannot_open,
                nullptr};
    }
    // The descriptor stays non-blocking, which transfer relies on to get EAGAIN instead of being
    // held inside a call.
    return {serial_port_opening::result::opened, std::make_unique<termios_port>(fd)};
}
