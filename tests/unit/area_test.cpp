// The variable area: finding the marker, decoding and encoding the record,
// and loading and saving through the file operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "area/area_file.hpp"
#include "area/area_words.hpp"
#include "area/file_ops.hpp"
#include "area/lock_holder.hpp"
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "tests/support/fixture.hpp"

namespace vz {
namespace {

using test::read_bytes;
using test::TempDir;

// Fills a buffer with 'x' and copies the four marker bytes over it at each offset given. Nothing
// checks the offsets, so each must leave at least four bytes before len. An empty list gives data
// with no marker at all.
std::vector<std::uint8_t> with_marker_at(std::size_t len, std::initializer_list<std::size_t> at,
                                         const char* marker = kMarker) {
    std::vector<std::uint8_t> v(len, 'x');
    for (std::size_t o : at) std::memcpy(v.data() + o, marker, 4);
    return v;
}

// The expected value is the marker's offset from the start of the data, or -1 when no marker with
// a whole area behind it may be found.
struct FindCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::int32_t expected;
};

// The area takes 507 bytes from its marker on, and the cases sit on both sides of each limit. A
// marker at 19900 needs 19900 + 507 = 20407 bytes, so 20407 passes and 20406 fails. One at 19901
// fails although its 20500 bytes would hold the area, because the search for markers stops at
// 19900. One at 200 in 600 bytes fails since its area would end at 707.
TEST(FindVariableArea, FirstMarkerUpTo19900WithItsWholeArea) {
    const FindCase cases[] = {
        {"at offset 0", with_marker_at(507, {0}), 0},
        {"area ends with the 20000th byte", with_marker_at(20000, {20000 - 507}), 20000 - 507},
        {"at 19900, the area past the first 20000 bytes", with_marker_at(20407, {19900}), 19900},
        {"at 19900, the area cut by the end", with_marker_at(20406, {19900}), -1},
        {"at 19494", with_marker_at(20001, {19494}), 19494},
        {"first marker beyond 19900", with_marker_at(20500, {19901}), -1},
        {"upper-case HELP is no marker", with_marker_at(1000, {10}, "HELP"), -1},
        {"lower-case help is no marker", with_marker_at(1000, {10}, "help"), -1},
        {"two markers: the first counts", with_marker_at(3000, {100, 2000}), 100},
        {"empty file", {}, -1},
        {"area runs past the data", with_marker_at(600, {200}), -1},
        {"marker cut at the end", with_marker_at(3, {}), -1},
        {"beyond 20000 bytes is never searched", with_marker_at(30000, {20001}), -1},
    };
    // The case's name goes into the failure message, since all cases share this one line.
    for (const FindCase& c : cases)
        EXPECT_EQ(find_variable_area(c.data.data(), c.data.size()), c.expected) << c.name;
}

// Gives neighbouring bytes different values, so that a field decoded from the wrong place shows
// up. As 7 is odd, the values repeat only after 256 bytes: byte 0 is 3, byte 36 is 255, and byte
// 37 wraps round to 6.
std::vector<std::uint8_t> pattern_settings() {
    std::vector<std::uint8_t> b(kSettingsSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// Checks single fields against their byte offsets first, then the whole record by encoding it
// again. The round trip alone would not do: a decoder and an encoder that shared the same wrong
// layout would still agree with each other.
TEST(Settings, DecodeFollowsTheLayoutAndEncodeGivesTheSameBytes) {
    std::vector<std::uint8_t> bytes = pattern_settings();
    // The hot key lies low byte first, so 0x9C and 0x23 give 0x239C. A low byte read as a signed
    // char would be extended to 0xFF9C and wipe out the high byte, which is why it is chosen over
    // 127.
    bytes[34] = 0x9C;  // hot key low byte over 127
    bytes[35] = 0x23;
    VariableArea a{};
    decode_settings(bytes.data(), a);
    EXPECT_EQ(a.help_screen_attr, bytes[0]);
    EXPECT_EQ(a.chart_border_attr, bytes[7]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.shell_program[0]), bytes[8]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.help_file[12]), bytes[33]);
    EXPECT_EQ(a.hot_key, 0x239C);
    EXPECT_EQ(a.setup_count, bytes[36]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.printer_name[0]), bytes[37]);
    // Offsets written as "n - 8" count from the marker, and the settings begin 8 bytes after it.
    // The plain indexes above count from the first settings byte.
    EXPECT_EQ(static_cast<std::uint8_t>(a.menu_entries[10][0]), bytes[276 - 8]);
    EXPECT_EQ(a.setup_strings[0].count, bytes[297 - 8]);
    // The last of the 499 bytes. The setup strings start at 289 and take 21 bytes each, a count
    // and 20 codes, so the last code of string 9 is at 289 + 9 * 21 + 20 = 498.
    EXPECT_EQ(a.setup_strings[9].codes[19], bytes[498]);

    // The buffer starts as zeros, so a byte that the encoder left out would differ from the
    // pattern unless the pattern is zero there.
    std::vector<std::uint8_t> again(kSettingsSize);
    encode_settings(a, again.data());
    EXPECT_EQ(again, bytes);
}

// Load and save against real files.
class AreaFileTest : public testing::Test {
  protected:
    // The record and the table of file operations are globals shared by all tests in the process.
    // Clearing both here keeps one test's settings or faults from reaching the next.
    void SetUp() override {
        std::memset(&variable_area, 0, sizeof variable_area);
        file_ops = &kPosixFileOps;
    }
    // Some tests point file_ops at a table of their own. Putting the real one back here covers a
    // test that leaves early on a failed ASSERT.
    void TearDown() override { file_ops = &kPosixFileOps; }

    // Builds a sample, writes it into the test's own directory and also puts its path into the
    // global target_path, because load_variable_area and save_variable_area take no path. The
    // write is checked with EXPECT, as ASSERT may only be used in functions returning void.
    std::string write_sample(const sample::Options& opts) {
        const std::string path = dir.file("VV.EXE");
        EXPECT_TRUE(sample::write_file(path, sample::build(opts)));
        std::snprintf(target_path, sizeof target_path, "%s", path.c_str());
        return path;
    }

    TempDir dir;
};

