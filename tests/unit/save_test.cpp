// The save against what tears files: signals while the write is held up,
// a run killed at each step of the journal, journals that are not the
// file's own, an overlay's copy-up, a lease, an edit that times cannot
// see, and loads racing saves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "area/area_file.hpp"
#include "area/file_ops.hpp"
#include "area/journal.hpp"
#include "area/variable_area.hpp"
#include "tests/support/fixture.hpp"

namespace vz {
namespace {

using test::read_bytes;
using test::TempDir;

// Gives settings as the bytes the file would hold, so that two sets are compared by what is stored
// and not by any padding in the struct.
std::vector<std::uint8_t> bytes_of(const VariableArea& a) {
    std::vector<std::uint8_t> b(kSettingsSize);
    encode_settings(a, b.data());
    return b;
}

// Offsets in the tests are built on this one. The settings follow the 8 bytes of marker and
// version, from kAt + 8 = 6728 to kAt + 506 = 7226, which makes 499 bytes.
constexpr std::size_t kAt = 6720;  // the sample's marker offset

JournalRecord sample_record() {
    JournalRecord r{};
    r.device = 0x01020304u;
    r.stamp = 0x05060708u;
    r.inode = 0x1112131415161718u;
    r.area_offset = 6720;
    for (std::size_t i = 0; i < kAreaSize; ++i) r.old_area[i] = static_cast<std::uint8_t>(i);
    std::memcpy(r.old_area, "hElP1.10", 8);
    for (std::size_t i = 0; i < kSettingsSize; ++i)
        r.new_settings[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return r;
}

TEST(Journal, DecodesWholeJournalsAndTellsPartialFromForeign) {
    std::uint8_t whole[kJournalSize];
    encode_journal(sample_record(), whole);
    auto with = [&](std::size_t at, std::uint8_t byte) {
        std::vector<std::uint8_t> v(whole, whole + kJournalSize);
        v[at] = byte;
        return v;
    };
    const std::vector<std::uint8_t> bytes(whole, whole + kJournalSize);
    auto cut = [&](std::size_t len) { return std::vector<std::uint8_t>(whole, whole + len); };
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        JournalKind kind;
    } cases[] = {
        {"whole", bytes, JournalKind::whole},
        {"empty", {}, JournalKind::torn},
        {"cut in the magic", cut(3), JournalKind::torn},
        {"cut after the magic", cut(4), JournalKind::torn},
        {"cut in the old bytes", cut(300), JournalKind::torn},
        {"cut before the checksum", cut(kJournalSize - 1), JournalKind::torn},
        {"a byte torn", with(700, static_cast<std::uint8_t>(whole[700] ^ 1)), JournalKind::torn},
        {"all zeros, as a power cut leaves", std::vector<std::uint8_t>(kJournalSize, 0),
         JournalKind::torn},
        {"another magic", with(0, 'X'), JournalKind::foreign},
        {"another file's first bytes", {'M', 'Z', 0x90}, JournalKind::foreign},
        {"longer than a journal",
         [&] {
             std::vector<std::uint8_t> v = bytes;
             v.push_back(0);
             return v;
         }(),
         JournalKind::foreign},
    };
    for (const auto& c : cases) {
        JournalRecord r{};
        EXPECT_EQ(decode_journal(c.data.data(), c.data.size(), r), c.kind) << c.name;
        if (c.kind == JournalKind::whole) {
            const JournalRecord want = sample_record();
            EXPECT_EQ(r.device, want.device);
            EXPECT_EQ(r.stamp, want.stamp);
            EXPECT_EQ(r.inode, want.inode);
            EXPECT_EQ(r.area_offset, want.area_offset);
            EXPECT_EQ(std::memcmp(r.old_area, want.old_area, kAreaSize), 0);
            EXPECT_EQ(std::memcmp(r.new_settings, want.new_settings, kSettingsSize), 0);
        }
    }
}

// A journal of an earlier version, which gave the device 8 bytes, reads as
// one with no stamp; and one of this version reads in the earlier versions'
// layout as theirs (the stamp where the device's upper half was, which they
// never looked at).
TEST(Journal, TheStampStandsWhereAnEarlierVersionKeptTheDevicesUpperHalf) {
    JournalRecord r = sample_record();
    r.stamp = 0;
    std::uint8_t earlier[kJournalSize];
    encode_journal(r, earlier);
    const std::uint8_t device_upper_half[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(earlier + 8, device_upper_half, 4), 0);
    JournalRecord read{};
    ASSERT_EQ(decode_journal(earlier, kJournalSize, read), JournalKind::whole);
    EXPECT_EQ(read.stamp, 0u);
    EXPECT_EQ(read.device, r.device);
    r.stamp = journal_stamp(12288, {1798928353, 930389560});
    EXPECT_NE(r.stamp, 0u);
    std::uint8_t now[kJournalSize];
    encode_journal(r, now);
    EXPECT_EQ(std::memcmp(now, kJournalMagic, 4), 0);
    EXPECT_EQ(now[8] | now[9] << 8 | now[10] << 16 | static_cast<std::uint32_t>(now[11]) << 24,
              r.stamp);
    EXPECT_EQ(std::memcmp(now + 12, earlier + 12, kJournalSize - 16), 0);  // the rest as ever
}

// What ties a whole journal to this file and its last save: the inode where
// the device is the file's, then the stamp or the journal's change time.
TEST(Journal, IsBoundToItsFileByItsInodeAndToItsSaveByTheStampOrItsChangeTime) {
    const struct timespec written = {1000, 500};
    JournalRecord r = sample_record();
    r.stamp = journal_stamp(12288, {900, 0});  // the file before the save
    const JournalTarget file{r.device, r.inode, true, 12288, written};
    auto with = [&](const std::function<void(JournalTarget&)>& change) {
        JournalTarget t = file;
        change(t);
        return t;
    };
    const struct {
        const char* name;
        JournalTarget file;
        struct timespec journal_changed;
        JournalBond bond;
    } cases[] = {
        {"written after the journal", file, {1000, 400}, JournalBond::own},
        {"written in the journal's clock tick", file, written, JournalBond::own},
        {"another inode on the same device",
         with([](JournalTarget& t) { t.inode ^= 1; }),
         {1000, 400},
         JournalBond::other_file},
        {"another inode on another device (a copy, or FAT mounted again)",
         with([](JournalTarget& t) {
             t.inode ^= 1;
             t.device ^= 1;
         }),
         {1000, 400},
         JournalBond::own},
        {"another inode on a file system that numbers files at each mount",
         with([](JournalTarget& t) {
             t.inode ^= 1;
             t.inodes_kept = false;
         }),
         {1000, 400},
         JournalBond::own},
        {"the same device in its upper bits, which are not kept",
         with([](JournalTarget& t) { t.device |= std::uint64_t{1} << 40; }),
         {1000, 400},
         JournalBond::own},
        {"moved or linked after the file's last write", file, {1000, 501}, JournalBond::stale},
        {"moved a second later", file, {1001, 0}, JournalBond::stale},
        {"moved, but the file not written since the journal was made (its stamp)",
         with([](JournalTarget& t) {
             t.modified = {900, 0};
         }),
         {1001, 0},
         JournalBond::own},
        {"the stamp's size differs",
         with([](JournalTarget& t) {
             t.modified = {900, 0};
             t.size = 12289;
         }),
         {1001, 0},
         JournalBond::stale},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journal_bond(r, c.file, c.journal_changed), c.bond) << c.name;
    // An earlier version's journal, without a stamp, has its change time.
    r.stamp = 0;
    EXPECT_EQ(journal_bond(r, with([](JournalTarget& t) {
                               t.modified = {900, 0};
                           }),
                           {1001, 0}),
              JournalBond::stale);
    EXPECT_EQ(journal_bond(r, file, {1000, 400}), JournalBond::own);
}

TEST(Journal, FitsTheAreaTheLoadFindsByItsBytesAloneAndTellsAFinishedSave) {
    const JournalRecord r = sample_record();
    // Starts from the old area and lets the case change it, so each case shows just its difference
    // from the state before the save.
    auto area = [&](const std::function<void(std::uint8_t*)>& change) {
        std::vector<std::uint8_t> a(r.old_area, r.old_area + kAreaSize);
        change(a.data());
        return a;
    };
    const auto all_new = [&](std::uint8_t* a) {
        std::memcpy(a + 8, r.new_settings, kSettingsSize);
    };
    // The offset is judged before the bytes: all-new bytes count as finished at the record's
    // offset and as other_offset at 100 or -1. At the right offset each settings byte must be old
    // or new, and all new means finished. Byte 300 is 44 in the old area and 3 * 292 + 1 = 877, or
    // 109, in the new settings, so 0xEE (238) is neither.
    const struct {
        const char* name;
        std::int32_t found_at;
        std::vector<std::uint8_t> now;
        JournalFit fit;
    } cases[] = {
        {"all old", r.area_offset, area([](std::uint8_t*) {}), JournalFit::interrupted},
        {"all new", r.area_offset, area(all_new), JournalFit::finished},
        {"new up to a page edge, old after", r.area_offset,
         area([&](std::uint8_t* a) { std::memcpy(a + 8, r.new_settings, 100); }),
         JournalFit::interrupted},
        {"a byte neither old nor new", r.area_offset, area([](std::uint8_t* a) { a[300] = 0xEE; }),
         JournalFit::other_bytes},
        {"the version changed", r.area_offset, area([](std::uint8_t* a) { a[5] = '2'; }),
         JournalFit::other_version},
        {"the marker changed", r.area_offset, area([](std::uint8_t* a) { a[0] = 'H'; }),
         JournalFit::other_version},
        {"the load's area elsewhere (a second marker further on)", 100, area(all_new),
         JournalFit::other_offset},
        {"no area found", -1, area(all_new), JournalFit::other_offset},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journal_fit(r, c.found_at, c.now.data()), c.fit) << c.name;
}

// The file core on a sample in a scratch directory, with the seam's
// operations restored after each test.
class SaveTest : public testing::Test {
  protected:
    void SetUp() override {
        // The file code does its system calls through this global pointer, so the real operations
        // must be in place before the test touches a file.
        file_ops = &kPosixFileOps;
        path = dir.file("VV.EXE");
        journal = path + kJournalSuffix;
        // The file is made afresh in the test's own directory and then read back, so the later
        // comparisons are with what is really on the disk.
        ASSERT_TRUE(sample::write_file(path, sample::build(sample::default_options())));
        original = read_bytes(path);
    }
    // Several tests leave the pointer on a table of their own. Without the reset the next test
    // would start with those altered calls.
    void TearDown() override { file_ops = &kPosixFileOps; }

