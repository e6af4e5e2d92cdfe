// The colour editor in a terminal: the chart, the prompts drawn in their own
// colours, and the answers landing in the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr int kChartRow = 3;    // 0-based: screen line 4
constexpr int kPromptRow = 15;  // screen line 16

bool open_colors(Session& s) {
    if (!s.to_menu()) return false;
    s.type_line("1");
    return s.wait_output("New attribute for Help Screen: ");
}

TEST(Colors, ChartAndPromptsInTheirOwnColours) {
    sample::Options opts = sample::default_options();
    opts.settings.help_screen_attr = 0x1F;
    opts.settings.help_highlight_attr = 0x8F;  // blinking: shown as 143
    Session s(opts);
    ASSERT_TRUE(open_colors(s));
    PtyScreen& t = s.term();
    t.settle();
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.row(1), "Attribute chart/guide. [0..127]");
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(kChartRow),
              "[  0][  1][  2][  3][  4][  5][  6][  7][  8][  9][ 10][ 11][ 12][ 13][ 14][ 15]");
    EXPECT_EQ(t.row(kChartRow + 7).substr(0, 10), "[112][113]");
    EXPECT_EQ(t.row(kChartRow + 7).substr(75), "[127]");
    EXPECT_EQ(t.row(11), "");
    EXPECT_EQ(t.row(12), "");
    EXPECT_EQ(t.row(13), "Select Attributes from the chart above.");
    EXPECT_EQ(t.row(kPromptRow), "New attribute for Help Screen: [31] :");
    EXPECT_EQ(t.cursor_row(), kPromptRow);
    EXPECT_EQ(t.cursor_col(), 38);

    for (int a : {0, 7, 15, 17, 112, 119, 127}) {
        const int row = kChartRow + a / 16, col = (a % 16) * 5;
        for (int c : {col, col + 2, col + 4}) {  // bracket, digit, bracket
            const Cell cell = t.cell(row, c);
            EXPECT_EQ(cell.fg, fg_color(a)) << a;
            EXPECT_EQ(cell.bg, bg_color(a)) << a;
            EXPECT_FALSE(cell.blink) << a;
        }
    }
    const Cell value = t.cell(kPromptRow, 31);  // "[" of "[31]"
    EXPECT_EQ(value.fg, fg_color(0x1F));
    EXPECT_EQ(value.bg, bg_color(0x1F));
    EXPECT_EQ(t.cell(kPromptRow, 0).fg, fg_color(ATTR_BRIGHT));
    EXPECT_EQ(t.cell(kPromptRow, 36).fg, fg_color(ATTR_BRIGHT));  // ":"

    s.type_line("");
    ASSERT_TRUE(s.wait_output("New attribute for Help Screen Highlight: "));
    t.settle();
    EXPECT_EQ(t.row(kPromptRow + 1), "New attribute for Help Screen Highlight: [143] :");
    const Cell blinking = t.cell(kPromptRow + 1, 42);
    EXPECT_TRUE(blinking.blink);
    EXPECT_EQ(blinking.fg, fg_color(0x0F));
    s.type_line("143");  // the shown text typed back keeps the byte
    for (int i = 0; i < 6; ++i) s.type_line("");
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line("S");
    EXPECT_EQ(exit_code(t.wait_exit()), 0);
    EXPECT_EQ(s.file_bytes(), s.original());
}

TEST(Colors, EightAnswersLandInTheFileWithNothingScrolled) {
    Session s;
    ASSERT_TRUE(open_colors(s));
    const char* answers[] = {"300", "-1", "12 abc", "+5", "- 5", "x", "256", "-113"};
    const std::uint8_t expected[] = {44, 255, 12, 5, 0, 0, 0, 143};
    const char* prompts[] = {"Help Screen: ",
                             "Help Screen Highlight: ",
                             "Menu Border: ",
                             "Menu Text: ",
                             "Menu Highlight: ",
                             "Ascii Chart text: ",
                             "Ascii Chart characters: ",
                             "Ascii Chart border: "};
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(s.wait_output(std::string("New attribute for ") + prompts[i])) << i;
        if (i == 7) {
            s.term().settle();
            // Every prompt on its own line, 16 to 23, and the heading still on line 2.
            EXPECT_EQ(s.term().row(1), "Attribute chart/guide. [0..127]");
            for (int r = 0; r < 7; ++r)
                EXPECT_EQ(s.term()
                              .row(kPromptRow + r)
                              .rfind(std::string("New attribute for ") + prompts[r], 0),
                          0u)
                    << r;
            EXPECT_NE(s.term().row(kPromptRow).find("] : 300"), std::string::npos);
        }
        s.type_line(answers[i]);
    }
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.term().settle();
    EXPECT_EQ(s.term().row(0), "");  // the editor cleared the screen before the menu
    EXPECT_EQ(s.term().row(2), "-------------------------");
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    const std::vector<std::uint8_t> area = s.settings();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(area[i], expected[i]) << i;
    for (std::size_t at : s.changed_settings()) EXPECT_LT(at, 8u);
}

