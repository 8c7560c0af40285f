// Throughput and scaling of classify_text and is_sensitive on texts built to
// be worst cases for their patterns, at 1 MiB and at 16 MiB.
//
// Captured text has no length limit and is checked on the capture thread, so
// each input must run in linear time: after the usual table, a summary gives
// MiB/s at both sizes and the ratio of the 16 MiB time to the 1 MiB time
// (16 for exactly linear work; the target is at most 20, at 50 MiB/s or more),
// each from the fastest of five repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "classify.h"
#include "sensitive.h"

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// Repeats `unit` up to `size` bytes (cut at a unit boundary) and appends `tail`.
std::string repeat(const std::string& unit, std::size_t size, const std::string& tail = "") {
    std::string text;
    text.reserve(size + unit.size() + tail.size());
    while (text.size() + unit.size() + tail.size() <= size) {
        text += unit;
    }
    text += tail;
    return text;
}

struct Input {
    const char* name;
    std::function<std::string(std::size_t)> build;
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        // A link without white space until a blank just before the end.
        {"link_run", [](std::size_t n) { return "https://" + repeat("x", n - 10) + " x"; }},
        // An e-mail address whose last character is not allowed.
        {"email_run",
         [](std::size_t n) {
             const std::string part = repeat("a", n / 3);
             return part + "@" + part + "." + part + "!";
         }},
        // Digits that fail the number, phone and e-mail tests at the last
        // character; also one long mixed word for the filter.
        {"digit_run", [](std::size_t n) { return repeat("1", n - 1, "x"); }},
        // Phone-number characters with one bad last character.
        {"phone_run", [](std::size_t n) { return repeat("+1 (555) 123-4567\n", n - 1, "x"); }},
        // Hex digits that fail the colour rule only at the end.
        {"hex_run", [](std::size_t n) { return "#" + repeat("a", n - 2, "g"); }},
        // Dotted labels that fail the domain test only at the last label.
        {"label_chain", [](std::size_t n) { return repeat("abc-def.", n - 2, "x1"); }},
        // Many lines, each with one dollar sign.
        {"dollar_lines",
         [](std::size_t n) { return repeat("the price is $12 for the lot, all in\n", n); }},
        // Many private-key headers whose key-type run never ends in the
        // label words and five hyphens.
        {"begin_runs",
         [](std::size_t n) {
             return repeat("-----BEGIN " + repeat("RSA PRIVATE KEY ", 1024) + "----\n", n);
         }},
        // Each token form one character short of its run.
        {"token_runs",
         [](std::size_t n) {
             return repeat(
                 " sk-123456789! ghp_1234567890123456789! xoxb-123456789! AKIA12345678901!"
                 " AIza1234567890123456789! \\fraction ",
                 n);
         }},
        // Ordinary prose.
        {"prose",
         [](std::size_t n) {
             return repeat(
                 "The committee met on Tuesday to review the draft; most members agreed that "
                 "the proposal needed more work, although several of them (notably the chair) "
                 "argued it was ready. A second meeting is planned for next month.\n",
                 n);
         }},
        // Prose with ill-formed UTF-8, which is read through a repaired copy.
        {"ill_formed_prose",
         [](std::size_t n) { return repeat("na\xEFve caf\xE9 r\xE9sum\xE9 and more words ", n); }},
    };
    return all;
}

struct Function {
    const char* name;
    std::function<bool(std::string_view)> call;
};

const Function FUNCTIONS[] = {
    {"classify_text", [](std::string_view t) { return !verrantel::classify_text(t).empty(); }},
    {"is_sensitive", [](std::string_view t) { return verrantel::is_sensitive(t); }},
};

const std::size_t SIZES[] = {1 * MIB, 16 * MIB};

struct Key {
    std::string function;
    std::string input;
    std::size_t size;
};

std::map<std::string, Key>& registered() {
    static std::map<std::string, Key> names;
    return names;
}

// The input of the running benchmark, built once per input and size.
const std::string& cached_input(const Input& input, std::size_t size) {
    static std::pair<std::string, std::string> cache;  // (key, text)
    const std::string key = std::string(input.name) + "/" + std::to_string(size);
    if (cache.first != key) {
        cache = {key, input.build(size)};
    }
    return cache.second;
}

void register_all() {
    for (const Input& input : inputs()) {
        for (const std::size_t size : SIZES) {
            for (const Function& function : FUNCTIONS) {
                const std::string name = std::string(function.name) + "/" + input.name + "/" +
                                         std::to_string(size / MIB) + "MiB";
                registered()[name] = {function.name, input.name, size};
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [&input, &function, size](benchmark::State& state) {
                        const std::string& text = cached_input(input, size);
                        function.call(text);  // compiles the patterns outside the timing
                        for (auto _ : state) {
                            benchmark::DoNotOptimize(function.call(text));
                        }
                        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                                static_cast<int64_t>(text.size()));
                    })
                    ->Unit(benchmark::kMillisecond)
                    // Other work on the machine can only add time, so the
                    // fastest of a few repetitions is the figure to compare.
                    ->MinTime(0.2)
                    ->Repetitions(5)
                    ->ComputeStatistics("min",
                                        [](const std::vector<double>& times) {
                                            return *std::min_element(times.begin(), times.end());
                                        })
                    ->DisplayAggregatesOnly(true);
            }
        }
    }
}

// The console table, followed by the scaling summary.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = registered().find(run.run_name.function_name);
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min" ||
                run.error_occurred || run.iterations == 0 || found == registered().end()) {
                continue;
            }
            const Key& key = found->second;
            seconds_[{key.function, key.input}][key.size] =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nScaling (targets: 16 MiB time / 1 MiB time <= 20, >= 50 MiB/s)\n");
        std::printf("%-14s %-17s %12s %12s %8s  %s\n", "function", "input", "1 MiB MiB/s",
                    "16 MiB MiB/s", "ratio", "verdict");
        for (const auto& [name, by_size] : seconds_) {
            const auto small = by_size.find(SIZES[0]);
            const auto large = by_size.find(SIZES[1]);
            if (small == by_size.end() || large == by_size.end()) {
                continue;
            }
            const double small_rate = static_cast<double>(SIZES[0]) / MIB / small->second;
            const double large_rate = static_cast<double>(SIZES[1]) / MIB / large->second;
            const double ratio = large->second / small->second;
            const bool ok = ratio <= 20.0 && small_rate >= 50.0 && large_rate >= 50.0;
            std::printf("%-14s %-17s %12.1f %12.1f %8.2f  %s\n", name.first.c_str(),
                        name.second.c_str(), small_rate, large_rate, ratio,
                        ok ? "ok" : "MISSES TARGET");
        }
    }

private:
    std::map<std::pair<std::string, std::string>, std::map<std::size_t, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    register_all();
    // Repetitions run in random order, so that a busy spell of the machine
    // spreads over all benchmarks instead of spoiling one size of one input.
    // An option on the command line still overrides this default.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
