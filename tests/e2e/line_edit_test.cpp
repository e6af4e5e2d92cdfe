// Editing an answer at a line prompt: cursor keys, deletion, keys that are
// never part of an answer, wrapped answers, Ctrl+D, paste, and a stop and
// continue in the middle of a prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr std::size_t kShellAt = 8, kHelpAt = 21, kPrinterAt = 37, kEntriesAt = 58,
                      kStringsAt = 289;

// Keys as xterm sends them.
constexpr char kLeft[] = "\x1b[D", kRight[] = "\x1b[C", kHome[] = "\x1b[H", kEnd[] = "\x1b[F",
               kDelete[] = "\x1b[3~", kUp[] = "\x1b[A";

std::string field(const std::vector<std::uint8_t>& area, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(area.data() + at));
}

// Types `keys` and Enter at the shell-program prompt, then saves; returns the
// name stored.
std::string shell_name_after(const std::string& keys, Session& s) {
    if (!s.term().wait_for(kFilePrompt)) return "<no file prompt>";
    s.type_line("");
    if (!s.wait_output(kShellPrompt)) return "<no shell prompt>";
    s.type_line(keys);
    if (!s.wait_output(kHelpPrompt)) return "<no help prompt>";
    s.type_line("");
    if (!s.wait_output(kMenuPrompt)) return "<no menu>";
    s.type_line("S");
    if (exit_code(s.term().wait_exit()) != 0) return "<not saved>";
    return field(s.settings(), kShellAt);
}

TEST(LineEdit, KeysEditTheAnswerAndNeverBecomePartOfIt) {
    struct Case {
        const char* name;
        std::string keys;
        const char* stored;
        int bells;
    } const cases[] = {
        {"Left, then a character in the middle", std::string("AB") + kLeft + "C", "ACB", 0},
        {"Home, Delete, End", std::string("XYZ") + kHome + kDelete + kEnd + "W", "YZW", 0},
        {"Right back to the end", std::string("AC") + kLeft + kLeft + kRight + "B" + kRight + "D",
         "ABCD", 0},
        {"Ctrl+A, Ctrl+E, Ctrl+D in the middle", "ABCD\x01\x04\x05!", "BCD!", 0},
        {"Backspace and Ctrl+H", "VV.EXEE\x7f\x08X", "VV.EXX", 0},
        {"Ctrl+U before the cursor, Ctrl+K after it",
         std::string("OLDX") + kLeft + kLeft + "\x15" + "N" + "\x0b.COM", "N.COM", 0},
        {"Ctrl+W takes the word before the cursor",
         "ONE TWO\x17"
         "2",
         "ONE 2", 0},
        {"keys that are ignored with a bell",
         std::string("A") + kUp + "\x1bOP" + "\x1bx" + "\x1b[2~" + "\x1b[5~" + "\t" + "\x1b[99~" +
             "\xe2\x82\xac" + "B",
         "AB", 8},
        {"Left at the start and Delete at the end", std::string(kHome) + kLeft + "A" + kDelete, "A",
         2},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(shell_name_after(c.keys, s), c.stored) << c.name;
        EXPECT_EQ(s.bells(), c.bells) << c.name;
    }
}

TEST(LineEdit, TheScreenShowsTheAnswerAndTheCursorWhereItIsEdited) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.type_line("");
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    s.term().send(std::string("ABCDEF") + kLeft + kLeft + kLeft + "\x7f" + "x");
    s.term().settle();
    const std::string prompt = "Enter name of program to execute from shell, <CR> for V.EXE : ";
    const int row = s.term().cursor_row();
    EXPECT_EQ(s.term().row(row), prompt + "ABxDEF");
    EXPECT_EQ(s.term().cursor_col(), static_cast<int>(prompt.size()) + 3);
    s.term().send("\x0b");  // Ctrl+K: the blanks left behind in the prompt's colours
    s.term().settle();
    EXPECT_EQ(s.term().row(row), prompt + "ABx");
    EXPECT_EQ(s.term().cell(row, static_cast<int>(prompt.size()) + 4).bg, bg_color(ATTR_NORMAL));
    s.type_line("");
    EXPECT_TRUE(s.wait_output(kHelpPrompt));
    EXPECT_EQ(s.term().cursor_col(),
              static_cast<int>(
                  std::strlen("Enter name of help file to install, <CR> for VVHELP.TXT : ")));
}

