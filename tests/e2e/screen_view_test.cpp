// The PC screen kept by the program and shown by the terminal: resize storms,
// a prompt and answer that fill the new width exactly, prompts that wrap or
// span rows after a stop, the background and an orphaned start, and a
// description with padding.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

const std::string kTitle1 = "VADEZIRO for Vantip: the configurator of the Vantip help program";
const std::string kTitle2 = "Configuration program for: Vantip v1.10  February, 1991.";
const std::string kFileLine = std::string(kFilePrompt) + " ";

// The screen's rows, joined with '|', trailing empty rows left out.
std::string shown(const PtyScreen& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.rows(); ++r) rows.push_back(t.row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (const std::string& r : rows) out += r + "|";
    return out;
}

// Each line cut into rows of `width` characters, as shown() reads them.
std::string wrapped(const std::vector<std::string>& lines, std::size_t width) {
    std::string out;
    for (const std::string& l : lines) {
        for (std::size_t at = 0; at == 0 || at < l.size(); at += width) {
            std::string row = l.substr(at, width);
            while (!row.empty() && row.back() == ' ') row.pop_back();
            out += row + "|";
        }
    }
    return out;
}

// Resizes as fast as a window dragged about, between two reads at the file
// prompt; once the storm is over and the size is 80x25 again, the screen is
// what it was: every row once, none lost, the cursor after the answer. On
// the way, a width that the prompt and its answer fill exactly keeps every
// row above them, however often it comes back.
TEST(PcScreen, ResizeStormsLeaveTheScreenAsItWas) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> sizes;  // rows, columns
    } storms[] = {
        {"down and up", {{5, 20}, {10, 40}, {5, 20}, {25, 80}}},
        {"through one cell", {{1, 1}, {1, 80}, {1, 1}, {1, 80}, {1, 1}, {1, 80}, {1, 1}, {25, 80}}},
        {"thirty at random",
         {{7, 33},  {19, 71}, {3, 12},  {25, 80}, {11, 45}, {2, 79}, {24, 50}, {9, 27},
          {25, 99}, {16, 64}, {4, 8},   {22, 80}, {13, 39}, {6, 90}, {25, 51}, {8, 17},
          {18, 60}, {1, 40},  {25, 30}, {12, 80}, {20, 49}, {5, 66}, {14, 21}, {25, 81},
          {3, 3},   {17, 72}, {10, 55}, {23, 44}, {2, 2},   {25, 80}}},
    };
    const std::string expected = kTitle1 + "|" + kTitle2 + "|" + kFileLine + "xy|";
    for (const auto& storm : storms) {
        Session s;
        ASSERT_TRUE(s.term().wait_for(kFilePrompt));
        s.term().send("xy");
        ASSERT_TRUE(s.term().wait_for(kFileLine + "xy"));
        for (const auto& [rows, cols] : storm.sizes) {
            s.term().resize(rows, cols, false);
            s.term().settle(20);
        }
        s.term().settle(300);
        EXPECT_EQ(shown(s.term()), expected) << storm.name << "\n" << s.term().screen();
        EXPECT_EQ(s.term().cursor_row(), 2) << storm.name;
        EXPECT_EQ(s.term().cursor_col(), 50) << storm.name;
    }

    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.term().send("xy");
    ASSERT_TRUE(s.term().wait_for(kFileLine + "xy"));
    for (int i = 0; i < 3; ++i) {
        s.term().resize(25, 50);
        s.term().settle(300);
        EXPECT_EQ(shown(s.term()), wrapped({kTitle1, kTitle2, kFileLine + "xy"}, 50)) << i;
        EXPECT_EQ(s.term().cursor_row(), 5) << i;  // the next row: the answer fills this one
        EXPECT_EQ(s.term().cursor_col(), 0) << i;
        s.term().resize(25, 80);
        s.term().settle(300);
        EXPECT_EQ(shown(s.term()), expected) << i;
    }
    s.term().send("\x7f\x7f\r");  // the answer, edited at 80 columns again, still works
    ASSERT_TRUE(s.wait_output(kShellPrompt));
}

