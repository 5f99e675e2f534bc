#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Code page 1250 is the encoding of all data text; these turn it into plain ASCII
// for names, keys and places where national letters cannot be shown.

// Plain ASCII stand-in for each byte 0x80..0xFF (letters lose their diacritics,
// signs become a look-alike). 0xB1 (plus-minus) is the one byte kept as it is.
extern const std::array<unsigned char, 128> cp1250_to_ascii;

// Every byte from 0x80 up goes through the table, every byte below 0x20 becomes
// a blank; with underscores_to_blanks every "_" becomes a blank too.
std::string transliterate_cp1250(std::string text, bool underscores_to_blanks);

// Replaces the 18 Polish letters by their base letter of the same case; other bytes stay.
void replace_polish_diacritics(std::string &text);

// Unicode code point of each byte 0x80..0xFF; the five unassigned bytes give U+FFFD.
extern const std::array<char16_t, 128> cp1250_to_unicode;

// The UTF-8 form of one code page 1250 byte, written to out (room for 3 bytes);
// returns its length, 1 for bytes below 0x80.
std::size_t cp1250_byte_to_utf8(unsigned char byte, char *out);

// For the boundary to the terminal, the interface library and Python, which take UTF-8.
std::string cp1250_to_utf8(std::string_view text);
