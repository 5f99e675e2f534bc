#include "foundation/file_names.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ctime>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"

namespace {

char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as a's case-folded text sorts before, with or after b's.
int compare_folded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(fold_ascii(a[i]));
        const auto y = static_cast<unsigned char>(fold_ascii(b[i]));
        if (x != y) {
            return (x < y) ? -1 : 1;
        }
    }
    return (a.size() == b.size()) ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool exists_as_written(const char *path) {
    struct stat info {};
    return ::lstat(path, &info) == 0;
}

// What tells that a folder may have changed since its listing was read: another
// folder now at the path, or its modification time moved.
struct folder_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;

    bool operator==(const folder_stamp &) const = default;
};

bool read_stamp(const char *path, folder_stamp &stamp) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    stamp = {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
    return true;
}

// A folder changed within this long before its listing was read may change again
// without its time moving (file systems keep times as coarse as 2 s), so such a
// listing is read again at every use until it is older than the change by this much.
constexpr std::int64_t settled_after_ns = 2'000'000'000;

std::int64_t wall_clock_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One folder's entries, sorted by case-folded name and, among names that fold
// alike, by name, so the first of a run is the smallest.
struct folder_listing {
    struct entry {
        std::string folded;
        std::string name;
    };

    folder_stamp stamp;
    bool settled = false;
    std::vector<entry> entries;

    // The entry named exactly so, else the smallest that matches ignoring case.
    const std::string *find(std::string_view component) const {
        auto first = std::lower_bound(entries.begin(), entries.end(), component, [](const entry &e, std::string_view c) {
            return compare_folded(e.folded, c) < 0;
        });
        const std::string *smallest = nullptr;
        for (auto it = first; it != entries.end() && compare_folded(it->folded, component) == 0; ++it) {
            if (it->name == component) {
                return &it->name;
            }
            if (smallest == nullptr) {
                smallest = &it->name;
            }
        }
        return smallest;
    }
};

