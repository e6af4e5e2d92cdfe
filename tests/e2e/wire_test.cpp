// The bytes the program sends to the terminal, for a few fixed runs, held
// against the recorded ones in wire/: the whole dialogue under three
// terminal descriptions, a resize, a stop and a continue at a line prompt
// and at the hot-key prompt, and the hot-key prompt with kitty's keyboard.
//
// Each key is sent only once the program waits for one, with nothing left
// to read, and the terminal's answers to the start-up query are given as
// fixed bytes at the first prompt; so every run sends the same bytes. After
// a change that is meant to change them, record them again with
//   VZ_WIRE_RECORD=1 ctest -R Wire
// and read the difference in wire/ before it is committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

// The bytes as text, one line of it for each line feed sent: printable
// ASCII as it is, and every other byte as an escape.
std::string wire_text(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\') {
            out += "\\\\";
        } else if (b == 0x1B) {
            out += "\\e";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n\n";
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// A run of the program on a sample file, typed at key by key.
class Wire {
  public:
    Wire(const std::string& term, bool job_shell, std::string answers)
        : answers_(std::move(answers)), job_shell_(job_shell) {
        sample::write_file(dir_.file("VV.EXE"), sample::build(sample::default_options()));
        Launch l = program_in(dir_);
        l.term = term;
        l.answer_queries = false;  // answered below, the same each time
        l.job_shell = job_shell;
        term_ = std::make_unique<PtyScreen>(l);
        program_ = job_shell ? term_->job_pid() : term_->pid();
        idle();
        if (!answers_.empty()) {
            term_->send(answers_);
            idle();
        }
    }

    PtyScreen& term() { return *term_; }

    // Waits until the program waits for a key with nothing left to read,
    // taking in what it wrote.
    void idle() {
        for (int tries = 0; tries < 100; ++tries) {
            term_->settle(20);
            if (wait_key_wait(program_, 200)) break;
        }
        term_->settle(20);
    }

    // Types bytes, then waits until they are taken.
    void keys(const std::string& bytes) {
        term_->send(bytes);
        idle();
    }

    // Types the last keys, and takes in all the program writes until it ends.
    void last_keys(const std::string& bytes) {
        term_->send(bytes);
        if (job_shell_) {
            EXPECT_EQ(term_->job(JobCommand::wait), JobState::ended);
        }
        term_->wait_exit();
    }

    const std::string& output() const { return term_->output(); }

  private:
    TempDir dir_;
    std::string answers_;
    bool job_shell_;
    std::unique_ptr<PtyScreen> term_;
    pid_t program_ = -1;
};

// What xterm answers: modifyOtherKeys at level 2, the 24-bit colour shown
// back, and its device attributes.
constexpr char kXtermAnswers[] = "\x1b[>4;2m\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1;2;6;22c";
// GNU screen answers only the device attributes.
constexpr char kScreenAnswers[] = "\x1b[?1;2c";
// kitty's keyboard protocol, and no 24-bit colour shown back.
constexpr char kKittyAnswers[] = "\x1b[?0u\x1bP0$r\x1b\\\x1b[?62;c";

// Every prompt of the dialogue, with line edits, refusals and warnings;
// then S.
void whole_dialogue(Wire& w) {
    w.keys("\r");  // VV.EXE
    w.keys("SHLL.EXZ");
    w.keys("\x7f");                            // Backspace
    w.keys("\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D");  // five times Left
    w.keys("E");
    w.keys("\x1b[F");  // End
    w.keys("E\r");
    w.keys("\r");  // the help file
    w.keys("1\r");
    for (const char* answer : {"30\r", "\r", "200\r", "\r", "\r", "\r", "\r", "\r"}) w.keys(answer);
    w.keys("2\r");
    w.keys("A very long printer name over twenty\r");
    w.keys("Laser\r");
    w.keys("\r");
    w.keys("\\027E\r");
    w.keys("Draft\r");
    w.keys("\\0271\\99\r");  // cannot be translated
    w.keys("\\027\\049\r");
    w.keys("x\r");
    for (int i = 2; i < 10; ++i) {
        if (i > 2) w.keys("\r");
        w.keys("\r");
    }
    w.keys("3\r");
    w.keys("5");      // refused
    w.keys("\x1bh");  // Alt+h
    w.last_keys("S\r");
}

struct WireRun {
    const char* name;
    const char* term;
    bool job_shell;
    const char* answers;
    std::function<void(Wire&)> script;
};

const WireRun kRuns[] = {
    {"dialogue-xterm-256color", "xterm-256color", false, kXtermAnswers, whole_dialogue},
    {"dialogue-linux", "linux", false, "", whole_dialogue},
    {"dialogue-screen", "screen", false, kScreenAnswers, whole_dialogue},
    {"resize", "xterm-256color", false, kXtermAnswers,
     [](Wire& w) {
         w.keys("\r");
         w.keys("abc");
         w.term().resize(25, 50);
         w.idle();
         w.keys("d");
         w.term().resize(25, 80);
         w.idle();
         w.keys("\r");
         w.keys("\r");
         w.last_keys("A\r");
     }},
    {"stop-and-fg", "xterm-256color", true, kXtermAnswers,
     [](Wire& w) {
         w.keys("\r");
         w.keys("abc");
         // Ctrl+Z at a line prompt, then fg.
         w.term().send("\x1a");
         EXPECT_EQ(w.term().job(JobCommand::wait), JobState::stopped);
         EXPECT_EQ(w.term().job(JobCommand::foreground), JobState::running);
         w.idle();
         w.keys("\r");
         w.keys("\r");
         w.keys("3\r");
         // SIGTSTP at the hot-key prompt, where Ctrl+Z is a key, then fg.
         EXPECT_EQ(w.term().job(JobCommand::stop), JobState::stopped);
         EXPECT_EQ(w.term().job(JobCommand::foreground), JobState::running);
         w.idle();
         w.keys("\x1bOP");  // F1
         w.last_keys("A\r");
     }},
    {"hot-key-kitty", "xterm-256color", false, kKittyAnswers,
     [](Wire& w) {
         w.keys("\r");
         w.keys("\r");
         w.keys("\r");
         w.keys("3\r");
         w.keys("\x1b[A");       // Up: refused
         w.keys("\x1b[104;3u");  // Alt+h
         w.keys("3\r");
         w.keys("\x1b[15;5~");  // Ctrl+F5
         w.keys("3\r");
         w.keys("\r");  // kept
         w.last_keys("S\r");
     }},
};

// A run by its name, in the test's name and its messages.
void PrintTo(const WireRun& run, std::ostream* out) {
    *out << run.name;
}

std::string golden_path(const char* name) {
    return std::string(VZ_WIRE_DIR) + "/" + name + ".txt";
}

class WireTest : public testing::TestWithParam<WireRun> {};

TEST_P(WireTest, SendsTheRecordedBytes) {
    const WireRun& run = GetParam();
    Wire w(run.term, run.job_shell, run.answers);
    run.script(w);
    const std::string got = wire_text(w.output());
    if (std::getenv("VZ_WIRE_RECORD") != nullptr) {
        std::ofstream(golden_path(run.name), std::ios::binary) << got;
        return;
    }
    std::ifstream in(golden_path(run.name), std::ios::binary);
    ASSERT_TRUE(in) << golden_path(run.name);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
}

INSTANTIATE_TEST_SUITE_P(Runs, WireTest, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<WireRun>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace vz::test
