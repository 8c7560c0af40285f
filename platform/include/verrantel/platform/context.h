// The application context: everything the framework must know about the
// application before it runs, made once at start and never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verrantel/platform/acl.h"
#include "verrantel/platform/image.h"
#include "verrantel/platform/page_files.h"
#include "verrantel/support/expected.h"

namespace verrantel::platform {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    // Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (Semantic Versioning 2.0.0).
    static Expected<SemVer, std::string> parse(std::string_view text);
    bool operator==(const SemVer&) const = default;
};

// The settings of one window and its web view. Sizes are logical pixels.
// Settings that only another operating system could honour are not listed.
struct WindowSettings {
    std::string label;
    std::string url = "index.html";  // a path inside the page files
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> x;  // not set: the system places the window
    std::optional<double> y;
    bool create_at_start = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool drag_drop = true;
    bool zoom_hotkeys = false;
    std::optional<bool> devtools;  // not set: off
    bool javascript = true;
    bool incognito = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    bool global_bridge = false;  // inject the bridge scripts into every page
    std::string frontend_dist;   // the page directory, relative to app/
    std::vector<std::string> bundle_icons;
};

struct PackageDetails {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    AppConfig config;
    PackageDetails package;
    std::optional<RgbaImage> window_icon;
    std::unique_ptr<AccessAuthority> authority;
    std::unique_ptr<PageFileStore> pages;
    std::vector<std::string> bridge_scripts;  // run before every page's own scripts
};

// The global name of the bridge object in every page.
inline constexpr std::string_view BRIDGE_GLOBAL = "__VERRANTEL__";

// The two bridge scripts: the page-side interface that defines the bridge
// object (`core.invoke`, `event.listen`, ...), then the global-shortcut page
// interface that adds `globalShortcut`.
std::vector<std::string> bridge_scripts();

}  // namespace verrantel::platform
