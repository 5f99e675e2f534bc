#pragma once

#include <glm/vec3.hpp>

#include <functional>
#include <string>

class cParser;
class TModel3d;
class sound_source;

// The common frame of a cab control definition: either a bare name, or
//   { name <fields read by the control> key value ... }
// where the keys run to "}".
namespace cab_definition {

// Control sounds are internal ones, heard within 7.5 m.
constexpr int sound_placement = 1;
constexpr float sound_range_m = 7.5f;
// The least band end of a sound table's last entry.
constexpr int sound_table_limit = 100;

// Separators of the name and the fields that follow it.
constexpr const char *token_breaks = "\n\r\t ;";
// Separators of the block's keys and of the values the keys read themselves.
constexpr const char *key_breaks = "\n\r\t ,;";

// The control's name (lower case); block tells whether it opened a block.
std::string read_name(cParser &parser, bool &block);

// Hands each key (lower case) to read_key, which takes the key's value when
// it has one, up to "}". The end of the input before "}" is logged with the
// file and line and ends the block; what was read stays.
void read_block(cParser &parser, const std::string &name, const std::function<void(const std::string &key)> &read_key);

// " (file "<name>", line N)" at the parser's position; empty for text from no file.
std::string position_of(const cParser &parser);

// The error line of a sub-model found in no model, naming the first model
// given ("NULL" when none is).
void report_missing_submodel(const cParser &parser, const std::string &name, const TModel3d *model,
                             const TModel3d *second_model);

// A sound whose definition gave no offset goes to the control's position.
void place_sound(sound_source &sound, const glm::vec3 &position);

} // namespace cab_definition
