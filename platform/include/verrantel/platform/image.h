// Images as the platform layer takes them: 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

// RGBA pixels, 8 bits per channel, 4 bytes per pixel, rows top first and back
// to back (no padding): pixels.size() == width * height * 4.
struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes an image file held in memory (PNG; any format the system's image
// loader reads) into RGBA pixels.
Expected<RgbaImage, std::string> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace verrantel::platform