TEST(Colors, AWiderTerminalStillGetsEightyColumnLines) {
    Launch wide;
    wide.cols = 120;
    Session s(sample::default_options(), wide);
    ASSERT_TRUE(open_colors(s));
    s.term().settle();
    EXPECT_EQ(s.term().row(kChartRow + 1).substr(0, 10), "[ 16][ 17]");
    EXPECT_EQ(s.term().row(kChartRow + 1).size(), 80u);
    EXPECT_EQ(s.term().row(13), "Select Attributes from the chart above.");
}

// The colour depth found, best first, and the chart's colours in it: the
// exact palette in direct colour, the fixed 256-colour entries otherwise
// (never the themeable 0-15), the 8 ANSI colours with bold for bright, and
// inside GNU screen, which shows no 24-bit colour, never direct colour but
// 256 colours whatever its entry says (screen passes them on, or turns them
// into the terminal outside's 8). The first clear makes the whole screen
// black in each.
TEST(Colors, EachColourDepthShowsThePcColours) {
    enum class Depth { direct, c256, c8 };
    // A description of our own with the RGB flag, made with tic.
    TempDir rgb_terminfo;
    {
        const std::string src = rgb_terminfo.file("vz-rgb.src");
        std::FILE* f = std::fopen(src.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("vz-rgb|direct-colour test terminal,\n\tRGB, use=xterm-256color,\n", f);
        std::fclose(f);
        const std::string tic = "tic -x -o " + rgb_terminfo.path() + " " + src;
        ASSERT_EQ(std::system(tic.c_str()), 0);
    }
    struct Case {
        const char* name;
        std::string term;
        std::vector<std::string> env;
        bool emulator_answers;  // libvterm answers the queries itself (direct colour)
        std::string answer;     // else the answer sent, "" for a silent terminal
        Depth depth;
        const char* brown_sgr = nullptr;  // the SGR sent for attribute 6, where checked
    } const cases[] = {
        {"confirmed by the terminal", "xterm-256color", {}, true, "", Depth::direct},
        {"COLORTERM", "xterm-256color", {"COLORTERM=truecolor"}, false, "", Depth::direct},
        {"the description's RGB flag",
         "vz-rgb",
         {"TERMINFO=" + rgb_terminfo.path()},
         false,
         "",
         Depth::direct},
        {"a DECRQSS answer with 38:2",
         "xterm",
         {},
         false,
         "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?62;22c",
         Depth::direct},
        {"a DECRQSS answer without it",
         "xterm-256color",
         {},
         false,
         "\x1bP1$r0;38;5;16m\x1b\\\x1b[?62;22c",
         Depth::c256},
        {"a silent 256-colour terminal", "xterm-256color", {}, false, "", Depth::c256},
        {"8 colours", "xterm", {}, false, "\x1b[?62;22c", Depth::c8},
        {"GNU screen's own entry, COLORTERM passed down from the terminal outside",
         "screen",
         {"STY=4242.pts-0.host", "COLORTERM=truecolor"},
         false,
         "\x1b[?62;22c",
         Depth::c256,
         "\x1b[38;5;130m"},
        {"screen's own entry, no STY: not GNU screen", "screen", {}, false, "\x1b[?62;22c",
         Depth::c8, "\x1b[33m"},
        {"screen's entry for a 256-colour terminal outside",
         "screen.xterm-256color",
         {"STY=4242.pts-0.host", "COLORTERM=truecolor"},
         false,
         "",
         Depth::c256},
        {"an unknown TERM: the xterm subset", "vz-unknown-term", {}, false, "", Depth::c8},
        {"an unknown TERM that confirms", "vz-unknown-term", {}, true, "", Depth::direct},
    };
    for (const Case& c : cases) {
        Launch l;
        l.term = c.term;
        l.env = c.env;
        l.answer_queries = c.emulator_answers;
        Session s(sample::default_options(), l);
        if (!c.answer.empty()) {
            ASSERT_TRUE(s.wait_output("\x1b[c")) << c.name;
            s.term().send(c.answer);
        }
        ASSERT_TRUE(open_colors(s)) << c.name;
        s.term().settle();
        const Cell brown = s.term().cell(kChartRow, 6 * 5);
        const Cell yellow_on_red = s.term().cell(kChartRow + 4, 14 * 5);  // attribute 0x4E
        const Cell blank = s.term().cell(24, 79);
        if (c.brown_sgr != nullptr) {
            // The chart's brown cell: its SGR, then its number.
            EXPECT_NE(s.term().output().find(std::string(c.brown_sgr) + "[  6]"),
                      std::string::npos)
                << c.name;
        }
        switch (c.depth) {
            case Depth::direct:
                EXPECT_EQ(brown.fg, kRgb | 0xAA5500) << c.name;
                EXPECT_EQ(yellow_on_red.fg, kRgb | 0xFFFF55) << c.name;
                EXPECT_EQ(yellow_on_red.bg, kRgb | 0xAA0000) << c.name;
                EXPECT_EQ(blank.bg, kRgb | 0x000000) << c.name;
                break;
            case Depth::c256:
                EXPECT_EQ(brown.fg, 130) << c.name;
                EXPECT_EQ(yellow_on_red.fg, 227) << c.name;
                EXPECT_EQ(yellow_on_red.bg, 124) << c.name;
                EXPECT_EQ(blank.bg, 16) << c.name;
                break;
            case Depth::c8:
                EXPECT_EQ(brown.fg, 3) << c.name;
                EXPECT_EQ(yellow_on_red.fg, 3) << c.name;
                EXPECT_TRUE(yellow_on_red.bold) << c.name;
                EXPECT_EQ(yellow_on_red.bg, 1) << c.name;
                EXPECT_EQ(blank.bg, 0) << c.name;
                break;
        }
    }
}

// A terminal that erases in its own background (no bce): the program paints
// the blanks itself after the clear, each row on its own (so that no row
// wraps into the next, which a terminal that reflows would join), and over
// lines that scroll in.
TEST(Colors, BlanksArePaintedWhereTheTerminalErasesInItsOwnBackground) {
    Launch l;
    l.term = "tmux-256color";
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    const std::string& out = s.term().output();
    const std::size_t clear = out.find("\x1b[H\x1b[J");
    ASSERT_NE(clear, std::string::npos);
    std::string rows;
    // (the tty turns the line feed into CR LF)
    for (int r = 0; r < 25; ++r) rows += (r > 0 ? "\r\n\r" : "\r") + std::string(80, ' ') + "\r";
    EXPECT_EQ(out.compare(clear + 6, rows.size(), rows), 0) << out.substr(clear, 200);
    EXPECT_EQ(out.find(std::string(81, ' ')), std::string::npos);
    // Scrolling: the colour chart fills the screen, each later line scrolls.
    ASSERT_TRUE(s.to_menu());
    for (int i = 0; i < 30; ++i) s.type_line("x");  // the menu again, and again
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 31));
    s.term().settle();
    EXPECT_GE(s.count_output("\r" + std::string(80, ' ') + "\r"), 30);
}

