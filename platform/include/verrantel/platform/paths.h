// Per-application directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

// The per-application data directory: $XDG_DATA_HOME (or ~/.local/share when
// it is unset, empty or not absolute) joined with the application identifier.
// An error when no home directory can be found. Nothing is created.
Expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

}  // namespace verrantel::platform
