// Runs a program in a pseudo-terminal whose other end is a real terminal
// emulator (libvterm), so tests can type at it and look at the screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vz::test {

struct Cell {
    std::string text;  // UTF-8, "" for an empty cell
    int fg = -1;       // palette index, 0x1000000 | 0xRRGGBB, or -1 for the default colour
    int bg = -1;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

struct Launch {
    std::string program;
    std::vector<std::string> args;  // after the program's name
    std::string cwd;
    std::vector<std::string> env;  // NAME=value, added to a minimal environment
    std::string term = "xterm-256color";
    int rows = 25;
    int cols = 80;
    bool answer_queries = true;  // let the emulator answer the program's queries
    std::string stdin_path;      // standard input from this file instead of the terminal
    // Run the program as the one job of a job-control shell of the test's
    // own (the session leader on the terminal), driven by job(): unlike a
    // real shell it moves the terminal and sends the stops exactly when told.
    bool job_shell = false;
};

// What the test's own shell is told to do with its job, and what it says.
enum class JobCommand : char {
    stop = 'Z',        // SIGTSTP to the job; once it has stopped, the terminal back to the shell
    background = 'B',  // SIGCONT to the job, as bg does; the terminal stays the shell's
    foreground = 'F',  // the terminal to the job, then SIGCONT, as fg does
    wait = 'W',        // until the job stops or ends
    // Holds the job (by ptrace) at the entry of its next write to the
    // terminal, where it has asked for the foreground already; takes the
    // terminal then, lets the write go on, and says what became of the job.
    // Answered twice: once armed (running), and once the write was tried.
    take_at_write = 'T',
    // SIGSTOP to the job (kill -STOP, which no program sees); once it has
    // stopped, the terminal back to the shell, which keeps the modes it
    // finds (as busybox's shell does; bash sets its own).
    sigstop = 'P',
    // SIGKILL to the job; once it has ended, the terminal back to the
    // shell, which stays (the one command after which it does).
    sigkill = 'K',
    read_line = 'L',  // sent by shell_line, which reads its answer
};
enum class JobState : char {
    stopped = 'S',
    running = 'R',
    ended = 'X',
    lost = '?',
    untraceable = 'U',  // ptrace is not allowed here
};

// Runs a program with no terminal at all: a new session, standard input
// from `input`, standard output and error captured.
struct DetachedRun {
    int status = -1;  // wait status
    std::string output;
    long peak_rss_kb = 0;  // the program's peak resident memory
};
DetachedRun run_detached(const std::string& program, const std::string& cwd,
                         const std::string& input);

// Waits until process pid waits for a key with nothing left to read:
// blocked in poll on its two descriptors (the keyboard and the signals'
// pipe), twice in a row 20 ms apart, so that keys sent before have reached
// it. False after timeout_ms.
bool wait_key_wait(pid_t pid, int timeout_ms = 10000);

// Waits until process pid reads a line of standard input itself (blocked
// in read(2) on descriptor 0, as where the terminal's own line input reads
// the answers), twice in a row 20 ms apart. False after timeout_ms.
bool wait_line_read(pid_t pid, int timeout_ms = 10000);

// Waits until process pid sleeps (blocked in nanosleep or clock_nanosleep,
// as between two tries of a lock another program holds). False after
// timeout_ms.
bool wait_sleeping(pid_t pid, int timeout_ms = 10000);

class PtyScreen {
  public:
    explicit PtyScreen(const Launch& launch);
    ~PtyScreen();
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    // Types bytes at the terminal, as a user's keystrokes.
    void send(std::string_view bytes);

    // Feeds the emulator until the screen shows text (or timeout_ms passes).
    // Where the emulator answered the program's start-up colour question,
    // also until the program has taken the answer in and painted the screen
    // again in the exact palette (or ended), so that what is read then is
    // the settled screen, not the first frame drawn before the answer.
    bool wait_for(std::string_view text, int timeout_ms = 10000);
    // Feeds the emulator until the output has been quiet for quiet_ms.
    void settle(int quiet_ms = 150);
    // Waits for the program to end; its wait status, or -1 on timeout.
    int wait_exit(int timeout_ms = 10000);

    std::string row(int r) const;  // the text of line r (0-based), right-trimmed
    std::string screen() const;    // all lines, joined with '\n'
    Cell cell(int r, int c) const;
    int rows() const { return rows_; }
    int cursor_row() const;
    int cursor_col() const;
    // The bytes the program has written, as they came.
    const std::string& output() const { return output_; }

    void hang_up();  // closes the terminal's side
    // Gives the terminal a new size, as a user resizing the window does: the
    // emulator's screen changes (this emulator keeps its rows, as xterm
    // does) and the program gets SIGWINCH. A storm resizes without first
    // taking in what the program wrote, as a window dragged fast does.
    void resize(int rows, int cols, bool settle_first = true);
    // The terminal's line modes (ICANON, ECHO, ...) as the program left them.
    bool line_modes(unsigned& lflag, unsigned& iflag) const;
    pid_t pid() const { return pid_; }
    // The terminal's foreground process group.
    pid_t foreground_group() const;

    // With Launch::job_shell: tells the shell what to do with the job,
    // taking in what the program writes meanwhile, and returns the job's
    // state once done (lost after timeout_ms).
    JobState job(JobCommand command, int timeout_ms = 10000);
    // The shell's next answer, for a command answered twice.
    JobState job_reply(int timeout_ms = 10000);
    // With Launch::job_shell, once the shell has the terminal: the next line
    // it reads there, in the modes the terminal is in, as it comes (up to
    // and with its CR or LF, or all that came within timeout_ms).
    std::string shell_line(int timeout_ms = 5000);

    // Ctrl+letter as this terminal sends it in the keyboard modes the
    // program's output has set: kitty's keyboard protocol (CSI code;5u)
    // while a push is on, xterm's modifyOtherKeys at level 2 (CSI
    // 27;5;code~), else the control byte. So a mode left on shows in what a
    // shell reads next.
    std::string ctrl_key(char letter) const;
    // Text pasted: in the brackets of a bracketed paste while that is on.
    std::string paste(std::string_view text) const;
    // The job's process, -1 when there is none.
    pid_t job_pid() const { return job_pid_; }
    // Waits, without taking in anything the program writes, until the job is
    // blocked writing to the terminal: in write(), or waiting in ppoll for
    // the one descriptor it writes to. False after timeout_ms.
    bool wait_job_blocked_in_write(int timeout_ms = 10000) const;

  private:
    bool pump(int timeout_ms);
    bool colours_settled(bool give_up);
    bool ended() const;

    int master_ = -1;
    pid_t pid_ = -1;
    pid_t job_pid_ = -1;
    int to_shell_ = -1, from_shell_ = -1;  // the job shell's command and reply pipes
    int status_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    bool answer_queries_;
    std::string output_;
    std::size_t colour_asked_from_ = 0;  // where the next colour question is looked for
};

}  // namespace vz::test