// A job-control shell running the program on a sample, at the given width.
struct ShellRun {
    TempDir dir;
    std::unique_ptr<PtyScreen> term;
    explicit ShellRun(int cols = 80, int rows = 25) {
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        Launch l = job_control_shell(dir);
        l.cols = cols;
        l.rows = rows;
        term = std::make_unique<PtyScreen>(l);
    }
    // The row where text begins a row, searching from the bottom; -1 when none.
    int last_row_with(const std::string& text) const {
        for (int r = term->rows() - 1; r >= 0; --r)
            if (term->row(r).rfind(text, 0) == 0) return r;
        return -1;
    }
    // Ctrl+Z, then fg, then the repaint, which ends with `last`.
    void stop_and_resume(const std::string& last) {
        term->send("\x1a");
        ASSERT_TRUE(term->wait_for("Stopped"));
        term->settle();
        fg(last);
    }
    void fg(const std::string& last) {
        const std::size_t mark = term->output().size();
        term->send("fg\r");
        for (int i = 0; i < 200 && term->output().find(last, mark) == std::string::npos; ++i)
            term->settle(50);
        term->settle(300);
    }
};

// After Ctrl+Z and fg, the whole prompt comes back below the shell's lines:
// a prompt that the terminal's width wraps from its first row, the
// setup-string prompt with its heading and current value, the colour
// prompt without the blank line before it, and the main menu whole, from its
// first line, on a terminal whose rows other output has scrolled; a resize
// then paints the screen whole at the new width.
TEST(PcScreen, AStopAndFgDrawTheWholePromptAgain) {
    {
        ShellRun run(30);
        ASSERT_TRUE(run.term->wait_for("$"));
        run.term->send("\"$VZ\"\r");
        ASSERT_TRUE(run.term->wait_for("<CR> for VV.EXE :"));
        // Typed once the editor reads, and shown by it (not by the terminal's
        // echo): else Ctrl+Z may throw "AB" away, unread.
        ASSERT_TRUE(wait_raw(*run.term));
        run.term->send("AB");
        ASSERT_TRUE(wait_key_wait(run.term->foreground_group()));
        ASSERT_TRUE(run.term->wait_for("<CR> for VV.EXE : AB"));
        run.stop_and_resume("AB");
        const int r = run.term->cursor_row();
        EXPECT_EQ(run.term->row(r - 2), "\"${VZ}\"") << run.term->screen();
        EXPECT_EQ(run.term->row(r - 1), "Enter program name to config,") << run.term->screen();
        EXPECT_EQ(run.term->row(r), "<CR> for VV.EXE : AB");
        EXPECT_EQ(run.term->cursor_col(), 20);

        run.term->resize(25, 40);
        run.term->settle(300);
        EXPECT_EQ(shown(*run.term), wrapped({kTitle1, kTitle2, kFileLine + "AB"}, 40))
            << run.term->screen();
        EXPECT_EQ(run.term->cursor_row(), 5);
        EXPECT_EQ(run.term->cursor_col(), 10);
        run.term->send(
            "\x7f"
            "C\r");
        ASSERT_TRUE(run.term->wait_for("Cannot open AC")) << run.term->screen();
    }
    {
        ShellRun run;
        ASSERT_TRUE(run.term->wait_for("$"));
        run.term->send("\"$VZ\"\r");
        ASSERT_TRUE(run.term->wait_for(kFilePrompt));
        run.term->send("\r\r\r2\r\r\r");
        // "->" alone would be found in the main menu's prompt already.
        ASSERT_TRUE(run.term->wait_for("New printer setup string #0:"));
        ASSERT_TRUE(wait_raw(*run.term));
        run.term->send("AB");
        ASSERT_TRUE(wait_key_wait(run.term->foreground_group()));
        ASSERT_TRUE(run.term->wait_for("->AB"));
        run.stop_and_resume("->AB");
        const int r = run.last_row_with("->AB");
        ASSERT_GE(r, 3) << run.term->screen();
        EXPECT_EQ(run.term->row(r - 3), "\"${VZ}\"") << run.term->screen();
        EXPECT_EQ(run.term->row(r - 2), "New printer setup string #0:");
        EXPECT_EQ(run.term->row(r - 1).rfind(" [", 0), 0u) << run.term->row(r - 1);
        EXPECT_EQ(run.term->cursor_row(), r);
        EXPECT_EQ(run.term->cursor_col(), 4);
    }
    {
        // The colour prompt, after the blank line of its "\r\n\n": from its
        // own row, right below the shell's lines.
        ShellRun run;
        ASSERT_TRUE(run.term->wait_for("$"));
        run.term->send("\"$VZ\"\r");
        ASSERT_TRUE(run.term->wait_for(kFilePrompt));
        run.term->send("\r\r\r1\r");
        ASSERT_TRUE(run.term->wait_for("New attribute for Help Screen: ["));
        run.term->settle();
        run.stop_and_resume("New attribute for Help Screen: ");
        const int r = run.term->cursor_row();
        EXPECT_EQ(run.term->row(r - 1), "\"${VZ}\"") << run.term->screen();
        EXPECT_EQ(run.term->row(r).rfind("New attribute for Help Screen: [", 0), 0u)
            << run.term->screen();
    }
    {
        // The menu, back from the hot-key prompt on a terminal of 10 rows.
        ShellRun run(80, 10);
        ASSERT_TRUE(run.term->wait_for("$"));
        run.term->send("\"$VZ\"\r");
        ASSERT_TRUE(run.term->wait_for(kFilePrompt));
        run.term->send("\r\r\r3\r");
        ASSERT_TRUE(run.term->wait_for("New Hot Key: ["));
        run.term->send("\r");
        ASSERT_TRUE(run.term->wait_for("-->"));
        ASSERT_TRUE(wait_raw(*run.term));
        ASSERT_TRUE(wait_key_wait(run.term->foreground_group()));
        run.term->settle();
        run.stop_and_resume(kMenuPrompt);
        const int r = run.term->cursor_row();
        ASSERT_EQ(r, 9) << run.term->screen();
        const char* const menu[] = {"-------------------------", "1 = Modify Colors",
                                    "2 = Modify Printer Setups", "3 = Modify Hot Key",
                                    "A = Abort & exit program",  "S = Save & exit program",
                                    kMenuPrompt};
        EXPECT_EQ(run.term->row(r - 7), "\"${VZ}\"") << run.term->screen();
        for (int i = 0; i < 7; ++i) EXPECT_EQ(run.term->row(r - 6 + i), menu[i]) << run.term->screen();
        EXPECT_EQ(run.term->cursor_col(), 31);
        run.term->send("A\r");
        ASSERT_TRUE(run.term->wait_for("VADEZIRO completed."));
    }
}

