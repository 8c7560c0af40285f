// The icon images embedded in the program: the tray glyph and the
// application icon at the sizes the window and the system ask for. Both are
// PNG files (8-bit RGBA), made from the drawings in app/icons/source by
// scripts/make-icons.sh; decoding them is up to the caller.
#pragma once

#include <cstdint>
#include <span>

namespace verrantel {

// The tray glyph: 44 by 44 pixels, black, drawn by its alpha channel alone.
std::span<const std::uint8_t> tray_icon_png();

// The application icon at `size` by `size` pixels, for a size of 16, 24, 32,
// 48, 64 or 256; an empty span for any other size.
std::span<const std::uint8_t> app_icon_png(unsigned size);

}  // namespace verrantel