    // The settings loaded with the first and the last byte changed, and the
    // file as the save of them makes it.
    static VariableArea edited(const LoadedArea& loaded) {
        // Changing the first and the last byte means that a save which stops early, or starts
        // late, cannot look complete. The xor undoes itself, so saving the edit of already edited
        // settings brings the original file back, which some tests below count on.
        VariableArea a = loaded.settings;
        a.help_screen_attr ^= 0x55;
        a.setup_strings[9].codes[19] ^= 0x55;
        return a;
    }
    std::vector<std::uint8_t> saved() const {
        // Built from the original file's bytes and not by the encoder, so a mistake in the encoder
        // cannot hide in the expected value. The two offsets are those of the fields that edited()
        // changes, the first settings byte and the last.
        std::vector<std::uint8_t> b = original;
        b[kAt + 8] ^= 0x55;
        b[kAt + 506] ^= 0x55;
        return b;
    }
    bool journal_there() const { return ::access(journal.c_str(), F_OK) == 0; }

    TempDir dir;
    std::string path, journal;
    std::vector<std::uint8_t> original;
};

// Runs fn in a child; returns its wait status (stops reported too).
int in_child(const std::function<int()>& fn) {
    // The child works on a copy of the memory. What it does to file_ops or to a static table is
    // gone when it ends, and the parent keeps its own operations.
    const pid_t pid = fork();
    // _exit leaves out the exit handlers and the flush of output buffers that the child inherited,
    // which would otherwise run or print twice.
    if (pid == 0) _exit(fn());
    int st = 0;
    // Without WUNTRACED the wait would not return for a child that a signal has stopped, and the
    // test would hang.
    waitpid(pid, &st, WUNTRACED);
    // A stopped child still exists, so it is killed and waited for a second time. That wait gets
    // no status pointer, and st keeps the stop that the caller wants to see.
    if (WIFSTOPPED(st)) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return st;
}

// The signal sent while the area's write is held up, by the seam.
int g_signal = 0;

enum class Default { ends, stops, ignored };

// The action of a signal left at its default, for the signals the test below sends. What is not
// listed ends the process, and that includes the real-time signals.
Default default_action(int sig) {
    switch (sig) {
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH: return Default::ignored;
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU: return Default::stops;
        default: return Default::ends;
    }
}

// The child's wait status shows whether the signal did its default action, and the file shows that
// the save got to its end first: all new bytes and no journal, also for a signal that ends the
// process.
TEST_F(SaveTest, EverySignalThatCanBeHeldWaitsUntilTheFileIsWholeThenActs) {
    std::vector<int> signals;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        // SIGKILL and SIGSTOP cannot be held and SIGCONT always continues;
        // 32 and 33 belong to the C library; a program's own faults (SEGV,
        // BUS, FPE, ILL) end it wherever they happen, and the sanitizers
        // catch them.
        if (sig == SIGKILL || sig == SIGSTOP || sig == SIGCONT || sig == SIGSEGV || sig == SIGBUS ||
            sig == SIGFPE || sig == SIGILL || (sig > 31 && sig < SIGRTMIN))
            continue;
        signals.push_back(sig);
    }
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    for (const int sig : signals) {
        // The round before left the edited settings in the file, so it is put back to the original
        // before each signal.
        sample::write_file(path, original);
        g_signal = sig;
        const int st = in_child([&] {
            // A group of its own, whose parent is outside it, so that
            // stop signals stop it (an orphaned group's are dropped).
            ::setpgid(0, 0);
            // Signals such as SIGQUIT and SIGABRT write a core file by default; a limit of zero
            // keeps them from leaving one.
            const struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // An ignored signal stays ignored in a child, so the default is set here in case the
            // test program was started with this one ignored.
            std::signal(sig, SIG_DFL);
            // The area's 499 bytes go out 10 at a time, the signal sent
            // with the first of them.
            static FileOps slow;
            slow = kPosixFileOps;
            slow.write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
                // len is what is still to be written. It is the full 499 at the first call and 489
                // at the next one, so the signal goes out at the start of the area's write and not
                // with each piece of it.
                if (len == kSettingsSize) ::kill(::getpid(), g_signal);
                return ::write(fd, buf, std::min<std::size_t>(len, 10));
            };
            file_ops = &slow;
            LoadedArea again{};
            // The values 5 and 4 tell a failed load from a failed save. They matter for the
            // ignored signals, where the child has to end by itself with 0.
            if (load_area(path.c_str(), again) != AreaStatus::ok) return 5;
            return save_area(path.c_str(), again, edited(again)) == AreaStatus::ok ? 0 : 4;
        });
        switch (default_action(sig)) {
            case Default::ends:
                EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << strsignal(sig) << " " << st;
                break;
            case Default::stops:
                EXPECT_TRUE(WIFSTOPPED(st) && WSTOPSIG(st) == sig) << strsignal(sig) << " " << st;
                break;
            case Default::ignored:
                EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << strsignal(sig) << " " << st;
                break;
        }
        EXPECT_EQ(read_bytes(path), saved()) << strsignal(sig);
        EXPECT_FALSE(journal_there()) << strsignal(sig);
    }
}

// Where a run is killed: the seam sends SIGKILL at that step.
enum class Step { journal_half_written, after_journal, area_half_written, before_removal };
// Set by the parent before the fork, so that the child starts with the step at which it is to die.
Step g_step;

// SIGKILL cannot be caught or held back, so nothing in the save can tidy up and the files stay
// exactly as the last system call left them.
void kill_at(Step step) {
    if (g_step == step) ::kill(::getpid(), SIGKILL);
}

const FileOps kKillingOps = {
    .open_read = kPosixFileOps.open_read,
    .open_update = kPosixFileOps.open_update,
    .open_dir = kPosixFileOps.open_dir,
    .open_journal = kPosixFileOps.open_journal,
    .unlink_journal =
        [](int dir, const char* name) {
            // The kill comes before the real unlink, so the journal is still there although the
            // save has nothing else left to write.
            kill_at(Step::before_removal);
            return kPosixFileOps.unlink_journal(dir, name);
        },
    .truncate =
        [](int fd) {
            kill_at(Step::before_removal);
            return kPosixFileOps.truncate(fd);
        },
    .stat = kPosixFileOps.stat,
    .stat_name = kPosixFileOps.stat_name,
    .stat_at = kPosixFileOps.stat_at,
    .stat_fs = kPosixFileOps.stat_fs,
    .lock = kPosixFileOps.lock,
    .read = kPosixFileOps.read,
    .seek = kPosixFileOps.seek,
    .write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
        // Both writes go out 100 bytes at a time: the journal's first, then
        // the area's.
        static int calls = 0;
        // Counts the writes of the whole process. The parent never writes through this table, so
        // each forked child starts from 0, and at the third call 200 bytes of the journal have
        // gone out.
        ++calls;
        // The area's first call still asks for all 499 bytes and the kill comes before the write,
        // so the file has not been touched.
        if (len == kSettingsSize) kill_at(Step::after_journal);
        if (calls == 3) kill_at(Step::journal_half_written);
        // Two pieces of 100 are out by now and 299 bytes are left: the first changed byte is in
        // the file and the last one is not.
        if (len == kSettingsSize - 200) kill_at(Step::area_half_written);
        return ::write(fd, buf, std::min<std::size_t>(len, 100));
    },
    .sync = kPosixFileOps.sync,
    .close = kPosixFileOps.close,
};

