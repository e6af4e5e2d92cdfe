// Settings as text: show and apply over crafted areas, each rule of apply,
// and the bad settings it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editors/rules.hpp"
#include "settings/json.hpp"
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

// A named area: the sample's, as craft changes it.
struct Crafted {
    const char* name;
    std::function<void(VariableArea&)> craft;
};

// What show prints, as TOML and as JSON, applied back, changes no byte:
// with bytes after NULs, fields without a NUL, menu entry 10, counts over 20
// and hot keys outside the table.
TEST(Settings, ShowThenApplyChangesNoByte) {
    const Crafted cases[] = {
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
        const std::string text = settings::show(loaded_with(a));
        VariableArea b = a;
        std::vector<settings::Problem> problems;
        ASSERT_TRUE(settings::apply(text, b, problems))
            << c.name << ": " << (problems.empty() ? "" : problems[0].message) << "\n"
            << text;
        EXPECT_EQ(bytes_of(b), bytes_of(a)) << c.name << "\n" << text;
        EXPECT_TRUE(settings::changes(a, b).empty()) << c.name;
        // And the same as JSON.
        const std::string json = settings::show_json(loaded_with(a));
        VariableArea j = a;
        ASSERT_TRUE(settings::apply_json(json, j, problems))
            << c.name << ": " << (problems.empty() ? "" : problems[0].message) << "\n"
            << json;
        EXPECT_EQ(bytes_of(j), bytes_of(a)) << c.name << "\n" << json;
    }
}

