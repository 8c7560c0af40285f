#include "pattern.h"

#include <cstdint>

#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"

namespace verrantel {

Utf8Text::Utf8Text(std::string_view text) : view_(text) {
    if (!utf8::is_valid(text)) {
        repaired_ = utf8::to_valid(text);
        view_ = repaired_;
    }
}

namespace {

// The members of \w, to be placed inside brackets.
constexpr std::string_view WORD_MEMBERS = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string engine_message(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
        return "regular-expression engine error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(buffer);
}

[[noreturn]] void refuse(std::string_view source, const std::string& why) {
    fatal("the pattern \"" + std::string(source) + "\" cannot be used: " + why);
}

// Rewrites the portable syntax (see pattern.h) into PCRE2's, spelling out
// every shorthand whose PCRE2 meaning differs from the portable one.
std::string to_engine_syntax(std::string_view source) {
    const std::string word = "[" + std::string(WORD_MEMBERS) + "]";
    const std::string boundary =
        "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";

    std::string out;
    bool in_brackets = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\') {
            if (i + 1 == source.size()) {
                refuse(source, "it ends with a backslash");
            }
            const char escaped = source[++i];
            switch (escaped) {
                case 'd':
                    out += "\\p{Nd}";
                    break;
                case 's':
                    out += "\\p{White_Space}";
                    break;
                case 'S':
                    out += "\\P{White_Space}";
                    break;
                case 'w':
                    out += in_brackets ? std::string(WORD_MEMBERS) : word;
                    break;
                case 'b':
                    if (in_brackets) {
                        refuse(source, "\\b inside brackets");
                    }
                    out += boundary;
                    break;
                case 'x':
                case 'p':
                case 'P':
                case 'A':
                case 'z':
                case 'n':
                case 'r':
                case 't':
                    out += '\\';
                    out += escaped;
                    break;
                default:
                    if (is_ascii_letter(escaped)) {
                        refuse(source, std::string("unsupported escape \\") + escaped);
                    }
                    out += '\\';
                    out += escaped;  // an escaped punctuation character or digit
            }
            continue;
        }
        if (in_brackets) {
            if (c == '[' && i + 1 < source.size() && source[i + 1] == ':') {
                refuse(source, "POSIX classes are not supported");
            }
            in_brackets = c != ']';
            out += c;
            continue;
        }
        switch (c) {
            case '[':
                in_brackets = true;
                out += c;
                // A ']' right after the opening bracket (or its '^') is a
                // member, not the end.
                if (i + 1 < source.size() && source[i + 1] == '^') {
                    out += source[++i];
                }
                if (i + 1 < source.size() && source[i + 1] == ']') {
                    out += source[++i];
                }
                break;
            case '^':
                out += "\\A";
                break;
            case '$':
                out += "\\z";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct CompileContextFree {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

Pattern::Pattern(std::string_view source) {
    const std::string engine_source = to_engine_syntax(source);

    const std::unique_ptr<pcre2_compile_context, CompileContextFree> compile_context(
        pcre2_compile_context_create(nullptr));
    if (!compile_context) {
        refuse(source, "out of memory");
    }
    // Only a line feed ends a line: a full stop then matches everything else,
    // carriage return included, whatever default the library was built with.
    pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);

    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(engine_source.data()),
                              engine_source.size(), PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C,
                              &error, &offset, compile_context.get()));
    if (!code_) {
        refuse(source, "the engine rejects \"" + engine_source + "\" at offset " +
                           std::to_string(offset) + ": " + engine_message(error));
    }
    // Machine code where the system allows it; where it does not, the
    // interpreter gives the same answers.
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);

    match_context_.reset(pcre2_match_context_create(nullptr));
    if (!match_context_) {
        refuse(source, "out of memory");
    }
    // Every pattern of the program is written to run in time linear in the
    // text, and texts have no length limit: the default limit of ten million
    // steps would stop an ordinary search of a long text part-way, so the
    // limit is the largest the engine takes.
    pcre2_set_match_limit(match_context_.get(), UINT32_MAX);
}

Expected<bool, std::string> Pattern::search(const Utf8Text& text) const {
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create(1, nullptr));
    if (!data) {
        return Unexpected(std::string("out of memory"));
    }
    const std::string_view subject = text.view();
    const char* const start = subject.empty() ? "" : subject.data();
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(start), subject.size(), 0,
                               PCRE2_NO_UTF_CHECK, data.get(), match_context_.get());
    if (rc >= 0) {
        return true;  // 0 is a match whose groups did not fit the one offset pair
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    return Unexpected(engine_message(rc));
}

}  // namespace verrantel
