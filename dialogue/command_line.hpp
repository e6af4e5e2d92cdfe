// vadeziro's command line: [FILE], --help, --version, and "--" to end the
// options. Nothing here touches the terminal.
#pragma once

#include <cstddef>

namespace vz {

enum class CommandAction { run, help, version, usage_error };

struct CommandLine {
    CommandAction action = CommandAction::run;
    const char* file = nullptr;     // run: the FILE operand, or none
    const char* problem = nullptr;  // usage_error: what is wrong
    const char* word = nullptr;     // usage_error: the argument at fault, or none
    std::size_t length = 0;         // usage_error: a FILE too long, its length in characters
};

// A FILE operand's length in PC characters as the file prompt takes it in
// its shortest reading, UTF-8 (each byte that is no UTF-8 one character).
std::size_t file_operand_length(const char* operand);

// Reads argv as getopt would: an option acts where it stands (the first of
// --help and --version wins, an unknown option before it is an error), and
// operands may stand anywhere; more than one is an error, and so is an empty
// FILE or one longer than the file prompt holds.
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace vz