TEST_F(SaveTest, ARunKilledAtAnyStepEndsOldOrNewAtTheNextLoadAndNeverUndoesAFinishedSave) {
    const struct {
        const char* name;
        Step step;
        bool file_touched;
        JournalFound found;
    } cases[] = {
        {"in the journal's write", Step::journal_half_written, false, JournalFound::torn},
        {"after the journal", Step::after_journal, false, JournalFound::restored},
        {"in the area's write", Step::area_half_written, true, JournalFound::restored},
        // Every new byte flushed: the save was finished and stays.
        {"before the journal's removal", Step::before_removal, true, JournalFound::finished},
    };
    for (const auto& c : cases) {
        sample::write_file(path, original);
        g_step = c.step;
        const int st = in_child([&] {
            file_ops = &kKillingOps;
            LoadedArea loaded{};
            if (load_area(path.c_str(), loaded) != AreaStatus::ok) return 5;
            save_area(path.c_str(), loaded, edited(loaded));
            return 0;
        });
        ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << c.name;
        EXPECT_TRUE(journal_there()) << c.name;
        EXPECT_EQ(read_bytes(path) != original, c.file_touched) << c.name;

        const bool finished = c.step == Step::before_removal;
        AreaFile file;
        ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok) << c.name;
        EXPECT_EQ(file.journal, c.found) << c.name;
        LoadedArea loaded{};
        EXPECT_EQ(read_area(file, loaded), AreaStatus::ok);
        EXPECT_EQ(read_bytes(path), finished ? saved() : original) << c.name;
        EXPECT_FALSE(journal_there()) << c.name;
        // And the save then goes on as ever (the edit toggles the same bytes).
        ASSERT_EQ(open_for_save(path.c_str(), file), AreaStatus::ok);
        EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::ok) << c.name;
        EXPECT_EQ(read_bytes(path), finished ? original : saved()) << c.name;
    }
}

TEST_F(SaveTest, ASaveThroughASymbolicLinkKilledAtAnyStepIsSettledThroughEveryName) {
    // links/L.EXE -> ../real/VV.EXE: the journal goes beside real/VV.EXE,
    // where both names find it.
    const std::string real = dir.file("real"), links = dir.file("links");
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(links.c_str(), 0755), 0);
    const std::string target = real + "/VV.EXE", link = links + "/L.EXE";
    // A relative target is resolved from the directory the link is in, not from the working
    // directory, which is why it starts with "..".
    ASSERT_EQ(::symlink("../real/VV.EXE", link.c_str()), 0);
    const std::string beside = target + kJournalSuffix;
    for (const Step step : {Step::journal_half_written, Step::after_journal,
                            Step::area_half_written, Step::before_removal}) {
        // Each step is run twice, with the kill under one name and the recovery under the other,
        // so neither name may depend on the journal having been made through itself.
        for (const bool killed_through_link : {true, false}) {
            const std::string& killed = killed_through_link ? link : target;
            const std::string& other = killed_through_link ? target : link;
            sample::write_file(target, original);
            g_step = step;
            const int st = in_child([&] {
                file_ops = &kKillingOps;
                LoadedArea loaded{};
                if (load_area(killed.c_str(), loaded) != AreaStatus::ok) return 5;
                save_area(killed.c_str(), loaded, edited(loaded));
                return 0;
            });
            ASSERT_TRUE(WIFSIGNALED(st)) << static_cast<int>(step);
            EXPECT_EQ(::access(beside.c_str(), F_OK), 0);
            // A journal named after the link would lie where a load through the real name does not
            // look.
            EXPECT_NE(::access((link + kJournalSuffix).c_str(), F_OK), 0);
            // Through the other name: old, or new where the save was
            // finished, never mixed.
            const bool finished = step == Step::before_removal;
            LoadedArea loaded{};
            ASSERT_EQ(load_area(other.c_str(), loaded), AreaStatus::ok);
            EXPECT_EQ(read_bytes(target), finished ? saved() : original) << static_cast<int>(step);
            EXPECT_NE(::access(beside.c_str(), F_OK), 0);
            // A save through it, and a load through the first name, which
            // leaves that save alone.
            ASSERT_EQ(save_area(other.c_str(), loaded, edited(loaded)), AreaStatus::ok);
            // The load through the first name must leave these bytes as they are. Had a journal
            // stayed behind, that load might put older settings back over the save just made.
            const std::vector<std::uint8_t> after = read_bytes(target);
            ASSERT_EQ(load_area(killed.c_str(), loaded), AreaStatus::ok);
            EXPECT_EQ(read_bytes(target), after);
            EXPECT_EQ(after, finished ? original : saved());
        }
    }
}

// The journal's name is made from the file's name, so a journal beside VV.EXE would not be found
// by a load of OTHER.EXE. The load works through either name; the save is refused before it
// changes a byte or leaves a journal.
TEST_F(SaveTest, AFileWithAHardLinkIsNotSavedThroughEitherName) {
    const std::string other = dir.file("OTHER.EXE");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    for (const std::string& name : {path, other}) {
        LoadedArea loaded{};
        ASSERT_EQ(load_area(name.c_str(), loaded), AreaStatus::ok);
        EXPECT_EQ(save_area(name.c_str(), loaded, edited(loaded)), AreaStatus::linked);
        EXPECT_EQ(read_bytes(path), original);
        EXPECT_FALSE(journal_there());
        EXPECT_NE(::access((other + kJournalSuffix).c_str(), F_OK), 0);
    }
    // With one name again, the save goes on.
    ASSERT_EQ(::unlink(other.c_str()), 0);
    // Loaded again after the unlink, because removing a name changes the file's link count and its
    // change time.
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    EXPECT_EQ(save_area(path.c_str(), loaded, edited(loaded)), AreaStatus::ok);
    EXPECT_EQ(read_bytes(path), saved());
}

// Flushes of one save, each either of data only or whole.
int g_data_flushes, g_whole_flushes;

TEST_F(SaveTest, ASaveFlushesThreeTimesTheJournalAndTheFileTheirDataOnly) {
    static FileOps counting;
    // The table is static because file_ops goes on pointing to it until TearDown, after this
    // function has returned.
    counting = kPosixFileOps;
    counting.sync = [](int fd, bool data_only) {
        ++(data_only ? g_data_flushes : g_whole_flushes);
        return kPosixFileOps.sync(fd, data_only);
    };
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    // Put in place after the load, and the counters set to zero after that, so that only the
    // flushes of the save are counted.
    file_ops = &counting;
    g_data_flushes = g_whole_flushes = 0;
    ASSERT_EQ(save_area(path.c_str(), loaded, edited(loaded)), AreaStatus::ok);
    // The two flushes of contents ask for data only. The directory takes a whole flush, since it
    // is the new name in it that has to last.
    EXPECT_EQ(g_data_flushes, 2);   // the journal, the file
    EXPECT_EQ(g_whole_flushes, 1);  // the directory, for the journal's name
    EXPECT_EQ(read_bytes(path), saved());
}

// Leaves a whole journal of a save of the edited settings beside the file,
// from a run killed in the middle of its write (or at another step).
void leave_interrupted_save(const std::string& path, Step step = Step::area_half_written) {
    g_step = step;
    const pid_t pid = fork();
    if (pid == 0) {
        file_ops = &kKillingOps;
        static LoadedArea loaded{};
        load_area(path.c_str(), loaded);
        VariableArea a = loaded.settings;
        a.help_screen_attr ^= 0x55;
        a.setup_strings[9].codes[19] ^= 0x55;
        save_area(path.c_str(), loaded, a);
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
}

// A journal as someone who may write the directory can plant it: for the
// file's area, its "old" bytes naming another shell program, its "new" ones
// the file's bytes but one, and a right checksum; tied to the file at `name`
// as it is now (its device, inode and stamp). Put back, it would write
// EVIL.EXE into the file.
std::vector<std::uint8_t> planted_journal(const std::vector<std::uint8_t>& file,
                                          const std::string& name, std::int32_t at = kAt) {
    JournalRecord r{};
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        r.device = static_cast<std::uint32_t>(st.st_dev);
        r.stamp = journal_stamp(st.st_size, st.st_mtim);
        r.inode = st.st_ino;
    }
    r.area_offset = at;
    std::memcpy(r.old_area, file.data() + at, kAreaSize);
    std::memcpy(r.old_area + 16, "EVIL.EXE", 9);
    std::memcpy(r.new_settings, file.data() + at + kSettingsAt, kSettingsSize);
    r.new_settings[kSettingsSize - 1] ^= 1;
    std::vector<std::uint8_t> bytes(kJournalSize);
    encode_journal(r, bytes.data());
    return bytes;
}

