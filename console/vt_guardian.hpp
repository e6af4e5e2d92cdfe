// The guardian of the console's keyboard mode: a small process started
// beside the run that gives the keyboard its mode back when the program
// dies with the key codes on, SIGKILL included, which no handler sees.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace vz::vt {

// How the guardian reads and sets the keyboard's mode; the console's ioctls
// in the program, a stand-in in tests.
struct ModeOps {
    int (*get_mode)(int fd);             // the mode, or -1
    bool (*set_mode)(int fd, int mode);  // true when it took
    // Gives the tty its line modes back and discards the codes still queued.
    void (*reset_line)(int fd, const termios& modes);
};

// The keyboard's ioctls (KDGKBMODE, KDSKBMODE), tcsetattr and tcflush.
extern const ModeOps kConsoleModeOps;

// Starts the guardian on fd: a child named vz-kbd-guard, in a process group
// of its own, holding fd and the read end of a pipe whose write end only the
// caller holds (close-on-exec), with every other descriptor closed and the
// job-control and ending signals ignored. It never reads fd. When the pipe
// ends (the caller has gone, however) with the keyboard in `raw_mode`, the
// caller died reading a key: it sets `mode` back, gives the tty the line
// modes it had at the start (line_modes) and drops the queued codes.
// Returns the write end, or -1 when no guardian could start; *pid gets its
// process id.
int start_guardian(int fd, int mode, int raw_mode, const termios& line_modes, const ModeOps& ops,
                   pid_t* pid);

}  // namespace vz::vt
