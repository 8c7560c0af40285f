/*
 * Serves pages out of a table of Brotli-compressed files keyed by path. PageFileStore indexes the
 * table by path and decompresses a file's bytes afresh on every lookup or visit.
 * serve_page_request turns a request path into a store key, tries a fixed list of fallback keys,
 * and fills a PageResponse with the body and a media type. The media type comes from the requested
 * name for SVG, otherwise from the bytes' signature, otherwise from the extension. The index keeps
 * pointers into the store's own copy of the table, so that copy must outlive every lookup.
 */
#include "verrantel/platform/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace verrantel::platform {

namespace {

// Decompresses a Brotli stream through 4 KiB input and output windows into a
// buffer that starts at the stored size. Nothing when the stream is corrupt or
// truncated.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stored) {
    // Input is fed and output drained in windows of this size, so a large file never needs one
    // output buffer of unknown size up front.
    constexpr std::size_t CHUNK = 4096;
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // Only a starting capacity: the decompressed text is usually larger than the stored bytes, and
    // the vector grows as windows are appended.
    out.reserve(stored.size());
    std::array<std::uint8_t, CHUNK> window{};
    std::size_t consumed = 0;
    for (;;) {
        // Up to one window of the bytes not yet taken by the decoder; available_in then tells how
        // many of them the decoder left.
        const std::size_t feed = std::min(CHUNK, stored.size() - consumed);
        std::size_t available_in = feed;
        const std::uint8_t* next_in = stored.data() + consumed;
        BrotliDecoderResult result;
        // The decoder is called on the same input until it stops asking for room, and each call's
        // output is appended up to next_out, which the decoder advanced past the bytes it wrote.
        do {
            std::size_t available_out = window.size();
            std::uint8_t* next_out = window.data();
            result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                   &available_out, &next_out, nullptr);
            out.insert(out.end(), window.data(), next_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        // Only the bytes the decoder took count, so input it left behind is offered again at the
        // start of the next window.
        consumed += feed - available_in;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Trailing bytes after the end of the stream make it corrupt.
                if (consumed != stored.size()) {
                    return std::nullopt;
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // The decoder wants more, but every stored byte has been given, so the stream
                // ended early.
                if (consumed == stored.size()) {
                    return std::nullopt;  // truncated
                }
                break;
            // Any other result, such as a decoding error, gives nothing.
            default:
                return std::nullopt;
        }
    }
}

// The value 0 to 15 of a hex digit in either case, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The condition needs both following characters to exist, so a '%' among the last two
        // characters is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example "%2F" becomes '/' (2 * 16 + 15 = 47), and the index skips the two
                // digits.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Compares the prefix with the bytes from offset at, ignoring ASCII case; false when fewer than
// prefix.size() bytes remain after at, which must not be past the end.
bool starts_with_ascii_ci(std::span<const std::uint8_t> bytes, std::size_t at,
                          std::string_view prefix) {
    if (bytes.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(bytes[at + i]) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The media type that the bytes' signature gives, or nothing for bytes that
// match no signature (plain text included).
std::optional<std::string_view> sniff(std::span<const std::uint8_t> bytes) {
    struct Magic {
        std::string_view signature;
        std::string_view media_type;
    };
    // Checked in order and the first match wins. The explicit lengths keep the whole literal,
    // which the constructor taking only a pointer would cut short at the first zero byte.
    static constexpr std::array<Magic, 9> MAGIC{{
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"\xff\xd8\xff", "image/jpeg"},
        {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
        {"%PDF-", "application/pdf"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {std::string_view("\x00"
                          "asm",
                          4),
         "application/wasm"},
    }};
    for (const auto& magic : MAGIC) {
        if (bytes.size() >= magic.signature.size() &&
            std::equal(magic.signature.begin(), magic.signature.end(), bytes.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            return magic.media_type;
        }
    }
    // Needs four bytes at offset 0 and four at offset 8, hence at least 12 bytes.
    if (bytes.size() >= 12 && starts_with_ascii_ci(bytes, 0, "RIFF") &&
        starts_with_ascii_ci(bytes, 8, "WEBP")) {
        return "image/webp";
    }
    // Markup: after leading white space, a document-type declaration, a
    // comment or one of the common tags, each followed by a space or '>'.
    std::size_t at = 0;
    // A leading UTF-8 byte order mark is skipped before the white space.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        at = 3;
    }
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                                 bytes[at] == '\r' || bytes[at] == '\f')) {
        ++at;
    }
    // Matched without regard to case, so "<!doctype html" and "<Html" count as well.
    static constexpr std::array<std::string_view, 19> TAGS{
        "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
        "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
        "<!--",           "<META", "<LINK"};
    for (std::string_view tag : TAGS) {
        if (starts_with_ascii_ci(bytes, at, tag)) {
            const std::size_t end = at + tag.size();
            // The following space or '>' keeps "<A" from matching "<ABBR"; a tag ending exactly at
            // the last byte has nothing after it and does not count, except "<!--".
            if (tag == "<!--" || (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '>'))) {
                return "text/html";
            }
        }
    }
    return std::nullopt;
}

// The media type of a path's extension; text/html for none or an unknown one.
std::string_view type_of_extension(std::string_view path) {
    // Only the last path segment is looked at, so a dot in a folder name is no extension; for
    // "a.b/c" there is none.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return "text/html";
    }
    // Only the part after the last dot, lowercased: "img/Logo.PNG" gives "png" and image/png,
    // "x.tar.gz" gives "gz", which is unknown.
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> TYPES{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
    }};
    for (const auto& [known, type] : TYPES) {
        if (ext == known) {
            return type;
        }
    }
    // An extension not in the table gives the same type as no extension at all.
    return "text/html";
}

}  // namespace

