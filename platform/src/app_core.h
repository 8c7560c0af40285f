// The framework's generic part, shared by App, AppHandle, Window, Webview and
// the backend: the context, managed state, handlers, listeners, and how a
// page's invocation is decided and answered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "backend.h"
#include "events.h"
#include "verrantel/platform/app.h"

namespace verrantel::platform {

// The version of this framework layer, reported by the framework-version
// command.
inline constexpr std::string_view PLATFORM_VERSION = "0.1.0";

// The folder of the per-application data directory that holds the web
// views' own data.
inline constexpr std::string_view WEB_DATA_FOLDER = "webview";

class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
public:
    AppCore(AppContext context, std::map<std::type_index, std::shared_ptr<void>> states,
            InvokeHandler invoke_handler, SetupHook setup,
            std::vector<WindowEventHandler> window_handlers);

    Expected<void, std::string> init_backend();
    // Takes a backend made elsewhere in place of the GTK one: a stand-in that
    // needs no display, for tests and fuzzing.
    void use_backend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }

    // Window and Webview handles are made here (their constructors are ours).
    Window window_handle(std::string label) { return Window(shared_from_this(), std::move(label)); }
    Webview webview_handle(std::string label) {
        return Webview(shared_from_this(), std::move(label));
    }
    AppHandle handle() { return AppHandle(shared_from_this()); }

    const AppContext& context() const { return context_; }
    Backend& backend() { return *backend_; }
    App& app() { return *app_; }
    void* state(std::type_index type) const;

    // The application's run: from App::run, on the main thread.
    [[noreturn]] void run(App& app);
    // From any thread.
    void request_exit(int code);
    Expected<void, std::string> emit(std::string_view event, std::string payload_json,
                                     const EventTarget* to);
    void keep(std::shared_ptr<void> resource) { kept_.push_back(std::move(resource)); }

    // Main thread: the listeners of the built-in event commands.
    ListenerRegistry& listeners() { return listeners_; }

    // BackendHost
    void on_bridge_message(const std::string& webview, const std::string& page_uri,
                           std::string message, Reply reply) override;
    void on_document_committed(const std::string& webview) override;
    void on_window_event(const std::string& window, WindowEvent& event) override;
    PageResponse on_page_request(std::string_view path) override;

private:
    void start();
    [[noreturn]] void exit_now(int code);
    void deliver(const std::string& event, std::string payload_json,
                 const std::optional<EventTarget>& to);

    AppContext context_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    InvokeHandler invoke_handler_;
    SetupHook setup_;
    std::vector<WindowEventHandler> window_handlers_;
    std::unique_ptr<Backend> backend_;
    App* app_ = nullptr;
    std::vector<std::shared_ptr<void>> kept_;
    ListenerRegistry listeners_;
};

// How an answer reaches the page: [true, result] or [false, error value].
std::string reply_json(bool ok, std::string_view value_json);

}  // namespace verrantel::platform
