// vadeziro-settings as a user runs it: show, edit, apply; bad settings and
// bad usage; and the same change made through the dialogue and through a
// settings file, compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before a program started by the next statement opens it. An existing file is emptied
// first. Nothing is returned, so a failed write shows up in the checks that use the file.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Callers give the arguments without the program's name, which is put in front here as argv[0];
// the input becomes the program's standard input and is empty by default. Tests that need a
// working directory, a resource limit or a shell redirection build the whole argument list
// themselves and call run_program directly.
ProgramRun settings(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{settings_program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

// The steps build on each other: the text that show prints is first fed back unchanged, then
// edited in one place and applied from a file. The first apply has to leave the bytes alone, since
// the expected result of the second is worked out from the original image.
TEST(SettingsProgram, ShowEditApply) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);

    const ProgramRun shown = settings({"show", file});
    // This stops the test on failure because shown.out is the input of both later steps; without
    // it the edit below would search a text that has no hot_key line.
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(shown.err.empty());
    // Its own output back: no change, nothing written.
    const ProgramRun same = settings({"apply", file, "-"}, shown.out);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, file + ": no change\n");
    EXPECT_EQ(read_bytes(file), original);

    std::string edited = shown.out;
    // The 17 is the length of the old text: hot_key is 7 characters, the equals sign with its two
    // spaces 3, and "Alt v" with its quotes 7. If show stopped printing this exact text, find
    // would give npos and replace would throw, which fails the test.
    edited.replace(edited.find("hot_key = \"Alt v\""), 17, "hot_key = \"Ctrl F5\"");
    write_text(dir.file("vv.toml"), edited);
    const ProgramRun applied = settings({"apply", file, dir.file("vv.toml")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, file + ": hot_key: \"Alt v\" -> \"Ctrl F5\"\n");
    std::vector<std::uint8_t> expected = original;
    // The sample's variable area starts at offset 6720 and the hot key is byte 43 of it, so the
    // change lands at 6763. 0x62 is the PC's extended key code for Ctrl F5: Ctrl F1 is 0x5E and
    // the function keys follow in order. The comparison then shows that no other byte of the file
    // moved.
    expected[6720 + 43] = 0x62;
    EXPECT_EQ(read_bytes(file), expected);
}

