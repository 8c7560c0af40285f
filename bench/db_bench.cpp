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

// One capture's database work with the table full: insert, then trim to 500.
void BM_InsertAndTrimAt500Rows(benchmark::State& state) {
    TempDb t;
    for (int i = 0; i < HISTORY_LIMIT; ++i) {
        (void)insert_clip(*t.db, kibibyte_text(), "text", std::nullopt, 1700000000);
    }
    for (auto _ : state) {
        auto id = insert_clip(*t.db, kibibyte_text(), "text", std::nullopt, 1700000000);
        auto trimmed = trim_clips(*t.db, HISTORY_LIMIT);
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(trimmed);
    }
}
BENCHMARK(BM_InsertAndTrimAt500Rows)->Unit(benchmark::kMicrosecond);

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