// "->" and 80 characters: the answer wraps at the 80th column as on the PC
// and stays editable across the wrap.
TEST(LineEdit, AWrappedSetupStringIsEditedAtItsStart) {
    Session s;
    ASSERT_TRUE(s.to_menu());
    s.type_line("2");
    ASSERT_TRUE(s.wait_output("New printer name: ["));
    s.type_line("");
    ASSERT_TRUE(s.wait_output("New printer menu entry #0: ["));
    s.type_line("");
    ASSERT_TRUE(s.wait_output("New printer setup string #0:"));
    std::string groups;
    for (int i = 0; i < 20; ++i) groups += "\\027";
    s.term().send(groups);
    s.term().send(std::string(kHome) + kDelete + kDelete + kDelete + kDelete + "\\065");
    s.term().send("x");  // an 81st character: a bell, never stored
    s.term().settle();
    const int row = s.term().cursor_row();
    EXPECT_EQ(s.term().row(row), "->\\065" + groups.substr(4, 74)) << s.term().screen();
    EXPECT_EQ(s.term().row(row + 1), groups.substr(78));
    EXPECT_EQ(s.term().cursor_col(), 6);
    EXPECT_EQ(s.bells(), 1);
    s.type_line("");
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(s.wait_output("New printer menu entry #" + std::to_string(i + 1)));
        s.type_line("");
        ASSERT_TRUE(s.wait_output("New printer setup string #" + std::to_string(i + 1)));
        s.type_line("");
    }
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line("S");
    ASSERT_EQ(exit_code(s.term().wait_exit()), 0);
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[kStringsAt], 20);
    EXPECT_EQ(area[kStringsAt + 1], 65);
    for (int i = 2; i <= 20; ++i) EXPECT_EQ(area[kStringsAt + i], 27) << i;
}

