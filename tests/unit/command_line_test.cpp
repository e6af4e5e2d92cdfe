// vadeziro's command line read as getopt reads one.
#include "dialogue/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz {
namespace {

// Runs a table of argument lists through parse_command_line and checks the action, the operand or
// the word at fault, and whether a problem is reported. The rows fix which word decides: the first
// decisive option wins, so "--version --help" is version and "--bogus --help" is an error. A
// surplus operand counts only if no option decided, so "a b --help" is still help.
TEST(CommandLine, OptionsActWhereTheyStandAndOneOperandAtMost) {
    using A = CommandAction;
    const struct {
        std::vector<const char*> args;
        A action;
        const char* file;  // run: the operand taken; usage_error: the word at fault
    } cases[] = {
        {{}, A::run, nullptr},
        {{"VV.EXE"}, A::run, "VV.EXE"},
        {{"-"}, A::run, "-"},
        {{"--help"}, A::help, nullptr},
        {{"-h"}, A::help, nullptr},
        {{"--version"}, A::version, nullptr},
        {{"--version", "--help"}, A::version, nullptr},
        {{"a", "b", "--help"}, A::help, nullptr},
        {{"VV.EXE", "--version"}, A::version, nullptr},
        {{"--bogus"}, A::usage_error, "--bogus"},
        {{"-x"}, A::usage_error, "-x"},
        {{"--help=1"}, A::usage_error, "--help=1"},
        {{"--vers"}, A::usage_error, "--vers"},
        {{"--bogus", "--help"}, A::usage_error, "--bogus"},
        {{"a", "b"}, A::usage_error, nullptr},
        {{"--", "--help"}, A::run, "--help"},
        {{"--", "-x", "--"}, A::usage_error, nullptr},
        {{"--", "--"}, A::run, "--"},
        {{"VV.EXE", "--"}, A::run, "VV.EXE"},
    };
    for (const auto& c : cases) {
        // No null follows the last argument here, so the parser has to stop at argc.
        std::vector<const char*> argv{"vadeziro"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* a : c.args) line += std::string(" ") + a;
        const CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(cl.action, c.action) << line;
        // EXPECT_STREQ matches null only with null, so the rows with a surplus operand also
        // require that no word is named.
        const char* got = c.action == A::usage_error ? cl.word : cl.file;
        EXPECT_STREQ(got, c.file) << line;
        EXPECT_EQ(cl.problem != nullptr, c.action == A::usage_error) << line;
    }
}

}  // namespace
}  // namespace vz
