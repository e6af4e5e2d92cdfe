// What a line prompt's read gives: the status of the line in the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz {

enum class LineStatus : std::uint8_t {
    line,         // a whole line is in the buffer
    truncated,    // the line did not fit (or held a NUL): the buffer holds its
                  // start, and the rest of the line was discarded
    end,          // end of input: no line came, the buffer is unchanged
    approximate,  // a whole line, but not all of it was typed as PC text: a
                  // character with no PC form, a byte that is no UTF-8 or a
                  // NUL each stands as "?", and a control byte as its glyph
};

// What a line held beyond what its buffer shows: its whole length, and the
// first of its characters that has no PC form (each stands in the buffer
// as "?").
struct LineReport {
    std::size_t length = 0;  // its characters, those that did not fit included
    enum class Lack : std::uint8_t {
        none,
        character,  // code: a character the PC character set lacks
        byte,       // code: a byte that is no UTF-8
        nul,        // a NUL byte
    } lack = Lack::none;
    std::uint32_t code = 0;
};

}  // namespace vz
