// vadeziro's command line: [FILE], --help, --version, and "--" to end the
// options. Nothing here touches the terminal.
#pragma once

namespace vz {

enum class CommandAction { run, help, version, usage_error };

struct CommandLine {
    CommandAction action = CommandAction::run;
    const char* file = nullptr;     // run: the FILE operand, or none
    const char* problem = nullptr;  // usage_error: what is wrong
    const char* word = nullptr;     // usage_error: the argument at fault, or none
};

// Reads argv as getopt would: an option acts where it stands (the first of
// --help and --version wins, an unknown option before it is an error), and
// operands may stand anywhere; more than one is an error.
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace vz
