// vadeziro-settings' command line, read as typed: the command, its options
// wherever they stand before "--", and its operands. Pure, so that a table
// of argument lists drives it.
#pragma once

#include <string>
#include <vector>

namespace vz::settings {

enum class Command { none, show, preview, get, set, apply };

// show and apply: toml or json; preview: ansi (the default there) or svg.
enum class Format { toml, json, ansi, svg };

struct CommandLine {
    Command command = Command::none;
    bool help = false, version = false;
    bool dry_run = false, quiet = false, check = false, raw = false;
    std::string color_when = "auto";
    Format format = Format::toml;
    // After the command: show FILE; preview FILE; get FILE KEY...; set FILE
    // KEY=VALUE...; apply FILE [SETTINGS].
    std::vector<std::string> operands;
};

// Reads argv into `cl`: "" when it reads, else the usage error's message.
// Every word before "--" that starts with "-" (but "-" itself) is an
// option, wherever it stands, so `--dry-run apply F` and `apply F --dry-run`
// are the same; an option that the command does not take is told so. Short
// options stand alone (`-nq` is no option); a flag takes no value; of a
// repeated option the last counts. With --help or --version the rest of
// the line is not checked, but for unknown options and bad values.
std::string read_command_line(int argc, const char* const* argv, CommandLine& cl);

}  // namespace vz::settings
