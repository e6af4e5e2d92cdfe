// The dialogue fed by a script, without a terminal: the hot key by line and
// by name, and failed writes of the output told on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr std::size_t kHotKeyAt = 34;  // within the settings bytes
constexpr char kWarning[] = "You must use only F keys or letters with Alt, Ctrl, or Shift";

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

KeyCode stored_hot_key(const std::string& path) {
    const std::vector<std::uint8_t> b = read_bytes(path);
    const std::size_t at =
        static_cast<std::size_t>(sample::default_options().offset) + 8 + kHotKeyAt;
    return static_cast<KeyCode>(b.at(at) | (b.at(at + 1) << 8));
}

// Each answer at the hot-key prompt is one whole line: the menu's next
// answer is always the line after it, so "S" saves at once.
TEST(Script, TheHotKeyIsALineThatNamesIt) {
    const std::string megabyte(1 << 20, 'F');
    const struct {
        const char* name;
        std::string line;
        KeyCode stored;  // Alt v (0x2F00) is the sample's own
        const char* shown;
        bool warned;  // warned once, then an empty line keeps the key
    } cases[] = {
        {"an empty line", "", 0x2F00, "Alt v", false},
        {"CR LF", "\r", 0x2F00, "Alt v", false},
        {"F1", "F1", 0x3B00, "F1", false},
        {"Alt h", "Alt h", 0x2300, "Alt h", false},
        {"Ctrl F5", "Ctrl F5", 0x6200, "Ctrl F5", false},
        {"Shift F10", "Shift F10", 0x5D00, "Shift F10", false},
        {"Shift a", "Shift a", 0x1E41, "Shift a", false},
        {"a name and CR LF", "Ctrl z\r", 0x2C1A, "Ctrl z", false},
        {"one letter", "q", 0x1071, "q", false},
        {"one capital", "Q", 0x1051, "Shift q", false},
        {"one control byte", "\x01", 0x1E01, "Ctrl a", false},
        {"a tab, as a keyboard that cannot tell it sends Ctrl i", "\t", 0x1709, "Ctrl i", false},
        {"a digit", "1", 0x2F00, "Alt v", true},
        {"another case", "alt h", 0x2F00, "Alt v", true},
        {"a trailing blank", "F1 ", 0x2F00, "Alt v", true},
        {"Unknown", "Unknown", 0x2F00, "Alt v", true},
        {"a NUL after a name", std::string("F1\0", 3), 0x2F00, "Alt v", true},
        {"an escape sequence", "\x1b[1;5P", 0x2F00, "Alt v", true},
        {"a name a megabyte long", megabyte + "1", 0x2F00, "Alt v", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
        const std::string answers = "\n\n\n3\n" + c.line + "\n" + (c.warned ? "\n" : "") + "S\n";
        const ProgramRun r = run_program({program_path()}, answers, dir.path());
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(stored_hot_key(dir.file("VV.EXE")), c.stored) << c.name;
        EXPECT_EQ(count(r.out, kWarning), c.warned ? 1u : 0u) << c.name;
        EXPECT_NE(r.out.find(std::string("New Hot Key: [Alt v] : ") + c.shown + "\r\n"),
                  std::string::npos)
            << c.name << "\n"
            << r.out;
        EXPECT_EQ(count(r.out, "-->"), 2u) << c.name;  // nothing left over for the menu
        const ProgramRun show =
            run_program({settings_program_path(), "show", "VV.EXE"}, "", dir.path());
        EXPECT_NE(show.out.find(std::string("hot_key = \"") + c.shown + "\""), std::string::npos)
            << c.name;
    }
}

// Runs the program on answers, its standard output a pipe whose reading end
// is closed before it starts.
ProgramRun run_into_closed_pipe(const std::string& answers, const std::string& cwd) {
    TempDir io;
    const std::string in = io.file("in"), err = io.file("err");
    sample::write_file(in, std::vector<std::uint8_t>(answers.begin(), answers.end()));
    int p[2];
    ProgramRun r;
    if (pipe(p) != 0) return r;
    close(p[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fds[3] = {open(in.c_str(), O_RDONLY), p[1],
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i) dup2(fds[i], i);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execl(program_path(), program_path(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const std::vector<std::uint8_t> e = read_bytes(err);
    r.err.assign(e.begin(), e.end());
    return r;
}

// The dialogue goes on to its end whatever becomes of its output; the
// failure is told then, with whether the settings were saved, and the
// status is 1. A fatal message goes to standard error as well.
TEST(Script, AFailedWriteOfTheOutputIsToldAtTheEnd) {
    // How standard output is given: a shell redirection, or a pipe whose
    // reading end is closed.
    constexpr const char* kPipe = nullptr;
    const struct {
        const char* name;
        const char* answers;
        const char* redirection;
        std::string err;
        bool saved;
    } cases[] = {
        {"a full disk, saved", "\nNEW.COM\n\nS\n", ">/dev/full",
         "vadeziro: standard output: No space left on device; the settings were saved to "
         "VV.EXE\n",
         true},
        {"a full disk, aborted", "\nNEW.COM\n\nA\n", ">/dev/full",
         "vadeziro: standard output: No space left on device; nothing was saved\n", false},
        {"a full disk, input ended", "\nNEW.COM\n\n", ">/dev/full",
         "vadeziro: standard output: No space left on device; nothing was saved\n", false},
        {"a full disk, a fatal error", "NOPE.EXE\n", ">/dev/full",
         "vadeziro: Error 1 - Cannot open NOPE.EXE file.\n", false},
        {"a closed pipe, saved", "\nNEW.COM\n\nS\n", kPipe,
         "vadeziro: standard output: Broken pipe; the settings were saved to VV.EXE\n", true},
        // No file opened later takes the closed descriptor's number, so no
        // text of the screen goes into it.
        {"standard output closed, saved", "\nNEW.COM\n\nS\n", ">&-",
         "vadeziro: standard output: Bad file descriptor; the settings were saved to VV.EXE\n",
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<std::uint8_t> original = sample::build(sample::default_options());
        sample::write_file(dir.file("VV.EXE"), original);
        const ProgramRun r =
            c.redirection == kPipe
                ? run_into_closed_pipe(c.answers, dir.path())
                : run_program({"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirection,
                               program_path()},
                              c.answers, dir.path());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        std::vector<std::uint8_t> expected = original;
        if (c.saved) {  // the new shell program, and nothing else
            const std::size_t at = static_cast<std::size_t>(sample::default_options().offset) + 8;
            std::copy_n("NEW.COM", 8, expected.begin() + static_cast<long>(at) + 8);
        }
        EXPECT_EQ(read_bytes(dir.file("VV.EXE")), expected) << c.name;
    }
}

// Without a terminal a fatal message is on standard output, as the screen,
// and on standard error, in the host's encoding with no control byte: a file
// that cannot be opened, another version, a name too long for the file
// prompt (never opened cut short), and standard input that cannot be read
// (a directory), which is no end of input.
TEST(Script, FatalMessagesReachStandardError) {
    TempDir dir;
    sample::Options other = sample::default_options();
    other.version = "2.00";
    sample::write_file(dir.file("NEW.EXE"), sample::build(other));
    sample::write_file(dir.file(std::string(79, 'N')), sample::build(sample::default_options()));
    sample::write_file(dir.file("V\xe2\x98\xbaV.EXE"), sample::build(sample::default_options()));
    const struct {
        const char* locale;
        std::string answers;
        std::string message;
        const char* redirection = "";
    } cases[] = {
        {"C.UTF-8", "NOPE.EXE\n", "Error 1 - Cannot open NOPE.EXE file."},
        {"C.UTF-8", "NEW.EXE\n", "VADeziro version 1.10 cannot modify Vantip version 2.00"},
        {"C.UTF-8", "A\x1b[2J.EXE\n", "Error 1 - Cannot open A?[2J.EXE file."},
        {"C", "A\x1b[2J.EXE\n", "Error 1 - Cannot open A\\027[2J.EXE file."},
        // A control byte is not its glyph: V\u263aV.EXE is there, and not named.
        {"C.UTF-8", "V\x01V.EXE\n", "Error 1 - Cannot open V?V.EXE file."},
        // Its first 79 characters name a file that is there.
        {"C.UTF-8", std::string(85, 'N') + "\n",
         "Error 1 - The file name is too long: it has 85 characters, the file prompt holds 79."},
        {"C.UTF-8", "", "Error - standard input: Is a directory; nothing was saved.", "< ."},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run_program({"/usr/bin/env", std::string("LC_ALL=") + c.locale,
                                          "/bin/sh", "-c",
                                          std::string("exec \"$0\" ") + c.redirection, program_path()},
                                         c.answers, dir.path());
        EXPECT_EQ(r.status, 1) << c.answers;
        EXPECT_EQ(r.err, "vadeziro: " + c.message + "\n") << c.answers;
        if (c.message.find('\\') == std::string::npos) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        }
    }
}

}  // namespace
}  // namespace vz::test
