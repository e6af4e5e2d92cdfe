// Reading a decimal number from typed text, shared by the editors.
#pragma once

#include <cstdint>

namespace vz {

// Skips leading white space (blank, tab, LF, VT, FF, CR), takes one optional
// "+" or "-", then decimal digits up to the first byte that is not a digit;
// no digits give 0. The result is the number modulo 2^32 (two's complement
// for negative numbers), so its low 8 bits are exact however long the text.
std::uint32_t read_decimal(const char* text);

}  // namespace vz
