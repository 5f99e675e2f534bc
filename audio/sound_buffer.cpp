/*
 * Turns sound files into mono 16-bit device buffers and hands them out by number. A request enters
 * through get_or_load, which normalises the name and tries up to three places; try_prefix answers
 * each from the index or through find_sound_file and emplace. The sound_buffer constructor then
 * decodes the file, uploads the samples and reads the caption. Decoding reports failure by
 * exception, which try_prefix turns into a log entry and a remembered handle 0. An OpenAL context
 * has to be current before the first load.
 */
#include "audio/sound_buffer.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

#include <AL/al.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

// Lets unique_ptr close the file on each way out of the decoder, the throwing ones included. A
// null pointer is not passed to the deleter, so a failed open does not reach sf_close.
struct sndfile_closer {
    void operator()(SNDFILE *file) const { sf_close(file); }
};

// Frames decoded per read: the file is mixed down chunk by chunk, so only the
// mono samples grow with the file, never with what its header claims.
constexpr sf_count_t chunk_frames = 4096;

// The error_code overload gives false for a missing or unreachable path instead of throwing.
bool is_regular_file(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::int16_t to_sample(float mean) {
    // Clamped before the conversion, so any float (NaN as 0) converts in range.
    const float scaled = mean * 32767.0f;
    // Written as a negation so that NaN, which fails each comparison, enters here too; the
    // self-comparison inside then tells it from a low value.
    if (!(scaled > -32767.0f)) {
        return (scaled == scaled) ? std::int16_t{-32767} : std::int16_t{0};
    }
    if (scaled >= 32767.0f) {
        return 32767;
    }
    // Rounds to the nearest step: a mean of 0.125 is scaled to 4095.875 and stored as 4096.
    return static_cast<std::int16_t>(std::lrintf(scaled));
}

} // namespace

decoded_sound decode_sound_file(const std::string &file_name) {
    const std::string path = resolve_file_name(file_name);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, sndfile_closer> file;
    // Only a regular file: a folder or a FIFO fails like a missing file.
    if (is_regular_file(path)) {
        file.reset(sf_open(path.c_str(), SFM_READ, &info));
    }
    if (!file || info.channels <= 0) {
        throw std::runtime_error("sound: sf_open failed");
    }
    // Float reads then span -1 to 1 whatever the file's sample format, which is the range
    // to_sample scales from.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    decoded_sound sound;
    sound.rate_hz = info.samplerate;
    sound.channels = info.channels;
    if (info.frames > 0) {
        // The header's frame count is just a hint here, so the reservation stops at 4194304
        // samples (8 MiB); a longer file grows the vector as it is read.
        sound.samples.reserve(static_cast<std::size_t>(std::min<sf_count_t>(info.frames, 1 << 22)));
    }
    std::vector<float> chunk(static_cast<std::size_t>(chunk_frames * info.channels));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t read = sf_readf_float(file.get(), chunk.data(), chunk_frames);
        if (read <= 0) {
            break;
        }
        for (sf_count_t frame = 0; frame < read; ++frame) {
            // Samples are interleaved by channel: in a stereo chunk, frame 3 starts at index 6.
            const float *channel = chunk.data() + frame * info.channels;
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c) {
                sum += channel[c];
            }
            sound.samples.push_back(to_sample(sum / static_cast<float>(info.channels)));
        }
        total += read;
    }
    // A short read ends the loop like a normal end of file, so the count is what tells a truncated
    // file from a whole one.
    if (total < info.frames) {
        throw std::runtime_error("sound: incomplete file");
    }
    return sound;
}

sound_buffer::sound_buffer(const std::string &name) : file_name(name) {
    write_log("sound: loading file: " + file_name, log_category::general);
    // Decoded before a device buffer exists, so a file that throws leaves nothing to delete.
    decoded_sound sound = decode_sound_file(file_name);
    if (sound.channels > 1) {
        write_log("sound: warning: mixing multichannel file to mono", log_category::general);
    }
    // Generated names are never 0; without a current context none is given.
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (id == 0) {
        throw std::runtime_error("sound: cannot generate buffer");
    }
    // The size is in bytes, two per sample. OpenAL copies the data during the call, so the decoded
    // samples may go when the constructor ends.
    alBufferData(id, AL_FORMAT_MONO16, sound.samples.data(),
                 static_cast<ALsizei>(sound.samples.size() * sizeof(std::int16_t)), sound.rate_hz);
    device_buffer = id;
    rate_hz = sound.rate_hz;
    load_caption();
}