// Stopped, then continued in the background by bg or by a SIGCONT from
// elsewhere: the program writes nothing and changes no mode of the shell's
// terminal; fg brings it back with its prompt.
TEST(PcScreen, TheBackgroundIsNeverTouched) {
    ShellRun run;
    PtyScreen& t = *run.term;
    ASSERT_TRUE(t.wait_for("$"));
    t.send("\"$VZ\"\r");
    ASSERT_TRUE(t.wait_for(kFilePrompt));
    t.send("\r\r\r2\r\r\r");
    // "->" alone would be found in the main menu's prompt already, and the
    // stop then land while the answers typed ahead are still read (and
    // thrown away by the terminal's suspend key).
    ASSERT_TRUE(t.wait_for("New printer setup string #0:"));
    t.settle();
    t.send("\x1a");
    ASSERT_TRUE(t.wait_for("Stopped"));
    t.settle();
    for (const char* command : {"bg\r", "kill -CONT %1\r", "kill -CONT %1\r"}) {
        const std::size_t mark = t.output().size();
        t.send(command);
        t.settle(600);
        t.send("\r");
        t.settle(300);
        const std::string after = t.output().substr(mark);
        EXPECT_EQ(after.find('\x1b'), std::string::npos) << command << ": " << after;
        EXPECT_TRUE(cooked(t)) << command;
    }
    run.fg("->");
    const int r = run.last_row_with("->");
    ASSERT_GE(r, 3) << t.screen();
    EXPECT_EQ(t.row(r - 3), "\"${VZ}\"") << t.screen();  // the shell's, and the prompt once
    EXPECT_EQ(t.row(r - 2), "New printer setup string #0:") << t.screen();
    EXPECT_EQ(t.cursor_row(), r);
    t.send("\x03");
    t.settle(300);
    EXPECT_TRUE(cooked(t));
}

// A program started as the one job of the test's own job-control shell, on
// a sample file.
struct JobRun {
    TempDir dir;
    std::unique_ptr<PtyScreen> term;
    explicit JobRun(int cols = 80) {
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        Launch l = program_in(dir);
        l.job_shell = true;
        l.cols = cols;
        term = std::make_unique<PtyScreen>(l);
    }
};