// A save with no edit in between must give back the same bytes, those outside the settings
// included. The hot key's low byte, 0xC8, would show a sign extension on the way in or out.
TEST_F(AreaFileTest, LoadThenSaveLeavesTheFileByteForByte) {
    sample::Options opts = sample::default_options();
    opts.settings.hot_key = 0x23C8;  // low byte over 127
    const std::string path = write_sample(opts);
    const std::vector<std::uint8_t> before = read_bytes(path);

    load_variable_area();
    EXPECT_EQ(marker_offset, opts.offset);
    EXPECT_EQ(variable_area.hot_key, 0x23C8);
    EXPECT_STREQ(variable_area.printer_name, "Epson FX-80");
    save_variable_area();
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(AreaFileTest, OnlyTheFirst20000BytesAreRead) {
    sample::Options opts = sample::default_options();
    // A file of 1 MiB, far longer than the buffer, so that reading on to the end would show in the
    // total.
    opts.length = 1 << 20;
    const std::string path = write_sample(opts);
    // Static, because the lambda below captures nothing, as it must to serve as a plain function,
    // and can only reach variables that need no capture. It is set to 0 apart from its declaration
    // so that a repeated run of the test counts afresh.
    static std::size_t total;
    total = 0;
    static FileOps counting;
    counting = kPosixFileOps;
    counting.read = [](int fd, void* buf, std::size_t len) {
        const ssize_t n = ::read(fd, buf, len);
        // Only bytes really delivered count: end of file gives 0, and an error's -1 would turn
        // into a huge number as a size_t.
        if (n > 0) total += static_cast<std::size_t>(n);
        return n;
    };
    file_ops = &counting;
    load_variable_area();
    EXPECT_EQ(total, kFileBufferSize);
}

// File operations that fail on command: the n-th call of one operation
// fails, and reads and writes move at most `chunk` bytes a call.
// With `stays`, that call and every later one fail.
enum class Op {
    // With this in the plan no call fails, since no operation asks about it. The plan's chunk
    // still applies, which is how the short-read and short-write cases are made.
    none,
    open_read,
    open_update,
    stat,
    lock,
    read,
    seek,
    write,
    // A write that moves nothing and reports no error, counted apart from a write that fails.
    write_zero,
    sync,
    close,
    create_journal,
    read_journal,
    unlink_journal,
    // Stands for opens of the file for reading and for update alike, with both counted in one
    // number.
    open_any,
};

// The tables fill this by position: operation, call, chunk, stays. Calls count from 1, and only
// calls of the named operation count. The default chunk of 1 MiB is larger than the transfers
// tested here, so by itself it shortens none of them.
struct FaultPlan {
    Op op = Op::none;
    int call = 1;
    std::size_t chunk = 1 << 20;
    bool stays = false;
};

// The plan in force. It is kept apart from g_armed so that a test can choose a plan before the
// fork and the child can put it in force later, at the point where counting should start.
FaultPlan g_plan;
int g_fault_errno = EIO;  // what a failing lock or sync reports
FaultPlan g_armed;        // the plan that arm() puts in force
// Indexed by the value of Op, whose last one, open_any, is 14. This array has to grow if the list
// of operations grows past 16.
int g_calls[16];

// Starts the count at zero and makes the plan active. Calls made before this are neither failed
// nor counted, as long as the plan in force is the empty one. So a case that arms between the load
// and the save has its numbers counted from the save's first call.
void arm() {
    std::memset(g_calls, 0, sizeof g_calls);
    g_plan = g_armed;
}

// Each query about the planned operation counts as one call, so an operation must ask just once
// per call. Other operations return before the counter moves. With call 3, calls 1 and 2 pass and
// call 3 fails; call 4 passes again, or fails too if `stays` is set.
bool fails(Op op) {
    if (g_plan.op != op) return false;
    const int n = ++g_calls[static_cast<int>(op)];
    return g_plan.stays ? n >= g_plan.call : n == g_plan.call;
}

// The real operations with a fault check in front. A planned failure sets errno and returns -1 as
// the system call would, by way of the comma operator, and it does so without touching the file,
// except for close. Operations that no plan names are passed through as they are.
const FileOps kFaultyOps = {
    .open_read =
        [](const char* p) {
            // At most one of the two checks can match, as a plan holds a single operation, so
            // asking both never counts a call twice.
            return fails(Op::open_read) || fails(Op::open_any) ? (errno = EACCES, -1)
                                                               : kPosixFileOps.open_read(p);
        },
    .open_update =
        [](const char* p) {
            return fails(Op::open_update) || fails(Op::open_any) ? (errno = EACCES, -1)
                                                                 : kPosixFileOps.open_update(p);
        },
    .open_dir = kPosixFileOps.open_dir,
    .open_journal =
        [](int dir, const char* name, JournalOpen how) {
            // One operation serves two faults: making a new journal, and opening one that is there
            // already. They are counted apart, so a plan can fail a save's journal without failing
            // the look for an old one.
            const bool create = how == JournalOpen::create;
            if (create && fails(Op::create_journal)) return errno = g_fault_errno, -1;
            if (!create && fails(Op::read_journal)) return errno = g_fault_errno, -1;
            return kPosixFileOps.open_journal(dir, name, how);
        },
    .unlink_journal =
        [](int dir, const char* name) {
            // On a planned failure nothing is removed, whatever errno says. That is why even the
            // case reporting ENOENT finds the journal still beside the file afterwards.
            return fails(Op::unlink_journal) ? (errno = g_fault_errno, -1)
                                             : kPosixFileOps.unlink_journal(dir, name);
        },
    .truncate = kPosixFileOps.truncate,
    .stat = [](int fd,
               struct stat* st) { return fails(Op::stat) ? (errno = EIO, -1) : ::fstat(fd, st); },
    .stat_name = kPosixFileOps.stat_name,
    .stat_at = kPosixFileOps.stat_at,
    .stat_fs = kPosixFileOps.stat_fs,
    .lock =
        [](int fd, int how) {
            return fails(Op::lock) ? (errno = g_fault_errno, -1) : kPosixFileOps.lock(fd, how);
        },
    .read = [](int fd, void* buf, std::size_t len) -> ssize_t {
        if (fails(Op::read)) return errno = EIO, -1;
        // Cutting the length gives the caller a genuine short read, which it has to go on from,
        // rather than an error.
        return ::read(fd, buf, std::min(len, g_plan.chunk));
    },
    .seek = [](int fd, off_t at) -> off_t {
        return fails(Op::seek) ? (errno = EINVAL, -1) : ::lseek(fd, at, SEEK_SET);
    },
    .write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
        // A write reports ENOSPC unless the case names another error: the default EIO is swapped,
        // while EFBIG, say, goes through unchanged.
        if (fails(Op::write)) return errno = g_fault_errno == EIO ? ENOSPC : g_fault_errno, -1;
        // No bytes and no errno. A caller that simply tried again for the rest could loop for ever
        // on this if it came each time, so it has to count as a failure.
        if (fails(Op::write_zero)) return 0;
        return ::write(fd, buf, std::min(len, g_plan.chunk));
    },
    .sync =
        [](int fd, bool data_only) {
            if (fails(Op::sync)) return errno = g_fault_errno, -1;
            return kPosixFileOps.sync(fd, data_only);
        },
    .close =
        [](int fd) {
            // The descriptor is closed for real before the failure is reported, so a planned
            // failure leaks nothing and also drops a lock that only this descriptor held.
            const int r = ::close(fd);
            return fails(Op::close) ? (errno = EIO, -1) : r;
        },
};

