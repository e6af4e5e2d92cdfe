/*
 * Pairs key codes with key names by position: the codes are computed, the names are written out in
 * the same order, and an index found in one table serves the other. Both lookups scan from the
 * start and report a miss as kUnknownKeyIndex; key_named tests for that before it reads key_codes,
 * while edit_hot_key prints key_names at that index.
 */
#include "editors/key_table.hpp"

namespace vz {
namespace {

// Must keep the order of the four names in each group of key_names, or a code would be shown under
// another modifier's name.
constexpr KeyMod kModOrder[4] = {KeyMod::plain, KeyMod::alt, KeyMod::ctrl, KeyMod::shift};

// Entry 4k + m: key k (F1-F10, then a-z) with modifier m (plain, Alt, Ctrl, Shift).
constexpr std::array<KeyCode, kKeyCount> make_codes() {
    std::array<KeyCode, kKeyCount> codes{};
    // For example k = 17 is 'a' + 7 = 'h' and m = 1 is Alt, so the code lands at 69, where
    // key_names holds "Alt h".
    for (std::size_t k = 0; k < 36; ++k)
        for (std::size_t m = 0; m < 4; ++m)
            codes[4 * k + m] = k < 10
                                   ? function_key_code(static_cast<int>(k) + 1, kModOrder[m])
                                   : letter_code(static_cast<char>('a' + (k - 10)), kModOrder[m]);
    return codes;
}

}  // namespace

const std::array<KeyCode, kKeyCount> key_codes = make_codes();

// clang-format off
const char key_names[kKeyCount + 1][kKeyNameSize] = {
    "F1", "Alt F1", "Ctrl F1", "Shift F1",   "F2", "Alt F2", "Ctrl F2", "Shift F2",
    "F3", "Alt F3", "Ctrl F3", "Shift F3",   "F4", "Alt F4", "Ctrl F4", "Shift F4",
    "F5", "Alt F5", "Ctrl F5", "Shift F5",   "F6", "Alt F6", "Ctrl F6", "Shift F6",
    "F7", "Alt F7", "Ctrl F7", "Shift F7",   "F8", "Alt F8", "Ctrl F8", "Shift F8",
    "F9", "Alt F9", "Ctrl F9", "Shift F9",   "F10", "Alt F10", "Ctrl F10", "Shift F10",
    "a", "Alt a", "Ctrl a", "Shift a",   "b", "Alt b", "Ctrl b", "Shift b",
    "c", "Alt c", "Ctrl c", "Shift c",   "d", "Alt d", "Ctrl d", "Shift d",
    "e", "Alt e", "Ctrl e", "Shift e",   "f", "Alt f", "Ctrl f", "Shift f",
    "g", "Alt g", "Ctrl g", "Shift g",   "h", "Alt h", "Ctrl h", "Shift h",
    "i", "Alt i", "Ctrl i", "Shift i",   "j", "Alt j", "Ctrl j", "Shift j",
    "k", "Alt k", "Ctrl k", "Shift k",   "l", "Alt l", "Ctrl l", "Shift l",
    "m", "Alt m", "Ctrl m", "Shift m",   "n", "Alt n", "Ctrl n", "Shift n",
    "o", "Alt o", "Ctrl o", "Shift o",   "p", "Alt p", "Ctrl p", "Shift p",
    "q", "Alt q", "Ctrl q", "Shift q",   "r", "Alt r", "Ctrl r", "Shift r",
    "s", "Alt s", "Ctrl s", "Shift s",   "t", "Alt t", "Ctrl t", "Shift t",
    "u", "Alt u", "Ctrl u", "Shift u",   "v", "Alt v", "Ctrl v", "Shift v",
    "w", "Alt w", "Ctrl w", "Shift w",   "x", "Alt x", "Ctrl x", "Shift x",
    "y", "Alt y", "Ctrl y", "Shift y",   "z", "Alt z", "Ctrl z", "Shift z",
    "Unknown",
};
// clang-format on

std::size_t lookup_key(KeyCode code) {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (key_codes[i] == code) return i;
    return kUnknownKeyIndex;
}

std::size_t lookup_key_name(std::string_view name) {
    // The match is exact, case and blanks included: "alt h" or "Alt  h" is a miss.
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (name == key_names[i]) return i;
    return kUnknownKeyIndex;
}

}  // namespace vz
