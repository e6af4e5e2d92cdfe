// The editors' pure parts: the decimal reader, setup strings in both forms,
// and the key table.
#include "editors/editors.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "area/variable_area.hpp"
#include "editors/decimal.hpp"
#include "editors/key_table.hpp"

namespace vz {
namespace {

// The cast keeps the value modulo 256, so "300" gives 300 - 256 = 44, and "-113" gives 256 - 113 =
// 143, the same byte as "143". Leading blanks are skipped, one sign is taken, and reading stops at
// the first character that is no digit. With no digit right after the sign, as in "- 5" or "+-3",
// the value is 0.
TEST(ReadDecimal, LowEightBitsAsTheColourEditorStoresThem) {
    // Numbers too long for an int still count modulo 256. As 10^20 is a multiple of 256, 10^20 - 1
    // leaves 255 and its negative leaves 1.
    struct Case {
        const char* text;
        std::uint8_t low8;
    } const cases[] = {
        {"0", 0},
        {"7", 7},
        {"300", 44},
        {"-1", 255},
        {"-113", 143},
        {"143", 143},
        {"12 abc", 12},
        {"   12", 12},
        {"\t\n\v\f\r12", 12},
        {"+5", 5},
        {"- 5", 0},
        {"x", 0},
        {"256", 0},
        {"255", 255},
        {"+-3", 0},
        {"12x9", 12},
        {"", 0},
        {"99999999999999999999", 255},  // 10^20 - 1: its low 8 bits are all ones
        {"-99999999999999999999", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint8_t>(read_decimal(c.text)), c.low8) << '"' << c.text << '"';
    // Every shown value typed back stores the same byte.
    for (unsigned v = 0; v < 256; ++v)
        EXPECT_EQ(static_cast<std::uint8_t>(read_decimal(std::to_string(v).c_str())), v);
}

// Turns the parser's result, a count byte followed by the codes, into a vector that gtest can
// compare and print. The 0xEE fill makes a byte the parser counted but did not write show up as
// 238, where a zero could pass for a real code.
std::vector<int> parse(const std::string& line) {
    std::uint8_t result[kParseResultSize];
    std::memset(result, 0xEE, sizeof result);
    parse_setup_string(line.c_str(), result);
    // The count byte can name more codes than the buffer has room for, so the copy ends at the
    // last byte of result.
    return std::vector<int>(result + 1,
                            result + 1 + std::min<int>(result[0], kParseResultSize - 1));
}

// A backslash takes the next three characters as one decimal number, whatever they are. In "\1\23"
// the group is "1\2", which reads as 1, and the "3" left over is the ordinary character 51. Fewer
// than three characters after the backslash, or a value outside 0 to 255, fails the whole line,
// even after good characters as in "ab\12".
TEST(ParseSetupString, TypedFormToCodes) {
    using V = std::vector<int>;
    struct Case {
        const char* line;
        // The empty line gives a count of 0 as well, so this table cannot tell it from a failed
        // one.
        V codes;  // empty: the line fails
    } const cases[] = {
        {"\\092", {92}},       {"\\000", {0}},
        {"\\255", {255}},      {"\\256", {}},
        {"\\999", {}},         {"\\ 12", {12}},
        {"\\+12", {12}},       {"\\-12", {}},
        {"\\-00", {0}},        {"\\abc", {0}},
        {"\\   ", {0}},        {"\\\\12", {0}},
        {"\\12x", {12}},       {"ab\\", {}},
        {"ab\\1", {}},         {"ab\\12", {}},
        {"\\1\\23", {1, 51}},  {"\\027E", {27, 69}},
        {" ", {32}},           {"a b", {'a', ' ', 'b'}},
        {"\\0271", {27, '1'}}, {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.line), c.codes) << '"' << c.line << '"';
}

// The parser counts what was typed and does not stop at 20 codes: 21 characters come back as 21
// codes.
TEST(ParseSetupString, CountsLongLines) {
    EXPECT_EQ(parse(std::string(20, 'a')).size(), 20u);
    EXPECT_EQ(parse(std::string(21, 'a')).size(), 21u);
    EXPECT_EQ(parse(std::string(80, 'a')).size(), 80u);  // a whole line of ordinary characters
    std::string groups;
    for (int i = 0; i < 20; ++i) groups += "\\200";
    EXPECT_EQ(parse(groups), std::vector<int>(20, 200));  // 80 characters, 20 codes
    std::uint8_t result[kParseResultSize] = {};
    // The count is one byte and stays at its largest value. Were it to wrap, 300 characters would
    // be reported as 300 - 256 = 44.
    parse_setup_string(std::string(300, 'z').c_str(), result);  // never writes past the result
    EXPECT_EQ(result[0], 255);
}

// Codes 32 to 126 are shown as they are and the others as a backslash and three digits. A
// backslash is itself shown bare, so the code 92 followed by "027" looks the same on screen as the
// single code 27.
TEST(SetupStringDisplay, PrintableAsThemselvesOthersAsThreeDigits) {
    struct Case {
        std::vector<int> codes;
        // Kept apart from the number of codes so that a case can store a count that does not match
        // them. The byte is read as signed, 0x80 being -128 and 0xFF being -1, and a count of 100
        // is cut to 20.
        int count;  // the stored count byte
        const char* shown;
    } const cases[] = {
        {{27, 'E'}, 2, "\\027E"},
        {{92}, 1, "\\"},
        {{0, 7, 31, 32, 126, 127, 200, 255}, 8, "\\000\\007\\031 ~\\127\\200\\255"},
        {{'a'}, 0, ""},
        {{'a'}, 0x80, ""},  // negative count: no codes
        {{'a'}, 0xFF, ""},
        {std::vector<int>(20, 'z'), 100, "zzzzzzzzzzzzzzzzzzzz"},  // never past 20 codes
    };
    for (const Case& c : cases) {
        SetupString s{};
        s.count = static_cast<std::uint8_t>(c.count);
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            s.codes[i] = static_cast<std::uint8_t>(c.codes[i]);
        char out[kSetupLineSize];
        setup_string_text(s, SetupForm::display, out);
        EXPECT_STREQ(out, c.shown);
    }
    // The longest text there is: 20 codes at four characters each make 80, so the line buffer
    // needs at least 81 bytes with the terminator.
    SetupString full{};
    full.count = 20;
    std::memset(full.codes, 1, sizeof full.codes);
    char out[kSetupLineSize];
    setup_string_text(full, SetupForm::display, out);
    EXPECT_EQ(std::strlen(out), 80u);
}

// The table exactly as the keyboard rule gives it, written out once.
TEST(KeyTable, MatchesTheWrittenOutTable) {
    // Four entries for each key, in the order plain, Alt, Ctrl, Shift, with F1 to F10 first and
    // then a to z: 36 * 4 = 144 codes. For a letter the high byte stays the same and the low byte
    // is the character, as in 0x1E61, 0x1E00, 0x1E01 and 0x1E41 for a.
    const KeyCode expected[kKeyCount] = {
        0x3B00, 0x6800, 0x5E00, 0x5400, 0x3C00, 0x6900, 0x5F00, 0x5500, 0x3D00, 0x6A00, 0x6000,
        0x5600, 0x3E00, 0x6B00, 0x6100, 0x5700, 0x3F00, 0x6C00, 0x6200, 0x5800, 0x4000, 0x6D00,
        0x6300, 0x5900, 0x4100, 0x6E00, 0x6400, 0x5A00, 0x4200, 0x6F00, 0x6500, 0x5B00, 0x4300,
        0x7000, 0x6600, 0x5C00, 0x4400, 0x7100, 0x6700, 0x5D00, 0x1E61, 0x1E00, 0x1E01, 0x1E41,
        0x3062, 0x3000, 0x3002, 0x3042, 0x2E63, 0x2E00, 0x2E03, 0x2E43, 0x2064, 0x2000, 0x2004,
        0x2044, 0x1265, 0x1200, 0x1205, 0x1245, 0x2166, 0x2100, 0x2106, 0x2146, 0x2267, 0x2200,
        0x2207, 0x2247, 0x2368, 0x2300, 0x2308, 0x2348, 0x1769, 0x1700, 0x1709, 0x1749, 0x246A,
        0x2400, 0x240A, 0x244A, 0x256B, 0x2500, 0x250B, 0x254B, 0x266C, 0x2600, 0x260C, 0x264C,
        0x326D, 0x3200, 0x320D, 0x324D, 0x316E, 0x3100, 0x310E, 0x314E, 0x186F, 0x1800, 0x180F,
        0x184F, 0x1970, 0x1900, 0x1910, 0x1950, 0x1071, 0x1000, 0x1011, 0x1051, 0x1372, 0x1300,
        0x1312, 0x1352, 0x1F73, 0x1F00, 0x1F13, 0x1F53, 0x1474, 0x1400, 0x1414, 0x1454, 0x1675,
        0x1600, 0x1615, 0x1655, 0x2F76, 0x2F00, 0x2F16, 0x2F56, 0x1177, 0x1100, 0x1117, 0x1157,
        0x2D78, 0x2D00, 0x2D18, 0x2D58, 0x1579, 0x1500, 0x1519, 0x1559, 0x2C7A, 0x2C00, 0x2C1A,
        0x2C5A,
    };
    const char* const mods[4] = {"", "Alt ", "Ctrl ", "Shift "};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        EXPECT_EQ(key_codes[i], expected[i]) << i;
        // Entry 39 gives key 39 / 4 = 9 and modifier 39 % 4 = 3, which is "Shift F10". Entry 90
        // gives key 22 and modifier 2; 22 - 10 = 12 is the letter m, so "Ctrl m".
        const std::size_t k = i / 4;
        std::string name = mods[i % 4];
        if (k < 10)
            name.append("F").append(std::to_string(k + 1));
        else
            name.push_back(static_cast<char>('a' + k - 10));
        EXPECT_STREQ(key_names[i], name.c_str()) << i;
        // Getting the same index back also shows that no code stands in the table twice.
        EXPECT_EQ(lookup_key(expected[i]), i);
        EXPECT_EQ(lookup_key_name(name), i) << name;
    }
    EXPECT_STREQ(key_names[kUnknownKeyIndex], "Unknown");
    EXPECT_STREQ(key_names[39], "Shift F10");
    EXPECT_EQ(key_names[39][9], '\0');
}

TEST(KeyTable, LookupComparesWholeCodes) {
    EXPECT_EQ(lookup_key(kKeyEnter), kUnknownKeyIndex);  // Enter is not a hot key
    EXPECT_EQ(lookup_key(0x320D), 90u);                  // Ctrl m, same character as Enter
    EXPECT_EQ(lookup_key(kKeyCtrlEnter), kUnknownKeyIndex);
    EXPECT_EQ(lookup_key(kKeyBackspace), kUnknownKeyIndex);  // Ctrl h's character, other scan code
    EXPECT_EQ(lookup_key(kKeyTab), kUnknownKeyIndex);
    EXPECT_EQ(lookup_key(0x2308), 70u);
    EXPECT_EQ(lookup_key(0x1E62), kUnknownKeyIndex);  // a's scan code, b's character
    EXPECT_EQ(lookup_key(0x0000), kUnknownKeyIndex);
    EXPECT_EQ(lookup_key(0xFFFF), kUnknownKeyIndex);
}

// A name is the table's exactly, or none.
TEST(KeyTable, LookupByNameTakesOnlyTheTablesNames) {
    // The last name has an explicit length of 3, so its zero byte is part of it and a comparison
    // that stops at the terminator would wrongly match "F1". "Unknown" is the text stored at
    // kUnknownKeyIndex, so finding it and finding nothing give the same answer.
    const std::string_view names[] = {
        "",       "Unknown", "alt h",   "ALT H", "Alt  h",
        "Alt h ", " F1",     "F11",     "F0",    "Shift",
        "Ctrl",   "A",       "Shift A", "Alt-h", std::string_view("F1\0", 3),
    };
    for (const std::string_view name : names)
        EXPECT_EQ(lookup_key_name(name), kUnknownKeyIndex) << name;
}

}  // namespace
}  // namespace vz