// A stop that lands while the program waits for a full terminal (a paste of
// 300 menu answers, the terminal not read meanwhile), then SIGCONT as bg
// sends it: what was left of the write is never sent from the background,
// nor any mode change; the next read stops the program again, and fg
// brings the menu back, where the rest of the paste is answered.
TEST(PcScreen, AWriteCutShortByAStopIsNeverFinishedInTheBackground) {
    JobRun run;
    PtyScreen& t = *run.term;
    ASSERT_TRUE(t.wait_for(kFilePrompt));
    t.send("\r\r\r");
    ASSERT_TRUE(t.wait_for(kMenuPrompt));
    t.settle();
    std::string paste;
    for (int i = 0; i < 300; ++i) paste += "zz\r";
    t.send(paste);
    ASSERT_TRUE(t.wait_job_blocked_in_write());
    ASSERT_EQ(t.job(JobCommand::stop), JobState::stopped);
    t.settle();
    const std::size_t mark = t.output().size();
    ASSERT_EQ(t.job(JobCommand::background), JobState::running);
    EXPECT_EQ(t.job(JobCommand::wait), JobState::stopped);  // at its next read
    t.settle();
    EXPECT_EQ(t.output().substr(mark), "");
    EXPECT_TRUE(cooked(t));

    ASSERT_EQ(t.job(JobCommand::foreground), JobState::running);
    t.send("A\r");
    EXPECT_EQ(t.job(JobCommand::wait), JobState::ended);
    t.settle();
    EXPECT_NE(t.screen().find("VADEZIRO completed."), std::string::npos) << t.screen();
    EXPECT_TRUE(cooked(t));
}

// The terminal taken from the program after it has asked for the
// foreground and before its write (as a SIGSTOP there and the shell would
// do): at a line prompt, in its raw mode, the kernel refuses the write and
// stops the program, and fg shows the key typed.
TEST(PcScreen, AWriteWhoseTerminalWasTakenAfterTheQuestionIsRefused) {
    JobRun run;
    PtyScreen& t = *run.term;
    ASSERT_TRUE(t.wait_for(kFilePrompt));
    t.settle();
    const JobState armed = t.job(JobCommand::take_at_write);
    if (armed == JobState::untraceable) GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_EQ(armed, JobState::running);
    const std::size_t mark = t.output().size();
    t.send("Q");
    EXPECT_EQ(t.job_reply(), JobState::stopped);
    t.settle();
    EXPECT_EQ(t.output().substr(mark), "");
    ASSERT_EQ(t.job(JobCommand::foreground), JobState::running);
    t.settle(300);
    EXPECT_EQ(t.row(t.cursor_row()), std::string(kFilePrompt) + " Q") << t.screen();
    t.send("\x7f\r");
    ASSERT_TRUE(t.wait_for(kShellPrompt)) << t.screen();
}

// The window made narrower while the program is stopped (the kernel tells
// only the shell, then in the foreground): at fg the screen is painted at
// the new width, and the next key goes where the answer is.
TEST(PcScreen, AResizeWhileStoppedIsSeenAtFg) {
    for (const bool with_stop_signal : {false, true}) {
        JobRun run;
        PtyScreen& t = *run.term;
        ASSERT_TRUE(t.wait_for(kFilePrompt));
        t.send("\r");
        ASSERT_TRUE(t.wait_for(kShellPrompt));
        t.send("abc");
        ASSERT_TRUE(t.wait_for("V.EXE : abc"));
        t.settle();
        if (with_stop_signal) {
            // SIGSTOP, which the program never sees, and the shell takes
            // the terminal all the same.
            kill(t.job_pid(), SIGSTOP);
            ASSERT_EQ(t.job(JobCommand::wait), JobState::stopped);
            ASSERT_EQ(t.job(JobCommand::background), JobState::running);
            ASSERT_EQ(t.job(JobCommand::wait), JobState::stopped);
        } else {
            ASSERT_EQ(t.job(JobCommand::stop), JobState::stopped);
        }
        t.resize(25, 40);
        ASSERT_EQ(t.job(JobCommand::foreground), JobState::running);
        t.settle(300);
        t.send("K");
        t.settle(300);
        const std::string line =
            "Enter name of program to execute from shell, <CR> for V.EXE : abcK";
        const int r = t.cursor_row();
        EXPECT_EQ(t.cursor_col(), static_cast<int>(line.size() % 40)) << t.screen();
        EXPECT_EQ(t.row(r), line.substr(line.size() / 40 * 40)) << t.screen();
        EXPECT_EQ(t.row(r - 1), line.substr(0, 40)) << t.screen();
        t.send("\r");
        ASSERT_TRUE(t.wait_for(kHelpPrompt)) << t.screen();
    }
}

