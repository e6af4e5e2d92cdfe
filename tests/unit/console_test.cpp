// Console pieces that are pure: the PC character set, UTF-8 decoding,
// attribute renditions and the PC screen's cursor rules; and the one write
// loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/io/write_all.hpp"
#include "console/pc/cp437.hpp"
#include "console/pc/screen_model.hpp"
#include "console/terminfo/rendition.hpp"

namespace vz {
namespace {

// Feeds small inputs to the console's pure pieces and compares exact results. Glyph lookup is
// checked in both directions, and UTF-8 bytes go through a stateful decoder one at a time.
// Attribute changes are compared as the literal escape strings sent to a terminal, under different
// colour capabilities. The screen model takes bytes through put, and its cells, cursor and row
// marks are read back afterwards.
TEST(Cp437, GlyphsAndTheirWayBack) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    } const cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x09, U'○'}, {0x1B, U'←'},
        {'A', U'A'},  {0x7F, U'⌂'}, {0x81, U'ü'}, {0x9E, U'₧'}, {0xB3, U'│'},
        {0xDB, U'█'}, {0xE1, U'ß'}, {0xEA, U'Ω'}, {0xFE, U'■'}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
    // Byte 0 is left out because it shows as a space, and a space leads back to 0x20. The other
    // 255 bytes must survive the round trip, so no two of them may share a glyph.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(b))), b) << b;
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    // Byte 9 is thus reached from two code points, the tab itself and its glyph U+25CB.
    EXPECT_EQ(cp437_from_unicode(U'\t'), '\t');  // ASCII stands for itself
}

// Turns the decoder's steps into a readable string: ASCII as itself, '#' for a wider character,
// '?' for a fault. The decoder keeps its state between bytes, so one instance must serve the whole
// string.
std::string decode_all(const std::string& bytes) {
    std::string out;
    Utf8Decoder d;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (d.feed(static_cast<std::uint8_t>(bytes[i]))) {
            case Utf8Decoder::Step::more: break;
            case Utf8Decoder::Step::done: out += d.cp < 0x80 ? static_cast<char>(d.cp) : '#'; break;
            case Utf8Decoder::Step::invalid: out += '?'; break;
            case Utf8Decoder::Step::invalid_retry:
                out += '?';
                // The byte that broke the sequence has not been used, so the index steps back and
                // the loop feeds it again. For C3 61 this gives '?' and then 'a', where going on
                // would lose the 'a'.
                --i;
                break;
        }
    }
    // Input that ends inside a sequence raises no step of its own, so the open state has to be
    // asked for here.
    if (d.in_sequence()) out += '?';
    return out;
}

TEST(Utf8Decoder, StrictDecoding) {
    // The literal is split because a hex escape takes all hex digits that follow, and "\xBCb"
    // would be read as one escape.
    EXPECT_EQ(decode_all("a\xC3\xBC"
                         "b"),
              "a#b");
    EXPECT_EQ(decode_all("\xE2\x94\x82"), "#");
    // One mark stands for the whole bad sequence, not one for each of its bytes.
    EXPECT_EQ(decode_all("\xC0\xAF"), "?");      // overlong
    EXPECT_EQ(decode_all("\xED\xA0\x80"), "?");  // surrogate
    EXPECT_EQ(decode_all("\xC3"
                         "a"),
              "?a");  // broken off
    EXPECT_EQ(decode_all("\xFF"
                         "a"),
              "?a");
    EXPECT_EQ(decode_all("\xE2\x94"), "?");  // cut at the end
}

ColorCaps caps16() {
    ColorCaps c;
    c.colors = 16;
    c.sgr0 = "\x1b[m";
    // The terminfo conditional has three branches: below 8 gives 3n, below 16 gives 9 and n-8, and
    // the rest 38;5;n. Colour 15 becomes 97.
    c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.blink = "\x1b[5m";
    c.bold = "\x1b[1m";
    return c;
}

