// vadeziro-settings' command line: options wherever they stand before
// "--", told when the command does not take them; each command's operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/command_line.hpp"

namespace vz::settings {
namespace {

// Feeds argument lists to read_command_line and compares the three things it yields: the returned
// problem text, the command it found, and the options and operands left in a CommandLine. Each row
// of the table is one run with its own argv and its own result object, so rows share nothing and
// can stand in any order. The option fields are folded into a short string of letters, which lets
// a row state its expected options in one word. Where a row expects a problem and lists no
// operands, the check ends after the problem and the command.
TEST(SettingsCommandLine, OptionsWhereverTheyStandAndTheOperandsEachCommandTakes) {
    using C = Command;
    // The letters may be written in any order, since both sides are sorted before they are
    // compared. The toml format has no letter, so a row without j, i or s passes with it. A
    // preview row that reads well needs i or s, even when no --format is typed.
    const struct {
        std::vector<const char*> args;
        std::string problem;  // "" when it reads
        C command;
        std::string flags;  // what it read: h help, v version, n dry run, q quiet, c check,
                            // r raw, j json, i ansi, s svg, a/w colours always/never
        std::vector<std::string> operands;
    } cases[] = {
        // Before the command, after it, after the names; the last counts.
        {{"--dry-run", "apply", "F", "S"}, "", C::apply, "n", {"F", "S"}},
        {{"apply", "F", "-n", "S", "-q"}, "", C::apply, "nq", {"F", "S"}},
        {{"apply", "--check", "F"}, "", C::apply, "c", {"F"}},
        {{"--format=json", "apply", "F", "-"}, "", C::apply, "j", {"F", "-"}},
        {{"show", "F", "--color"}, "", C::show, "a", {"F"}},
        {{"--color=always", "show", "--color=never", "F"}, "", C::show, "w", {"F"}},
        {{"show", "-", "--format=json"}, "", C::show, "j", {"-"}},
        // preview draws for the terminal unless told to write SVG.
        {{"preview", "F"}, "", C::preview, "i", {"F"}},
        {{"--format=svg", "preview", "-"}, "", C::preview, "s", {"-"}},
        {{"preview", "--color=never", "F", "--format=ansi"}, "", C::preview, "wi", {"F"}},
        {{"get", "--raw", "-", "hot_key", "menu_entries.3"},
         "",
         C::get,
         "r",
         {"-", "hot_key", "menu_entries.3"}},
        {{"set", "F", "a=1", "--quiet", "b='x'", "--check"},
         "",
         C::set,
         "qc",
         {"F", "a=1", "b='x'"}},
        {{"set", "F", "--", "-x=1"}, "", C::set, "", {"F", "-x=1"}},
        {{"--", "show", "--color"}, "", C::show, "", {"--color"}},
        // --help and --version wherever they stand, whatever else is wrong
        // but an unknown option or a bad value.
        {{"show", "--version"}, "", C::show, "v", {}},
        {{"--dry-run", "show", "F", "--help"}, "", C::show, "nh", {"F"}},
        {{"-h"}, "", C::none, "h", {}},
        {{"--version", "frob"}, "'frob' is not a command", C::none, "v", {}},
        {{"--help", "-x"}, "unknown option '-x'", C::none, "h", {}},
        // Options the command does not take, as typed.
        {{"--dry-run", "show", "F"},
         "option --dry-run does not apply to show",
         C::show,
         "n",
         {"F"}},
        {{"show", "F", "-q"}, "option -q does not apply to show", C::show, "q", {"F"}},
        {{"get", "F", "k", "--check"},
         "option --check does not apply to get",
         C::get,
         "c",
         {"F", "k"}},
        {{"apply", "F", "--color"}, "option --color does not apply to apply", C::apply, "a", {"F"}},
        {{"set", "F", "k=1", "--raw"},
         "option --raw does not apply to set",
         C::set,
         "r",
         {"F", "k=1"}},
        {{"set", "F", "k=1", "--format=json"},
         "option --format does not apply to set",
         C::set,
         "j",
         {"F", "k=1"}},
        // Unknown options and values, as typed.
        {{"show", "-nq", "F"}, "unknown option '-nq'", C::show, "", {}},
        {{"show", "-5"}, "unknown option '-5'", C::show, "", {}},
        {{"--dry-run=no", "apply", "F"}, "option --dry-run takes no value", C::none, "", {}},
        {{"-n=1", "apply", "F"}, "unknown option '-n=1'", C::none, "", {}},
        {{"show", "--format", "F"}, "--format takes toml or json", C::show, "", {}},
        {{"show", "--format=TOML", "F"}, "--format takes toml or json", C::show, "", {}},
        {{"show", "--color=on", "F"}, "--color takes auto, always or never", C::show, "", {}},
        // Each command's formats, whichever side of the command they stand.
        {{"preview", "--format=json", "F"}, "--format takes ansi or svg", C::preview, "", {}},
        {{"--format=svg", "show", "F"}, "--format takes toml or json", C::show, "", {}},
        {{"apply", "F", "--format=ansi"}, "--format takes toml or json", C::apply, "", {}},
        {{"--help", "--format=x"}, "--format takes toml, json, ansi or svg", C::none, "h", {}},
        {{"preview", "F", "-n"}, "option -n does not apply to preview", C::preview, "ni", {"F"}},
        {{"preview", "F", "--raw"},
         "option --raw does not apply to preview",
         C::preview,
         "ri",
         {"F"}},
        // Operands.
        {{}, "a command is required: show, get, set, apply or preview", C::none, "", {}},
        {{"-n"}, "a command is required: show, get, set, apply or preview", C::none, "n", {}},
        {{"show"}, "show: FILE is missing", C::show, "", {}},
        {{"show", ""}, "show: FILE is an empty name", C::show, "", {""}},
        {{"show", "F", "G"}, "unexpected argument 'G'", C::show, "", {"F", "G"}},
        {{"preview"}, "preview: FILE is missing", C::preview, "", {}},
        {{"preview", "F", "G"}, "unexpected argument 'G'", C::preview, "i", {"F", "G"}},
        {{"get", "F"}, "get: KEY is missing", C::get, "", {"F"}},
        {{"set", "F"}, "set: KEY=VALUE is missing", C::set, "", {"F"}},
        {{"set", "F", "a=1", "b"}, "set: 'b' is not KEY=VALUE", C::set, "", {"F", "a=1", "b"}},
        {{"set", "-", "a=1"},
         "set: FILE cannot be - (standard input): it is written",
         C::set,
         "",
         {"-", "a=1"}},
        {{"apply", "-"},
         "apply: FILE cannot be - (standard input): it is written",
         C::apply,
         "",
         {"-"}},
        {{"apply", "F", ""}, "apply: SETTINGS is an empty name", C::apply, "", {"F", ""}},
        {{"apply", "F", "-", "--", "-"}, "unexpected argument '-'", C::apply, "", {"F", "-", "-"}},
        {{"SHOW", "F"}, "'SHOW' is not a command", C::none, "", {}},
    };
    for (const auto& c : cases) {
        // The program's name takes the first place, as in main, so the empty row still passes a
        // count of 1. No null pointer is added after the last argument: the reader has to stop at
        // the count.
        std::vector<const char*> argv{"vadeziro-settings"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        // Joined only to name the row when a check fails. An empty argument shows as two blanks in
        // a row.
        for (const char* a : c.args) line += std::string(a) + " ";
        // Made anew for each row, so an option read in one row cannot show up in the next.
        CommandLine cl;
        // The whole text must match, so rewording a message means changing its rows here.
        EXPECT_EQ(read_command_line(static_cast<int>(argv.size()), argv.data(), cl), c.problem)
            << line;
        // Checked for refused lines too. With --format=svg before show, the command is still show,
        // because the formats allowed depend on it; with --dry-run=no before apply, it stays none.
        EXPECT_EQ(cl.command, c.command) << line;
        // Letters in such a row are not compared: the row for -n alone lists n, but ends here. A
        // row without a problem goes on even with no operands, so -h alone must give h.
        if (!c.problem.empty() && c.operands.empty()) continue;
        std::string flags;
        if (cl.help) flags += 'h';
        if (cl.version) flags += 'v';
        if (cl.dry_run) flags += 'n';
        if (cl.quiet) flags += 'q';
        if (cl.check) flags += 'c';
        if (cl.raw) flags += 'r';
        // The format is a single value, so at most one of j, i and s is added.
        if (cl.format == Format::json) flags += 'j';
        if (cl.format == Format::ansi) flags += 'i';
        if (cl.format == Format::svg) flags += 's';
        // A bare --color must read as always. Any text but always and never adds no letter.
        if (cl.color_when == "always") flags += 'a';
        if (cl.color_when == "never") flags += 'w';
        std::string expected = c.flags;
        // A row's "wi" is built above as "iw", and sorting makes both "iw". The row is const,
        // hence the copy.
        std::sort(expected.begin(), expected.end());
        std::sort(flags.begin(), flags.end());
        EXPECT_EQ(flags, expected) << line;
        // Order counts, and neither the command nor the first "--" is among them: set F -- -x=1
        // leaves F and -x=1. Surplus names stay in the list, as G does after show F G.
        EXPECT_EQ(cl.operands, c.operands) << line;
    }
}

}  // namespace
}  // namespace vz::settings
