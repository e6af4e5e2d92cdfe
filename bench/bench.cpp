// Benchmarks: what loading and saving cost for a small and a huge file, how
// many bytes the attribute chart sends to the terminal, the bytes sent for
// each editing key, the time to the first prompt through a pseudo-terminal
// whose every byte is delayed, a whole scripted run against the least
// program that does the same file work, and peak memory.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZ_BENCHMARKS=ON
//   cmake --build build/bench && build/bench/bench/vz_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "area/area_file.hpp"
#include "console/terminfo/rendition.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/pty_screen.hpp"
#include "tests/support/session.hpp"

namespace {

using namespace vz;

test::TempDir* g_dir;

std::string make_file(const char* name, std::size_t length, bool sparse) {
    const std::string path = g_dir->file(name);
    sample::Options opts = sample::default_options();
    if (!sparse) {
        opts.length = length;
        sample::write_file(path, sample::build(opts));
        return path;
    }
    sample::write_file(path, sample::build(opts));  // the first 12 KB, then a hole
    if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) std::perror("truncate");
    return path;
}

void BM_LoadAndSave(benchmark::State& state, bool sparse, std::size_t length) {
    const std::string path = make_file(sparse ? "huge.exe" : "small.exe", length, sparse);
    static LoadedArea loaded;
    for (auto _ : state) {
        if (load_area(path.c_str(), loaded) != AreaStatus::ok ||
            save_area(path.c_str(), loaded, loaded.settings) != AreaStatus::ok)
            state.SkipWithError("load or save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(length);
}
BENCHMARK_CAPTURE(BM_LoadAndSave, file_20KB, false, 20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadAndSave, sparse_1GB, true, std::size_t{1} << 30)
    ->Unit(benchmark::kMicrosecond);

void BM_LoadOnly(benchmark::State& state, bool sparse, std::size_t length) {
    const std::string path = make_file(sparse ? "huge2.exe" : "small2.exe", length, sparse);
    static LoadedArea loaded;
    for (auto _ : state)
        if (load_area(path.c_str(), loaded) != AreaStatus::ok) state.SkipWithError("load failed");
}
BENCHMARK_CAPTURE(BM_LoadOnly, file_20KB, false, 20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadOnly, sparse_1GB, true, std::size_t{1} << 30)
    ->Unit(benchmark::kMicrosecond);

// The rendition bytes the real program sends for the chart on a 256-colour
// terminal (xterm-256color, answering no queries), against the least that
// its 129 attribute changes need: one SGR per change that names only what
// changes, foreground ("ESC[38;5;Nm"), background, or both in one sequence,
// from the normal attribute before the chart to the normal one after it.
std::size_t least_sgr_bytes() {
    auto fg = [](int a) { return std::to_string(kPcTo256[a & 15]); };
    auto bg = [](int a) { return std::to_string(kPcTo256[(a >> 4) & 7]); };
    std::size_t least = 0;
    int prev = 7;
    for (int a = 0; a <= 128; ++a) {
        const int next = a == 128 ? 7 : a;
        std::string params;
        if (fg(prev) != fg(next)) params = "38;5;" + fg(next);
        if (bg(prev) != bg(next)) {
            if (!params.empty()) params += ';';
            params += "48;5;";
            params += bg(next);
        }
        if (!params.empty()) least += 3 + params.size();  // ESC [ ... m
        prev = next;
    }
    return least;
}

void BM_ChartBytes(benchmark::State& state) {
    std::size_t total = 0, sgr = 0;
    for (auto _ : state) {
        test::Launch l;
        l.answer_queries = false;
        test::Session s(sample::default_options(), l);
        s.to_menu();
        s.type_line("1");
        s.wait_output("New attribute for Help Screen: ");
        const std::string& out = s.term().output();
        const std::size_t from = out.find("[0..127]") + 8;
        const std::size_t to = out.find("Select Attributes");
        total = to - from;
        sgr = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (out[i] != '\x1b') continue;
            std::size_t j = i + 2;
            while (j < to && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
            sgr += j + 1 - i;
            i = j;
        }
    }
    const double least = static_cast<double>(least_sgr_bytes());
    state.counters["span_bytes"] = static_cast<double>(total);
    state.counters["sgr_bytes"] = static_cast<double>(sgr);
    state.counters["least_sgr"] = least;
    state.counters["sgr_ratio"] = static_cast<double>(sgr) / least;
}
BENCHMARK(BM_ChartBytes)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bytes the program sends in answer to keys typed at a settled prompt.
std::size_t bytes_for(test::Session& s, const char* keys) {
    const std::size_t before = s.term().output().size();
    s.term().send(keys);
    s.term().settle(100);
    return s.term().output().size() - before;
}

// The bytes the program sends for each editing key at the file prompt, with
// a 40-character answer that wraps at the 80th column and the cursor at its
// end: a move sends a cursor move, an edit the cells it changes.
void BM_EditingKeyBytes(benchmark::State& state) {
    const struct {
        const char* name;
        const char* keys;
    } keys[] = {
        {"left", "\x1b[D"},
        {"home", "\x1b[H"},
        {"right", "\x1b[C"},
        {"end", "\x1b[F"},
        {"type_at_end", "x"},
        {"backspace_at_end", "\x7f"},
        {"home_then_type", "\x1b[Hx"},
    };
    std::vector<std::size_t> bytes(std::size(keys));
    for (auto _ : state) {
        test::Session s;
        s.term().wait_for(test::kFilePrompt);
        s.term().send(std::string(40, 'A'));
        s.term().settle(200);
        for (std::size_t i = 0; i < std::size(keys); ++i) bytes[i] = bytes_for(s, keys[i].keys);
    }
    for (std::size_t i = 0; i < std::size(keys); ++i)
        state.counters[keys[i].name] = static_cast<double>(bytes[i]);
}
BENCHMARK(BM_EditingKeyBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bytes the program sends for each edit in the middle of a 60-character
// answer at the file prompt, which wraps at the 80th column, with 38
// characters after the cursor: Backspace, Delete, a character typed, Ctrl+W
// and Ctrl+K, each from the same answer and place.
void BM_MidAnswerEditBytes(benchmark::State& state) {
    const struct {
        const char* name;
        const char* keys;
    } keys[] = {
        {"mid_backspace", "\x7f"}, {"mid_delete", "\x1b[3~"}, {"mid_type", "x"},
        {"mid_ctrl_w", "\x17"},    {"mid_ctrl_k", "\x0b"},
    };
    std::string answer;
    for (int i = 0; i < 60; ++i) answer += static_cast<char>(i % 10 == 9 ? ' ' : 'a' + i % 26);
    std::vector<std::size_t> bytes(std::size(keys));
    for (auto _ : state) {
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            test::Session s;
            s.term().wait_for(test::kFilePrompt);
            s.term().send(answer);
            for (int k = 0; k < 38; ++k) s.term().send("\x1b[D");
            s.term().settle(200);
            bytes[i] = bytes_for(s, keys[i].keys);
        }
    }
    for (std::size_t i = 0; i < std::size(keys); ++i)
        state.counters[keys[i].name] = static_cast<double>(bytes[i]);
}
BENCHMARK(BM_MidAnswerEditBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

long now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Bytes on their way over the link, and when they arrive.
struct Delayed {
    long at_us;
    std::string bytes;
};

void emulator_answer(const char* s, std::size_t len, void* user) {
    auto* q = static_cast<std::pair<std::deque<Delayed>*, long>*>(user);
    q->first->push_back({now_us() + q->second, std::string(s, len)});
}

// A terminal at the far end of a slow link: every byte the program writes
// reaches the emulator delay_ms later, and every answer of the emulator
// reaches the program delay_ms after that. Returns the milliseconds from
// the start until the emulator has been sent the first prompt.
double first_prompt_ms(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int delay_ms) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    std::deque<Delayed> to_terminal, to_program;
    std::pair<std::deque<Delayed>*, long> answers{&to_program, delay_ms * 1000L};
    vterm_output_set_callback(vt, emulator_answer, &answers);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const long start = now_us();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir(g_dir->path().c_str()) != 0) _exit(126);
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("LANG", "C.UTF-8", 1);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string delivered;
    double ms = -1;
    while (now_us() - start < 5000000L && ms < 0) {
        long wait_us = 10000;
        for (const auto* q : {&to_terminal, &to_program})
            if (!q->empty()) wait_us = std::min(wait_us, std::max(0L, q->front().at_us - now_us()));
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait_us / 1000)) > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) to_terminal.push_back({now_us() + delay_ms * 1000L, std::string(buf, n)});
        }
        while (!to_terminal.empty() && to_terminal.front().at_us <= now_us()) {
            const std::string& b = to_terminal.front().bytes;
            vterm_input_write(vt, b.data(), b.size());
            delivered += b;
            to_terminal.pop_front();
            if (delivered.find(test::kFilePrompt) != std::string::npos)
                ms = static_cast<double>(now_us() - start) / 1000.0;
        }
        while (!to_program.empty() && to_program.front().at_us <= now_us()) {
            if (write(master, to_program.front().bytes.data(), to_program.front().bytes.size()) < 0)
                break;
            to_program.pop_front();
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    vterm_free(vt);
    return ms;
}

