// Signals and hang-ups at a line prompt and while a key is awaited: the run
// ends, the file is untouched, and a terminal that remains is left sane;
// and a SIGSTOP or a SIGKILL, which no handler sees, at the hot-key prompt
// in a terminal's own keyboard modes, given back by the guardian.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>

#include "tests/support/fixture.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

// Brings the program to a waiting prompt on a pseudo-terminal, ends it there by Ctrl+C, SIGTERM or
// a hang-up, and judges what is left behind. Each run gets a fresh session, since the one before
// it has ended. The order is fixed: reach() gets to the prompt, the blow falls, wait_exit()
// collects the raw wait status, and only then are modes, output and file bytes compared.
enum class Where { line_prompt, key_prompt };

bool reach(Session& s, Where where) {
    if (!s.to_menu()) return false;
    if (where == Where::line_prompt) return true;
    s.type_line("3");
    if (!s.wait_output("New Hot Key: [")) return false;
    // Wait until the keyboard modes of the hot-key prompt are on: raw mode
    // and modifyOtherKeys.
    for (int i = 0; i < 1000; ++i) {
        unsigned lflag = 0, iflag = 0;
        s.term().settle(10);
        const std::string& out = s.term().output();
        // The search starts at the last prompt text, so a sequence sent before it does not count.
        if (s.term().line_modes(lflag, iflag) && !(lflag & ICANON) &&
            out.find("\x1b[>4;2m", out.rfind("New Hot Key: [")) != std::string::npos)
            return true;
    }
    return false;
}

// Both flag words must be read and hold all five flags; a failed read counts as not restored.
bool modes_restored(const PtyScreen& t) {
    unsigned lflag = 0, iflag = 0;
    return t.line_modes(lflag, iflag) && (lflag & ICANON) && (lflag & ECHO) && (lflag & ISIG) &&
           (iflag & ICRNL) && (iflag & IXON);
}

TEST(Signals, InterruptKeyAtALinePromptEndsTheRun) {
    Session s;
    ASSERT_TRUE(reach(s, Where::line_prompt));
    s.term().send("\x03");
    const int st = s.term().wait_exit();
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGINT);
    EXPECT_EQ(s.file_bytes(), s.original());
    // Attributes reset, cursor at the start of a line.
    const std::string& out = s.term().output();
    const std::size_t reset = out.rfind("\x1b(B\x1b[m");
    ASSERT_NE(reset, std::string::npos);
    // The reset is two sequences of 3 bytes, hence 6; after it only line ends may follow, at least
    // one of them a newline.
    const std::string tail = out.substr(reset + 6);
    EXPECT_EQ(tail.find_first_not_of("\r\n"), std::string::npos);
    EXPECT_NE(tail.find('\n'), std::string::npos);
    EXPECT_TRUE(modes_restored(s.term()));
}

TEST(Signals, TerminateAtEitherPromptRestoresTheTerminal) {
    for (Where where : {Where::line_prompt, Where::key_prompt}) {
        Session s;
        ASSERT_TRUE(reach(s, where));
        kill(s.term().pid(), SIGTERM);
        const int st = s.term().wait_exit();
        ASSERT_TRUE(WIFSIGNALED(st));
        EXPECT_EQ(WTERMSIG(st), SIGTERM);
        EXPECT_EQ(s.file_bytes(), s.original());
        EXPECT_TRUE(modes_restored(s.term())) << static_cast<int>(where);
        const std::string& out = s.term().output();
        // At the line prompt the text was never printed, so the search starts at 0; at the key
        // prompt it starts there, past earlier resets.
        const std::size_t sig_at =
            out.rfind("New Hot Key") == std::string::npos ? 0 : out.rfind("New Hot Key");
        if (where == Where::key_prompt) {
            EXPECT_NE(out.find("\x1b[>4m", sig_at), std::string::npos);
        }
        EXPECT_NE(out.find("\x1b(B\x1b[m", sig_at), std::string::npos);
    }
}