// All the rows share one executable and none may change it, so the bytes are compared after each
// run and a row that wrote something is named at once. Status 1 stands for a problem with a file
// or a setting, and status 2 for a command line that is refused.
TEST(SettingsProgram, ProblemsAndUsageErrorsWriteNothing) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    write_text(dir.file("bad.toml"), "help_screen_attr = 1\n\nhot_key = \"Alt 1\"\nx = 2\n");
    const struct {
        // These are the arguments after the program's name. An empty list is a row of its own, the
        // call without a command.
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
        {{},
         "",
         2,
         "vadeziro-settings: a command is required: show, get, set, apply or preview; see --help\n"},
        {{"frob"}, "", 2, "vadeziro-settings: 'frob' is not a command; see --help\n"},
        {{"SHOW", file}, "", 2, "vadeziro-settings: 'SHOW' is not a command; see --help\n"},
        {{"-V"}, "", 2, "vadeziro-settings: unknown option '-V'; see --help\n"},
        {{"--bogus"}, "", 2, "vadeziro-settings: unknown option '--bogus'; see --help\n"},
        {{"show"}, "", 2, "vadeziro-settings: show: FILE is missing; see --help\n"},
        {{"apply", "--dry-run"}, "", 2, "vadeziro-settings: apply: FILE is missing; see --help\n"},
        {{"show", file, "extra"},
         "",
         2,
         "vadeziro-settings: unexpected argument 'extra'; see --help\n"},
        {{"show", "--color=sometimes", file},
         "",
         2,
         "vadeziro-settings: --color takes auto, always or never; see --help\n"},
        {{"apply", "--color=always", file},
         "",
         2,
         "vadeziro-settings: option --color does not apply to apply; see --help\n"},
        {{"--dry-run", "show", file},
         "",
         2,
         "vadeziro-settings: option --dry-run does not apply to show; see --help\n"},
        {{"get", "-n", file, "hot_key"},
         "",
         2,
         "vadeziro-settings: option -n does not apply to get; see --help\n"},
        {{"set", file, "hot_key"},
         "",
         2,
         "vadeziro-settings: set: 'hot_key' is not KEY=VALUE; see --help\n"},
        {{"set", "-", "hot_key=\"F2\""},
         "",
         2,
         "vadeziro-settings: set: FILE cannot be - (standard input): it is written; see --help\n"},
        {{"get", file}, "", 2, "vadeziro-settings: get: KEY is missing; see --help\n"},
        {{"show", "--format=yaml", file},
         "",
         2,
         "vadeziro-settings: --format takes toml or json; see --help\n"},
        {{"get", file, "hot_key.1"},
         "",
         1,
         "vadeziro-settings: " + file + ": unknown key \"hot_key.1\""},
        {{"show", "--", "--color"},
         "",
         1,
         "vadeziro-settings: --color: No such file or directory\n"},
        {{"apply", "--dry-run=false", file},
         "help_screen_attr = 1\n",
         2,
         "vadeziro-settings: option --dry-run takes no value; see --help\n"},
        {{"apply", file, "--dry-run=0"},
         "help_screen_attr = 1\n",
         2,
         "vadeziro-settings: option --dry-run takes no value; see --help\n"},
        // An empty value, braces or "true" are values too.
        {{"apply", "--dry-run=", file},
         "help_screen_attr = 1\n",
         2,
         "vadeziro-settings: option --dry-run takes no value; see --help\n"},
        {{"apply", file, "--dry-run={}"},
         "help_screen_attr = 1\n",
         2,
         "vadeziro-settings: option --dry-run takes no value; see --help\n"},
        {{"apply", "--dry-run=true", file},
         "help_screen_attr = 1\n",
         2,
         "vadeziro-settings: option --dry-run takes no value; see --help\n"},
        {{"--help="}, "", 2, "vadeziro-settings: option --help takes no value; see --help\n"},
        {{"show", "--color=", file},
         "",
         2,
         "vadeziro-settings: --color takes auto, always or never; see --help\n"},
        // Whatever starts with "-" before "--" is an option, as typed, and
        // "--" before the command ends the options for the whole line.
        {{"show", "-5"}, "", 2, "vadeziro-settings: unknown option '-5'; see --help\n"},
        {{"show", "---x"}, "", 2, "vadeziro-settings: unknown option '---x'; see --help\n"},
        {{"show", "-hh"}, "", 2, "vadeziro-settings: unknown option '-hh'; see --help\n"},
        {{"show", "++", "--dry-run"},
         "",
         2,
         "vadeziro-settings: option --dry-run does not apply to show; see --help\n"},
        {{"--", "show", "--color"},
         "",
         1,
         "vadeziro-settings: --color: No such file or directory\n"},
        {{"--help=1"}, "", 2, "vadeziro-settings: option --help takes no value; see --help\n"},
        {{"show", "--help=no"},
         "",
         2,
         "vadeziro-settings: option --help takes no value; see --help\n"},
        {{"--version=2"},
         "",
         2,
         "vadeziro-settings: option --version takes no value; see --help\n"},
        {{"apply", file, "-", "--", "-"},
         "",
         2,
         "vadeziro-settings: unexpected argument '-'; see --help\n"},
        {{"show", ""}, "", 2, "vadeziro-settings: show: FILE is an empty name; see --help\n"},
        {{"apply", "", "-"},
         "",
         2,
         "vadeziro-settings: apply: FILE is an empty name; see --help\n"},
        {{"apply", file, ""},
         "",
         2,
         "vadeziro-settings: apply: SETTINGS is an empty name; see --help\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = settings(c.args, c.input);
        // The row without arguments has no first element, so it needs a label of its own;
        // c.args[0] on an empty vector would be undefined.
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
        // A usage error is compared as a whole, which proves that it is one line and nothing
        // follows it. For status 1 the expected text is a prefix, because some rows go on with
        // further detail or a second problem. If the real message is shorter than the prefix,
        // compare gives a value other than 0 and the row fails.
        if (c.status == 2)
            EXPECT_EQ(r.err, c.err) << name;  // one line
        else
            EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << name << ": " << r.err;
        // Standard output stays empty on failure, so a script that captures it never takes an
        // error message for a result.
        EXPECT_TRUE(r.out.empty()) << name;
        EXPECT_EQ(read_bytes(file), original) << name;
    }
    const ProgramRun help = settings({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vadeziro-settings show [--color=WHEN] [--format=FORMAT] FILE\n"
                            "       vadeziro-settings get [--raw] FILE KEY...\n"),
              std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_NE(help.out.find("man vadeziro-settings"), std::string::npos);
    // The option also works after a command, even where FILE is missing: help wins over the usage
    // error that plain show gives in the table above.
    EXPECT_EQ(settings({"show", "--help"}).out, help.out);
    // GNU's form: the name and version, then the copyright and the licence.
    const ProgramRun version = settings({"--version"});
    // Calling rfind with position 0 tests for a prefix: it can match at the very start or not at
    // all. The text stops after the year, so the holder's name isn't checked.
    EXPECT_EQ(version.out.rfind("vadeziro-settings (VADEZIRO) 1.10\nCopyright (c) 2026 ", 0), 0u);
    EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", "--version"}, {"apply", file, "--version"}})
        EXPECT_EQ(settings(args).out, version.out) << args[0];
}

// Options as typed, before or after the names, the last of a repeated one
// counting; "--" ends them. A missing file is told before standard input is
// read (here a directory, which cannot be read).
TEST(SettingsProgram, TheCommandLineReadsAsTyped) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    ::setenv("TERM", "xterm", 1);
    // Three rows expect this same report, so the place of the option, its short form, its
    // repetition and an explicit "-" for standard input are shown to make no difference.
    const std::string dry = file + ": hot_key: \"Alt v\" -> \"F2\"\n";
    const struct {
        std::vector<std::string> args;
        // This is compared for the show rows and out for the apply rows; the field that does not
        // belong to a row's command is filled in but not looked at.
        bool colored;     // show: the comments in colour
        std::string out;  // apply: its report
    } cases[] = {
        {{"show", "--color=always", "--color=never", file}, false, ""},
        {{"show", "--color=never", file, "--color"}, true, ""},
        {{"--", "show", file}, false, ""},
        {{"show", file, "--color=always"}, true, ""},
        {{"--color", "show", file}, true, ""},
        {{"-n", "apply", file}, false, dry},
        {{"apply", file, "--dry-run"}, false, dry},
        {{"apply", "--dry-run", "--dry-run", "--", file, "-"}, false, dry},
    };
    for (const auto& c : cases) {
        // The same input goes to all rows. The apply rows read their settings from it, while the
        // show rows name a file and have no use for it.
        const ProgramRun r = settings(c.args, "hot_key = \"F2\"\n");
        EXPECT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
        // The command is searched for in the whole list because options or "--" may stand before
        // it, so args[0] is not reliably the command. Each row has at least two arguments, which
        // is what allows args[1] as the label.
        if (std::find(c.args.begin(), c.args.end(), "apply") != c.args.end())
            EXPECT_EQ(r.out, c.out) << c.args[1];
        else
            EXPECT_EQ(r.out.find("\x1b[") != std::string::npos, c.colored) << c.args[1];
    }
    EXPECT_EQ(read_bytes(file), original);
    // With sh -c, the first word after the script becomes $0 and the rest become $@, so exec
    // replaces the shell with the settings program and its arguments. The "</" opens the root
    // directory as standard input, and reading a directory fails. Had the program read its
    // settings first, the message would be about standard input and not about typo.exe.
    const ProgramRun missing = run_program(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" </", settings_program_path(), "apply", "typo.exe"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vadeziro-settings: typo.exe: No such file or directory\n");
}

// Output that cannot be written is a failure, said on standard error; after
// a save, the message says that the file was saved.
TEST(SettingsProgram, OutputThatCannotBeWrittenFails) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    const struct {
        std::vector<std::string> args;
        std::string input;
        // The whole of standard error is compared. After a real save the message has to add that
        // the file was saved, because status 1 alone would suggest that nothing happened.
        std::string err;
    } cases[] = {
        {{"--help"}, "", "vadeziro-settings: standard output: No space left on device\n"},
        {{"--version"}, "", "vadeziro-settings: standard output: No space left on device\n"},
        {{"show", file}, "", "vadeziro-settings: standard output: No space left on device\n"},
        {{"apply", "--dry-run", file},
         "help_screen_attr = 1\n",
         "vadeziro-settings: standard output: No space left on device\n"},
        {{"apply", file},
         "help_screen_attr = 1\n",
         "vadeziro-settings: standard output: No space left on device (" + file + " was saved)\n"},
    };
    for (const auto& c : cases) {
        // A write to /dev/full fails with ENOSPC, the error whose text is "No space left on
        // device". The shell makes the redirection and then execs the program, so the status and
        // messages checked are the program's own.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                      settings_program_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun r = run_program(argv, c.input);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // The area starts at 6720 and the help screen attribute is its byte 8. The sample holds 31
    // there, so a 1 proves that the save took place although the report could not be printed. This
    // relies on the row that saves being in the table.
    EXPECT_EQ(read_bytes(file)[6720 + 8], 1);  // the last case saved
}

// A dry run reports in the same form and opens nothing for writing; show's
// text is the same whatever path names the file.
TEST(SettingsProgram, DryRunAndShowOfTheSameFileByAnyPath) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    const ProgramRun dry = settings({"apply", "--dry-run", file}, "hot_key = \"F2\"\n");
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The report has the form of a real apply, without a mark that it is a dry run; the unchanged
    // bytes checked next are what tells the two apart.
    EXPECT_EQ(dry.out, file + ": hot_key: \"Alt v\" -> \"F2\"\n");
    EXPECT_EQ(read_bytes(file), original);

    // The same file is shown by its absolute path and, from inside its folder, by a relative one.
    // Equal texts mean that the output can be compared or kept without depending on where it was
    // made. The last check finds the folder's name nowhere in it.
    const ProgramRun by_abs = settings({"show", file});
    const ProgramRun by_rel =
        run_program({settings_program_path(), "show", "./VV.EXE"}, "", dir.path());
    ASSERT_EQ(by_abs.status, 0);
    EXPECT_EQ(by_abs.out, by_rel.out);
    EXPECT_EQ(by_abs.out.find(dir.path()), std::string::npos);
}

