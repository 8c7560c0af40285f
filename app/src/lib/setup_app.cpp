#include "lib/setup_app.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "lib/app_state.h"
#include "lib/handlers.h"
#include "lib/icons.h"
#include "lib/open_history.h"
#include "monitor.h"
#include "verrantel/platform/image.h"
#include "verrantel/platform/paths.h"
#include "verrantel/platform/tray.h"

namespace verrantel {

namespace {

constexpr const char* DATABASE_FILE = "history.db";
constexpr const char* TRAY_TOOLTIP = "Verrantel";

// Reports a file or folder that group or others can still use.
void report_not_private(const std::filesystem::path& path, const std::string& error) {
    std::fprintf(stderr, "Could not make %s private to its owner: %s\n", path.c_str(),
                 error.c_str());
}

// Makes the data folder and an existing history.db its owner's alone before
// anything is read or written there. A folder that cannot be created is
// left for open_db to report; a mode that cannot be changed costs one line
// for each path, and the history is used all the same.
void make_history_private(const std::filesystem::path& dir, const std::filesystem::path& database) {
    using Step = platform::PrivateDirectoryError::Step;
    if (auto made = platform::ensure_private_directory(dir); !made) {
        if (made.error().step == Step::create)
            return;
        report_not_private(dir, made.error().message);
    }
    if (auto tightened = platform::restrict_to_owner(database); !tightened)
        report_not_private(database, tightened.error());
}

// Starts the detached, unnamed monitor thread.
void spawn_monitor(platform::AppHandle handle) {
    try {
        std::thread([app = std::move(handle)] { thread_top([&] { run_monitor(app); }); }).detach();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace

Expected<void, std::string> setup_app(platform::App& app) {
    auto dir = app.app_data_dir();
    if (!dir)
        fatal("could not resolve the app data directory: " + dir.error());
    const std::filesystem::path database = *dir / DATABASE_FILE;
    make_history_private(*dir, database);

    AppState& state = app.state<AppState>();
    open_history(database, state);

    auto show = platform::MenuItem::create("show", "Open window", true);
    if (!show)
        return Unexpected(std::move(show).error());
    auto pause = platform::MenuItem::create("pause", "Pause capture", true);
    if (!pause)
        return Unexpected(std::move(pause).error());
    auto quit = platform::MenuItem::create("quit", "Quit", true);
    if (!quit)
        return Unexpected(std::move(quit).error());

    auto menu = platform::Menu::with_items({*show, *pause, *quit});
    if (!menu)
        return Unexpected(std::move(menu).error());

    auto image = platform::decode_image(tray_icon_png());
    if (!image)
        return Unexpected(std::move(image).error());

    auto tray = platform::TrayIcon::create(platform::TrayIconOptions{
        .icon = std::move(*image),
        .icon_as_template = true,
        .menu_on_left_click = true,
        .tooltip = TRAY_TOOLTIP,
        .menu = *menu,
        .on_menu_event = [pause_item = *pause,
                          app](const std::string& id) { on_tray_menu_event(pause_item, app, id); },
    });
    if (!tray)
        return Unexpected(std::move(tray).error());
    app.keep(std::shared_ptr<platform::TrayIcon>(std::move(*tray)));

    auto shortcuts = platform::GlobalShortcuts::register_all(
        {TOGGLE_SHORTCUT},
        [app](const platform::Shortcut& shortcut, platform::ShortcutState pressed) {
            on_toggle_shortcut(app, shortcut, pressed);
        });
    if (!shortcuts)
        return Unexpected(std::move(shortcuts).error());
    app.keep(std::shared_ptr<platform::GlobalShortcuts>(std::move(*shortcuts)));

    spawn_monitor(app.handle());
    return {};
}

}  // namespace verrantel