// The time to the first prompt over a link that delays each byte, for the
// program and for the least that draws the same: a clear and the prompt.
void BM_FirstPrompt(benchmark::State& state) {
    make_file("VV.EXE", 20000, false);
    const int delay = static_cast<int>(state.range(0));
    const std::string tput =
        std::string("tput clear; printf '") + test::kFilePrompt + " '; sleep 5";
    double program = 0, promised = 0, least = 0;
    for (auto _ : state) {
        program = first_prompt_ms({test::program_path()}, {"TERM=xterm-256color"}, delay);
        promised = first_prompt_ms({test::program_path()},
                                   {"TERM=xterm-256color", "COLORTERM=truecolor"}, delay);
        least = first_prompt_ms({"/bin/sh", "-c", tput}, {"TERM=xterm-256color"}, delay);
    }
    state.counters["asked_colours_ms"] = program;
    state.counters["told_colours_ms"] = promised;
    state.counters["tput_ms"] = least;
}
BENCHMARK(BM_FirstPrompt)->Arg(0)->Arg(50)->Arg(150)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole run without a terminal: Enter, Enter, Enter, S.
void BM_ScriptedRun(benchmark::State& state) {
    make_file("VV.EXE", 20000, false);
    long peak = 0;
    for (auto _ : state)
        peak = std::max(
            peak, test::run_detached(test::program_path(), g_dir->path(), "\n\n\nS\n").peak_rss_kb);
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}
BENCHMARK(BM_ScriptedRun)->Unit(benchmark::kMillisecond);

void BM_MinimalCProgram(benchmark::State& state) {
    make_file("VV.EXE", 20000, false);
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, test::run_detached(VZ_MINIMAL, g_dir->path(), "").peak_rss_kb);
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}
BENCHMARK(BM_MinimalCProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setsid();  // no terminal: the configurator's own messages go to standard output,
    const int results = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // which is silenced; the results go to the saved descriptor
    test::TempDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    std::ostringstream stream;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&stream);
    reporter.SetErrorStream(&stream);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string text = stream.str();
    if (write(results, text.data(), text.size()) < 0) return 1;
    return 0;
}
