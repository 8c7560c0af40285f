// The application context: the identity, the window "main", the page files,
// the permissions, the bridge scripts and the window icon, fixed when the
// program is built and handed to the framework at start.
#pragma once

#include <optional>
#include <string_view>

#include "verrantel/platform/context.h"
#include "verrantel/platform/image.h"
#include "verrantel/platform/page_files.h"

namespace verrantel {

inline constexpr std::string_view PRODUCT_NAME = "Verrantel";
inline constexpr std::string_view VERSION = "0.1.0";
inline constexpr std::string_view IDENTIFIER = "com.verrantel.app";

// Builds the context around the embedded page-file table. Called once, on the
// context thread that `run` starts and joins at once.
platform::AppContext build_app_context(platform::PageFileTable pages);

// The window icon: the 32 by 32 image of the application icon embedded in
// the executable, as RGBA; nothing when it cannot be loaded.
std::optional<platform::RgbaImage> load_window_icon();

// The page-file table generated from the page directory when the program is
// built.
platform::PageFileTable embedded_page_files();

}  // namespace verrantel
