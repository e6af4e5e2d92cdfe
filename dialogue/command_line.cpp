/*
 * Sorts argv in one pass into an action, then checks the FILE operand that is left; the result
 * points into argv or at literals, so argv must outlive it.
 */
#include "dialogue/command_line.hpp"

#include <cstring>

#include "area/variable_area.hpp"

namespace vz {

CommandLine parse_command_line(int argc, const char* const* argv) {
    const char* file = nullptr;
    int operands = 0;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
            continue;
        }
        if (options && arg[0] == '-' && arg[1] != '\0') {  // "-" alone is a name
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
                return {CommandAction::help};
            if (std::strcmp(arg, "--version") == 0) return {CommandAction::version};
            return {CommandAction::usage_error, nullptr, "unknown option", arg};
        }
        // Surplus operands are only counted here, so in "a b --help" the help still wins over the
        // error.
        if (operands++ == 0) file = arg;
    }
    if (operands > 1) return {CommandAction::usage_error, nullptr, "more than one FILE"};
    if (file != nullptr && file[0] == '\0')
        return {CommandAction::usage_error, nullptr, "an empty FILE names no file"};
    // Refused whole here, never opened cut to the prompt's line.
    if (file != nullptr) {
        // Counted in PC characters, so a letter of two UTF-8 bytes is 1; a length equal to the
        // size fails too, as the NUL needs a place.
        const std::size_t length = file_operand_length(file);
        if (length >= kTargetPathSize)
            return {CommandAction::usage_error, nullptr, "FILE too long", file, length};
    }
    return {CommandAction::run, file};
}

}  // namespace vz
