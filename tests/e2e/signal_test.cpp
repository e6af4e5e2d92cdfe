// Signals and hang-ups at a line prompt and while a key is awaited: the run
// ends, the file is untouched, and a terminal that remains is left sane.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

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

}  // namespace
}  // namespace vz::test
