/*
 * Reads sound definitions into the slots and the table a sound_source plays from, and answers
 * questions about its position, contents and play counts. read_definition chooses between the
 * block and the plain form, file names become buffer handles through AudioEngine, and finish_table
 * turns the collected recordings into bands once all of them are known. Sound ids are resolved in
 * sound_slot_of, which the play counting relies on. Volume and pitch are cleaned of NaN when set,
 * as voices read them from the properties.
 */
#include "audio/sound_source.h"

#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>
#include <utility>

namespace {

// The sets differ on purpose. Brackets split keys, but stay in values, where they enclose a list
// of file alternatives; the number set leaves out the comma, so a comma does not end such a
// number.
constexpr const char *first_token_breaks = "\n\r\t ,;";
constexpr const char *key_breaks = "\n\r\t ,;[]";
constexpr const char *value_breaks = "\n\r\t ,;";
constexpr const char *number_breaks = "\n\r\t ;";
constexpr int text_definition_limit = 100;

// The first run of decimal digits in a key token.
enum class digit_key { none, out_of_range, found };
// Takes the first run of digits and ignores what surrounds it: "sound12b3:" gives 12. A run too
// large for 32 bits, such as 3000000000, is reported as out_of_range and leaves key unchanged.
digit_key key_digits(std::string_view token, std::int32_t &key) {
    const auto first = token.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        return digit_key::none;
    }
    const char *begin = token.data() + first;
    const char *end = begin;
    // The end is tested before the character is read, because a string_view need not be followed
    // by a terminator.
    while (end != token.data() + token.size() && *end >= '0' && *end <= '9') {
        ++end;
    }
    const auto result = std::from_chars(begin, end, key);
    return (result.ec == std::errc{}) ? digit_key::found : digit_key::out_of_range;
}

std::string file_and_line(const cParser &parser) {
    const std::string file = parser.CurrentFileName();
    if (file.empty()) {
        return {};
    }
    return " (file \"" + file + "\", line " + std::to_string(parser.CurrentLineNumber()) + ")";
}

} // namespace

sound_source::sound_source(int placement, float range_m)
    : placement_(static_cast<sound_placement>(placement)), range_(range_m) {}

// Voices refer to their controller by a plain pointer, so they have to be released while the
// object still exists.
sound_source::~sound_source() {
    AudioEngine.release_voices_of(this);
}

// An empty name gives the null buffer without asking the engine, so an omitted file is not
// searched for.
sound_buffer_handle sound_source::read_buffer(cParser &parser, const char *breaks) {
    const std::string file = read_name_variant(parser, breaks);
    return file.empty() ? 0 : AudioEngine.get_or_load_buffer(file);
}

sound_source &sound_source::read_definition(cParser &parser, int sound_type, int flags, int limit) {
    // The plain form changes this parser setting, so the caller's value is kept and put back after
    // either form.
    const bool clear_on_fetch = parser.ClearOnFetch();
    if (parser.FetchTokens(1, true, first_token_breaks)) {
        if (parser.PeekToken(true, first_token_breaks) == "{") {
            parser.SkipToken(1, true, first_token_breaks);
            while (read_definition_item(parser)) {
            }
            // finish_table takes the last entry of the table and therefore needs at least one.
            if (!sound_table_.empty()) {
                finish_table(limit);
            }
        } else {
            // The fetched token stays queued as the first file name.
            parser.SetClearOnFetch(false);
            read_plain_form(parser, sound_type, flags);
        }
    }
    parser.SetClearOnFetch(clear_on_fetch);

    // Runs after both forms. The set "a|a|b" ends up with an empty begin slot, main a and end b,
    // so the same recording does not serve as its own lead-in.
    sound_slot &main = sounds_[sound_ids::main];
    if (sounds_[sound_ids::begin].buffer == main.buffer) {
        sounds_[sound_ids::begin].buffer = 0;
    }
    if (sounds_[sound_ids::end].buffer == main.buffer) {
        sounds_[sound_ids::end].buffer = 0;
    }
    return *this;
}

sound_source &sound_source::read_definition_text(const std::string &text, int sound_type, int flags) {
    cParser parser(text, cParser::buffer_TEXT);
    return read_definition(parser, sound_type, flags, text_definition_limit);
}