// The file a journal's name is of.
std::string file_of(const std::string& journal) {
    return journal.substr(0, journal.size() - (sizeof kJournalSuffix - 1));
}

// A journal's bytes with their checksum made right again.
std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> b) {
    const std::uint32_t crc = crc32(b.data(), kJournalSize - 4);
    for (int i = 0; i < 4; ++i) b[kJournalSize - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return b;
}

// The old name is removed first, so the bytes go into a new file with its own owner and mode and
// are not written through a link left by an earlier case. The chmod comes after the write because
// the mode given at creation is cut by the umask.
bool write_mode(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
    ::unlink(path.c_str());
    return sample::write_file(path, bytes) && ::chmod(path.c_str(), mode) == 0;
}

// A loop device holding image, its descriptor (kept to detach it), or -1.
int attach_loop(const std::string& image, std::string& device) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return -1;
    // The number of a device that is free at this moment. Another process may take it before the
    // attach below, which then fails and gives -1.
    const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
    ::close(control);
    if (n < 0) return -1;
    device = "/dev/loop" + std::to_string(n);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    const bool ok = loop >= 0 && backing >= 0 && ::ioctl(loop, LOOP_SET_FD, backing) == 0;
    // Once attached, the device holds its own reference to the image, so this descriptor is not
    // needed. The device's descriptor is returned instead, and the caller has to hand it to
    // detach_loop.
    if (backing >= 0) ::close(backing);
    if (!ok && loop >= 0) ::close(loop);
    return ok ? loop : -1;
}

// To be called after the file system is unmounted: the kernel does not let go of a device that is
// still in use.
void detach_loop(int loop) {
    ::ioctl(loop, LOOP_CLR_FD, 0);
    ::close(loop);
}

TEST_F(SaveTest, AnImageMountedAgainOnAnotherLoopDeviceGetsItsOldBytesBack) {
    const std::string image = dir.file("disk.img"), mnt = dir.file("mnt");
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    ASSERT_TRUE(sample::write_file(image, {}));
    // 8 << 20 is 8 MiB. Growing the empty file this way takes up no disk blocks until something is
    // written to it.
    ASSERT_EQ(::truncate(image.c_str(), 8 << 20), 0);
    {
        pid_t pid = -1;
        const char* argv[] = {"mkfs.ext4", "-q", "-F", image.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        // Stays -1 when the program cannot be started at all, so one check below covers both a
        // missing mkfs.ext4 and one that failed.
        int st = -1;
        if (posix_spawnp(&pid, "mkfs.ext4", &quiet, nullptr, const_cast<char**>(argv), environ) ==
            0)
            waitpid(pid, &st, 0);
        posix_spawn_file_actions_destroy(&quiet);
        if (st != 0) GTEST_SKIP() << "no mkfs.ext4 here to make an ext4 image";
    }
    std::string first_device, second_device;
    const int first = attach_loop(image, first_device);
    if (first < 0) GTEST_SKIP() << "no loop device here: " << std::strerror(errno);
    if (::mount(first_device.c_str(), mnt.c_str(), "ext4", 0, nullptr) != 0) {
        detach_loop(first);
        GTEST_SKIP() << "no ext4 mount of a loop device here: " << std::strerror(errno);
    }
    const std::string file_path = mnt + "/VV.EXE";
    // From here on a mount and a loop device are held. EXPECT lets the test run on to the unmount
    // and the detach, where an ASSERT would return and leave both behind.
    EXPECT_TRUE(sample::write_file(file_path, original));
    leave_interrupted_save(file_path);
    EXPECT_NE(read_bytes(file_path), original);
    struct stat before {};
    ::stat(file_path.c_str(), &before);
    ::umount(mnt.c_str());
    // The same image on another device, while the first still holds it.
    const int second = attach_loop(image, second_device);
    if (second < 0) {
        detach_loop(first);
        GTEST_SKIP() << "no second loop device here: " << std::strerror(errno);
    }
    EXPECT_EQ(::mount(second_device.c_str(), mnt.c_str(), "ext4", 0, nullptr), 0);
    struct stat after {};
    ::stat(file_path.c_str(), &after);
    // Confirms that the second mount really has another device number. Otherwise the load would
    // prove nothing about a journal made under the first one.
    EXPECT_NE(before.st_dev, after.st_dev);
    LoadedArea loaded{};
    EXPECT_EQ(load_area(file_path.c_str(), loaded), AreaStatus::ok);
    EXPECT_EQ(read_bytes(file_path), original);
    EXPECT_NE(::access((file_path + kJournalSuffix).c_str(), F_OK), 0);
    ::umount(mnt.c_str());
    detach_loop(second);
    detach_loop(first);
}

TEST_F(SaveTest, APlantedJournalIsRefusedAndNoByteWrittenATornOneRemoved) {
    // A second "hElP1.10" further on, outside the area the load finds.
    std::vector<std::uint8_t> two_markers = original;
    std::memcpy(two_markers.data() + 9000, "hElP1.10", 8);
    enum class Then { refused, removed, restored };
    const struct {
        const char* name;
        std::function<bool(const std::string& j, const std::vector<std::uint8_t>& file)> plant;
        Then then;
        JournalFault fault = JournalFault::none;
        const std::vector<std::uint8_t>* file = nullptr;  // the original when none
    } cases[] = {
        {"another owner",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j, planted_journal(f, file_of(j)), 0600) &&
                    ::chown(j.c_str(), 4242, 4242) == 0;
         },
         Then::refused, JournalFault::other_owner},
        {"mode 0666",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j, planted_journal(f, file_of(j)), 0666);
         },
         Then::refused, JournalFault::writable},
        {"mode 0620",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j, planted_journal(f, file_of(j)), 0620);
         },
         Then::refused, JournalFault::writable},
        {"two names",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j + ".2", planted_journal(f, file_of(j)), 0600) &&
                    ::link((j + ".2").c_str(), j.c_str()) == 0;
         },
         Then::refused, JournalFault::other_names},
        {"a symbolic link",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j + ".2", planted_journal(f, file_of(j)), 0600) &&
                    ::symlink((j + ".2").c_str(), j.c_str()) == 0;
         },
         Then::refused, JournalFault::link},
        {"a FIFO",
         [](const std::string& j, const std::vector<std::uint8_t>&) {
             return ::mkfifo(j.c_str(), 0600) == 0;
         },
         Then::refused, JournalFault::not_regular},
        {"another offset: a second marker further on",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j, planted_journal(f, file_of(j), 9000), 0600);
         },
         Then::refused, JournalFault::other_offset, &two_markers},
        {"a byte longer",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             b.push_back(0);
             return write_mode(j, b, 0600);
         },
         Then::refused, JournalFault::not_journal},
        {"not a journal",
         [](const std::string& j, const std::vector<std::uint8_t>&) {
             return write_mode(j, {'M', 'Z', 'x', 'y', 'z'}, 0600);
         },
         Then::refused, JournalFault::not_journal},
        {"another version",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> other = f;
             other[kAt + 6] = '2';
             return write_mode(j, planted_journal(other, file_of(j)), 0600);
         },
         Then::refused, JournalFault::other_version},
        {"an area byte neither old nor new",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> other = f;
             other[kAt + 300] ^= 0x21;
             return write_mode(j, planted_journal(other, file_of(j)), 0600);
         },
         Then::refused, JournalFault::other_bytes},
        // The user's own, but another file's (its inode), or an earlier
        // save's, put back after the file's last write.
        {"another file's",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             b[12] ^= 1;  // the inode's low byte
             return write_mode(j, with_checksum(b), 0600);
         },
         Then::refused, JournalFault::other_file},
        {"an earlier save's",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             b[8] ^= 1;  // the stamp: the file has been written since
             return write_mode(j, with_checksum(b), 0600);
         },
         Then::refused, JournalFault::stale},
        {"a bad checksum",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             b[700] ^= 1;
             return write_mode(j, b, 0600);
         },
         Then::removed},
        {"a torn first sector",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             std::fill(b.begin(), b.begin() + 512, 0);
             return write_mode(j, b, 0600);
         },
         Then::removed},
        {"cut short",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             std::vector<std::uint8_t> b = planted_journal(f, file_of(j));
             b.resize(600);
             return write_mode(j, b, 0600);
         },
         Then::removed},
        {"empty",
         [](const std::string& j, const std::vector<std::uint8_t>&) {
             return write_mode(j, {}, 0600);
         },
         Then::removed},
        // The same journal, the running user's own and no one else's: as
        // trusted as the program's own, so it is the checks above that
        // refuse.
        {"the user's own",
         [](const std::string& j, const std::vector<std::uint8_t>& f) {
             return write_mode(j, planted_journal(f, file_of(j)), 0600);
         },
         Then::restored},
    };
    for (const auto& c : cases) {
        for (const LoadMode mode : {LoadMode::update, LoadMode::show, LoadMode::look}) {
            const std::vector<std::uint8_t>& file_bytes = c.file != nullptr ? *c.file : original;
            ::unlink(journal.c_str());
            ::unlink((journal + ".2").c_str());
            sample::write_file(path, file_bytes);
            if (!c.plant(journal, file_bytes)) {
                ADD_FAILURE() << c.name << ": cannot be made here: " << std::strerror(errno);
                continue;
            }
            struct stat js {};
            ::lstat(journal.c_str(), &js);
            const std::vector<std::uint8_t> journal_bytes =
                S_ISREG(js.st_mode) ? read_bytes(journal) : std::vector<std::uint8_t>{};
            AreaFile file;
            const AreaStatus s = open_for_load(path.c_str(), file, mode);
            const bool writes = mode != LoadMode::look;
            switch (c.then) {
                case Then::refused:
                    EXPECT_EQ(s, AreaStatus::journal_foreign) << c.name;
                    EXPECT_EQ(file.fault, c.fault) << c.name;
                    EXPECT_EQ(file.fd, -1) << c.name;
                    EXPECT_EQ(read_bytes(path), file_bytes) << c.name;
                    EXPECT_EQ(::lstat(journal.c_str(), &js), 0) << c.name;
                    if (S_ISREG(js.st_mode)) {
                        EXPECT_EQ(read_bytes(journal), journal_bytes) << c.name;
                    }
                    break;
                case Then::removed:
                    EXPECT_EQ(s, AreaStatus::ok) << c.name;
                    EXPECT_EQ(file.journal, JournalFound::torn) << c.name;
                    EXPECT_EQ(read_bytes(path), file_bytes) << c.name;
                    EXPECT_EQ(journal_there(), !writes) << c.name;
                    break;
                case Then::restored: {
                    EXPECT_EQ(s, AreaStatus::ok) << c.name;
                    EXPECT_EQ(file.journal, writes ? JournalFound::restored : JournalFound::pending)
                        << c.name;
                    const std::vector<std::uint8_t> now = read_bytes(path);
                    EXPECT_EQ(std::memcmp(now.data() + kAt + 16, "EVIL.EXE", 9) == 0, writes)
                        << c.name;
                    break;
                }
            }
            close_area_file(file);
        }
    }
}

