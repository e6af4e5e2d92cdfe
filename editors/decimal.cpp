/*
 * Turns typed digits into a wrapping 32-bit number, with the sign applied last.
 */
#include "editors/decimal.hpp"

namespace vz {

std::uint32_t read_decimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint32_t value = 0;  // unsigned arithmetic wraps: no overflow
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    // "-1" gives 0xFFFFFFFF, which edit_colors masks to 255.
    return negative ? 0u - value : value;
}

}  // namespace vz
