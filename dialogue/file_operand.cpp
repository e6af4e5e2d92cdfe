// The command line's FILE as the answer to the file prompt.
#include <cstring>
#include <initializer_list>

#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"

namespace vz {
namespace {

// The PC codes that the screen takes as controls (bell, backspace, line
// feed, carriage return), so that their glyphs cannot be shown as typed.
bool screen_control(std::uint8_t c) {
    return c == '\a' || c == '\b' || c == '\n' || c == '\r';
}

// The file operand as PC text, decoded as UTF-8 or byte for byte, with the
// status that read_line would give: a control character (a control byte, or
// a glyph the screen takes as a control), a character the PC lacks and a
// byte that is no UTF-8 each stand as "?", and too long a name is cut.
// chars, when given, counts the characters, those that did not fit included.
LineStatus decode_operand(const char* operand, bool utf8, char* out, std::size_t size,
                          std::size_t* chars = nullptr) {
    std::size_t len = 0, count = 0;
    bool lost = false, approximate = false;
    const auto put = [&](int c) {
        const auto pc = static_cast<std::uint8_t>(
            c < 0 || screen_control(static_cast<std::uint8_t>(c)) ? '?' : c);
        approximate = approximate || pc != c;
        ++count;
        if (len + 1 < size)
            out[len++] = static_cast<char>(pc);
        else
            lost = true;
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(operand);
    const std::size_t n = std::strlen(operand);
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = bytes[i];
        if (!utf8 || b < 0x80) {
            put(b < 0x20 || b == 0x7F ? -1 : b);
            ++i;
            continue;
        }
        const Utf8Char c = first_utf8_char(bytes + i, n - i);
        put(pc_code(c));
        i += c.used;
    }
    out[len] = '\0';
    if (chars != nullptr) *chars = count;
    if (lost) return LineStatus::truncated;
    return approximate ? LineStatus::approximate : LineStatus::line;
}

}  // namespace

std::size_t file_operand_length(const char* operand) {
    char pc[kTargetPathSize];
    std::size_t chars = 0;
    decode_operand(operand, true, pc, sizeof pc, &chars);
    return chars;
}

LineStatus take_file_operand(const char* operand) {
    char host[kTargetPathSize * 3 + 1];  // each PC character takes at most 3 bytes
    LineStatus status = LineStatus::approximate;
    // Read as UTF-8 in a UTF-8 locale, byte for byte in any other: the one
    // reading whose host form gives the operand back.
    for (const bool utf8 : {true, false}) {
        if (decode_operand(operand, utf8, target_path, sizeof target_path) == LineStatus::line &&
            host_text(target_path, host, sizeof host) && std::strcmp(host, operand) == 0) {
            status = LineStatus::line;
            break;
        }
    }
    if (status != LineStatus::line) {
        // Shown, and refused, in its UTF-8 reading.
        status = decode_operand(operand, true, target_path, sizeof target_path);
        if (status == LineStatus::line) status = LineStatus::approximate;
    }
    con_write(target_path, std::strlen(target_path));
    con_write("\r\n", 2);
    return status;
}

}  // namespace vz
