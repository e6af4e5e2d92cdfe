// vadeziro-settings: shows the settings a Vantip executable holds as TOML,
// and applies such a file to it.
//
//   vadeziro-settings show [--color=WHEN] FILE
//   vadeziro-settings apply [--dry-run] FILE [SETTINGS]   (SETTINGS "-" or none: stdin)
//
// Exit status: 0 done; 1 a failure, its reason on standard error; 2 a usage
// error.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "area/area_file.hpp"
#include "console/color_caps.hpp"
#include "editors/editors.hpp"
#include "settings/settings_text.hpp"

namespace {

using namespace vz;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kMaxSettingsSize = 1 << 20;  // far more than any settings file
constexpr char kProgram[] = "vadeziro-settings";

constexpr char kHelp[] =
    "Usage: vadeziro-settings show [--color=WHEN] FILE\n"
    "       vadeziro-settings apply [--dry-run] FILE [SETTINGS]\n"
    "       vadeziro-settings --help | --version\n"
    "\n"
    "Shows the settings that a Vantip executable keeps in its variable area as\n"
    "TOML, and applies such settings to it with the rules of VADEZIRO's dialogue.\n"
    "\n"
    "Commands:\n"
    "  show FILE             write FILE's settings to standard output\n"
    "  apply FILE [SETTINGS] change FILE's settings to those that SETTINGS gives\n"
    "                        (standard input when - or left out), and print\n"
    "                        each field that changed\n"
    "\n"
    "Options:\n"
    "  --color[=WHEN]        show: draw each attribute's comment in its colours:\n"
    "                        auto (the default: on a terminal, unless NO_COLOR\n"
    "                        is set), always (also --color alone) or never\n"
    "  --dry-run             apply: print what would change, write nothing\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "  --                    end the options: all that follows are names\n"
    "\n"
    "Options may stand before or after the names; of a repeated option the\n"
    "last counts.\n"
    "\n"
    "Exit status: 0 done; 1 a failure, with its reason on standard error (the\n"
    "file is then as it was unless the message says otherwise); 2 a usage\n"
    "error. See vadeziro-settings(1).\n";

// Every line this program writes about a run goes through here: file names,
// keys, values and the system's words in it, all printable, so that each
// message stays one line and no byte from outside reaches the terminal as a
// control.
void say(const std::string& line) {
    std::cerr << settings::printable(line) << "\n";
}

int fail(const std::string& what, const std::string& message) {
    say(std::string(kProgram) + ": " + what + ": " + message);
    return kExitFailure;
}

// A note on standard error that does not end the run, in fail's form.
void notice(const std::string& what, const std::string& message) {
    (void)fail(what, message);
}

int usage_error(const std::string& message) {
    say(std::string(kProgram) + ": " + message + "; see --help");
    return kExitUsage;
}

// Writes all of text to standard output; false, with errno, when it cannot.
bool write_out(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Standard output closed cleanly: the last chance to hear of a lost write.
bool close_out() {
    return ::close(1) == 0 || errno == EINTR;
}

// Writes text and closes standard output; false with the reason printed.
bool output(const std::string& text, const std::string& after_failure = "") {
    if (write_out(text) && close_out()) return true;
    say(std::string(kProgram) + ": standard output: " + std::strerror(errno) + after_failure);
    return false;
}

// The system's reason, or `otherwise` where the failure has none.
std::string reason(int error, const char* otherwise) {
    return error != 0 ? std::strerror(error) : otherwise;
}

// The version text as read, in the setup strings' display form (\ddd for
// every byte that is no printable ASCII), so that a file's bytes never reach
// the terminal as controls.
std::string shown_version(const char* version) {
    char text[4 * kVersionSize + 1];
    codes_text(reinterpret_cast<const std::uint8_t*>(version), std::strlen(version),
               SetupForm::display, text, sizeof text);
    return text;
}

std::string load_message(AreaStatus s, const LoadedArea& loaded, int error) {
    switch (s) {
        case AreaStatus::cannot_open: return reason(error, "cannot be opened");
        case AreaStatus::not_regular: return "not a regular file";
        case AreaStatus::read_failed: return reason(error, "read error");
        case AreaStatus::no_area: return "no variable area";
        case AreaStatus::other_version:
            return "version " + shown_version(loaded.version) + ", not 1.10";
        case AreaStatus::in_use: return "in use by another program";
        case AreaStatus::is_journal:
            return "the journal of an interrupted save, not a Vantip executable";
        case AreaStatus::changed: return "changed while it was read";
        case AreaStatus::write_failed:
            return reason(error, "write failed") +
                   " while putting back an interrupted save; its journal is kept";
        default: return reason(error, "cannot be read");
    }
}

std::string save_message(AreaStatus s, int error) {
    switch (s) {
        case AreaStatus::cannot_open:
            return reason(error, "cannot be opened for writing") + "; nothing written";
        case AreaStatus::changed: return "has changed since it was read; nothing written";
        case AreaStatus::journal_foreign:
            return "an interrupted save's journal beside it does not fit it; nothing written";
        case AreaStatus::in_use: return "in use by another program; nothing written";
        case AreaStatus::linked:
            return "has other names (hard links), which its journal would not guard; nothing "
                   "written";
        case AreaStatus::damaged:
            return reason(error, "write failed") +
                   "; the file may be damaged: its old settings could not be put back";
        case AreaStatus::not_synced:
            return reason(error, "flush failed") +
                   " while flushing to disk; the new settings may be in the file";
        default: return reason(error, "write failed") + "; nothing written";
    }
}

// Reads the whole settings text; false when it cannot be read or is too
// large.
bool read_settings(const std::string& name, std::string& text, std::string& why) {
    std::FILE* f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxSettingsSize) {
            why = "larger than 1 MiB: not a settings file";
            break;
        }
    }
    const bool ok = !std::ferror(f) && text.size() <= kMaxSettingsSize;
    if (ok == false && why.empty()) why = std::strerror(errno);
    if (f != stdin) std::fclose(f);
    return ok;
}

