/*
 * Loads the page scripts into a JavaScriptCore context and asks it for the tails of many cut texts
 * at a time. The constructor evaluates bidi_data.js if it exists, then the required held_part.js,
 * then checks that bidiTail is a function, and only then installs the kCaller helpers. Any failure
 * stops construction with error_ set. tails passes the batch as three string globals and runs
 * verrantelTails in a single evaluation. It then splits the comma-separated answers and decodes
 * their hex UTF-16 code units. Every step goes through evaluate, which records any exception in
 * error_ and clears it from the context.
 */
#include "page_scripts.h"

#include <unicode/ustring.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace verrantel::test {
namespace {

// Calls bidiTail for a batch of cut texts. The texts come as one string and
// their lengths; each answer goes back as "t", the tail's code units in hex,
// ";" and the most the tail may take (tailMost), or "e" and the error's
// code units, so that any string, a lone surrogate too, crosses back
// exactly.
constexpr const char* kCaller = R"js(
function verrantelHex(s) {
  let hex = "";
  for (let i = 0; i < s.length; ++i) {
    hex += s.charCodeAt(i).toString(16).padStart(4, "0");
  }
  return hex;
}
function verrantelBidiTail(text, cut) {
  return [bidiTail(text, cut), tailMost(text, cut)];
}
function verrantelHoldTail(text, cut) {
  const hold = new Hold(text);
  const tail = hold.tail(cut);
  return [tail, tailMost(hold.standIn ?? text, cut) + BIDI_SWITCH.length];
}
function verrantelTails(joined, lengths, cuts, through) {
  const length = lengths.split(",").map(Number);
  const cut = cuts.split(",").map(Number);
  const answers = [];
  let at = 0;
  for (let k = 0; k < cut.length; ++k) {
    const text = joined.substr(at, length[k]);
    at += length[k];
    try {
      const [tail, most] = through(text, cut[k]);
      answers.push(typeof tail === "string"
                       ? "t" + verrantelHex(tail) + ";" + most
                       : "e" + verrantelHex("returned a " + typeof tail));
    } catch (e) {
      answers.push("e" + verrantelHex(String(e) + (e && e.stack ? "\n" + e.stack : "")));
    }
  }
  return answers.join(",");
}
)js";

// UTF-8 of `text`, a lone surrogate (which only an error message of a faulty
// script may hold) as U+FFFD.
std::string utf8_of(const std::u16string& text) {
    const auto size = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Preflight with no buffer, which only measures the UTF-8 length.
    u_strToUTF8WithSub(nullptr, 0, &length, text.data(), size, 0xfffd, nullptr, &status);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    // The preflight leaves an overflow status, and ICU calls return at once on a failing status,
    // so it must be reset before the real conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), length, nullptr, text.data(), size, 0xfffd, nullptr, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot convert to UTF-8: ") + u_errorName(status));
    }
    return utf8;
}

// Turns each group of four hex digits into one UTF-16 unit, as verrantelHex writes them;
// "00e9d83d" gives U+00E9 and then the lone U+D83D. A final group shorter than four digits is
// ignored.
std::u16string from_hex(std::string_view hex) {
    std::u16string units;
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        units += static_cast<char16_t>(std::stoul(std::string(hex.substr(i, 4)), nullptr, 16));
    }
    return units;
}

// Returns false only when the file cannot be opened; otherwise the whole file goes into
// `contents`.
bool read_file(const std::filesystem::path& path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *contents = all.str();
    return true;
}

}  // namespace

PageScripts::PageScripts(const std::string& page_dir) : context_(jsc_context_new()) {
    const std::filesystem::path dir(page_dir);
    std::string code;
    // The held part's tables. A held_part.js that needs none can do
    // without, and one that needs them fails on its own.
    if (read_file(dir / "bidi_data.js", &code)) {
        // A bidi_data.js that throws stops construction, with the exception already recorded by
        // evaluate.
        if (!evaluate(code, (dir / "bidi_data.js").string(), nullptr)) {
            return;
        }
    } else {
        std::cerr << "note: no " << (dir / "bidi_data.js").string() << "\n";
    }
    if (!read_file(dir / "held_part.js", &code)) {
        error_ = "cannot read " + (dir / "held_part.js").string() +
                 ": the page script that makes the tail is missing";
        return;
    }
    if (!evaluate(code, (dir / "held_part.js").string(), nullptr)) {
        return;
    }
    std::string kind;
    // The result is typeof as a string, such as "undefined" when held_part.js defines no bidiTail.
    if (!evaluate("typeof bidiTail", "verrantel:check", &kind)) {
        return;
    }
    if (kind != "function") {
        error_ = "held_part.js defines no function bidiTail (typeof bidiTail is " + kind + ")";
        return;
    }
    // The result is ignored here, but an exception still leaves error_ set.
    evaluate(kCaller, "verrantel:caller", nullptr);
}