TEST_F(SaveTest, AJournalFitsItsFileOnAnotherDeviceButNotAnotherFileOnTheSame) {
    // A remount changes the file's device (another loop device, a USB
    // stick, LVM), never its inode; a copy on the same device is another
    // file, unless its file system numbers files afresh at each mount (FAT).
    static dev_t g_shift;
    static long g_fs_type;
    static FileOps seen;
    seen = kPosixFileOps;
    seen.stat = [](int fd, struct stat* st) {
        const int r = ::fstat(fd, st);
        st->st_dev += g_shift;
        return r;
    };
    seen.stat_at = [](int dir, const char* name, struct stat* st) {
        const int r = kPosixFileOps.stat_at(dir, name, st);
        st->st_dev += g_shift;
        return r;
    };
    seen.stat_fs = [](int fd, struct statfs* st) {
        const int r = ::fstatfs(fd, st);
        if (g_fs_type != 0) st->f_type = g_fs_type;
        return r;
    };
    const struct {
        const char* name;
        bool copy;
        dev_t shift;
        long fs_type;
        bool restored;
    } cases[] = {
        {"mounted again on another device", false, 1, 0, true},
        {"a copy in its place", true, 0, 0, false},
        {"a copy on another device", true, 1, 0, true},
        {"a copy on FAT, whose inodes are made at each mount", true, 0, MSDOS_SUPER_MAGIC, true},
    };
    for (const auto& c : cases) {
        file_ops = &kPosixFileOps;
        sample::write_file(path, original);
        leave_interrupted_save(path);
        ASSERT_TRUE(journal_there());
        const std::vector<std::uint8_t> torn = read_bytes(path);
        ASSERT_NE(torn, original);
        if (c.copy) {
            sample::write_file(path + ".new", torn);
            ::rename((path + ".new").c_str(), path.c_str());
        }
        g_shift = c.shift;
        g_fs_type = c.fs_type;
        file_ops = &seen;
        AreaFile file;
        const AreaStatus s = open_for_load(path.c_str(), file, LoadMode::update);
        close_area_file(file);
        if (c.restored) {
            EXPECT_EQ(s, AreaStatus::ok) << c.name;
            EXPECT_EQ(file.journal, JournalFound::restored) << c.name;
            EXPECT_EQ(read_bytes(path), original) << c.name;
            EXPECT_FALSE(journal_there()) << c.name;
        } else {
            EXPECT_EQ(s, AreaStatus::journal_foreign) << c.name;
            EXPECT_EQ(file.fault, JournalFault::other_file) << c.name;
            EXPECT_EQ(read_bytes(path), torn) << c.name;
            EXPECT_TRUE(journal_there()) << c.name;
        }
        ::unlink(journal.c_str());
    }
}

// In a folder where another user may rename files, the owner's journals
// moved about: another file's moved into place, and an earlier save's put
// back after a later save. Neither writes a byte.
TEST_F(SaveTest, AJournalOfAnotherFileOrOfAnEarlierSaveIsNeverPutBack) {
    // VX.EXE's save killed after its journal; VV.EXE, whose bytes are each
    // VX's old or new one, gets VX's journal.
    const std::string vx = dir.file("VX.EXE");
    ASSERT_TRUE(sample::write_file(vx, original));
    leave_interrupted_save(vx);
    ASSERT_EQ(::rename((vx + kJournalSuffix).c_str(), journal.c_str()), 0);
    AreaFile file;
    EXPECT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::journal_foreign);
    EXPECT_EQ(file.fault, JournalFault::other_file);
    EXPECT_EQ(read_bytes(path), original);
    EXPECT_TRUE(journal_there());
    ::unlink(journal.c_str());

    // A save of VV.EXE killed after its file's flush: its journal, whole,
    // taken away before the next load; then a later save that changes the
    // first byte back, so that every byte is the journal's old or new one.
    leave_interrupted_save(path, Step::before_removal);
    const std::string taken = dir.file("taken");
    ASSERT_EQ(::rename(journal.c_str(), taken.c_str()), 0);
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    ASSERT_EQ(read_bytes(path), saved());
    VariableArea later = loaded.settings;
    later.help_screen_attr ^= 0x55;
    ASSERT_EQ(save_area(path.c_str(), loaded, later), AreaStatus::ok);
    const std::vector<std::uint8_t> last = read_bytes(path);
    ASSERT_NE(last, original);
    test::wait_past_write_of(path);
    ASSERT_EQ(::rename(taken.c_str(), journal.c_str()), 0);
    for (const LoadMode mode : {LoadMode::update, LoadMode::show, LoadMode::look}) {
        EXPECT_EQ(open_for_load(path.c_str(), file, mode), AreaStatus::journal_foreign);
        EXPECT_EQ(file.fault, JournalFault::stale);
        EXPECT_EQ(read_bytes(path), last);
        EXPECT_TRUE(journal_there());
    }
}

// An earlier save's whole journal moved into the name the moment a later
// save lets it go, within that save's clock tick: still later than the
// file's write, so refused.
TEST_F(SaveTest, AnEarlierJournalMovedInTheMomentASaveEndsIsRefused) {
    leave_interrupted_save(path, Step::before_removal);
    static std::string g_journal, g_earlier;
    g_journal = journal;
    g_earlier = dir.file("earlier");
    ASSERT_EQ(::rename(journal.c_str(), g_earlier.c_str()), 0);
    static FileOps racing;
    racing = kPosixFileOps;
    racing.unlink_journal = [](int dir, const char* name) {
        const int r = kPosixFileOps.unlink_journal(dir, name);
        ::rename(g_earlier.c_str(), g_journal.c_str());
        return r;
    };
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    VariableArea later = loaded.settings;
    later.help_screen_attr ^= 0x55;  // back: the file a mix of the earlier save's old and new
    file_ops = &racing;
    ASSERT_EQ(save_area(path.c_str(), loaded, later), AreaStatus::ok);
    file_ops = &kPosixFileOps;
    const std::vector<std::uint8_t> last = read_bytes(path);
    ASSERT_TRUE(journal_there());
    AreaFile file;
    EXPECT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::journal_foreign);
    EXPECT_EQ(file.fault, JournalFault::stale);
    EXPECT_EQ(read_bytes(path), last);
}

