// Fuzzes the decimal reader against strtoll and against the rule that a
// number's low 8 bits depend only on its last 8 digits (10^8 is a multiple
// of 256).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/decimal.hpp"

using namespace vz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size > 200 ? 200 : size);
    const char* p = text.c_str();
    const std::uint32_t value = read_decimal(p);

    const char* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\v' || *q == '\f' || *q == '\r') ++q;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    std::size_t digits = 0;
    while (q[digits] >= '0' && q[digits] <= '9') ++digits;

    if (digits <= 18) {
        errno = 0;
        const long long ref = std::strtoll(p, nullptr, 10);
        // strtoll also reads a sign glued to whitespace the same way; it
        // gives 0 where no digits follow, as read_decimal does.
        if (errno == 0 && value != static_cast<std::uint32_t>(ref)) std::abort();
    }
    unsigned last8 = 0;
    for (std::size_t i = digits > 8 ? digits - 8 : 0; i < digits; ++i)
        last8 = last8 * 10 + (q[i] - '0');
    const unsigned low8 = negative ? (256 - last8 % 256) % 256 : last8 % 256;
    if ((value & 0xFF) != low8) std::abort();
    return 0;
}
