// vadeziro-settings: shows the settings a Vantip executable holds as TOML,
// and applies such a file to it.
//
//   vadeziro-settings show FILE
//   vadeziro-settings apply FILE [SETTINGS]     (SETTINGS "-" or none: stdin)
//
// Exit status: 0 done; 1 the file cannot be read or written, holds no
// variable area of version 1.10, has changed meanwhile, or the settings are
// wrong (nothing written then); 2 a usage error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "area/area_file.hpp"
#include "settings/settings_text.hpp"

namespace {

using namespace vz;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kMaxSettingsSize = 1 << 20;  // far more than any settings file
constexpr char kProgram[] = "vadeziro-settings";

int fail(const std::string& what, const std::string& message) {
    std::cerr << kProgram << ": " << what << ": " << message << "\n";
    return kExitFailure;
}

// The system's reason, or `otherwise` where the failure has none.
std::string reason(int error, const char* otherwise) {
    return error != 0 ? std::strerror(error) : otherwise;
}

// The version text as read, with bytes that are no printable ASCII as
// \ddd, so that a file's bytes never reach the terminal as controls.
std::string shown_version(const char* version) {
    std::string out;
    for (const char* p = version; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03u", c);
            out += esc;
        }
    }
    return out;
}

std::string load_message(AreaStatus s, const LoadedArea& loaded, int error) {
    switch (s) {
        case AreaStatus::cannot_open: return reason(error, "cannot be opened");
        case AreaStatus::not_regular: return "not a regular file";
        case AreaStatus::read_failed: return reason(error, "read error");
        case AreaStatus::no_area: return "no variable area";
        case AreaStatus::other_version:
            return "version " + shown_version(loaded.version) + ", not 1.10";
        default: return reason(error, "cannot be read");
    }
}

std::string save_message(AreaStatus s, int error) {
    switch (s) {
        case AreaStatus::cannot_open:
            return reason(error, "cannot be opened for writing") + "; nothing written";
        case AreaStatus::changed: return "has changed since it was read; nothing written";
        case AreaStatus::in_use: return "in use by another program; nothing written";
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

int run_show(const std::string& file) {
    static LoadedArea loaded;
    int error = 0;
    const AreaStatus s = load_area(file.c_str(), loaded, &error);
    if (s != AreaStatus::ok) return fail(file, load_message(s, loaded, error));
    std::cout << settings::show(loaded, file) << std::flush;
    return std::cout ? 0 : fail(file, "the settings could not be written out");
}

int run_apply(const std::string& file, const std::string& settings_name) {
    const std::string shown_name = settings_name == "-" ? "<stdin>" : settings_name;
    std::string text, why;
    if (!read_settings(settings_name, text, why)) return fail(shown_name, why);

    static LoadedArea loaded;
    int error = 0;
    const AreaStatus s = load_area(file.c_str(), loaded, &error);
    if (s != AreaStatus::ok) return fail(file, load_message(s, loaded, error));

    VariableArea next = loaded.settings;
    std::vector<settings::Problem> problems;
    if (!settings::apply(text, next, problems)) {
        for (const settings::Problem& p : problems)
            std::cerr << shown_name << ":" << p.line << ": " << p.message << "\n";
        std::cerr << kProgram << ": " << file << ": nothing written\n";
        return kExitFailure;
    }
    const std::vector<settings::Change> changes = settings::changes(loaded.settings, next);
    if (changes.empty()) {
        std::cout << file << ": no change\n";
        return 0;
    }
    const AreaStatus saved = save_area(file.c_str(), loaded, next, &error);
    if (saved != AreaStatus::ok) return fail(file, save_message(saved, error));
    for (const settings::Change& c : changes)
        std::cout << file << ": " << c.field << ": " << c.before << " -> " << c.after << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Shows the settings that a Vantip executable keeps in its variable area as "
        "TOML, and applies such settings to it.",
        kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " 1.10");
    app.footer(
        "Exit status: 0 done; 1 the file cannot be opened, holds no variable area of version "
        "1.10, has changed since it was read or could not be written, or the settings are "
        "wrong (nothing is written then); 2 a usage error. See vadeziro-settings(1).");
    app.require_subcommand(1);

    std::string show_file;
    CLI::App* show_cmd = app.add_subcommand("show", "Write FILE's settings to standard output");
    show_cmd->add_option("FILE", show_file, "The executable, for example VV.EXE")->required();

    std::string apply_file, settings_name = "-";
    CLI::App* apply_cmd =
        app.add_subcommand("apply", "Change FILE's settings to those that SETTINGS gives");
    apply_cmd->add_option("FILE", apply_file, "The executable, for example VV.EXE")->required();
    apply_cmd->add_option("SETTINGS", settings_name,
                          "Settings as show writes them; standard input when - or left out");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    if (*show_cmd) return run_show(show_file);
    return run_apply(apply_file, settings_name);
}
