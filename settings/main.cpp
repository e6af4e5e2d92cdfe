// vadeziro-settings: shows the settings a Vantip executable holds as TOML
// or JSON, draws its colours, reads and sets them one key at a time, and
// applies such a text to it.
//
//   vadeziro-settings show [--color=WHEN] [--format=FORMAT] FILE
//   vadeziro-settings get [--raw] FILE KEY...
//   vadeziro-settings set [-n] [-q] [--check] FILE KEY=VALUE...
//   vadeziro-settings apply [-n] [-q] [--check] [--format=FORMAT] FILE [SETTINGS]
//   vadeziro-settings preview [--color=WHEN] [--format=ansi|svg] FILE
//
// FILE "-" for show, preview and get: the executable on standard input.
// SETTINGS "-" or none: standard input.
//
// Exit status: 0 done (for --check: nothing would change); 1 a failure, its
// reason on standard error; 2 a usage error; 3 for --check: applying would
// change the file.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "area/area_file.hpp"
#include "area/area_words.hpp"
#include "console/console.hpp"
#include "editors/rules.hpp"
#include "settings/command_line.hpp"
#include "settings/json.hpp"
#include "settings/preview.hpp"
#include "settings/settings_keys.hpp"
#include "settings/settings_text.hpp"

namespace {

using namespace vz;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWouldChange = 3;                // --check: applying would change the file
constexpr std::size_t kMaxSettingsSize = 1 << 20;  // far more than any settings file
constexpr char kProgram[] = "vadeziro-settings";

constexpr char kVersion[] =
    "vadeziro-settings (VADEZIRO) 1.10\n"
    "Copyright (c) 2026 The VADEZIRO developers.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr char kHelp[] =
    "Usage: vadeziro-settings show [--color=WHEN] [--format=FORMAT] FILE\n"
    "       vadeziro-settings get [--raw] FILE KEY...\n"
    "       vadeziro-settings set [-n] [-q] [--check] FILE KEY=VALUE...\n"
    "       vadeziro-settings apply [-n] [-q] [--check] [--format=FORMAT] FILE [SETTINGS]\n"
    "       vadeziro-settings preview [--color=WHEN] [--format=ansi|svg] FILE\n"
    "       vadeziro-settings --help | --version\n"
    "\n"
    "Shows the settings that a Vantip executable keeps in its variable area as\n"
    "TOML or JSON, changes them with the rules of VADEZIRO's dialogue, and\n"
    "draws Vantip's screens in its colours.\n"
    "\n"
    "Commands:\n"
    "  show FILE             write FILE's settings to standard output\n"
    "  get FILE KEY...       write each KEY's value on its own line, as show\n"
    "                        writes it after the \"=\"\n"
    "  set FILE KEY=VALUE... change the KEYs to the VALUEs, given as show\n"
    "                        writes them, all or none, and print each field\n"
    "                        that changed\n"
    "  apply FILE [SETTINGS] change FILE's settings to those that SETTINGS gives\n"
    "                        (standard input when - or left out), and print\n"
    "                        each field that changed\n"
    "  preview FILE          draw Vantip's help screen, menu and ASCII chart in\n"
    "                        FILE's colour attributes, and tell each attribute\n"
    "                        whose text is hard to read (contrast below 3:1)\n"
    "FILE is - for show, preview and get: the executable on standard input. A\n"
    "KEY is a key that show writes, or an array's element as KEY.0 to KEY.9\n"
    "(menu_entries.3, setup_strings.0).\n"
    "\n"
    "Options:\n"
    "  --color[=WHEN]        show: draw each attribute's comment in its colours;\n"
    "                        preview: draw the mock-ups in colour: auto (the\n"
    "                        default: on a terminal, unless NO_COLOR is set),\n"
    "                        always (also --color alone) or never\n"
    "  --format=FORMAT       show: write, apply: read toml (the default) or json;\n"
    "                        preview: ansi (the default: for a terminal) or svg\n"
    "                        (a picture)\n"
    "  --raw                 get: strings' plain text, without quotes\n"
    "  -n, --dry-run         set, apply: print what would change, write nothing\n"
    "  --check               set, apply: write nothing, and exit 3 when the file\n"
    "                        would change, 0 when it already holds the settings\n"
    "  -q, --quiet           set, apply: print only errors\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "  --                    end the options: all that follows are names\n"
    "\n"
    "Options may stand before or after the command and the names, up to --;\n"
    "of a repeated option the last counts.\n"
    "\n"
    "Exit status: 0 done (--check: nothing would change); 1 a failure, with its\n"
    "reason on standard error (the file is then as it was unless the message\n"
    "says otherwise); 2 a usage error; 3 --check: the file would change.\n"
    "\n"
    "The manual: man vadeziro-settings (vadeziro-settings(1)).\n";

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
    return io::write_all(1, text.data(), text.size()) == text.size();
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

// Who holds the file, for the in-use messages.
std::string holder_text(const AreaFile* area) {
    char text[512];
    return area != nullptr ? lock_holder_text(area->holder, text, sizeof text) : "another program";
}

// Why a load failed; `area` is the file's (none for standard input).
std::string load_message(AreaStatus s, const LoadedArea& loaded, const AreaFile* area) {
    const int error = area != nullptr ? area->error : 0;
    switch (s) {
        case AreaStatus::cannot_open: return reason(error, "cannot be opened");
        case AreaStatus::not_regular: return "not a regular file";
        case AreaStatus::read_failed: return reason(error, "read error");
        case AreaStatus::no_area: return "no variable area";
        case AreaStatus::other_version:
            return "version " + shown_version(loaded.version) + ", not 1.10";
        case AreaStatus::in_use: return "in use by " + holder_text(area);
        case AreaStatus::lock_failed: return "cannot be locked (" + reason(error, "") + ")";
        case AreaStatus::is_journal:
            return "the journal of an interrupted save, not a Vantip executable";
        case AreaStatus::changed: return "changed while it was read";
        case AreaStatus::write_failed:
            return reason(error, "write failed") +
                   " while putting back an interrupted save; its journal is kept";
        default: return reason(error, "cannot be read");
    }
}

std::string save_message(AreaStatus s, const AreaFile& area) {
    const int error = area.error;
    switch (s) {
        case AreaStatus::cannot_open:
            return reason(error, "cannot be opened for writing") + "; nothing written";
        case AreaStatus::changed: return "has changed since it was read; nothing written";
        case AreaStatus::journal_foreign:
            return "an interrupted save's journal beside it does not fit it; nothing written";
        case AreaStatus::in_use: return "in use by " + holder_text(&area) + "; nothing written";
        case AreaStatus::lock_failed:
            return "cannot be locked (" + reason(error, "") + "); nothing written";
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
// large. The first end of input ends it, so that one Ctrl+D ends a text
// typed at a terminal.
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
        if (std::feof(f) || std::ferror(f)) break;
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

// What to do, on a line of its own after the failure it follows.
void way_out(const std::string& what, const char* text) {
    say(std::string(kProgram) + ": " + what + ": " + text);
}

// A journal refused (journal_foreign) or that could not be dealt with
// (journal_failed), reported as a failure, with what it likely is and what
// to do.
int journal_failure(const std::string& file, const AreaFile& area, AreaStatus s) {
    const std::string journal = journal_of(file, area);
    char why[512], way[2048];
    journal_way_out(area, s, file.c_str(), way, sizeof way);
    if (s == AreaStatus::journal_failed)
        fail(journal, reason(area.error, "input/output error") + "; nothing written");
    else if (journal_not_ours(area.fault))
        fail(journal, "not a journal this program wrote for " + file + ": " +
                          journal_reason(area, why, sizeof why) +
                          "; left in place, nothing written");
    else
        fail(journal, "an interrupted save's journal that does not fit " + file + ": " +
                          journal_reason(area, why, sizeof why) +
                          "; left in place, nothing written");
    way_out(journal, way);
    return kExitFailure;
}

// What a load (or a save's first step) did with a journal that put nothing
// back, and the way out when it stays.
void tell_found_journal(const std::string& file, const AreaFile& area) {
    char what[512], way[2048];
    if (found_journal_end(area, what, sizeof what)[0] == '\0') return;
    const std::string journal = journal_of(file, area);
    notice(journal, what);
    if (area.found_end.end == JournalEnd::not_removed)
        way_out(journal, journal_way_out(area, AreaStatus::ok, file.c_str(), way, sizeof way));
}

// The save's own journal, when it was not removed cleanly: after a save
// that stands, or after the failure of one that did not.
void tell_own_journal(const std::string& file, const AreaFile& area, bool saved) {
    char end[512];
    if (own_journal_end(area, end, sizeof end)[0] == '\0') return;
    notice(file, std::string(saved ? "saved, but its journal " : "its journal ") +
                     journal_of(file, area) + " " + end);
}

// Loads file, first dealing with a journal an interrupted save left beside
// it, and says what became of that journal. A failure is reported.
bool load(const std::string& file, LoadedArea& loaded, AreaFile& area, LoadMode mode) {
    AreaStatus s = open_for_load(file.c_str(), area, mode);
    const std::string journal = journal_of(file, area);
    if (area.journal == JournalFound::restored) notice(file, "restored from an interrupted save");
    tell_found_journal(file, area);
    if (s == AreaStatus::journal_foreign || s == AreaStatus::journal_failed) {
        journal_failure(file, area, s);
        return false;
    }
    if (s == AreaStatus::ok && area.unlocked)
        notice(file, "its file system takes no locks (" + reason(area.unlocked_error, "") +
                         (mode == LoadMode::update ? "): read and saved without one"
                                                   : "): read without one"));
    if (area.journal == JournalFound::pending)
        notice(journal,
               "an interrupted save's journal: its old settings are used here, and the next "
               "save puts them back in the file");
    if (s == AreaStatus::ok) s = read_area(area, loaded);
    if (s != AreaStatus::ok) {
        fail(file, load_message(s, loaded, &area));
        if (s == AreaStatus::in_use) way_out(file, in_use_way_out(area.holder));
    }
    return s == AreaStatus::ok;
}

// The executable on standard input: its first kExecutableWindow bytes, as
// a load reads a file's; the rest is read and dropped, so that a program
// writing into the pipe ends as it would. A failure is reported.
bool load_standard_input(LoadedArea& loaded) {
    static std::uint8_t data[settings::kExecutableWindow];
    if (::isatty(0) == 1) {
        fail("-", "standard input is a terminal, not an executable");
        return false;
    }
    std::size_t len = 0;
    for (;;) {
        static std::uint8_t rest[8192];
        const bool window = len < sizeof data;
        const ssize_t n =
            window ? ::read(0, data + len, sizeof data - len) : ::read(0, rest, sizeof rest);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail("-", reason(errno, "read error"));
            return false;
        }
        if (n == 0) break;
        if (window) len += static_cast<std::size_t>(n);
    }
    const AreaStatus s = settings::loaded_from_bytes(data, len, loaded);
    if (s != AreaStatus::ok) fail("-", load_message(s, loaded, nullptr));
    return s == AreaStatus::ok;
}

// Loads FILE for showing: "-" is standard input.
bool load_for_show(const std::string& file, LoadedArea& loaded) {
    if (file == "-") return load_standard_input(loaded);
    AreaFile area;
    return load(file, loaded, area, LoadMode::show);
}

int run_show(const std::string& file, const settings::CommandLine& cl) {
    static LoadedArea loaded;
    if (!load_for_show(file, loaded)) return kExitFailure;
    if (cl.format == settings::Format::json)
        return output(settings::show_json(loaded)) ? 0 : kExitFailure;
    ColorCaps caps;
    const bool colored = colors_wanted(cl.color_when) && describe_colors(1, caps);
    return output(settings::show(loaded, colored ? &caps : nullptr)) ? 0 : kExitFailure;
}

// The picture of the file's eight attributes, then a line on standard
// error for each whose text is hard to read; that is advice, and the status
// stays 0. Nothing is opened for writing: an interrupted save's journal is
// read, not put back.
int run_preview(const std::string& file, const settings::CommandLine& cl) {
    static LoadedArea loaded;
    AreaFile area;
    if (!(file == "-" ? load_standard_input(loaded) : load(file, loaded, area, LoadMode::look)))
        return kExitFailure;
    const settings::Preview picture = settings::preview_of(loaded.settings);
    std::string text;
    if (cl.format == settings::Format::svg) {
        text = settings::preview_svg(picture);
    } else {
        ColorCaps caps;
        const bool colored = colors_wanted(cl.color_when) && describe_colors(1, caps);
        text = settings::preview_text(picture, colored ? &caps : nullptr);
    }
    if (!output(text)) return kExitFailure;
    for (const std::string& line : settings::contrast_warnings(loaded.settings)) say(line);
    return 0;
}

int run_get(const std::string& file, const std::vector<std::string>& keys, bool raw) {
    static LoadedArea loaded;
    if (!load_for_show(file, loaded)) return kExitFailure;
    std::string out, value, problem;
    for (const std::string& key : keys) {
        if (!settings::get_value(loaded.settings, key, raw, value, problem))
            return fail(file == "-" ? "<stdin>" : file, problem);
        out += value;
    }
    return output(out) ? 0 : kExitFailure;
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

// Settings to apply: how they are read and applied to a record, and where
// each of their problems is told (for each line, the name that stands for it
// there).
struct Source {
    std::function<bool(VariableArea& next, std::vector<settings::Problem>& problems)> apply;
    std::function<std::string(int line)> where;
};

// Applies settings to the loaded file with the dialogue's rules, and saves
// them unless told not to: apply's and set's one way to change a file.
int change_file(const std::string& file, LoadedArea& loaded, AreaFile& area, const Source& source,
                const settings::CommandLine& cl) {
    VariableArea next = loaded.settings;
    std::vector<settings::Problem> problems;
    if (!source.apply(next, problems)) {
        for (const settings::Problem& p : problems) say(source.where(p.line) + ": " + p.message);
        return fail(file, "nothing written");
    }
    // The report names every field whose bytes change, so the file is
    // written exactly when it names one.
    const std::vector<settings::Change> changes = settings::changes(loaded.settings, next);
    const std::string told = cl.quiet ? "" : report(file, changes);
    if (cl.check) {
        const int status = changes.empty() ? 0 : kExitWouldChange;
        return output(told) ? status : kExitFailure;
    }
    if (changes.empty() || cl.dry_run) return output(told) ? 0 : kExitFailure;

    const bool unlocked_told = area.unlocked;
    AreaStatus saved = open_for_save(file.c_str(), area);
    if (saved == AreaStatus::ok) saved = write_area(area, loaded, next);
    tell_found_journal(file, area);
    if (saved == AreaStatus::journal_foreign || saved == AreaStatus::journal_failed)
        return journal_failure(file, area, saved);
    if (saved != AreaStatus::ok) {
        fail(file, save_message(saved, area));
        if (saved == AreaStatus::in_use) way_out(file, in_use_way_out(area.holder));
        tell_own_journal(file, area, false);
        return kExitFailure;
    }
    if (area.in_place)
        notice(file, "no journal could be kept beside it (" +
                         reason(area.in_place_error, "no directory") + "); saved in place");
    if (area.unlocked && !unlocked_told)
        notice(file, "its file system takes no locks (" + reason(area.unlocked_error, "") +
                         "): saved without one");
    // The settings are saved and on the disk: a journal that did not go
    // cleanly is told, and the status stays 0.
    tell_own_journal(file, area, true);
    return output(told, " (" + file + " was saved)") ? 0 : kExitFailure;
}

LoadMode change_mode(const settings::CommandLine& cl) {
    return cl.dry_run || cl.check ? LoadMode::look : LoadMode::update;
}

int run_apply(const std::string& file, const std::string& settings_name,
              const settings::CommandLine& cl) {
    // The file first, so that a wrong name is told before standard input is
    // read; the save checks that the file has not changed meanwhile.
    static LoadedArea loaded;
    AreaFile area;
    if (!load(file, loaded, area, change_mode(cl))) return kExitFailure;

    const std::string shown_name = settings_name == "-" ? "<stdin>" : settings_name;
    std::string text, why;
    if (!read_settings(settings_name, text, why)) return fail(shown_name, why);
    const bool json = cl.format == settings::Format::json;
    const Source source{[&](VariableArea& next, std::vector<settings::Problem>& problems) {
                            return json ? settings::apply_json(text, next, problems)
                                        : settings::apply(text, next, problems);
                        },
                        [&](int line) { return shown_name + ":" + std::to_string(line); }};
    return change_file(file, loaded, area, source, cl);
}

int run_set(const std::string& file, const std::vector<std::string>& pairs,
            const settings::CommandLine& cl) {
    static LoadedArea loaded;
    AreaFile area;
    if (!load(file, loaded, area, change_mode(cl))) return kExitFailure;
    // Each problem is told after the key of its pair, as typed.
    const Source source{[&](VariableArea& next, std::vector<settings::Problem>& problems) {
                            std::vector<settings::Entry> entries;
                            return settings::set_entries(pairs, entries, problems) &&
                                   settings::apply_entries(entries, next, problems);
                        },
                        [&](int line) {
                            const std::string& pair = pairs.at(static_cast<std::size_t>(line) - 1);
                            return pair.substr(0, pair.find('='));
                        }};
    return change_file(file, loaded, area, source, cl);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with EFBIG, which is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    settings::CommandLine cl;
    if (const std::string problem = settings::read_command_line(argc, argv, cl); !problem.empty())
        return usage_error(problem);
    if (cl.help) return output(kHelp) ? 0 : kExitFailure;
    if (cl.version) return output(kVersion) ? 0 : kExitFailure;
    const std::vector<std::string>& ops = cl.operands;
    const std::vector<std::string> rest(ops.begin() + 1, ops.end());
    switch (cl.command) {
        case settings::Command::show: return run_show(ops[0], cl);
        case settings::Command::preview: return run_preview(ops[0], cl);
        case settings::Command::get: return run_get(ops[0], rest, cl.raw);
        case settings::Command::set: return run_set(ops[0], rest, cl);
        case settings::Command::apply: return run_apply(ops[0], ops.size() > 1 ? ops[1] : "-", cl);
        case settings::Command::none: break;
    }
    return kExitUsage;  // the reader has told it
}
