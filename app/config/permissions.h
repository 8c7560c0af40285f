// The page's permissions: the catalogue of the framework's built-in plugins
// and the access table resolved from it. A page in the window "main", served
// from the application's own origin, may invoke the commands of the default
// groups of the nine core plugins (92 commands); no global-shortcut command;
// a window with any other label none of them.
#pragma once

#include <string_view>

#include "verrantel/platform/acl.h"

namespace verrantel {

// The framework-version command of the "core:app" plugin.
inline constexpr std::string_view FRAMEWORK_VERSION_COMMAND = "platform_version";

// The 11 plugin manifests (170 commands, 340 entries).
platform::PermissionCatalogue build_permission_catalogue();

// The grants that the default group of "core" resolves to: each command of
// those groups, for pages of the local origin in the window "main".
platform::AccessTable build_access_table(const platform::PermissionCatalogue& catalogue);
platform::AccessTable build_access_table();

}  // namespace verrantel