// Deep texts under a 256 KiB stack: keys of thousands of parts, after
// strings whose closing quotes could hide them and after keys that hold
// digits, signs and quotes, values nested hundreds deep, and a character
// other than ASCII that such a string could hide: a message, never a crash.
TEST(SettingsProgram, DeepTextsUnderASmallStackGiveAMessage) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    // The loop adds 40000 times ".a", which makes a dotted key of 40001 parts and 80001 characters
    // on one line. A parser that recursed once per part could use up a 256 KiB stack on it.
    std::string parts = "a";
    for (int i = 0; i < 40000; ++i) parts += ".a";
    // This builds 200 inline tables inside each other, {a={a=...1...}}, with each brace closed.
    // The value is well formed, so it is refused for its depth and not for a missing bracket.
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "{a=";
    nested += "1" + std::string(200, '}');
    const std::string dots = "<stdin>:2: more than 32 dots on one line";
    const std::string dots_1 = "<stdin>:1: more than 32 dots on one line";
    const std::string outside = "<stdin>:2: a character other than ASCII outside strings";
    const std::string deep = "<stdin>:1: values nested more than 7 deep";
    const struct {
        std::string text, err;
    } cases[] = {
        {"\n" + parts + " = 1\n", dots},
        {"x = \"\"\"a\"\"\"\" # \"\"\"\"\n" + parts + " = 1\n", dots},
        {"x = '''a'''' # ''''\n[" + parts + "]\n", dots},
        {"x = " + nested + "\n", deep},
        {"x = " + std::string(100000, '[') + "\n", deep},
        {"1.\"#\"" + parts.substr(1) + " = 1\n", dots_1},
        {"a1.\"x\"" + parts.substr(1) + " = 1\n", dots_1},
        {"k-1.'#'" + parts.substr(1) + " = 1\n", dots_1},
        {"k1='x \"\"\"'\n[" + parts + "]\n", dots},
        {"a1='#\"\"\"'\n" + parts + " = 1\n", dots},
        {"k1='x \"\"\"'\n\xc3\xa9 = 1\n", outside},
        {"site-1=\"\xc3\xa9\"\n", "<stdin>:1: unknown key \"site-1\""},
    };
    for (const auto& c : cases) {
        // prlimit sets the limit of 262144 bytes, which is 256 KiB, and then runs the program in
        // its own place. The test process keeps its normal stack.
        const ProgramRun r = run_program(
            {"/usr/bin/prlimit", "--stack=262144", settings_program_path(), "apply", file}, c.text);
        EXPECT_EQ(r.status, 1) << c.err;
        // The expected text is a prefix of the message. On failure at most 200 characters are
        // printed, which keeps a message that quotes the long key from flooding the log.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err.substr(0, 200);
    }
    // JSON and set's values nested as deep, and a JSON text of a million
    // brackets.
    const std::vector<std::string> deep_ones[] = {
        {"apply", "--format=json", file},
        {"set", file, "hot_key=" + std::string(100000, '[')},
        {"set", file, "hot_key=" + nested},
    };
    for (const std::vector<std::string>& args : deep_ones) {
        std::vector<std::string> argv{"/usr/bin/prlimit", "--stack=262144",
                                      settings_program_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        // All three runs get the JSON text as input, although set takes its values from its
        // arguments. The brackets are never closed, so the depth has to be noticed on the way in,
        // before the end of the text is reached.
        const ProgramRun r = run_program(argv, "{\"x\": " + std::string(1000000, '['));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("values nested more than 7 deep"), std::string::npos) << r.err;
    }
}

// Hostile file names, keys and values: every message, report line and usage
// error is one line of printable text, with the outside bytes in \ddd form
// and long values cut, byte for byte.
TEST(SettingsProgram, HostileNamesAndValuesArePrintedPrintable) {
    TempDir dir;
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    // The name holds a terminal's title sequence, from ESC to BEL, and a line end. Printed as it
    // is, it would change the window title and split the message; the expected texts show them as
    // \027, \007 and \010, in decimal.
    const std::string odd = "v\x1b]0;T\x07v\n.EXE";  // a name with controls and a line end
    sample::write_file(dir.file("VV.EXE"), original);
    sample::write_file(dir.file(odd), original);
    write_text(dir.file("s\x1b[2J\xff.toml"), "x = 1\n");
    const std::string nothing = "vadeziro-settings: VV.EXE: nothing written\n";
    const std::string long_name(100000, 'N');
    // TOML drops the line end right after the opening quotes, so the value is 200000 times "a" and
    // a line end, the 400000 characters that the message must name.
    std::string lines = "shell_program = \"\"\"\n";
    for (int i = 0; i < 200000; ++i) lines += "a\n";
    lines += "\"\"\"\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        // Both streams are compared in full. A long value is cut to 40 printed characters, with an
        // escape counted at its printed length: "a\010" takes 5, so 8 of them fill the 40. The
        // number in brackets is still the length of the whole value. Characters beyond ASCII are
        // shown by their UTF-8 bytes, so U+009B, which is C2 9B, appears as \194\155.
        std::string out, err;
    } cases[] = {
        {{"apply", "VV.EXE"},
         "\"\\u001b[2J\\u001b]0;T\\u0007\" = 1\n",
         1,
         "",
         "<stdin>:1: unknown key \"\\027[2J\\027]0;T\\007\"\n" + nothing},
        {{"apply", "VV.EXE"},
         "hot_key = \"\\u009b31mF1\"\n",
         1,
         "",
         "<stdin>:1: hot_key \"\\194\\15531mF1\" is not a hot key: F1 to F10 or a letter a to z, "
         "plain or with Alt, Ctrl or Shift (\"Alt v\", \"Ctrl F5\", \"Shift a\"), or "
         "\"Unknown\"\n" +
             nothing},
        {{"apply", "VV.EXE"},
         "shell_program = \"" + long_name + "\"\n",
         1,
         "",
         "<stdin>:1: shell_program: the dialogue cannot store \"" + std::string(40, 'N') +
             "...\" (100000 characters): names are 1 to 12 characters long\n" + nothing},
        {{"apply", "VV.EXE"},
         lines,
         1,
         "",
         "<stdin>:1: shell_program: the dialogue cannot store "
         "\"a\\010a\\010a\\010a\\010a\\010a\\010a\\010a\\010...\" (400000 characters): names are "
         "1 to 12 characters long\n" +
             nothing},
        {{"apply", "VV.EXE"},
         "printer_name = \"\\u2028\"\n",
         1,
         "",
         "<stdin>:1: printer_name holds \"\\226\\128\\168\", which the PC character set lacks\n" +
             nothing},
        {{"apply", "VV.EXE", "s\x1b[2J\xff.toml"},
         "",
         1,
         "",
         "s\\027[2J\\255.toml:1: unknown key \"x\"\n" + nothing},
        {{"apply", "--dry-run", odd},
         "hot_key = \"F2\"\n",
         0,
         "v\\027]0;T\\007v\\010.EXE: hot_key: \"Alt v\" -> \"F2\"\n",
         ""},
        {{"show", "x\n\x1b[2J\xc2\x9b.EXE"},
         "",
         1,
         "",
         "vadeziro-settings: x\\010\\027[2J\\194\\155.EXE: No such file or directory\n"},
        {{"show", "VV.EXE", "b\nc\x1b"},
         "",
         2,
         "",
         "vadeziro-settings: unexpected argument 'b\\010c\\027'; see --help\n"},
        {{"show", "--c\x1b[0m"},
         "",
         2,
         "",
         "vadeziro-settings: unknown option '--c\\027[0m'; see --help\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{settings_program_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The program runs inside the folder, so the rows can use bare names and the expected
        // messages do not depend on the temporary folder's path. The settings helper has no
        // parameter for a working directory, hence the direct call.
        const ProgramRun r = run_program(argv, c.input, dir.path());
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(read_bytes(dir.file("VV.EXE")), original);
    EXPECT_EQ(read_bytes(dir.file(odd)), original);
}

// Each attribute's comment in its own colours, at the colour depth that the
// terminal's description and COLORTERM give; plain when not asked for.
TEST(SettingsProgram, ShowDrawsTheAttributesInTheirColours) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    const struct {
        const char* term;
        const char* colorterm;
        std::vector<std::string> args;
        // Attribute 31 is 0x1F: the low four bits give colour 15, bright white, as the foreground,
        // and the high bits give 1, blue, as the background. True colour writes them as
        // 255,255,255 and 0,0,170; 256 colours use the palette entries 231 and 19; the eight
        // colours of plain xterm have no bright white, so bold is added to colour 7. A dumb
        // terminal gets no sequences even with --color=always.
        std::string expected;  // the start of the help screen attribute's comment
    } cases[] = {
        {"xterm-256color",
         "truecolor",
         {"--color=always"},
         "# \x1b(B\x1b[m\x1b[38;2;255;255;255m\x1b[48;2;0;0;170mwhite on blue\x1b(B\x1b[m\n"},
        {"xterm-256color",
         "",
         {"--color"},
         "# \x1b(B\x1b[m\x1b[38;5;231m\x1b[48;5;19mwhite on blue\x1b(B\x1b[m\n"},
        {"xterm",
         "",
         {"--color=always"},
         "# \x1b(B\x1b[m\x1b[1m\x1b[37m\x1b[44mwhite on blue\x1b(B\x1b[m\n"},
        {"xterm-256color", "truecolor", {}, "# white on blue\n"},  // not a terminal
        {"xterm-256color", "truecolor", {"--color=never"}, "# white on blue\n"},
        {"dumb", "", {"--color=always"}, "# white on blue\n"},
    };
    // The environment belongs to the whole test process and is passed on to the programs it
    // starts, so both variables are set anew for each row and none depends on the row before. An
    // empty COLORTERM stands for a terminal that does not announce true colour.
    for (const auto& c : cases) {
        ::setenv("TERM", c.term, 1);
        ::setenv("COLORTERM", c.colorterm, 1);
        std::vector<std::string> args{"show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        const ProgramRun r = settings(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find("help_screen_attr = 31");
        ASSERT_NE(at, std::string::npos);
        // The comment starts 32 characters after the key: "help_screen_attr = 31" takes 21 of them
        // and padding the other 11. A change in how show aligns its comments therefore breaks this
        // check even when the colours are right.
        EXPECT_EQ(r.out.compare(at + 32, c.expected.size(), c.expected), 0)
            << c.term << " " << c.colorterm << ": " << r.out.substr(at + 32, 80);
    }
}

// A file-size limit below the area's end: the write fails, the old bytes go
// back, and the message says why.
TEST(SettingsProgram, AFileSizeLimitWritesNothing) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    // The limit of 7000 lies 280 bytes after the start of the area at 6720. Both settings changed
    // here, at bytes 8 and 43 of the area, are below it, so a write may get as far as new bytes on
    // the disk before it fails. The comparison with the original at the end proves that these are
    // taken back.
    const ProgramRun r =
        run_program({"/usr/bin/prlimit", "--fsize=7000", settings_program_path(), "apply", file},
                    "help_screen_attr = 1\nhot_key = \"F2\"\n");
    EXPECT_EQ(r.status, 1);
    // "File too large" is the text of EFBIG. Going over this limit also raises SIGXFSZ, which by
    // default ends a process, so getting this message and status 1 shows that the program outlives
    // the signal.
    EXPECT_EQ(r.err, "vadeziro-settings: " + file + ": File too large; nothing written\n");
    EXPECT_EQ(read_bytes(file), original);
}

