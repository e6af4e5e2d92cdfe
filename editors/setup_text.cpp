// Printer setup strings: the \ddd display form and the typed form.
#include <cstdio>
#include <cstring>

#include "area/variable_area.hpp"
#include "editors/decimal.hpp"
#include "editors/rules.hpp"

namespace vz {
namespace {

constexpr char kEscape = '\\';
constexpr std::size_t kGroupSize = 3;  // digits after a backslash

void store_code(std::uint8_t (&result)[kParseResultSize], std::size_t& next, std::uint8_t code) {
    if (next < kParseResultSize) result[next++] = code;
    if (result[0] < 255) ++result[0];
}

}  // namespace

void parse_setup_string(const char* text, std::uint8_t (&result)[kParseResultSize]) {
    result[0] = 0;
    std::size_t next = 1;
    for (const char* p = text; *p != '\0';) {
        if (*p != kEscape) {
            store_code(result, next, static_cast<std::uint8_t>(*p++));
            continue;
        }
        // A backslash and the three characters after it, whatever they are.
        if (p[1] == '\0' || p[2] == '\0' || p[3] == '\0') {
            result[0] = 0;
            return;
        }
        const char group[kGroupSize + 1] = {p[1], p[2], p[3], '\0'};
        const auto value = static_cast<std::int32_t>(read_decimal(group));
        if (value < 0 || value > 255) {
            result[0] = 0;
            return;
        }
        store_code(result, next, static_cast<std::uint8_t>(value));
        p += 1 + kGroupSize;
    }
}

std::size_t codes_text(const std::uint8_t* codes, std::size_t n, SetupForm form, char* out,
                       std::size_t cap) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned code = codes[i];
        const bool escaped = form == SetupForm::typed && (code == '\\' || code == '\'');
        const std::size_t need = code >= 32 && code <= 126 && !escaped ? 1 : 4;
        if (at + need >= cap) break;
        if (need == 1)
            out[at] = static_cast<char>(code);
        else
            std::snprintf(out + at, cap - at, "\\%03u", code);
        at += need;
    }
    if (cap > 0) out[at] = '\0';
    return at;
}

void setup_string_text(const SetupString& s, SetupForm form, char (&out)[kSetupLineSize]) {
    // A negative count stands for no codes; a count over 20 (never written
    // here) shows the 20 codes the string holds.
    int count = static_cast<std::int8_t>(s.count);
    if (count > static_cast<int>(kSetupCodesMax)) count = kSetupCodesMax;
    if (count < 0) count = 0;
    codes_text(s.codes, static_cast<std::size_t>(count), form, out, sizeof out);
}

}  // namespace vz
