// Settings as text: show and apply over crafted areas, each rule of apply,
// and the bad settings it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editors/editors.hpp"
#include "settings/settings_text.hpp"
#include "tools/sample.hpp"

namespace vz {
namespace {

LoadedArea loaded_with(const VariableArea& a) {
    LoadedArea l{};
    l.settings = a;
    l.marker_offset = 6720;
    std::memcpy(l.version, "1.10", 5);
    return l;
}

std::vector<std::uint8_t> bytes_of(const VariableArea& a) {
    std::vector<std::uint8_t> b(kSettingsSize);
    encode_settings(a, b.data());
    return b;
}

// What show prints, applied back, changes no byte: with bytes after NULs,
// fields without a NUL, menu entry 10, counts over 20 and hot keys outside
// the table.
TEST(Settings, ShowThenApplyChangesNoByte) {
    using Craft = std::function<void(VariableArea&)>;
    const struct {
        const char* name;
        Craft craft;
    } cases[] = {
        {"the sample", [](VariableArea&) {}},
        {"bytes after the NULs",
         [](VariableArea& a) {
             std::memcpy(a.shell_program, "A\0junk\x01\xff rest", 13);
             std::memcpy(a.help_file, "\0full of it!", 13);
             std::memcpy(a.printer_name, "P\0\x7f\x80", 4);
             a.menu_entries[2][20] = 'Z';
             a.setup_strings[1].codes[15] = 0xEE;
         }},
        {"no NUL at all",
         [](VariableArea& a) {
             std::memset(a.shell_program, 'S', 13);
             std::memset(a.printer_name, 'P', 21);
             std::memset(a.menu_entries[4], 'M', 21);
         }},
        {"entry 10 and odd counts",
         [](VariableArea& a) {
             std::memset(a.menu_entries[10], 0xB1, 21);
             a.setup_strings[5].count = 21;
             a.setup_strings[6].count = 127;
             a.setup_strings[7].count = 128;
             a.setup_strings[8].count = 255;
             a.setup_count = 200;
         }},
        {"hot keys outside the table", [](VariableArea& a) { a.hot_key = 0x1C0D; }},
        {"a zero hot key", [](VariableArea& a) { a.hot_key = 0; }},
        {"characters TOML quotes",
         [](VariableArea& a) {
             std::strcpy(a.shell_program, "\"\\'\x01\x0d\x1b");
             std::strcpy(a.menu_entries[0], "'quoted' \"x\" \\");
             const std::uint8_t codes[] = {'\'', '\\', '"', 0, 255, ' ', 127};
             a.setup_strings[0].count = sizeof codes;
             std::memcpy(a.setup_strings[0].codes, codes, sizeof codes);
         }},
        {"every attribute byte",
         [](VariableArea& a) {
             a.help_screen_attr = 0;
             a.help_highlight_attr = 255;
             a.menu_border_attr = 0x8F;
         }},
    };
    for (const auto& c : cases) {
        VariableArea a = sample::default_settings();
        c.craft(a);
        const std::string text = settings::show(loaded_with(a), "VV.EXE");
        VariableArea b = a;
        std::vector<settings::Problem> problems;
        ASSERT_TRUE(settings::apply(text, b, problems))
            << c.name << ": " << (problems.empty() ? "" : problems[0].message) << "\n"
            << text;
        EXPECT_EQ(bytes_of(b), bytes_of(a)) << c.name << "\n" << text;
        EXPECT_TRUE(settings::changes(a, b).empty()) << c.name;
    }
}

TEST(Settings, ShowWritesEachFieldAsItsReaderNeedsIt) {
    VariableArea a = sample::default_settings();
    a.hot_key = 0x1234;
    a.help_highlight_attr = 0x8F;
    a.setup_strings[4].count = 200;
    a.setup_strings[1].codes[0] = '\\';
    std::strcpy(a.help_file, "\x81.TXT");  // PC u-umlaut
    const std::string text = settings::show(loaded_with(a), "VV.EXE");
    for (const char* line : {
             "# VV.EXE: Vantip version 1.10, variable area at offset 6720.\n",
             "help_highlight_attr = 143       # blinking white on black\n",
             "menu_border_attr = 59           # light cyan on cyan\n",
             "help_file = \"\xc3\xbc.TXT\"\n",
             "hot_key = \"Unknown\"             # code 0x1234, kept as it is\n",
             "# setup_count = 5:",
             "    \"Reset printer\",\n",
             "    '\\092',\n",
             "    '',                         # count byte 200: unused\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

struct Applied {
    bool ok;
    VariableArea area;
    std::vector<settings::Problem> problems;
};

Applied apply_text(const std::string& text, VariableArea a = sample::default_settings()) {
    Applied r{false, a, {}};
    r.ok = settings::apply(text, r.area, r.problems);
    return r;
}

TEST(Settings, ASubsetChangesThoseFieldsOnly) {
    const VariableArea before = sample::default_settings();
    const Applied r = apply_text(
        "help_file = \"NEW.HLP\"\n"
        "shell_program = \"V.EXE\"  # as loaded: untouched\n"
        "hot_key = \"Shift F10\"\n"
        "menu_border_attr = 0x70\n");
    ASSERT_TRUE(r.ok);
    const std::vector<std::uint8_t> b = bytes_of(before), a = bytes_of(r.area);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) changed.push_back(i);
    // menu_border_attr, help_file up to its new NUL, the hot key's high byte
    EXPECT_EQ(changed, (std::vector<std::size_t>{2, 21, 22, 23, 24, 25, 26, 27, 28, 35}));
    EXPECT_STREQ(r.area.help_file, "NEW.HLP");
    EXPECT_EQ(r.area.hot_key, 0x5D00);
    const std::vector<settings::Change> c = settings::changes(before, r.area);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].field, "menu_border_attr");
    EXPECT_EQ(c[0].after, "112");
    EXPECT_EQ(c[1].field, "help_file");
    EXPECT_EQ(c[1].after, "\"NEW.HLP\"");
}

// The setup count and the "Roll-Your-Own" entries, worked out as the printer
// menu works them out at its end, and only when the printer settings change.
TEST(Settings, TheSetupCountIsWorkedOutAsThePrinterMenuDoes) {
    const std::string ten_entries =
        "menu_entries = [\"A\", \"B\", \"C\", \"Draft\", \"E\", \"F\", \"G\", \"H\", \"I\", "
        "\"J\"]\n";
    const struct {
        const char* strings;
        int count;
    } cases[] = {
        {"['\\027@', '\\015', '\\027M', '', '', '', '', '', '', '']", 4},
        {"['\\027@', '', '', '', '', 'x', '', '', '', '']", 7},
        {"['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j']", 11},
        {"['', '', '', '', '', '', '', '', '', '']", 1},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text(ten_entries + "setup_strings = " + c.strings + "\n");
        ASSERT_TRUE(r.ok) << c.strings;
        VariableArea menu = r.area;  // what the printer menu's end makes of it
        recompute_setup_count(menu);
        EXPECT_EQ(bytes_of(r.area), bytes_of(menu)) << c.strings;
        EXPECT_EQ(r.area.setup_count, c.count) << c.strings;
        for (int k = c.count - 1; k < 10; ++k)
            EXPECT_STREQ(r.area.menu_entries[k], "Roll-Your-Own       ") << c.strings << k;
    }
    // Nothing of the printer changed: a loaded count stays as it is.
    VariableArea odd = sample::default_settings();
    odd.setup_count = 99;
    const Applied same = apply_text("help_screen_attr = 1\n", odd);
    ASSERT_TRUE(same.ok);
    EXPECT_EQ(same.area.setup_count, 99);
}

TEST(Settings, BadSettingsAreReportedWithTheirLineAndChangeNothing) {
    const struct {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"\nhot_key = = \"F1\"\n", 2, "Error while parsing"},  // TOML syntax
        {"help_file = [\n", 1, "Error while parsing"},         // the file ends in the array
        {"\n\nbogus = 1\n", 3, "unknown key \"bogus\""},
        {"setup_count = 3\n", 1, "setup_count cannot be set"},
        {"help_screen_attr = 256\n", 1, "help_screen_attr must be an integer from 0 to 255"},
        {"chart_text_attr = -1\n", 1, "chart_text_attr must be an integer from 0 to 255"},
        {"menu_text_attr = \"7\"\n", 1, "menu_text_attr must be an integer from 0 to 255"},
        {"shell_program = \"\"\n", 1, "shell_program must be 1 to 12 characters long"},
        {"help_file = \"THIRTEEN.CHAR\"\n", 1, "help_file must be 1 to 12 characters long"},
        {"help_file = 12\n", 1, "help_file must be a string"},
        {"shell_program = \"\xe2\x82\xac.EXE\"\n", 1, "which the PC character set lacks"},
        {"shell_program = \"A\\u0000B\"\n", 1, "shell_program cannot hold a NUL"},
        {"hot_key = \"Alt 1\"\n", 1, "hot_key \"Alt 1\" is not a hot key"},
        {"printer_name = \"123456789012345678901\"\n", 1,
         "printer_name must be 20 or fewer characters long"},
        {"menu_entries = [\"A\"]\n", 1, "menu_entries must be an array of 10 strings"},
        {"menu_entries = [\n\"A\",\n\"x\",\n\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]\n", 3,
         "menu_entries[1]: a lone \"X\""},
        {"setup_strings = ['', '', '', '', '', '', '', '', '', 'ab\\25']\n", 1,
         "setup_strings[9]: can't translate that"},
        {"setup_strings = ['', '', '', '', '', '', '', '', '', '123456789012345678901']\n", 1,
         "setup_strings[9] can only be up to 20 codes long"},
        {"[printer]\nname = \"x\"\n", 1, "unknown key \"printer\""},
    };
    for (const auto& c : cases) {
        const VariableArea before = sample::default_settings();
        const Applied r = apply_text("menu_highlight_attr = 1\n" + c.text, before);
        EXPECT_FALSE(r.ok) << c.text;
        ASSERT_EQ(r.problems.size(), 1u) << c.text;
        EXPECT_EQ(r.problems[0].line, c.line + 1) << c.text;
        EXPECT_NE(r.problems[0].message.find(c.message), std::string::npos)
            << c.text << ": " << r.problems[0].message;
        EXPECT_EQ(bytes_of(r.area), bytes_of(before)) << c.text;
    }
}

}  // namespace
}  // namespace vz
