#include "input/binding_file_lines.h"

#include "foundation/file_names.h"
#include "foundation/parser.h"

#include <fstream>

namespace {

// The parser counts the newline that ends a line before handing the line out,
// except on a last line that has none.
bool ends_with_newline(const std::string &name) {
    std::ifstream file = open_input_file(name);
    if (!file.seekg(-1, std::ios::end)) {
        return false;
    }
    return file.get() == '\n';
}

} // namespace

bool for_each_binding_line(const std::string &file_name,
                           const std::function<void(const std::string &line, int line_number)> &visit) {
    if (!file_is_readable(file_name)) {
        return false;
    }
    const bool last_line_ended = ends_with_newline(file_name);
    cParser file(file_name, cParser::buffer_FILE);
    std::string line;
    while (file.FetchTokens(1, true, "\n")) {
        file >> line;
        int line_number = file.CurrentLineNumber();
        if (file.StreamProgress() < 100 || last_line_ended) {
            --line_number;
        }
        visit(line, line_number);
    }
    return true;
}
