// The colour editor in a terminal: the chart, the prompts drawn in their own
// colours, and the answers landing in the file.
#include <gtest/gtest.h>

#include <cstdio>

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
            EXPECT_EQ(cell.fg, fg_index(a)) << a;
            EXPECT_EQ(cell.bg, bg_index(a)) << a;
            EXPECT_FALSE(cell.blink) << a;
        }
    }
    const Cell value = t.cell(kPromptRow, 31);  // "[" of "[31]"
    EXPECT_EQ(value.fg, fg_index(0x1F));
    EXPECT_EQ(value.bg, bg_index(0x1F));
    EXPECT_EQ(t.cell(kPromptRow, 0).fg, fg_index(ATTR_BRIGHT));
    EXPECT_EQ(t.cell(kPromptRow, 36).fg, fg_index(ATTR_BRIGHT));  // ":"

    s.type_line("");
    ASSERT_TRUE(s.wait_output("New attribute for Help Screen Highlight: "));
    t.settle();
    EXPECT_EQ(t.row(kPromptRow + 1), "New attribute for Help Screen Highlight: [143] :");
    const Cell blinking = t.cell(kPromptRow + 1, 42);
    EXPECT_TRUE(blinking.blink);
    EXPECT_EQ(blinking.fg, fg_index(0x0F));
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

// With COLORTERM=truecolor the PC's own colours: brown is brown.
TEST(Colors, TruecolourTerminalsGetThePcPalette) {
    Launch l;
    l.env = {"COLORTERM=truecolor"};
    Session s(sample::default_options(), l);
    ASSERT_TRUE(open_colors(s));
    s.term().settle();
    const Cell brown = s.term().cell(kChartRow, 6 * 5);
    EXPECT_EQ(brown.fg, 0x1000000 | 0xAA5500);
    const Cell yellow_on_red = s.term().cell(kChartRow + 4, 14 * 5);  // attribute 78
    EXPECT_EQ(yellow_on_red.fg, 0x1000000 | 0xFFFF55);
    EXPECT_EQ(yellow_on_red.bg, 0x1000000 | 0xAA0000);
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

}  // namespace
}  // namespace vz::test
