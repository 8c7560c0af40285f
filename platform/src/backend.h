// The seam between the framework's generic part (AppCore) and the toolkit
// that shows windows and web views (GTK 3 + WebKitGTK on X11 here). Another
// backend implements the same interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "verrantel/platform/app.h"
#include "verrantel/platform/context.h"
#include "verrantel/platform/page_files.h"
#include "verrantel/support/expected.h"

namespace verrantel::platform {

// A window's state as the read-only window queries report it. Sizes and
// positions in physical pixels.
struct WindowInfo {
    std::string title;
    int inner_width = 0, inner_height = 0;
    int outer_width = 0, outer_height = 0;
    int inner_x = 0, inner_y = 0;
    int outer_x = 0, outer_y = 0;
    double scale_factor = 1;
    bool fullscreen = false, minimized = false, maximized = false, focused = false;
    bool decorated = true, resizable = true, maximizable = true, minimizable = true;
    bool closable = true, visible = false, enabled = true, always_on_top = false;
    bool dark_theme = false;
};

struct MonitorInfo {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // physical pixels
    double scale_factor = 1;
};

// What the backend reports to the generic part; called on the main thread.
class BackendHost {
public:
    using Reply = std::function<void(std::string reply_json)>;

    // A bridge message from the page of a web view at `page_uri`. `reply` must
    // be called exactly once (from the main thread).
    virtual void on_bridge_message(const std::string& webview, const std::string& page_uri,
                                   std::string message, Reply reply) = 0;
    // A new document was committed in a web view's top frame.
    virtual void on_document_committed(const std::string& webview) = 0;
    virtual void on_window_event(const std::string& window, WindowEvent& event) = 0;
    // A request to the application's own origin.
    virtual PageResponse on_page_request(std::string_view path) = 0;

protected:
    ~BackendHost() = default;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual Expected<void, std::string> create_window(const WindowSettings& settings,
                                                      const std::optional<RgbaImage>& icon,
                                                      const std::vector<std::string>& scripts) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;

    virtual Expected<void, std::string> show(std::string_view label) = 0;
    virtual Expected<void, std::string> hide(std::string_view label) = 0;
    virtual Expected<void, std::string> focus(std::string_view label) = 0;
    virtual Expected<bool, std::string> is_visible(std::string_view label) const = 0;
    virtual Expected<WindowInfo, std::string> window_info(std::string_view label) const = 0;

    virtual std::vector<MonitorInfo> monitors() const = 0;
    virtual std::optional<MonitorInfo> primary_monitor() const = 0;
    virtual std::optional<MonitorInfo> current_monitor(std::string_view label) const = 0;
    virtual std::optional<MonitorInfo> monitor_at(int x, int y) const = 0;
    virtual std::optional<std::pair<int, int>> cursor_position() const = 0;

    // Runs a script in the web view's current top-level document; no result.
    virtual void run_script(std::string_view webview, const std::string& script) = 0;

    // Runs `task` on the main thread: at once when called there, else queued.
    virtual void invoke_on_main(std::function<void()> task) = 0;
    // Queues `task` for the main loop, from any thread; never runs it at once.
    virtual void post(std::function<void()> task) = 0;

    // Hides every window and pushes pending requests to the display.
    virtual void hide_all_and_flush() = 0;
    // Runs the main loop; returns only when it is quit.
    virtual void run_loop() = 0;
};

// Initialises GTK on X11; an error when no display can be opened. The web
// views keep their own data (storage, caches) in `web_data_dir`, which is
// made private to the user, or nowhere on disk when it is absent.
Expected<std::unique_ptr<Backend>, std::string> create_gtk_backend(
    BackendHost& host, std::optional<std::filesystem::path> web_data_dir);

}  // namespace verrantel::platform
