// get and set one key at a time, against what show prints; set's values
// read alone; an executable's bytes; JSON read by its own grammar.
#include "settings/settings_keys.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/rules.hpp"
#include "settings/json.hpp"
#include "settings/settings_text.hpp"
#include "tools/sample.hpp"

namespace vz::settings {
namespace {

// Holds the reading and writing of single keys, the finding of the area in an executable's bytes
// and the reading of JSON against what show and apply do. Areas start as the sample's default
// settings, and loaded_with adds an offset and a version so that show can print one. The helper
// set turns pairs into text, puts the text through apply on a copy, and leads each problem's line
// back to the key it came from. JSON goes a like way, through json_as_toml and then apply, with a
// list that leads from TOML lines back to JSON lines.
LoadedArea loaded_with(const VariableArea& a, std::int32_t offset = 6720) {
    LoadedArea l{};
    l.settings = a;
    l.marker_offset = offset;
    // Five bytes: the four characters and their NUL.
    std::memcpy(l.version, "1.10", 5);
    return l;
}

// For keys that get_value must know: a refusal fails the test with the key and the message, yet
// the caller still gets whatever out holds. Tests of refusals therefore call get_value themselves.
// The text returned ends in a newline, which callers cut off or add to what they expect.
std::string get(const VariableArea& a, const std::string& key, bool raw = false) {
    std::string out, problem;
    EXPECT_TRUE(get_value(a, key, raw, out, problem)) << key << ": " << problem;
    return out;
}

// Every key and every element read by get is what show prints after the
// "=" (on a crafted area with a PC character, a backslash and an odd hot
// key); the plain text is the string's contents.
TEST(SettingsKeys, GetReadsEveryKeyAndElementAsShowPrintsIt) {
    VariableArea a = sample::default_settings();
    a.hot_key = 0x1234;
    std::strcpy(a.help_file, "\x81\"X.TXT");
    a.setup_strings[1].codes[0] = '\\';
    const std::string shown = show(loaded_with(a));
    std::size_t keys = 0;
    for (const Field& f : settings_fields()) {
        const std::string key = f.key;
        if (f.kind == Kind::setup_count) continue;  // shown in a comment, never got
        const std::size_t at = shown.find("\n" + key + " = ");
        ASSERT_NE(at, std::string::npos) << key;
        if (f.elements == 0) {
            const std::string value = get(a, key);
            const std::string line = shown.substr(at + key.size() + 4, value.size() - 1);
            EXPECT_EQ(line, value.substr(0, value.size() - 1)) << key;
            const char after = shown[at + key.size() + 3 + value.size()];
            EXPECT_TRUE(after == '\n' || after == ' ') << key;  // the line ends, or its comment
            ++keys;
            continue;
        }
        std::string whole = "[";
        std::size_t line = shown.find('\n', at + 1) + 1;
        for (std::size_t i = 0; i < 10; ++i, line = shown.find('\n', line) + 1) {
            const std::string element = get(a, key + "." + std::to_string(i));
            EXPECT_EQ(shown.compare(line, 4 + element.size(),
                                    "    " + element.substr(0, element.size() - 1) + ","),
                      0)
                << key << "." << i << ": " << shown.substr(line, 40);
            whole += (i > 0 ? ", " : "") + element.substr(0, element.size() - 1);
            ++keys;
        }
        EXPECT_EQ(get(a, key), whole + "]\n");
    }
    EXPECT_EQ(keys, 8u + 4u + 20u);
    EXPECT_EQ(get(a, "help_file", true), "\xc3\xbc\"X.TXT\n");
    EXPECT_EQ(get(a, "hot_key", true), "Unknown\n");
    EXPECT_EQ(get(a, "setup_strings.1", true), "\\092\n");
    EXPECT_EQ(get(a, "menu_entries", true).substr(0, 31), "Reset printer\nCondensed 17 cpi\n");
    std::string out, problem;
    for (const char* bad :
         {"", "x", "Hot_key", "setup_count", "hot_key.0", "menu_entries.10", "menu_entries.",
          "menu_entries.-1", "menu_entries.a", "menu_entries[3]", "setup_strings.3.1"}) {
        EXPECT_FALSE(get_value(a, bad, false, out, problem)) << bad;
        EXPECT_EQ(problem.rfind("unknown key " + echoed(bad), 0), 0u) << problem;
    }
}

// The outcome of set below. After a refusal, area must still equal the settings that set was
// given.
struct Set {
    bool ok;
    VariableArea area;
    std::vector<std::string> where;  // for each problem: the key given, and its message
};

Set set(const std::vector<std::string>& pairs, const VariableArea& before) {
    Set r{false, before, {}};
    std::vector<Entry> entries;
    std::vector<Problem> problems;
    r.ok = set_entries(pairs, entries, problems) && apply_entries(entries, r.area, problems);
    for (const Problem& p : problems) {
        const std::string& pair = pairs.at(static_cast<std::size_t>(p.line) - 1);
        r.where.push_back(pair.substr(0, pair.find('=')) + ": " + p.message);
    }
    return r;
}

// Each pair sets its key and nothing else, by apply's rules; the pairs of
// a refusal set nothing, and each problem names the key as typed. A VALUE
// is read alone as one TOML value, with blanks and a comment after it: any
// more is refused whole.
TEST(SettingsKeys, SetChangesTheNamedKeysByApplysRulesOrNone) {
    const VariableArea before = sample::default_settings();
    const struct {
        std::vector<std::string> pairs;
        // KEY=VALUE as get then prints it; or, for a refusal, the start of
        // each problem, after the key given that it comes from
        std::vector<std::string> gets;
    } cases[] = {
        {{"help_screen_attr=30"}, {"help_screen_attr=30"}},
        {{"chart_border_attr=0x1f"}, {"chart_border_attr=31"}},
        {{"menu_border_attr=+1_0", "menu_text_attr=0b1000_0001"},
         {"menu_border_attr=10", "menu_text_attr=129"}},
        {{"shell_program=\"NEW.COM\"", "help_file='X.TXT'"},
         {"shell_program=\"NEW.COM\"", "help_file=\"X.TXT\""}},
        {{"hot_key=\"Ctrl F5\"", "printer_name=\"Laser\""},
         {"hot_key=\"Ctrl F5\"", "printer_name=\"Laser\""}},
        {{"menu_entries.3=\"Draft\""},
         {"menu_entries.3=\"Draft\"", "menu_entries.2=\"Elite 12 cpi\""}},
        {{"setup_strings.4='\\027G'", "menu_entries.4=\"Bold\"", "setup_strings.3='\\027E'"},
         {"setup_strings.4='\\027G'", "menu_entries.4=\"Bold\"", "setup_strings.3='\\027E'",
          "setup_strings.0='\\027@'"}},
        // Emptying the last setup string in use: the recount names its entry.
        {{"setup_strings.3=''"}, {"setup_strings.3=''", "menu_entries.3=\"Roll-Your-Own\""}},
        {{"menu_entries=[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\"]",
          "setup_strings.9='\\001'"},
         {"menu_entries.9=\"j\"", "setup_strings.9='\\001'"}},
        // A value and a comment; blanks around it; each string form of TOML,
        // its escapes decoded.
        {{"hot_key=\"F1\" #", "setup_strings.1='\\001'  # the one"},
         {"hot_key=\"F1\"", "setup_strings.1='\\001'"}},
        {{"printer_name= \"\"\"Laser \"jet\"\"\"\"\"\t"},
         {"printer_name=\"Laser \\\"jet\\\"\\\"\""}},
        {{"menu_entries.3='''Dr'aft'''", "help_file=\"\\u00fc\\u0022.TXT\""},
         {"menu_entries.3=\"Dr'aft\"", "help_file=\"\xc3\xbc\\\".TXT\""}},
        {{"printer_name=\"\\u00fc\\tx\""}, {"printer_name=\"\xc3\xbc\xe2\x97\x8bx\""}},
        {{"setup_strings=['\\027@', # reset\n'\\001','\\027M','\\027E','','','','','','',]"},
         {"setup_strings.1='\\001'"}},
        // Refused whole: a key get does not know; a value followed by more
        // TOML, two values, a value and a key, no value, a string never
        // closed, a line end and more after the value.
        {{"x=1"}, {"x: unknown key \"x\""}},
        {{"menu_entries.10=\"a\""}, {"menu_entries.10: unknown key \"menu_entries.10\""}},
        {{"help_file=\"A\"", "hot_key.0=1"}, {"hot_key.0: unknown key \"hot_key.0\""}},
        {{"setup_strings.1='\\001', '\\002'", "setup_strings.9=#"},
         {"setup_strings.1: not one TOML value: at column 7, expected a comment or the end",
          "setup_strings.9: not one TOML value: at column 1, expected a value"}},
        {{"menu_entries.5=\"a\" \"b\""}, {"menu_entries.5: not one TOML value: at column 5"}},
        {{"menu_entries.5=\"a\"] #"}, {"menu_entries.5: not one TOML value: at column 4"}},
        {{"hot_key=\"F2\" help_file=\"X\""}, {"hot_key: not one TOML value: at column 6"}},
        {{"hot_key=\"F2\"\nhelp_file=\"X\""},
         {"hot_key: not one TOML value: at line 2, column 1, expected a comment or the end"}},
        {{"hot_key=\"F2\" # c\n\n[t]"}, {"hot_key: not one TOML value: at line 3, column 1"}},
        {{"hot_key=\"F2\" # c\n  # d\n", "help_file='X'\n"}, {"hot_key=\"F2\"", "help_file=\"X\""}},
        {{"hot_key="}, {"hot_key: not one TOML value: at column 1, expected a value"}},
        {{"hot_key=F2"}, {"hot_key: not one TOML value: at column 1, expected a value"}},
        {{"shell_program=\"\"\"", "help_file=\"\"\""},
         {"shell_program: not one TOML value: at column 4, expected the string's closing quotes",
          "help_file: not one TOML value: at column 4"}},
        {{"printer_name=\"a\\qb\""},
         {"printer_name: not one TOML value: at column 4, expected an escape"}},
        {{"printer_name=\"\xc3\xa9\" \xc3\xa9"},
         {"printer_name: not one TOML value: at column 5, a character other than ASCII"}},
        {{"help_screen_attr=[[[[[[[[1]]]]]]]]"},
         {"help_screen_attr: values nested more than 7 deep: settings nest one array deep"}},
        // Refused by apply's rules, which name the field: also a field given
        // twice, by its key or by an element and its whole array.
        {{"help_screen_attr=[[[[[[[1]]]]]]]"}, {"help_screen_attr: help_screen_attr must be"}},
        {{"menu_entries.2=\"a\"", "menu_entries.2=\"b\""},
         {"menu_entries.2: key menu_entries.2 is given twice"}},
        {{"hot_key=\"F2\"", "hot_key=\"F3\""}, {"hot_key: key hot_key is given twice"}},
        {{"menu_entries.3=\"A\"", "menu_entries=[\"a\"]"},
         {"menu_entries: key menu_entries gives menu_entries[3] again, after key menu_entries.3"}},
        {{"setup_count=3"}, {"setup_count: setup_count cannot be set"}},
        {{"help_screen_attr=1", "hot_key=\"Alt 1\""},
         {"hot_key: hot_key \"Alt 1\" is not a hot key"}},
        {{"help_screen_attr=256"},
         {"help_screen_attr: help_screen_attr must be an integer from 0"}},
        {{"help_screen_attr=99999999999999999999"},
         {"help_screen_attr: help_screen_attr must be an integer from 0"}},
        {{"help_screen_attr=31.0"}, {"help_screen_attr: help_screen_attr must be an integer"}},
        {{"hot_key=1979-05-27"}, {"hot_key: hot_key must be a string"}},
        {{"hot_key={a=1}"}, {"hot_key: hot_key must be a string"}},
        {{"setup_strings=['\\027E']"},
         {"setup_strings: setup_strings must be an array of 10 strings"}},
        {{"setup_strings.0=''"}, {"setup_strings.0: setup_strings[0] cannot be emptied"}},
        {{"menu_entries.9=\"X\""}, {"menu_entries.9: menu_entries[9] \"X\" would not be kept"}},
        {{"shell_program=\"TOO-LONG-NAME.COM\"", "setup_strings.2='\\999'"},
         {"shell_program: shell_program: the dialogue cannot store",
          "setup_strings.2: setup_strings[2]"}},
    };
    for (const auto& c : cases) {
        const Set r = set(c.pairs, before);
        const std::string name = c.pairs[0];
        const bool refused = c.gets[0].find('=') == std::string::npos;
        EXPECT_EQ(r.ok, !refused) << name << ": " << (r.where.empty() ? "" : r.where[0]);
        if (refused) {
            EXPECT_EQ(std::memcmp(&r.area, &before, sizeof before), 0) << name;
            ASSERT_EQ(r.where.size(), c.gets.size()) << name << ": " << r.where[0];
            for (std::size_t i = 0; i < c.gets.size(); ++i)
                EXPECT_EQ(r.where[i].rfind(c.gets[i], 0), 0u) << name << ": " << r.where[i];
            continue;
        }
        for (const std::string& g : c.gets) {
            const std::size_t eq = g.find('=');
            EXPECT_EQ(get(r.area, g.substr(0, eq)), g.substr(eq + 1) + "\n") << name;
        }
    }
}

// An element set alone is checked alone: an odd file's other elements (an
// entry named past the last setup string, a count byte the dialogue never
// writes) do not stop it, and the recount does to them what the printer
// menu's end does.
TEST(SettingsKeys, AnElementIsSetWhateverTheFilesOtherElementsHold) {
    VariableArea odd = sample::default_settings();
    std::memcpy(odd.menu_entries[9], "Foo                 ", 21);
    odd.setup_strings[6].count = 200;
    const Set entry = set({"menu_entries.3=\"Draft\""}, odd);
    ASSERT_TRUE(entry.ok) << entry.where[0];
    VariableArea menu = odd;  // what the printer menu makes of it
    std::memcpy(menu.menu_entries[3], "Draft               ", 21);
    recompute_setup_count(menu);
    EXPECT_EQ(std::memcmp(&entry.area, &menu, sizeof menu), 0);
    EXPECT_EQ(get(entry.area, "menu_entries.9"), "\"Roll-Your-Own\"\n");
    // Nothing of the printer: nothing recounted.
    const Set attr = set({"help_screen_attr=1"}, odd);
    ASSERT_TRUE(attr.ok);
    EXPECT_EQ(get(attr.area, "menu_entries.9"), "\"Foo\"\n");
    EXPECT_EQ(attr.area.setup_strings[6].count, 200);
    // The entry named must read as given after the recount.
    const Set named = set({"menu_entries.9=\"Bar\""}, odd);
    EXPECT_FALSE(named.ok);
    ASSERT_EQ(named.where.size(), 1u);
    EXPECT_EQ(named.where[0].rfind("menu_entries.9: menu_entries[9] \"Bar\" would not be kept", 0),
              0u);
}

// The area in an executable's bytes, found and checked as a file's load
// finds it, up to the window a load reads.
TEST(SettingsKeys, TheAreaInAnExecutablesBytes) {
    // The rows at 19900 and 19901 are the two sides of the limit: an area of 507 bytes that ends
    // at 20407 is found, one that ends a byte later is not. The last row differs from the first in
    // its version alone.
    const struct {
        std::int32_t offset;
        std::size_t length;
        const char* version;
        AreaStatus status;
    } cases[] = {
        {6720, 20000, "1.10", AreaStatus::ok},
        {19900, 19900 + 507, "1.10", AreaStatus::ok},
        {19901, 19901 + 507, "1.10", AreaStatus::no_area},
        {6720, 20000, "1.00", AreaStatus::other_version},
    };
    for (const auto& c : cases) {
        sample::Options o = sample::default_options();
        o.offset = c.offset;
        o.length = c.length;
        o.version = c.version;
        const std::vector<std::uint8_t> bytes = sample::build(o);
        // Passes on no more than the window, as a load would, even when the built file is longer.
        const std::size_t len = bytes.size() < kExecutableWindow ? bytes.size() : kExecutableWindow;
        LoadedArea loaded{};
        EXPECT_EQ(loaded_from_bytes(bytes.data(), len, loaded), c.status) << c.offset;
        if (c.status == AreaStatus::ok) {
            EXPECT_EQ(loaded.marker_offset, c.offset);
            // show prints the offset as well as the settings, so the expected area needs this
            // row's offset and not loaded_with's default.
            EXPECT_EQ(show(loaded), show(loaded_with(sample::default_settings(), c.offset)));
        }
        // The area cut short at the end of the bytes is none.
        EXPECT_EQ(loaded_from_bytes(bytes.data(), static_cast<std::size_t>(c.offset) + 506, loaded),
                  AreaStatus::no_area);
    }
}

// show's JSON, read back, gives every byte when applied to other settings.
// Text that JSON does not allow is refused in JSON's words at its line,
// JSON that holds no settings in the settings' words, and what else is wrong
// by apply's rules at the value's line; nothing is applied then.
TEST(SettingsKeys, JsonIsReadByItsOwnGrammar) {
    VariableArea a = sample::default_settings();
    std::strcpy(a.help_file, "\x81\"X.TXT");
    a.setup_strings[1].codes[0] = '\\';
    a.hot_key = 0x2d00;  // Alt x
    VariableArea b = sample::default_settings();
    std::vector<Problem> problems;
    ASSERT_TRUE(apply_json(show_json(loaded_with(a)), b, problems)) << problems[0].message;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    const struct {
        std::string json;
        int line;             // of the problem
        const char* message;  // its start; nullptr: taken
    } cases[] = {
        // Taken: JSON's escapes, a raw DEL (the PC's 127), a byte order mark,
        // JSON's four blanks, -0.
        {"{\"printer_name\": \"\\u00FC\\/\\\"\\\\x\"}", 0, nullptr},
        {"\xEF\xBB\xBF \t\r\n{\"printer_name\" :\"a\x7f\"}\r\n", 0, nullptr},
        {"{\"help_screen_attr\": -0}", 0, nullptr},
        {"{}", 0, nullptr},
        // Not JSON.
        {"", 1, "not JSON: the text holds no value"},
        {" \n ", 2, "not JSON: the text holds no value"},
        {"{\"a\": 1}\n{", 2, "not JSON: text after the value"},
        {"{", 1, "not JSON: the object does not end"},
        {"{\"a\": [1", 1, "not JSON: the array does not end"},
        {"{\"a\": \"x", 1, "not JSON: a string that does not end"},
        {"{\n\"hot_key\": 'F2'}", 2, "not JSON: expected a value, saw '\\''"},
        {"{\"a\": 1 # c\n}", 1, "not JSON: expected ',' or '}', saw '#'"},
        {"{\"a\": \"\"\"\n\"}", 1, "not JSON: expected ',' or '}', saw '\"'"},
        {"{\"a\": \"x\n\"}", 1, "not JSON: a line end inside a string; write \\n"},
        {"{\"printer_name\":\"a\tb\"}", 1, "not JSON: a TAB inside a string; write \\t"},
        {"{\"a\tb\":1}", 1, "not JSON: a TAB inside a string; write \\t"},
        {"{\"a\": \"\x1b\"}", 1,
         "not JSON: a control character (\\027) inside a string; write \\u001B"},
        {"{\"printer_name\":\"\\U00000041\"}", 1, "not JSON: \\U is no escape; JSON's are"},
        {"{\"printer_name\":\"\\u00g1\"}", 1, "not JSON: \\u takes four hexadecimal digits"},
        {"{\"printer_name\":\"\xff\"}", 1, "not JSON: a byte that is not UTF-8 (\\255)"},
        {"{\"printer_name\":\"\xed\xa0\x80\"}", 1, "not JSON: a byte that is not UTF-8 (\\237)"},
        {"{\"a\": [1}", 1, "not JSON: expected ',' or ']', saw '}'"},
        {"{\"a\".\"b\": 1}", 1, "not JSON: expected ':' after the key, saw '.'"},
        {"{hot_key:1}", 1, "not JSON: expected a key in quotes or '}', saw 'hot_key'"},
        {"{null:1}", 1, "not JSON: expected a key in quotes or '}', saw 'null'"},
        {"{\"hot_key\": \xc3\xa9}", 1, "not JSON: expected a value, saw '\xc3\xa9'"},
        {"{\"a\": 0x1F}", 1, "not JSON: expected a value, saw '0x1F'"},
        {"{\"a\": 01}", 1, "not JSON: expected a value, saw '01'"},
        {"{\"a\": 1.}", 1, "not JSON: expected a value, saw '1.'"},
        {"{\"a\": inf}", 1, "not JSON: expected a value, saw 'inf'"},
        {"{\"a\": [-]}", 1, "not JSON: expected a value or ']', saw '-'"},
        {"{\"a\": 1979-05-27}", 1, "not JSON: expected a value, saw '1979-05-27'"},
        {"{\"hot_key\": \"F9\",}", 1, "not JSON: expected a key in quotes, saw '}'"},
        {"{,\"hot_key\": \"F9\"}", 1, "not JSON: expected a key in quotes or '}', saw ','"},
        {"{\"menu_entries\": [\"a\",]}", 1, "not JSON: expected a value, saw ']'"},
        {"{\"hot_key\"::\"F9\"}", 1, "not JSON: expected a value, saw ':'"},
        {"{\"hot_key\": \"F9\": \"F1\"}", 1, "not JSON: expected ',' or '}', saw ':'"},
        // JSON, but no settings, or no character: in the settings' words.
        {"[]", 1, "the text is an array, not an object of settings"},
        {"\n1", 2, "the text is a number, not an object of settings"},
        {"null", 1, "the text is null, not an object of settings"},
        {"\"x\"", 1, "the text is a string, not an object of settings"},
        {"{\"printer_name\":\"\\uD83D\"}", 1,
         "not a character: \\uD83D is half of a surrogate pair"},
        {"{\"printer_name\":\"\\uD83D\\u0041\"}", 1, "not a character: \\uD83D"},
        {"{\"printer_name\":\"\\uDE00\"}", 1, "not a character: \\uDE00"},
        {"{\"a\": [[[[[[[[1]]]]]]]]}", 1, "values nested more than 7 deep"},
        {"{\"a\": [{\"b\": [[[[[[1]]]]]]}]}", 1, "values nested more than 7 deep"},
        // By apply's rules.
        {"{\"printer_name\": \"\\uD83D\\uDE00\"}", 1,
         "printer_name holds \"\xf0\x9f\x98\x80\", which the PC character set lacks"},
        {"{\"printer_name\": \"\\u0000\"}", 1, "printer_name cannot hold a NUL"},
        {"{\"help_screen_attr\": [[[[[[[1]]]]]]]}", 1, "help_screen_attr must be an integer"},
        {"{\"help_file\": \"A.TXT\",\n \"help_file\": \"B.TXT\"}", 2,
         "key \"help_file\" is given twice"},
        {"{\"hot_key\": \"F9\",\n \"hot\\u005fkey\": \"F1\"}", 2,
         "key \"hot\\u005fkey\" is given twice"},
        {"{\n\n\"help_file\": null}", 3, "help_file must be a string"},
        {"{\"help_screen_attr\": -1.5e3}", 1, "help_screen_attr must be an integer"},
        {"{\"help_screen_attr\": 1e400}", 1, "help_screen_attr must be an integer"},
        {"{\"help_screen_attr\": 123456789012345678901}", 1, "help_screen_attr must be"},
        {"{\"help_screen_attr\": true}", 1, "help_screen_attr must be an integer"},
        {"{\"help_file\": \"A.TXT\",\n \"hot_key\"\n:\n \"Alt 1\"}", 4, "hot_key \"Alt 1\""},
        {"{\"menu_entries\": [\"a\",\n\"b\"],\n \"x\": {\"y\":\n 1}}", 1,
         "menu_entries must be an array of 10 strings"},
    };
    for (const auto& c : cases) {
        VariableArea d = sample::default_settings();
        problems.clear();
        const bool taken = apply_json(c.json, d, problems);
        EXPECT_EQ(taken, c.message == nullptr)
            << c.json << ": " << (problems.empty() ? "" : problems[0].message);
        if (taken) continue;
        const VariableArea untouched = sample::default_settings();
        EXPECT_EQ(std::memcmp(&d, &untouched, sizeof d), 0) << c.json;
        ASSERT_FALSE(problems.empty()) << c.json;
        EXPECT_EQ(problems[0].message.rfind(c.message, 0), 0u)
            << c.json << ": " << problems[0].message;
        EXPECT_EQ(problems[0].line, c.line) << c.json << ": " << problems[0].message;
    }
    // What a raw DEL and the escapes give, as get reads it.
    VariableArea d = sample::default_settings();
    problems.clear();
    ASSERT_TRUE(apply_json("{\"printer_name\": \"\\u00fc\\/\\\"\\\\\x7f\"}", d, problems));
    EXPECT_EQ(get(d, "printer_name"), "\"\xc3\xbc/\\\"\\\\\xe2\x8c\x82\"\n");
}

}  // namespace
}  // namespace vz::settings
