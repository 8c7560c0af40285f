/*
 * Assembles the application context that the framework receives at start. The context holds the
 * configuration with the product identity and the window "main", the page store, the window icon,
 * the package details, the access authority and the bridge scripts. main_window_settings fills the
 * window, and load_window_icon and the permission builders supply their parts. build_app_context
 * joins them all in one pass.
 */
#include "app_context.h"

#include <memory>
#include <string>

#include "lib/icons.h"
#include "permissions.h"
#include "verrantel/support/fatal.h"

namespace verrantel {

namespace {

// The size of the window icon: the desktop's standard icon size.
constexpr unsigned WINDOW_ICON_SIZE = 32;

// Every field of the window is set here rather than left to a default: a 440 by 640 window, shown,
// focused and resizable at start.
platform::WindowSettings main_window_settings() {
    platform::WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.title = std::string(PRODUCT_NAME);
    window.width = 440;
    window.height = 640;
    window.create_at_start = true;
    window.visible = true;
    window.focus = true;
    window.focusable = true;
    window.center = false;  // placed by the system
    window.resizable = true;
    window.maximizable = true;
    window.minimizable = true;
    window.closable = true;  // a close request only hides it
    window.decorations = true;
    window.fullscreen = false;
    window.maximized = false;
    window.always_on_top = false;
    window.always_on_bottom = false;
    window.skip_taskbar = false;
    window.drag_drop = true;
    window.zoom_hotkeys = false;
    window.devtools = std::nullopt;  // not set: off
    window.javascript = true;
    window.incognito = false;
    return window;
}

}  // namespace

// An empty embedded PNG and one that fails to decode both give nothing, so a missing icon never
// stops the context from being built.
std::optional<platform::RgbaImage> load_window_icon() {
    const auto png = app_icon_png(WINDOW_ICON_SIZE);
    if (png.empty())
        return std::nullopt;
    auto image = platform::decode_image(png);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

platform::AppContext build_app_context(platform::PageFileTable pages) {
    platform::AppContext context;

    platform::AppConfig& config = context.config;
    config.product_name = std::string(PRODUCT_NAME);
    config.version = std::string(VERSION);
    config.identifier = std::string(IDENTIFIER);
    config.windows.push_back(main_window_settings());
    config.global_bridge = true;
    config.frontend_dist = "../src";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};

    context.pages = std::make_unique<platform::PageFileStore>(pages);
    context.window_icon = load_window_icon();

    // VERSION is the one input checked hard: if it does not parse, fatal is called before the
    // package details are filled.
    auto version = platform::SemVer::parse(VERSION);
    if (!version)
        fatal("the version \"" + std::string(VERSION) + "\" does not parse: " + version.error());
    context.package = platform::PackageDetails{
        .name = std::string(PRODUCT_NAME),
        .version = std::move(*version),
        .authors = "",
        .description = "Quorvale Manager",
        .package_name = "quorvale",
    };

    // The no-argument build_access_table builds its own catalogue, so the table comes from a
    // second build of the same catalogue passed beside it.
    context.authority = std::make_unique<platform::AccessAuthority>(build_permission_catalogue(),
                                                                    build_access_table());
    context.bridge_scripts = platform::bridge_scripts();
    return context;
}

}  // namespace verrantel
