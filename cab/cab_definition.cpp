/*
 * Reads the frame around a cab control's own fields: a bare name, or a name in braces followed by
 * keys. A control calls read_name, reads its fields, then calls read_block only if block came back
 * true, so that the closing brace is consumed. The other functions word error messages and place
 * sounds.
 */
#include "cab/cab_definition.h"

#include "audio/sound_source.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "model/model3d.h"

namespace cab_definition {

std::string read_name(cParser &parser, bool &block) {
    std::string token = parser.NextToken(true, token_breaks);
    block = (token == "{");
    if (block) {
        token = parser.NextToken(true, token_breaks);
    }
    return token;
}

void read_block(cParser &parser, const std::string &name, const std::function<void(const std::string &key)> &read_key) {
    for (;;) {
        const std::string key = parser.NextToken(true, key_breaks);
        if (key == "}") {
            return;
        }
        // The end of the input gives an empty token; without this test the loop would never end.
        if (key.empty()) {
            write_error_log("Bad vehicle: definition of control \"" + name + "\" ended before \"}\"" +
                                position_of(parser),
                            log_category::general);
            return;
        }
        read_key(key);
    }
}

std::string position_of(const cParser &parser) {
    return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber());
}

void report_missing_submodel(const cParser &parser, const std::string &name, const TModel3d *model,
                             const TModel3d *second_model) {
    const TModel3d *named = (model != nullptr) ? model : second_model;
    write_error_log("Bad model: failed to locate sub-model \"" + name + "\" in 3d model \"" +
                        (named != nullptr ? named->SourceName() : std::string("NULL")) + "\"" + position_of(parser),
                    log_category::model);
}

void place_sound(sound_source &sound, const glm::vec3 &position) {
    const glm::vec3 &current = sound.offset();
    // Zero in all three coordinates stands for no offset, so a sound defined at exactly (0, 0, 0)
    // is moved as well.
    if (current.x == 0.0f && current.y == 0.0f && current.z == 0.0f) {
        sound.set_offset(position.x, position.y, position.z);
    }
}

} // namespace cab_definition