// The same change through the dialogue and through a settings file gives
// the same file, byte for byte.
TEST(SettingsProgram, ASettingsFileDoesWhatTheDialogueDoes) {
    const struct {
        const char* name;
        // An empty line keeps the value offered. In the first row, "1" opens the eight colours, of
        // which the first becomes 30; "2" opens the printer's name and ten pairs of menu entry and
        // setup string; "3" opens the hot key. In the second row, the X answers the prompt for
        // entry 2, and the settings file matches it by emptying setup strings 2 to 9.
        std::vector<std::string> lines;  // typed at the dialogue's line prompts
        std::string hot_key;             // bytes typed at the hot-key prompt, if visited
        // The file's text must describe the state that the dialogue leaves, so lists are written
        // out in full, including the entries that were kept with an empty line.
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
            // The answers are typed one at a time, and the screen is left to settle after each, so
            // that an answer goes to the prompt it was meant for.
            s.type_line(line);
            s.term().settle(30);
        }
        // The hot-key prompt takes a key and not a line, so the bytes are sent raw and without
        // Enter. The sequence used, ESC [18~, is what xterm sends for F7, which is why the
        // settings file says "F7".
        if (!c.hot_key.empty()) {
            ASSERT_TRUE(s.wait_output("New Hot Key: [")) << c.name;
            s.term().send(c.hot_key);
        }
        // The menu prompt comes once at the start and again after each part visited. The row with
        // a hot key visits three parts and so waits for the fourth prompt, the other row visits
        // one and waits for the second. Typing S earlier could answer the wrong prompt.
        ASSERT_TRUE(s.wait_output(kMenuPrompt, c.hot_key.empty() ? 2 : 4)) << c.name;
        s.type_line("S");
        ASSERT_EQ(exit_code(s.term().wait_exit()), 0) << c.name << "\n" << s.term().screen();
        // Without this, a dialogue that saved nothing and a settings file that changed nothing
        // would agree with each other, and the comparison below would pass for no reason.
        ASSERT_NE(s.file_bytes(), s.original()) << c.name;

        const std::string copy = s.dir().file("COPY.EXE");
        // The copy starts from the bytes the session's file had before the dialogue, so both ways
        // begin at the same state and the difference between the results can come from the way
        // alone.
        sample::write_file(copy, s.original());
        const ProgramRun r = settings({"apply", copy}, c.toml);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(read_bytes(copy), s.file_bytes()) << c.name << "\n" << r.out;
    }
}

