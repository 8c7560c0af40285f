/*
 * Maps a request to one of the embedded byte arrays and returns a view of it, without copying.
 */
#include "lib/icons.h"

#include "icon_images.h"

namespace verrantel {

std::span<const std::uint8_t> tray_icon_png() {
    return icon_images::tray_icon_png;
}

std::span<const std::uint8_t> app_icon_png(unsigned size) {
    switch (size) {
        case 16:
            return icon_images::app_icon_16_png;
        case 24:
            return icon_images::app_icon_24_png;
        case 32:
            return icon_images::app_icon_32_png;
        case 48:
            return icon_images::app_icon_48_png;
        case 64:
            return icon_images::app_icon_64_png;
        case 256:
            return icon_images::app_icon_256_png;
        // A size between the listed ones, such as 128, gives an empty span, not the nearest image.
        default:
            return {};
    }
}

}  // namespace verrantel
