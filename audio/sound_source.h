#pragma once

#include "audio/sound_buffer.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

class cParser;
class TDynamicObject;
class audio_voice;

// Selects the placement gain of a source (see sound_source::refresh_placement_gain).
enum class sound_placement : std::int32_t {
    general = 0,
    internal = 1,
    engine = 2,
    external = 3,
};

// One sound of a source: 0 the begin slot, 1 the main slot, 2 the end slot;
// table entry i is i with bit 31 set (a negative id).
using sound_id = std::int32_t;
namespace sound_ids {
constexpr sound_id begin = 0;
constexpr sound_id main = 1;
constexpr sound_id end = 2;
constexpr std::uint32_t table_bit = 0x80000000u;
constexpr sound_id table_entry(std::size_t index) {
    return static_cast<sound_id>(static_cast<std::uint32_t>(index) | table_bit);
}
constexpr bool is_table_entry(sound_id id) {
    return id < 0;
}
constexpr std::size_t table_index(sound_id id) {
    return static_cast<std::uint32_t>(id) & ~table_bit;
}
} // namespace sound_ids

// Play flags of a start.
namespace sound_flags {
constexpr std::uint32_t looping = 0x01;
constexpr std::uint32_t exclusive = 0x02; // no new voice while the source plays
constexpr std::uint32_t event = 0x80;     // started by an event: a loop cut off by distance resumes
} // namespace sound_flags

struct sound_slot {
    sound_buffer_handle buffer = 0;
    std::int32_t play_count = 0; // voices now playing this sound
};

// A recording of a sound table, played while the table position lies in its band.
struct sound_table_entry : sound_slot {
    std::int32_t key = 0;       // table position of the natural pitch
    float fade_in_start = 0.0f; // the band starts here, fading in up to the key
    float band_end = 0.0f;
    float pitch = 1.0f; // natural pitch relative to the other recordings
};

// What the voices of a source read every frame.
struct sound_properties {
    glm::dvec3 position{0.0}; // world metres
    float gain = 1.0f;        // the owner's volume
    float placement_gain = 1.0f;
    std::int32_t listening_context_key = -1; // -1: not computed yet
    float pitch = 1.0f;                      // in table mode the table selector
};

// One positioned sound of the world. It names decoded sound files by handle and
// is played by the audio engine through voices that it steers every frame.
// A source plays in main mode (a main sound, optionally with begin and end
// sounds) or, without a main sound, in table mode (recordings keyed by a table
// position, cross-faded and pitch-matched against their neighbours).
//
// Sound definition, first token read lower-cased with the breaks "\n\r\t ,;":
//   block form: "{" followed by key-value items up to "}" or the end of the input;
//     keys are read lower-cased with the breaks "\n\r\t ,;[]", values with
//     "\n\r\t ,;"; a file name may be a "[" ... "]" list of alternatives.
//       soundmain: <file>         main slot
//       soundset: <begin|main|end> three file names in one token
//       soundbegin: <file>        begin slot
//       soundend: <file>          end slot
//       sound<digits>: <file>     a table entry keyed by the digits
//       pitch<digits>: <number>   pitch of the entry with that key (0 or less: 1.0)
//       crossfade: <int>          percent, clamped to 0..100 (breaks "\n\r\t ;")
//       placement: internal | engine | external | general
//       offset: <x> <y> <z>       (breaks "\n\r\t ,;[]", so "[x, y, z]" reads too)
//       frequencyfactor:, frequencyoffset:, amplitudefactor:, amplitudeoffset:, range: <number>
//     any other key is skipped alone (its value is then read as a key).
//   plain form: any other first token, which is the first file name. Sound type 0
//     reads the main file, type 1 the begin, main and end files; then by the
//     flags: 0x01 the range, 0x02 amplitude factor and offset, 0x04 frequency
//     factor and offset (numbers read with the breaks "\n\r\t ;").
// After reading, a begin or end slot naming the main slot's buffer is cleared.
class sound_source {
public:
    sound_source(int placement, float range_m);
    sound_source(const sound_source &other) = default;
    sound_source &operator=(const sound_source &other) = default;
    // Stops and drops every voice this source still steers: no voice outlives it.
    ~sound_source();