// Edits in the middle of a 60-character answer that wraps at the 80th
// column, where the view moves the rest of the row on the terminal itself
// (deleting and inserting characters, erasing to the end of the line): on
// a terminal that erases in the current background and on one that does
// not, narrower and wider than the PC's 80 columns, and on one without
// those means. What the screen shows is the answer the program takes, the
// cursor where it is edited, and the blanks after it in the prompt's colours.
TEST(LineEdit, EditsInTheMiddleOfAWrappedAnswerShowWhatIsTaken) {
    const struct {
        const char* term;
        int cols;
        bool colours;
    } terminals[] = {{"xterm-256color", 80, true},
                     {"screen", 80, true},
                     {"xterm-256color", 50, true},
                     {"xterm-256color", 100, true},
                     {"vt100", 80, false}};
    std::string answer;
    for (int i = 0; i < 60; ++i) answer += static_cast<char>(i % 10 == 9 ? ' ' : 'a' + i % 26);
    std::string keys = answer;
    for (int i = 0; i < 38; ++i) keys += kLeft;
    // Backspace, Delete, two typed, Ctrl+W, one typed, End, Left x5, Ctrl+K,
    // Home, one typed: each a move of the rest of the answer.
    keys += std::string("\x7f") + kDelete + "XY" + "\x17" + "Z" + kEnd + kLeft + kLeft + kLeft +
            kLeft + kLeft + "\x0b" + kHome + "Q";
    const std::string prompt = std::string(kFilePrompt) + " ";
    for (const auto& [term, cols, colours] : terminals) {
        const std::string name = std::string(term) + " at " + std::to_string(cols);
        Launch l;
        l.term = term;
        l.cols = cols;
        Session s(sample::default_options(), l);
        ASSERT_TRUE(s.term().wait_for(kFilePrompt)) << name;
        s.term().send(keys);
        s.term().settle();
        const int width = std::min(cols, 80);
        // The line that begins at a row starting with `start`, the rows
        // the view wrapped it into joined.
        const auto line_at = [&](const std::string& start, int& end_row) {
            int top = s.term().rows() - 1;
            while (top > 0 && s.term().row(top).rfind(start, 0) != 0) --top;
            std::string line;
            end_row = top;
            for (int r = top; r < s.term().rows() && !s.term().row(r).empty(); ++r) {
                const std::string row = s.term().row(r);
                line += row + std::string(static_cast<std::size_t>(width) - row.size(), ' ');
                end_row = r;
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            return line;
        };
        int end_row = 0;
        const std::string shown = line_at("Enter program name", end_row);
        const int top = end_row - static_cast<int>(shown.size() - 1) / width;
        EXPECT_EQ(s.term().cursor_row(), top + static_cast<int>(prompt.size() + 1) / width) << name;
        EXPECT_EQ(s.term().cursor_col(), static_cast<int>(prompt.size() + 1) % width) << name;
        for (int c = static_cast<int>(s.term().row(end_row).size()); colours && c < width; ++c)
            EXPECT_EQ(s.term().cell(end_row, c).bg, bg_color(ATTR_NORMAL)) << name << " col " << c;
        s.type_line("");
        EXPECT_EQ(exit_code(s.term().wait_exit()), 1) << name;  // no such file
        const std::string message = line_at("Error", end_row);
        const std::size_t at = message.find("Cannot open ") + std::strlen("Cannot open ");
        const std::string taken = message.substr(at, message.rfind(" file.") - at);
        EXPECT_EQ(shown, prompt + taken) << name << "\n" << s.term().screen();
    }
}

// Ctrl+D on an empty line ends the input of that prompt alone: it takes its
// default, and the next prompt reads as usual. At the menu it ends the run
// without saving.
TEST(LineEdit, CtrlDOnAnEmptyLineEndsOnlyThatPrompt) {
    Session s(sample::default_options());
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.term().send("\x04");
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    s.term().send("\x04");
    ASSERT_TRUE(s.wait_output(kHelpPrompt));
    s.type_line("NEW.HLP");
    ASSERT_TRUE(s.wait_output(kMenuPrompt));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_EQ(field(s.settings(), kShellAt), "V.EXE");
    EXPECT_EQ(field(s.settings(), kHelpAt), "NEW.HLP");

    Session m;
    ASSERT_TRUE(m.to_menu());
    m.term().send("\x04");
    EXPECT_EQ(exit_code(m.term().wait_exit()), 2);
    EXPECT_NE(m.term().screen().find("Program aborted - file NOT saved"), std::string::npos);
    EXPECT_EQ(m.file_bytes(), m.original());
}

TEST(LineEdit, APasteOfTwoLinesAnswersTwoPrompts) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.type_line("");
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    EXPECT_TRUE(s.wait_output("\x1b[?2004h"));  // bracketed paste on while a line is read
    // Pasted text goes in as typed; its editing keys are only text it cannot hold.
    s.term().send("\x1b[200~ONE\x15.COM\r\nTWO.HLP\r\x1b[201~");
    ASSERT_TRUE(s.wait_output(kMenuPrompt));
    EXPECT_GT(s.count_output("\x1b[?2004l"), 0);
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_EQ(field(s.settings(), kShellAt), "ONE.COM");
    EXPECT_EQ(field(s.settings(), kHelpAt), "TWO.HLP");
}