// The numbers carry no keys, so the reading order is the format: flags 0x05 read the range, then
// the frequency factor and offset. A sound type other than 0 or 1 reads no file name and goes
// straight to the numbers.
void sound_source::read_plain_form(cParser &parser, int sound_type, int flags) {
    if (sound_type == 0) {
        sounds_[sound_ids::main].buffer = read_buffer(parser, value_breaks);
    } else if (sound_type == 1) {
        for (const sound_id id : {sound_ids::begin, sound_ids::main, sound_ids::end}) {
            sounds_[id].buffer = read_buffer(parser, value_breaks);
        }
    }
    if ((flags & 0x01) != 0) {
        range_ = parser.NextToken<float>(true, number_breaks);
    }
    if ((flags & 0x02) != 0) {
        amplitude_factor = parser.NextToken<float>(true, number_breaks);
        amplitude_offset = parser.NextToken<float>(true, number_breaks);
    }
    if ((flags & 0x04) != 0) {
        frequency_factor = parser.NextToken<float>(true, number_breaks);
        frequency_offset = parser.NextToken<float>(true, number_breaks);
    }
}

// Handles one key per call. True means go on, also after an unknown key, so one misspelt item does
// not end the block.
bool sound_source::read_definition_item(cParser &parser) {
    const std::string key = parser.NextToken(true, key_breaks);
    if (key.empty() || key == "}") {
        return false;
    }
    using reader = void (*)(sound_source &, cParser &);
    struct keyword {
        std::string_view key;
        reader read;
    };
    // Position matters: the first loop below checks entries 0 to 3 and the second the rest. A new
    // fixed key starting with "sound" or "pitch" has to stand in the first group, with the bound 4
    // raised in both loops, or the table branch takes it first. The lambdas capture nothing, which
    // lets them be stored as plain function pointers.
    static constexpr keyword keywords[] = {
        {"soundmain:", [](sound_source &s, cParser &p) { s.sounds_[sound_ids::main].buffer = s.read_buffer(p, value_breaks); }},
        {"soundset:", [](sound_source &s, cParser &p) { s.read_sound_set(p.NextToken(true, value_breaks)); }},
        {"soundbegin:", [](sound_source &s, cParser &p) { s.sounds_[sound_ids::begin].buffer = s.read_buffer(p, value_breaks); }},
        {"soundend:", [](sound_source &s, cParser &p) { s.sounds_[sound_ids::end].buffer = s.read_buffer(p, value_breaks); }},
        {"crossfade:",
         [](sound_source &s, cParser &p) { s.crossfade_ = clamp_value(p.NextToken<int>(true, number_breaks), 0, 100); }},
        {"placement:",
         [](sound_source &s, cParser &p) {
             static constexpr std::pair<std::string_view, sound_placement> words[] = {
                 {"internal", sound_placement::internal},
                 {"engine", sound_placement::engine},
                 {"external", sound_placement::external},
                 {"general", sound_placement::general},
             };
             const std::string word = p.NextToken(true, value_breaks);
             // An unknown word matches nothing and leaves the placement as it was.
             for (const auto &[text, placement] : words) {
                 if (word == text) {
                     s.placement_ = placement;
                 }
             }
         }},
        {"offset:",
         [](sound_source &s, cParser &p) {
             for (int axis = 0; axis < 3; ++axis) {
                 s.offset_[axis] = p.NextToken<float>(true, key_breaks);
             }
         }},
        {"frequencyfactor:", [](sound_source &s, cParser &p) { s.frequency_factor = p.NextToken<float>(true, value_breaks); }},
        {"frequencyoffset:", [](sound_source &s, cParser &p) { s.frequency_offset = p.NextToken<float>(true, value_breaks); }},
        {"amplitudefactor:", [](sound_source &s, cParser &p) { s.amplitude_factor = p.NextToken<float>(true, value_breaks); }},
        {"amplitudeoffset:", [](sound_source &s, cParser &p) { s.amplitude_offset = p.NextToken<float>(true, value_breaks); }},
        {"range:", [](sound_source &s, cParser &p) { s.range_ = p.NextToken<float>(true, value_breaks); }},
    };
    // The fixed "sound..." keys come before the table entries "sound<digits>:".
    for (std::size_t i = 0; i < 4; ++i) {
        if (key == keywords[i].key) {
            keywords[i].read(*this, parser);
            return true;
        }
    }
    const bool table_sound = key.starts_with("sound");
    const bool table_pitch = key.starts_with("pitch");
    if (table_sound || table_pitch) {
        std::int32_t table_key = 0;
        switch (key_digits(key, table_key)) {
        case digit_key::none:
            // Skipped alone: its value is read as the next key.
            return true;
        case digit_key::out_of_range:
            write_error_log("Bad sound: table key " + key + " out of range" + file_and_line(parser),
                            log_category::general);
            // Unlike a key without digits, this one drops its value as well, so the file name or
            // number is not taken for a key.
            parser.SkipToken(1, true, value_breaks);
            return true;
        case digit_key::found:
            break;
        }
        if (table_sound) {
            // Entries are kept in reading order for now; their bands stay unset until finish_table
            // has sorted them.
            sound_table_entry entry;
            entry.buffer = read_buffer(parser, value_breaks);
            entry.key = table_key;
            sound_table_.push_back(entry);
        } else {
            // Read before the entry is looked up, so the parser moves past the number even when no
            // entry has the key. A pitch has to follow its sound in the definition, or it is
            // dropped. With a repeated key, the first entry gets it.
            const float pitch = parser.NextToken<float>(true, value_breaks);
            const auto entry = std::find_if(sound_table_.begin(), sound_table_.end(),
                                            [&](const sound_table_entry &e) { return e.key == table_key; });
            if (entry != sound_table_.end()) {
                entry->pitch = (pitch > 0.0f) ? pitch : 1.0f;
            }
        }
        return true;
    }
    for (std::size_t i = 4; i < std::size(keywords); ++i) {
        if (key == keywords[i].key) {
            keywords[i].read(*this, parser);
            return true;
        }
    }
    return true;
}