// attr_change returns the length it wrote, and the string is built from that count, so the buffer
// needs no terminator.
std::string change(int from, std::uint8_t to, const ColorCaps& caps) {
    char buf[128];
    return std::string(buf, attr_change(from, to, caps, buf, sizeof buf));
}

TEST(AttrChange, PcColoursInAnsiOrderAndOnlyWhatChanges) {
    const ColorCaps c = caps16();
    EXPECT_EQ(change(kTerminalDefault, 7, c), "\x1b[m\x1b[37m\x1b[40m");
    EXPECT_EQ(change(7, 15, c), "\x1b[97m");             // bright foreground: 8-15
    // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse. In 0x1E the background 1
    // becomes ANSI 4, hence 44, and the foreground 14 becomes 11, hence 93.
    EXPECT_EQ(change(15, 0x1E, c), "\x1b[93m\x1b[44m");  // yellow on blue
    EXPECT_EQ(change(0x1E, 0x1E, c), "");
    EXPECT_EQ(change(7, 0x70, c), "\x1b[30m\x1b[47m");        // reverse
    // Bit 7 is blink and not a bright background, so 0x8F keeps background 0 and only the
    // foreground changes.
    EXPECT_EQ(change(7, 0x8F, c), "\x1b[5m\x1b[97m");         // blink on
    // The reset clears the colours as well, so both are sent again although the background is the
    // same.
    EXPECT_EQ(change(0x8F, 7, c), "\x1b[m\x1b[37m\x1b[40m");  // blink off needs a reset
    EXPECT_EQ(change(7, 0x46, c), "\x1b[33m\x1b[41m");        // brown on red
}

// 256 colours: the fixed palette entries nearest the PC's, never the
// user's themeable 0-15.
TEST(AttrChange, TwoHundredFiftySixColoursUseTheFixedEntries) {
    ColorCaps c = caps16();
    c.colors = 256;
    EXPECT_EQ(change(kTerminalDefault, 7, c), "\x1b[m\x1b[38;5;248m\x1b[48;5;16m");
    EXPECT_EQ(change(7, 0x46, c), "\x1b[38;5;130m\x1b[48;5;124m");  // brown on red
    EXPECT_EQ(change(0x46, 0x4E, c), "\x1b[38;5;227m");             // yellow: bright, no bold
    const std::uint32_t fixed[16] = {0x000000, 0x0000AF, 0x00AF00, 0x00AFAF, 0xAF0000, 0xAF00AF,
                                     0xAF5F00, 0xA8A8A8, 0x585858, 0x5F5FFF, 0x5FFF5F, 0x5FFFFF,
                                     0xFF5F5F, 0xFF5FFF, 0xFFFF5F, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(kPcTo256[i], 16) << i;
        for (int shift : {0, 8, 16}) {
            const int want = static_cast<int>((kPcPalette[i] >> shift) & 0xFF);
            const int got = static_cast<int>((fixed[i] >> shift) & 0xFF);
            // The tolerance covers the gap between the colour cube's steps and the PC's levels.
            // Brown as 170,85,0 against 0xAF5F00 differs by 5, 10 and 0.
            EXPECT_LE(std::abs(want - got), 12) << i;
        }
    }
}

TEST(AttrChange, EightColoursShowBrightAsBoldAndTruecolourIsExact) {
    ColorCaps c = caps16();
    c.colors = 8;
    // Colours 7 and 15 share the base colour 7, so bold alone makes the difference. Going back
    // needs the reset, which then brings both colours along.
    EXPECT_EQ(change(7, 15, c), "\x1b[1m");
    EXPECT_EQ(change(15, 7, c), "\x1b[m\x1b[37m\x1b[40m");
    c.truecolor = true;
    // The truecolor flag outranks the colour count, which is still 8 here.
    EXPECT_EQ(change(7, 6, c), "\x1b[38;2;170;85;0m");  // brown, not yellow
    ColorCaps none;
    EXPECT_EQ(change(7, 0x4F, none), "");
}