// A stop and a continue from a job-control shell: while stopped the terminal
// is in the shell's modes; after fg the prompt is drawn again with what was
// typed, the keys work as before, and nothing typed is lost.
TEST(LineEdit, SuspendAndResumeAtALinePromptAndAtTheHotKeyPrompt) {
    TempDir dir;
    const std::vector<std::uint8_t> original = sample::build(sample::default_options());
    sample::write_file(dir.file("VV.EXE"), original);
    PtyScreen term(job_control_shell(dir));
    ASSERT_TRUE(term.wait_for("$"));
    term.send("\"$VZ\"\r");
    ASSERT_TRUE(term.wait_for(kFilePrompt));
    term.send("\r\r");
    ASSERT_TRUE(term.wait_for(kHelpPrompt));
    // Typed once the editor reads: what the screen then shows it has read,
    // and the Ctrl+Z below cannot throw away.
    ASSERT_TRUE(wait_raw(term));
    const pid_t vz = term.foreground_group();
    term.send("HELP");
    ASSERT_TRUE(wait_key_wait(vz));
    ASSERT_TRUE(term.wait_for(std::string(kHelpPrompt) + ", <CR> for VVHELP.TXT : HELP"));

    term.send("\x1a");  // Ctrl+Z at the line prompt
    ASSERT_TRUE(term.wait_for("Stopped"));
    term.settle();
    EXPECT_TRUE(cooked(term));
    term.send("fg\r");
    ASSERT_TRUE(wait_key_wait(vz));  // the prompt drawn again
    term.settle();
    EXPECT_EQ(term.row(term.cursor_row()),
              std::string(kHelpPrompt) + ", <CR> for VVHELP.TXT : HELP")
        << term.screen();
    EXPECT_TRUE(raw(term));
    term.send(std::string(kLeft) + "X\r");  // editing goes on where it was
    ASSERT_TRUE(term.wait_for(kMenuPrompt));

    term.send("3\r");
    ASSERT_TRUE(term.wait_for("New Hot Key: [Alt v] :"));
    term.settle(300);
    ASSERT_TRUE(raw(term));
    // At the hot-key prompt Ctrl+Z is a key; the stop comes from outside.
    ASSERT_EQ(::kill(-term.foreground_group(), SIGTSTP), 0);
    ASSERT_TRUE(term.wait_for("Stopped"));
    term.settle();
    EXPECT_TRUE(cooked(term));
    term.send("fg\r");
    ASSERT_TRUE(wait_key_wait(vz));  // the prompt drawn again
    term.settle();
    EXPECT_EQ(term.row(term.cursor_row()), "New Hot Key: [Alt v] :") << term.screen();
    EXPECT_TRUE(raw(term));
    term.send("\x1b[1;5P");  // Ctrl+F1
    ASSERT_TRUE(term.wait_for("Ctrl F1"));
    ASSERT_TRUE(term.wait_for(kMenuPrompt));
    term.send("S\r");
    ASSERT_TRUE(term.wait_for("VADEZIRO completed."));
    const std::vector<std::uint8_t> now = read_bytes(dir.file("VV.EXE"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.data() + 6720 + 8 + kHelpAt)), "HELXP");
    EXPECT_EQ(now[6720 + 8 + 35], 0x5E);  // Ctrl F1
}

