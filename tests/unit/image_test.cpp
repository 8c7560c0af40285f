#include "verrantel/platform/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace verrantel::platform {
namespace {

std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream in(std::string(VERRANTEL_TESTDATA_DIR) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DecodeImage, GivesTightRgbaRows) {
    // rgba-3x2.png: pixel (x, y) = (10x, 100 + y, 200 + x + y, 50x + 20y).
    auto rgba = decode_image(read_file("rgba-3x2.png"));
    ASSERT_TRUE(rgba.has_value()) << rgba.error();
    EXPECT_EQ(rgba->width, 3u);
    EXPECT_EQ(rgba->height, 2u);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            expected.insert(expected.end(),
                            {std::uint8_t(10 * x), std::uint8_t(100 + y), std::uint8_t(200 + x + y),
                             std::uint8_t(50 * x + 20 * y)});
        }
    }
    EXPECT_EQ(rgba->pixels, expected);

    // rgb-5x3.png has no alpha and 15-byte rows (padded in memory): pixel
    // (x, y) = (x, 10y, x + y), made opaque.
    auto rgb = decode_image(read_file("rgb-5x3.png"));
    ASSERT_TRUE(rgb.has_value()) << rgb.error();
    EXPECT_EQ(rgb->width, 5u);
    EXPECT_EQ(rgb->height, 3u);
    expected.clear();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            expected.insert(expected.end(),
                            {std::uint8_t(x), std::uint8_t(10 * y), std::uint8_t(x + y), 255});
        }
    }
    EXPECT_EQ(rgb->pixels, expected);
}

TEST(DecodeImage, RejectsWhatIsNoImage) {
    std::vector<std::uint8_t> png = read_file("rgba-3x2.png");
    ASSERT_FALSE(png.empty());
    const std::vector<std::vector<std::uint8_t>> inputs{
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),  // truncated
    };
    for (const auto& input : inputs) {
        auto image = decode_image(input);
        ASSERT_FALSE(image.has_value()) << input.size() << " bytes decoded";
        EXPECT_THAT(image.error(), ::testing::StartsWith("cannot decode"));
    }
}

}  // namespace
}  // namespace verrantel::platform
