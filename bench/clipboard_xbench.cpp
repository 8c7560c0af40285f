// Cost of one clipboard read, as the capture thread pays it every 400 ms:
// while another client (xclip) owns a 1 KiB or a 1 MiB text, and while we own
// it ourselves. Then the CPU share of an idle capture-style poll loop. Needs
// an X display: bench/clipboard.sh runs it inside a private Xvfb.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/process.h"
#include "verrantel/platform/clipboard.h"

namespace verrantel::platform::clipboard {
namespace {

using namespace std::chrono_literals;

std::string text_of(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "The quick brown fox jumps over the lazy dog. ";
    }
    text.resize(size);
    return text;
}

// xclip owning the text until the object goes.
struct OtherOwner {
    explicit OtherOwner(const std::string& text)
        : input(text), xclip({"xclip", "-selection", "clipboard", "-i", "-quiet"}, input.path()) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            auto read = read_text();
            if (read && *read == text) {
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::abort();  // xclip never took the clipboard
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    test::TempFile input;
    test::Process xclip;
};

void check(const Expected<std::string, ReadError>& read, std::size_t size,
           benchmark::State& state) {
    if (!read || read->size() != size) {
        state.SkipWithError("the read did not give the owner's text");
    }
}

void BM_ReadTextOwnedByAnotherClient(benchmark::State& state) {
    const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
    OtherOwner owner(text);
    for (auto _ : state) {
        auto read = read_text();
        check(read, text.size(), state);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTextOwnedByAnotherClient)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReadTextWeOwn(benchmark::State& state) {
    const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
    if (!write_text(text)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        auto read = read_text();
        check(read, text.size(), state);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadTextWeOwn)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The process's time on a CPU: the scheduler's exact figure summed over its
// threads (getrusage counts in scheduler ticks, too coarse for an idle loop).
double process_cpu_seconds() {
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long on_cpu_ns = 0;
        if (in >> on_cpu_ns) {
            total += static_cast<double>(on_cpu_ns) / 1e9;
        }
    }
    return total;
}

// The capture thread's pattern for 10 s: a read, then 400 ms of sleep. The
// counter cpu_percent is the process's CPU time over the wall time, in
// percent of one core (threads that ended meanwhile are not counted; the
// clipboard's threads live on).
// Arg 0: the same loop without the read, the baseline of waking up every
// 400 ms on this machine.
void BM_IdlePollLoop400ms(benchmark::State& state) {
    const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
    std::optional<OtherOwner> owner;
    if (!text.empty()) {
        owner.emplace(text);
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        for (int poll = 0; poll < 25; ++poll) {
            if (owner) {
                auto read = read_text();
                check(read, text.size(), state);
            }
            std::this_thread::sleep_for(400ms);
        }
        cpu += process_cpu_seconds() - cpu_start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdlePollLoop400ms)
    ->Arg(0)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace verrantel::platform::clipboard
