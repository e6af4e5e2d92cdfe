// get and set one key at a time, against what show prints; an executable's
// bytes; JSON read back as the TOML it stands for.
#include "settings/settings_keys.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
    // A code without a name: show prints "Unknown" and a comment after it, so this value is
    // followed by a space and not by the line's end.
    a.hot_key = 0x1234;
    std::strcpy(a.help_file, "\x81\"X.TXT");
    a.setup_strings[1].codes[0] = '\\';
    const std::string shown = show(loaded_with(a));
    std::size_t keys = 0;
    for (const Field& f : fields(a)) {
        const std::string key = f.key;
        // The newline before the key and the " = " after it pin the match to the start of a line
        // and to the whole key, so the name inside a comment or a longer key is not taken for it.
        const std::size_t at = shown.find("\n" + key + " = ");
        ASSERT_NE(at, std::string::npos) << key;
        if (!f.array) {
            const std::string value = get(a, key);
            // The value starts after the newline, the key and the three characters of " = ": for
            // hot_key, 7 characters long, at at + 11. The length leaves out the newline that get
            // adds.
            const std::string line = shown.substr(at + key.size() + 4, value.size() - 1);
            EXPECT_EQ(line, value.substr(0, value.size() - 1)) << key;
            // The comparison above covers only as many characters as get returned, so "5" would
            // match a shown "59"; the character right after the value rules that out.
            const char after = shown[at + key.size() + 3 + value.size()];
            EXPECT_TRUE(after == '\n' || after == ' ') << key;  // the line ends, or its comment
            ++keys;
            continue;
        }
        std::string whole = "[";
        // The first element stands on the line after the opening bracket. The search starts at at
        // + 1 because at is itself a newline, the one before the key.
        std::size_t line = shown.find('\n', at + 1) + 1;
        for (std::size_t i = 0; i < 10; ++i, line = shown.find('\n', line) + 1) {
            const std::string element = get(a, key + "." + std::to_string(i));
            // Four spaces, the element without its newline, and a comma, which makes up for the
            // newline in the count: "Elite 12 cpi" in quotes is 15 characters with its newline,
            // and 19 are compared. The tenth element has its comma too.
            EXPECT_EQ(shown.compare(line, 4 + element.size(),
                                    "    " + element.substr(0, element.size() - 1) + ","),
                      0)
                << key << "." << i << ": " << shown.substr(line, 40);
            // Gathers the elements on one line, parted by a comma and a space, the form in which
            // get prints a whole array.
            whole += (i > 0 ? ", " : "") + element.substr(0, element.size() - 1);
            ++keys;
        }
        EXPECT_EQ(get(a, key), whole + "]\n");
    }
    // Eight attributes, four other single values and two arrays of ten. Without this count, a key
    // left out by fields() would go unnoticed, as the loop only visits what fields() returns.
    EXPECT_EQ(keys, 8u + 4u + 20u);
    EXPECT_EQ(get(a, "help_file", true), "\xc3\xbc\"X.TXT\n");
    EXPECT_EQ(get(a, "hot_key", true), "Unknown\n");
    // Even the plain text of a setup string keeps the \ddd form, here for the backslash put in
    // above.
    EXPECT_EQ(get(a, "setup_strings.1", true), "\\092\n");
    // A whole array in plain text is one element to a line: 14 characters for "Reset printer" and
    // 17 for "Condensed 17 cpi", newlines included, make the 31.
    EXPECT_EQ(get(a, "menu_entries", true).substr(0, 31), "Reset printer\nCondensed 17 cpi\n");
    std::string out, problem;
    // Names are matched by case, an index runs from 0 to 9 in plain digits and only arrays take
    // one. setup_count is unknown here, though set has a message of its own for it.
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
    SetText text;
    std::string problem;
    // A refusal by set_text comes before there is any text to apply, so it is a single message
    // without the "key: " that apply's problems get below.
    if (!set_text(before, pairs, text, problem)) {
        r.where.push_back(problem);
        return r;
    }
    std::vector<Problem> problems;
    r.ok = apply(text.text, r.area, problems);
    for (const Problem& p : problems)
        r.where.push_back(text.line_keys.at(static_cast<std::size_t>(p.line) - 1) + ": " +
                          p.message);
    return r;
}

