/*
 * Tests the page file table, the store built over it, and serve_page_request. The table generated
 * from the fixture directory lists its records in sorted path order and carries one quoted hash
 * source for each script. The store decompresses each Brotli record and treats any record that
 * fails to decompress as missing. Request serving normalises the path, tries candidate files,
 * falls back to the start page and picks a media type. The helpers read fixture files and compress
 * them, so that tables with damaged records can be built inside the tests.
 */
#include "verrantel/platform/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace verrantel::test {
// The table made from the fixture pages; the tests compare each of its records with the file read
// back from the fixture directory.
platform::PageFileTable unit_pages();  // generated from tests/data/pages
}

namespace verrantel::platform {
namespace {

// Reads a fixture file whole and in binary. A file that cannot be opened records a failure but
// still returns an empty vector, so the test goes on and reports each key that differs instead of
// stopping.
std::vector<std::uint8_t> fixture_bytes(const std::string& relative) {
    std::ifstream in(std::filesystem::path(VERRANTEL_TESTDATA_DIR) / "pages" / relative,
                     std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compresses at quality 5 into a buffer sized for the worst case plus 16 spare bytes. `size` goes
// in as the capacity and comes back as the written length, which then trims the buffer.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      bytes.data(), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(PageFileTable, GeneratedFromThePageDirectory) {
    const PageFileTable table = test::unit_pages();
    std::vector<std::string> keys;
    for (const PageFile& file : table.files) {
        keys.emplace_back(file.path);
    }
    // The paths come in byte order, with nested files in their place, so "/docs/index.html" sits
    // between "/data.json" and "/fake.css".
    EXPECT_EQ(keys, (std::vector<std::string>{"/about.html", "/assets/dot.svg", "/data.json",
                                              "/docs/index.html", "/fake.css", "/index.html",
                                              "/main.js", "/notes.xyz", "/styles.css"}));

    // One hash source per script file: 'sha256-' + Base64(SHA-256), quoted.
    ASSERT_EQ(table.script_hashes.size(), 1u);
    EXPECT_EQ(table.script_hashes[0].path, "/main.js");
    EXPECT_EQ(table.script_hashes[0].hash_source,
              "'sha256-91cQ3o7a6E/oY2N6D4x1QsjsBhoN4i14javGXC9C0Hw='");
    // The 53 characters are 7 for "sha256-", 44 for the Base64 of a 32-byte digest, and 2 for the
    // quotes.
    EXPECT_EQ(table.script_hashes[0].hash_source.size(), 53u);

    const PageFileStore store(table);
    EXPECT_EQ(store.script_hashes("/index.html"),
              (std::vector<std::string_view>{table.script_hashes[0].hash_source}));

    // Every record decompresses to the file as written.
    std::map<std::string, std::vector<std::uint8_t>> seen;
    // The bytes are copied into the map so that they can still be compared after iterate returns.
    store.iterate([&](std::string_view key, std::span<const std::uint8_t> bytes) {
        seen[std::string(key)].assign(bytes.begin(), bytes.end());
    });
    ASSERT_EQ(seen.size(), keys.size());
    for (const auto& [key, bytes] : seen) {
        // Dropping the leading '/' turns the key into a path relative to the fixture directory.
        EXPECT_EQ(bytes, fixture_bytes(key.substr(1))) << key;
    }
    EXPECT_EQ(store.get("/main.js"), fixture_bytes("main.js"));
    EXPECT_FALSE(store.get("main.js"));  // keys are absolute
    EXPECT_FALSE(store.get("/missing.js"));
}

TEST(ServePageRequest, PathHandlingFallbacksAndMediaTypes) {
    const PageFileStore store(test::unit_pages());
    struct Case {
        const char* request;
        const char* served_file;  // relative to the fixture directory
        const char* media_type;
    };
    const Case cases[] = {
        {"", "index.html", "text/html"},
        {"/", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/index", "index.html", "text/html"},  // "/index" + ".html"
        {"/styles.css?v=2", "styles.css", "text/css"},
        {"/main.js#top", "main.js", "text/javascript"},
        {"/main.js?a=1#b?c", "main.js", "text/javascript"},
        {"/styles.css/", "styles.css", "text/css"},   // one trailing slash dropped
        {"/st%79les.css", "styles.css", "text/css"},  // percent-decoded
        {"/about", "about.html", "text/html"},
        {"/docs", "docs/index.html", "text/html"},
        {"/docs/", "docs/index.html", "text/html"},
        {"/docs/?x", "docs/index.html", "text/html"},
        {"/assets/dot.svg", "assets/dot.svg", "image/svg+xml"},
        {"/data.json", "data.json", "application/json"},
        // Markup is recognised by its bytes whatever the extension says.
        {"/fake.css", "fake.css", "text/html"},
        // No signature and an extension without a type of its own.
        {"/notes.xyz", "notes.xyz", "text/html"},
        // Not in the table: the start page; a requested ".svg" keeps its type.
        {"/favicon.ico", "index.html", "text/html"},
        {"/missing/deep/path.js", "index.html", "text/html"},
        {"/assets/missing.svg", "index.html", "image/svg+xml"},
        {"/%2e%2e/%2e%2e/etc/passwd", "index.html", "text/html"},
        {"//", "index.html", "text/html"},
        {"/100%", "index.html", "text/html"},  // a stray '%' stays as it is
    };
    // Every case expects status 200, unknown paths too, because those are answered with the start
    // page.
    for (const Case& c : cases) {
        const PageResponse response = serve_page_request(store, c.request);
        EXPECT_EQ(response.status, 200) << c.request;
        EXPECT_EQ(response.body, fixture_bytes(c.served_file)) << c.request;
        EXPECT_EQ(response.media_type, c.media_type) << c.request;
    }
}

// A table made in the test, with records that do not decompress.
class DamagedTable : public ::testing::Test {
protected:
    // The plain start page, which is what every fallback below must return.
    const std::vector<std::uint8_t> index_ = fixture_bytes("index.html");
    // A readable start page, so that a damaged record has something to fall back to.
    const std::vector<std::uint8_t> index_stored_ = compress(index_);
    const std::vector<std::uint8_t> about_stored_ = compress(fixture_bytes("about.html"));
    // Six bytes that the test expects not to decompress.
    const std::vector<std::uint8_t> garbage_ = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
    // The first half of a valid stream.
    const std::vector<std::uint8_t> truncated_{about_stored_.begin(),
                                               about_stored_.begin() + about_stored_.size() / 2};
    // A valid stream followed by one extra byte, which must count as damaged. The lambda reads
    // about_stored_, which works only because that member is declared, and so initialised, before
    // this one.
    std::vector<std::uint8_t> trailing_ = [this] {
        auto bytes = about_stored_;
        bytes.push_back(0x00);
        return bytes;
    }();
};

// The damaged records and the empty one all read as missing. Each of them is served as the start
// page with the HTML type.
TEST_F(DamagedTable, ARecordThatFailsToDecompressCountsAsMissing) {
    const PageFile files[] = {
        {"/index.html", index_stored_},
        {"/garbage.html", garbage_},
        {"/truncated.html", truncated_},
        {"/trailing.html", trailing_},
        {"/empty.html", {}},
        // The next candidate after a damaged "/docs" is served.
        {"/docs", garbage_},
        {"/docs.html", about_stored_},
    };
    // This table has no script hashes.
    const PageFileStore store(PageFileTable{files, {}});
    for (const char* key : {"/garbage.html", "/truncated.html", "/trailing.html", "/empty.html"}) {
        EXPECT_FALSE(store.get(key)) << key;
        const PageResponse response = serve_page_request(store, key);
        EXPECT_EQ(response.body, index_) << key;
        EXPECT_EQ(response.media_type, "text/html") << key;
    }
    // "/docs" does not decompress, so the next candidate, "/docs.html", is served, and it holds
    // the bytes of about.html.
    EXPECT_EQ(serve_page_request(store, "/docs").body, fixture_bytes("about.html"));

    int visited = 0;
    // iterate visits only the records that decompress: the start page and "/docs.html", two in
    // all.
    store.iterate([&](std::string_view key, std::span<const std::uint8_t>) {
        EXPECT_TRUE(key == "/index.html" || key == "/docs.html") << key;
        ++visited;
    });
    EXPECT_EQ(visited, 2);
}

// With the only start page damaged there is nothing to fall back to, so the answer is 404 with an
// empty body.
TEST_F(DamagedTable, NoReadableStartPageIsNotFound) {
    const PageFile files[] = {{"/index.html", garbage_}};
    const PageFileStore store(PageFileTable{files, {}});
    const PageResponse response = serve_page_request(store, "/");
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.body.empty());
}

TEST(PageFileStore, DecompressesStreamsLargerThanItsWindows) {
    // Incompressible bytes (many input windows) and a long run (many output
    // windows from a few input bytes).
    std::vector<std::uint8_t> noise(100'000);
    // A fixed seed keeps the noise, and so the compressed sizes, the same on every run.
    std::mt19937 random(7);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    const std::vector<std::uint8_t> run(1'000'000, 'a');
    const auto noise_stored = compress(noise);
    const auto run_stored = compress(run);
    // These checks make sure the inputs have the shapes the test needs: the stored noise is larger
    // than 4096 bytes, while the stored run is smaller than 4096 bytes yet decompresses to a
    // million.
    ASSERT_GT(noise_stored.size(), 4096u);
    ASSERT_LT(run_stored.size(), 4096u);
    const PageFile files[] = {{"/noise.bin", noise_stored}, {"/run.txt", run_stored}};
    const PageFileStore store(PageFileTable{files, {}});
    EXPECT_EQ(store.get("/noise.bin"), noise);
    EXPECT_EQ(store.get("/run.txt"), run);
    // A ".txt" request is served as text/plain.
    EXPECT_EQ(serve_page_request(store, "/run.txt").media_type, "text/plain");
}

}  // namespace
}  // namespace verrantel::platform
