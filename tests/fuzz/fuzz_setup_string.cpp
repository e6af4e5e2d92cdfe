// Fuzzes the typed form of setup strings: arbitrary lines, and typed forms
// built from arbitrary codes, which must translate back to those codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area/variable_area.hpp"
#include "editors/editors.hpp"

using namespace vz;

namespace {

void check_line(const std::string& line) {
    std::uint8_t result[kParseResultSize];
    std::memset(result, 0xEE, sizeof result);
    parse_setup_string(line.c_str(), result);
    const std::size_t len = std::strlen(line.c_str());
    if (result[0] > len) std::abort();  // every code takes at least one character
    if (line.find('\\') == std::string::npos) {
        // No escapes: one code per character, the character itself.
        if (result[0] != (len > 255 ? 255 : len)) std::abort();
        for (std::size_t i = 0; i < len && i + 1 < kParseResultSize; ++i)
            if (result[i + 1] != static_cast<std::uint8_t>(line[i])) std::abort();
    }
}

// A stored string shown and typed back gives the same codes; the shown form
// is the typed form except for the backslash, typed as \092, and the typed
// form also writes the apostrophe as \039.
void check_round_trip(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    SetupString s{};
    s.count = static_cast<std::uint8_t>(data[0] % (kSetupCodesMax + 1));
    if (s.count == 0) return;
    for (std::size_t i = 0; i < s.count; ++i) s.codes[i] = i + 1 < size ? data[i + 1] : 0;
    char shown[kSetupLineSize];
    setup_string_text(s, SetupForm::display, shown);
    std::string typed;
    for (std::size_t i = 0; i < s.count; ++i) {
        char group[8];
        if (s.codes[i] == '\\' || s.codes[i] == '\'')
            std::snprintf(group, sizeof group, "\\%03u", s.codes[i]);
        else if (s.codes[i] >= 32 && s.codes[i] <= 126)
            std::snprintf(group, sizeof group, "%c", s.codes[i]);
        else
            std::snprintf(group, sizeof group, "\\%03u", s.codes[i]);
        typed += group;
    }
    if (typed.size() > kSetupLineSize - 1) std::abort();
    char typed_form[kSetupLineSize];
    setup_string_text(s, SetupForm::typed, typed_form);
    if (typed != typed_form) std::abort();
    if (std::memchr(s.codes, '\\', s.count) == nullptr &&
        std::memchr(s.codes, '\'', s.count) == nullptr && typed != shown)
        std::abort();
    std::uint8_t result[kParseResultSize] = {};
    parse_setup_string(typed.c_str(), result);
    if (result[0] != s.count || std::memcmp(result + 1, s.codes, s.count) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_line(std::string(reinterpret_cast<const char*>(data), size > 300 ? 300 : size));
    check_round_trip(data, size);
    return 0;
}
