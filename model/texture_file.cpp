/*
 * Reads a texture file front to back, keeping its own position so that a request for more bytes
 * than are left is turned down before the stream is touched.
 */
#include "model/texture_file.h"

#include "foundation/file_names.h"
#include "foundation/log.h"

texture_file::texture_file(const std::string &name) : stream_(open_input_file(name)) {
    if (!stream_.is_open()) {
        return;
    }
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    stream_.seekg(0, std::ios::beg);
    // Without a size no request could be checked, so the file is closed and counts as not open.
    if (end < 0 || !stream_) {
        stream_.close();
        return;
    }
    size_ = static_cast<std::uint64_t>(end);
}

bool texture_file::read(void *into, std::uint64_t count) {
    if (count > remaining()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (!stream_.read(static_cast<char *>(into), static_cast<std::streamsize>(count))) {
        return false;
    }
    // Moves only after a complete read.
    position_ += count;
    return true;
}

bool texture_file::skip(std::uint64_t count) {
    if (count > remaining()) {
        return false;
    }
    position_ += count;
    // Seeks from the start, so the stream lands exactly on the recorded position.
    stream_.seekg(static_cast<std::streamoff>(position_), std::ios::beg);
    return static_cast<bool>(stream_);
}

void log_refused_texture(const texture_object &texture, std::string_view reason) {
    write_log("Bad texture: file \"" + texture.name + texture.type + "\" " + std::string(reason),
              log_category::texture);
}