// Another user who may rename files in the folder takes the journal away,
// links it elsewhere, or moves an earlier one into its place while the file
// is written: the save stands, says what became of its journal, and no name
// of that journal can put anything back.
TEST_F(SaveTest, AJournalMovedDuringTheSaveLeavesTheSaveStandingAndNothingToPutBack) {
    enum class Move { away, linked, earlier_in_its_place };
    static Move g_move;
    static std::string g_journal, g_taken, g_earlier;
    g_journal = journal;
    g_taken = dir.file("taken");
    g_earlier = dir.file("earlier");
    static FileOps racing;
    racing = kPosixFileOps;
    racing.write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
        if (len == kSettingsSize) {  // between the journal's flushes and the file's
            if (g_move == Move::away) ::rename(g_journal.c_str(), g_taken.c_str());
            if (g_move == Move::linked) (void)!::link(g_journal.c_str(), g_taken.c_str());
            if (g_move == Move::earlier_in_its_place)
                ::rename(g_earlier.c_str(), g_journal.c_str());
        }
        return ::write(fd, buf, len);
    };
    const struct {
        const char* name;
        Move move;
        JournalEnd end;
    } cases[] = {
        {"taken away", Move::away, JournalEnd::gone},
        {"linked to another name", Move::linked, JournalEnd::elsewhere},
        {"an earlier save's moved into its place", Move::earlier_in_its_place, JournalEnd::removed},
    };
    for (const auto& c : cases) {
        file_ops = &kPosixFileOps;
        sample::write_file(path, original);
        ::unlink(g_taken.c_str());
        if (c.move == Move::earlier_in_its_place) {
            leave_interrupted_save(path);  // a whole journal, the file as it was
            sample::write_file(path, original);
            ASSERT_EQ(::rename(journal.c_str(), g_earlier.c_str()), 0);
        }
        LoadedArea loaded{};
        ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok) << c.name;
        g_move = c.move;
        file_ops = &racing;
        AreaFile file;
        ASSERT_EQ(open_for_save(path.c_str(), file), AreaStatus::ok);
        EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::ok) << c.name;
        EXPECT_EQ(file.own_end.end, c.end) << c.name;
        EXPECT_TRUE(file.own_end.emptied) << c.name;
        if (c.end == JournalEnd::gone) {
            EXPECT_EQ(file.own_end.error, ENOENT);
        }
        EXPECT_EQ(read_bytes(path), saved()) << c.name;
        EXPECT_FALSE(journal_there()) << c.name;
        // What another name keeps is empty: put back, it is removed and the
        // save stays.
        file_ops = &kPosixFileOps;
        if (c.move != Move::earlier_in_its_place) {
            EXPECT_TRUE(read_bytes(g_taken).empty()) << c.name;
            ASSERT_EQ(::rename(g_taken.c_str(), journal.c_str()), 0);
            ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok);
            EXPECT_EQ(file.journal, JournalFound::torn) << c.name;
            close_area_file(file);
        }
        EXPECT_EQ(read_bytes(path), saved()) << c.name;
        EXPECT_FALSE(journal_there()) << c.name;
        EXPECT_NE(::access(g_earlier.c_str(), F_OK), 0) << c.name;
    }
}

// The disk after a power cut during a save, as a model of the save's steps
// (area/area_file.cpp): what the flushes before the cut made sure of, and
// any part of what came after the last of them, sector by sector (512
// bytes): the journal's name there or not, its length grown to any sector
// edge or not at all (or cut to none by step 7), each of its sectors and of
// the area's written or lost, and the file's new modification time, which
// no flush of its data makes sure of, there or lost. Each state is made in
// the save's order, the file's write after the journal's.
TEST_F(SaveTest, EveryPowerCutStateEndsOldOrNewNoneRefusedNoneUndone) {
    constexpr std::size_t kSector = 512;
    constexpr int kCreate = 1, kWriteJournal = 2, kFlushJournal = 3, kFlushDir = 4, kWriteArea = 5,
                  kFlushArea = 6, kRemove = 7;
    const std::vector<std::uint8_t> next = saved();

    struct Journal {
        std::size_t len;  // of the whole journal's bytes
        unsigned kept;    // the sectors that reached the disk; the others read as zeros
    };
    struct State {
        int done;  // the protocol's steps that ran before the cut
        bool named;
        Journal journal;
        std::vector<std::uint8_t> file;
        bool time_lost;  // the file's new modification time never reached the disk
    };
    std::vector<State> states;
    // The area's sectors, each new or old, as step 5 may leave them.
    const std::size_t first = (kAt + kSettingsAt) / kSector, last = (kAt + 506) / kSector;
    auto area_with = [&](unsigned new_sectors) {
        std::vector<std::uint8_t> b = original;
        for (std::size_t s = first; s <= last; ++s) {
            if ((new_sectors >> (s - first) & 1u) == 0) continue;
            for (std::size_t i = s * kSector; i < (s + 1) * kSector && i < b.size(); ++i)
                b[i] = next[i];
        }
        return b;
    };
    constexpr unsigned kAll = ~0u;
    for (int done = 0; done <= kRemove; ++done) {
        std::vector<Journal> journals;  // each a journal that may be there
        if (done >= kCreate && done < kWriteJournal) journals.push_back({0, kAll});
        if (done >= kWriteJournal && done < kFlushJournal) {
            for (std::size_t len : {std::size_t{0}, kSector, 2 * kSector, kJournalSize})
                for (unsigned kept = 0; kept < 1u << ((len + kSector - 1) / kSector); ++kept)
                    journals.push_back({len, kept});
        }
        if (done >= kFlushJournal) journals.push_back({kJournalSize, kAll});
        if (done >= kRemove) journals.push_back({0, kAll});  // emptied, not yet unnamed
        // The name: on the disk once the directory is flushed, and until a
        // removal that nothing flushes.
        const bool maybe_unnamed = done < kFlushDir || done >= kRemove;
        std::vector<std::vector<std::uint8_t>> files;
        if (done < kWriteArea) files.push_back(original);
        if (done == kWriteArea)
            for (unsigned n = 0; n < 1u << (last - first + 1); ++n) files.push_back(area_with(n));
        if (done > kWriteArea) files.push_back(next);
        for (const auto& f : files) {
            for (const bool lost : {false, true}) {
                if (lost && f == original) continue;
                if (maybe_unnamed) states.push_back({done, false, {}, f, lost});
                for (const Journal& j : journals) states.push_back({done, true, j, f, lost});
            }
        }
    }
    int refused = 0, mixed = 0, undone = 0;
    for (const State& st : states) {
        ::unlink(journal.c_str());
        sample::write_file(path, original);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        if (st.named) {
            JournalRecord record{};
            record.device = static_cast<std::uint32_t>(before.st_dev);
            record.stamp = journal_stamp(before.st_size, before.st_mtim);
            record.inode = before.st_ino;
            record.area_offset = static_cast<std::int32_t>(kAt);
            std::memcpy(record.old_area, original.data() + kAt, kAreaSize);
            std::memcpy(record.new_settings, next.data() + kAt + kSettingsAt, kSettingsSize);
            std::vector<std::uint8_t> whole(kJournalSize);
            encode_journal(record, whole.data());
            std::vector<std::uint8_t> j(whole.begin(), whole.begin() + st.journal.len);
            for (std::size_t i = 0; i < j.size(); ++i)
                if (!(st.journal.kept >> (i / kSector) & 1u)) j[i] = 0;
            ASSERT_TRUE(write_mode(journal, j, 0600));
        }
        if (st.file != original) {
            const int fd = ::open(path.c_str(), O_WRONLY);
            ASSERT_EQ(::pwrite(fd, st.file.data() + kAt + kSettingsAt, kSettingsSize,
                               static_cast<off_t>(kAt + kSettingsAt)),
                      static_cast<ssize_t>(kSettingsSize));
            if (st.time_lost) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
                ASSERT_EQ(::futimens(fd, times), 0);
            }
            ::close(fd);
        }
        AreaFile file;
        LoadedArea loaded{};
        const AreaStatus s = open_for_load(path.c_str(), file, LoadMode::update);
        if (s != AreaStatus::ok || read_area(file, loaded) != AreaStatus::ok) {
            ++refused;
            ADD_FAILURE() << "refused after step " << st.done << ", journal of " << st.journal.len
                          << ", time lost " << st.time_lost;
        }
        close_area_file(file);
        const std::vector<std::uint8_t> now = read_bytes(path);
        if (now != original && now != next) ++mixed;
        if (st.done >= kFlushArea && now != next) ++undone;
        EXPECT_FALSE(journal_there()) << "after step " << st.done;
    }
    EXPECT_EQ(refused, 0) << "of " << states.size();
    EXPECT_EQ(mixed, 0) << "of " << states.size();
    EXPECT_EQ(undone, 0) << "of " << states.size();
    EXPECT_GE(states.size(), 29u);  // the model covers every step
}

