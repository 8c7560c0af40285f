#include "lib/icons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace verrantel {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> committed(const std::string& name) {
    return read_file(std::filesystem::path(VERRANTEL_SOURCE_DIR) / "app" / "icons" / name);
}

std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

// The program carries exactly the committed images (so a changed drawing
// that was run through scripts/make-icons.sh reaches the build).
TEST(Icons, EmbeddedImagesAreTheCommittedFiles) {
    const auto tray = committed("tray-icon.png");
    ASSERT_FALSE(tray.empty());
    EXPECT_EQ(bytes(tray_icon_png()), tray);

    for (unsigned size : {16u, 24u, 32u, 48u, 64u, 256u}) {
        SCOPED_TRACE(size);
        const auto image = committed("app-" + std::to_string(size) + ".png");
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(bytes(app_icon_png(size)), image);
    }
}

TEST(Icons, OtherSizesHaveNoImage) {
    for (unsigned size : {0u, 1u, 15u, 17u, 44u, 128u, 255u, 257u, 512u, 4294967295u}) {
        EXPECT_TRUE(app_icon_png(size).empty()) << size;
    }
}

}  // namespace
}  // namespace verrantel