    // limit: the least band end of the last table entry.
    sound_source &read_definition(cParser &parser, int sound_type, int flags, int limit);
    // The same on a parser over the text, with limit 100.
    sound_source &read_definition_text(const std::string &text, int sound_type, int flags);
    // Reads one key of the block form and its value; false at "}" or the end of the input.
    bool read_definition_item(cParser &parser);
    // The "soundset:" value: begin, main and end file names joined by "|".
    void read_sound_set(const std::string &names);
    // A scenery sound node line; nothing without a main buffer.
    void write_definition(std::ostream &out) const;
    // The other source's slots, table and table-silent flag, with every play count 0.
    sound_source &copy_sound_set(const sound_source &other);

    void set_offset(float x, float y, float z);
    // Clamped to 0..2.
    sound_source &set_volume(float gain);
    float volume() const { return properties_.gain; }
    // In table mode the table selector.
    sound_source &set_pitch_factor(float pitch);
    float audible_range() const { return range_; }
    // World metres: the offset, or with an owner the offset along the owner's axes.
    glm::dvec3 world_position() const;
    bool has_no_sounds() const;
    bool uses_sound_table() const;
    // Begin, main or any table entry playing; the end sound does not count.
    bool any_playing() const;

    sound_slot &sound_slot_of(sound_id id);
    const sound_slot &sound_slot_of(sound_id id) const;
    void adjust_play_count(sound_id id, int delta);

    // Playback (sound_source_playback.cpp).
    void start(std::uint32_t flags);
    void stop_playing(bool skip_end = false);
    // Starts again a loop that an event started, once it is within reach.
    void resume_event_loop();
    // Counts the first sound in and hands the list to the engine as one voice.
    void play_sounds(std::span<const sound_id> ids);
    // The engine's per-frame call for each voice of this source.
    void update_voice(audio_voice &voice);
    void refresh_position();
    // True when the listening context changed and the placement gain was recomputed.
    bool refresh_placement_gain();
    float table_position() const;
    // Pitch and cross-fade gain of one sound, on the properties.
    void apply_table_entry(sound_id id);

    // Kept for the owner, which turns its state into gain and pitch with them.
    float amplitude_factor = 1.0f;
    float amplitude_offset = 0.0f;
    float frequency_factor = 1.0f;
    float frequency_offset = 0.0f;
    // The vehicle that carries the sound; null for scenery sounds. Not owned.
    TDynamicObject *owner = nullptr;
    // Node name of a scenery sound; events find scenery sounds by it.
    std::string name;

    sound_placement placement() const { return placement_; }
    const glm::vec3 &offset() const { return offset_; }
    std::uint32_t play_flags() const { return play_flags_; }
    const sound_properties &properties() const { return properties_; }
    float pitch_variation() const { return pitch_variation_; }
    bool stop_requested() const { return stop_requested_; }
    bool begin_allowed() const { return begin_allowed_; }
    const std::vector<sound_table_entry> &sound_table() const { return sound_table_; }
    bool table_silent() const { return table_silent_; }
    int crossfade() const { return crossfade_; }

private:
    void start_main(std::uint32_t flags);
    void start_table(std::uint32_t flags);
    void update_main_voice(audio_voice &voice);
    void update_table_voice(audio_voice &voice);
    // Moves the count from the begin sound to the one the voice plays after it.
    void count_advance(audio_voice &voice);
    // The sound the voice plays now, once finished sounds are counted out and a
    // requested stop is carried out; false when nothing is left to steer.
    bool follow_voice(audio_voice &voice, sound_id &current);
    void prepare_start(audio_voice &voice);
    // Sends the properties and starts a voice that does not play yet; the sound
    // is counted out when the voice does not sound.
    void drive_voice(audio_voice &voice, sound_id id);
    void read_plain_form(cParser &parser, int sound_type, int flags);
    void finish_table(int limit);
    sound_buffer_handle read_buffer(cParser &parser, const char *breaks);
    const sound_table_entry *table_entry_of(sound_id id) const;
    bool has_buffer(sound_id id) const { return sound_slot_of(id).buffer != 0; }

    // With an owner, relative to it (x lateral, y vertical, z longitudinal);
    // otherwise the world position itself.
    glm::vec3 offset_{0.0f};
    sound_placement placement_ = sound_placement::general;
    // Metres. Above 0: audible range; 0: no distance limit; below 0: carried with the listener.
    float range_ = 0.0f;
    std::uint32_t play_flags_ = 0;
    sound_properties properties_;
    float pitch_variation_ = 0.0f; // 0: not drawn yet
    bool stop_requested_ = false;
    bool begin_allowed_ = true;
    std::array<sound_slot, 3> sounds_{}; // begin, main, end
    std::vector<sound_table_entry> sound_table_;
    bool table_silent_ = true;
    int crossfade_ = 0; // percent
};
