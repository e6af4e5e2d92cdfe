// VADEZIRO: configures the settings that the Vantip help program keeps in its
// own executable.
//
//   vadeziro [FILE]          FILE answers the first prompt
//   vadeziro --help | --version
//
// Exit status: 0 after a save or an abort chosen at the menu, and after
// --help and --version; 1 after a fatal condition (file cannot be opened, no
// variable area, wrong version, failed write) and when the screen's text
// could not be written; 2 when standard input ended at the main menu
// (nothing saved), and after a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/command_line.hpp"
#include "dialogue/dialogue.hpp"
#include "editors/editors.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitInputEnded = 2;
constexpr int kExitUsage = 2;
constexpr char kVersion[] = "1.10";  // the version the title names

constexpr char kHelp[] =
    "Usage: vadeziro [FILE]\n"
    "       vadeziro --help | --version\n"
    "\n"
    "Configures the settings that the Vantip help program keeps in its own\n"
    "executable: the colours of its screens, the names of its shell program and\n"
    "help file, its printer setups and its hot key, through a menu on the\n"
    "terminal. S at the menu writes them back; A leaves the file as it was.\n"
    "\n"
    "FILE, the file to configure, is the answer to the first prompt; without it\n"
    "that prompt asks (Enter for VV.EXE).\n"
    "\n"
    "Answers may come from a pipe or a file, one per line. Without a terminal\n"
    "the hot key is a line too: empty keeps it, a name such as \"Alt h\" or\n"
    "\"Ctrl F5\" sets it.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --           end of the options: FILE may then begin with -\n"
    "\n"
    "Exit status: 0 saved or aborted; 1 a fatal error, its message on the\n"
    "terminal (the file as it was unless the message says otherwise), or the\n"
    "screen's text could not be written; 2 standard input ended at the menu, or\n"
    "a usage error. See vadeziro(1).\n";

// Writes text to standard output and closes it; false, with the reason on
// standard error, when some of it could not be written.
bool output(const char* text) {
    const std::size_t len = std::strlen(text);
    if (vz::io::write_all(1, text, len) == len && (::close(1) == 0 || errno == EINTR)) return true;
    std::fprintf(stderr, "vadeziro: standard output: %s\n", std::strerror(errno));
    return false;
}

// One line on standard error; an argument in it shows control bytes and
// other bytes that are no printable ASCII as \ddd.
int usage_error(const vz::CommandLine& cl) {
    if (cl.length > 0) {
        // A FILE too long, shown whole.
        std::fprintf(stderr, "vadeziro: %s: '", cl.problem);
        const auto* word = reinterpret_cast<const std::uint8_t*>(cl.word);
        for (std::size_t left = std::strlen(cl.word); left > 0;) {
            char shown[4 * 64 + 1];
            const std::size_t n = left < 64 ? left : 64;
            vz::codes_text(word, n, vz::SetupForm::display, shown, sizeof shown);
            std::fputs(shown, stderr);
            word += n;
            left -= n;
        }
        std::fprintf(stderr, "' has %zu characters, the file prompt holds %zu; see --help\n",
                     cl.length, vz::kTargetPathSize - 1);
    } else if (cl.word == nullptr) {
        std::fprintf(stderr, "vadeziro: %s; see --help\n", cl.problem);
    } else {
        char shown[4 * 64 + 1];
        const std::size_t len = std::strlen(cl.word);
        vz::codes_text(reinterpret_cast<const std::uint8_t*>(cl.word), len < 64 ? len : 64,
                       vz::SetupForm::display, shown, sizeof shown);
        std::fprintf(stderr, "vadeziro: %s '%s%s'; see --help\n", cl.problem, shown,
                     len > 64 ? "..." : "");
    }
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vz;
    // The command line is read before anything reaches the terminal.
    const CommandLine cl = parse_command_line(argc, argv);
    switch (cl.action) {
        case CommandAction::help: return output(kHelp) ? 0 : kExitFailure;
        case CommandAction::version: {
            char text[32];
            std::snprintf(text, sizeof text, "vadeziro %s\n", kVersion);
            return output(text) ? 0 : kExitFailure;
        }
        case CommandAction::usage_error: return usage_error(cl);
        case CommandAction::run: break;
    }

    // A standard descriptor left closed is held by /dev/null, read-only, so
    // that no file opened later takes its number: the screen's text never
    // goes into the file configured, and a write to a closed standard
    // output fails, and is told, as any other.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDONLY | O_NOCTTY);
            if (null >= 0 && null != fd) ::close(null);  // fd was taken meanwhile
        }
    // A closed pipe is a failed write like any other, told at the end.
    std::signal(SIGPIPE, SIG_IGN);
    console_open();
    clear_screen();
    set_attr(ATTR_BRIGHT);
    con_printf("VADEZIRO for Vantip: the configurator of the Vantip help program\r\n");
    con_printf("Configuration program for: Vantip v%s  February, 1991.\r\n", kVersion);

    const bool save = run_dialogue(cl.file);
    if (save) save_variable_area();

    set_attr(ATTR_NORMAL);
    con_printf("\r\n--- ");
    set_attr(ATTR_BRIGHT);
    con_printf("VADEZIRO completed.");
    set_attr(ATTR_NORMAL);
    con_printf(" ---\r\n");
    console_close();
    if (tell_output_failure(save)) return kExitFailure;
    return dialogue_input_ended() ? kExitInputEnded : 0;
}
