// Glob patterns matched against a whole text, compiled once: '*' matches any
// run of characters, '?' any one character, '[...]' one character of a class
// ("[a-z_]", "[!0-9]"; a ']' right after the opening is a member). Everything
// else matches itself, case included. Copies share the compiled form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verrantel::platform {

class WildcardPattern {
public:
    // Compiles the pattern; an invalid pattern (an unclosed '[') throws
    // FatalError.
    explicit WildcardPattern(std::string pattern);
    bool matches(std::string_view text) const;
    const std::string& pattern() const { return pattern_; }

private:
    std::string pattern_;
    struct Token;
    std::shared_ptr<const std::vector<Token>> tokens_;
};

}  // namespace verrantel::platform
