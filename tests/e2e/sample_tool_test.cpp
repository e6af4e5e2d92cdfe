// make-sample as a user runs it: the area wherever it is asked for, up to
// the last offset a load accepts, every argument checked, and the field's
// conventions for --help and usage errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixture.hpp"

namespace vz::test {
namespace {

// Runs make-sample once per table row, each time in a new directory, and compares exit status,
// standard error and the SAMPLE file with what the row expects. Rows with status 0 pin where the
// area lands and how long the file is; rows with status 2 pin the exact message and that no bytes
// were written. The second test covers the runs that name no FILE: the two help options, and the
// bare command, which is a usage error.
TEST(SampleTool, WritesTheAreaWhereAskedOrRefusesWithAUsageError) {
    // The area is 507 bytes long, and the rows sit on its edges: offset 19493 with length 20000
    // fits exactly (19493 + 507 = 20000), while offset 6720 needs 7227 bytes and so refuses a
    // length of 7000. Without --length the file grows only when it must: 15000 + 507 = 15507, past
    // the usual 12288.
    const struct {
        std::vector<std::string> args;  // before FILE
        int status;
        // Length and offset are 0 in the refused rows, where the loop never reads them.
        std::size_t length;  // of the file written
        long offset;         // of its marker
        std::string err;     // all of standard error
    } cases[] = {
        {{}, 0, 12288, 6720, ""},
        {{"--offset", "15000"}, 0, 15507, 15000, ""},  // the file grows to hold the area
        {{"--offset=19900"}, 0, 20407, 19900, ""},
        {{"--offset", "0", "--length", "507"}, 0, 507, 0, ""},
        {{"--offset", "0x100", "--length", "0x400"}, 0, 1024, 256, ""},
        {{"--length", "20000", "--offset", "19493"}, 0, 20000, 19493, ""},
        {{"--offset", "19901"},
         2,
         0,
         0,
         "make-sample: --offset takes a number from 0 to 19900, the last offset a load accepts, "
         "not '19901'; see --help\n"},
        {{"--offset", "abc"},
         2,
         0,
         0,
         "make-sample: --offset takes a number from 0 to 19900, the last offset a load accepts, "
         "not 'abc'; see --help\n"},
        {{"--offset", "-1"},
         2,
         0,
         0,
         "make-sample: --offset takes a number from 0 to 19900, the last offset a load accepts, "
         "not '-1'; see --help\n"},
        {{"--offset", "12x"},
         2,
         0,
         0,
         "make-sample: --offset takes a number from 0 to 19900, the last offset a load accepts, "
         "not '12x'; see --help\n"},
        {{"--offset", "6720", "--length", "7000"},
         2,
         0,
         0,
         "make-sample: --length 7000 leaves no room for the area at offset 6720, which ends at "
         "7227; see --help\n"},
        {{"--length", "99999999999"},
         2,
         0,
         0,
         "make-sample: --length takes a number of bytes up to 16 MiB, not '99999999999'; see "
         "--help\n"},
        {{"--version", "1.100"},
         2,
         0,
         0,
         "make-sample: --version takes up to 4 characters, not '1.100'; see --help\n"},
        {{"--hot-key", "0x10000"},
         2,
         0,
         0,
         "make-sample: --hot-key takes a keyboard code from 0 to 0xFFFF, not '0x10000'; see "
         "--help\n"},
        {{"--offset"},  // FILE taken for its value
         2,
         0,
         0,
         "make-sample: --offset takes a number from 0 to 19900, the last offset a load accepts, "
         "not 'SAMPLE'; see --help\n"},
        {{"--colour", "red"}, 2, 0, 0, "make-sample: unknown option '--colour'; see --help\n"},
        {{"OTHER.EXE"}, 2, 0, 0, "make-sample: one FILE only, not also 'SAMPLE'; see --help\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> argv{make_sample_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // FILE comes last, so a trailing --offset swallows it as its value, and an earlier
        // OTHER.EXE makes it the second name.
        argv.push_back("SAMPLE");
        // SAMPLE is a relative name, so the run must start in the directory that is read below.
        const ProgramRun r = run_program(argv, "", dir.path());
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        const std::vector<std::uint8_t> bytes = read_bytes(dir.file("SAMPLE"));
        if (c.status != 0) {
            EXPECT_TRUE(bytes.empty()) << shown;
            continue;
        }
        EXPECT_EQ(bytes.size(), c.length) << shown;
        EXPECT_EQ(find_marker(bytes.data(), bytes.size()), c.offset) << shown;
        // Stops the test before memcmp could read past the end of a file that is too short.
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(c.offset) + kAreaSize) << shown;
        // The version's four characters follow the 4-byte marker; no row that succeeds passes
        // --version, so the default is expected.
        EXPECT_EQ(std::memcmp(bytes.data() + c.offset + 4, "1.10", 4), 0) << shown;
    }
}

TEST(SampleTool, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun r = run_program({make_sample_path(), option});
        EXPECT_EQ(r.status, 0) << option;
        // rfind from position 0 can match only at the start, so nothing may precede the usage
        // line.
        EXPECT_EQ(r.out.rfind("Usage: make-sample [--offset N]", 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << option;
    }
    const ProgramRun none = run_program({make_sample_path()});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "make-sample: no FILE named; see --help\n");
    EXPECT_TRUE(none.out.empty());
}

}  // namespace
}  // namespace vz::test
