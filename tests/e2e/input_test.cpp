// Bad and unusual input at the prompts: over-long lines, NUL bytes, bytes
// that are no UTF-8, escape sequences, input from a file, and no terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr std::size_t kShellAt = 8, kHelpAt = 21, kHotKeyAt = 34;
constexpr std::size_t kPrinterAt = 37, kEntry0At = 58, kSetup0At = 289;
const std::string kMegabyte(1 << 20, 'x');

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A run whose answers come from a file, with the screen on a terminal.
struct FileInputRun {
    explicit FileInputRun(const std::string& answers,
                          const sample::Options& opts = sample::default_options())
        : launch(launch_for(answers)), session(opts, launch) {}
    ~FileInputRun() { ::unlink(launch.stdin_path.c_str()); }
    static Launch launch_for(const std::string& answers) {
        static int n = 0;
        Launch l;
        l.stdin_path = "/tmp/vz-answers-" + std::to_string(getpid()) + "-" + std::to_string(n++);
        write_text(l.stdin_path, answers);
        return l;
    }
    Launch launch;
    Session session;
};

TEST(Input, OverlongLinesAtEveryPromptAreRefusedOrCutAndNeverReadAsTheNextAnswer) {
    std::string answers = "\n";                   // the file: VV.EXE
    answers += kMegabyte + "\n\n\n";              // shell name refused, then both defaults
    answers += "1" + kMegabyte + "\n";            // menu: colours
    answers += std::string(1 << 20, '7') + "\n";  // its first 49 characters count
    answers += "S" + kMegabyte + "\n\n\n\n\n\n\n";
    answers += "2" + kMegabyte + "\n";             // menu: printer setups
    answers += kMegabyte + "\n\n";                 // printer name refused, then kept
    answers += kMegabyte + "\n\n";                 // entry 0 refused, then kept
    answers += kMegabyte + "\n\n";                 // its setup string: more than 20 codes
    answers += std::string("AB\0CD", 5) + "\n\n\n";  // entry 1 with a NUL: refused, kept
    for (int i = 2; i < 10; ++i) answers += "\n\n";
    answers += "3\nA\n";  // the hot key comes from the terminal, then abort
    FileInputRun run(answers);
    Session& s = run.session;
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Alt v] :", 20000));
    s.term().send("q");
    EXPECT_EQ(exit_code(s.term().wait_exit(20000)), 0);
    EXPECT_EQ(s.count_output("Program name must be 12 or fewer characters long."), 1);
    EXPECT_EQ(s.count_output("Printer name must be 20 or fewer characters long."), 1);
    EXPECT_EQ(s.count_output("Printer menu entry must be 20 or fewer characters long."), 1);
    EXPECT_EQ(s.count_output("String can only be up to 20 codes long."), 1);
    EXPECT_EQ(s.count_output("Can't translate that."), 0);
    EXPECT_EQ(s.count_output("Printer menu entry holds a NUL byte."), 1);
    EXPECT_EQ(s.count_output(kMenuPrompt), 4);
    EXPECT_EQ(s.count_output("Program aborted - file NOT saved"), 1);
    EXPECT_EQ(s.file_bytes(), s.original());
}

TEST(Input, AFileNameThatDoesNotFitOrHoldsANulIsNeverOpenedCutShort) {
    const struct {
        std::string name;
        const char* message;
    } cases[] = {
        {std::string(300, 'N'), "Error 1 - The file name is too long: it has 300 characters"},
        {std::string("VV.EXE\0junk", 11), "Error 1 - Cannot open VV.EXE?junk file."},
    };
    for (const auto& c : cases) {
        FileInputRun run(c.name + "\n");
        EXPECT_EQ(exit_code(run.session.term().wait_exit()), 1);
        EXPECT_EQ(run.session.count_output(c.message), 1) << c.message;
        EXPECT_EQ(run.session.count_output("Reading default parameters"), 0);
    }
}

