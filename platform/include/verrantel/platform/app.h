// The desktop web-view application framework: an application with windows
// that each hold one web view showing the embedded page, commands invoked by
// pages, events emitted to pages, managed state shared by type, and the
// GTK main loop.
//
// Threads: App, Window and Webview are used on the main thread only (every
// callback of the framework runs there). AppHandle may be copied to and used
// from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "verrantel/platform/context.h"
#include "verrantel/support/expected.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {

class App;
class AppCore;  // the backend's shared part
class Webview;

// A window of the application, found by label. Each operation answers at
// once (on the main thread) with a result that may be an error.
class Window {
public:
    const std::string& label() const;
    // Makes a hidden window visible and activates it; leaves a visible window
    // (minimized or not) unchanged: show never restores a minimized window.
    Expected<void, std::string> show();
    // Hides the window; its page stays loaded.
    Expected<void, std::string> hide();
    // Brings a visible, not minimized window to the front and gives it the
    // keyboard focus; does nothing in any other case.
    Expected<void, std::string> set_focus();
    // Whether the window is visible (also when it is minimized).
    Expected<bool, std::string> is_visible() const;
    // The web views the window holds (one, with the window's label).
    std::vector<Webview> webviews() const;

private:
    friend class AppCore;
    Window(std::shared_ptr<AppCore> core, std::string label);
    std::shared_ptr<AppCore> core_;
    std::string label_;
};

// The web view inside a window.
class Webview {
public:
    const std::string& label() const;
    Window window() const;

private:
    friend class AppCore;
    Webview(std::shared_ptr<AppCore> core, std::string label);
    std::shared_ptr<AppCore> core_;
    std::string label_;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Focused, Unfocused, Resized, Moved, Destroyed };
    Kind kind;
    // For CloseRequested: keeps the window open.
    std::function<void()> prevent_close;
};

// One command call from a page. It must be answered exactly once, with
// resolve or reject; the framework rejects it for the dispatcher when the
// dispatcher declines it (returns false) without answering.
class Invoke {
public:
    const std::string& command() const;
    const nlohmann::json& args() const;  // always a JSON object
    App& app() const;
    // The label of the web view (and window) whose page made the call.
    const std::string& webview_label() const;

    // Takes a text argument by key. When the key is missing or its value is no
    // JSON string, rejects the call with the framework's message
    // ("invalid args `text` for command `copy_to_clipboard`: ...") and returns
    // nothing; the command's body must then not run.
    std::optional<std::string> take_string_arg(std::string_view key);

    // Answers with a JSON value (compact JSON text, "null" for null).
    void resolve(std::string json);
    // Answers with a JSON error value (a JSON text; a plain string is "\"...\"").
    void reject(std::string json);
    bool answered() const;

    Invoke(Invoke&&) noexcept;
    Invoke& operator=(Invoke&&) noexcept;
    ~Invoke();

    struct Impl;
    explicit Invoke(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

using InvokeHandler = std::function<bool(Invoke&)>;
using SetupHook = std::function<Expected<void, std::string>(App&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

// A copyable, thread-safe handle to the running application.
class AppHandle {
public:
    // The managed value of type T; a fatal error when none was registered.
    template <class T>
    T& state() const {
        return *static_cast<T*>(state_ptr(typeid(T)));
    }

    // Sends the event with its JSON payload (serialised once, by the caller)
    // to every page that has a listener for the name at this moment. Checks
    // the name: letters, digits, "-", "/", ":", "_".
    Expected<void, std::string> emit(std::string_view event, std::string payload_json) const;

    // Ends the event loop: removes what the application keeps (tray icon,
    // shortcuts), hides the windows and ends the process with the code.
    void exit(int code) const;

private:
    friend class App;
    friend class AppCore;
    explicit AppHandle(std::shared_ptr<AppCore> core);
    void* state_ptr(std::type_index type) const;
    std::shared_ptr<AppCore> core_;
};

// The running application, on the main thread.
class App {
public:
    AppHandle handle() const;

    template <class T>
    T& state() const {
        return handle().state<T>();
    }
    Expected<void, std::string> emit(std::string_view event, std::string payload_json) const {
        return handle().emit(event, std::move(payload_json));
    }
    void exit(int code) const { handle().exit(code); }

    std::optional<Window> get_window(std::string_view label) const;
    std::optional<Webview> get_webview(std::string_view label) const;

    // The per-application data directory (see paths.h) for this identifier.
    Expected<std::filesystem::path, std::string> app_data_dir() const;

    // Keeps an object (a tray icon, a shortcut registration) alive until the
    // application exits; kept objects are destroyed, newest first, on exit.
    void keep(std::shared_ptr<void> resource);

    // Runs the GTK main loop: creates the windows marked for creation at
    // start, runs the set-up hook, then dispatches until an exit request.
    // Never returns.
    [[noreturn]] void run();

private:
    friend class AppBuilder;
    explicit App(std::shared_ptr<AppCore> core);
    std::shared_ptr<AppCore> core_;
};

class AppBuilder {
public:
    AppBuilder();
    ~AppBuilder();

    // Registers one managed value per type.
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHandler handler);

    // Builds the application from the context (GTK initialised, web context
    // with the page scheme, access authority); an error describes what failed.
    Expected<App, std::string> build(AppContext context);

private:
    AppBuilder& manage_erased(std::type_index type, std::shared_ptr<void> value);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace verrantel::platform