// index_ holds pointers into table_.files, so table_ must not be changed or reallocated while the
// store is used.
PageFileStore::PageFileStore(PageFileTable table) : table_(table) {
    for (const PageFile& file : table_.files) {
        index_.emplace(file.path, &file);  // the first record of a path wins
    }
}

// Nothing to prepare: the index is built by the constructor.
void PageFileStore::setup() {}

// Nothing both for an unknown key and for a file whose stored bytes do not decompress; every call
// decompresses again.
std::optional<std::vector<std::uint8_t>> PageFileStore::get(std::string_view key) const {
    const auto it = index_.find(key);
    if (it == index_.end()) {
        return std::nullopt;
    }
    return decompress(it->second->brotli);
}

void PageFileStore::iterate(
    const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const {
    // Visits in table order, records with a duplicate path included, and skips files that do not
    // decompress; the span passed to visit lives only for that call.
    for (const PageFile& file : table_.files) {
        if (auto bytes = decompress(file.brotli)) {
            visit(file.path, *bytes);
        }
    }
}

// The page path is ignored, so every page gets the same list; the views point into table_ and last
// only as long as the store.
std::vector<std::string_view> PageFileStore::script_hashes(std::string_view /*page_path*/) const {
    // The global list of script files; pages carry no inline scripts.
    std::vector<std::string_view> out;
    out.reserve(table_.script_hashes.size());
    for (const ScriptHash& hash : table_.script_hashes) {
        out.push_back(hash.hash_source);
    }
    return out;
}

PageResponse serve_page_request(const PageFileStore& store, std::string_view path) {
    // The query and fragment are dropped first, before any decoding, so an encoded "%3F" stays
    // part of the name.
    const std::size_t cut = path.find_first_of("?#");
    if (cut != std::string_view::npos) {
        path = path.substr(0, cut);
    }
    // Only one trailing slash is removed: "/docs//" keeps one.
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    // Decoding comes before the leading slash is dropped; an empty result, as for "/" or "", names
    // the index page.
    std::string requested = percent_decode(path);
    if (requested.starts_with('/')) {
        requested.erase(0, 1);
    }
    if (requested.empty()) {
        requested = "index.html";
    }

    PageResponse response;
    const std::string key = "/" + requested;
    // For "/docs/?x=1" the key is "/docs" and the tries are "/docs", "/docs.html",
    // "/docs/index.html", then the root index page, so an unknown path still gets a body while the
    // root index page exists.
    const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html",
                                                "/index.html"};
    std::optional<std::vector<std::uint8_t>> body;
    for (const std::string& candidate : candidates) {
        if ((body = store.get(candidate))) {
            break;
        }
    }
    // Reached only when not even "/index.html" is in the store.
    if (!body) {
        response.status = 404;
        response.media_type = "text/plain";
        return response;
    }
    response.body = std::move(*body);
    // The type comes from the requested name, not from the candidate that matched: "/docs" served
    // from "/docs.html" has no extension and gets text/html unless its bytes have a signature. SVG
    // is decided by name first because an SVG starting with a comment would sniff as text/html.
    if (requested.ends_with(".svg")) {
        response.media_type = "image/svg+xml";
    } else if (auto sniffed = sniff(response.body)) {
        response.media_type = *sniffed;
    } else {
        response.media_type = type_of_extension(requested);
    }
    return response;
}

}  // namespace verrantel::platform
