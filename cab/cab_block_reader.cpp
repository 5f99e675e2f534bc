/*
 * Splits a control definition into its name and an optional brace block. read_name reports whether
 * a brace opened, and the caller then runs read_block, which passes keys to a callback until the
 * closing brace.
 */
#include "cab/cab_block_reader.h"

#include "foundation/log.h"
#include "foundation/parser.h"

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
        // An empty token counts as the end of the input; returning here keeps an unclosed block
        // from looping forever.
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

} // namespace cab_definition