// What the file holds after the save: its old bytes, all the new ones, or a mixture that equals
// neither.
enum class Outcome { untouched, saved, mixed };

// One way for a save to go wrong and all that must be seen afterwards: the exit status, the words
// printed, the file's bytes and whether a journal is left. The last three fields have defaults, so
// most rows stop at the outcome.
struct SaveFault {
    const char* name;
    FaultPlan plan;
    int status;           // exit status, 0: returned normally
    const char* message;  // expected in the output
    Outcome file;
    int fault_errno = EIO;
    // Also set where a finished save could not remove its emptied journal; the next load then puts
    // nothing back and just clears it away.
    bool journal_left = false;  // for the next load to put the old bytes back
    // Needed where the fault has to be in force during the load as well. Otherwise arming waits
    // until the load is done.
    bool at_load = false;       // the faults count from the load on
};

// Writes of 100 bytes: the journal takes the first ones, the area the rest.
constexpr int kJournalWrites = (kJournalSize + 99) / 100;
// The journal is written before the area, so its writes come first in the count. Its size is
// rounded up to whole writes: 250 bytes would take 3, making the area's first write the 4th. The
// area's 499 bytes then take five writes, the last of 99 bytes.
constexpr int kFirstAreaWrite = kJournalWrites + 1;

class FaultTest : public AreaFileTest {
  protected:
    // Runs fn in a child with standard output to a log; returns the exit
    // status and fills `out` with what it printed.
    int run_child(const std::function<void()>& fn, std::string& out) {
        // The log lies in the test's own directory and is truncated for each run, so a case sees
        // its own output only.
        const std::string log = dir.file("out.log");
        // A failed load or save ends the process with a status, so it has to happen in a child.
        // The child gets copies of the globals as they stand at the fork: g_armed must be set
        // before this call, and nothing the child changes in memory comes back. Only the status,
        // the log and the files do.
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            // Starts with no fault in force, so the real behaviour holds until fn calls arm().
            g_plan = FaultPlan{};
            file_ops = &kFaultyOps;
            fn();
            console_close();
            // _exit leaves without running exit handlers or flushing stdio, and keeps the child
            // from going on with the remaining tests. The console is therefore closed by hand just
            // before.
            _exit(0);
        }
        int st = 0;
        // The log is read only after the child has ended, when its output is complete.
        waitpid(pid, &st, 0);
        const std::vector<std::uint8_t> bytes = read_bytes(log);
        out.assign(bytes.begin(), bytes.end());
        // A child killed by a signal gives -1, which no case expects as a status, so a crash
        // cannot pass for an orderly failure.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

// Goes through the save step by step and fails each step in turn. The call numbers follow the
// save's order: seek 1 and read 1 fetch the bytes back, seek 2 comes before writing; sync 1 is the
// journal's, sync 2 the directory's, sync 3 the file's. Adding or moving such a call in the save
// shifts these numbers, and the rows must then follow.
TEST_F(FaultTest, EverySaveFailureReportsAndLeavesTheFileWholeOrSaved) {
    const char* write_error = "\r\nError - can't write to ";
    // The rows with a single failing area write expect the file untouched because the later
    // writes, which put the old bytes back, succeed. With `stays` those fail too, and the journal
    // must remain. Some errors are no reason to stop: EROFS or EACCES on making the journal gives
    // a save in place, ENOLCK or EINVAL on locking a save without a lock, and EINTR or EINVAL on a
    // flush a normal save.
    const SaveFault faults[] = {
        {"open for update",
         {Op::open_update, 1, 1 << 20, true},
         1,
         "\r\nError - Cannot open ",
         Outcome::untouched,
         EIO,
         false,
         true},
        {"seek before reading back", {Op::seek, 1}, 1, write_error, Outcome::untouched},
        {"reading back", {Op::read, 1}, 1, write_error, Outcome::untouched},
        {"seek before writing", {Op::seek, 2}, 1, write_error, Outcome::untouched},
        {"the journal cannot be made: read-only directory",
         {Op::create_journal},
         0,
         "  No journal could be kept beside ",
         Outcome::saved,
         EROFS},
        {"the journal cannot be made: a directory not ours",
         {Op::create_journal},
         0,
         " file (Permission denied): it was saved in place.\r\n",
         Outcome::saved,
         EACCES},
        {"the journal cannot be made: an I/O error",
         {Op::create_journal},
         1,
         ".vzj: Input/output error; nothing was written.\r\n",
         Outcome::untouched,
         EIO},
        {"the journal cannot be made: its name taken since the check",
         {Op::create_journal},
         1,
         ".vzj: File exists; nothing was written.\r\n  It appeared after the save looked: another "
         "save of ",
         Outcome::untouched,
         EEXIST},
        {"the journal cannot be made: no descriptors left",
         {Op::create_journal},
         1,
         ".vzj: Too many open files; nothing was written.\r\n",
         Outcome::untouched,
         EMFILE},
        {"the journal cannot be made: no room",
         {Op::create_journal},
         1,
         write_error,
         Outcome::untouched,
         ENOSPC},
        {"the journal's first write", {Op::write, 1, 100}, 1, write_error, Outcome::untouched},
        {"the journal's write past a size limit",
         {Op::write, 5, 100},
         1,
         write_error,
         Outcome::untouched,
         EFBIG},
        {"the journal's flush", {Op::sync, 1}, 1, write_error, Outcome::untouched},
        {"the directory's flush after the journal",
         {Op::sync, 2},
         1,
         write_error,
         Outcome::untouched},
        {"the area's first write",
         {Op::write, kFirstAreaWrite, 100},
         1,
         write_error,
         Outcome::untouched},
        {"third write", {Op::write, kFirstAreaWrite + 2, 100}, 1, write_error, Outcome::untouched},
        {"fifth write", {Op::write, kFirstAreaWrite + 4, 100}, 1, write_error, Outcome::untouched},
        {"write of no bytes",
         {Op::write_zero, kFirstAreaWrite + 1, 100},
         1,
         write_error,
         Outcome::untouched},
        {"identity check", {Op::stat, 1}, 1, write_error, Outcome::untouched},
        {"a write and then putting the old bytes back",
         {Op::write, kFirstAreaWrite + 2, 100, true},
         1,
         " file may be damaged: its old settings could not be put back.\r\n",
         Outcome::mixed,
         EIO,
         true},
        {"a lock held elsewhere for the whole wait",
         {Op::lock, 1, 1 << 20, true},
         1,
         " file is in use by another program; nothing was written.\r\n  Try again once that "
         "program has let go of the file.\r\n",
         Outcome::untouched,
         EWOULDBLOCK},
        // Told, not taken for a lock held, and the save goes on, guarded by
        // its checks alone.
        {"a file system without locks",
         {Op::lock, 1, 1 << 20, true},
         0,
         " file's file system takes no locks (No locks available): it is read and saved without "
         "one.\r\n",
         Outcome::saved,
         ENOLCK},
        {"a file system whose flock is invalid",
         {Op::lock, 1, 1 << 20, true},
         0,
         " file's file system takes no locks (Invalid argument): it is read and saved without "
         "one.\r\n",
         Outcome::saved,
         EINVAL},
        {"a lock that fails for another reason",
         {Op::lock, 1, 1 << 20, true},
         1,
         " file could not be locked (Bad file descriptor); nothing was written.\r\n",
         Outcome::untouched,
         EBADF},
        {"the file's flush", {Op::sync, 3}, 1, write_error, Outcome::saved, EIO, true},
        {"a file system that cannot flush",
         {Op::sync, 1, 1 << 20, true},
         0,
         "  Modifying ",
         Outcome::saved,
         EINVAL},
        {"flush interrupted", {Op::sync}, 0, "  Modifying ", Outcome::saved, EINTR},
        // Every new byte is on the disk: the save stands, and what became of
        // its journal, emptied first, is told.
        {"the journal's removal",
         {Op::unlink_journal},
         0,
         " file was saved, but its journal /",
         Outcome::saved,
         EIO,
         true},
        {"the journal's removal: the reason",
         {Op::unlink_journal},
         0,
         ".vzj could not be removed (Input/output error); it was emptied, so it can put nothing "
         "back: remove it.\r\n",
         Outcome::saved,
         EIO,
         true},
        {"the journal gone when the save comes to remove it",
         {Op::unlink_journal},
         0,
         ".vzj was gone when the save came to remove it (No such file or directory): someone "
         "moved it away; it was emptied first, so it can put nothing back.\r\n",
         Outcome::saved,
         ENOENT,
         true},
        {"close", {Op::close, 1}, 1, write_error, Outcome::saved},
        {"short writes that all succeed", {Op::none, 1, 7}, 0, "  Modifying ", Outcome::saved},
    };
    const std::string path = write_sample(sample::default_options());
    const std::string journal = path + kJournalSuffix;
    const std::vector<std::uint8_t> original = read_bytes(path);
    for (const SaveFault& f : faults) {
        // The same path serves all rows, and some of them leave a saved or damaged file, so each
        // starts from the original bytes.
        sample::write_file(path, original);
        // Both must be set before run_child forks, as the child works on its own copy of them.
        g_armed = f.plan;
        g_fault_errno = f.fault_errno;
        std::string out;
        const int status = run_child(
            [&f] {
                if (f.at_load) arm();
                load_variable_area();
                if (!f.at_load) arm();  // the faults count from the save on
                // Flipping the first and the last settings byte makes a partial write visible: one
                // that stops early has the new first byte and the old last one. The XOR with 0xFF
                // changes the byte whatever it held.
                variable_area.help_screen_attr ^= 0xFF;
                variable_area.setup_strings[9].codes[19] ^= 0xFF;  // the last byte too
                save_variable_area();
            },
            out);
        EXPECT_EQ(status, f.status) << f.name;
        EXPECT_NE(out.find(f.message), std::string::npos) << f.name << ": " << out;
        const std::vector<std::uint8_t> now = read_bytes(path);
        std::vector<std::uint8_t> saved = original;
        // The sample's marker is at 6720. Its first settings byte is 8 further on, and its last,
        // number 498, is at 8 + 498 = 506.
        saved[6720 + 8] ^= 0xFF;
        saved[6720 + 506] ^= 0xFF;
        // Here the third area write and all later ones fail. The first two put down 200 new bytes,
        // so the flipped first byte is in the file while the last one is still old, and the result
        // matches neither version.
        if (f.file == Outcome::mixed) {
            // The write error comes first.
            EXPECT_LT(out.find("can't write to "), out.find(f.message)) << out;
            EXPECT_NE(now, original) << f.name;
            EXPECT_NE(now, saved) << f.name;
        } else {
            EXPECT_EQ(now, f.file == Outcome::untouched ? original : saved) << f.name;
        }
        // Checked in both directions: a journal left behind without need is as much a failure as
        // one missing where the file still depends on it.
        EXPECT_EQ(::access(journal.c_str(), F_OK) == 0, f.journal_left) << f.name;
        if (f.journal_left) {
            // The next load makes the file whole again: as it was, or, where
            // every new byte reached it, saved, since a finished save is
            // never undone.
            LoadedArea again{};
            // Runs in the parent, whose file operations are still the real ones, so this load
            // meets no faults.
            EXPECT_EQ(load_area(path.c_str(), again), AreaStatus::ok) << f.name;
            // The journal does not undo a save whose new bytes had all arrived, even if the save
            // reported an error: after the failed flush of the file the saved bytes stay. Only the
            // damaged file goes back to the original.
            EXPECT_EQ(read_bytes(path), f.file == Outcome::saved ? saved : original) << f.name;
            EXPECT_NE(::access(journal.c_str(), F_OK), 0) << f.name;
        }
    }
}

// A file-size limit that the area's end passes: the dialogue's write error,
// status 1, and the file as it was; the process is never ended by SIGXFSZ.
TEST_F(FaultTest, AFileSizeLimitEndsWithTheWriteErrorAndTheFileAsItWas) {
    const std::string path = write_sample(sample::default_options());
    const std::vector<std::uint8_t> original = read_bytes(path);
    std::string out;
    const int status = run_child(
        [] {
            // Replaces the faulty operations that run_child put in, since here the system itself
            // makes the write fail.
            file_ops = &kPosixFileOps;
            load_variable_area();
            // The settings lie at 6728 to 7226, so a limit of 7000 lets 272 of the 499 bytes
            // through and stops the rest. It is set in the child because a lowered hard limit
            // cannot be raised again without privileges and would stay with the later tests.
            const struct rlimit limit = {7000, 7000};
            setrlimit(RLIMIT_FSIZE, &limit);
            // The first byte lies below the limit and the last one beyond it, so the partial write
            // really alters the file and has to be undone.
            variable_area.help_screen_attr ^= 0xFF;
            variable_area.setup_strings[9].codes[19] ^= 0xFF;
            save_variable_area();
        },
        out);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("\r\nError - can't write to "), std::string::npos) << out;
    EXPECT_EQ(read_bytes(path), original);
}

