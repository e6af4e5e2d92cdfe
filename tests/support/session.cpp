/*
 * Drives a program in an emulated terminal on a sample file built for the test, then checks what
 * it printed and what it changed in that file. The constructor writes the file before the terminal
 * starts the program, and keeps the original bytes for later comparison. Waiting is done by
 * polling: each pass feeds the emulator, then looks again at the collected output or the line
 * modes. The free functions judge exit statuses and terminal modes.
 */
#include "tests/support/session.hpp"

#include <sys/wait.h>
#include <termios.h>

#include <chrono>

namespace vz::test {

Session::Session(const sample::Options& opts, Launch launch) : offset_(opts.offset) {
    path_ = dir_.file("VV.EXE");
    original_ = sample::build(opts);
    sample::write_file(path_, original_);
    if (launch.program.empty()) launch.program = program_path();
    if (launch.cwd.empty()) launch.cwd = dir_.path();
    term_ = std::make_unique<PtyScreen>(launch);
}

bool Session::to_menu() {
    // Looks at the screen, where the later steps search all output since the start.
    if (!term_->wait_for(kFilePrompt)) return false;
    type_line("");
    if (!wait_output(kShellPrompt)) return false;
    type_line("");
    if (!wait_output(kHelpPrompt)) return false;
    type_line("");
    return wait_output(kMenuPrompt);
}

int Session::count_output(const std::string& text) const {
    int n = 0;
    const std::string& out = term_->output();
    // Stepping by one byte counts overlapping matches too: "aa" is found twice in "aaa".
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

int Session::bells() const {
    int n = 0;
    const std::string& out = term_->output();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\x1b]") == 0) {  // an OSC string ends in BEL or ST
            const std::size_t end = out.find_first_of("\a\x1b", i + 2);
            if (end == std::string::npos) break;
            // ST is two bytes, ESC and a backslash, so end + 1 skips both; a BEL that closes the
            // string is not counted as a bell.
            i = out[end] == '\a' ? end : end + 1;
        } else if (out[i] == '\a') {
            ++n;
        }
    }
    return n;
}

// n is a total since the program started, not a number of new occurrences.
bool Session::wait_output(const std::string& text, int n, int timeout_ms) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (count_output(text) < n) {
        if (steady_clock::now() > deadline) return false;
        // Takes in new output; without it the count could not grow.
        term_->settle(20);
    }
    return true;
}

std::vector<std::uint8_t> Session::settings() const {
    const std::vector<std::uint8_t> b = file_bytes();
    const std::size_t from = static_cast<std::size_t>(offset_) + 8;
    // With offset 100 the block is bytes 108 to 606, so the file needs at least 607.
    if (offset_ < 0 || b.size() < from + 499) return {};
    return std::vector<std::uint8_t>(b.begin() + static_cast<long>(from),
                                     b.begin() + static_cast<long>(from + 499));
}

std::vector<std::size_t> Session::changed_settings() const {
    std::vector<std::size_t> changed;
    const std::vector<std::uint8_t> now = file_bytes();
    // Positions count from the start of the settings: with offset 100, a change at byte 110 gives
    // 2. Bytes past the shorter length are not compared.
    for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i)
        if (now[i] != original_[i]) changed.push_back(i - static_cast<std::size_t>(offset_) - 8);
    return changed;
}

Cell Session::cell_at_text(const std::string& text, int index_in_text) const {
    for (int r = 0; r < term_->rows(); ++r) {
        const std::string row = term_->row(r);
        const std::size_t at = row.find(text);
        if (at != std::string::npos) return term_->cell(r, static_cast<int>(at) + index_in_text);
    }
    Cell none;
    none.text = "<not on screen>";
    return none;
}

int exit_code(int st) {
    // A timeout's -1 must be ruled out before the macros decode it; death by a signal also gives
    // -1.
    return (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
}

bool cooked(const PtyScreen& t) {
    unsigned lflag = 0, iflag = 0;
    return t.line_modes(lflag, iflag) && (lflag & ICANON) && (lflag & ECHO) && (lflag & ISIG) &&
           (iflag & ICRNL);
}

// Not the opposite of cooked: with ICANON off but ECHO on, neither holds.
bool raw(const PtyScreen& t) {
    unsigned lflag = 0, iflag = 0;
    return t.line_modes(lflag, iflag) && !(lflag & ICANON) && !(lflag & ECHO);
}

namespace {

bool wait_modes(PtyScreen& t, bool (*modes)(const PtyScreen&), int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (modes(t)) return true;
        t.settle(10);
    }
    // One last look, which is also the only one when timeout_ms is 0.
    return modes(t);
}

}  // namespace

bool wait_raw(PtyScreen& t, int timeout_ms) {
    return wait_modes(t, raw, timeout_ms);
}

bool wait_cooked(PtyScreen& t, int timeout_ms) {
    return wait_modes(t, cooked, timeout_ms);
}

Launch job_control_shell(const TempDir& dir) {
    Launch l = program_in(dir);
    l.program = "/bin/sh";
    l.args = {"-i"};
    l.env = {"VZ=" + std::string(program_path()), "PS1=$ ", "ENV="};
    return l;
}

}  // namespace vz::test
