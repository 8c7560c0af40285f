// The page files embedded in the executable, and how a request for one of
// them is answered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace verrantel::platform {

// One embedded file: its absolute path inside the page directory ("/main.js")
// and its bytes, compressed with Brotli.
struct PageFile {
    std::string_view path;
    std::span<const std::uint8_t> brotli;
};

// A content-security-policy hash source of a script: 'sha256-<Base64>'.
struct ScriptHash {
    std::string_view path;         // the script file, "/main.js"
    std::string_view hash_source;  // 53 characters, quotes included
};

// What the build generates from the page directory; static data.
struct PageFileTable {
    std::span<const PageFile> files;
    std::span<const ScriptHash> script_hashes;  // one per script file
};

// The page-file table as the framework uses it.
class PageFileStore {
public:
    explicit PageFileStore(PageFileTable table);

    // Nothing to prepare.
    void setup();
    // The decompressed bytes of the file with this key, or nothing when the
    // key is missing or its bytes do not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // Every key with its decompressed bytes.
    void iterate(
        const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const;
    // The hash sources recorded for a page: the global script list followed by
    // the page's own inline scripts (there are none).
    std::vector<std::string_view> script_hashes(std::string_view page_path) const;

private:
    PageFileTable table_;
    std::unordered_map<std::string_view, const PageFile*> index_;  // path -> record
};

struct PageResponse {
    std::vector<std::uint8_t> body;
    std::string media_type;
    // 200; 404 only when not even the start page can be served (a table
    // without a readable "/index.html").
    int status = 200;
};

// Answers a request for `path` (the URL's path, possibly with a query or a
// fragment) from the store: the file itself, else the fallbacks, last of all
// the start page "index.html". The path is cut at the first '?' or '#', one
// trailing '/' is dropped, the rest is percent-decoded and looked up as
// "/P", "/P.html", "/P/index.html", "/index.html"; a record that does not
// decompress counts as missing. The bytes are served unchanged. Media type:
// a requested path ending in ".svg" is image/svg+xml; otherwise the bytes'
// signature (markup is text/html), else the requested path's extension
// (unknown extensions: text/html).
PageResponse serve_page_request(const PageFileStore& store, std::string_view path);

}  // namespace verrantel::platform