// With reads of 4096 bytes, the area at 6720 to 7226 lies wholly within the second one. An error
// on read 2 therefore loses it and ends the load, while an error on read 3 comes when the area is
// already in memory and the load goes on.
TEST_F(FaultTest, LoadFailures) {
    struct Case {
        const char* name;
        FaultPlan plan;
        int status;
        const char* message;
        std::vector<std::uint8_t> journal{};  // the bytes of one beside the file
        // Tells an empty journal from none: both have no bytes in the field above.
        bool journal_there = false;
    } const cases[] = {
        {"open", {Op::open_any, 1, 1 << 20, true}, 1, "\r\nError 1 - Cannot open "},
        {"first read", {Op::read, 1}, 1, "Can't find variable area in file.r\n"},
        {"read error before the area",
         {Op::read, 2, 4096},
         1,
         "Can't find variable area in file.r\n"},
        {"read error after the area", {Op::read, 3, 4096}, 0, "  Configuring Vantip version 1.10"},
        {"small reads", {Op::none, 1, 333}, 0, "  Configuring Vantip version 1.10"},
        {"close after reading", {Op::close, 1}, 0, "  Configuring Vantip version 1.10"},
        // An error on the journal is told as one, and nothing is written.
        {"the journal cannot be read",
         {Op::read_journal, 1, 1 << 20, true},
         1,
         ".vzj: Input/output error; nothing was written.\r\n  Work on a copy: ",
         {'V', 'Z', 'J', '1'},
         true},
        // One that a save never finished writing goes, and says so.
        {"an empty journal",
         {},
         0,
         ".vzj: a journal with nothing to put back (empty, or cut short before its save wrote to "
         "the file), removed.\r\n",
         {},
         true},
        {"a journal of zeros, as a power cut leaves one never flushed",
         {},
         0,
         ".vzj: a journal with nothing to put back (empty, or cut short before its save wrote to "
         "the file), removed.\r\n",
         std::vector<std::uint8_t>(kJournalSize, 0),
         true},
    };
    const std::string path = write_sample(sample::default_options());
    for (const Case& c : cases) {
        const std::string journal = path + kJournalSuffix;
        if (c.journal_there) {
            // A case without its journal would test something else, so a failed write here ends
            // the test.
            ASSERT_TRUE(sample::write_file(journal, c.journal));
        }
        g_armed = c.plan;
        std::string out;
        EXPECT_EQ(run_child(
                      [] {
                          // Armed before the load, so opens, reads and closes count from the
                          // load's very first call.
                          arm();
                          load_variable_area();
                      },
                      out),
                  c.status)
            << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
        ::unlink(journal.c_str());
    }
}