void sound_source::read_sound_set(const std::string &names) {
    // The outer parser has already delivered the whole value as one token; a second parser splits
    // it at "|" alone.
    cParser parser(names, cParser::buffer_TEXT);
    for (const sound_id id : {sound_ids::begin, sound_ids::main, sound_ids::end}) {
        sounds_[id].buffer = read_buffer(parser, "|");
    }
}

// Gives each recording the band in which it sounds. With keys 10, 20 and 40, a crossfade of 50 and
// a limit of 100, the bands are 10 to 20, 15 to 40 and 30 to 100. Neighbours overlap from 15 to 20
// and from 30 to 40, where one fades into the other.
void sound_source::finish_table(int limit) {
    // Bands are derived from neighbours, so sorting comes first. It also moves entries, and table
    // sound ids are indices, so ids must be made after this. Equal keys keep their reading order.
    std::stable_sort(sound_table_.begin(), sound_table_.end(),
                     [](const sound_table_entry &a, const sound_table_entry &b) { return a.key < b.key; });
    const float fade = static_cast<float>(crossfade_) * 0.01f;
    for (std::size_t i = 0; i < sound_table_.size(); ++i) {
        sound_table_entry &entry = sound_table_[i];
        const float key = static_cast<float>(entry.key);
        if (i + 1 < sound_table_.size()) {
            entry.band_end = static_cast<float>(sound_table_[i + 1].key);
        }
        if (i == 0) {
            entry.fade_in_start = (entry.key < 0) ? 0.0f : key;
        } else {
            // The fade reaches back by a share of the gap to the previous key: for keys 20 and 40
            // at 50 percent, 40 - 0.5 * 20 = 30. At 0 percent the band starts at the key itself,
            // and at 100 percent at the previous key.
            entry.fade_in_start = key - fade * (key - static_cast<float>(sound_table_[i - 1].key));
        }
    }
    sound_table_entry &last = sound_table_.back();
    // No next key bounds the last recording, so the limit does; with a limit of 100 and a last key
    // of 120 the band ends at 120, not before its own key.
    last.band_end = static_cast<float>(std::max(limit, last.key));
    // Entries whose file gave no buffer stay in the table, so its size alone cannot tell whether
    // there is something to play.
    table_silent_ = std::none_of(sound_table_.begin(), sound_table_.end(),
                                 [](const sound_table_entry &entry) { return entry.buffer != 0; });
}

void sound_source::write_definition(std::ostream &out) const {
    const sound_buffer_handle main = sounds_[sound_ids::main].buffer;
    if (main == 0) {
        return;
    }
    std::string file = AudioEngine.buffer(main).file_name;
    // get_or_load puts this folder in front again, so "sounds/horn.ogg" is written as "horn.ogg".
    if (file.starts_with("sounds/")) {
        file.erase(0, 7);
    }
    // Writes the stored offset as it is, which equals the world position just when the source has
    // no owner.
    out << "node " << format_shortest(range_) << " 0 " << scenery_name(name) << " sound " << format_shortest(offset_.x) << ' '
        << format_shortest(offset_.y) << ' ' << format_shortest(offset_.z) << ' ' << scenery_name(file) << " endsound\n";
}

