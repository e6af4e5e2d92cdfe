// vadeziro-settings as a user runs it: show, edit, apply; bad settings and
// bad usage; and the same change made through the dialogue and through a
// settings file, compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

ProgramRun settings(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{settings_program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

TEST(SettingsProgram, ShowEditApply) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);

    const ProgramRun shown = settings({"show", file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(shown.err.empty());
    // Its own output back: no change, nothing written.
    const ProgramRun same = settings({"apply", file, "-"}, shown.out);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, file + ": no change\n");
    EXPECT_EQ(read_bytes(file), original);

    std::string edited = shown.out;
    edited.replace(edited.find("hot_key = \"Alt v\""), 17, "hot_key = \"Ctrl F5\"");
    write_text(dir.file("vv.toml"), edited);
    const ProgramRun applied = settings({"apply", file, dir.file("vv.toml")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, file + ": hot_key: \"Alt v\" -> \"Ctrl F5\"\n");
    std::vector<std::uint8_t> expected = original;
    expected[6720 + 43] = 0x62;
    EXPECT_EQ(read_bytes(file), expected);
}

TEST(SettingsProgram, ProblemsAndUsageErrorsWriteNothing) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    write_text(dir.file("bad.toml"), "help_screen_attr = 1\n\nhot_key = \"Alt 1\"\nx = 2\n");
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"apply", file, dir.file("bad.toml")},
         "",
         1,
         dir.file("bad.toml") + ":3: hot_key \"Alt 1\" is not a hot key"},
        {{"apply", file}, "help_file = \"A\"\nx = 1\n", 1, "<stdin>:2: unknown key \"x\""},
        {{"apply", file, dir.file("missing.toml")}, "", 1, "vadeziro-settings: "},
        {{"apply", dir.file("missing.exe")},
         "",
         1,
         "vadeziro-settings: " + dir.file("missing.exe") + ": No such file or directory\n"},
        {{"show", dir.path()},
         "",
         1,
         "vadeziro-settings: " + dir.path() + ": not a regular file\n"},
        {{"show", dir.file("bad.toml")},
         "",
         1,
         "vadeziro-settings: " + dir.file("bad.toml") + ": no variable area\n"},
        {{}, "", 2, "A subcommand is required"},
        {{"show"}, "", 2, "FILE is required"},
        {{"show", file, "extra"}, "", 2, ""},
        {{"--bogus"}, "", 2, ""},
    };
    for (const auto& c : cases) {
        const ProgramRun r = settings(c.args, c.input);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << name;
        EXPECT_EQ(read_bytes(file), original) << name;
    }
    const ProgramRun help = settings({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vadeziro-settings"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(settings({"--version"}).out, "vadeziro-settings 1.10\n");
}

// A file-size limit below the area's end: the write fails, the old bytes go
// back, and the message says why.
TEST(SettingsProgram, AFileSizeLimitWritesNothing) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    const ProgramRun r =
        run_program({"/usr/bin/prlimit", "--fsize=7000", settings_program_path(), "apply", file},
                    "help_screen_attr = 1\nhot_key = \"F2\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vadeziro-settings: " + file + ": File too large; nothing written\n");
    EXPECT_EQ(read_bytes(file), original);
}

// The same change through the dialogue and through a settings file gives
// the same file, byte for byte.
TEST(SettingsProgram, ASettingsFileDoesWhatTheDialogueDoes) {
    const struct {
        const char* name;
        std::vector<std::string> lines;  // typed at the dialogue's line prompts
        std::string hot_key;             // bytes typed at the hot-key prompt, if visited
        std::string toml;
    } cases[] = {
        {"colours, names, printer and hot key",
         {"",     "NEW.COM", "", "1", "30", "",      "", "",
          "",     "",        "", "",  "2",  "Laser", "", "\\027E\\027G",
          "Bold", "",        "", "",  "",   "",      "", "",
          "",     "",        "", "",  "",   "",      "", "",
          "",     "",        "3"},
         "\x1b[18~",
         "help_screen_attr = 30\nshell_program = \"NEW.COM\"\nhelp_file = \"VVHELP.TXT\"\n"
         "printer_name = \"Laser\"\nhot_key = \"F7\"\n"
         "menu_entries = [\"Reset printer\", \"Bold\", \"Elite 12 cpi\", \"Emphasized\",\n"
         "  \"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\", \"Roll-Your-Own\",\n"
         "  \"Roll-Your-Own\", \"Roll-Your-Own\"]\n"
         "setup_strings = ['\\027E\\027G', '\\015', '\\027M', '\\027E', '', '', '', '', '', '']\n"},
        {"entries cleared from 2 on",
         {"", "", "", "2", "", "", "", "", "", "X", "", "", "",
          "", "", "", "",  "", "", "", "", "", "",  "", ""},
         "",
         "setup_strings = ['\\027@', '\\015', '', '', '', '', '', '', '', '']\n"},
    };
    for (const auto& c : cases) {
        Session s;
        ASSERT_TRUE(s.term().wait_for(kFilePrompt)) << c.name;
        for (const std::string& line : c.lines) {
            s.type_line(line);
            s.term().settle(30);
        }
        if (!c.hot_key.empty()) {
            ASSERT_TRUE(s.wait_output("New Hot Key: [")) << c.name;
            s.term().send(c.hot_key);
        }
        ASSERT_TRUE(s.wait_output(kMenuPrompt, c.hot_key.empty() ? 2 : 4)) << c.name;
        s.type_line("S");
        ASSERT_EQ(exit_code(s.term().wait_exit()), 0) << c.name << "\n" << s.term().screen();
        ASSERT_NE(s.file_bytes(), s.original()) << c.name;

        const std::string copy = s.dir().file("COPY.EXE");
        sample::write_file(copy, s.original());
        const ProgramRun r = settings({"apply", copy}, c.toml);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(read_bytes(copy), s.file_bytes()) << c.name << "\n" << r.out;
    }
}

}  // namespace
}  // namespace vz::test