// Reads the folder after taking its stamp, so a change during the read moves the
// stamp away from the one kept; false when the folder cannot be listed.
bool read_listing(const char *path, folder_listing &listing) {
    const std::int64_t started = wall_clock_ns();
    if (!read_stamp(path, listing.stamp)) {
        return false;
    }
    DIR *folder = ::opendir(path);
    if (folder == nullptr) {
        return false;
    }
    listing.entries.clear();
    while (const dirent *item = ::readdir(folder)) {
        const std::string_view name(item->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        folder_listing::entry e{std::string(name), std::string(name)};
        std::transform(e.folded.begin(), e.folded.end(), e.folded.begin(), fold_ascii);
        listing.entries.push_back(std::move(e));
    }
    ::closedir(folder);
    std::sort(listing.entries.begin(), listing.entries.end(), [](const auto &a, const auto &b) {
        return (a.folded != b.folded) ? a.folded < b.folded : a.name < b.name;
    });
    const std::int64_t modified = listing.stamp.modified_s * 1'000'000'000 + listing.stamp.modified_ns;
    listing.settled = started - modified >= settled_after_ns;
    return true;
}

struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Listings of the folders where a name needed case-insensitive matching, keyed by
// the folder as the resolver spells it ("" for the working folder, else ending in
// "/"). Guarded by one lock, so loaders on other threads may resolve too.
struct directory_cache {
    std::mutex lock;
    std::unordered_map<std::string, folder_listing, text_hash, std::equal_to<>> folders;
};

directory_cache &cache() {
    static directory_cache instance;
    return instance;
}

const char *folder_path(const std::string &folder) {
    return folder.empty() ? "." : folder.c_str();
}

// The listing of the folder, read again when its stamp moved or it had not
// settled when read; null when the folder cannot be stamped or listed.
const folder_listing *current_listing(const std::string &folder) {
    auto &folders = cache().folders;
    auto known = folders.find(std::string_view(folder));
    if (known != folders.end()) {
        folder_stamp stamp;
        if (!read_stamp(folder_path(folder), stamp)) {
            folders.erase(known);
            return nullptr;
        }
        if (stamp == known->second.stamp && known->second.settled) {
            return &known->second;
        }
        if (read_listing(folder_path(folder), known->second)) {
            return &known->second;
        }
        folders.erase(known);
        return nullptr;
    }
    folder_listing listing;
    if (!read_listing(folder_path(folder), listing)) {
        return nullptr;
    }
    return &folders.emplace(folder, std::move(listing)).first->second;
}

enum class lookup_result { found, missing, no_folder };

// Appends the folder's entry for the component to the folder's own text.
lookup_result append_from_listing(std::string &folder, std::string_view component) {
    const folder_listing *listing = current_listing(folder);
    if (listing == nullptr) {
        return lookup_result::no_folder;
    }
    const std::string *match = listing->find(component);
    if (match == nullptr) {
        return lookup_result::missing;
    }
    folder += *match;
    return lookup_result::found;
}

enum class walk_mode {
    // A component in a folder with no listing is taken as written unchecked; the
    // next folder's stamp proves it, and a walk that cannot be proved is redone.
    optimistic,
    // Each component in a folder with no listing is checked as written first.
    checked,
};

// Matches the name one component at a time: the name as written first, then
// ignoring ASCII case, the smallest name on ties. Empty when no file matches;
// "retry" when an optimistic walk cannot tell.
std::string resolve_by_components(const std::string &name, walk_mode mode, bool &retry) {
    retry = false;
    std::string resolved;
    std::size_t start = 0;
    if (!name.empty() && name.front() == '/') {
        resolved = "/";
        start = 1;
    }
    bool unproved = false;
    const auto &folders = cache().folders;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string_view component(name.data() + start, end - start);
        const bool last = (end == name.size());
        if (component == "." || component == "..") {
            resolved += component;
        } else if (!component.empty()) {
            const bool listed = folders.find(std::string_view(resolved)) != folders.end();
            if (!listed && mode == walk_mode::optimistic && !last) {
                resolved += component;
                unproved = true;
            } else {
                bool take_as_written = false;
                if (!listed) {
                    const std::size_t folder_end = resolved.size();
                    resolved += component;
                    take_as_written = exists_as_written(resolved.c_str());
                    if (!take_as_written) {
                        resolved.resize(folder_end);
                    }
                }
                if (take_as_written) {
                    unproved = false;
                } else {
                    switch (append_from_listing(resolved, component)) {
                    case lookup_result::found:
                        unproved = false;
                        break;
                    case lookup_result::missing:
                        return {};
                    case lookup_result::no_folder:
                        retry = unproved;
                        return {};
                    }
                }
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
    if (unproved) {
        retry = true;
        return {};
    }
    return resolved;
}

void log_name_list_error(cParser &parser, const std::string &what) {
    write_error_log("Bad file: name list " + what +
                        file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()),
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
    if (path.empty() || exists_as_written(path.c_str())) {
        return path;
    }
    std::string resolved;
    {
        const std::lock_guard<std::mutex> guard(cache().lock);
        bool retry = false;
        resolved = resolve_by_components(path, walk_mode::optimistic, retry);
        if (retry) {
            resolved = resolve_by_components(path, walk_mode::checked, retry);
        }
    }
    return resolved.empty() ? path : resolved;
}

void clear_directory_cache() {
    const std::lock_guard<std::mutex> guard(cache().lock);
    cache().folders.clear();
}

bool is_regular_file_path(const std::string &path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::ifstream open_input_file(std::string_view name, std::ios::openmode mode) {
    const std::string path = resolve_file_name(name);
    std::ifstream file;
    if (is_regular_file_path(path)) {
        file.open(path, mode | std::ios::in);
    }
    return file;
}

bool file_is_readable(std::string_view name) {
    return open_input_file(name).is_open();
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

std::string file_name_component(const std::string &name) {
    const std::size_t slash = name.find_last_of("/\\");
    std::string part = (slash == std::string::npos) ? name : name.substr(slash + 1);
    for (char &c : part) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    return part;
}

std::string read_name_variant(cParser &parser, const char *separators) {
    std::string token = parser.NextToken<std::string>(true, separators);
    if (token != "[") {
        to_forward_slashes(token);
        return token;
    }
    return name_list_reader(parser, separators).read_list(1);
}

bool replace_with_temporary(const std::string &temporary, const std::string &file, bool written) {
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, file, error);
    }
    if (!written || error) {
        // A folder in the temporary's place was not made here and is left alone.
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(temporary, error))) {
            std::filesystem::remove(temporary, error);
        }
        return false;
    }
    return true;
}

bool is_confined_path(const std::string &name) {
    const std::filesystem::path path(name);
    if (name.empty() || path.is_absolute() || name.front() == '/' || name.front() == '\\') {
        return false;
    }
    std::string forward = name;
    to_forward_slashes(forward);
    for (const auto &part : std::filesystem::path(forward)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}
