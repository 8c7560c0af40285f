/*
 * Checks the context the application is built from. This covers the product configuration, the
 * settings of its single main window, the package metadata, the bridge scripts, the access
 * authority and the embedded page files. A separate test checks the window icon, decoded to RGBA
 * pixels.
 */
#include "app_context.h"

#include <gtest/gtest.h>

#include <string>

namespace verrantel {
namespace {

TEST(AppContext, CarriesTheIdentityTheWindowAndThePage) {
    // The context is built from the embedded page files, the same files the page lookups at the
    // end of the first test read back.
    const platform::AppContext context = build_app_context(embedded_page_files());

    EXPECT_EQ(context.config.product_name, "Verrantel");
    EXPECT_EQ(context.config.version, "0.1.0");
    EXPECT_EQ(context.config.identifier, "com.verrantel.app");
    EXPECT_TRUE(context.config.global_bridge);
    EXPECT_EQ(context.config.frontend_dist, "../src");
    EXPECT_EQ(
        context.config.bundle_icons,
        (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                  "icons/icon.icns", "icons/icon.ico"}));

    // The assertion stops the test before `front()` could be called on an empty list.
    ASSERT_EQ(context.config.windows.size(), 1u);
    const platform::WindowSettings& main = context.config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Verrantel");
    EXPECT_EQ(main.width, 440);
    EXPECT_EQ(main.height, 640);
    EXPECT_FALSE(main.x.has_value());  // placed by the system
    EXPECT_FALSE(main.center);
    EXPECT_TRUE(main.create_at_start && main.visible && main.focus && main.resizable &&
                main.decorations);
    EXPECT_FALSE(main.skip_taskbar || main.always_on_top || main.zoom_hotkeys);
    EXPECT_FALSE(main.devtools.has_value());

    EXPECT_EQ(context.package.name, "Verrantel");
    EXPECT_EQ(context.package.version, (platform::SemVer{0, 1, 0, "", ""}));
    EXPECT_EQ(context.package.authors, "");
    EXPECT_EQ(context.package.description, "Quorvale Manager");
    EXPECT_EQ(context.package.package_name, "quorvale");

    EXPECT_EQ(context.bridge_scripts.size(), 2u);
    ASSERT_NE(context.authority, nullptr);
    // The count pins the size of the shipped access table, so adding or removing any entry changes
    // this number.
    EXPECT_EQ(context.authority->table().allowed.size(), 92u);
    // App commands are unchecked here, which is why the access test's table passes unknown and
    // application commands to the dispatcher.
    EXPECT_FALSE(context.authority->table().check_app_commands);

    ASSERT_NE(context.pages, nullptr);
    // Each page is looked up by its path with a leading slash.
    for (const char* path : {"/index.html", "/main.js", "/styles.css", "/bidi_data.js"}) {
        EXPECT_TRUE(context.pages->get(path).has_value()) << path;
    }
}

TEST(AppContext, TheWindowIconIsThe32PixelApplicationIconAsRgba) {
    const std::optional<platform::RgbaImage> icon = load_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    // 32 × 32 pixels of 4 bytes each make 4096 bytes; the assertion guards the indexed reads
    // below.
    ASSERT_EQ(icon->pixels.size(), 32u * 32u * 4u);
    // Transparent corners, an opaque middle.
    EXPECT_EQ(icon->pixels[3], 0);
    // Pixel (16, 16) starts at byte (16 × 32 + 16) × 4 = 2112, so its alpha is byte 2115.
    EXPECT_EQ(icon->pixels[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace verrantel
