// The PC character set (code page 437) and its translation to and from UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz {

// Unicode code point of the glyph that the PC shows for byte b.
char32_t cp437_glyph(std::uint8_t b);

// The PC byte whose glyph is code point cp; ASCII stands for itself.
// Returns -1 when the PC character set has no such character.
int cp437_from_unicode(char32_t cp);

// Encodes cp as UTF-8 into out (room for 4 bytes); returns the length.
std::size_t utf8_encode(char32_t cp, char* out);

// Incremental, strict UTF-8 decoder: overlong forms, surrogates and values
// beyond U+10FFFF are invalid.
struct Utf8Decoder {
    char32_t cp = 0;
    int pending = 0;   // continuation bytes still expected
    char32_t min = 0;  // smallest code point the current length may encode

    enum class Step { more, done, invalid, invalid_retry };
    // Feeds one byte. done: cp holds a code point. invalid: the byte ends a
    // bad sequence. invalid_retry: a sequence broke off and this byte starts
    // over, so feed it again.
    Step feed(std::uint8_t b);
    bool in_sequence() const { return pending > 0; }
};

// The first character of UTF-8 bytes, by the one rule for bytes that are no
// UTF-8: a sequence that a byte breaks off before its end is one broken
// character, which ends before that byte (it starts the next character);
// a byte that cannot begin a sequence, or that ends one in a form UTF-8
// forbids (overlong, a surrogate, past U+10FFFF), ends a broken character
// with itself.
struct Utf8Char {
    enum class Kind : std::uint8_t {
        character,   // cp holds it
        broken,      // bytes that are no UTF-8
        unfinished,  // the bytes end inside a sequence: all of them so far
    } kind = Kind::unfinished;
    char32_t cp = 0;
    std::size_t used = 0;  // the character's bytes
};
Utf8Char first_utf8_char(const std::uint8_t* bytes, std::size_t len);

// The PC code of a character read so: -1 for a broken one, and for one the
// PC character set lacks.
int pc_code(const Utf8Char& c);

}  // namespace vz
