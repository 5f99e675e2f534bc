#pragma once

#include "model/texture_object.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

// A texture file opened for reading (through the file-name resolver, regular
// files only), with its size, so that every length a header gives can be
// checked against the bytes left before anything is allocated for it.
class texture_file {
public:
    explicit texture_file(const std::string &name);

    bool is_open() const { return stream_.is_open(); }
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return size_ - position_; }
    // False, reading nothing, when fewer bytes are left.
    bool read(void *into, std::uint64_t count);
    bool skip(std::uint64_t count);

private:
    std::ifstream stream_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

// "Bad texture: file "<name><type>" <reason>" in the log: why a file was refused
// beyond the generic failure line.
void log_refused_texture(const texture_object &texture, std::string_view reason);
