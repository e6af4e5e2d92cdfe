// Printer setup strings: the \ddd display form, the typed form and its editor.
#include <cstdio>
#include <cstring>

#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "editors/decimal.hpp"
#include "editors/editors.hpp"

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

void edit_setup_string(int index) {
    SetupString& stored = variable_area.setup_strings[index];
    for (;;) {
        con_printf("New printer setup string #%d:\n\r [", index);
        char shown[kSetupLineSize];
        setup_string_text(stored, SetupForm::display, shown);
        con_printf("%s", shown);
        con_printf("] :\n\r->");

        char line[kSetupLineSize];
        const LineStatus status = read_line(line, sizeof line);
        if (status == LineStatus::end || line[0] == '\0') return;

        // Zeroed, so the bytes after the last code go to the file as zeros.
        std::uint8_t result[kParseResultSize] = {};
        if (status == LineStatus::truncated) {
            result[0] = 255;  // longer than 80 characters: more than 20 codes
        } else {
            parse_setup_string(line, result);
            if (result[0] == 0) {
                set_attr(ATTR_BRIGHT);
                con_printf("Can't translate that. Please try again.\r\n");
                set_attr(ATTR_NORMAL);
            }
        }
        if (result[0] > kSetupCodesMax) {
            set_attr(ATTR_BRIGHT);
            con_printf("String can only be up to 20 codes long.\r\n");
            set_attr(ATTR_NORMAL);
            result[0] = 0;
        }
        if (result[0] != 0) {
            std::memcpy(&stored, result, sizeof stored);
            return;
        }
    }
}

}  // namespace vz
