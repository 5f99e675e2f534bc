#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class cParser;

// Every file opened by a name that came from data goes through resolve_file_name:
// backslashes become "/", the name is tried as written (one status call), and only
// when that misses is it matched case-insensitively (ASCII letters) one path
// component at a time, so content made on case-insensitive file systems loads.
// In each folder the entry named as written wins, else the smallest name that
// matches. Returns the path that exists, or the name with forward slashes when
// none does.
//
// Folders where matching was needed keep their listing in a cache; each use checks
// the folder's identity and modification time with one status call and reads the
// folder again when either moved, or when the listing was read within 2 s of the
// folder's last change (times that coarse could hide a change). Thread-safe.
std::string resolve_file_name(std::string_view name);

// Forgets every folder listing (tests, and after the program wrote many files).
void clear_directory_cache();

// True when the path (not resolved) names a regular file, symbolic links followed.
// A folder, FIFO, device or socket is not one, so opening it can never wait for a
// writer or read a device.
bool is_regular_file_path(const std::string &path);

// Opens the resolved name for reading when it is a regular file; otherwise the
// stream is not open, as for a missing file.
std::ifstream open_input_file(std::string_view name, std::ios::openmode mode = std::ios::in | std::ios::binary);

// True when the (resolved) name is a regular file that can be opened for reading.
bool file_is_readable(std::string_view name);

// Tries every name in order and, for each, every extension in order; returns the first
// (name, extension) whose file is readable, as given, or two empty texts.
std::pair<std::string, std::string> find_readable_file(const std::vector<std::string> &names,
                                                       const std::vector<std::string> &extensions);

// The last step of writing a file under a temporary name: a complete file
// (written true) replaces the named one; otherwise, or when that fails, the
// temporary file is removed (a folder in its place is not). True when the named
// file now holds the new content.
bool replace_with_temporary(const std::string &temporary, const std::string &file, bool written);

// Removes the text from the last "." on; false (nothing changed) when there is no "."
// or the last "." is the second dot of the last "..".
bool strip_file_extension(std::string &name);
// Relative, and no component "..": a path that stays inside the folder it is read from.
bool is_confined_path(const std::string &name);
void strip_leading_slashes(std::string &name);
void to_forward_slashes(std::string &name);
// The text up to and including the last "/"; empty when there is none.
std::string directory_part(const std::string &name);
// A name that becomes part of a file name: its last path component ("/" or "\\"),
// with every character but A-Z, a-z, 0-9, ".", "_" and "-" replaced by "_".
std::string file_name_component(const std::string &name);

// Nesting limit of "[ ... ]" lists in read_name_variant; a deeper list is logged and
// skipped up to its "]", counting as no alternative.
constexpr int name_variant_depth_limit = 16;

// A name that may be a list of alternatives: one token, lower-cased, with "/" for
// backslashes; "[" opens a list of alternatives (each may itself be a list) ending
// at "]" or the end of input, and one alternative is picked at random with the
// shared engine. An empty list gives an empty text. A list left open at the end of
// the input picks among the names read so far; it is logged with file and line.
std::string read_name_variant(cParser &parser, const char *separators);
