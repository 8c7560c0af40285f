// Glob patterns ('*', '?', '[...]') matched against a whole text, compiled
// once.
#pragma once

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
    std::vector<Token> tokens_;
};

}  // namespace verrantel::platform
