// vadeziro's command line: --help and --version on standard output, usage
// errors on standard error, neither touching the terminal; a FILE operand as
// the answer to the first prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr char kPrompt[] = "Enter program name to config, <CR> for VV.EXE : ";

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The screen's lines with those that wrap at the last column joined.
std::string unwrapped(const PtyScreen& t) {
    std::string text;
    for (int r = 0; r < t.rows(); ++r) {
        const std::string row = t.row(r);
        text += row.size() >= 80 ? row : row + "\n";
    }
    return text;
}

TEST(CommandLine, EachFormGivesItsStatusAndStreams) {
    TempDir dir;
    sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
    sample::write_file(dir.file("-x.EXE"), sample::build(sample::default_options()));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out_start, err;  // the start of standard output; all of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: vadeziro [FILE]\n       vadeziro --help | --version\n", ""},
        {{"--version"}, 0, "vadeziro 1.10\n", ""},
        {{"--bogus"}, 2, "", "vadeziro: unknown option '--bogus'; see --help\n"},
        {{"-x.EXE"}, 2, "", "vadeziro: unknown option '-x.EXE'; see --help\n"},
        {{"VV.EXE", "OTHER.EXE"}, 2, "", "vadeziro: more than one FILE; see --help\n"},
        {{"--\x1b[2J"}, 2, "", "vadeziro: unknown option '--\\027[2J'; see --help\n"},
        {{""}, 2, "", "vadeziro: an empty FILE names no file; see --help\n"},
        {{"--", ""}, 2, "", "vadeziro: an empty FILE names no file; see --help\n"},
        // Too long for the file prompt's 79 characters: named whole, never
        // opened cut short.
        {{std::string(79, 'N')},
         1,
         "VADEZIRO for Vantip",
         "vadeziro: Error 1 - Cannot open " + std::string(79, 'N') + " file.\n"},
        {{std::string(80, 'N')},
         2,
         "",
         "vadeziro: FILE too long: '" + std::string(80, 'N') +
             "' has 80 characters, the file prompt holds 79; see --help\n"},
        {{std::string(200, 'N') + "\x1b\xc3\xbc"},
         2,
         "",
         "vadeziro: FILE too long: '" + std::string(200, 'N') +
             "\\027\\195\\188' has 202 characters, the file prompt holds 79; see --help\n"},
        // Without a terminal the screen's text is standard output.
        {{"VV.EXE"}, 0, "VADEZIRO for Vantip", ""},
        {{"--", "-x.EXE"}, 0, "VADEZIRO for Vantip", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun r = run_program(argv, "\n\nA\n", dir.path());
        const std::string name = c.args.back().substr(0, 100);
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << name;
        EXPECT_EQ(r.out.empty(), c.out_start.empty()) << name;
        EXPECT_EQ(r.err, c.err) << name;
        if (c.out_start == "VADEZIRO for Vantip" && c.status == 0) {
            EXPECT_NE(r.out.find(kPrompt + name + "\r\n  Reading default parameters in " + name +
                                 " file"),
                      std::string::npos)
                << r.out;
        }
    }
    const ProgramRun full =
        run_program({"/bin/sh", "-c", "exec \"$0\" --help >/dev/full", program_path()});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "vadeziro: standard output: No space left on device\n");
}

// On a terminal, --help, --version and a usage error write their text and
// nothing else: no clear, no query, the line modes as they were.
TEST(CommandLine, HelpVersionAndUsageErrorsLeaveTheTerminalAlone) {
    for (const char* arg : {"--help", "--version", "--bogus"}) {
        const ProgramRun detached = run_program({program_path(), arg});
        Launch l;
        l.program = program_path();
        l.args = {arg};
        PtyScreen term(l);
        EXPECT_EQ(exit_code(term.wait_exit()), detached.status) << arg;
        EXPECT_EQ(term.output(), crlf(detached.out + detached.err)) << arg;
        EXPECT_TRUE(cooked(term)) << arg;
    }
}

