// vadeziro-settings preview as a user runs it: the mock-ups on a terminal
// in the file's colours, the SVG picture read by an XML parser, and the
// attributes that cannot be read told, with the file left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

ProgramRun settings(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{settings_program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

// The row whose text is `text`, or -1.
int row_of(const PtyScreen& term, const std::string& text) {
    for (int r = 0; r < term.rows(); ++r)
        if (term.row(r) == text) return r;
    return -1;
}

// The menu's box on the terminal: its line characters, all in the border's
// colours, the entries inside in theirs, the call-out's number in the
// border's; and with NO_COLOR the same characters in the terminal's own.
TEST(Preview, OnATerminalTheMenuBoxIsDrawnInItsColoursWithThePcLineCharacters) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    const unsigned border = 0x3B, text = 0x30, highlight = 0x4F;  // the sample's
    constexpr int kWidth = 24, kHeight = 6;
    for (const bool no_color : {false, true}) {
        Launch l;
        l.program = settings_program_path();
        l.args = {"preview", file};
        l.env = {"COLORTERM=truecolor"};
        if (no_color) l.env.push_back("NO_COLOR=1");
        l.rows = 30;
        PtyScreen term(l);
        ASSERT_TRUE(term.wait_for("not a copy of Vantip's screens")) << term.screen();
        EXPECT_EQ(exit_code(term.wait_exit()), 0);
        const int top = row_of(term, "Menu") + 1;
        ASSERT_GT(top, 0) << term.screen();
        const int fg = no_color ? -1 : fg_color(border), bg = no_color ? -1 : bg_color(border);
        for (int r = top; r < top + kHeight; ++r) {
            for (int c = 0; c < kWidth; ++c) {
                const bool edge_row = r == top || r == top + kHeight - 1;
                if (!edge_row && c != 0 && c != kWidth - 1) continue;
                const char* expected = r == top && c == 0            ? "╔"
                                       : r == top && c == kWidth - 1 ? "╗"
                                       : edge_row && c == 0          ? "╚"
                                       : edge_row && c == kWidth - 1 ? "╝"
                                       : edge_row                    ? "═"
                                                                     : "║";
                const Cell cell = term.cell(r, c);
                EXPECT_EQ(cell.text, expected) << r << "," << c;
                EXPECT_EQ(cell.fg, fg) << r << "," << c;
                EXPECT_EQ(cell.bg, bg) << r << "," << c;
            }
        }
        EXPECT_EQ(term.cell(top, kWidth).bg, -1);  // the box ends where it is drawn
        if (no_color) {
            EXPECT_EQ(term.output().find("\x1b["), std::string::npos);
            continue;
        }
        EXPECT_EQ(term.cell(top + 1, 1).bg, bg_color(text));
        EXPECT_EQ(term.cell(top + 1, 2).fg, fg_color(text));
        EXPECT_EQ(term.cell(top + 2, 1).bg, bg_color(highlight));
        EXPECT_EQ(term.cell(top + 2, 2).fg, fg_color(highlight));
        ASSERT_NE(term.row(top).find("menu_border_attr    [ 59]"), std::string::npos)
            << term.row(top);
        int col = kWidth;
        while (col < 80 && term.cell(top, col).text != "[") ++col;
        for (int c = col; c < col + 5; ++c) {
            EXPECT_EQ(term.cell(top, c).fg, fg_color(border)) << c;
            EXPECT_EQ(term.cell(top, c).bg, bg_color(border)) << c;
        }
    }
}

// A file with eight different attributes, each of its own background
// colour: each attribute's text and background colours stand in the
// mock-ups; blinking text blinks over the background of bits 4-6, never a
// bright one.
TEST(Preview, ThePictureIsAnSvgOfTheEightAttributes) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::Options o = sample::default_options();
    VariableArea& a = o.settings;
    a.help_screen_attr = 0x1F;     // white on blue
    a.help_highlight_attr = 0x2E;  // yellow on green
    a.menu_border_attr = 0x3B;     // light cyan on cyan
    a.menu_text_attr = 0x70;       // black on light grey
    a.menu_highlight_attr = 0x4A;  // light green on red
    a.chart_text_attr = 0x5D;      // light magenta on magenta
    a.chart_chars_attr = 0xEC;     // blinking light red on brown
    a.chart_border_attr = 0x09;    // light blue on black
    sample::write_file(file, sample::build(o));
    const ProgramRun r = settings({"preview", "--format=svg", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.out.size(), 20000u);
    const std::string svg = dir.file("p.svg");
    std::ofstream(svg, std::ios::binary) << r.out;

    // Per attribute: the text's colour, the background's, whether it blinks.
    // x below 224: in the mock-ups (24 cells of 9 pixels, after an 8-pixel
    // margin), left of the call-outs.
    const char* const script = R"(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == ns + 'svg', root.tag
for bad in ('image', 'font', 'font-face', 'script'):
    assert root.find('.//' + ns + bad) is None, bad
left = lambda e: int(e.get('x', '0').split()[0]) < 224
backgrounds = {e.get('fill') for e in root.iter(ns + 'rect') if e.get('x') and left(e)}
texts = {(e.get('fill'), e.get('class') == 'k') for e in root.iter(ns + 'text') if left(e)}
for role in sys.argv[2:]:
    fg, bg, blink = role.split(':')
    if (fg, blink == '1') not in texts: print('no text', role)
    if bg != '#000000' and bg not in backgrounds: print('no background', role)
if '#FFFF55' in backgrounds: print('a bright background')
print('read')
)";
    const ProgramRun parsed = run_program(
        {"/usr/bin/python3", "-c", script, svg, "#FFFFFF:#0000AA:0", "#FFFF55:#00AA00:0",
         "#55FFFF:#00AAAA:0", "#000000:#AAAAAA:0", "#55FF55:#AA0000:0", "#FF55FF:#AA00AA:0",
         "#FF5555:#AA5500:1", "#5555FF:#000000:0"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out, "read\n");
    EXPECT_NE(r.out.find("@keyframes"), std::string::npos);
}

// Blue on blue is told on standard error with the status still 0, from a
// file and from standard input alike; the output is plain into a pipe, with
// the numbers and the colours in words. Nothing is written: an interrupted
// save's journal is read, not put back.
TEST(Preview, UnreadableColoursAreToldAndNothingIsWritten) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::Options o = sample::default_options();
    o.settings.help_screen_attr = 17;
    const std::vector<std::uint8_t> original = sample::build(o);
    sample::write_file(file, original);
    const std::string told =
        "help_screen_attr = 17 (blue on blue): contrast 1.0:1, text cannot be read\n"
        "menu_border_attr = 59 (light cyan on cyan): contrast 2.3:1, text is hard to read\n";

    const ProgramRun r = settings({"preview", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, told);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("help_screen_attr    [ 17]  contrast 1.0:1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("   blue on blue\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_bytes(file), original);

    const ProgramRun piped =
        settings({"preview", "-"}, std::string(original.begin(), original.end()));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, told);
    EXPECT_EQ(piped.out, r.out);

    interrupt_save(file, 6720);
    const std::vector<std::uint8_t> torn = read_bytes(file);
    const ProgramRun pending = settings({"preview", file});
    EXPECT_EQ(pending.status, 0);
    EXPECT_EQ(pending.out, r.out);  // the old settings, which the next save puts back
    EXPECT_EQ(pending.err, "vadeziro-settings: " + file +
                               ".vzj: an interrupted save's journal: its old settings are used "
                               "here, and the next save puts them back in the file\n" +
                               told);
    EXPECT_EQ(read_bytes(file), torn);
    EXPECT_EQ(::access((file + ".vzj").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vz::test