TEST(Signals, HangUpAtEitherPromptEndsTheRunAndTouchesNothing) {
    for (Where where : {Where::line_prompt, Where::key_prompt}) {
        Session s;
        ASSERT_TRUE(reach(s, where));
        s.term().hang_up();
        const int st = s.term().wait_exit();
        // An exit and a death by signal are both accepted here.
        EXPECT_NE(st, -1) << static_cast<int>(where);  // it ended
        EXPECT_EQ(s.file_bytes(), s.original());
    }
}

// kill -STOP and kill -9 at the hot-key prompt, in xterm's modifyOtherKeys
// and in kitty's keyboard protocol: the guardian gives the keyboard mode
// back with the line modes, so that what the user types next at the shell
// (Ctrl+A, then a line) reaches it as the shell's own keys, not as
// `\e[27;5;97~` or `\e[97;5u`. After the stop, a continue in the
// background and fg, the prompt is back in the mode (kitty's pushed once
// more), and a key typed in it is stored.
TEST(Signals, AStopOrAKillNoHandlerSeesGivesTheKeyboardModesBack) {
    const struct {
        const char* name;
        const char* answers;   // the terminal's to the start-up query
        const char* mode_on;   // what the hot-key prompt sends
        const char* alt_h;     // Alt+h in that mode
    } terminals[] = {
        {"xterm", "\x1b[>4;2m\x1b[?64;1;2;6;22c", "\x1b[>4;2m", "\x1bh"},
        {"kitty", "\x1b[?0u\x1b[?62;c", "\x1b[>1u", "\x1b[104;3u"},
    };
    for (const auto& t : terminals) {
        for (const JobCommand end : {JobCommand::sigstop, JobCommand::sigkill}) {
            const std::string name =
                std::string(t.name) + (end == JobCommand::sigstop ? ", kill -STOP" : ", kill -9");
            TempDir dir;
            sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
            Launch l = program_in(dir);
            l.job_shell = true;
            l.answer_queries = false;
            PtyScreen term(l);
            ASSERT_TRUE(term.wait_for(kFilePrompt)) << name;
            for (int i = 0; i < 500 && term.output().find("\x1b[c") == std::string::npos; ++i)
                term.settle(10);
            term.send(t.answers);
            term.send("\r\r\r3\r");
            ASSERT_TRUE(term.wait_for("New Hot Key: [Alt v] :")) << name;
            for (int i = 0; i < 500 && term.ctrl_key('a') == "\x01"; ++i) term.settle(10);
            ASSERT_TRUE(wait_key_wait(term.job_pid())) << name;
            ASSERT_NE(term.ctrl_key('a'), "\x01") << name << ": no keyboard mode on";
            const std::size_t before = term.output().size();
            ASSERT_EQ(term.job(end), end == JobCommand::sigstop ? JobState::stopped : JobState::ended)
                << name;
            // Given back within the guardian's watch.
            for (int i = 0; i < 500 && term.ctrl_key('a') != "\x01"; ++i) term.settle(10);
            EXPECT_TRUE(wait_cooked(term)) << name;  // given back after the bytes
            term.send(term.ctrl_key('a') + "x\r");
            EXPECT_EQ(term.shell_line(), "\x01x\n") << name;
            // The screen's own rendition back too.
            EXPECT_NE(term.output().find("\x1b(B\x1b[m", before), std::string::npos) << name;
            if (end == JobCommand::sigkill) continue;
            // A continue in the background first, as `kill -CONT` from
            // elsewhere: the run stops again, quietly, until fg.
            EXPECT_EQ(term.job(JobCommand::background), JobState::running) << name;
            EXPECT_EQ(term.job(JobCommand::wait), JobState::stopped) << name;
            EXPECT_EQ(term.job(JobCommand::foreground), JobState::running) << name;
            for (int i = 0; i < 500 && term.ctrl_key('a') == "\x01"; ++i) term.settle(10);
            ASSERT_TRUE(wait_key_wait(term.job_pid())) << name;
            EXPECT_EQ(term.ctrl_key('a'), std::string(t.name) == std::string("kitty")
                                              ? "\x1b[97;5u"
                                              : "\x1b[27;5;97~")
                << name;  // in the mode again, kitty's pushed once
            term.send(t.alt_h);
            ASSERT_TRUE(term.wait_for("] : Alt h")) << name;
            term.send("S\r");
            EXPECT_EQ(term.job(JobCommand::wait), JobState::ended) << name;
            EXPECT_EQ(term.ctrl_key('a'), "\x01") << name;  // and off at the end
            const std::vector<std::uint8_t> now = read_bytes(dir.file("VV.EXE"));
            EXPECT_EQ(now[sample::default_options().offset + 8 + 35], 0x23) << name;  // Alt h
        }
    }
}