void sound_buffer::load_caption() {
    const std::size_t dot = file_name.rfind('.');
    // With the language "en", "horn.ogg" leads to "horn-en.txt".
    const std::string caption_name =
        file_name.substr(0, dot) + "-" + Global.ui_language + ".txt";
    const std::string path = resolve_file_name(caption_name);
    if (!is_regular_file(path)) {
        return;
    }
    std::ifstream file = open_input_file(path);
    if (file.is_open()) {
        caption.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

sound_buffer_cache::sound_buffer_cache() {
    // Slot 0 is taken by the null buffer, so the first loaded sound gets handle 1 and 0 can mean
    // no sound.
    buffers_.emplace_back();
}

sound_buffer_handle sound_buffer_cache::find(const std::string &lookup_name) const {
    const auto found = index_.find(lookup_name);
    return (found != index_.end()) ? found->second : 0;
}

sound_buffer_handle sound_buffer_cache::emplace(const std::string &file_name) {
    // The handle is the index the new element will have. If decoding throws, neither the vector
    // nor the index has changed. Growth may move the buffers, so a reference from at() must not be
    // kept across a load; the handle may.
    const auto handle = static_cast<sound_buffer_handle>(buffers_.size());
    buffers_.emplace_back(file_name);
    std::string lookup = file_name;
    strip_file_extension(lookup);
    index_[lookup] = handle;
    return handle;
}

// True means the search is over, even with handle 0 for a damaged file; false means no file was
// found here and the caller may try the next place.
bool sound_buffer_cache::try_prefix(const std::string &lookup_name, sound_buffer_handle &handle) {
    if (const auto found = index_.find(lookup_name); found != index_.end()) {
        handle = found->second;
        return true;
    }
    const std::string file = find_sound_file(lookup_name);
    if (file.empty()) {
        return false;
    }
    try {
        handle = emplace(file);
    } catch (const std::runtime_error &error) {
        write_error_log(std::string(error.what()) + " (file \"" + file + "\")", log_category::general);
        // Remembered, so a damaged file is decoded and reported once.
        index_[lookup_name] = 0;
        handle = 0;
    }
    return true;
}

sound_buffer_handle sound_buffer_cache::get_or_load(const std::string &name) {
    // "Horn.WAV" and "horn" thus share one entry. The written extension has no say in which file
    // is picked; the order in find_sound_file decides.
    std::string lookup = to_lower_copy(name);
    strip_file_extension(lookup);
    sound_buffer_handle handle = 0;
    // The folder of the item being loaded comes first, so its own sound wins over one of the same
    // name below "sounds/".
    if (!Global.sound_path.empty() && try_prefix(Global.sound_path + lookup, handle)) {
        return handle;
    }
    if (lookup.find('/') != std::string::npos && try_prefix(lookup, handle)) {
        return handle;
    }
    if (try_prefix("sounds/" + lookup, handle)) {
        return handle;
    }
    write_error_log("Bad file: failed do locate audio file \"" + name + "\"", log_category::file);
    return 0;
}

// OpenAL refuses to delete a buffer still attached to a source, so voices have to let go of theirs
// first. sound_buffer has no destructor that frees its device buffer, so this call does it.
// Numbering restarts at 1 afterwards, so handles from before must not be used again.
void sound_buffer_cache::release_all() {
    for (sound_buffer &buffer : buffers_) {
        if (buffer.device_buffer != sound_buffer::no_device_buffer) {
            alDeleteBuffers(1, &buffer.device_buffer);
        }
    }
    index_.clear();
    buffers_.clear();
    buffers_.emplace_back();
}

std::string find_sound_file(const std::string &name) {
    static const std::vector<std::string> extensions{".ogg", ".flac", ".wav"};
    const auto [found, extension] = find_readable_file({name}, extensions);
    return found.empty() ? std::string() : found + extension;
}