// The clean output is taken before any damage and serves as the reference for show. Each part then
// starts from a file with a journal, named like the file with .vzj added. The dry run leaves both
// as they are, and the apply at the end needs that state, so the order of the last two parts
// matters.
TEST(SettingsProgram, AnInterruptedSaveIsPutBackOrAppliedAgainstTheOldSettings) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE"), journal = file + ".vzj";
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    const ProgramRun clean = settings({"show", file});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string restored =
        "vadeziro-settings: " + file + ": restored from an interrupted save\n";

    // show puts the old bytes back, says so, and shows them.
    interrupt_save(file, 6720);
    const ProgramRun shown = settings({"show", file});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, restored);
    // The repair is told on standard error alone, so what show prints is the same as for a file
    // that was never interrupted, and a script that reads it notices nothing.
    EXPECT_EQ(shown.out, clean.out);
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_NE(::access(journal.c_str(), F_OK), 0);

    // A dry run writes nothing and reports against the old settings.
    interrupt_save(file, 6720);
    // These are the bytes as the interrupted save left them. The dry run is held to them, and not
    // to the original, because it must not even put the old bytes back.
    const std::vector<std::uint8_t> torn = read_bytes(file);
    const std::string change = "hot_key = \"Ctrl F5\"\n";
    const std::string reported = file + ": hot_key: \"Alt v\" -> \"Ctrl F5\"\n";
    const ProgramRun dry = settings({"apply", "--dry-run", file}, change);
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The old value in the report is "Alt v", taken from the journal's settings. This is also what
    // the real apply prints afterwards, so the dry run foretells it correctly although the file
    // itself is torn.
    EXPECT_EQ(dry.out, reported);
    EXPECT_NE(dry.err.find(journal + ": an interrupted save's journal: its old settings are used "
                                     "here, and the next save puts them back in the file\n"),
              std::string::npos)
        << dry.err;
    EXPECT_EQ(read_bytes(file), torn);
    EXPECT_EQ(::access(journal.c_str(), F_OK), 0);

    // apply puts the old bytes back, then saves the change.
    const ProgramRun applied = settings({"apply", file}, change);
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.err, restored);
    EXPECT_EQ(applied.out, reported);
    std::vector<std::uint8_t> expected = original;
    expected[6720 + 43] = 0x62;
    // The result is the original with one new byte. If apply had changed the torn file without
    // restoring it first, bytes of the interrupted save would still be in it and the comparison
    // would fail.
    EXPECT_EQ(read_bytes(file), expected);
    EXPECT_NE(::access(journal.c_str(), F_OK), 0);
}

// Each refusal names the journal and why, then on a line of its own what
// the journal likely is and what to do.
TEST(SettingsProgram, AJournalThatIsNotTheFilesOwnIsNamedAndNothingIsWritten) {
    const struct {
        const char* name;
        // This turns a good interrupted save into the row's situation and returns false if it
        // could not. It gets both paths because a row may have to alter the executable or the
        // journal.
        std::function<bool(const std::string& file, const std::string& journal)> make;
        std::string why, way;
    } cases[] = {
        {"an area byte edited since, neither old nor new",
         [](const std::string& file, const std::string&) {
             std::vector<std::uint8_t> b = read_bytes(file);
             // Exclusive or with a value other than 0 always changes the byte. Byte 300 then
             // matches neither side of the journal, so neither finishing nor undoing the save
             // would be right, and the program has to leave both files alone.
             b[6720 + 300] ^= 0x21;
             return sample::write_file(file, b);
         },
         "an interrupted save's journal that does not fit FILE: a settings byte there is neither "
         "its old one nor its new one; left in place, nothing written",
         "It is likely the journal of a save cut short, after which the file was changed by "
         "other means. FILE keeps its settings as they are: if no save of it is running, remove "
         "it."},
        {"another user's",
         [](const std::string&, const std::string& journal) {
             // Giving a file to another user takes root's rights. Without them this returns false,
             // and the assertion after the call prints the system's reason.
             return ::chown(journal.c_str(), 4242, 4242) == 0;
         },
         "not a journal this program wrote for FILE: it belongs to another user (uid 4242); left "
         "in place, nothing written",
         "No save of this program's made it, and it belongs to uid 4242: ask them what it is, or "
         "remove it; or work on a copy: vadeziro-settings show - < FILE reads FILE without it."},
        {"writable by others",
         [](const std::string&, const std::string& journal) {
             return ::chmod(journal.c_str(), 0666) == 0;
         },
         "not a journal this program wrote for FILE: others may write it; left in place, "
         "nothing written",
         "No save of this program's made it: if it is nothing you keep, remove it; or work on a "
         "copy: vadeziro-settings show - < FILE reads FILE without it."},
    };
    // The expected texts say FILE where the program prints the real path. The search starts from
    // the beginning again after each replacement, so the path put in must not itself hold the
    // letters FILE, or the loop would not end.
    const auto named = [](std::string text, const std::string& file) {
        for (std::size_t at; (at = text.find("FILE")) != std::string::npos;)
            text.replace(at, 4, file);
        return text;
    };
    for (const auto& c : cases) {
        // Each row gets a folder of its own, because the changed owner, mode or bytes of one row
        // would spoil the next.
        TempDir dir;
        const std::string file = dir.file("VV.EXE"), journal = file + ".vzj";
        const std::vector<std::uint8_t> original = sample::build(sample::default_options());
        sample::write_file(file, original);
        interrupt_save(file, 6720);
        ASSERT_TRUE(c.make(file, journal)) << c.name << ": " << std::strerror(errno);
        // The state is read after the row's change and is what both commands must leave behind.
        // Show comes first, so apply also proves that the refused show did not clear the journal
        // away.
        const std::vector<std::uint8_t> torn = read_bytes(file),
                                        journal_bytes = read_bytes(journal);
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"show", file}, {"apply", file}}) {
            const ProgramRun r = settings(args, "hot_key = \"Ctrl F5\"\n");
            EXPECT_EQ(r.status, 1) << c.name << args[0];
            // Each of the two lines starts with the program's name and the journal's path, so
            // either can be understood alone when the output is filtered line by line.
            EXPECT_EQ(r.err, "vadeziro-settings: " + journal + ": " + named(c.why, file) +
                                 "\nvadeziro-settings: " + journal + ": " + named(c.way, file) +
                                 "\n")
                << c.name;
            EXPECT_TRUE(r.out.empty()) << args[0];
            EXPECT_EQ(read_bytes(file), torn) << c.name;
            EXPECT_EQ(read_bytes(journal), journal_bytes) << c.name;
        }
    }
}