bool colors_wanted(const std::string& when) {
    if (when == "always") return true;
    if (when == "never") return false;
    const char* no_color = std::getenv("NO_COLOR");
    return ::isatty(1) == 1 && (no_color == nullptr || *no_color == '\0');
}

// The journal beside file as the file core found it, by the name a user
// knows it by.
std::string journal_of(const std::string& file, const AreaFile& area) {
    return area.journal_shown[0] != '\0' ? area.journal_shown : file + kJournalSuffix;
}

// A journal refused (journal_foreign) or that could not be dealt with
// (journal_failed), reported as a failure.
int journal_failure(const std::string& file, const AreaFile& area, AreaStatus s) {
    const std::string journal = journal_of(file, area);
    if (s == AreaStatus::journal_failed) {
        const std::string why = reason(area.error, "input/output error");
        if (area.journal == JournalFound::restored)
            return fail(journal, why + "; the old settings were put back in " + file +
                                     ", but the journal could not be removed");
        return fail(journal, why + "; nothing written");
    }
    const char* untrusted = nullptr;
    switch (area.fault) {
        case JournalFault::link: untrusted = "a symbolic link"; break;
        case JournalFault::not_regular: untrusted = "not a regular file"; break;
        case JournalFault::other_names: untrusted = "it has more than one name"; break;
        case JournalFault::other_owner: untrusted = "it belongs to another user"; break;
        case JournalFault::writable: untrusted = "others may write it"; break;
        default: break;
    }
    if (untrusted != nullptr)
        return fail(journal, "not a journal this program wrote for " + file + ": " + untrusted +
                                 "; left in place, nothing written");
    return fail(journal,
                "an interrupted save's journal that does not fit the file beside it; left in "
                "place, nothing written");
}

// Loads file, first dealing with a journal an interrupted save left beside
// it, and says what became of that journal. A failure is reported.
bool load(const std::string& file, LoadedArea& loaded, AreaFile& area, LoadMode mode) {
    AreaStatus s = open_for_load(file.c_str(), area, mode);
    const std::string journal = journal_of(file, area);
    if (area.journal == JournalFound::restored) notice(file, "restored from an interrupted save");
    if (s == AreaStatus::journal_foreign || s == AreaStatus::journal_failed) {
        journal_failure(file, area, s);
        return false;
    }
    if (area.journal == JournalFound::pending)
        notice(journal,
               "an interrupted save's journal: its old settings are used here, and the next "
               "save puts them back in the file");
    if (s == AreaStatus::ok) s = read_area(area, loaded);
    if (s != AreaStatus::ok) fail(file, load_message(s, loaded, area.error));
    return s == AreaStatus::ok;
}

int run_show(const std::string& file, const std::string& color_when) {
    static LoadedArea loaded;
    AreaFile area;
    if (!load(file, loaded, area, LoadMode::show)) return kExitFailure;
    ColorCaps caps;
    const bool colored = colors_wanted(color_when) && describe_colors(1, caps);
    return output(settings::show(loaded, colored ? &caps : nullptr)) ? 0 : kExitFailure;
}

std::string report(const std::string& file, const std::vector<settings::Change>& changes) {
    const std::string name = settings::printable(file);
    if (changes.empty()) return name + ": no change\n";
    std::string out;
    for (const settings::Change& c : changes)
        out +=
            settings::printable(name + ": " + c.field + ": " + c.before + " -> " + c.after) + "\n";
    return out;
}