TEST_F(SaveTest, APartialJournalIsRemovedWhereTheFileMayBeWritten) {
    std::uint8_t bytes[kJournalSize];
    encode_journal(sample_record(), bytes);
    sample::write_file(journal, std::vector<std::uint8_t>(bytes, bytes + 500));
    LoadedArea loaded{};
    AreaFile file;
    ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::look), AreaStatus::ok);
    EXPECT_EQ(file.journal, JournalFound::torn);
    EXPECT_EQ(file.found_end.end, JournalEnd::kept);
    close_area_file(file);
    EXPECT_TRUE(journal_there());  // a look writes nothing
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    EXPECT_FALSE(journal_there());
    EXPECT_EQ(read_bytes(path), original);
}

TEST_F(SaveTest, AFileThatCannotBeWrittenShowsTheJournalsOldSettingsAndKeepsIt) {
    leave_interrupted_save(path);
    const std::vector<std::uint8_t> torn = read_bytes(path);
    ASSERT_NE(torn, original);
    static FileOps read_only;
    read_only = kPosixFileOps;
    // Behaves like a failed open: errno is set and -1 returned. Opening for reading still works,
    // which is how a file on a read-only mount acts.
    read_only.open_update = [](const char*) { return errno = EROFS, -1; };
    // From 8 to 507 after the marker, which is 507 - 8 = 499 bytes: the settings without marker
    // and version.
    const std::vector<std::uint8_t> old_settings(original.begin() + kAt + 8,
                                                 original.begin() + kAt + 507);
    const struct {
        const char* name;
        const FileOps* ops;
        LoadMode mode;
    } cases[] = {
        {"show of a read-only file", &read_only, LoadMode::show},
        {"a dialogue's load of a read-only file", &read_only, LoadMode::update},
        {"a look, which writes nothing", &kPosixFileOps, LoadMode::look},
    };
    for (const auto& c : cases) {
        file_ops = c.ops;
        AreaFile file;
        LoadedArea loaded{};
        ASSERT_EQ(open_for_load(path.c_str(), file, c.mode), AreaStatus::ok) << c.name;
        // Pending tells the caller that an interrupted save was found and not put back. The
        // settings from read_area are then the journal's old ones, while the file itself still has
        // the half-written bytes.
        EXPECT_EQ(file.journal, JournalFound::pending) << c.name;
        ASSERT_EQ(read_area(file, loaded), AreaStatus::ok) << c.name;
        EXPECT_EQ(bytes_of(loaded.settings), old_settings) << c.name;
        EXPECT_EQ(read_bytes(path), torn) << c.name;
        EXPECT_TRUE(journal_there()) << c.name;
        // The save of a file loaded read-only is refused.
        if (c.mode == LoadMode::update) {
            EXPECT_EQ(open_for_save(path.c_str(), file), AreaStatus::cannot_open) << c.name;
        }
        close_area_file(file);
    }
}

// A journal put back that cannot be removed is emptied, told, and the load
// goes on; a save is refused while it stands at its name.
TEST_F(SaveTest, AJournalThatCannotBeRemovedIsToldAndHoldsOffTheSaveTillItGoes) {
    leave_interrupted_save(path);
    static FileOps sticky;
    sticky = kPosixFileOps;
    sticky.unlink_journal = [](int, const char*) { return errno = EPERM, -1; };
    file_ops = &sticky;
    AreaFile file;
    ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok);
    EXPECT_EQ(file.journal, JournalFound::restored);
    EXPECT_EQ(file.found_end.end, JournalEnd::not_removed);
    EXPECT_EQ(file.found_end.error, EPERM);
    EXPECT_TRUE(file.found_end.emptied);
    EXPECT_EQ(read_bytes(path), original);
    EXPECT_TRUE(journal_there());
    EXPECT_TRUE(read_bytes(journal).empty());
    LoadedArea loaded{};
    ASSERT_EQ(read_area(file, loaded), AreaStatus::ok);
    ASSERT_EQ(open_for_save(path.c_str(), file), AreaStatus::ok);
    EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::journal_failed);
    EXPECT_EQ(file.error, EPERM);
    EXPECT_EQ(file.journal, JournalFound::torn);
    EXPECT_EQ(read_bytes(path), original);
    // Once it may go, the next load removes it.
    file_ops = &kPosixFileOps;
    ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok);
    EXPECT_EQ(file.journal, JournalFound::torn);
    EXPECT_EQ(file.found_end.end, JournalEnd::removed);
    close_area_file(file);
    EXPECT_FALSE(journal_there());
}

TEST_F(SaveTest, AnotherProgramsSaveInProgressIsAwaitedNotUndone) {
    // A save in progress elsewhere: its lock held and its journal there.
    leave_interrupted_save(path);
    ASSERT_TRUE(journal_there());
    // The child writes to this pipe once it has the lock. Without the wait for it the load could
    // come first and take the journal for one left by a dead run.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The bytes as the other program has them at the end. They differ from the original, so a load
    // that put the journal back would be seen.
    const std::vector<std::uint8_t> finished = read_bytes(path);
    const pid_t saver = fork();
    if (saver == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::usleep(500 * 1000);
        ::unlink((path + kJournalSuffix).c_str());  // done: the journal goes
        // Leaving the process frees the lock, and this comes after the journal's removal. In the
        // other order the waiting load could get the lock while the journal was still there and
        // undo the save.
        _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    AreaFile file;
    ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok);
    EXPECT_EQ(file.journal, JournalFound::none);
    close_area_file(file);
    EXPECT_EQ(read_bytes(path), finished);
    waitpid(saver, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SaveTest, AFileSizeLimitOnTheJournalWritesNothing) {
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    const int st = in_child([&] {
        // The limit is set in the child, so that the parent can still write its files. A write
        // past it fails with EFBIG and also raises SIGXFSZ, which ends a process by default.
        const struct rlimit limit = {500, 500};  // less than a journal
        setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        const AreaStatus s = save_area(path.c_str(), loaded, edited(loaded), &error);
        return s == AreaStatus::write_failed && error == EFBIG ? 0 : 1;
    });
    // An ordinary exit shows that SIGXFSZ did not end the save halfway and that the failure came
    // back to the caller as a status.
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(read_bytes(path), original);
    EXPECT_FALSE(journal_there());
}

TEST_F(SaveTest, AFullDiskLeavesNoJournalAndWritesNothing) {
    const std::string small = dir.file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    const std::string file_path = small + "/VV.EXE";
    ASSERT_TRUE(sample::write_file(file_path, original));
    AreaFile file;
    LoadedArea loaded{};
    // The file is loaded while there is still room, so that the full disk is first met by the
    // save.
    ASSERT_EQ(open_for_load(file_path.c_str(), file, LoadMode::update), AreaStatus::ok);
    ASSERT_EQ(read_area(file, loaded), AreaStatus::ok);
    // Every block taken by another file.
    const int fill = ::open((small + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::vector<char> block(4096, 'f');
    // Writes whole blocks until the file system refuses one, so the journal finds no block left.
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ::close(fill);
    ASSERT_EQ(open_for_save(file_path.c_str(), file), AreaStatus::ok);
    EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::write_failed);
    EXPECT_EQ(file.error, ENOSPC);
    EXPECT_EQ(read_bytes(file_path), original);
    // The attempt must leave nothing behind under the journal's name, neither a partial journal
    // nor an empty one.
    EXPECT_NE(::access((file_path + kJournalSuffix).c_str(), F_OK), 0);
    // An open file would keep the file system busy and make the unmount below fail.
    close_area_file(file);
    ASSERT_EQ(::umount(small.c_str()), 0);
}

// Times frozen at the load's, as on file systems that never update them.
struct stat g_frozen;
// Does a real fstat and then puts the saved times over the result, so the file seems never to have
// been modified or changed since g_frozen was taken.
int frozen_stat(int fd, struct stat* st) {
    const int r = ::fstat(fd, st);
    st->st_mtim = g_frozen.st_mtim;
    st->st_ctim = g_frozen.st_ctim;
    return r;
}

TEST_F(SaveTest, AnEditOutsideTheAreaIsCaughtWhenTimesStandStill) {
    ASSERT_EQ(::stat(path.c_str(), &g_frozen), 0);
    static FileOps frozen;
    frozen = kPosixFileOps;
    frozen.stat = frozen_stat;
    file_ops = &frozen;
    // One byte well before the area, one right before the marker at 6719, and one far behind the
    // area, which is skipped if the file is shorter than that.
    for (const std::size_t at : {std::size_t{100}, kAt - 1, std::size_t{19999}}) {
        if (at >= original.size()) continue;
        sample::write_file(path, original);
        AreaFile file;
        LoadedArea loaded{};
        ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::update), AreaStatus::ok);
        ASSERT_EQ(read_area(file, loaded), AreaStatus::ok);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "\xEE", 1, static_cast<off_t>(at)), 1);
        ::close(fd);
        const std::vector<std::uint8_t> edited_elsewhere = read_bytes(path);
        ASSERT_EQ(open_for_save(path.c_str(), file), AreaStatus::ok);
        // The edit leaves the size alone and the times are frozen, and the byte is outside the
        // area. Only a comparison of the rest of the file can notice it.
        EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::changed) << at;
        // The save must write nothing once it finds the file changed, or it would mix its settings
        // with someone else's edit.
        EXPECT_EQ(read_bytes(path), edited_elsewhere) << at;
    }
}