// The operand is shown after the prompt as if typed, and the run goes on.
// (The colours are told, so that no late colour answer paints the screen,
// prompt included, a second time.)
TEST(CommandLine, AFileOperandAnswersTheFirstPrompt) {
    Launch l;
    l.args = {"VV.EXE"};
    l.env = {"COLORTERM=truecolor"};
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    EXPECT_EQ(s.term().row(2), std::string(kPrompt) + "VV.EXE");
    EXPECT_EQ(s.term().row(3), "  Reading default parameters in VV.EXE file ......");
    EXPECT_EQ(s.term().row(4), "  Configuring Vantip version 1.10");
    EXPECT_EQ(s.count_output(kFilePrompt), 1);
    s.type_line("NEW.COM");
    ASSERT_TRUE(s.wait_output(kHelpPrompt));
    s.type_line("");
    ASSERT_TRUE(s.wait_output(kMenuPrompt));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 8)), "NEW.COM");
}

// The file opened is the one the operand names, byte for byte; an operand
// that is no PC text, or holds a control character, is shown with "?" in
// its place and refused as a typed one is.
TEST(CommandLine, AnOperandOpensOnlyTheFileItNames) {
    const struct {
        const char* name;
        std::string operand;
        std::string locale;
        std::string shown;  // after the prompt; "" when the run goes on as shown
        bool opens;
    } cases[] = {
        {"a PC glyph", "\xc3\xbc.EXE", "C.UTF-8", "\xc3\xbc.EXE", true},
        {"bytes in the C locale", "\xc3\xbc.EXE", "C", "", true},
        {"no UTF-8", "\xff.EXE", "C.UTF-8", "?.EXE", false},
        {"no PC form", "\xe2\x82\xac.EXE", "C.UTF-8", "?.EXE", false},
        {"a control byte", "A\x1b[2JB.EXE", "C.UTF-8", "A?[2JB.EXE", false},
        {"a control byte in the C locale", "A\rB.EXE", "C", "A?B.EXE", false},
        {"the glyph of CR", "\xe2\x99\xaa.EXE", "C.UTF-8", "?.EXE", false},
    };
    for (const auto& c : cases) {
        Launch l;
        l.args = {c.operand};
        l.env = {"LANG=" + c.locale};
        Session s(sample::default_options(), l);
        ASSERT_TRUE(sample::write_file(s.dir().file(c.operand), s.original())) << c.name;
        for (const char* other : {"?.EXE", "A?[2JB.EXE", "A?B.EXE"})
            ASSERT_TRUE(sample::write_file(s.dir().file(other), s.original())) << c.name;
        if (c.opens) {
            ASSERT_TRUE(s.wait_output(kShellPrompt)) << c.name << "\n" << s.term().screen();
            if (!c.shown.empty()) {
                EXPECT_EQ(s.term().row(2), std::string(kPrompt) + c.shown) << c.name;
            }
            s.type_line("NEW.COM");
            ASSERT_TRUE(s.wait_output(kHelpPrompt)) << c.name;
            s.type_line("");
            ASSERT_TRUE(s.wait_output(kMenuPrompt)) << c.name;
            s.type_line("S");
            EXPECT_EQ(exit_code(s.term().wait_exit()), 0) << c.name;
            EXPECT_NE(read_bytes(s.dir().file(c.operand)), s.original()) << c.name;
        } else {
            EXPECT_EQ(exit_code(s.term().wait_exit()), 1) << c.name;
            EXPECT_NE(unwrapped(s.term()).find(std::string(kPrompt) + c.shown + "\n\n" +
                                               "Error 1 - Cannot open " + c.shown + " file."),
                      std::string::npos)
                << c.name << "\n"
                << s.term().screen();
            EXPECT_EQ(s.count_output("Reading default parameters"), 0) << c.name;
            EXPECT_EQ(s.count_output(c.operand), 0) << c.name;  // never its raw bytes
        }
        for (const char* other : {"?.EXE", "A?[2JB.EXE", "A?B.EXE"}) {
            if (c.operand != other) {
                EXPECT_EQ(read_bytes(s.dir().file(other)), s.original()) << c.name;
            }
        }
        EXPECT_EQ(read_bytes(s.path()), s.original()) << c.name;
    }
}

}  // namespace
}  // namespace vz::test