// The PC screen as the model keeps it: bytes in, the rows' text, the cursor,
// the rows the immediate wrap joined, and where the current prompt began.
TEST(ScreenModel, ThePcCursorRules) {
    const std::string eighty(80, 'x');
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;  // the first rows, right-trimmed
        int row, col;
        int continued_row;  // the row the wrap carried on from, -1 for none
        // CR LF moves this to the new row. A bare LF, LF CR or a wrap leaves it, so a prompt
        // spread over several rows keeps its first one.
        int turn_row;
    } cases[] = {
        {"CR LF starts a line", "ab\r\ncd", {"ab", "cd"}, 1, 2, -1, 1},
        {"LF keeps the column", "ab\ncd", {"ab", "  cd"}, 1, 4, -1, 0},
        {"LF CR stays in the prompt", "ab\n\rcd", {"ab", "cd"}, 1, 2, -1, 0},
        {"backspace moves, erases nothing", "ab\b\b\bc", {"cb"}, 0, 1, -1, 0},
        {"a full row wraps at once", eighty, {eighty, ""}, 1, 0, 0, 0},
        {"and its CR LF leaves a blank row", eighty + "\r\nz", {eighty, "", "z"}, 2, 1, 0, 2},
        {"the bell writes nothing", "a\ab", {"ab"}, 0, 2, -1, 0},
        {"below the last row it scrolls", "1\r\n2\r\n3\r\n4", {"2", "3", "4"}, 2, 1, -1, 2},
    };
    for (const auto& c : cases) {
        auto s = std::make_unique<model::Screen>();
        model::set_rows(*s, 3);
        model::clear(*s);
        for (char b : c.bytes) model::put(*s, static_cast<std::uint8_t>(b));
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            std::string text;
            // All cells of the row are read, so blanks before the text stay visible: "  cd" proves
            // that LF kept the column.
            for (const model::Cell& cell : s->row[r].cells) text += static_cast<char>(cell.ch);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            EXPECT_EQ(text, c.rows[r]) << c.name << " row " << r;
        }
        EXPECT_EQ(s->cur_row, c.row) << c.name;
        EXPECT_EQ(s->cur_col, c.col) << c.name;
        // Every row is checked, so a mark on a wrong row fails too, and -1 matches no row.
        for (int r = 0; r < s->rows; ++r)
            EXPECT_EQ(s->row[r].continues, r == c.continued_row) << c.name << " row " << r;
        EXPECT_EQ(s->turn_row, c.turn_row) << c.name;
    }
    // A row scrolled in takes the current attribute.
    auto s = std::make_unique<model::Screen>();
    model::set_rows(*s, 1);
    model::clear(*s);
    // Set after clear, so the colour found below can only come from the scroll. With a single row,
    // the line feed has to scroll at once.
    s->attr = 0x1F;
    model::put(*s, '\n');
    EXPECT_EQ(s->row[0].cells[0].attr, 0x1F);
}

// The write loop takes a signal's interruption and short writes, waits for
// a descriptor that takes no more, and gives up after wait_ms where it is
// given one (the guardian's, on a terminal that may never drain).
int g_calls = 0;
ssize_t interrupted_then_one_byte(int fd, const void* bytes, std::size_t) {
    if (g_calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, bytes, 1);
}

TEST(WriteAll, TakesShortWritesAndGivesUpOnAFullDescriptorOnlyWhenTold) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
    EXPECT_EQ(io::write_all(p[1], "abc", 3, interrupted_then_one_byte), 3u);
    char got[4] = "";
    EXPECT_EQ(::read(p[0], got, 3), 3);
    EXPECT_STREQ(got, "abc");

    const int cap = ::fcntl(p[1], F_GETPIPE_SZ);
    ASSERT_GT(cap, 0);
    const std::vector<char> fill(static_cast<std::size_t>(cap), 'x');
    ASSERT_EQ(io::write_all(p[1], fill.data(), fill.size()), fill.size());
    errno = 0;
    EXPECT_EQ(io::write_all(p[1], "y", 1, ::write, 20), 0u);
    EXPECT_EQ(errno, EAGAIN);
    ::close(p[0]);
    ::close(p[1]);
}

}  // namespace
}  // namespace vz