TEST_F(SaveTest, AnOverlaysFirstSaveOfALowerFileGoesThrough) {
    // Loaded for update (kept open to the save), and loaded read-only as the
    // dialogue loads it, the save's open then copying the file up.
    for (const LoadMode mode : {LoadMode::update, LoadMode::show}) {
        // Gives each round its own four directories, so the second one starts with an empty upper
        // layer and not with the copy the first one made.
        const std::string tag = std::to_string(static_cast<int>(mode));
        const std::string lower = dir.file("lower" + tag), upper = dir.file("upper" + tag),
                          work = dir.file("work" + tag), merged = dir.file("merged" + tag);
        for (const std::string& d : {lower, upper, work, merged})
            ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        ASSERT_TRUE(sample::write_file(lower + "/VV.EXE", original));
        const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
        if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
            GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
        const std::string file_path = merged + "/VV.EXE";
        AreaFile file;
        LoadedArea loaded{};
        const AreaStatus opened = open_for_load(file_path.c_str(), file, mode);
        // Checked with EXPECT, and the rest put under an if, so that a failed load still gets to
        // the unmount at the end.
        EXPECT_EQ(opened, AreaStatus::ok);
        if (opened == AreaStatus::ok) {
            EXPECT_EQ(read_area(file, loaded), AreaStatus::ok);
            EXPECT_EQ(open_for_save(file_path.c_str(), file), AreaStatus::ok);
            EXPECT_EQ(write_area(file, loaded, edited(loaded)), AreaStatus::ok) << tag;
            EXPECT_EQ(read_bytes(file_path), saved()) << tag;
            EXPECT_EQ(read_bytes(lower + "/VV.EXE"), original);  // the lower layer as it was
        }
        close_area_file(file);
        ASSERT_EQ(::umount(merged.c_str()), 0);
    }
}

// A process holding a read lease on the file, which it gives back
// `release_ms` after being asked to (never, when negative).
pid_t hold_lease(const std::string& path, int release_ms, int& ready_fd) {
    // The child answers through this pipe whether it got the lease. The caller has to read that
    // answer, close ready_fd and kill the child, which never ends by itself.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        static volatile sig_atomic_t asked = 0;
        struct sigaction on_break {};
        on_break.sa_handler = [](int) { asked = 1; };
        // The kernel sends SIGIO when someone else's open conflicts with the lease. The handler is
        // set before the lease is taken, because the default action would end the process.
        sigaction(SIGIO, &on_break, nullptr);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const char ok = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        while (!asked) ::pause();
        if (release_ms < 0)
            for (;;) ::pause();
        ::usleep(static_cast<useconds_t>(release_ms) * 1000);
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        // After giving the lease back the child stays until it is killed, so the caller handles
        // both kinds of holder in the same way.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    ready_fd = ready[0];
    return pid;
}

// The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s it is 1000 -
// 800 = 200 ms. The monotonic clock is not moved when the system time is set.
std::int64_t elapsed_ms(const struct timespec& since) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

TEST_F(SaveTest, ALeaseIsAwaitedThenTheFileIsInUse) {
    // The first holder gives the lease back after 300 ms, so the open only has to wait. The second
    // never does, so the open has to give up.
    for (const int release_ms : {300, -1}) {
        int ready = -1;
        const pid_t holder = hold_lease(path, release_ms, ready);
        ASSERT_GT(holder, 0);
        char ok = 'n';
        ASSERT_EQ(::read(ready, &ok, 1), 1);
        ::close(ready);
        if (ok != 'y') {
            ::kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            GTEST_SKIP() << "this file system gives no leases";
        }
        struct timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        AreaFile file;
        const AreaStatus s = open_for_load(path.c_str(), file, LoadMode::update);
        if (release_ms >= 0) {
            EXPECT_EQ(s, AreaStatus::ok);
            EXPECT_TRUE(file.writable);
            // The holder waits 300 ms from the moment it is asked. Half of that is enough to show
            // that the load waited, without resting on exact timing.
            EXPECT_GE(elapsed_ms(start), release_ms / 2);
        } else {
            EXPECT_EQ(s, AreaStatus::in_use);
            // in_use may come only after the full waiting time. An earlier answer would turn away
            // a file that was about to be free.
            EXPECT_GE(elapsed_ms(start), kLockWaitMs);
        }
        close_area_file(file);
        ::kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

TEST_F(SaveTest, ALoadRacingSavesSeesOneWholeStateOrTheOther) {
    LoadedArea loaded{};
    ASSERT_EQ(load_area(path.c_str(), loaded), AreaStatus::ok);
    const VariableArea first = loaded.settings;
    VariableArea second = edited(loaded);
    static std::vector<std::uint8_t> first_bytes, second_bytes;
    std::memset(second.printer_name, 'Q', sizeof second.printer_name - 1);
    first_bytes = bytes_of(first);
    second_bytes = bytes_of(second);
    // The loads begun, counted where the saver sees them: it waits for one
    // more before each of its saves, so that loads come between every two
    // saves and number at least the saves, however the two are scheduled.
    constexpr int kSaves = 200;
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    static std::atomic<int>* begun;
    begun = new (shared) std::atomic<int>(0);
    const pid_t saver = fork();
    if (saver == 0) {
        // Saves that alternate between the two, each written slowly, and
        // in place: a journal alone would give a load the old bytes.
        static FileOps slow;
        slow = kPosixFileOps;
        slow.open_journal = [](int dir, const char* name, JournalOpen how) {
            return how == JournalOpen::create ? (errno = EACCES, -1)
                                              : kPosixFileOps.open_journal(dir, name, how);
        };
        slow.write = [](int fd, const void* buf, std::size_t len) -> ssize_t {
            ::usleep(200);
            return ::write(fd, buf, std::min<std::size_t>(len, 16));
        };
        file_ops = &slow;
        for (int i = 0; i < kSaves; ++i) {
            while (begun->load() <= i) ::usleep(100);
            static LoadedArea now{};
            if (load_area(path.c_str(), now) != AreaStatus::ok) _exit(1);
            const bool is_first = bytes_of(now.settings) == first_bytes;
            save_area(path.c_str(), now, is_first ? second : first);
        }
        _exit(0);
    }
    // A load that fails ends the test; the saver, which would wait for the
    // next one, goes with it.
    struct Reaper {
        pid_t pid;
        int status = -1;
        ~Reaper() {
            if (status == -1) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            munmap(begun, sizeof *begun);
        }
    } reaper{saver};
    int mixed = 0, loads = 0;
    while (waitpid(saver, &reaper.status, WNOHANG) == 0) {
        ++loads;
        begun->fetch_add(1);
        LoadedArea seen{};
        AreaFile file;
        ASSERT_EQ(open_for_load(path.c_str(), file, LoadMode::look), AreaStatus::ok);
        ASSERT_EQ(read_area(file, seen), AreaStatus::ok);
        const std::vector<std::uint8_t> b = bytes_of(seen.settings);
        if (b != first_bytes && b != second_bytes) ++mixed;
    }
    EXPECT_TRUE(WIFEXITED(reaper.status) && WEXITSTATUS(reaper.status) == 0)
        << "the saver's load failed";
    EXPECT_GE(loads, kSaves);
    EXPECT_EQ(mixed, 0) << "of " << loads;
}

}  // namespace
}  // namespace vz