sound_source &sound_source::copy_sound_set(const sound_source &other) {
    sounds_ = other.sounds_;
    sound_table_ = other.sound_table_;
    table_silent_ = other.table_silent_;
    // The copied counts stand for voices of the other source. Kept, they would make any_playing
    // report sounds that no voice of this source would count out. The table's bands come ready
    // computed, so finish_table is not needed.
    for (sound_slot &slot : sounds_) {
        slot.play_count = 0;
    }
    for (sound_table_entry &entry : sound_table_) {
        entry.play_count = 0;
    }
    return *this;
}

void sound_source::set_offset(float x, float y, float z) {
    offset_ = glm::vec3(x, y, z);
}

sound_source &sound_source::set_volume(float gain) {
    // NaN gives silence rather than reaching the device.
    properties_.gain = (gain > 0.0f) ? std::min(gain, 2.0f) : 0.0f;
    return *this;
}

// There is no upper bound as there is for the volume, because in table mode this value is a
// position among the table keys, which may be far above 1.
sound_source &sound_source::set_pitch_factor(float pitch) {
    // NaN would reach the device as a pitch; the natural pitch stands in for it.
    properties_.pitch = (pitch == pitch) ? pitch : 1.0f;
    return *this;
}

glm::dvec3 sound_source::world_position() const {
    if (owner == nullptr || AudioHooks.owner_pose == nullptr) {
        return glm::dvec3(offset_);
    }
    const sound_owner_pose pose = AudioHooks.owner_pose(*owner);
    // The offset is measured along the owner's axes, so (0, 2, 5) lies 2 m up and 5 m ahead of it
    // and turns with it. The sum is done in double, because a float loses fine detail at large
    // world coordinates.
    return pose.position + static_cast<double>(offset_.x) * pose.side + static_cast<double>(offset_.y) * pose.up +
           static_cast<double>(offset_.z) * pose.direction;
}

// Begin and end sounds do not count: a source with nothing but those is treated as empty.
bool sound_source::has_no_sounds() const {
    return sounds_[sound_ids::main].buffer == 0 && table_silent_;
}

// A main sound takes precedence over a table. True does not promise something audible, since the
// table may still be silent.
bool sound_source::uses_sound_table() const {
    return !sound_table_.empty() && sounds_[sound_ids::main].buffer == 0;
}

bool sound_source::any_playing() const {
    if (sounds_[sound_ids::begin].play_count >= 1 || sounds_[sound_ids::main].play_count >= 1) {
        return true;
    }
    return std::any_of(sound_table_.begin(), sound_table_.end(),
                       [](const sound_table_entry &entry) { return entry.play_count >= 1; });
}

sound_slot &sound_source::sound_slot_of(sound_id id) {
    // Shares the lookup with the const overload. Casting const away is allowed because this object
    // is not const here, and neither is the fallback slot.
    return const_cast<sound_slot &>(std::as_const(*this).sound_slot_of(id));
}

const sound_slot &sound_source::sound_slot_of(sound_id id) const {
    // Table ids are negative through bit 31: entry 2 is 0x80000002, and removing the bit gives
    // index 2 again. The index is checked, as a voice may still hold an id from a longer table.
    if (sound_ids::is_table_entry(id)) {
        const std::size_t index = sound_ids::table_index(id);
        if (index < sound_table_.size()) {
            return sound_table_[index];
        }
    } else if (id >= 0 && id < static_cast<sound_id>(sounds_.size())) {
        return sounds_[static_cast<std::size_t>(id)];
    }
    // An id of a table replaced while its voice played.
    static sound_slot gone;
    // Cleared on each such lookup, so a count written through the returned reference does not show
    // up in the next one. The slot is shared by all sources; its reference should not be kept.
    gone = {};
    return gone;
}

// For an id that no longer exists the change lands in the fallback slot and is forgotten, so a
// late count-out leaves the new table's counts alone.
void sound_source::adjust_play_count(sound_id id, int delta) {
    sound_slot_of(id).play_count += delta;
}
