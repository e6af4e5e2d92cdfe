/*
 * Turns argv into a CommandLine in one pass over the words, followed by the checks that need the
 * command. Words taken as options go through take_option; of the others, the first names the
 * command and the rest become its operands. Since options may stand before the command, their
 * names and --format's value are kept aside and held against the command masks after the loop.
 * Each check reports through its returned string, where empty means no problem, and the first
 * message ends the reading. The operands come last, so an option that does not apply is told
 * before a missing FILE.
 */
#include "settings/command_line.hpp"

#include <algorithm>
#include <cstddef>

#include "settings/settings_text.hpp"

namespace vz::settings {
namespace {

// One bit per command, shifted by its enumerator: show (1) gives 2 and preview (2) gives 4, so an
// option for both has the mask 6.
constexpr unsigned bit(Command c) {
    return 1u << static_cast<unsigned>(c);
}
// Has every bit set, so an AND with any command's bit, or with any format's mask, is nonzero.
constexpr unsigned kAnyCommand = ~0u;

// Every option: its spellings, whether it takes a value (after "="), and
// the commands that take it.
struct Option {
    const char* name;
    // Null when there is no short form; find_option tests for that before comparing, since a
    // std::string must not be compared with a null pointer.
    const char* short_name;
    bool valued;
    unsigned commands;
};
constexpr Option kOptions[] = {
    {"--help", "-h", false, kAnyCommand},
    {"--version", nullptr, false, kAnyCommand},
    {"--color", nullptr, true, bit(Command::show) | bit(Command::preview)},
    {"--format", nullptr, true, bit(Command::show) | bit(Command::preview) | bit(Command::apply)},
    {"--raw", nullptr, false, bit(Command::get)},
    {"--dry-run", "-n", false, bit(Command::set) | bit(Command::apply)},
    {"--quiet", "-q", false, bit(Command::set) | bit(Command::apply)},
    {"--check", nullptr, false, bit(Command::set) | bit(Command::apply)},
};

// Expects the name without its "=value". The pointer refers to the static table, and null means an
// unknown option.
const Option* find_option(const std::string& name) {
    for (const Option& o : kOptions)
        if (name == o.name || (o.short_name != nullptr && name == o.short_name)) return &o;
    return nullptr;
}

const char* command_name(Command c) {
    switch (c) {
        case Command::show: return "show";
        case Command::preview: return "preview";
        case Command::get: return "get";
        case Command::set: return "set";
        case Command::apply: return "apply";
        case Command::none: break;
    }
    return "";
}

// An argument quoted in a message, printable and cut as values are.
std::string arg(const std::string& a) {
    return echoed(a, '\'');
}

// The formats of --format, each for the commands that take it.
struct FormatName {
    const char* name;
    Format format;
    unsigned commands;
};
constexpr FormatName kFormats[] = {
    {"toml", Format::toml, bit(Command::show) | bit(Command::apply)},
    {"json", Format::json, bit(Command::show) | bit(Command::apply)},
    {"ansi", Format::ansi, bit(Command::preview)},
    {"svg", Format::svg, bit(Command::preview)},
};

// --format's value for the command (none: any command's): "" when it
// takes it, else the usage error's message, which names the formats the
// command takes.
std::string format_problem(const std::string& value, CommandLine& cl) {
    // With no command every format passes, so a misspelt value is still told when only --help or
    // --version was given.
    const unsigned wanted = cl.command == Command::none ? kAnyCommand : bit(cl.command);
    std::vector<const char*> names;
    for (const FormatName& f : kFormats) {
        if ((f.commands & wanted) == 0) continue;
        if (value == f.name) {
            cl.format = f.format;
            return "";
        }
        // Gathered for the message only: a match returns above, so the list is used just when no
        // format fitted.
        names.push_back(f.name);
    }
    // Joins the names as a phrase: preview gives "ansi or svg", and no command gives "toml, json,
    // ansi or svg".
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    return "--format takes " + list;
}

// Takes one option word; the usage error's message, or "". --format's
// value is kept in `format`, to be read once the command is known.
std::string take_option(const std::string& a, CommandLine& cl, std::vector<std::string>& given,
                        std::string& format) {
    // Only words with two dashes are split at "=", so "-n=1" is looked up whole and ends as an
    // unknown option.
    const std::size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, eq);
    const bool valued = eq != std::string::npos;
    const std::string value = valued ? a.substr(eq + 1) : "";
    const Option* o = find_option(name);
    if (o == nullptr) return "unknown option " + arg(a);
    // A bare "=" counts as a value too: "--quiet=" is refused, although nothing follows the sign.
    if (valued && !o->valued) return "option " + name + " takes no value";
    given.push_back(name);
    if (name == "--help" || name == "-h") {
        cl.help = true;
    } else if (name == "--version") {
        cl.version = true;
    } else if (name == "--color") {
        // GNU style: --color alone means always.
        cl.color_when = valued ? value : "always";
        if (cl.color_when != "auto" && cl.color_when != "always" && cl.color_when != "never")
            return "--color takes auto, always or never";
    } else if (name == "--format") {
        // A later --format overwrites an earlier one. A value that matches no format passes here
        // without a message, because the formats allowed depend on a command that may not have
        // been read yet.
        format = value;
        for (const FormatName& f : kFormats)
            if (value == f.name) cl.format = f.format;
    } else if (name == "--raw") {
        cl.raw = true;
    } else if (name == "--dry-run" || name == "-n") {
        cl.dry_run = true;
    } else if (name == "--quiet" || name == "-q") {
        cl.quiet = true;
    } else if (name == "--check") {
        cl.check = true;
    }
    return "";
}

// The operands the command takes: "" or the usage error's message.
std::string operands_problem(const CommandLine& cl) {
    const std::string command = command_name(cl.command);
    const std::vector<std::string>& ops = cl.operands;
    // Has to come first, since the checks below read ops[0] without looking at the size again.
    if (ops.empty()) return command + ": FILE is missing";
    if (ops[0].empty()) return command + ": FILE is an empty name";
    switch (cl.command) {
        case Command::show:
        case Command::preview:
            if (ops.size() > 1) return "unexpected argument " + arg(ops[1]);
            break;
        case Command::get:
            if (ops.size() < 2) return "get: KEY is missing";
            break;
        case Command::set:
            if (ops[0] == "-") return "set: FILE cannot be - (standard input): it is written";
            if (ops.size() < 2) return "set: KEY=VALUE is missing";
            // Only the presence of "=" is checked here; what stands on either side of it is not
            // looked at.
            for (std::size_t i = 1; i < ops.size(); ++i)
                if (ops[i].find('=') == std::string::npos)
                    return "set: " + arg(ops[i]) + " is not KEY=VALUE";
            break;
        case Command::apply:
            if (ops[0] == "-") return "apply: FILE cannot be - (standard input): it is written";
            if (ops.size() > 2) return "unexpected argument " + arg(ops[2]);
            if (ops.size() == 2 && ops[1].empty()) return "apply: SETTINGS is an empty name";
            break;
        case Command::none: break;
    }
    return "";
}

}  // namespace

