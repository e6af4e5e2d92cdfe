// The terminal in motion: a resize at a prompt, a stop and a continue with a
// long answer, a start in the background of a job-control shell, the
// cursor's colour and shape, and an answer of the terminal that comes late.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr char kHome[] = "\x1b[H", kEnd[] = "\x1b[F";
const std::string kForty(40, 'A');

// The rows from the one that begins with `first`, joined.
std::string rows_from(const PtyScreen& t, const std::string& first, int count) {
    for (int r = 0; r < t.rows(); ++r) {
        if (t.row(r).rfind(first, 0) != 0) continue;
        std::string out;
        for (int i = 0; i < count && r + i < t.rows(); ++i) out += t.row(r + i) + "|";
        return out;
    }
    return "(not found)";
}

// A narrower terminal at a wrapped answer: prompt and answer are drawn again
// from the prompt's first row at the new width, nothing stale is left, and
// editing goes on; at the menu the answer still works.
TEST(TerminalMotion, AResizeRedrawsTheAnswerAtTheNewWidth) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.term().send(kForty);
    ASSERT_TRUE(s.term().wait_for(std::string(31, 'A')));
    s.term().resize(25, 60);
    s.term().settle(300);
    const std::string prompt = std::string(kFilePrompt) + " ";
    EXPECT_EQ(rows_from(s.term(), "Enter program name", 3),
              prompt + std::string(12, 'A') + "|" + std::string(28, 'A') + "||")
        << s.term().screen();
    EXPECT_EQ(s.term().cursor_col(), 28);

    s.term().send(std::string(kHome) + "X" + kEnd + "\x7f");
    s.term().settle(300);
    EXPECT_EQ(rows_from(s.term(), "Enter program name", 3),
              prompt + "X" + std::string(11, 'A') + "|" + std::string(28, 'A') + "||")
        << s.term().screen();
    // Wide again: the answer on one row; Enter gives the name as edited
    // (no such file).
    s.term().resize(25, 80);
    s.term().settle(300);
    EXPECT_EQ(rows_from(s.term(), "Enter program name", 2),
              prompt + "X" + std::string(31, 'A') + "|" + std::string(8, 'A') + "|")
        << s.term().screen();
    s.term().send("\r");
    ASSERT_TRUE(s.term().wait_for("Cannot open X" + std::string(39, 'A') + " file"))
        << s.term().screen();

    // At the main menu, wider and then narrower.
    Session m;
    ASSERT_TRUE(m.to_menu());
    m.term().resize(30, 100);
    m.term().resize(25, 70);
    m.type_line("3");
    ASSERT_TRUE(m.wait_output("New Hot Key: ["));
    m.term().send("\r");
    ASSERT_TRUE(m.wait_output(kMenuPrompt, 2));
    m.type_line("A");
    EXPECT_EQ(exit_code(m.term().wait_exit()), 0);
}

