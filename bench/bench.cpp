// Benchmarks: what loading and saving cost for a small and a huge file, how
// many bytes the attribute chart sends to the terminal, a whole scripted run
// against the least program that does the same file work, and peak memory.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZ_BENCHMARKS=ON
//   cmake --build build/bench && build/bench/bench/vz_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "area/area_file.hpp"
#include "console/attr_sgr.hpp"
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
