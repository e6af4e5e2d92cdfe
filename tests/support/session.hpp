// One run of the program on a sample file, in a pseudo-terminal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture.hpp"
#include "tests/support/pty_screen.hpp"

namespace vz::test {

inline constexpr char kMenuPrompt[] = "-------------------------   -->";
inline constexpr char kFilePrompt[] = "Enter program name to config, <CR> for VV.EXE :";
inline constexpr char kShellPrompt[] = "Enter name of program to execute from shell";
inline constexpr char kHelpPrompt[] = "Enter name of help file to install";

class Session {
  public:
    explicit Session(const sample::Options& opts = sample::default_options(), Launch launch = {});

    PtyScreen& term() { return *term_; }
    // Types a line and presses Enter.
    void type_line(const std::string& line) { term_->send(line + "\r"); }
    // Enter at the file prompt and both name prompts; waits for the menu.
    bool to_menu();
    // Waits for the n-th appearance (1-based) of text in the output.
    bool wait_output(const std::string& text, int n = 1, int timeout_ms = 10000);
    int count_output(const std::string& text) const;
    // Bells rung: BEL bytes, not counting those that end an OSC string.
    int bells() const;

    std::vector<std::uint8_t> file_bytes() const { return read_bytes(path_); }
    const std::vector<std::uint8_t>& original() const { return original_; }
    // The 499 settings bytes as the file holds them now.
    std::vector<std::uint8_t> settings() const;
    // Offsets (within the settings bytes) where the file now differs.
    std::vector<std::size_t> changed_settings() const;
    const std::string& path() const { return path_; }
    const TempDir& dir() const { return dir_; }
    long offset() const { return offset_; }

    // The cell where text first appears on the screen, or nullopt-like row -1.
    Cell cell_at_text(const std::string& text, int index_in_text = 0) const;

  private:
    TempDir dir_;
    std::string path_;
    long offset_;
    std::vector<std::uint8_t> original_;
    std::unique_ptr<PtyScreen> term_;
};

// The terminal's line modes as the program left them: the shell's own
// (canonical, echo, signals, CR to NL), or raw (neither canonical nor echo).
bool cooked(const PtyScreen& t);
bool raw(const PtyScreen& t);
// Waits until the program has the terminal in raw mode: at a line prompt,
// the program's editor reads the keys, and the terminal echoes none of them
// itself (keys typed before are held for it, but Ctrl+Z would throw them
// away). False after timeout_ms.
bool wait_raw(PtyScreen& t, int timeout_ms = 10000);
// Waits until the terminal is in the shell's line modes again, as given back
// by another process (the guardian) a moment after what it writes.
bool wait_cooked(PtyScreen& t, int timeout_ms = 10000);

// A job-control shell (sh -i, prompt "$ ") in dir, with the program's path
// in $VZ.
Launch job_control_shell(const TempDir& dir);

// Exit status of a wait status, -1 when the program did not exit normally.
int exit_code(int wait_status);

}  // namespace vz::test