// A UTF-8 u-umlaut is the PC's 0x81; an escape sequence typed into a line
// is kept as its bytes. A character the PC lacks, a byte that is no UTF-8
// and a NUL, at a name or printer prompt, are each refused with a warning
// that names them, and the prompt comes again; never stored as "?".
TEST(Input, CharactersAreStoredAsPcCharactersOrRefused) {
    const struct {
        std::string answer;  // at the prompt
        const char* warning;
    } refused[] = {
        {"\xe2\x82\xac.EXE", "Help File name holds U+20AC, which the PC character set lacks."},
        {"\xff.EXE", "Help File name holds the byte 0xFF, which is not UTF-8."},
        {std::string("A\0.EXE", 6), "Help File name holds a NUL byte."},
        {"Epson \xe2\x82\xac", "Printer name holds U+20AC, which the PC character set lacks."},
        {"\xe2\x98\x83 Draft", "Printer menu entry holds U+2603, which the PC character set lacks."},
        {"\\027\xe2\x82\xac", "String holds U+20AC, which the PC character set lacks."},
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        const auto& c = refused[i];
        // Each refused answer at its own prompt, then the one taken there.
        std::string answers = "\n\xc3\xbc.EXE\n";
        answers += i < 3 ? c.answer + "\n\x1b[A.TXT\n" : "\n";
        answers += "2\n";
        answers += i == 3 ? c.answer + "\nEpson\n" : "\n";
        answers += i == 4 ? c.answer + "\nDraft\n" : "\n";
        answers += i == 5 ? c.answer + "\n\\027\n" : "\n";
        for (int e = 1; e < 10; ++e) answers += "\n\n";
        answers += "S\n";
        FileInputRun run(answers);
        Session& s = run.session;
        EXPECT_EQ(exit_code(s.term().wait_exit()), 0) << c.warning;
        EXPECT_EQ(s.count_output(c.warning), 1) << c.warning;
        const std::vector<std::uint8_t> area = s.settings();
        EXPECT_EQ(std::memcmp(area.data() + kShellAt, "\x81.EXE", 6), 0);
        if (i < 3) {
            EXPECT_EQ(std::memcmp(area.data() + kHelpAt, "\x1b[A.TXT", 8), 0) << c.warning;
        }
        if (i == 3) {
            EXPECT_EQ(std::memcmp(area.data() + kPrinterAt, "Epson", 6), 0);
        }
        if (i == 4) {
            EXPECT_EQ(std::memcmp(area.data() + kEntry0At, "Draft ", 6), 0);
        }
        if (i == 5) {
            EXPECT_EQ(std::memcmp(area.data() + kSetup0At, "\x01\x1b", 2), 0);
        }
        // The warning in ATTR_BRIGHT's white (scrolled off the screen by now).
        EXPECT_EQ(s.count_output("\x1b[38;2;255;255;255m" + std::string(c.warning)), 1)
            << c.warning;
    }
    // The answers are shown as typed, in PC glyphs.
    FileInputRun run("\n\xc3\xbc.EXE\n\nS\n");
    EXPECT_EQ(exit_code(run.session.term().wait_exit()), 0);
    EXPECT_TRUE(run.session.term().wait_for(
        "Enter name of program to execute from shell, <CR> for V.EXE : ü.EXE"));
}

TEST(Input, CrLfLinesOfFullLengthFit) {
    std::string groups;
    for (int i = 0; i < 20; ++i) groups += "\\027";
    std::string answers = "\r\n\r\n\r\n2\r\n\r\n\r\n" + groups + "\r\n";  // 80 characters
    for (int i = 1; i < 10; ++i) answers += "\r\n\r\n";
    answers += "S\r\n";
    FileInputRun run(answers);
    Session& s = run.session;
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_EQ(s.count_output("String can only be up to 20 codes long."), 0);
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[289], 20);
    EXPECT_EQ(area[289 + 20], 27);
}

// A terminal that answers none of the start-up queries: the run goes on
// after a short wait, and what was typed meanwhile reaches the first prompt.
TEST(Input, KeysTypedDuringTheStartUpQueryReachTheFirstPrompt) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output("\x1b[c"));
    s.type_line("NOPE.EXE");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 1);
    EXPECT_NE(s.term().screen().find(std::string(kFilePrompt) + " NOPE.EXE"), std::string::npos)
        << s.term().screen();
    EXPECT_NE(s.term().screen().find("Error 1 - Cannot open NOPE.EXE file."), std::string::npos);
}

TEST(Input, ALastLineWithoutItsLineEndCounts) {
    FileInputRun run("\n\n\nS");
    EXPECT_EQ(exit_code(run.session.term().wait_exit()), 0);
    EXPECT_EQ(run.session.count_output("  Modifying VV.EXE file ......"), 1);
}

// Input that ends at a prompt: every prompt from there on behaves as if
// Enter had been pressed, and the menu leaves without saving.
TEST(Input, EndOfInputAtEveryPrompt) {
    for (const char* answers : {"", "\n", "\n\n", "\n\nNEW.HLP\n"}) {
        FileInputRun run(answers);
        Session& s = run.session;
        EXPECT_EQ(exit_code(s.term().wait_exit()), 2) << answers;
        const std::string screen = s.term().screen();
        EXPECT_NE(screen.find("Configuring Vantip version 1.10"), std::string::npos) << answers;
        EXPECT_NE(screen.find("Program aborted - file NOT saved\n\n\n--- VADEZIRO completed. ---"),
                  std::string::npos)
            << answers << "\n"
            << screen;
        EXPECT_EQ(s.file_bytes(), s.original()) << answers;
    }
}

// No terminal at all: plain text on standard output, answers and the hot key
// both from standard input, the hot key as a line that names it.
TEST(Input, WithoutATerminalEverythingComesFromStandardInput) {
    TempDir dir;
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(dir.file("VV.EXE"), original);
    const DetachedRun r = run_detached(program_path(), dir.path(), "\n\n\n3\nCtrl F1\nS\n");
    EXPECT_EQ(exit_code(r.status), 0) << r.output;
    EXPECT_NE(r.output.find("New Hot Key: [Alt v] : Ctrl F1\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--- VADEZIRO completed. ---"), std::string::npos);
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);  // no control sequences
    const std::vector<std::uint8_t> now = read_bytes(dir.file("VV.EXE"));
    EXPECT_EQ(now[6720 + 8 + kHotKeyAt], 0x00);
    EXPECT_EQ(now[6720 + 8 + kHotKeyAt + 1], 0x5E);

    // Input ending at the hot-key prompt keeps the key, then the run ends
    // without saving.
    const DetachedRun ended = run_detached(program_path(), dir.path(), "\n\n\n3\n");
    EXPECT_EQ(exit_code(ended.status), 2);
    EXPECT_NE(ended.output.find("New Hot Key: [Ctrl F1] : Ctrl F1\r\n"), std::string::npos)
        << ended.output;
}

}  // namespace
}  // namespace vz::test
