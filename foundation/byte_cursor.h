#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Bounds-checked little-endian reading of bytes held in memory. Every read
// reports whether the bytes were there; a failed read leaves the value and the
// position unchanged, so a reader can refuse a short or damaged file without
// ever reading past its end.
class byte_cursor {
public:
    byte_cursor() = default;
    explicit byte_cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }

    bool read_u16(std::uint16_t &value) {
        if (remaining() < 2) {
            return false;
        }
        const std::uint8_t *p = bytes_.data() + position_;
        value = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        position_ += 2;
        return true;
    }
    bool read_u32(std::uint32_t &value) {
        if (remaining() < 4) {
            return false;
        }
        const std::uint8_t *p = bytes_.data() + position_;
        value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        position_ += 4;
        return true;
    }
    bool read_i32(std::int32_t &value) {
        std::uint32_t raw = 0;
        if (!read_u32(raw)) {
            return false;
        }
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    bool read_f32(float &value) {
        std::uint32_t raw = 0;
        if (!read_u32(raw)) {
            return false;
        }
        value = std::bit_cast<float>(raw);
        return true;
    }
    bool read_f64(double &value) {
        if (remaining() < 8) {
            return false;
        }
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        read_u32(low);
        read_u32(high);
        value = std::bit_cast<double>(std::uint64_t(high) << 32 | low);
        return true;
    }
    // count floats in a row, checked once: for long vertex arrays.
    bool read_f32_array(float *values, std::size_t count) {
        if (remaining() / 4 < count) {
            return false;
        }
        const std::uint8_t *p = bytes_.data() + position_;
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            values[i] = std::bit_cast<float>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        }
        position_ += 4 * count;
        return true;
    }
    // Up to the next NUL (dropped) or the end of the bytes; false only at the end.
    bool read_cstring(std::string &value) {
        if (remaining() == 0) {
            return false;
        }
        const std::size_t start = position_;
        while (position_ < bytes_.size() && bytes_[position_] != 0) {
            ++position_;
        }
        value.assign(reinterpret_cast<const char *>(bytes_.data() + start), position_ - start);
        if (position_ < bytes_.size()) {
            ++position_;
        }
        return true;
    }
    bool skip(std::size_t count) {
        if (remaining() < count) {
            return false;
        }
        position_ += count;
        return true;
    }
    // The next count bytes as a cursor of their own; this one moves past them.
    bool take(std::size_t count, byte_cursor &part) {
        if (remaining() < count) {
            return false;
        }
        part = byte_cursor(bytes_.subspan(position_, count));
        position_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Little-endian writing into a growing buffer, with lengths patched in later.
class byte_writer {
public:
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

    void write_u32(std::uint32_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 16));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 24));
    }
    void write_u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
    void write_f32(float value) { write_u32(std::bit_cast<std::uint32_t>(value)); }
    void write_f64(double value) {
        const auto raw = std::bit_cast<std::uint64_t>(value);
        write_u32(static_cast<std::uint32_t>(raw));
        write_u32(static_cast<std::uint32_t>(raw >> 32));
    }
    void write_bytes(const void *data, std::size_t count) {
        const auto *p = static_cast<const std::uint8_t *>(data);
        bytes_.insert(bytes_.end(), p, p + count);
    }
    void write_zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // The bytes and one NUL.
    void write_cstring(const std::string &value) {
        write_bytes(value.data(), value.size());
        bytes_.push_back(0);
    }
    // Overwrites four bytes already written at offset.
    void patch_u32(std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void reserve(std::size_t count) { bytes_.reserve(count); }

private:
    std::vector<std::uint8_t> bytes_;
};