// Where the file cannot be written, the dialogue shows an interrupted save's
// old settings from its journal, and says so.
TEST_F(FaultTest, TheDialogueSaysWhenItShowsAJournalsOldSettings) {
    const std::string path = write_sample(sample::default_options());
    const std::vector<std::uint8_t> original = read_bytes(path);
    // Leaves the file as a save stopped halfway would, with the journal of its old settings beside
    // it. The bytes read next are the torn ones, kept to show that the load writes nothing.
    test::interrupt_save(path, 6720);
    const std::vector<std::uint8_t> torn = read_bytes(path);
    // Each open for update fails from the first on, so the load can neither repair the file nor
    // clear the journal and has to show the old settings from the journal instead.
    g_armed = {Op::open_update, 1, 1 << 20, true};
    std::string out;
    EXPECT_EQ(run_child(
                  [] {
                      arm();
                      load_variable_area();
                      std::uint8_t shown[kSettingsSize];
                      encode_settings(variable_area, shown);
                      console_close();
                      // The first settings byte travels back as the exit status, which carries
                      // just the eight bits needed. Leaving here skips the end of run_child's
                      // child, hence the console_close above.
                      _exit(shown[0]);
                  },
                  out),
              original[6720 + 8]);
    EXPECT_NE(out.find(" file cannot be written: the settings shown are those it had before an "
                       "interrupted save, kept in " +
                       path + ".vzj.\r\n"),
              std::string::npos)
        << out;
    // The old settings were only shown. The file stays torn and its journal stays with it, so a
    // later load that may write can still repair it.
    EXPECT_EQ(read_bytes(path), torn);
    EXPECT_EQ(::access((path + kJournalSuffix).c_str(), F_OK), 0);
}

// A look that ends with A never opens the file for writing (no file
// watcher's CLOSE_WRITE, no overlay copy-up); the save opens it for update
// then, and saves.
TEST_F(FaultTest, TheDialoguesLoadOpensTheFileForReadingOnly) {
    const std::string path = write_sample(sample::default_options());
    // Calls are counted only for the operation the plan names, so one has to be named to be
    // counted. A call number of about a million is never reached.
    g_armed = {Op::open_update, 1 << 20};  // counted, never failed
    std::string out;
    EXPECT_EQ(run_child(
                  [] {
                      arm();
                      load_variable_area();
                      // The count itself is the exit status: 0 means that the load never asked for
                      // the file to be opened for update.
                      _exit(g_calls[static_cast<int>(Op::open_update)]);
                  },
                  out),
              0)
        << out;
    const std::vector<std::uint8_t> original = read_bytes(path);
    // This child never calls arm(), so no fault or count is in force, and the save opens the file
    // and writes it in the normal way.
    EXPECT_EQ(run_child(
                  [] {
                      load_variable_area();
                      variable_area.help_screen_attr ^= 0xFF;
                      save_variable_area();
                  },
                  out),
              0)
        << out;
    std::vector<std::uint8_t> saved = original;
    saved[6720 + 8] ^= 0xFF;
    EXPECT_EQ(read_bytes(path), saved);
}

// Rewrites one byte of the file in place, as another program would.
bool poke(const std::string& path, char byte, off_t at) {
    // Opened without O_TRUNC or O_CREAT, so the file keeps its inode, its length and its other
    // bytes. A change like this can be told only from the contents or the times.
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, &byte, 1, at) == 1;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The file core on its own: what it reports when the file named is no longer
// the file, or the bytes, that were loaded.
class AreaCoreTest : public AreaFileTest {
  protected:
    std::string path;
    LoadedArea loaded{};

    // Writes a fresh sample and loads it into `loaded`, the state that a later save_area compares
    // the file with. Tests call it again wherever the file has been changed since.
    void load_sample(const sample::Options& opts = sample::default_options()) {
        path = write_sample(opts);
        ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    }
    // A change the save would write.
    VariableArea edited() const {
        VariableArea a = loaded.settings;
        // XOR with 0x55 differs from the loaded value whatever that was. Byte 0 and byte 498 are
        // the two ends of the settings, so a file with both changed got the whole write.
        a.help_screen_attr ^= 0x55;  // the first byte written and the last
        a.setup_strings[9].codes[19] ^= 0x55;
        return a;
    }
};

