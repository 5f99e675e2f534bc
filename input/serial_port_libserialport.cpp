/*
 * Implements serial_port on libserialport. open_libserialport_port looks up and opens the handle,
 * then gives it to a libserialport_port, which closes and frees it at destruction. Byte counts and
 * the library's negative error codes pass through unchanged, as the interface expects.
 */
#include "input/serial_port.h"

#include <libserialport.h>

#include <algorithm>

namespace {

// libserialport reads a timeout of 0 as "wait for ever".
unsigned int timeout_ms(std::chrono::milliseconds wait) {
    // Raises zero and negative waits to 1 ms.
    return static_cast<unsigned int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1));
}

class libserialport_port final : public serial_port {
public:
    // Takes ownership of a handle that is already open.
    explicit libserialport_port(sp_port *port) : port_(port) {}
    ~libserialport_port() override {
        // Closing comes first, because sp_free_port releases the structure that sp_close works on.
        sp_close(port_);
        sp_free_port(port_);
    }
    libserialport_port(const libserialport_port &) = delete;
    libserialport_port &operator=(const libserialport_port &) = delete;

    bool configure(int baud_rate) override {
        // Stops at the first refused setting; those made before it stay in force.
        return sp_set_baudrate(port_, baud_rate) == SP_OK && sp_set_bits(port_, 8) == SP_OK &&
               sp_set_parity(port_, SP_PARITY_NONE) == SP_OK && sp_set_stopbits(port_, 1) == SP_OK &&
               sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) == SP_OK;
    }
    bool flush() override { return sp_flush(port_, SP_BUF_BOTH) == SP_OK; }
    int input_waiting() override { return sp_input_waiting(port_); }
    int output_waiting() override { return sp_output_waiting(port_); }
    int read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override {
        return sp_blocking_read(port_, buffer.data(), buffer.size(), timeout_ms(wait));
    }
    int write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) override {
        return sp_blocking_write(port_, bytes.data(), bytes.size(), timeout_ms(wait));
    }

private:
    sp_port *port_;
};

} // namespace

serial_port_opening open_libserialport_port(const std::string &name) {
    sp_port *port = nullptr;
    if (sp_get_port_by_name(name.c_str(), &port) != SP_OK) {
        // Any lookup error is reported as not_found, which lets open_serial_port try termios.
        return {serial_port_opening::result::not_found, nullptr};
    }
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
        // No object owns the handle yet, so it is freed here.
        sp_free_port(port);
        return {serial_port_opening::result::cannot_open, nullptr};
    }
    return {serial_port_opening::result::opened, std::make_unique<libserialport_port>(port)};
}
