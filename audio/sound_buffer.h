#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Index of a decoded sound file in the engine's buffer cache; 0 is the null
// buffer. Handles stay valid for the whole run.
using sound_buffer_handle = std::uint32_t;

// A decoded sound file: its samples live only in the device, mono and 16-bit.
struct sound_buffer {
    static constexpr std::uint32_t no_device_buffer = 0xFFFFFFFFu;

    // The null buffer.
    sound_buffer() = default;
    // Decodes the file into a new device buffer and reads its caption. Throws
    // std::runtime_error ("sound: sf_open failed", "sound: incomplete file",
    // "sound: cannot generate buffer"); nothing is left allocated then.
    explicit sound_buffer(const std::string &file_name);

    // The caption file beside the sound: its name up to the last ".", then "-",
    // the "lang" setting and ".txt"; its whole content, or nothing.
    void load_caption();

    std::uint32_t device_buffer = no_device_buffer; // OpenAL buffer name
    std::int32_t rate_hz = 0;
    std::string file_name; // as found, with its extension
    std::string caption;
};

// The samples of a sound file: each frame the mean of its channels, scaled to
// -32767..32767.
struct decoded_sound {
    std::vector<std::int16_t> samples;
    std::int32_t rate_hz = 0;
    int channels = 0;
};
// Throws std::runtime_error like sound_buffer's constructor.
decoded_sound decode_sound_file(const std::string &file_name);

// Resolves loosely written sound names (any case, with or without extension,
// relative to the sound folder of the item being loaded, as written, or below
// "sounds/") to files, decodes each file once and hands out handles.
class sound_buffer_cache {
public:
    sound_buffer_cache();

    // 0 when no file answers the name (logged each time) or the file cannot be
    // decoded (logged once; later requests answer 0 at once).
    sound_buffer_handle get_or_load(const std::string &name);
    // A handle this cache did not issue gives the null buffer.
    sound_buffer &at(sound_buffer_handle handle) { return buffers_[handle < buffers_.size() ? handle : 0]; }
    const sound_buffer &at(sound_buffer_handle handle) const {
        return buffers_[handle < buffers_.size() ? handle : 0];
    }
    // By lookup name: the path the file was found under, without its extension.
    sound_buffer_handle find(const std::string &lookup_name) const;
    // Loads the file as a new buffer; throws when it cannot be decoded.
    sound_buffer_handle emplace(const std::string &file_name);
    // Deletes every device buffer; only the null buffer remains.
    void release_all();
    std::size_t size() const { return buffers_.size(); }

private:
    // Answers a request from the index, or from a file found under the prefix.
    bool try_prefix(const std::string &lookup_name, sound_buffer_handle &handle);

    std::vector<sound_buffer> buffers_;
    // A lookup name whose file failed to decode maps to 0.
    std::unordered_map<std::string, sound_buffer_handle> index_;
};

// name + the first of ".ogg", ".flac", ".wav" that names a readable file; empty when none does.
std::string find_sound_file(const std::string &name);
