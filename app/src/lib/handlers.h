// The tray menu, the global shortcut and window close requests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "verrantel/platform/app.h"
#include "verrantel/platform/global_shortcut.h"
#include "verrantel/platform/tray.h"

namespace verrantel {

// Ctrl+Shift+V: shows or hides the window "main".
inline const platform::Shortcut TOGGLE_SHORTCUT{platform::MOD_CONTROL | platform::MOD_SHIFT, U'v'};

// The window "main", when the web view labelled "main" sits in a window whose
// web views all bear the window's own label.
std::optional<platform::Window> main_window(const platform::App& app);

// "show": shows and focuses the window; "pause": flips capture and relabels
// the item; "quit": exits with code 0; any other id: nothing.
void on_tray_menu_event(const std::shared_ptr<platform::MenuItem>& pause_item,
                        const platform::App& app, const std::string& item_id);

// On a press: hides the visible window, or shows and focuses it. A release
// (reported from another thread) returns at once.
void on_toggle_shortcut(const platform::App& app, const platform::Shortcut& shortcut,
                        platform::ShortcutState state);

// A close request hides the window instead of closing it.
void hide_on_close(platform::Window& window, platform::WindowEvent& event);

}  // namespace verrantel
