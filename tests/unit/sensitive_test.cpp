#include "sensitive.h"

#include <gtest/gtest.h>

#include <string>

namespace verrantel {
namespace {

struct Case {
    std::string text;
    bool sensitive;
};

const std::string PRIVATE_KEY_BLOCK =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj\n"
    "MzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMvDuictGeurT8jNbvJZHtCSuYEvu\n"
    "-----END PRIVATE KEY-----";

const std::string PUBLIC_KEY_BLOCK =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEVs/o5+uQbTjL3chynL4wXgUg2R9\n"
    "q9UU8I5mEovUf86QZ7kOBIjJwqnzD1omageEHWwHdBO6B+dFabmdT9POxg==\n"
    "-----END PUBLIC KEY-----";

const std::string CERTIFICATE_BLOCK =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBtjCCAVugAwIBAgITBmyf1XSXNmY/Owua2eiedgPySjAKBggqhkjOPQQDAjA5\n"
    "-----END CERTIFICATE-----";

TEST(IsSensitive, AccessTokensOfTheFiveKnownForms) {
    const Case cases[] = {
        // Each form at its shortest run, and one character short of it. A
        // sentence around the token keeps the long-word rule out of the way.
        {"my key is sk-abcdefghij", true},
        {"my key is sk-abcdefghi", false},
        {"my key is sk-abcdefghi!", false},
        {"token ghp_abcdefghij0123456789", true},
        {"token ghp_abcdefghij012345678", false},
        {"token xoxb-1234-56789", true},
        {"token xoxa-abcdefghij", true},
        {"token xoxp-abcdefghij", true},
        {"token xoxr-abcdefghij", true},
        {"token xoxs-abcdefghij", true},
        {"token xoxs-abcdefghi", false},
        {"token xoxc-abcdefghij", false},  // not a Slack token type
        {"id AKIAABCDEFGH1234", true},
        {"id AKIAABCDEFGH123", false},
        {"id akiaabcdefgh1234", true},  // the whole pattern ignores case
        {"key AIzaSyA-1234567890_abcde", true},
        {"key AIzaSyA-1234567890_abcd", false},
        // Prefixes in capitals, and by simple case folding.
        {"my key is SK-ABCDEFGHIJ", true},
        {"token GHP_ABCDEFGHIJ0123456789", true},
        {"my key is \xC5\xBFk-abcdefghij", true},      // LONG S as s
        {"my key is s\xE2\x84\xAA-abcdefghij", true},  // KELVIN SIGN as k
        // A token must start at a word boundary.
        {"sk-abcdefghij", true},
        {"(sk-abcdefghij)", true},
        {"key: xsk-abcdefghij", false},
        {"key: 1sk-abcdefghij", false},
        {"key: _sk-abcdefghij", false},
        {"key: \xC3\xA9sk-abcdefghij", false},      // an accented letter
        {"key: e\xCC\x81sk-abcdefghij", false},     // a combining mark
        {"key: \xE2\x80\xBFsk-abcdefghij", false},  // UNDERTIE
        {"key: \xE2\x80\x8Dsk-abcdefghij", false},  // ZERO WIDTH JOINER
        {"key: \xC2\xB2sk-abcdefghij", true},       // SUPERSCRIPT TWO is no word character
        // Glued to a word but one long mixed word: the long-word rule.
        {"xsk-abcdefghij123456", true},
        {"\xFFsk-abcdefghij", true},  // ill-formed UTF-8 is U+FFFD, no word character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sensitive(c.text), c.sensitive) << "text: " << c.text;
    }
}

TEST(IsSensitive, PrivateKeyHeadersButNotPublicKeysOrCertificates) {
    const Case cases[] = {
        {PRIVATE_KEY_BLOCK, true},
        {"-----BEGIN RSA PRIVATE KEY-----", true},
        {"-----BEGIN EC PRIVATE KEY-----", true},
        {"-----BEGIN DSA PRIVATE KEY-----", true},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", true},
        {"-----begin rsa private key-----", true},
        {"the key: -----BEGIN EC PRIVATE KEY-----\nMHcCAQEE", true},
        {"x-----BEGIN PRIVATE KEY-----", true},  // no boundary needed
        {"-----BEGIN RSA PRIVATE KEY----", false},
        {"-----BEGIN RSA2 PRIVATE KEY-----", false},  // the key type is letters and blanks
        {"-----BEGIN RSA PRIVATE\nKEY-----", false},
        {PUBLIC_KEY_BLOCK, false},
        {CERTIFICATE_BLOCK, false},
        {"-----BEGIN PUBLIC KEY-----\nsk-abcdefghij\n-----END PUBLIC KEY-----", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sensitive(c.text), c.sensitive) << "text: " << c.text;
    }
}

TEST(IsSensitive, CardNumbersThatPassTheLuhnTest) {
    const Case cases[] = {
        {"4111 1111 1111 1111", true},
        {"4111 1111 1111 1112", false},
        {"4111-1111-1111-1111", true},
        {"4111-1111-1111-1112", false},
        {"4111111111111111", true},
        {"4111111111111112", false},
        {"4222222222222", true},          // 13 digits
        {"4111111111111111110", true},    // 19 digits
        {"411111111117", false},          // 12 digits pass Luhn but are too short
        {"41111111111111111115", false},  // 20 digits pass Luhn but are too many
        {"4111 1111 1111 1111 0000", false},
        {"card 4111 1111 1111 1111", false},
        {" 4111 1111 1111 1111\n", true},  // trimmed first
        {"4111 1111 1111 111-", false},    // must end with a digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sensitive(c.text), c.sensitive) << "text: " << c.text;
    }
}

TEST(IsSensitive, LongWordsThatMixLettersAndDigits) {
    const std::string two_byte_letters =
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const Case cases[] = {
        {"", false},
        {" \t\n ", false},
        {"a1b2c3d4e5f6g7h8i9j0k1l2m", true},  // 25 characters
        {"a1b2c3d4e5f6 g7h8i9j0k1l2m", false},
        {"a1b2c3d4e5f6@g7h8i9j0k1l2m", false},
        {"abcdefghijklmnopqrstuvwxy", false},
        {"1234567890123456789012345", false},
        {"abcdefghijklmnopq12", false},                  // 19 bytes
        {"abcdefghijklmnopq123", true},                  // 20 bytes
        {two_byte_letters + "a1", true},                 // 12 characters, 22 bytes
        {two_byte_letters + "\xD9\xA1\xD9\xA2", false},  // no ASCII letter or digit
        {"abcdefghij\xC2\xA0klmnop1234", false},         // NO-BREAK SPACE separates
        {"abcdefghij\xE2\x80\x8Bklmnop1234", true},      // ZERO WIDTH SPACE does not
        {"https://example.com/page?id=12345", false},
        {"http://example.com/page?id=12345", false},
        {"HTTPS://EXAMPLE.COM/PAGE?ID=12345", true},
        {"Https://example.com/page?id=12345", true},
        {"example.com/path/to/page1", true},
        {"/home/user/projects/v2/notes", true},
        {"C:\\Users\\me\\Documents\\file1.txt", true},
        // Ill-formed UTF-8 counts as U+FFFD, three bytes each: 19 bytes as
        // given, 21 as read.
        {"abcdefghijklmnop12\xC3", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sensitive(c.text), c.sensitive) << "text: " << c.text;
    }
}

TEST(AsciiDigits, KeepsOnlyTheDigitsZeroToNine) {
    EXPECT_EQ(ascii_digits("4111 1111-1111 1111"), "4111111111111111");
    EXPECT_EQ(ascii_digits("a\xD9\xA1"
                           "2b3\xEF\xBC\x90"),
              "23");
    EXPECT_EQ(ascii_digits("no digits"), "");
}

TEST(PassesLuhn, WalksFromTheRightDoublingEverySecondDigit) {
    const struct {
        const char* digits;
        bool passes;
    } cases[] = {
        {"79927398713", true},
        {"79927398710", false},
        {"59", true},  // 5 doubled adds 1
        {"91", true},  // 9 doubled adds 9
        {"18", true},
        {"81", false},
        {"0", true},
        {"4111111111111111", true},
        {"4111111111111112", false},
        {"4111 1111 1111 1111", false},  // not a digit string
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passes_luhn(c.digits), c.passes) << c.digits;
    }
}

}  // namespace
}  // namespace verrantel