std::string read_command_line(int argc, const char* const* argv, CommandLine& cl) {
    bool options_end = false;
    std::vector<std::string> given;  // the options as typed, without their values
    std::string format;              // --format's value, when given
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Only the first "--" ends the options; a second one falls through and is taken as an
        // ordinary word.
        if (!options_end && a == "--") {
            options_end = true;
            continue;
        }
        if (options_end || a == "-" || !a.starts_with("-")) {
            // Once the command is set, further words are operands even when they spell a command,
            // so "show set" reads a FILE called set.
            if (cl.command != Command::none)
                cl.operands.push_back(a);
            else if (a == "show")
                cl.command = Command::show;
            else if (a == "preview")
                cl.command = Command::preview;
            else if (a == "get")
                cl.command = Command::get;
            else if (a == "set")
                cl.command = Command::set;
            else if (a == "apply")
                cl.command = Command::apply;
            else
                return arg(a) + " is not a command";
            continue;
        }
        if (std::string problem = take_option(a, cl, given, format); !problem.empty())
            return problem;
    }
    // Looking for the one spelling is enough, as --format has no short form in kOptions.
    const bool format_given = std::find(given.begin(), given.end(), "--format") != given.end();
    // Checked against the command that takes it; without a command, against
    // every format (an option the command does not take is told below).
    const bool format_taken =
        cl.command == Command::none || (find_option("--format")->commands & bit(cl.command)) != 0;
    // Judges the last value given: "--format=json preview F" was accepted in the loop and is
    // refused here.
    if (format_given && format_taken)
        if (std::string problem = format_problem(format, cl); !problem.empty()) return problem;
    // CommandLine starts out with toml, which preview does not take, so its default has to be set
    // here.
    if (!format_given && cl.command == Command::preview) cl.format = Format::ansi;
    // Must come before the test for a command, so that --help alone reads without an error.
    if (cl.help || cl.version) return "";
    if (cl.command == Command::none)
        return "a command is required: show, get, set, apply or preview";
    // The lookup cannot give null here: take_option kept only names that find_option had found.
    for (const std::string& name : given)
        if ((find_option(name)->commands & bit(cl.command)) == 0)
            return "option " + name + " does not apply to " + command_name(cl.command);
    return operands_problem(cl);
}

}  // namespace vz::settings