// The first cases change the area, its version or the file itself. The later ones leave the area's
// bytes alone and change a byte elsewhere or just the permissions, so comparing the area alone
// would let them through. In all of them the save must refuse and write nothing.
TEST_F(AreaCoreTest, AFileReplacedOrChangedSinceTheLoadIsNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> replace;
    } const cases[] = {
        {"another file in its place",
         [](const std::string& p) {
             sample::Options other = sample::default_options();
             other.offset = 100;
             // Written under another name and renamed over the path, so the name now leads to a
             // different inode, as when an editor or an installer replaces a file.
             sample::write_file(p + ".new", sample::build(other));
             ::rename((p + ".new").c_str(), p.c_str());
         }},
        {"a copy with other bytes in the area",
         [](const std::string& p) {
             std::vector<std::uint8_t> b = read_bytes(p);
             // Settings byte 20, well inside the area. The marker and the file's length stay as
             // they were, so only the value can give the change away.
             b[6720 + 8 + 20] ^= 1;
             sample::write_file(p + ".new", b);
             ::rename((p + ".new").c_str(), p.c_str());
         }},
        {"the same file, one area byte changed in place",
         [](const std::string& p) { ASSERT_TRUE(poke(p, 'Z', 6720 + 300)); }},
        {"the same file, cut inside the area",
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 6720 + 400), 0); }},
        {"the version in place changed",
         [](const std::string& p) { ASSERT_TRUE(poke(p, '2', 6720 + 4)); }},
        {"the same file, a byte outside the area changed in place",
         [](const std::string& p) { ASSERT_TRUE(poke(p, 'Z', 10)); }},
        {"removed, and a copy with other bytes outside the area made in its name",
         [](const std::string& p) {
             std::vector<std::uint8_t> b = read_bytes(p);
             // Offset 10 is far before the marker at 6720, so the copy's area is identical to the
             // loaded one.
             b[10] ^= 1;
             ::unlink(p.c_str());
             sample::write_file(p, b);  // may well get the same inode number
         }},
        {"its permissions changed", [](const std::string& p) { ::chmod(p.c_str(), 0640); }}};
    for (const Case& c : cases) {
        // Each case needs a new file and a new load, as the one before has replaced or altered
        // both the file and its times.
        load_sample();
        // A kernel that stamps times at its clock tick would give a change
        // made within the load's tick the load's times.
        ::usleep(10000);
        c.replace(path);
        // Taken after the change and before the save: what must survive is the other program's
        // version, not the one that was loaded.
        const std::vector<std::uint8_t> replaced = read_bytes(path);
        EXPECT_EQ(save_area(path.c_str(), loaded, edited()), AreaStatus::changed) << c.name;
        EXPECT_EQ(read_bytes(path), replaced) << c.name;
    }
}

// Both runs load before either saves. The second edits another field, but a save writes all the
// settings, so letting it through would put back the old values of the two bytes the first run has
// just changed.
TEST_F(AreaCoreTest, TheSecondOfTwoRunsOnOneFileIsRefused) {
    load_sample();
    LoadedArea second{};
    ASSERT_EQ(load_area(path.c_str(), second), AreaStatus::ok);
    VariableArea first_edit = edited();
    ASSERT_EQ(save_area(path.c_str(), loaded, first_edit), AreaStatus::ok);
    const std::vector<std::uint8_t> after_first = read_bytes(path);
    VariableArea second_edit = second.settings;
    second_edit.hot_key = 0x3B00;
    EXPECT_EQ(save_area(path.c_str(), second, second_edit), AreaStatus::changed);
    EXPECT_EQ(read_bytes(path), after_first);
}

TEST_F(AreaCoreTest, MarkersPastTheBufferLoadAndSaveInPlace) {
    // 19494 is the first offset whose area ends past 20000 bytes (19494 + 507 = 20001), and 19900
    // is the last at which a marker counts.
    for (long offset : {19494L, 19900L}) {
        sample::Options opts = sample::default_options();
        opts.offset = offset;
        // The 33 bytes after the area let the comparison below also catch a write that runs on
        // past its end.
        opts.length = static_cast<std::size_t>(offset) + 507 + 33;
        load_sample(opts);
        EXPECT_EQ(loaded.marker_offset, offset);
        EXPECT_STREQ(loaded.settings.printer_name, "Epson FX-80");
        std::vector<std::uint8_t> expected = read_bytes(path);
        expected[static_cast<std::size_t>(offset) + 8] ^= 0x55;
        expected[static_cast<std::size_t>(offset) + 506] ^= 0x55;
        EXPECT_EQ(save_area(path.c_str(), loaded, edited()), AreaStatus::ok) << offset;
        EXPECT_EQ(read_bytes(path), expected) << offset;
    }
    // An area that the file's end cuts short is no area, wherever it lies.
    for (long offset : {19494L, 19900L, 6000L}) {
        sample::Options opts = sample::default_options();
        opts.offset = offset;
        // One byte short of the 507 needed. The offset 6000 shows that the rule is about the
        // file's end and not about the buffer's.
        opts.length = static_cast<std::size_t>(offset) + 506;
        const std::string p = write_sample(opts);
        EXPECT_EQ(load_area(p.c_str(), loaded), AreaStatus::no_area) << offset;
    }
}

// Covers three separate answers: a name that is no regular file, one that cannot be opened, and a
// file that opens but cannot be read. Each has its own status, and the error number is 0 where no
// system call failed.
TEST_F(AreaCoreTest, OnlyRegularFilesOpenAndAFailedOpenOrReadSaysWhy) {
    const std::string fifo = dir.file("fifo");
    // A plain open of a FIFO for reading waits until a writer comes. No one ever writes to this
    // one, so a load that waited would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, dir.path(), std::string("/dev/zero")}) {
        // Starts at -1 so that the 0 expected below proves that the load set it.
        int error = -1;
        EXPECT_EQ(load_area(name.c_str(), loaded, &error), AreaStatus::not_regular) << name;
        EXPECT_EQ(error, 0) << name;
    }
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    const struct {
        std::string name;
        int error;
    } unopenable[] = {
        {dir.file("missing"), ENOENT},
        {dir.file("dangling"), ENOENT},
        {dir.file(std::string(300, 'n')), ENAMETOOLONG},
    };
    // The link exists but its target does not, so it gives ENOENT like the missing name. The name
    // of 300 characters is longer than the 255 that Linux file systems commonly allow.
    for (const auto& c : unopenable) {
        int error = 0;
        EXPECT_EQ(load_area(c.name.c_str(), loaded, &error), AreaStatus::cannot_open);
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A read error is told as one, not as a file without an area.
    path = write_sample(sample::default_options());
    // Set directly, without arm(), because this part runs in the test process itself and not in a
    // child. The counters are cleared by hand for the same reason.
    g_plan = FaultPlan{Op::read, 1};
    std::memset(g_calls, 0, sizeof g_calls);
    file_ops = &kFaultyOps;
    int error = 0;
    EXPECT_EQ(load_area(path.c_str(), loaded, &error), AreaStatus::read_failed);
    EXPECT_EQ(error, EIO);
    // The rest of the test needs real reads again; TearDown would come too late for it.
    file_ops = &kPosixFileOps;

    // A file replaced by a FIFO after the load is not written either.
    load_sample();
    // The rename puts the FIFO in the loaded file's place. The save must see that the name no
    // longer leads to that file, again without waiting for the FIFO's other end.
    ASSERT_EQ(::rename(fifo.c_str(), path.c_str()), 0);
    EXPECT_EQ(save_area(path.c_str(), loaded, edited()), AreaStatus::changed);
}