TEST(Settings, ShowWritesEachFieldAsItsReaderNeedsIt) {
    VariableArea a = sample::default_settings();
    a.hot_key = 0x1234;
    a.help_highlight_attr = 0x8F;
    a.setup_strings[4].count = 200;
    a.setup_strings[1].codes[0] = '\\';
    std::strcpy(a.help_file, "\x81.TXT");  // PC u-umlaut
    const std::string text = settings::show(loaded_with(a));
    for (const char* line : {
             "# Vantip version 1.10, variable area at offset 6720.\n",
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
    const struct {
        const char* strings;
        int count;
    } cases[] = {
        {"['\\027@', '\\015', '\\027M', '', '', '', '', '', '', '']", 4},
        {"['\\027@', '', '', '', '', 'x', '', '', '', '']", 7},
        {"['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j']", 11},
        {"['\\027@', '', '', '', '', '', '', '', '', '']", 2},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text("setup_strings = " + std::string(c.strings) + "\n");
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
        {"shell_program = \"\"\n", 1,
         "shell_program: the dialogue cannot store \"\": names are 1 to 12 characters long"},
        {"help_file = \"THIRTEEN.CHAR\"\n", 1, "help_file: the dialogue cannot store"},
        {"help_file = 12\n", 1, "help_file must be a string"},
        {"shell_program = \"\xe2\x82\xac.EXE\"\n", 1, "which the PC character set lacks"},
        {"shell_program = \"A\\u0000B\"\n", 1, "shell_program cannot hold a NUL"},
        {"hot_key = \"Alt 1\"\n", 1, "hot_key \"Alt 1\" is not a hot key"},
        {"printer_name = \"123456789012345678901\"\n", 1,
         "printer_name: the dialogue cannot store"},
        {"printer_name = \"\"\n", 1, "printer_name: the dialogue cannot store \"\""},
        {"hot_key = \"Unknown\"\n", 1, "hot_key: the dialogue cannot store \"Unknown\""},
        {"setup_strings = ['', '', '', '', '', '', '', '', '', '']\n", 1,
         "setup_strings[0] cannot be emptied"},
        {"menu_entries = [\"Reset printer\", \"Bold\", \"Elite 12 cpi\", \"Emphasized\",\n"
         "\"Roll-Your-Own\", \"Roll-Your-Own\", \"Laser\", \"Roll-Your-Own\",\n"
         "\"Roll-Your-Own\", \"Roll-Your-Own\"]\n",
         2, "menu_entries[6] \"Laser\" would not be kept: setup_strings[6] and every later one"},
        {"menu_entries = [\"Reset printer\", \"Bold\", \"Elite 12 cpi\", \"Emphasized\",\n"
         "\"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\",\n"
         "\"Roll-Your-Own\", \"Roll-Your-Own\"]\n"
         "setup_strings = ['\\027@', '\\015', '\\027M', '', '', '', '', '', '', '']\n",
         1, "menu_entries[3] \"Emphasized\" would not be kept"},  // named as it was
        {"menu_entries = [\"123456789012345678901\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", "
         "\"\", "
         "\"\"]\n",
         1, "menu_entries[0]: the dialogue cannot store"},
        {"menu_entries = [\"A\"]\n", 1, "menu_entries must be an array of 10 strings"},
        {"setup_strings = ['\\027@', '', '', '', '', '', '', '', '', 'ab\\25']\n", 1,
         "setup_strings[9]: can't translate that"},
        {"setup_strings = ['\\027@', '', '', '', '', '', '', '', '', '123456789012345678901']\n", 1,
         "setup_strings[9] can only be up to 20 codes long"},
        {"[printer]\nname = \"x\"\n", 1, "unknown key \"printer\""},
        {"[\n", 1, "expected bare key"},  // a header cut by the line's end
        {"x = [1,\n", 1, "Error while parsing"},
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

// A key the parser refuses as given twice is named as typed, in every
// spelling and place TOML has; a text that TOML refuses and that begins as
// JSON does is told so in one line.
TEST(Settings, KeysGivenTwiceAreNamedAsTypedAndJsonIsToldApart) {
    const struct {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"hot_key = \"F1\"\n\"hot\\u005fkey\" = \"F2\"\n", 2,
         "key \"hot\\u005fkey\" is given twice"},
        {"hot_key = \"F1\"\n  'hot_key'  =  \"F2\"\n", 2, "key 'hot_key' is given twice"},
        {"a = \"\xc3\xa9\"\n\"k\xc3\xa9\" = 1\n  \"k\xc3\xa9\"  =  2\n", 3,
         "key \"k\xc3\xa9\" is given twice"},
        {"[a]\nx = 1\n[a]\n", 3, "key a is given twice"},
        {"a = 1\n[[ a . b ]]\n", 2, "key a . b is given twice"},
        {"a = 1\na . b = 2\n", 2, "key a is given twice"},
        {"x = {a = 1, \"a\" = 2}\n", 1, "key \"a\" is given twice"},
        {"a.b = 1\na . \"b\" = 2\n", 2, "key a . \"b\" is given twice"},
        {"x = {a = 1}\n[x.y]\n", 2, "key x.y adds to an inline table"},
        {"\"a\\tb\" = 1\n\"a\tb\" = 2\n", 2, "key \"a\\009b\" is given twice"},
        {"{\"hot_key\": \"F2\"}\n", 1, "looks like JSON: give --format=json"},
        {"\n\n  {\"a\": \"\xc3\xa9\"}", 3, "looks like JSON: give --format=json"},
        {"\n[\n  1, 2\n]\n", 2, "looks like JSON: give --format=json"},
        {"[{\"a\": 1}]", 1, "looks like JSON: give --format=json"},
        {"[\"a\", \"b\"]", 1, "looks like JSON: give --format=json"},
        {"[\"a\"]\nx = 1\n", 1, "unknown key \"a\""},  // a table header
        {"[printer\n", 1, "Error while parsing table header"},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        ASSERT_EQ(r.problems.size(), 1u) << c.text;
        EXPECT_EQ(r.problems[0].line, c.line) << c.text;
        EXPECT_EQ(r.problems[0].message.rfind(c.message, 0), 0u)
            << c.text << ": " << r.problems[0].message;
    }
}

// show's text with each `from` replaced by its `to`.
std::string edited_show(const VariableArea& a,
                        const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = settings::show(loaded_with(a));
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// What the settings of one file give another: the first file's bytes, with
// any value the dialogue can store, a lone "x" entry included.
TEST(Settings, ShowOfOneFileAppliedToAnotherGivesTheFirstFilesBytes) {
    const Applied a = apply_text(
        "help_screen_attr = 30\nchart_border_attr = 200\nshell_program = \"NEW.COM\"\n"
        "hot_key = \"Ctrl F5\"\nprinter_name = \"Laser\"\n"
        "menu_entries = [\"Reset\", \"x\", \"X\", \"Roll-Your-Own\", \"Roll-Your-Own\",\n"
        "  \"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\", "
        "\"Roll-Your-Own\"]\n"
        "setup_strings = ['\\027E', '\\015', '\\092x', '', '', '', '', '', '', '']\n");
    ASSERT_TRUE(a.ok) << a.problems[0].message;
    EXPECT_EQ(std::string(a.area.menu_entries[1]), "x                   ");
    const Applied b = apply_text("help_file = \"OTHER.TXT\"\nhot_key = \"Shift a\"\n");
    ASSERT_TRUE(b.ok);
    const Applied onto_b = apply_text(settings::show(loaded_with(a.area)), b.area);
    ASSERT_TRUE(onto_b.ok) << onto_b.problems[0].message;
    EXPECT_EQ(bytes_of(onto_b.area), bytes_of(a.area));
}

// Values only an odd file holds keep their bytes there and are refused on
// any other file; a name the recount would turn into "Roll-Your-Own" is
// refused too, unless it is what show prints for that file.
TEST(Settings, ValuesTheDialogueCannotStoreApplyOnlyToTheirOwnFile) {
    VariableArea odd = sample::default_settings();
    std::memset(odd.shell_program, 'S', 13);
    std::memset(odd.printer_name, 'P', 21);
    odd.help_file[0] = '\0';
    odd.hot_key = 0x1C0D;
    std::memcpy(odd.menu_entries[7], "Kept                ", 21);  // past the recount
    const std::string text = settings::show(loaded_with(odd));
    const Applied same = apply_text(text, odd);
    ASSERT_TRUE(same.ok) << same.problems[0].message;
    EXPECT_EQ(bytes_of(same.area), bytes_of(odd));
    const Applied other = apply_text(text);
    EXPECT_FALSE(other.ok);
    std::vector<std::string> fields;
    for (const settings::Problem& p : other.problems)
        fields.push_back(p.message.substr(0, p.message.find_first_of(": ")));
    EXPECT_EQ(fields,
              (std::vector<std::string>{"shell_program", "help_file", "hot_key", "printer_name"}));
}

// show's text without its comments: the settings it gives.
std::string settings_given(const std::string& shown) {
    std::string out;
    for (std::size_t at = 0, end; at < shown.size(); at = end + 1) {
        end = std::min(shown.find('\n', at), shown.size());
        if (shown[at] == '#') continue;
        const std::string line = shown.substr(at, std::min(shown.find(" # ", at), end) - at);
        out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return out;
}

// The settings of odd files and of files the dialogue wrote, shown and
// applied to each other: each transfer gives the first file's settings or is
// refused, and applying its text again changes nothing.
TEST(Settings, ShowAppliedAcrossOddFilesGivesItsSettingsOrIsRefused) {
    const Crafted files[] = {
        {"the sample", [](VariableArea&) {}},
        {"an entry named past the last setup string",  // never recounted
         [](VariableArea& a) { a.setup_strings[3].count = 0; }},
        {"an entry of 21 characters past it",
         [](VariableArea& a) {
             a.setup_strings[3].count = 0;
             std::memset(a.menu_entries[5], 'M', 21);
         }},
        {"an unused count byte before a string",
         [](VariableArea& a) {
             a.setup_strings[4].count = 200;
             std::memcpy(a.menu_entries[4], "Laser               ", 21);
             a.setup_strings[6].count = 1;
             std::memcpy(a.menu_entries[6], "Draft\0leftover      ", 21);
             a.setup_count = 99;
         }},
        {"every string in use, one of 25 codes",
         [](VariableArea& a) {
             for (SetupString& s : a.setup_strings) s.count = 2;
             a.setup_strings[9].count = 25;
             std::memcpy(a.menu_entries[9], "Last                ", 21);
         }},
        {"one string, all the rest unused",
         [](VariableArea& a) {
             for (SetupString& s : a.setup_strings) s.count = 0;
             a.setup_strings[0].count = 1;
             recompute_setup_count(a);
         }},
    };
    std::vector<VariableArea> areas;
    for (const auto& f : files) {
        areas.push_back(sample::default_settings());
        f.craft(areas.back());
    }
    int applied = 0;
    for (std::size_t from = 0; from < areas.size(); ++from) {
        const std::string text = settings::show(loaded_with(areas[from]));
        for (std::size_t to = 0; to < areas.size(); ++to) {
            const std::string pair = std::string(files[from].name) + " -> " + files[to].name;
            const Applied once = apply_text(text, areas[to]);
            if (!once.ok) {
                EXPECT_EQ(bytes_of(once.area), bytes_of(areas[to])) << pair;
                continue;
            }
            ++applied;
            EXPECT_EQ(settings_given(settings::show(loaded_with(once.area))), settings_given(text))
                << pair;
            const Applied twice = apply_text(text, once.area);
            ASSERT_TRUE(twice.ok) << pair << ": " << twice.problems[0].message;
            EXPECT_EQ(bytes_of(twice.area), bytes_of(once.area)) << pair;
        }
    }
    EXPECT_GE(applied, 20);  // most transfers are settings the dialogue can store
}

// The fields of the 499 bytes, by offset, to tell which a change touches.
std::vector<std::string> fields_changed(const VariableArea& before, const VariableArea& after) {
    struct Field {
        std::string name;
        std::size_t at, size;
    };
    std::vector<Field> layout;
    for (std::size_t i = 0; i < 8; ++i) layout.push_back({kColorFields[i].name, i, 1});
    layout.push_back({"shell_program", 8, 13});
    layout.push_back({"help_file", 21, 13});
    layout.push_back({"hot_key", 34, 2});
    layout.push_back({"setup_count", 36, 1});
    layout.push_back({"printer_name", 37, 21});
    for (std::size_t k = 0; k < 11; ++k)
        layout.push_back({"menu_entries[" + std::to_string(k) + "]", 58 + 21 * k, 21});
    for (std::size_t k = 0; k < 10; ++k)
        layout.push_back({"setup_strings[" + std::to_string(k) + "]", 289 + 21 * k, 21});
    const std::vector<std::uint8_t> b = bytes_of(before), a = bytes_of(after);
    std::vector<std::string> out;
    for (const Field& f : layout)
        if (!std::equal(b.begin() + f.at, b.begin() + f.at + f.size, a.begin() + f.at))
            out.push_back(f.name);
    return out;
}

TEST(Settings, TheReportNamesEveryFieldWhoseBytesChangeAndOnlyThose) {
    VariableArea leftovers = sample::default_settings();
    std::memcpy(leftovers.menu_entries[1], "ABC\0leftover bytes!!", 21);
    leftovers.setup_strings[2].count = 200;
    std::memcpy(leftovers.printer_name, "Epson\0junk", 11);
    const struct {
        const char* name;
        VariableArea area;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::string> fields;
    } cases[] = {
        {"an entry read the same, with other bytes",
         leftovers,
         {{"\"ABC\",", "\"ABC \","}, {"help_screen_attr = 31", "help_screen_attr = 1"}},
         {"help_screen_attr", "menu_entries[1]"}},
        {"the same entry alone", leftovers, {{"\"ABC\",", "\"ABC \","}}, {"menu_entries[1]"}},
        {"an unused string given as unused", leftovers, {{"'',  ", "'',  "}}, {}},
        {"a string emptied, its entry named as the recount names it, and the recount",
         sample::default_settings(),
         {{"'\\027E',", "'',"}, {"\"Emphasized\"", "\"Roll-Your-Own\""}},
         {"setup_count", "menu_entries[3]", "setup_strings[3]"}},
        {"the printer name retyped", leftovers, {{"\"Epson\"", "\"Epson \""}}, {"printer_name"}},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text(edited_show(c.area, c.edits), c.area);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.problems[0].message;
        std::vector<std::string> reported;
        for (const settings::Change& ch : settings::changes(c.area, r.area))
            reported.push_back(ch.field);
        EXPECT_EQ(reported, fields_changed(c.area, r.area)) << c.name;
        EXPECT_EQ(reported, c.fields) << c.name;
    }
    // Where both read the same, the bytes say what changed.
    VariableArea after = leftovers;
    std::memcpy(after.menu_entries[1], "ABC                 ", 21);
    const std::vector<settings::Change> ch = settings::changes(leftovers, after);
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].before, "\"ABC\" (bytes 'ABC\\000leftover bytes!!\\000')");
    EXPECT_EQ(ch[0].after, "\"ABC\" (bytes 'ABC                 \\000')");
}

// Text from outside as messages print it: controls, the marks that reorder
// a line, and bytes that are not UTF-8 in \ddd form, byte by byte; printing
// it again changes nothing. An echoed value is quoted and cut after 40
// characters with its length.
TEST(Settings, OutsideTextIsPrintedPrintableAndEchoedValuesAreCut) {
    const struct {
        std::string text, printable, echoed;
    } cases[] = {
        {"", "", "\"\""},
        {"VV.EXE", "VV.EXE", "\"VV.EXE\""},
        {"\x1b[2J\x1b]0;T\x07", "\\027[2J\\027]0;T\\007", "\"\\027[2J\\027]0;T\\007\""},
        {"a\nb\r\t\x7f", "a\\010b\\013\\009\\127", "\"a\\010b\\013\\009\\127\""},
        {"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac", "\"\xc3\xa9\xe2\x82\xac\""},
        {"\xc2\x9b"
         "2J",
         "\\194\\1552J", "\"\\194\\1552J\""},  // C1 CSI
        {"a\xe2\x80\xae"
         "b\xe2\x80\xa8",
         "a\\226\\128\\174b\\226\\128\\168",  // RLO, LS
         "\"a\\226\\128\\174b\\226\\128\\168\""},
        {"\xff\xfe.EXE", "\\255\\254.EXE", "\"\\255\\254.EXE\""},
        {"\xc3(\xe2\x82", "\\195(\\226\\130", "\"\\195(\\226\\130\""},  // cut sequences
        {"\xed\xa0\x80", "\\237\\160\\128", "\"\\237\\160\\128\""},     // a surrogate
        {"C:\\VV \"x\"", "C:\\VV \"x\"", "\"C:\\\\VV \\\"x\\\"\""},
        {std::string(40, 'A'), std::string(40, 'A'), "\"" + std::string(40, 'A') + "\""},
        {std::string(41, 'A'), std::string(41, 'A'),
         "\"" + std::string(40, 'A') + "...\" (41 characters)"},
        {std::string(100000, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "\\010";
             return s;
         }(),
         "\"\\010\\010\\010\\010\\010\\010\\010\\010\\010\\010...\" (100000 characters)"},
        {std::string(30, 'a') + "\xc3\xa9\x1b\x1b\x1b",
         std::string(30, 'a') + "\xc3\xa9\\027\\027\\027",
         "\"" + std::string(30, 'a') + "\xc3\xa9\\027\\027...\" (34 characters)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::printable(c.text), c.printable) << c.text.substr(0, 40);
        EXPECT_EQ(settings::printable(c.printable), c.printable) << c.text.substr(0, 40);
        EXPECT_EQ(settings::echoed(c.text), c.echoed) << c.text.substr(0, 40);
    }
}

// Every bidi control and invisible format character is printed in \ddd form
// wherever it stands (a zero-width no-break space only after the text's
// first character, where it is a byte order mark); its neighbours in the
// code charts are printed as they are.
TEST(Settings, BidiControlsAndInvisibleFormatCharactersArePrintedAsCodes) {
    const struct {
        const char* text;
        const char* printable;
    } cases[] = {
        {"\xd8\x9c", "\\216\\156"},  // U+061C ARABIC LETTER MARK
        {"\xe2\x80\x8e\xe2\x80\x8f", "\\226\\128\\142\\226\\128\\143"},  // LRM, RLM
        {"\xe2\x80\xaa", "\\226\\128\\170"},                             // U+202A LRE
        {"\xe2\x80\xae", "\\226\\128\\174"},                             // U+202E RLO
        {"\xe2\x81\xa6", "\\226\\129\\166"},                             // U+2066 LRI
        {"\xe2\x81\xa9", "\\226\\129\\169"},                             // U+2069 PDI
        {"\xe2\x80\x8b", "\\226\\128\\139"},                             // U+200B ZERO WIDTH SPACE
        {"\xe2\x80\x8d", "\\226\\128\\141"},                             // U+200D ZERO WIDTH JOINER
        {"\xe2\x81\xa0", "\\226\\129\\160"},                             // U+2060 WORD JOINER
        {"\xe2\x81\xa4", "\\226\\129\\164"},                             // U+2064 INVISIBLE PLUS
        {"a\xef\xbb\xbf", "a\\239\\187\\191"},  // U+FEFF after the first character
        {"\xef\xbb\xbf"
         "a",
         "\xef\xbb\xbf"
         "a"},  // a byte order mark
        {"\xef\xbb\xbf\xef\xbb\xbf", "\xef\xbb\xbf\\239\\187\\191"},
        {"\xd8\x9b\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",   // U+061B, U+200A,
         "\xd8\x9b\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // U+202F, U+2065, U+206A
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::printable(c.text), c.printable) << c.printable;
        EXPECT_EQ(settings::printable(c.printable), c.printable) << c.printable;
    }
}

// Keys of many parts, in each form TOML has, up to the input's size limit:
// a message with the line, never a crash.
TEST(Settings, DeepKeysOfEveryFormAreRefusedWithTheirLine) {
    std::string parts;
    for (int i = 0; i < 400000; ++i) parts += "a.";
    const std::string quoted = [] {
        std::string q;
        for (int i = 0; i < 150000; ++i) q += "\"a\".";
        return q;
    }();
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"dotted key", "help_file = \"A\"\n" + parts + "b = 1\n", 2},
        {"quoted parts", quoted + "b = 1\n", 1},
        {"table header", "[" + parts + "b]\n", 1},
        {"array of tables", "\n\n[[" + parts + "b]]\n", 3},
        {"inline table", "x = {" + parts + "b = 1}\n", 1},
        {"spaced dots",
         "a . a . a . a . a . a . a . a . a . a . a . a . a . a . a . a . a . a . "
         "a . a . a . a . a . a . a . a . a . a . a . a . a . a . a . a = 1\n",
         1},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_EQ(r.problems.size(), 1u) << c.name;
        EXPECT_EQ(r.problems[0].line, c.line) << c.name;
    }
    // Dots inside strings and comments are no key parts.
    const std::string many_dots(2000, '.');
    const Applied fine = apply_text("# " + many_dots + "\nprinter_name = \"" +
                                    many_dots.substr(0, 20) + "\"  # " + many_dots + "\n");
    EXPECT_TRUE(fine.ok) << fine.problems[0].message;
}

// The dot bound reads no strings: it counts every dot on a line that could
// separate a key's parts, one with no dot beside it past blanks, in strings
// and comments too. So 33 such dots in a comment or a string are refused,
// as TOML would not refuse them, and runs of dots are not counted at all.
TEST(Settings, TheDotBoundCountsEveryDotThatCouldSeparateAKeysParts) {
    const auto repeated = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const struct {
        std::string line;
        bool refused;
    } cases[] = {
        {"printer_name = \"x\"  # " + repeated("a.", 32), false},
        {"printer_name = \"x\"  # " + repeated("a.", 33), true},
        {"printer_name = \"x\"  # " + repeated("and so on... ", 100), false},
        {"printer_name = \"x\"  # " + repeated(". . ", 100), false},
        {"printer_name = \"x\"  # " + repeated(".\t.", 100), false},
        {"printer_name = \"" + repeated("a.", 16) + "\"  # " + repeated("v1.", 16), false},
        {"printer_name = \"" + repeated("a.", 17) + "\"  # " + repeated("v1.", 16), true},
        {"printer_name = '''" + repeated("x. ", 33) + "'''", true},
        {"x = [" + repeated("1.5, ", 33) + "]", true},
        {repeated("a . ", 32) + "b = 1", false},
        {repeated("a . ", 33) + "b = 1", true},
        {"\"a..b\"" + repeated(".a", 32) + " = 1", false},
    };
    for (const auto& c : cases) {
        const Applied r = apply_text("help_screen_attr = 1\n" + c.line + "\n");
        const bool refused = !r.problems.empty() &&
                             r.problems[0].message.rfind("more than 32 dots on one line", 0) == 0;
        EXPECT_EQ(refused, c.refused)
            << c.line << ": " << (r.problems.empty() ? "" : r.problems[0].message);
        if (refused) {
            EXPECT_EQ(r.problems[0].line, 2) << c.line;
        }
    }
}

// TOML's strings and comments, each read as the parser reads it: a value
// the parser takes whole, with dots and quotes in the comment after it, is
// applied; a key of many parts on the next line is refused by the bound,
// whatever quotes the value and the comment hold.
TEST(Settings, NoStringOrCommentHidesTheNextLineFromTheDotBound) {
    const struct {
        const char* form;   // the value of printer_name, as written
        const char* value;  // what the parser reads; nullptr: it refuses the text
    } cases[] = {
        {R"("a")", "a"},
        {R"("a\"b")", "a\"b"},
        {R"("a\\")", "a\\"},
        {R"("#.'")", "#.'"},
        {R"("\u0022.")", "\"."},
        {R"('a\')", "a\\"},
        {R"('"')", "\""},
        {R"("")", ""},
        {R"('')", ""},
        {R"("""a""")", "a"},
        {R"("""a"""")", "a\""},
        {R"("""a""""")", "a\"\""},
        {R"("""""a""")", "\"\"a"},
        {R"("""a\"""b""")", "a\"\"\"b"},
        {R"("""a\\""")", "a\\"},
        {"\"\"\"\na\"\"\"", "a"},
        {"\"\"\"\r\na\"\"\"", "a"},
        {"\"\"\"a\\\n   b\"\"\"", "ab"},
        {R"("""""")", ""},
        {R"('''a''')", "a"},
        {R"('''a'''')", "a'"},
        {R"('''a''''')", "a''"},
        {R"(''''a''')", "'a"},
        {R"('''\''')", "\\"},
        {R"('''''')", ""},
        {R"("""a"""""")", nullptr},  // six quotes: one too many
        {R"('''a'''''')", nullptr},
        {R"("""a"")", nullptr},  // never closed
        {R"("a)", nullptr},
        {R"("a\")", nullptr},
        {"\"a\nb\"", nullptr},
    };
    const std::string key = "a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a";
    const std::string trailer = "  # \"\"\"\" '''' \" ' " + std::string(40, '.');
    for (const auto& c : cases) {
        const std::string value = "printer_name = " + std::string(c.form);
        const int lines = 1 + static_cast<int>(std::count(value.begin(), value.end(), '\n'));
        const Applied read = apply_text(value + trailer + "\n");
        if (c.value == nullptr) {
            EXPECT_FALSE(read.ok) << c.form;
            ASSERT_FALSE(read.problems.empty()) << c.form;
            EXPECT_EQ(read.problems[0].message.find("dots"), std::string::npos)
                << c.form << ": " << read.problems[0].message;
        } else if (*c.value == '\0') {
            ASSERT_EQ(read.problems.size(), 1u) << c.form;
            EXPECT_EQ(read.problems[0].message,
                      "printer_name: the dialogue cannot store \"\": a printer name is 1 to 20 "
                      "characters long")
                << c.form;
        } else {
            ASSERT_TRUE(read.ok) << c.form << ": " << read.problems[0].message;
            EXPECT_STREQ(read.area.printer_name, c.value) << c.form;
        }
        const Applied deep = apply_text(value + trailer + "\n" + key + " = 1\n");
        EXPECT_FALSE(deep.ok) << c.form;
        ASSERT_FALSE(deep.problems.empty()) << c.form;
        if (c.value != nullptr) {
            EXPECT_EQ(deep.problems[0].line, lines + 1) << c.form;
            EXPECT_EQ(deep.problems[0].message.rfind("more than 32 dots on one line", 0), 0u)
                << c.form << ": " << deep.problems[0].message;
        }
    }
}

// Characters other than ASCII where the parser's test for Unicode blanks
// fails on them (from U+00A1 on) are refused before it reads the text, and
// so are any after the place where a text stops being TOML (the parser may
// read on there); anywhere else in strings and comments they are read.
TEST(Settings, CharactersTheParserCannotTestAreRefusedBeforeItReadsThem) {
    const std::string outside = "a character other than ASCII outside strings and comments";
    const std::string after_backslash =
        "a character other than ASCII right after a backslash in a multi-line string";
    const std::string not_toml = "not TOML at column ";
    const struct {
        std::string text;
        std::string problem;  // the start of the one problem; empty: applied
    } cases[] = {
        {"a\xc3\xa9 = 1\n", outside},
        {"[a.a\xd2\x96= ]\n", outside},
        {"printer_name = \"x\" \xc2\xa1\n", outside},
        {"help_screen_attr = 15-m'''\xef\xbb\x9d'''\n", not_toml},  // scanned as a number
        {"help_screen_attr = 1\"\xc3\xa9\"\n", not_toml},
        {"x = 1979-05-27T07:32:00\"\xc3\xa9\"\n", not_toml},
        {"x = [1 \"\xc3\xa9\"]\n", not_toml},
        {"x = {a = 1 \"\xc3\xa9\"}\n", not_toml},
        {"x = tr\xc3\xa9\n", not_toml},
        {"x = \"\xc3\n", not_toml},  // cut UTF-8
        {"printer_name = \"\"\"\\ \xc3\xa9\n\"\"\"\n", after_backslash},
        {"printer_name = \"\"\"a\\\n\xc3\xa9\"\"\"\n", after_backslash},
        {"printer_name = \"\"\"a\\  \n\n\t \xc3\xa9\"\"\"\n", after_backslash},
        {"printer_name = \"\"\"\\\xc3\xa9\"\"\"\n", after_backslash},
        {"printer_name = \"\xc3\xa9\\\\\"  # \xc3\xa9 \xd2\x96\n", ""},
        {"printer_name = \"\"\"a\\\n b\xc3\xa9\"\"\"\n", ""},
        {"printer_name = '''\\\n\xc3\xa9'''\n", ""},
        {"\xef\xbb\xbfprinter_name = \"x\"\n", ""},  // a byte order mark
    };
    for (const auto& c : cases) {
        const Applied r = apply_text(c.text);
        if (c.problem.empty()) {
            EXPECT_TRUE(r.ok) << c.text << ": " << r.problems[0].message;
            continue;
        }
        ASSERT_EQ(r.problems.size(), 1u) << c.text;
        EXPECT_EQ(r.problems[0].message.rfind(c.problem, 0), 0u)
            << c.text << ": " << r.problems[0].message;
    }
}

// Keys of every spelling, and values of every kind, with the strings and
// comments in them that a reader losing track could take for something else:
// the parser reads the line's key, and a header of many parts or a
// character other than ASCII outside strings on the next line is refused
// before it reads the text, as are many parts on the key's own line.
TEST(Settings, NoSpellingOfAKeyOrValueHidesWhatFollowsFromTheBound) {
    const struct {
        const char* line;
        const char* key;  // as the parser reads it
    } cases[] = {
        {R"(1."#" = 1)", "1"},
        {R"(a1."x" = 1)", "a1"},
        {R"(k-1='a b')", "k-1"},
        {R"(a1='#')", "a1"},
        {R"(k1='x """')", "k1"},
        {R"(1-2 . "#" . 3='"""')", "1-2"},
        {R"("a.b"='''x'''' # ''')", "a.b"},
        {R"('#'."'"="""#""""")", "#"},
        {R"([1."#"])", "1"},
        {R"([[k-1.'"""']]  # ''')", "k-1"},
        {R"(x = [1, "#", '"""', [-2.5e+3, {a1='#'}]])", "x"},
        {R"(x = {k-1 = "#", a1='"""', b."c" = 0x1F})", "x"},
        {R"(x = 1979-05-27T07:32:00.5-07:00 # ''')", "x"},
        {R"(x = 1979-05-27 07:32:00 # ")", "x"},
        {R"(x = -1_000.5e+3)", "x"},
        {R"(x = +inf)", "x"},
        {R"(x = [ -nan , 0o17, 0b1, 07:32:00 ])", "x"},
        {"site-1=\"\xc3\xa9\"", "site-1"},
    };
    std::string parts;
    for (int i = 0; i < 40; ++i) parts += ".a";
    for (const auto& c : cases) {
        const std::string line = c.line;
        const Applied read = apply_text(line + "\n");
        ASSERT_EQ(read.problems.size(), 1u) << line;
        EXPECT_EQ(read.problems[0].message, "unknown key \"" + std::string(c.key) + "\"") << line;
        const Applied header = apply_text(line + "\n[a" + parts + "]\n");
        ASSERT_EQ(header.problems.size(), 1u) << line;
        EXPECT_EQ(header.problems[0].line, 2) << line;
        EXPECT_EQ(header.problems[0].message.rfind("more than 32 dots on one line", 0), 0u)
            << line << ": " << header.problems[0].message;
        const Applied outside = apply_text(line + "\n\xc3\xa9 = 1\n");
        ASSERT_EQ(outside.problems.size(), 1u) << line;
        EXPECT_EQ(outside.problems[0].line, 2) << line;
        EXPECT_EQ(outside.problems[0].message.rfind("a character other than ASCII outside", 0), 0u)
            << line << ": " << outside.problems[0].message;
        // Many more parts after the key's first on its own line.
        std::string deep = line;
        deep.insert(line.find_first_of(".= ]", line[0] == '[' ? 2 : 0), parts);
        const Applied same_line = apply_text(deep + "\n");
        ASSERT_EQ(same_line.problems.size(), 1u) << deep;
        EXPECT_EQ(same_line.problems[0].message.rfind("more than 32 dots on one line", 0), 0u)
            << deep << ": " << same_line.problems[0].message;
    }
}

// Arrays and inline tables nest up to the parser's limit, set far below what
// a small stack holds; one level more is refused with a message of its own.
TEST(Settings, ValuesNestUpToTheLimitAndNoFurther) {
    const struct {
        const char* open;
        const char* close;
        int levels;  // of nesting that each adds
    } forms[] = {{"[", "]", 1}, {"{a=", "}", 1}, {"[{a=", "}]", 2}};
    for (const auto& f : forms) {
        for (const int levels : {7, 8, 200, 100000}) {
            std::string text = "x = ";
            for (int i = 0; i < levels / f.levels; ++i) text += f.open;
            text += "1";
            for (int i = 0; i < levels / f.levels; ++i) text += f.close;
            const Applied r = apply_text(text + "\n");
            ASSERT_EQ(r.problems.size(), 1u) << f.open << levels;
            // The key's value is the first level.
            EXPECT_EQ(r.problems[0].message,
                      levels <= 7 ? "unknown key \"x\""
                                  : "values nested more than 7 deep: settings nest one "
                                    "array deep")
                << f.open << levels;
        }
    }
}

}  // namespace
}  // namespace vz