// In a folder where another user may rename files: the owner's journal of
// another file moved into place, and an earlier save's journal put back
// after a later save, are refused and write nothing.
TEST(SettingsProgram, AJournalOfAnotherFileOrOfAnEarlierSaveIsRefused) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE"), journal = file + ".vzj",
                      other = dir.file("VX.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    sample::write_file(other, original);
    // Both executables are built from the same bytes, so the contents cannot tell whose journal
    // this is. The refusal has to rest on the identity of the file, the inode that the message
    // mentions.
    interrupt_save(other, 6720);
    ASSERT_EQ(::rename((other + ".vzj").c_str(), journal.c_str()), 0);
    ProgramRun r = settings({"show", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vadeziro-settings: " + journal +
                         ": an interrupted save's journal that does not fit " + file +
                         ": it was written for another file (another inode on this disk); left "
                         "in place, nothing written\nvadeziro-settings: " +
                         journal + ": It is likely another file's journal, moved here. " + file +
                         " keeps its settings as they are: if no save of it is running, remove "
                         "it.\n");
    EXPECT_EQ(read_bytes(file), original);
    ::unlink(journal.c_str());

    // A save whose file got every new byte but whose journal was taken away
    // before its removal; a later save sets the first byte back.
    const std::vector<std::uint8_t> saved = interrupt_save(file, 6720);
    sample::write_file(file, saved);
    const std::string taken = dir.file("taken");
    ASSERT_EQ(::rename(journal.c_str(), taken.c_str()), 0);
    // 31 is the sample's own value, so this save sets one attribute back and keeps the rest of the
    // earlier save. The two assertions after it make sure that the file now differs from both
    // earlier states; otherwise a journal put back by mistake could go unnoticed.
    r = settings({"set", "-q", file, "help_screen_attr=31"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> last = read_bytes(file);
    ASSERT_NE(last, original);
    ASSERT_NE(last, saved);
    // The refusal expected below says that the journal came here after the file's last save. The
    // rename therefore has to fall clearly later than that save, and not within the same tick of
    // the file system's clock.
    wait_past_write_of(file);
    ASSERT_EQ(::rename(taken.c_str(), journal.c_str()), 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", file}, {"set", file, "hot_key=\"F9\""}}) {
        r = settings(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find(": it was moved or linked here after the file's last save, which "
                             "putting it back would undo; left in place, nothing written\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(": It is likely the journal of an earlier save of the file, moved "
                             "back here. "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_bytes(file), last) << args[0];
    }
}

// Every new byte on the disk, but the journal cannot be removed (a folder
// that takes new names and lets none go): saved, status 0, and told.
TEST(SettingsProgram, AJournalThatCannotBeRemovedAfterTheSaveIsToldAndTheSaveStands) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE"), journal = file + ".vzj";
    sample::write_file(file, sample::build(sample::default_options()));
    // The folder is opened because its attribute flags are read and set through a descriptor. The
    // flags are read first and one bit is added, so the other attributes survive both the change
    // and the way back.
    const int d = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (d < 0 || ::ioctl(d, FS_IOC_GETFLAGS, &flags) != 0)
        GTEST_SKIP() << "no file attributes here";
    // In an append-only folder files can be created, but not removed or renamed. The save can
    // therefore write its journal and finish, and fails just at the last step. Setting the flag
    // needs root's rights and a file system that knows it, so the test is skipped where either is
    // lacking.
    flags |= FS_APPEND_FL;
    if (::ioctl(d, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(d);
        GTEST_SKIP() << "no append-only folders here: " << std::strerror(errno);
    }
    const ProgramRun r = settings({"set", file, "hot_key=\"F9\""});
    // The flag is taken off before the results are checked, because the folder could not be
    // cleaned up with it on, and the get further down must be able to remove the emptied journal.
    flags &= ~FS_APPEND_FL;
    ::ioctl(d, FS_IOC_SETFLAGS, &flags);
    ::close(d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, file + ": hot_key: \"Alt v\" -> \"F9\"\n");
    EXPECT_EQ(r.err, "vadeziro-settings: " + file + ": saved, but its journal " + journal +
                         " could not be removed (Operation not permitted); it was emptied, so it "
                         "can put nothing back: remove it\n");
    // Emptying is the fallback for removing: a journal that kept its contents would undo this
    // finished save at the next start.
    EXPECT_TRUE(read_bytes(journal).empty());
    const ProgramRun got = settings({"get", file, "hot_key"});
    EXPECT_EQ(got.out, "\"F9\"\n");
    EXPECT_EQ(got.err, "vadeziro-settings: " + journal +
                           ": a journal with nothing to put back (empty, or cut short before its "
                           "save wrote to the file), removed\n");
}

// Anyone who may read the file may hold a lock on it: every save waits, then
// fails naming the holder, where the system tells it.
TEST(SettingsProgram, ALockHeldElsewhereIsNamedWithWhatToDo) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    // The pipe tells the parent when the lock is held. Without it the save could run before the
    // child got that far and succeed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork();
    // The child must never return into the test framework, or two processes would run the
    // remaining tests. It holds a shared lock, which is enough to keep out an exclusive one and
    // needs the file open for reading only. PR_SET_NAME gives it the name that the message is
    // expected to show.
    if (holder == 0) {
        ::prctl(PR_SET_NAME, "vz-holder");
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::flock(fd, LOCK_SH);
        (void)!::write(ready[1], "x", 1);
        // The loop is needed because pause returns after a handled signal. The lock lives as long
        // as the descriptor, so the child just waits until it is killed.
        for (;;) ::pause();
    }
    char c;
    // This blocks until the child has written its byte, which it does after taking the lock.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const ProgramRun r = settings({"set", file, "hot_key=\"F9\""});
    ::kill(holder, SIGKILL);
    // Reaping the child leaves no zombie behind. It was killed before the checks below, so a
    // failed one does not leave a process that holds the lock.
    waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vadeziro-settings: " + file + ": in use by another program (pid " +
                         std::to_string(holder) +
                         ", vz-holder) holding a lock on it; nothing written\nvadeziro-settings: " +
                         file + ": Try again once that program has let go of the file.\n");
    EXPECT_EQ(read_bytes(file), original);
}

// The rows run in order on one interrupted save: the first two are refused and leave it as it is,
// the third repairs it through the link. The check after the loop therefore expects the original
// bytes again.
TEST(SettingsProgram, AJournalALinkedFileAndNoJournalAreEachTold) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE"), journal = file + ".vzj";
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    interrupt_save(file, 6720);
    const std::vector<std::uint8_t> journal_bytes = read_bytes(journal);
    // This is a copy of the journal under an unrelated name, so it has to be recognised by its
    // contents and not by the ending .vzj.
    const std::string held = dir.file("HELD.BIN");
    sample::write_file(held, journal_bytes);
    // The same as a link, and a hard link; a name whose journal's would be
    // too long for the directory.
    const std::string link = dir.file("L.EXE"), other = dir.file("OTHER.EXE");
    ASSERT_EQ(::symlink("VV.EXE", link.c_str()), 0);
    // A name may have 255 bytes on the usual Linux file systems. The 252 letters fit, but with
    // .vzj the journal's name would have 256. The save then goes ahead without a journal and says
    // so, with status 0.
    const std::string long_name = dir.file(std::string(252, 'V'));
    sample::write_file(long_name, original);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"apply", journal},
         1,
         journal + ": the journal of an interrupted save, not a Vantip executable"},
        {{"show", held}, 1, held + ": the journal of an interrupted save, not a Vantip executable"},
        // Through the link: the journal beside the file, which is put back.
        {{"show", link}, 0, link + ": restored from an interrupted save"},
        {{"apply", long_name},
         0,
         long_name + ": no journal could be kept beside it (File name too long); saved in place"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = settings(c.args, "hot_key = \"Ctrl F5\"\n");
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.err, "vadeziro-settings: " + c.err + "\n") << c.args[1];
    }
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_EQ(read_bytes(held), journal_bytes);
    // The hard link is made after the table because the count of names belongs to the inode: from
    // here on VV.EXE has two names as well, whichever of them is given. A journal is named after
    // one path, so someone who opens the file by the other would not find it.
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const ProgramRun linked = settings({"apply", other}, "hot_key = \"Ctrl F5\"\n");
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.err, "vadeziro-settings: " + other +
                              ": has other names (hard links), which its journal would not "
                              "guard; nothing written\n");
    EXPECT_EQ(read_bytes(file), original);
}

