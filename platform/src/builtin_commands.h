// The framework's built-in plugin commands ("plugin:<plugin>|<command>"),
// run once the access decision granted them. Offered here:
//
//   event:   listen, unlisten, emit, emit_to
//   app:     version, name, platform_version, identifier, bundle_type,
//            supports_multiple_windows
//   window:  get_all_windows, title, scale_factor, inner_position,
//            outer_position, inner_size, outer_size, is_fullscreen,
//            is_minimized, is_maximized, is_focused, is_decorated,
//            is_resizable, is_maximizable, is_minimizable, is_closable,
//            is_visible, is_enabled, is_always_on_top, theme,
//            current_monitor, primary_monitor, available_monitors,
//            monitor_from_point, cursor_position
//   webview: get_all_webviews, webview_position, webview_size
//
// The window and web-view queries act on the window named by the "label"
// argument, else on the caller's own. Every other plugin command, granted or
// not (image, menu, path, resources, tray, global-shortcut, the mobile-only
// and the internal toggles), answers "Command <name> is not offered by this
// framework".
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "verrantel/platform/acl.h"

namespace verrantel::platform {

class AppCore;

using Answer = std::function<void(bool ok, std::string value_json)>;

void run_builtin_command(AppCore& core, const std::string& command, const nlohmann::json& args,
                         const Caller& caller, const Answer& answer);

// The commands listed above, with their "plugin:" names.
std::span<const std::string_view> offered_builtin_commands();

}  // namespace verrantel::platform