// Ctrl+Z and fg: the prompt comes back from its own first row with the whole
// answer and the cursor in its place, whether the answer wraps, once
// wrapped, or fits.
TEST(TerminalMotion, SuspendAndResumeRedrawTheWholePrompt) {
    const struct {
        const char* name;
        std::string typed;
        std::string answer;
    } cases[] = {
        {"an answer that wraps", kForty, kForty},
        {"one that wrapped once", kForty + std::string(10, '\x7f'), std::string(30, 'A')},
        {"one that fits", "AB", "AB"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        PtyScreen term(job_control_shell(dir));
        ASSERT_TRUE(term.wait_for("$"));
        term.send("\"$VZ\"\r");
        ASSERT_TRUE(term.wait_for(kFilePrompt)) << c.name;
        // Typed once the editor reads, and all read before Ctrl+Z, which
        // throws away what is still unread.
        ASSERT_TRUE(wait_raw(term)) << c.name;
        const pid_t vz = term.foreground_group();
        term.send(c.typed);
        ASSERT_TRUE(wait_key_wait(vz)) << c.name;
        term.settle();
        term.send("\x1a");
        ASSERT_TRUE(term.wait_for("Stopped")) << c.name;
        term.settle();
        EXPECT_TRUE(cooked(term)) << c.name;
        term.send("fg\r");
        ASSERT_TRUE(wait_key_wait(vz)) << c.name;  // drawn again
        term.settle();

        const std::string line = std::string(kFilePrompt) + " " + c.answer;
        const std::string first = line.substr(0, 80);
        const std::string rest = line.size() > 80 ? line.substr(80) : "";
        const int r = term.cursor_row() - (rest.empty() ? 0 : 1);
        ASSERT_GE(r, 0) << c.name;
        EXPECT_EQ(term.row(r), first) << c.name << "\n" << term.screen();
        if (!rest.empty()) {
            EXPECT_EQ(term.row(r + 1), rest) << c.name;
        }
        EXPECT_EQ(term.cursor_col(), static_cast<int>(line.size() % 80)) << c.name;

        // Editing goes on where it was, and never above the prompt.
        term.send(std::string(kHome) + "X");
        term.settle(300);
        EXPECT_EQ(term.row(r), (std::string(kFilePrompt) + " X" + c.answer).substr(0, 80))
            << c.name << "\n"
            << term.screen();
        EXPECT_EQ(term.row(r - 1), "\"${VZ}\"") << c.name << "\n" << term.screen();  // the shell's
    }
}

// Started with & from a job-control shell: the program waits, stopped,
// before it asks the terminal anything or changes a mode, so no answer of
// the terminal reaches the shell; brought to the foreground, it runs.
TEST(TerminalMotion, AStartInTheBackgroundWaitsForTheForeground) {
    TempDir dir;
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(dir.file("VV.EXE"), original);
    PtyScreen term(job_control_shell(dir));
    ASSERT_TRUE(term.wait_for("$"));
    term.send("\"$VZ\" &\r");
    term.settle(700);
    term.send("\r");  // the shell tells of the stop before its next prompt
    ASSERT_TRUE(term.wait_for("Stopped")) << term.screen();
    term.settle(700);
    EXPECT_TRUE(cooked(term));
    const std::string before_fg = term.output();
    EXPECT_EQ(before_fg.find("\x1b[c"), std::string::npos);    // no query sent
    EXPECT_EQ(before_fg.find("\x1b[>4;"), std::string::npos);  // no keyboard mode
    EXPECT_EQ(term.screen().find("1;2c"), std::string::npos) << term.screen();

    term.send("fg\r");
    ASSERT_TRUE(term.wait_for(kFilePrompt)) << term.screen();
    term.send("\r\r\rA\r");
    ASSERT_TRUE(term.wait_for("VADEZIRO completed."));
    term.settle(300);
    EXPECT_TRUE(cooked(term));
    EXPECT_EQ(term.row(term.cursor_row()), "$");
    EXPECT_EQ(read_bytes(dir.file("VV.EXE")), original);
}

// The cursor in light grey, as a blinking underline, where the description
// says how; given back at the end, and when a signal ends the run.
TEST(TerminalMotion, TheCursorIsSetAndGivenBack) {
    const std::string on = "\x1b]12;rgb:aa/aa/aa\a\x1b[3 q", off = "\x1b]112\a\x1b[2 q";
    for (const bool interrupt : {false, true}) {
        Session s;
        ASSERT_TRUE(s.term().wait_for(kFilePrompt));
        if (interrupt) {
            s.term().send("\x03");
        } else {
            ASSERT_TRUE(s.to_menu());
            s.type_line("A");
        }
        s.term().wait_exit();
        const std::string& out = s.term().output();
        const std::size_t set = out.find(on), reset = out.rfind(off);
        ASSERT_NE(set, std::string::npos) << interrupt;
        ASSERT_NE(reset, std::string::npos) << interrupt;
        EXPECT_LT(set, reset) << interrupt;
        EXPECT_EQ(out.rfind(on), set) << interrupt;  // never set again after
    }
    // rxvt has no reset: its colour comes back as the foreground that
    // COLORFGBG names, its cursor's own unless a resource says otherwise.
    Launch rxvt;
    rxvt.term = "rxvt-unicode-256color";
    rxvt.env = {"COLORFGBG=0;default;15"};
    Session r(sample::default_options(), rxvt);
    ASSERT_TRUE(r.term().wait_for(kFilePrompt));
    r.term().send("\x03");
    r.term().wait_exit();
    const std::string& rout = r.term().output();
    EXPECT_LT(rout.find("\x1b]12;rgb:aa/aa/aa\a"), rout.rfind("\x1b]12;0\a"));
    EXPECT_NE(rout.rfind("\x1b]12;0\a"), std::string::npos);

    // kitty erases in its default background: the run makes that the PC's
    // black and its default foreground the PC's grey, so that what the shell
    // writes during a stop stays readable, and gives both back.
    Launch kitty;
    kitty.env = {"KITTY_WINDOW_ID=1"};  // as kitty tells itself, whatever TERM says
    Session k(sample::default_options(), kitty);
    ASSERT_TRUE(k.term().wait_for(kFilePrompt));
    k.term().send("\x03");
    k.term().wait_exit();
    const std::string& kout = k.term().output();
    for (const auto& [set, given_back] :
         {std::pair<std::string, std::string>{"\x1b]11;rgb:00/00/00\x1b\\", "\x1b]111\x1b\\"},
          {"\x1b]10;rgb:aa/aa/aa\x1b\\", "\x1b]110\x1b\\"}}) {
        ASSERT_NE(kout.find(set), std::string::npos) << set.substr(1);
        EXPECT_LT(kout.find(set), kout.rfind(given_back)) << set.substr(1);
    }

    // A terminal whose description says nothing of its cursor gets nothing.
    Launch l;
    l.term = "linux";
    Session plain(sample::default_options(), l);
    ASSERT_TRUE(plain.term().wait_for(kFilePrompt));
    EXPECT_EQ(plain.term().output().find("\x1b]12;"), std::string::npos);
}

// Answers piped in, and a terminal that answers the start-up query only
// after the program's wait: the answer is taken in at the end, and nothing
// is left queued for the shell.
TEST(TerminalMotion, ALateAnswerIsTakenInBeforeTheShellReadsIt) {
    TempDir dir;
    sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
    std::ofstream(dir.file("answers")) << "\n\n\nA\n";
    Launch l = program_in(dir);
    l.answer_queries = false;
    l.program = "/bin/sh";
    // After the run, whatever the terminal's input still holds is read.
    l.args = {"-c",
              "\"$VZ\" < answers; stty -icanon -echo min 0 time 5; "
              "od -An -c > leftover; echo DONE"};
    l.env = {"VZ=" + std::string(program_path())};
    PtyScreen term(l);
    ASSERT_TRUE(term.wait_for("VADEZIRO completed."));
    term.send("\x1b[?62;22c");  // the last answer, late
    ASSERT_TRUE(term.wait_for("DONE"));
    std::ifstream in(dir.file("leftover"));
    const std::string leftover((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(leftover, "");
}

}  // namespace
}  // namespace vz::test
