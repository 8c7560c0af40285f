// Cost of cleaning links: a typical 1 KiB link with 20 query pairs, and
// links of 64 KiB to 1 MiB of several shapes, whose time must grow linearly
// with their length (see the fitted complexity in the output).
#include <benchmark/benchmark.h>

#include <string>

#include "linkclean.h"

namespace verrantel {
namespace {

// 20 pairs, 4 of them tracking, padded to exactly 1 KiB.
std::string kibibyte_link() {
    std::string link = "https://www.example.com/articles/2024/05/a-reasonably-long-title?";
    const char* const tracking[] = {"utm_source", "utm_medium", "fbclid", "gclid"};
    for (int i = 0; i < 20; ++i) {
        if (i != 0)
            link += '&';
        // Indices 4, 9, 14 and 19 take the tracking names in order (i / 5 gives 0 to 3); the other
        // 16 pairs carry percent and plus escapes.
        if (i % 5 == 4)
            link += std::string(tracking[i / 5]) + "=campaign%20value%2B" + std::to_string(i);
        else
            link +=
                "param" + std::to_string(i) + "=some+value%2Fwith%C3%A9escapes" + std::to_string(i);
    }
    link += "&pad=";
    // The head and pairs come to well under 1024 bytes, so resize fills the pad value with 'x' up
    // to exactly 1 KiB.
    link.resize(1024, 'x');
    return link;
}

// A link that repeats `unit` in one component up to `bytes` bytes.
std::string long_link(std::string_view head, std::string_view unit, std::string_view tail,
                      std::size_t bytes) {
    std::string link(head);
    // Units are added only while one more still leaves room for the tail, so the link ends within
    // one unit of `bytes`, never past it unless head and tail alone are longer.
    while (link.size() + unit.size() + tail.size() <= bytes)
        link += unit;
    link += tail;
    return link;
}

void run(benchmark::State& state, const std::string& link) {
    // Checked once before timing, so a link that gives no result is reported instead of timing
    // that path.
    if (!clean_url(link)) {
        state.SkipWithError("the link gives no result");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(clean_url(link));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * link.size()));
    // N is the link's real length, a little under the range argument, so the linear fit uses the
    // bytes actually cleaned.
    state.SetComplexityN(static_cast<std::int64_t>(link.size()));
}

void BM_CleanUrl_1KiB_20Pairs(benchmark::State& state) {
    run(state, kibibyte_link());
}
BENCHMARK(BM_CleanUrl_1KiB_20Pairs);

void BM_CleanUrl_LongQuery(benchmark::State& state) {
    run(state, long_link("https://example.com/p?", "name=value+with%20blank&utm_source=x&", "end=1",
                         static_cast<std::size_t>(state.range(0))));
}

void BM_CleanUrl_LongNonAsciiNames(benchmark::State& state) {
    run(state, long_link("https://example.com/p?", "N%C3%A4me=v&%C3%89TM_source=x&", "utm_id=1",
                         static_cast<std::size_t>(state.range(0))));
}

void BM_CleanUrl_LongPath(benchmark::State& state) {
    run(state, long_link("https://example.com/", "seg/./x y/%2e%2E/", "?a=1&gclid=2",
                         static_cast<std::size_t>(state.range(0))));
}

void BM_CleanUrl_LongAsciiHost(benchmark::State& state) {
    run(state, long_link("https://", "Label.", "com/?a=1&gclid=2",
                         static_cast<std::size_t>(state.range(0))));
}

void BM_CleanUrl_LongNonAsciiHost(benchmark::State& state) {
    // The literal is split after \xBC because a hex escape would otherwise take the following c as
    // one more hex digit.
    run(state, long_link("https://",
                         "b\xC3\xBC"
                         "cher.",
                         "com/?a=1&gclid=2", static_cast<std::size_t>(state.range(0))));
}

// RangeMultiplier 4 from 64 KiB to 1 MiB gives lengths 65536, 262144 and 1048576, and oN fits the
// times against the N set in run.
#define LINEAR_IN_LENGTH(bm) \
    BENCHMARK(bm)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity(benchmark::oN)

LINEAR_IN_LENGTH(BM_CleanUrl_LongQuery);
LINEAR_IN_LENGTH(BM_CleanUrl_LongNonAsciiNames);
LINEAR_IN_LENGTH(BM_CleanUrl_LongPath);
LINEAR_IN_LENGTH(BM_CleanUrl_LongAsciiHost);
LINEAR_IN_LENGTH(BM_CleanUrl_LongNonAsciiHost);

}  // namespace
}  // namespace verrantel