TEST_F(AreaCoreTest, ASignalDuringTheSaveWaitsUntilTheFileIsWhole) {
    load_sample();
    const std::vector<std::uint8_t> before = read_bytes(path);
    const pid_t pid = fork();
    if (pid == 0) {
        // Writes of 10 bytes each, with a SIGTERM sent after the first one.
        static FileOps slow;
        // The table is static so that its write function and the pointer to it stay valid for the
        // whole run of the child.
        slow = kPosixFileOps;
        slow.write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
            static bool sent = false;
            const ssize_t n = ::write(fd, buf, std::min<std::size_t>(len, 10));
            // A signal a process sends itself acts before kill returns unless it is blocked. A
            // save that did not hold signals back would thus die right here, ten bytes into its
            // first write.
            if (!sent) ::kill(::getpid(), SIGTERM), sent = true;
            return n;
        };
        file_ops = &slow;
        const AreaStatus s = save_area(path.c_str(), loaded, edited());
        // Reached only if the process outlived the save, which the parent takes as a failure. The
        // two codes tell in its message whether the save itself had worked.
        _exit(s == AreaStatus::ok ? 3 : 4);  // only reached if SIGTERM did not act
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "exit " << WEXITSTATUS(st);
    // The signal is put off and not swallowed: the child still dies of SIGTERM, and the bytes
    // below show that it did so after the whole save.
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    std::vector<std::uint8_t> expected = before;
    expected[6720 + 8] ^= 0x55;
    expected[6720 + 506] ^= 0x55;
    EXPECT_EQ(read_bytes(path), expected);
}

