#include "foundation/file_names.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"

namespace fs = std::filesystem;

namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool exists_as_written(const std::string &path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

// The entry of the directory whose name matches ignoring case; when several do, the
// smallest name, so the choice does not depend on the directory's order.
bool find_component(const std::string &directory, std::string_view component, std::string &found) {
    std::error_code error;
    fs::directory_iterator entries(directory.empty() ? "." : directory, error);
    if (error) {
        return false;
    }
    bool any = false;
    // Stepped with an error code: the range-for form throws when the directory changes
    // or fails while it is read, and a missing file must never end loading.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (same_ignoring_ascii_case(name, component) && (!any || name < found)) {
            found = name;
            any = true;
        }
    }
    return any;
}

std::string resolve_by_components(const std::string &name) {
    std::string resolved;
    std::size_t start = 0;
    if (!name.empty() && name.front() == '/') {
        resolved = "/";
        start = 1;
    }
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string_view component(name.data() + start, end - start);
        const bool last = (end == name.size());
        if (!component.empty()) {
            std::string candidate = resolved + std::string(component);
            if (component == "." || component == ".." || exists_as_written(candidate)) {
                resolved = std::move(candidate);
            } else {
                std::string match;
                if (!find_component(resolved, component, match)) {
                    return {};
                }
                resolved += match;
            }
        }
        if (last) {
            break;
        }
        if (!resolved.empty() && resolved.back() != '/') {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

void log_name_list_error(cParser &parser, const std::string &what) {
    write_error_log("Bad file: name list " + what + " (file \"" + parser.CurrentFileName() + "\", line " +
                        std::to_string(parser.CurrentLineNumber()) + ")",
                    log_category::file);
}

// Reads "[ ... ]" lists with nesting; the input's end inside a list is reported once,
// however deep it happens.
class name_list_reader {
public:
    name_list_reader(cParser &parser, const char *separators) : parser_(parser), separators_(separators) {}

    // The "[" at this depth is already read.
    std::string read_list(int depth) {
        if (depth > name_variant_depth_limit) {
            log_name_list_error(parser_, "nested deeper than " + std::to_string(name_variant_depth_limit) + " levels");
            skip_list();
            return {};
        }
        std::vector<std::string> alternatives;
        std::string name;
        while (read_entry(depth, name)) {
            if (!name.empty()) {
                alternatives.push_back(std::move(name));
            }
            name.clear();
        }
        if (alternatives.empty()) {
            return {};
        }
        // A uniform permutation, so each alternative comes first with equal chance.
        std::shuffle(alternatives.begin(), alternatives.end(), Global.random_engine);
        return alternatives.front();
    }

private:
    std::string next_token() {
        std::string token = parser_.NextToken<std::string>(true, separators_);
        if (token.empty() && !input_ended_) {
            input_ended_ = true;
            log_name_list_error(parser_, "without \"]\" at the end of the input");
        }
        return token;
    }

    // One entry: false at the list's end ("]" or the end of the input); a nested list
    // gives its pick, empty when it had none. The names read before an unclosed end
    // are complete, so they stay candidates.
    bool read_entry(int depth, std::string &name) {
        std::string token = next_token();
        if (token.empty() || token == "]") {
            return false;
        }
        if (token == "[") {
            name = read_list(depth + 1);
        } else {
            to_forward_slashes(token);
            name = std::move(token);
        }
        return true;
    }

    // Consumes a list nested too deeply, up to its own "]", so reading goes on after it.
    void skip_list() {
        for (int open = 1; open > 0;) {
            const std::string token = next_token();
            if (token.empty()) {
                return;
            }
            if (token == "[") {
                ++open;
            } else if (token == "]") {
                --open;
            }
        }
    }

    cParser &parser_;
    const char *separators_;
    bool input_ended_ = false;
};

} // namespace

std::string resolve_file_name(std::string_view name) {
    std::string path(name);
    to_forward_slashes(path);
    if (path.empty() || exists_as_written(path)) {
        return path;
    }
    std::string resolved = resolve_by_components(path);
    return resolved.empty() ? path : resolved;
}

std::ifstream open_input_file(std::string_view name, std::ios::openmode mode) {
    return std::ifstream(resolve_file_name(name), mode | std::ios::in);
}

bool file_is_readable(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    const std::string path = resolve_file_name(name);
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::in | std::ios::binary);
    return file.is_open();
}

std::pair<std::string, std::string> find_readable_file(const std::vector<std::string> &names,
                                                       const std::vector<std::string> &extensions) {
    for (const std::string &name : names) {
        for (const std::string &extension : extensions) {
            if (file_is_readable(name + extension)) {
                return {name, extension};
            }
        }
    }
    return {};
}

bool strip_file_extension(std::string &name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::size_t parent = name.rfind("..");
    if (parent != std::string::npos && dot == parent + 1) {
        return false;
    }
    name.erase(dot);
    return true;
}

void strip_leading_slashes(std::string &name) {
    name.erase(0, name.find_first_not_of('/'));
}

void to_forward_slashes(std::string &name) {
    std::replace(name.begin(), name.end(), '\\', '/');
}

std::string directory_part(const std::string &name) {
    const std::size_t slash = name.rfind('/');
    return (slash == std::string::npos) ? std::string() : name.substr(0, slash + 1);
}

std::string read_name_variant(cParser &parser, const char *separators) {
    std::string token = parser.NextToken<std::string>(true, separators);
    if (token != "[") {
        to_forward_slashes(token);
        return token;
    }
    return name_list_reader(parser, separators).read_list(1);
}
