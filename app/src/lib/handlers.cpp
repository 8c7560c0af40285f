/*
 * The tray menu, the toggle shortcut and close requests all act on the window found by
 * `main_window`. The pause item flips the `paused` flag in `AppState` that the monitor reads.
 * Results of the window calls are ignored.
 */
#include "lib/handlers.h"

#include "lib/app_state.h"

namespace verrantel {

namespace {
constexpr std::string_view MAIN_LABEL = "main";
}

std::optional<platform::Window> main_window(const platform::App& app) {
    const std::optional<platform::Webview> webview = app.get_webview(MAIN_LABEL);
    if (!webview)
        return std::nullopt;
    platform::Window window = webview->window();
    // A window that also holds a web view under any other label is not taken. For example, window
    // "main" with a second view "x" gives no window.
    for (const platform::Webview& other : window.webviews()) {
        if (other.label() != window.label())
            return std::nullopt;
    }
    return window;
}

void on_tray_menu_event(const std::shared_ptr<platform::MenuItem>& pause_item,
                        const platform::App& app, const std::string& item_id) {
    if (item_id == "show") {
        if (auto window = main_window(app)) {
            (void)window->show();
            (void)window->set_focus();
        }
    } else if (item_id == "pause") {
        auto& paused = app.state<AppState>().paused;
        // A separate load and store are enough here, because the main thread is the only writer.
        const bool now_paused = !paused.load();
        paused.store(now_paused);
        (void)pause_item->set_text(now_paused ? "Resume capture" : "Pause capture");
    } else if (item_id == "quit") {
        app.exit(0);
    }
}

void on_toggle_shortcut(const platform::App& app, const platform::Shortcut&,
                        platform::ShortcutState state) {
    // Only a press toggles, so one keystroke does not hide and then show again on its release.
    if (state == platform::ShortcutState::Released)
        return;
    auto window = main_window(app);
    if (!window)
        return;
    const auto visible = window->is_visible();
    // A visibility query that fails counts as hidden, so the window is shown.
    if (visible && *visible) {
        (void)window->hide();
    } else {
        (void)window->show();
        (void)window->set_focus();
    }
}

void hide_on_close(platform::Window& window, platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::CloseRequested)
        return;
    (void)window.hide();
    // The hook may be empty; the window is hidden either way.
    if (event.prevent_close)
        event.prevent_close();
}

}  // namespace verrantel
