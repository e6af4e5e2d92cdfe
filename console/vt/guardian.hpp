// The terminal's guardian: a small program of its own (vz-vt-guardian),
// started by the run and beside it, that gives the terminal back what the
// run changed when the run dies (SIGKILL included, which no handler sees) or
// is stopped by a signal it cannot catch (SIGSTOP). On the Linux console it
// runs from the start and gives back the keyboard's mode, the tty's line
// modes, the console's output mode and the rendition; on another terminal it
// is started at the first wait for a key, and gives back the terminal's own
// keyboard modes (kitty's keyboard protocol, xterm's modifyOtherKeys,
// bracketed paste), the line modes, the looks and the rendition. Its
// executable, command line and name are its own, so no kill of "vadeziro" by
// name reaches it, and it sits in a process group of its own, so no kill of
// the run's group does. It acts only for the process that started it (its
// parent, on the terminal that is that process's controlling terminal) and
// only on what that process tells it it holds, each mode checked against
// the terminal first where the terminal can tell it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace vz::vt {

// The bytes that give the console its own (non-UTF-8) output mode back,
// ESC % @, from the run or from the guardian.
inline constexpr char kOwnOutput[] = "\x1b%@";

// The guardian's executable, and the name it runs under (argv[0]).
inline constexpr char kGuardianName[] = "vz-vt-guardian";

// What the run holds of the terminal at one moment.
inline constexpr std::uint8_t kHeldKeyCodes = 1;   // the console's keyboard in the run's raw mode
inline constexpr std::uint8_t kHeldLineModes = 2;  // the tty in the run's line modes
inline constexpr std::uint8_t kHeldOutput = 4;     // the console's output switched to UTF-8
inline constexpr std::uint8_t kHeldKeyModes = 8;   // the terminal's keyboard modes: `back` ends them
inline constexpr std::uint8_t kHeldLooks = 16;     // a rendition or looks set: `back` ends them

inline constexpr std::uint32_t kGuardMagic = 0x565A4732;  // "VZG2"
enum GuardKind : std::uint8_t { kGuardStart = 1, kGuardState = 2, kGuardSync = 3 };
// Its answer to a sync: whether it gave anything back since the last one.
enum GuardAnswer : char { kGuardKept = 1, kGuardGaveBack = 2 };

inline constexpr std::size_t kGuardBackSize = 192;

// One message from the run to its guardian, on a socket only the two hold.
// The first is kGuardStart, with what to give back; then kGuardState each
// time what the run holds changes, and kGuardSync at a continue, which the
// guardian answers once whatever it gave back at the stop is given back.
struct GuardMessage {
    std::uint32_t magic = kGuardMagic;
    std::uint8_t kind = kGuardState;
    std::uint8_t held = 0;
    std::uint8_t linux_console = 0;  // (start) the Linux console's: key codes, output mode
    std::uint8_t back_len = 0;
    std::int32_t own_mode = 0;  // the keyboard's own mode (start)
    std::int32_t raw_mode = 0;  // the mode the run sets for key codes (start)
    termios saved{};            // the tty's line modes as found (start)
    termios raw{};              // the line modes the run set, with kHeldLineModes
    // The bytes that end the terminal's keyboard modes, the looks and the
    // rendition the run set (as the run's own signal path sends them),
    // written at a give-back while held has kHeldKeyModes or kHeldLooks.
    char back[kGuardBackSize] = {};
};

// How the guardian reads and sets the console: its ioctls in the program, a
// stand-in in tests.
struct ConsoleOps {
    // Whether fd is the terminal the program runs on (its controlling tty),
    // and a Linux console where linux_console.
    bool (*is_programs_console)(int fd, pid_t program, bool linux_console);
    int (*get_mode)(int fd);  // the keyboard's mode, or -1
    // Sets it and drops the codes still queued in the old mode; true when it took.
    bool (*set_mode)(int fd, int mode);
    bool (*get_line)(int fd, termios& modes);
    void (*set_line)(int fd, const termios& modes);
    void (*output_back)(int fd);  // the console's own (non-UTF-8) output mode
    void (*write_bytes)(int fd, const char* bytes, std::size_t n);
};

// The console's ioctls (KDGKBMODE, KDSKBMODE, TIOCGDEV), tcgetattr,
// tcsetattr, tcflush, ESC % @ and write.
extern const ConsoleOps kConsoleOps;

// The guardian's body: argv is its name, the console's descriptor, the
// socket's descriptor and the program's process id. Returns the exit status.
int guardian_main(int argc, char** argv, const ConsoleOps& ops);

// The guardian beside this executable: in the same folder (a build tree) or
// in ../libexec/vadeziro (installed). Only a file owned by the owner of this
// executable or by root, and writable by no one else. False when none is.
bool find_guardian(char* path, std::size_t size);

// Starts the guardian at path on fd, in a process group of its own, its
// standard descriptors /dev/null, every signal held until it has set its
// own. Sends it `start`. Returns the run's end of the socket (close-on-exec),
// or -1 when no guardian could start; *pid gets its process id.
int start_guardian(const char* path, int fd, const GuardMessage& start, pid_t* pid);

// Async-signal-safe: tells the guardian what the run holds now (state's
// held, raw and back). False when it is gone.
bool tell_guardian(int sock, const GuardMessage& state);

// At a continue: tells it what the run takes again, and waits (at most
// timeout_ms) until it has given back all it meant to give back for the
// stop. Its answer (kGuardKept, kGuardGaveBack), or 0 when none came.
int sync_guardian(int sock, const GuardMessage& state, int timeout_ms);

}  // namespace vz::vt