// Each pair sets its key and nothing else, by apply's rules; the pairs of
// a refusal set nothing, and each problem names the key it comes from.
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
        // Refusals: by set's own reading, by the parser and by apply's rules.
        {{"x=1"}, {"unknown key \"x\""}},
        {{"menu_entries.10=\"a\""}, {"unknown key \"menu_entries.10\""}},
        {{"help_file=\"A\"", "hot_key.0=1"}, {"unknown key \"hot_key.0\""}},
        {{"menu_entries.2=\"a\"", "menu_entries.2=\"b\""}, {"menu_entries.2 is given twice"}},
        {{"hot_key=\"F2\"\nhelp_file=\"X\""}, {"hot_key: a value is one line"}},
        {{"setup_count=3"}, {"setup_count: setup_count cannot be set"}},
        {{"hot_key=F2"}, {"hot_key: Error while parsing"}},
        {{"hot_key=\"F2\"", "hot_key=\"F3\""}, {"hot_key: "}},
        {{"help_screen_attr=1", "hot_key=\"Alt 1\""},
         {"hot_key: hot_key \"Alt 1\" is not a hot key"}},
        {{"help_screen_attr=256"},
         {"help_screen_attr: help_screen_attr must be an integer from 0"}},
        {{"setup_strings=['\\027E']"},
         {"setup_strings: setup_strings must be an array of 10 strings"}},
        {{"setup_strings.0=''"}, {"setup_strings.0: setup_strings[0] cannot be emptied"}},
        {{"menu_entries.9=\"X\""}, {"menu_entries.9: menu_entries[9] \"X\" would not be kept"}},
        {{"menu_entries.5=\"a\", \"b\""}, {": menu_entries must be an array of 10 strings"}},
        {{"menu_entries.5=\"a\"] #"}, {""}},
        {{"shell_program=\"TOO-LONG-NAME.COM\"", "setup_strings.2='\\999'"},
         {"shell_program: shell_program: the dialogue cannot store",
          "setup_strings.2: setup_strings[2]"}},
    };
    for (const auto& c : cases) {
        const Set r = set(c.pairs, before);
        const std::string name = c.pairs[0];
        // The first expected text decides the kind of row: with a '=' it is KEY=VALUE and the
        // pairs must be taken, without one it starts a problem. The start given for a refusal must
        // therefore stop before any '=' in the message.
        const bool refused = c.gets[0].find('=') == std::string::npos;
        EXPECT_EQ(r.ok, !refused) << name << ": " << (r.where.empty() ? "" : r.where[0]);
        if (refused) {
            EXPECT_EQ(std::memcmp(&r.area, &before, sizeof before), 0) << name;
            // The number of problems must match exactly, and the test stops here if it does not,
            // which keeps the index into r.where below within bounds. An expected "" accepts any
            // message.
            ASSERT_EQ(r.where.size(), c.gets.size()) << name << ": " << r.where[0];
            for (std::size_t i = 0; i < c.gets.size(); ++i)
                EXPECT_EQ(r.where[i].rfind(c.gets[i], 0), 0u) << name << ": " << r.where[i];
            continue;
        }
        for (const std::string& g : c.gets) {
            // Only the first '=' parts key from value. The value is in get's spelling, not the one
            // given: 0x1f is expected back as 31. A row may also name keys it did not set, to show
            // that they kept their values.
            const std::size_t eq = g.find('=');
            EXPECT_EQ(get(r.area, g.substr(0, eq)), g.substr(eq + 1) + "\n") << name;
        }
    }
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