int run_apply(const std::string& file, const std::string& settings_name, bool dry_run) {
    // The file first, so that a wrong name is told before standard input is
    // read; the save checks that the file has not changed meanwhile.
    static LoadedArea loaded;
    AreaFile area;
    if (!load(file, loaded, area, dry_run ? LoadMode::look : LoadMode::update)) return kExitFailure;

    const std::string shown_name = settings_name == "-" ? "<stdin>" : settings_name;
    std::string text, why;
    if (!read_settings(settings_name, text, why)) return fail(shown_name, why);

    VariableArea next = loaded.settings;
    std::vector<settings::Problem> problems;
    if (!settings::apply(text, next, problems)) {
        for (const settings::Problem& p : problems)
            say(shown_name + ":" + std::to_string(p.line) + ": " + p.message);
        return fail(file, "nothing written");
    }
    // The report names every field whose bytes change, so the file is
    // written exactly when it names one.
    const std::vector<settings::Change> changes = settings::changes(loaded.settings, next);
    if (changes.empty() || dry_run) return output(report(file, changes)) ? 0 : kExitFailure;

    AreaStatus saved = open_for_save(file.c_str(), area);
    if (saved == AreaStatus::ok) saved = write_area(area, loaded, next);
    if (saved == AreaStatus::journal_foreign || saved == AreaStatus::journal_failed)
        return journal_failure(file, area, saved);
    if (saved != AreaStatus::ok) return fail(file, save_message(saved, area.error));
    if (area.in_place)
        notice(file, "no journal could be kept beside it (" +
                         reason(area.in_place_error, "no directory") + "); saved in place");
    return output(report(file, changes), " (" + file + " was saved)") ? 0 : kExitFailure;
}

// The command line, read as typed: options and operands in any order, "--"
// ends the options, the last of a repeated option counts, and a flag takes
// no value. Read here rather than with CLI11: its reader (2.1) takes
// `--dry-run=`, `--dry-run={}` and `--dry-run=true` for the bare flag,
// `--color=` for `--color`, `-5` and `---x` for names, `-hh` for two flags
// and `++` for the end of a command, and a "--" before the command does not
// end the options after it.
struct CommandLine {
    enum class Command { none, show, apply } command = Command::none;
    bool help = false, version = false, dry_run = false;
    std::string color_when = "auto";
    std::vector<std::string> operands;  // after the command: FILE [SETTINGS]
};

// An argument quoted in a message, printable and cut as values are.
std::string arg(const std::string& a) {
    return settings::echoed(a, '\'');
}

// Reads argv into `cl`; the usage error's message, or "" when it reads.
std::string read_command_line(int argc, char** argv, CommandLine& cl) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options_end && a == "--") {
            options_end = true;
            continue;
        }
        if (options_end || a == "-" || !a.starts_with("-")) {
            if (cl.command != CommandLine::Command::none)
                cl.operands.push_back(a);
            else if (a == "show")
                cl.command = CommandLine::Command::show;
            else if (a == "apply")
                cl.command = CommandLine::Command::apply;
            else
                return arg(a) + " is not a command";
            continue;
        }
        const std::size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, eq);
        const bool valued = eq != std::string::npos;
        const bool flag =
            name == "-h" || name == "--help" || name == "--dry-run" || name == "--version";
        if (flag && valued) return "option " + name + " takes no value";
        if (name == "-h" || name == "--help") {
            cl.help = true;
        } else if (name == "--version" && cl.command == CommandLine::Command::none) {
            cl.version = true;
        } else if (name == "--dry-run" && cl.command == CommandLine::Command::apply) {
            cl.dry_run = true;
        } else if (name == "--color" && cl.command == CommandLine::Command::show) {
            // GNU style: --color alone means always.
            cl.color_when = valued ? a.substr(eq + 1) : "always";
            if (cl.color_when != "auto" && cl.color_when != "always" && cl.color_when != "never")
                return "--color takes auto, always or never";
        } else {
            return "unknown option " + arg(a);
        }
    }
    return "";
}

// FILE or SETTINGS at `at` among the operands: "" when it is there and
// names something, else the usage error.
std::string operand_problem(const CommandLine& cl, std::size_t at, const char* command,
                            const char* what) {
    if (at >= cl.operands.size()) return std::string(command) + ": " + what + " is missing";
    if (cl.operands[at].empty()) return std::string(command) + ": " + what + " is an empty name";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with EFBIG, which is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    CommandLine cl;
    if (const std::string problem = read_command_line(argc, argv, cl); !problem.empty())
        return usage_error(problem);
    if (cl.help) return output(kHelp) ? 0 : kExitFailure;
    if (cl.version) return output(std::string(kProgram) + " 1.10\n") ? 0 : kExitFailure;
    const std::size_t most = cl.command == CommandLine::Command::apply ? 2 : 1;
    if (cl.operands.size() > most)
        return usage_error("unexpected argument " + arg(cl.operands[most]));
    switch (cl.command) {
        case CommandLine::Command::show:
            if (const std::string p = operand_problem(cl, 0, "show", "FILE"); !p.empty())
                return usage_error(p);
            return run_show(cl.operands[0], cl.color_when);
        case CommandLine::Command::apply: {
            std::string p = operand_problem(cl, 0, "apply", "FILE");
            if (p.empty() && cl.operands.size() > 1)
                p = operand_problem(cl, 1, "apply", "SETTINGS");
            if (!p.empty()) return usage_error(p);
            return run_apply(cl.operands[0], cl.operands.size() > 1 ? cl.operands[1] : "-",
                             cl.dry_run);
        }
        case CommandLine::Command::none: break;
    }
    return usage_error("a command is required: show or apply");
}