// Answers pasted with Ctrl+Z behind them, in one write: the kernel, which
// makes the suspend signal as the key arrives, would throw away all that was
// not read yet; read as a key, it stops the run once every answer before it
// is taken, and what follows it is the shell's. After fg the run goes on at
// the prompt it stopped at, and S stores every answer. The same where the
// terminal's own line input reads the answers (TERM=dumb): there the line
// being typed when Ctrl+Z comes is thrown away, as the terminal does.
TEST(LineEdit, AnswersPastedBeforeCtrlZAreKeptAndWhatFollowsIsTheShells) {
    for (const char* term_name : {"xterm-256color", "dumb"}) {
        const bool edited = std::string(term_name) != "dumb";
        TempDir dir;
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        Launch l = program_in(dir);
        l.job_shell = true;
        l.term = term_name;
        PtyScreen term(l);
        ASSERT_TRUE(term.wait_for(kFilePrompt)) << term_name;
        if (edited) {
            ASSERT_TRUE(wait_raw(term));
        } else {
            ASSERT_TRUE(wait_line_read(term.job_pid())) << term_name;
        }
        // The file, both names, the printer menu: a printer name, entry 0
        // kept, its setup string; then Ctrl+Z at entry 1 (after the start
        // of an answer, which the terminal's own line input throws away),
        // and a line for the shell.
        term.send(std::string("\r\r\r2\rEpson LQ\r\r\\027E\r") + (edited ? "" : "ab") +
                  "\x1a" "echo after\r");
        EXPECT_EQ(term.job(JobCommand::wait), JobState::stopped) << term_name;
        EXPECT_TRUE(cooked(term)) << term_name;
        EXPECT_EQ(term.shell_line(), edited ? "echo after\r" : "echo after\n") << term_name;
        EXPECT_EQ(term.job(JobCommand::foreground), JobState::running) << term_name;
        if (edited) {
            ASSERT_TRUE(wait_key_wait(term.job_pid()));
            term.settle();
            EXPECT_EQ(term.row(term.cursor_row()),
                      "New printer menu entry #1: [Condensed 17 cpi    ] :")
                << term.screen();
        }
        std::string rest;
        for (int i = 1; i < 10; ++i) rest += "\r\r";
        term.send(rest + "S\r");
        EXPECT_EQ(term.job(JobCommand::wait), JobState::ended) << term_name;
        const std::vector<std::uint8_t> now = read_bytes(dir.file("VV.EXE"));
        const auto at = static_cast<long>(sample::default_options().offset) + 8;
        const std::vector<std::uint8_t> area(now.begin() + at, now.begin() + at + 499);
        EXPECT_EQ(field(area, kPrinterAt), "Epson LQ") << term_name;
        EXPECT_EQ(area[kStringsAt], 2) << term_name;
        EXPECT_EQ(area[kStringsAt + 1], 27) << term_name;
        EXPECT_EQ(area[kStringsAt + 2], 'E') << term_name;
        EXPECT_EQ(field(area, kEntriesAt + 21), "Condensed 17 cpi    ") << term_name;
    }
}

// Answers and Ctrl+Z typed between two prompts, while the run waits for a
// lock another program holds on the file: the terminal stays raw after an
// answer, so the kernel neither stops the run at once nor throws the
// answers away; both names are taken, and the run stops at the menu.
TEST(LineEdit, AnswersAndCtrlZTypedBetweenPromptsAreKept) {
    TempDir dir;
    sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
    Launch l = program_in(dir);
    l.job_shell = true;
    PtyScreen term(l);
    // Taken once the terminal's processes are forked, so that none shares it.
    const int held = ::open(dir.file("VV.EXE").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(term.wait_for(kFilePrompt));
    ASSERT_TRUE(wait_raw(term));
    term.send("\r");
    ASSERT_TRUE(wait_sleeping(term.job_pid()));  // at the load, waiting for the lock
    EXPECT_TRUE(raw(term));
    term.send("\r\r\x1a" "echo after\r");
    ::close(held);
    EXPECT_EQ(term.job(JobCommand::wait), JobState::stopped) << term.screen();
    EXPECT_EQ(term.shell_line(), "echo after\r");
    EXPECT_EQ(term.job(JobCommand::foreground), JobState::running);
    ASSERT_TRUE(wait_key_wait(term.job_pid()));
    term.settle();
    EXPECT_EQ(term.row(term.cursor_row()), kMenuPrompt) << term.screen();
    term.send("A\r");
    EXPECT_EQ(term.job(JobCommand::wait), JobState::ended);
    EXPECT_EQ(read_bytes(dir.file("VV.EXE")),
              sample::build(sample::default_options()));
}

}  // namespace
}  // namespace vz::test
