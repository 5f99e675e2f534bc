/*
 * Turns short texts from the Linux device trees into numbers with std::from_chars, accepting a
 * text only when the conversion consumes its last character.
 */
#include "input/device_roots.h"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

std::optional<long> attribute_number(const std::filesystem::path &file, int base) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // std::from_chars takes no base prefix, so "0x10" in base 16 stops at the x and gives none.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned> device_number(std::string_view name, std::string_view prefix) {
    // The bare prefix "hidraw" has no digits and is refused here.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    unsigned number = 0;
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return number;
}
