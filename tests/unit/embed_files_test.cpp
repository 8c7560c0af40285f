// The embedding helper of cmake/EmbedFiles.cmake, on two fixture files: an
// empty one, and one with every byte value followed by NUL, LF and CR (259
// bytes, not a whole number of the generator's 16-byte lines).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "embed_fixtures.h"

namespace verrantel {
namespace {

TEST(EmbedFiles, EmptyFileIsAnEmptySpan) {
    EXPECT_TRUE(embed_fixtures::empty.empty());
}

TEST(EmbedFiles, EveryByteValueSurvives) {
    std::vector<std::uint8_t> expected;
    for (int value = 0; value < 256; ++value) {
        expected.push_back(static_cast<std::uint8_t>(value));
    }
    expected.insert(expected.end(), {0x00, 0x0a, 0x0d});

    const auto& span = embed_fixtures::every_byte;
    EXPECT_EQ(std::vector<std::uint8_t>(span.begin(), span.end()), expected);
}

}  // namespace
}  // namespace verrantel