// In an orphaned process group, which can never be brought to the
// foreground, the program says so in one line and ends with status 1,
// having sent the terminal nothing.
TEST(PcScreen, AnOrphanedStartEndsAtOnce) {
    ShellRun run;
    PtyScreen& t = *run.term;
    ASSERT_TRUE(t.wait_for("$"));
    const std::size_t mark = t.output().size();
    t.send("( (sleep 0.3; \"$VZ\"; echo \"status $?\" > st) & )\r");
    ASSERT_TRUE(t.wait_for("vadeziro: the terminal belongs to another job")) << t.screen();
    t.settle(500);
    std::ifstream in(run.dir.file("st"));
    std::string status;
    std::getline(in, status);
    EXPECT_EQ(status, "status 1");
    EXPECT_EQ(t.output().substr(mark).find('\x1b'), std::string::npos);
    EXPECT_TRUE(cooked(t));
}

// A description with padding (vt100's "$<2>") never sends it as text.
TEST(PcScreen, PaddingIsNeverSentAsText) {
    Launch l;
    l.term = "vt100";
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.to_menu());
    s.type_line("1");
    ASSERT_TRUE(s.wait_output("New attribute for Help Screen: "));
    s.term().send("\x03");
    s.term().wait_exit();
    EXPECT_EQ(s.term().output().find("$<"), std::string::npos);
}

// Where the description and COLORTERM already tell the colours, the first
// prompt follows the start-up query at once, without waiting for its
// answers (a wait would last half a second); an answer that comes later
// still counts: kitty's keyboard protocol is used at the hot-key prompt, and
// keys typed before the answer reach the prompt.
TEST(PcScreen, TheFirstPromptDoesNotWaitForTheTerminal) {
    Launch l;
    l.env = {"COLORTERM=truecolor"};
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output("\x1b[c"));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(400));
    EXPECT_EQ(s.term().cell(0, 0).fg, fg_color(ATTR_BRIGHT));
    s.term().send("VV");
    s.term().send("\x1b[?0u\x1b[?62;22c");
    s.term().send(".EXE\r\r\r3\r");
    ASSERT_TRUE(s.wait_output("\x1b[>1u")) << s.term().screen();
    EXPECT_NE(s.term().screen().find(kFileLine + "VV.EXE"), std::string::npos);
    s.term().send("\r");
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line("A");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
}

