// Cost of the history store's operations at the history limit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db.h"

namespace verrantel {
namespace {

namespace fs = std::filesystem;

struct TempDb {
    TempDb() {
        std::string tmpl = (fs::temp_directory_path() / "verrantel-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir = tmpl;
        db.emplace(open_db(dir / "history.db").value());
    }
    ~TempDb() {
        db.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::optional<Connection> db;
};

const std::string& kibibyte_text() {
    static const std::string text = [] {
        std::string t;
        while (t.size() < 1024)
            t += "The quick brown fox jumps over the lazy dog. ";
        t.resize(1024);
        return t;
    }();
    return text;
}

// A text of `size` bytes.
std::string text_of(std::size_t size) {
    std::string t;
    t.reserve(size);
    while (t.size() < size)
        t += kibibyte_text();
    t.resize(size);
    return t;
}

// One capture's database work with the table full: insert, then trim to 500.
// The table holds 500 rows of `stored` bytes (the newest `large` of them of
// `large_size` bytes) and, below them, `unreadable` rows of `stored` bytes
// that the load cannot read (text that is not UTF-8); the capture is `stored`
// bytes. Rows were written by the same connection, as in the program after
// start-up.
void insert_and_trim(benchmark::State& state, std::size_t stored, int unreadable, int large,
                     std::size_t large_size) {
    TempDb t;
    const std::string text = text_of(stored);
    std::string bad = text;
    bad.back() = '\xC3';
    for (int i = 0; i < unreadable; ++i)
        (void)insert_clip(*t.db, bad, "text", std::nullopt, 1700000000);
    for (int i = large; i < HISTORY_LIMIT; ++i)
        (void)insert_clip(*t.db, text, "text", std::nullopt, 1700000000);
    if (large > 0) {
        const std::string big = text_of(large_size);
        for (int i = 0; i < large; ++i)
            (void)insert_clip(*t.db, big, "text", std::nullopt, 1700000000);
    }
    for (auto _ : state) {
        auto id = insert_clip(*t.db, text, "text", std::nullopt, 1700000000);
        auto trimmed = trim_clips(*t.db, HISTORY_LIMIT);
        if (!id || !trimmed)
            state.SkipWithError("the insert or the trim failed");
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(trimmed);
    }
}

void BM_InsertAndTrimAt500Rows(benchmark::State& state) {
    insert_and_trim(state, 1024, 0, 0, 0);
}
BENCHMARK(BM_InsertAndTrimAt500Rows)->Unit(benchmark::kMicrosecond);

void BM_InsertAndTrimAt500Rows1MiB(benchmark::State& state) {
    insert_and_trim(state, 1 << 20, 0, 0, 0);
}
BENCHMARK(BM_InsertAndTrimAt500Rows1MiB)->Unit(benchmark::kMillisecond);

// 500 unreadable rows of 1 MiB stay below the 500 kept, and are walked at
// every trim.
void BM_InsertAndTrimAt500Rows1MiBBeside500Unreadable(benchmark::State& state) {
    insert_and_trim(state, 1 << 20, HISTORY_LIMIT, 0, 0);
}
BENCHMARK(BM_InsertAndTrimAt500Rows1MiBBeside500Unreadable)->Unit(benchmark::kMillisecond);

// One row of 100 MB, the newest, above 499 of 1 KiB. Fewer captures than
// 499, so that it is still among the 500 kept at the last one.
void BM_InsertAndTrimAt500RowsOne100MB(benchmark::State& state) {
    insert_and_trim(state, 1024, 0, 1, 100'000'000);
}
BENCHMARK(BM_InsertAndTrimAt500RowsOne100MB)->Unit(benchmark::kMillisecond)->Iterations(100);

// The start-up load: 500 rows of 1 KiB.
void BM_LoadRecent500Rows1KiB(benchmark::State& state) {
    TempDb t;
    for (int i = 0; i < HISTORY_LIMIT; ++i) {
        (void)insert_clip(*t.db, kibibyte_text(), "text", std::nullopt, 1700000000);
    }
    for (auto _ : state) {
        auto clips = load_recent(*t.db, HISTORY_LIMIT);
        benchmark::DoNotOptimize(clips);
    }
}
BENCHMARK(BM_LoadRecent500Rows1KiB)->Unit(benchmark::kMicrosecond);

// The "get_history" reply body: 500 clips of 1 KiB as JSON.
void BM_Serialize500Clips(benchmark::State& state) {
    std::vector<Clip> clips(HISTORY_LIMIT, Clip{123456, kibibyte_text(), "text",
                                                "https://example.com/?a=1", 1700000000});
    for (auto _ : state) {
        std::string json = "[";
        for (const Clip& clip : clips) {
            serialize_clip(clip, json);
            json.push_back(',');
        }
        json.back() = ']';
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(state.iterations() * HISTORY_LIMIT * 1024);
}
BENCHMARK(BM_Serialize500Clips)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace verrantel