// Runs fn in a child; returns its wait status.
int in_child(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

TEST_F(AreaCoreTest, AFileSizeLimitFailsTheWriteAndTheOldBytesGoBack) {
    load_sample();
    const std::vector<std::uint8_t> before = read_bytes(path);
    const int st = in_child([&] {
        // The 499 bytes at 6728 cross the limit: part of them fit.
        const struct rlimit limit = {7000, 7000};
        // Set in the child only, as the limit could not be lifted again for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        const AreaStatus s = save_area(path.c_str(), loaded, edited(), &error);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. The save has
        // to survive it and still leave the default action in place for the caller, which is
        // checked here.
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        const bool restored = now.sa_handler == SIG_DFL;
        // The checks are folded into the exit code because a failed EXPECT in the child would be
        // noted only in the child's own copy of the test's state.
        return s == AreaStatus::write_failed && error == EFBIG && restored ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(AreaCoreTest, ALockHeldElsewhereIsAwaitedThenRefusedNamingItsHolder) {
    // One hold that ends within the time a save waits for a lock, and one that lasts two seconds
    // longer than that. Only the length differs, so the first must end in a save and the second in
    // a refusal.
    for (const int hold_ms : {600, kLockWaitMs + 2000}) {
        load_sample();
        const std::vector<std::uint8_t> before = read_bytes(path);
        // The child writes a byte once it has the lock. Without this the parent might try first,
        // find the file free and test nothing.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            ::prctl(PR_SET_NAME, "vz-holder");
            // Open for reading is enough: flock asks for no write access, even for an exclusive
            // lock.
            const int fd = ::open(path.c_str(), O_RDONLY);
            ::flock(fd, LOCK_EX);
            (void)!::write(ready[1], "x", 1);
            ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
            _exit(0);  // the lock goes with the process
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        // Opening and writing are called one by one here, as the holder is told through the
        // AreaFile.
        AreaFile file;
        AreaStatus s = open_for_save(path.c_str(), file);
        if (s == AreaStatus::ok) s = write_area(file, loaded, edited());
        if (hold_ms < kLockWaitMs) {
            EXPECT_EQ(s, AreaStatus::ok);
            EXPECT_NE(read_bytes(path), before);
        } else {
            EXPECT_EQ(s, AreaStatus::in_use);
            EXPECT_EQ(read_bytes(path), before);
            EXPECT_TRUE(file.holder.found);
            EXPECT_EQ(file.holder.pid, holder);
            EXPECT_STREQ(file.holder.name, "vz-holder");
            EXPECT_FALSE(file.holder.lease);
        }
        ::kill(holder, SIGKILL);
        // Until this call the child's process number stays taken, even if it has already ended, so
        // the kill before it cannot reach another process. For the long hold, the kill also cuts
        // the rest of the sleep short.
        waitpid(holder, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// Each journal that stops a run gets what it likely is and what to do:
// remove it, ask its owner (where only they may), or work on a copy.
TEST(JournalWords, EveryRefusalHasAWayOut) {
    constexpr uid_t kOther = 4242;
    // The advice that several refusals share. The last case begins its sentence with it, hence the
    // capital W put in front of the text from its second character on.
    const std::string copy =
        "work on a copy: vadeziro-settings show - < VV.EXE reads VV.EXE without it.";
    const struct {
        const char* name;
        AreaStatus status;
        JournalFault fault;
        // The running user's id is known only at run time, so 0 stands for it in the table and the
        // loop fills in the real one.
        uid_t owner;  // 0: the running user
        // Whether the user may remove the journal. In a sticky folder only the file's owner, the
        // folder's owner or a privileged user may, so the advice turns from removing it to asking
        // its owner.
        bool removable;
        int error;
        std::string way;
    } cases[] = {
        {"a link of the user's", AreaStatus::journal_foreign, JournalFault::link, 0, true, 0,
         "No save of this program's made it: if it is nothing you keep, remove it; or " + copy},
        {"another user's, in a folder the user may tidy", AreaStatus::journal_foreign,
         JournalFault::other_owner, kOther, true, 0,
         "No save of this program's made it, and it belongs to uid 4242: ask them what it is, or "
         "remove it; or " +
             copy},
        {"another user's, in a sticky folder", AreaStatus::journal_foreign,
         JournalFault::other_owner, kOther, false, 0,
         "No save of this program's made it. Ask uid 4242 to remove it (only they or the "
         "folder's owner may), or " +
             copy},
        {"another file's", AreaStatus::journal_foreign, JournalFault::other_file, 0, true, 0,
         "It is likely another file's journal, moved here. VV.EXE keeps its settings as they "
         "are: if no save of it is running, remove it."},
        {"an earlier save's", AreaStatus::journal_foreign, JournalFault::stale, 0, true, 0,
         "It is likely the journal of an earlier save of the file, moved back here. VV.EXE keeps "
         "its settings as they are: if no save of it is running, remove it."},
        {"its name taken since the check", AreaStatus::journal_failed, JournalFault::none, 0, true,
         EEXIST,
         "It appeared after the save looked: another save of VV.EXE may be running now. If none "
         "is, remove it and save again."},
        {"its name taken by another user in a sticky folder", AreaStatus::journal_failed,
         JournalFault::none, kOther, false, EEXIST,
         "It appeared after the save looked, and it belongs to uid 4242, who alone (with the "
         "folder's owner) may remove it: ask them to, or " +
             copy},
        {"one that cannot be read", AreaStatus::journal_failed, JournalFault::none, 0, true, EIO,
         "W" + copy.substr(1)},
    };
    for (const auto& c : cases) {
        // Filled by hand with what an open would have found, so the wording is tested without
        // making files of another user.
        AreaFile file;
        file.fault = c.fault;
        file.journal_seen = true;
        file.journal_owner = c.owner != 0 ? c.owner : ::geteuid();
        file.journal_removable = c.removable;
        file.error = c.error;
        char way[2048];
        EXPECT_EQ(journal_way_out(file, c.status, "VV.EXE", way, sizeof way), c.way) << c.name;
    }
    // One that a load could not remove holds off every save.
    AreaFile stays;
    stays.journal = JournalFound::torn;
    // The reason given here, EPERM, must come back as the system's own text, "Operation not
    // permitted".
    stays.found_end = {JournalEnd::not_removed, EPERM, false};
    char what[512], way[2048];
    EXPECT_STREQ(found_journal_end(stays, what, sizeof what),
                 "a journal with nothing to put back (empty, or cut short before its save wrote "
                 "to the file), which could not be removed: Operation not permitted");
    EXPECT_STREQ(journal_way_out(stays, AreaStatus::ok, "VV.EXE", way, sizeof way),
                 "A save of VV.EXE is refused while it stays: if none is running, remove it.");
}

// The lines of /proc/locks that name a holder of the file (8:1, inode
// 1234567, or the same inode on its mount's device 0:44, as a btrfs
// subvolume's files show another device than their file system's).
TEST(LockHolder, OneLineOfTheSystemsLockListNamesAHolderOfTheFileOrNone) {
    // Two devices, with the majors in the first list, the minors in the second, and then their
    // number: 8:1 and 0:44. The lock list writes them in hexadecimal, so 0:44 appears there as
    // 00:2c.
    const LockDevices devices{{8, 0}, {1, 44}, 2};
    const struct {
        const char* line;
        bool lease;
        // 0 is a valid answer and differs from -1: a holder was found, but its process number
        // cannot be seen from here.
        pid_t pid;  // -1: none named
    } cases[] = {
        {"1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF", false, 4242},
        {"3: FLOCK  ADVISORY  READ 4243 08:01:1234567 0 EOF", false, 4243},
        {"2: -> FLOCK  ADVISORY  WRITE 4250 08:01:1234567 0 EOF", false, -1},  // waits
        {"1: FLOCK  ADVISORY  WRITE 4242 08:01:1234568 0 EOF", false, -1},     // another file
        {"1: FLOCK  ADVISORY  WRITE 4242 08:02:1234567 0 EOF", false, -1},     // another disk
        {"1: FLOCK  ADVISORY  WRITE 4242 00:2c:1234567 0 EOF", false, 4242},   // its mount's
        {"1: FLOCK  ADVISORY  WRITE 77 08:01:1234567 0 EOF", false, -1},       // this process
        {"1: FLOCK  ADVISORY  WRITE 0 08:01:1234567 0 EOF", false, 0},      // another namespace's
        {"1: POSIX  ADVISORY  WRITE 4242 08:01:1234567 0 EOF", false, -1},  // flock's own
        {"1: OFDLCK ADVISORY  WRITE -1 08:01:1234567 0 EOF", false, -1},
        {"4: LEASE  ACTIVE    READ 4244 08:01:1234567 0 EOF", true, 4244},
        {"4: LEASE  BREAKING  READ 4244 08:01:1234567 0 EOF", false, -1},
        {"1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF", true, -1},
        {"", false, -1},
        {"1: FLOCK", false, -1},
        {"1: FLOCK  ADVISORY  WRITE x 08:01:1234567 0 EOF", false, -1},
    };
    for (const auto& c : cases) {
        LockHolder h;
        // 77 plays this process's own number, whose locks are not to be reported. The lease flag
        // picks the kind of line looked for, so the same FLOCK line that names 4242 gives nothing
        // when a lease is wanted.
        const bool found = lock_holder_in(c.line, devices, 1234567, 77, c.lease, h);
        EXPECT_EQ(found, c.pid >= 0) << c.line;
        // The holder's fields are looked at only after a match; for the other lines just the
        // result counts.
        if (found) {
            EXPECT_EQ(h.pid, c.pid) << c.line;
            EXPECT_EQ(h.lease, c.lease) << c.line;
        }
    }
}

// One holder is filled in step by step, and the text grows only by what is known: nothing, that
// there is a lock, its process number, its name, and finally that it is a lease.
TEST(LockHolder, IsToldAsMuchAsTheSystemTold) {
    LockHolder h;
    char text[256];
    EXPECT_STREQ(lock_holder_text(h, text, sizeof text), "another program");
    h.found = true;
    EXPECT_STREQ(lock_holder_text(h, text, sizeof text), "another program holding a lock on it");
    h.pid = 4242;
    EXPECT_STREQ(lock_holder_text(h, text, sizeof text),
                 "another program (pid 4242) holding a lock on it");
    // A process can choose its own name, so it may contain an escape sequence; this one would
    // clear the screen. The escape character must come out as '?', and the rest stays readable.
    std::strcpy(h.name, "cat\x1b[2J");
    EXPECT_STREQ(lock_holder_text(h, text, sizeof text),
                 "another program (pid 4242, cat?[2J) holding a lock on it");
    h.lease = true;
    std::strcpy(h.name, "smbd");
    EXPECT_STREQ(lock_holder_text(h, text, sizeof text),
                 "another program (pid 4242, smbd) holding a lease on it");
    EXPECT_STREQ(in_use_way_out(h), "Try again once that program has let go of the file.");
    // Linux keeps at most 15 characters of a process name, so vadeziro-settings appears cut to
    // this. The comparison has to be made with the short form to recognise another run of the
    // program.
    std::strcpy(h.name, "vadeziro-settin");
    EXPECT_STREQ(in_use_way_out(h),
                 "It is likely another run of this program on the file: try again when it is "
                 "done.");
}

}  // namespace
}  // namespace vz
