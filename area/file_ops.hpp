// The file operations the variable area uses, behind one table so that tests
// can make each of them fail in turn, or hold one up.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vz {

// How a journal is opened: never through a symbolic link.
enum class JournalOpen : std::uint8_t {
    create,  // made new, write only, mode 0600; never an existing file
    read,
    update,  // read and write, so that it can be emptied before its name goes
};

struct FileOps {
    int (*open_read)(const char* path);    // without blocking (a FIFO must not hang)
    int (*open_update)(const char* path);  // existing file, no create, no truncate; no blocking
    int (*open_dir)(const char* path);     // a directory, to keep the journal in and to flush
    int (*open_journal)(int dir, const char* name, JournalOpen how);
    int (*unlink_journal)(int dir, const char* name);
    int (*truncate)(int fd);  // to no bytes
    int (*stat)(int fd, struct stat* st);
    int (*stat_name)(const char* path, struct stat* st);  // what the name now refers to
    // A name in dir (AT_FDCWD: a path) itself, a symbolic link not followed.
    int (*stat_at)(int dir, const char* name, struct stat* st);
    int (*stat_fs)(int fd, struct statfs* st);  // the file system a file is on
    int (*lock)(int fd, int how);  // one try at flock(how), without blocking; held to the close
    ssize_t (*read)(int fd, void* buf, std::size_t len);
    off_t (*seek)(int fd, off_t offset);
    ssize_t (*write)(int fd, const void* buf, std::size_t len);
    int (*sync)(int fd, bool data_only);  // fdatasync when data_only, else fsync
    int (*close)(int fd);
};

extern const FileOps kPosixFileOps;

// The operations in use; tests replace them.
extern const FileOps* file_ops;

}  // namespace vz