// show's JSON, read back, is show's TOML: applied to other settings it
// gives every byte; text that JSON does not allow is refused at its line.
TEST(SettingsKeys, JsonReadsBackAsTheToml) {
    VariableArea a = sample::default_settings();
    std::strcpy(a.help_file, "\x81\"X.TXT");
    a.setup_strings[1].codes[0] = '\\';
    a.hot_key = 0x2d00;  // Alt x
    std::string toml;
    // One entry for each line of the TOML: the line of the JSON that it came from.
    std::vector<int> lines;
    Problem problem;
    ASSERT_TRUE(json_as_toml(show_json(loaded_with(a)), toml, lines, problem)) << problem.message;
    // Starts without the three changes made to a, so the bytes can only become equal if the text
    // carries them over.
    VariableArea b = sample::default_settings();
    std::vector<Problem> problems;
    ASSERT_TRUE(apply(toml, b, problems)) << problems[0].message << "\n" << toml;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << toml;

    // Rows with a message are refused by json_as_toml itself. Those with nullptr are proper JSON
    // that must be turned into TOML, and it is apply that refuses the settings in them.
    const struct {
        const char* json;
        int line;             // of the problem, in the JSON
        const char* message;  // its start; nullptr: apply's problem
    } cases[] = {
        {"", 1, "not JSON: the object does not end"},
        {"[1]", 1, "not JSON: the text is no object"},
        {"{\"a\": 1}\n{", 2, "not JSON: text after the object"},
        {"{\n\"hot_key\": 'F2'}", 2, "not JSON: ''' outside a string"},
        {"{\"a\": 1 # c\n}", 1, "not JSON: '#' outside a string"},
        {"{\"a\": \"\"\"\n\"}", 1, "not JSON: two strings in a row"},
        {"{\"a\": \"x\n\"}", 1, "not JSON: a line end inside a string"},
        {"{\"a\": [1}", 1, "not JSON: a bracket that does not match"},
        {"{\n\n\"help_file\": null}", 3, "null: TOML has no such value"},
        {"{\"a\".\"b\": 1}", 1, "not JSON: '.' outside a string"},
        {"{\"a\": 0x1F}", 1, "not JSON: \"0x1F\" outside a string"},
        {"{\"a\": 01}", 1, "not JSON: \"01\" outside a string"},
        {"{\"a\": inf}", 1, "not JSON: \"inf\" outside a string"},
        {"{\"a\": 1979-05-27}", 1, "not JSON: \"1979-05-27\" outside a string"},
        {"{\"hot_key\": \"F9\",}", 1, "not JSON: expected a key in quotes, saw '}'"},
        {"{\"hot_key\": \"F9\",,}", 1, "not JSON: expected a key in quotes, saw ','"},
        {"{,\"hot_key\": \"F9\"}", 1, "not JSON: expected a key in quotes or '}', saw ','"},
        {"{\"menu_entries\": [\"a\",]}", 1, "not JSON: expected a value, saw ']'"},
        {"{\"menu_entries\": [,\"a\"]}", 1, "not JSON: expected a value or ']', saw ','"},
        {"{\"hot_key\",\"F9\"}", 1, "not JSON: expected ':' after the key, saw ','"},
        {"{\"hot_key\" 1}", 1, "not JSON: expected ':' after the key, saw '1'"},
        {"{\"hot_key\"::\"F9\"}", 1, "not JSON: expected a value, saw ':'"},
        {"{\"hot_key\": \"F9\": \"F1\"}", 1, "not JSON: expected ',' or '}', saw ':'"},
        {"{\"a\": [1 2]}", 1, "not JSON: expected ',' or ']', saw '2'"},
        {"{\"help_file\": \"A.TXT\",\n \"help_file\": \"B.TXT\"}", 2, nullptr},
        {"{\"help_screen_attr\": -1.5e3}", 1, nullptr},
        {"{\"help_screen_attr\": true}", 1, nullptr},
        {"{\"help_file\": \"A.TXT\",\n \"hot_key\"\n:\n \"Alt 1\"}", 2, nullptr},
        {"{\"menu_entries\": [\"a\",\n\"b\"],\n \"x\": {\"y\":\n 1}}", 3, nullptr},
    };
    for (const auto& c : cases) {
        const bool read = json_as_toml(c.json, toml, lines, problem);
        EXPECT_EQ(read, c.message == nullptr) << c.json;
        if (read) {
            VariableArea d = sample::default_settings();
            problems.clear();
            // Stops the test if apply takes the text, since there would then be no problem for
            // back() to return.
            ASSERT_FALSE(apply(toml, d, problems)) << c.json;
            problem = problems.back();
            problem.line = lines.at(static_cast<std::size_t>(problem.line) - 1);
        } else {
            EXPECT_EQ(problem.message.rfind(c.message, 0), 0u) << c.json << ": " << problem.message;
        }
        EXPECT_EQ(problem.line, c.line) << c.json << ": " << problem.message;
    }

    // A key given twice is named as the JSON spells it.
    ASSERT_TRUE(json_as_toml("{\"hot_key\": \"F9\", \"hot_key\": \"F1\"}", toml, lines, problem));
    VariableArea d = sample::default_settings();
    problems.clear();
    ASSERT_FALSE(apply(toml, d, problems));
    // Looks for the quoted key anywhere in the message, since only the key's spelling matters here
    // and not the words around it.
    EXPECT_NE(problems.back().message.find("'hot_key'"), std::string::npos)
        << problems.back().message;
}

}  // namespace
}  // namespace vz::settings