// Ctrl+D on an empty line keeps that one field; the next prompts read on.
TEST(Colors, CtrlDKeepsOneField) {
    Session s;
    ASSERT_TRUE(open_colors(s));
    s.type_line("99");
    ASSERT_TRUE(s.wait_output("New attribute for Help Screen Highlight: "));
    s.term().send("\x04");
    ASSERT_TRUE(s.wait_output("New attribute for Menu Border: "));
    s.type_line("30");
    for (int i = 0; i < 5; ++i) s.type_line("");
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[0], 99);
    EXPECT_EQ(area[1], s.original()[6720 + 8 + 1]);
    EXPECT_EQ(area[2], 30);
}

// A run that ends mid-screen gives the rows below its last line back in the
// terminal's own colours, so the shell's lines there are not drawn on the
// run's black; what the run wrote above keeps its colours.
TEST(Colors, TheRowsBelowTheLastLineAreTheTerminalsOwnAfterTheRun) {
    Session s;
    ASSERT_TRUE(s.to_menu());
    s.type_line("A");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    PtyScreen& t = s.term();
    t.settle();
    int last = t.rows() - 1;
    while (last > 0 && t.row(last).empty()) --last;
    ASSERT_LT(last, t.rows() - 2);    // the run ended mid-screen
    EXPECT_NE(t.cell(0, 79).bg, -1);  // the title's row, painted black
    for (int r = last + 1; r < t.rows(); ++r)
        for (int c : {0, 40, 79}) EXPECT_EQ(t.cell(r, c).bg, -1) << r << "," << c;
}

}  // namespace
}  // namespace vz::test