bool PageScripts::evaluate(const std::string& code, const std::string& uri, std::string* result) {
    g_autoptr(JSCValue) value = jsc_context_evaluate_with_source_uri(
        context_.get(), code.data(), static_cast<gssize>(code.size()), uri.c_str(), 1);
    // The exception is cleared after it is recorded; otherwise every later evaluation would report
    // the same old exception.
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
        g_autofree char* report = jsc_exception_report(exception);
        error_ = std::string("exception in ") + uri + ": " + report;
        jsc_context_clear_exception(context_.get());
        return false;
    }
    if (result != nullptr) {
        // A value with no string form becomes an empty result.
        g_autofree char* text = jsc_value_to_string(value);
        *result = text == nullptr ? "" : text;
    }
    return true;
}

std::vector<TailAnswer> PageScripts::tails(const std::vector<CutText>& cases, bool through_hold) {
    std::u16string joined;
    std::string lengths;
    std::string cuts;
    for (const CutText& one : cases) {
        joined += one.text;
        // Lengths are counted in UTF-16 units, which is what JavaScript's substr uses. For
        // example, the texts "ab" and "xyz" join to "abxyz" with lengths "2,3".
        lengths += (lengths.empty() ? "" : ",") + std::to_string(one.text.size());
        cuts += (cuts.empty() ? "" : ",") + std::to_string(one.cut);
    }
    const std::string joined_utf8 = utf8_of(joined);
    // The batch goes in as globals rather than spliced into the source text, so no text ever needs
    // quoting.
    const std::pair<const char*, const std::string*> globals[] = {{"verrantelJoined", &joined_utf8},
                                                                  {"verrantelLengths", &lengths},
                                                                  {"verrantelCuts", &cuts}};
    for (const auto& [name, value] : globals) {
        g_autoptr(JSCValue) string = jsc_value_new_string(context_.get(), value->c_str());
        jsc_context_set_value(context_.get(), name, string);
    }
    std::string answers;
    const std::string call = std::string("verrantelTails(verrantelJoined, verrantelLengths, ") +
                             "verrantelCuts, " +
                             (through_hold ? "verrantelHoldTail" : "verrantelBidiTail") + ")";
    if (!evaluate(call, "verrantel:tails", &answers)) {
        return {};
    }
    std::vector<TailAnswer> result;
    std::size_t start = 0;
    // Hex digits, ';' and numbers contain no commas, so each comma ends exactly one answer.
    while (start < answers.size()) {
        std::size_t end = answers.find(',', start);
        end = end == std::string::npos ? answers.size() : end;
        const std::string_view answer(answers.data() + start, end - start);
        TailAnswer one;
        if (answer.starts_with('t')) {
            const std::size_t most = answer.find(';');
            // With no ';' the substr runs to the end and `most` stays -1. For example,
            // "t00410062;3" gives the tail "Ab" and a most of 3.
            one.tail = from_hex(answer.substr(1, most - 1));
            one.most = most == std::string_view::npos
                           ? -1
                           : std::strtod(std::string(answer.substr(most + 1)).c_str(), nullptr);
        } else {
            // Lone surrogates in the error text become U+FFFD in UTF-8.
            one.error = utf8_of(from_hex(answer.substr(1)));
        }
        result.push_back(std::move(one));
        start = end + 1;
    }
    // An empty batch matches, since an empty answer string yields no answers. Any other mismatch
    // sets error_ and returns nothing.
    if (result.size() != cases.size()) {
        error_ = "bidiTail answered " + std::to_string(result.size()) + " of " +
                 std::to_string(cases.size()) + " cut texts";
        return {};
    }
    return result;
}

}  // namespace verrantel::test