// The interrupted file is seen through a second folder, a read-only bind mount of the first. Show
// cannot repair it there and has to read the old settings out of the journal, while apply has to
// fail. Both mount steps need root's rights, and the test is skipped where they are refused.
TEST(SettingsProgram, ShowOfAFileThatCannotBeWrittenShowsTheOldSettings) {
    TempDir dir, view;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    const ProgramRun clean = settings({"show", file});
    interrupt_save(file, 6720);
    const std::vector<std::uint8_t> torn = read_bytes(file);
    // Root writes any file it may: a read-only mount is what stops it.
    if (::mount(dir.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    // A bind mount takes over the flags of what it shows and ignores MS_RDONLY when it is made, so
    // making it read-only takes this second call with MS_REMOUNT.
    if (::mount(nullptr, view.path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
        0) {
        ::umount(view.path().c_str());
        GTEST_SKIP() << "no read-only remount here: " << std::strerror(errno);
    }
    const std::string seen = view.file("VV.EXE");
    const ProgramRun shown = settings({"show", seen});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, clean.out);
    EXPECT_EQ(shown.err, "vadeziro-settings: " + seen +
                             ".vzj: an interrupted save's journal: its old settings are used "
                             "here, and the next save puts them back in the file\n");
    const ProgramRun applied = settings({"apply", seen}, "hot_key = \"Ctrl F5\"\n");
    EXPECT_EQ(applied.status, 1);
    EXPECT_NE(applied.err.find("nothing written"), std::string::npos) << applied.err;
    // The mount has to go before the two temporary folders are cleaned up: the mount point cannot
    // be removed while it is in use. The checks after it read the real folder and find the torn
    // bytes and the journal untouched.
    ASSERT_EQ(::umount(view.path().c_str()), 0);
    EXPECT_EQ(read_bytes(file), torn);
    EXPECT_EQ(::access((file + ".vzj").c_str(), F_OK), 0);
}

// get and set as a script uses them: each key set alone through the binary
// reads back with get and stands so in show; a refusal, also of the second
// of two pairs, writes nothing; -q prints only errors.
TEST(SettingsProgram, SetThenGetAndShowAgree) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    const struct {
        // The value is written as TOML, in the very form that get prints, so one text serves for
        // setting, reading back and searching in show. The strings differ on purpose: setup
        // strings stand in single quotes, which leave the backslash alone.
        std::string key, value;
    } cases[] = {
        {"help_screen_attr", "30"},       {"help_highlight_attr", "1"},
        {"menu_border_attr", "2"},        {"menu_text_attr", "3"},
        {"menu_highlight_attr", "4"},     {"chart_text_attr", "5"},
        {"chart_chars_attr", "6"},        {"chart_border_attr", "143"},
        {"shell_program", "\"NEW.COM\""}, {"help_file", "\"X.TXT\""},
        {"hot_key", "\"Ctrl F5\""},       {"printer_name", "\"Laser\""},
        {"setup_strings.4", "'\\027G'"},  {"menu_entries.4", "\"Bold\""},
    };
    // The file is not reset between the rows, so the changes add up, and later expected texts
    // depend on them: the final report names "X.TXT" as the old help file, which is set here.
    for (const auto& c : cases) {
        const ProgramRun set = settings({"set", "-q", file, c.key + "=" + c.value});
        EXPECT_EQ(set.status, 0) << c.key << ": " << set.err;
        EXPECT_EQ(set.out, "") << c.key;
        const ProgramRun got = settings({"get", file, c.key});
        EXPECT_EQ(got.out, c.value + "\n") << c.key;
        const std::string shown = settings({"show", file}).out;
        // A key with a dot names one element of a list, which show prints on an indented line of
        // its own with a comma and without its key. For these rows the search proves that the
        // value is in the output, not at which place of the list it stands.
        const std::string line = c.key.find('.') == std::string::npos
                                     ? "\n" + c.key + " = " + c.value
                                     : "\n    " + c.value + ",";
        EXPECT_NE(shown.find(line), std::string::npos) << c.key;
    }
    // The count is not a key that get knows; show gives it just as a comment.
    EXPECT_EQ(settings({"get", file, "setup_count"}).status, 1);
    EXPECT_NE(settings({"show", file}).out.find("# setup_count = 6:"), std::string::npos);

    // The refusals are held to the file as the loop above left it and no longer to the sample.
    const std::vector<std::uint8_t> before = read_bytes(file);
    const struct {
        std::vector<std::string> pairs;
        // This is the start of the message. The columns count within the value: in '\001', '\002'
        // the first string takes columns 1 to 6, so the comma at 7 is refused. For """ the text
        // ends after 3 characters, and the closing quotes are missed at column 4. If the pairs
        // were joined before parsing, the quotes of the second would close the string of the first
        // and hide the mistake.
        std::string err;
    } refused[] = {
        {{"help_screen_attr=1", "hot_key=\"Alt 1\""},
         "hot_key: hot_key \"Alt 1\" is not a hot key"},
        {{"setup_strings.0=''"}, "setup_strings.0: setup_strings[0] cannot be emptied"},
        {{"menu_entries.9=\"X\""}, "menu_entries.9: menu_entries[9] \"X\" would not be kept"},
        {{"hot_key=\"F2\"", "x=1"}, "x: unknown key \"x\""},
        // A value is read alone: one that runs into the next element, or
        // into the next pair, and a value of no value.
        {{"setup_strings.1='\\001', '\\002'", "setup_strings.9=#"},
         "setup_strings.1: not one TOML value: at column 7, expected a comment or the end after "
         "the value\nsetup_strings.9: not one TOML value: at column 1, expected a value\n"},
        {{"shell_program=\"\"\"", "help_file=\"\"\""},
         "shell_program: not one TOML value: at column 4, expected the string's closing quotes\n"
         "help_file: not one TOML value"},
        {{"menu_entries.3=\"A\"", "menu_entries=[\"a\"]"},
         "menu_entries: key menu_entries gives menu_entries[3] again, after key menu_entries.3\n"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args{"set", file};
        args.insert(args.end(), c.pairs.begin(), c.pairs.end());
        const ProgramRun r = settings(args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("nothing written\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_bytes(file), before) << c.err;
    }
    const ProgramRun both =
        settings({"set", file, "menu_entries.3=\"Draft\"  # a comment", "help_file=\"Y\""});
    EXPECT_EQ(both.status, 0) << both.err;
    // The report follows the order of the settings and not that of the command line: help_file
    // comes first although it was typed second. The TOML comment after the value is accepted and
    // does not become part of the string.
    EXPECT_EQ(both.out, file + ": help_file: \"X.TXT\" -> \"Y\"\n" + file +
                            ": menu_entries[3]: \"Emphasized\" -> \"Draft\"\n");
}

// The check answers by its status and writes nothing: 0 when the file holds
// the settings, 3 when they would change it; failures keep 1, usage 2.
TEST(SettingsProgram, TheCheckAnswersByItsStatus) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(file, original);
    write_text(dir.file("same.toml"), "hot_key = \"Alt v\"\n");
    write_text(dir.file("other.toml"), "hot_key = \"F2\"\n");
    sample::Options old = sample::default_options();
    // An executable of this version is refused, so its row expects status 1. A script can thus
    // tell "cannot be checked" from the 3 that means "would change".
    old.version = "1.00";
    sample::write_file(dir.file("OLD.EXE"), sample::build(old));
    const struct {
        std::vector<std::string> args;
        // The quiet rows have the same status as their talkative twins, which lets a script drop
        // the report and use the status alone.
        int status;
        std::string out;
    } cases[] = {
        {{"apply", "--check", file, dir.file("same.toml")}, 0, file + ": no change\n"},
        {{"apply", "--check", "-q", file, dir.file("same.toml")}, 0, ""},
        {{"apply", "--check", file, dir.file("other.toml")},
         3,
         file + ": hot_key: \"Alt v\" -> \"F2\"\n"},
        {{"apply", "--check", "-n", "-q", file, dir.file("other.toml")}, 3, ""},
        {{"set", "--check", file, "hot_key=\"Alt v\""}, 0, file + ": no change\n"},
        {{"set", "--check", "--quiet", file, "hot_key=\"F2\""}, 3, ""},
        {{"set", "--check", file, "hot_key=\"Alt 1\""}, 1, ""},
        {{"apply", "--check", dir.file("OLD.EXE"), dir.file("same.toml")}, 1, ""},
        {{"apply", "--check", file, dir.file("missing.toml")}, 1, ""},
        {{"show", "--check", file}, 2, ""},
    };
    for (const auto& c : cases) {
        const ProgramRun r = settings(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_EQ(read_bytes(file), original);
}

// An executable on standard input, as from `git show HEAD:VV.EXE`: shown
// and read as from the file, up to the load's window; the rest is read and
// dropped, so the writer ends well.
TEST(SettingsProgram, AnExecutableFromStandardInput) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    sample::Options far = sample::default_options();
    // At 19900 the area is still found, one byte further on it is not. The two files differ in
    // this offset alone, so together they fix the end of the range that is searched, for a named
    // file as well as for standard input.
    far.offset = 19900;
    // The length matters for the pipe: a Linux pipe holds 64 KiB by default, so cat cannot finish
    // writing 100000 bytes unless the program goes on reading after it has found the area.
    far.length = 100000;
    sample::write_file(dir.file("FAR.EXE"), sample::build(far));
    sample::Options past = far;
    past.offset = 19901;
    sample::write_file(dir.file("PAST.EXE"), sample::build(past));
    const std::string shown = settings({"show", file}).out;
    // The pipe's status is the writer's where it failed (pipefail).
    const auto piped = [&](const std::string& name, const std::vector<std::string>& args) {
        // If the program closed its input early, cat would be ended by SIGPIPE. Normally a
        // pipeline gives the status of its last command and would hide this; pipefail makes it
        // count. The option is why bash is used here and not sh.
        std::string line = "set -o pipefail; cat " + name + " | \"$0\"";
        // The arguments are put in single quotes for the shell, so they must not contain a single
        // quote themselves.
        for (const std::string& a : args) line += " '" + a + "'";
        return run_program({"/bin/bash", "-c", line, settings_program_path()}, "", dir.path());
    };
    const ProgramRun r = piped("VV.EXE", {"show", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown);
    EXPECT_EQ(piped("VV.EXE", {"get", "-", "hot_key", "menu_entries.1"}).out,
              "\"Alt v\"\n\"Condensed 17 cpi\"\n");
    const ProgramRun at_end = piped("FAR.EXE", {"show", "-"});
    EXPECT_EQ(at_end.status, 0) << at_end.err;
    EXPECT_EQ(at_end.out, settings({"show", dir.file("FAR.EXE")}).out);
    EXPECT_NE(at_end.out.find("variable area at offset 19900."), std::string::npos);
    const ProgramRun beyond = piped("PAST.EXE", {"show", "-"});
    EXPECT_EQ(beyond.status, 1);
    // On standard input the file is called "-" in messages, as it was typed.
    EXPECT_EQ(beyond.err, "vadeziro-settings: -: no variable area\n");
    EXPECT_EQ(settings({"show", dir.file("PAST.EXE")}).err,
              "vadeziro-settings: " + dir.file("PAST.EXE") + ": no variable area\n");
    EXPECT_EQ(settings({"show", "-"}, "").err, "vadeziro-settings: -: no variable area\n");
}

// show's JSON read by another JSON reader holds every field as get --raw
// reads it; apply reads it back when told to, and changes nothing.
TEST(SettingsProgram, ShowsJsonThatAJsonReaderReads) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    const ProgramRun odd =
        settings({"set", file, "help_file=\"\\u00fc\\\"X.T\"", "setup_strings.1='\\092'"});
    ASSERT_EQ(odd.status, 0) << odd.err;
    const ProgramRun json = settings({"show", "--format=json", file});
    ASSERT_EQ(json.status, 0) << json.err;
    write_text(dir.file("vv.json"), json.out);
    // The number of keys is checked against 14 as well, so a field added to the JSON but not
    // listed here fails the test and is not silently left out.
    const std::string keys[] = {
        "help_screen_attr",    "help_highlight_attr", "menu_border_attr", "menu_text_attr",
        "menu_highlight_attr", "chart_text_attr",     "chart_chars_attr", "chart_border_attr",
        "shell_program",       "help_file",           "hot_key",          "printer_name",
        "menu_entries",        "setup_strings"};
    const ProgramRun count =
        run_program({"/usr/bin/jq", "-r", "keys | length", dir.file("vv.json")});
    // The test stops here if jq is missing or cannot read the file, with jq's own message, instead
    // of failing once for each key.
    ASSERT_EQ(count.status, 0) << "jq: " << count.err;
    EXPECT_EQ(count.out, "14\n");
    for (const std::string& key : keys) {
        // The filter prints the elements of a list one per line and other values as they are; -r
        // leaves out the JSON quotes and escapes. This is the form of get --raw, so the two
        // outputs can be compared directly.
        const ProgramRun jq = run_program(
            {"/usr/bin/jq", "-r", ".\"" + key + "\" | if type == \"array\" then .[] else . end",
             dir.file("vv.json")});
        EXPECT_EQ(jq.out, settings({"get", "--raw", file, key}).out) << key;
    }
    const ProgramRun back =
        settings({"apply", "--format=json", "--check", file, dir.file("vv.json")});
    // Status 0 from the check means that the file already holds all the settings in the JSON,
    // including the odd characters, so nothing was lost on the way out and back.
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, file + ": no change\n");
    const ProgramRun bad = settings({"apply", "--format=json", file}, "{\n\"hot_key\": 'F2'}\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "<stdin>:2: not JSON: expected a value, saw '\\''\nvadeziro-settings: " +
                           file + ": nothing written\n");
    // JSON given as TOML is told so, in one line.
    const ProgramRun as_toml = settings({"apply", file, dir.file("vv.json")});
    EXPECT_EQ(as_toml.status, 1);
    EXPECT_EQ(as_toml.err, dir.file("vv.json") +
                               ":1: looks like JSON: give --format=json\nvadeziro-settings: " +
                               file + ": nothing written\n");
}

// Settings typed at a terminal end at the first Ctrl+D.
TEST(SettingsProgram, OneCtrlDEndsSettingsTypedAtATerminal) {
    TempDir dir;
    const std::string file = dir.file("VV.EXE");
    sample::write_file(file, sample::build(sample::default_options()));
    // The program runs on a pseudo-terminal here, because Ctrl+D ends the input through the
    // terminal's line handling; a pipe would pass it on as an ordinary byte.
    Launch l;
    l.program = settings_program_path();
    l.args = {"apply", file};
    PtyScreen term(l);
    // The carriage return is what the Enter key sends; the terminal turns it into the line end
    // that the program reads.
    term.send("hot_key = \"F2\"\r");
    term.settle(100);
    // On an empty line Ctrl+D makes the program's read return 0 bytes, the end of input. A program
    // that read once more after that would wait for a second one, and the wait below would run out
    // of time.
    term.send("\x04");
    ASSERT_EQ(exit_code(term.wait_exit(5000)), 0) << term.screen();
    EXPECT_NE(term.screen().find("hot_key: \"Alt v\" -> \"F2\""), std::string::npos)
        << term.screen();
}

}  // namespace
}  // namespace vz::test