// kill -STOP and kill -9 at a line prompt before any hot-key prompt (the
// colour chart's, which waits in bright white with bracketed paste on): the
// guardian gives back the line modes, the paste and the rendition, so that
// the shell's text is in the terminal's own colours.
TEST(Signals, AStopOrAKillAtALinePromptGivesTheRenditionBack) {
    for (const JobCommand end : {JobCommand::sigstop, JobCommand::sigkill}) {
        const char* name = end == JobCommand::sigstop ? "kill -STOP" : "kill -9";
        TempDir dir;
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        Launch l = program_in(dir);
        l.job_shell = true;
        PtyScreen term(l);
        ASSERT_TRUE(term.wait_for(kFilePrompt)) << name;
        term.send("\r\r\r1\r");
        ASSERT_TRUE(term.wait_for("New attribute for Help Screen: [31] :")) << name;
        ASSERT_TRUE(wait_key_wait(term.job_pid())) << name;
        // The paste's mode, sent before the wait, read from the terminal.
        for (int i = 0; i < 500 && term.paste("x") == "x"; ++i) term.settle(10);
        ASSERT_NE(term.paste("x"), "x") << name;
        const std::size_t before = term.output().size();
        ASSERT_EQ(term.job(end), end == JobCommand::sigstop ? JobState::stopped : JobState::ended)
            << name;
        for (int i = 0; i < 500 && term.paste("x") != "x"; ++i) term.settle(10);
        EXPECT_EQ(term.paste("x"), "x") << name;
        EXPECT_NE(term.output().find("\x1b(B\x1b[m", before), std::string::npos) << name;
        EXPECT_TRUE(wait_cooked(term)) << name;  // given back after the bytes
    }
}

// The guardian of process `run`: its child named vz-vt-guardian, -1 when none.
pid_t guardian_of(pid_t run) {
    for (int i = 0; i < 500; ++i) {
        DIR* d = ::opendir("/proc");
        if (d == nullptr) return -1;
        pid_t found = -1;
        while (dirent* e = ::readdir(d)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            int ppid = 0;
            if (line.find("(vz-vt-guardian)") != std::string::npos && close != std::string::npos &&
                std::sscanf(line.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == run)
                found = pid;
        }
        ::closedir(d);
        if (found > 0) return found;
        ::usleep(10000);
    }
    return -1;
}

// The guardian killed at the hot-key prompt: the run sees it gone, turns
// the keyboard mode off at once, and goes on with the terminal's plain keys
// (Alt+h as ESC h); no hot-key prompt turns the mode on again.
TEST(Signals, AGuardianKilledIsSeenAndItsModesTurnedOff) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output("\x1b[c"));
    s.term().send("\x1b[>4;2m\x1b[?64;1;2;6;22c");
    ASSERT_TRUE(s.to_menu());
    s.type_line("3");
    ASSERT_TRUE(s.wait_output("\x1b[>4;2m", 2));
    const pid_t guardian = guardian_of(s.term().pid());
    ASSERT_GT(guardian, 0);
    ASSERT_TRUE(wait_key_wait(s.term().pid()));
    ::kill(guardian, SIGKILL);
    ASSERT_TRUE(s.wait_output("\x1b[>4m", 2));  // the query sent the first
    EXPECT_EQ(s.term().ctrl_key('a'), "\x01");
    s.term().send("\x1bh");
    ASSERT_TRUE(s.term().wait_for("] : Alt h"));
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line("3");
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Alt h] :"));
    ASSERT_TRUE(wait_key_wait(s.term().pid()));
    EXPECT_EQ(s.count_output("\x1b[>4;2m"), 2);  // the query's, and the first prompt's
    s.term().send("\r");
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 3));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_EQ(s.settings()[35], 0x23);  // Alt h
}

}  // namespace
}  // namespace vz::test
