#include "sensitive.h"

#include <algorithm>
#include <iterator>

#include "pattern.h"
#include "white_space.h"

namespace verrantel {

namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One word of at least 20 bytes, not an http(s) link and not an e-mail
// address, that mixes ASCII letters and digits.
bool is_long_mixed_word(std::string_view t) {
    return t.size() >= 20 && !contains_white_space(t) && !t.starts_with("http://") &&
           !t.starts_with("https://") && t.find('@') == std::string_view::npos &&
           std::any_of(t.begin(), t.end(), is_ascii_letter) &&
           std::any_of(t.begin(), t.end(), is_ascii_digit);
}

}  // namespace

bool is_sensitive(std::string_view text) {
    const Utf8Text t(trim_white_space(text));

    // A search that the engine gave up on (only a resource limit, on an
    // enormous text, can make it) has not shown the text to be harmless, so
    // the text is kept out of the history as if it were a secret.
    const Expected<bool, std::string> token = shared_pattern<TOKEN_PATTERN>().search(t);
    if (!token.has_value() || *token) {
        return true;
    }

    const Expected<bool, std::string> card_like = shared_pattern<CARD_PATTERN>().search(t);
    if (!card_like.has_value()) {
        return true;
    }
    if (*card_like) {
        const std::string digits = ascii_digits(t.view());
        if (digits.size() >= 13 && digits.size() <= 19 && passes_luhn(digits)) {
            return true;
        }
    }

    return is_long_mixed_word(t.view());
}

std::string ascii_digits(std::string_view text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), is_ascii_digit);
    return digits;
}

bool passes_luhn(std::string_view digits) {
    if (!std::all_of(digits.begin(), digits.end(), is_ascii_digit)) {
        return false;
    }
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it - '0';
        if (doubled) {
            value *= 2;
            if (value > 9) {
                value -= 9;
            }
        }
        sum = (sum + value) % 10;
        doubled = !doubled;
    }
    return sum == 0;
}

}  // namespace verrantel