// Where the colours hang on the terminal's answer, the first prompt still
// comes at once, in the 256 colours the description promises, keys typed
// before the answer reach it, and the answer, when it comes, paints the
// screen again in the exact palette. rxvt, asked its cursor's colour, gets
// the PC's colour set at start (given back as COLORFGBG says) or, where
// nothing says it, once the answer tells it; the told colour is given back.
TEST(PcScreen, TheFirstPromptDoesNotWaitForTheColourAnswer) {
    const std::string kGrey = "\x1b]12;rgb:aa/aa/aa\a", kTold = "\x1b]12;rgb:1111/2222/3333\a";
    const struct {
        const char* name;
        std::string term;
        std::vector<std::string> env;
        std::string cursor_answer;  // "" where the cursor colour is not asked
        bool grey_before_answer;    // the PC's cursor colour set before the answer
    } cases[] = {
        {"xterm-256color", "xterm-256color", {}, "", false},
        {"rxvt with COLORFGBG", "rxvt-unicode-256color", {"COLORFGBG=0;default;15"}, kTold, true},
        {"rxvt alone", "rxvt-unicode-256color", {}, kTold, false},
    };
    for (const auto& c : cases) {
        Launch l;
        l.term = c.term;
        l.env = c.env;
        l.answer_queries = false;
        Session s(sample::default_options(), l);
        ASSERT_TRUE(s.wait_output("\x1b[c")) << c.name;
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(s.term().wait_for(kFilePrompt)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(400))
            << c.name;
        EXPECT_EQ(s.term().cell(0, 0).fg, 231) << c.name;  // white, in the 256 colours
        EXPECT_EQ(s.term().output().find("\x1b[38;2;255;255;255m"), std::string::npos) << c.name;
        if (!c.cursor_answer.empty()) {
            EXPECT_EQ(s.term().output().find(kGrey) != std::string::npos, c.grey_before_answer)
                << c.name;
        }
        const std::size_t before_answer = s.term().output().size();
        s.term().send("AB");
        s.term().send(c.cursor_answer + "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?62;22c");
        s.term().send("C");
        ASSERT_TRUE(s.wait_output("\x1b[38;2;255;255;255m")) << c.name;
        s.term().settle();
        EXPECT_EQ(s.term().cell(0, 0).fg, fg_color(ATTR_BRIGHT)) << c.name << s.term().screen();
        EXPECT_EQ(s.term().cell(24, 79).bg, bg_color(ATTR_NORMAL)) << c.name;
        EXPECT_EQ(s.term().row(2), kFileLine + "ABC") << c.name;
        s.term().send("\x03");
        s.term().wait_exit();
        const std::string& out = s.term().output();
        if (c.cursor_answer.empty()) continue;
        EXPECT_EQ(out.find("\x1b]12;0\a"), std::string::npos) << c.name;
        EXPECT_NE(out.find(kGrey), std::string::npos) << c.name;
        EXPECT_LT(out.find(kGrey), out.rfind(kTold)) << c.name;
        EXPECT_GE(out.rfind(kTold), before_answer) << c.name;
    }
}

// A 24-bit colour shown back after the start-up wait is over still counts:
// the screen is painted again in the exact palette.
TEST(PcScreen, ALateColourAnswerRepaintsInTheExactPalette) {
    Launch l;
    l.term = "xterm";  // 8 colours, unless the terminal shows 24-bit colour back
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    EXPECT_EQ(s.term().cell(0, 0).fg, 7);  // ANSI white, with bold
    s.term().send("AB");
    s.term().send("\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?62;22c");
    s.term().settle(300);
    EXPECT_EQ(s.term().cell(0, 0).fg, fg_color(ATTR_BRIGHT)) << s.term().screen();
    EXPECT_EQ(s.term().cell(2, 0).bg, bg_color(ATTR_NORMAL));
    EXPECT_EQ(s.term().row(2), kFileLine + "AB");
}

// A terminal that never answers: the exit waits for the owed answer once,
// half a second, and not again.
TEST(PcScreen, ASilentTerminalIsAwaitedOnceAtTheEnd) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.to_menu());
    s.term().settle(600);  // the start-up wait is over
    const auto before = std::chrono::steady_clock::now();
    s.type_line("A");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));  // two waits would take this long
    EXPECT_TRUE(cooked(s.term()));
}

// xterm tells its cursor's style when asked: the run's blinking underline
// is set once the answer is in, and exactly the told style is given back
// when a signal ends the run; without an answer the description's reset is.
TEST(PcScreen, TheCursorStyleToldIsGivenBack) {
    const struct {
        const char* name;
        std::string answer;  // to the start-up query, "" for none at all
        std::string given_back;
    } cases[] = {
        {"a steady underline", "\x1bP1$r4 q\x1b\\\x1b[?62;22c", "\x1b[4 q"},
        {"no style told", "\x1b[?62;22c", "\x1b[2 q"},
    };
    for (const auto& c : cases) {
        Launch l;
        l.env = {"XTERM_VERSION=XTerm(379)"};
        l.answer_queries = false;
        Session s(sample::default_options(), l);
        ASSERT_TRUE(s.wait_output("\x1bP$q q\x1b\\")) << c.name;
        s.term().send(c.answer);
        ASSERT_TRUE(s.term().wait_for(kFilePrompt));
        ASSERT_TRUE(s.wait_output("\x1b[3 q")) << c.name;  // the PC's blinking underline
        s.term().send("\x03");
        s.term().wait_exit();
        const std::string& out = s.term().output();
        EXPECT_LT(out.find("\x1b[3 q"), out.rfind(c.given_back)) << c.name;
        if (c.given_back != "\x1b[2 q") {
            EXPECT_EQ(out.find("\x1b[2 q"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
}  // namespace vz::test
