#include "dialogue/command_line.hpp"

#include <cstring>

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
        if (operands++ == 0) file = arg;
    }
    if (operands > 1) return {CommandAction::usage_error, nullptr, "more than one FILE"};
    return {CommandAction::run, file};
}

}  // namespace vz
