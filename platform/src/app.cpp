// App, AppBuilder, AppHandle, Window, Webview, Invoke, and the generic part of
// the framework (AppCore).
#include <utility>

#include "app_core.h"
#include "bridge_message.h"
#include "builtin_commands.h"
#include "verrantel/platform/paths.h"

namespace verrantel::platform {

namespace {

// Turns a message into a quoted string, the form reject expects for a plain-text error value.
std::string json_string(std::string_view text) {
    return js_string_literal(text);
}

}  // namespace

// Frames an answer as the two-element array [ok, value]. The value text is inserted unchecked, so
// it must already be JSON, and an empty text stands for null: reply_json(true, "") gives
// [true,null], and reply_json(false, "\"x\"") gives [false,"x"].
std::string reply_json(bool ok, std::string_view value_json) {
    std::string out = ok ? "[true," : "[false,";
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += ']';
    return out;
}

// ---------------------------------------------------------------- Invoke

struct Invoke::Impl {
    std::string command;
    nlohmann::json args;
    std::string webview;
    App* app = nullptr;
    // Sends the reply toward the page; it is called only through respond, and at most once.
    Answer answer;
    bool answered = false;

    // The first answer is final: later resolve or reject calls are dropped, as is the rejection
    // the destructor or move assignment would add, so the page gets one reply.
    void respond(bool ok, std::string json) {
        if (answered) {
            return;  // one answer per call
        }
        answered = true;
        answer(ok, std::move(json));
    }
};

Invoke::Invoke(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from Invoke holds no Impl; the destructor and move assignment check for that before
// answering.
Invoke::Invoke(Invoke&&) noexcept = default;
// The call being overwritten is rejected as unanswered before it is replaced, as the destructor
// would do, so its page's promise still settles.
Invoke& Invoke::operator=(Invoke&& other) noexcept {
    if (this != &other) {
        if (impl_ && !impl_->answered) {
            impl_->respond(false, json_string("Command " + impl_->command + " was not answered"));
        }
        impl_ = std::move(other.impl_);
    }
    return *this;
}
Invoke::~Invoke() {
    // A call that its handler dropped unanswered must not leave the page's
    // promise pending for ever.
    if (impl_ && !impl_->answered) {
        impl_->respond(false, json_string("Command " + impl_->command + " was not answered"));
    }
}

const std::string& Invoke::command() const {
    return impl_->command;
}
const nlohmann::json& Invoke::args() const {
    return impl_->args;
}
App& Invoke::app() const {
    return *impl_->app;
}
const std::string& Invoke::webview_label() const {
    return impl_->webview;
}
bool Invoke::answered() const {
    return impl_->answered;
}
void Invoke::resolve(std::string json) {
    impl_->respond(true, std::move(json));
}
void Invoke::reject(std::string json) {
    impl_->respond(false, std::move(json));
}

// Both failures share the message prefix. For command copy_to_clipboard and key "text", a missing
// key rejects with the prefix followed by "command copy_to_clipboard missing required key text". A
// value of 5 gives the prefix, "invalid type: ", json_kind's name for the value and ", expected a
// string". After either rejection the call counts as answered, so a later resolve is ignored.
std::optional<std::string> Invoke::take_string_arg(std::string_view key) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + impl_->command + "`: ";
    const auto it = impl_->args.find(key);
    if (it == impl_->args.end()) {
        reject(json_string(prefix + "command " + impl_->command + " missing required key " +
                           std::string(key)));
        return std::nullopt;
    }
    if (!it->is_string()) {
        reject(json_string(prefix + "invalid type: " + json_kind(*it) + ", expected a string"));
        return std::nullopt;
    }
    return it->get<std::string>();
}

// ---------------------------------------------------------------- AppCore

AppCore::AppCore(AppContext context, std::map<std::type_index, std::shared_ptr<void>> states,
                 InvokeHandler invoke_handler, SetupHook setup,
                 std::vector<WindowEventHandler> window_handlers)
    : context_(std::move(context)),
      states_(std::move(states)),
      invoke_handler_(std::move(invoke_handler)),
      setup_(std::move(setup)),
      window_handlers_(std::move(window_handlers)) {}

// An error from app_data_dir is not passed on; the backend simply gets no data path. Only a
// failure to create the backend makes build fail.
Expected<void, std::string> AppCore::init_backend() {
    // The web views' data goes into the per-application data directory,
    // beside what the application keeps there; with no home directory to
    // find it in, they keep nothing on disk.
    std::optional<std::filesystem::path> web_data;
    if (auto dir = platform::app_data_dir(context_.config.identifier)) {
        web_data = *dir / WEB_DATA_FOLDER;
    }
    auto backend = create_gtk_backend(*this, std::move(web_data));
    if (!backend) {
        return Unexpected(std::move(backend).error());
    }
    backend_ = std::move(*backend);
    return {};
}

// The lookup uses the exact type, so a value registered with manage<Base> is not found by
// state<Derived>. The returned pointer does not own the value; states_ holds it for the life of
// the core.
void* AppCore::state(std::type_index type) const {
    const auto it = states_.find(type);
    if (it == states_.end()) {
        fatal(std::string("no managed state of the type ") + type.name() +
              " was registered with the application");
    }
    return it->second.get();
}

// app_ points to the caller's App, which every Invoke and the set-up hook receive. App::run passes
// *this and never returns, so that App outlives the loop. If run_loop does return, the process
// still ends, with code 0.
void AppCore::run(App& app) {
    app_ = &app;
    // Windows and the set-up hook come once the loop runs, so that anything
    // they start is dispatched by it.
    backend_->post([self = shared_from_this()] { self->start(); });
    backend_->run_loop();
    exit_now(0);
}

// Windows are created in configuration order, skipping those not marked for the start, and any
// failure is fatal. The bridge scripts are injected only when global_bridge is set. The hook runs
// after every start window exists, so get_window finds them from inside it.
void AppCore::start() {
    for (const WindowSettings& settings : context_.config.windows) {
        if (!settings.create_at_start) {
            continue;
        }
        auto created = backend_->create_window(
            settings, context_.window_icon,
            context_.config.global_bridge ? context_.bridge_scripts : std::vector<std::string>{});
        if (!created) {
            fatal("setting up the application failed: creating the window \"" + settings.label +
                  "\": " + created.error());
        }
    }
    context_.pages->setup();
    if (setup_) {
        if (auto result = setup_(*app_); !result) {
            fatal("setting up the application failed: " + result.error());
        }
    }
}

void AppCore::request_exit(int code) {
    // Always through the loop: the caller (a menu handler) returns first.
    backend_->post([self = shared_from_this(), code] { self->exit_now(code); });
}

void AppCore::exit_now(int code) {
    // What the application keeps goes first, newest first (the tray icon
    // disappears), then the windows; no static destructor runs, since other
    // threads of the application may still be running.
    while (!kept_.empty()) {
        // Popping one element at a time fixes the newest-first order, which clear() would not
        // guarantee.
        kept_.pop_back();
    }
    backend_->hide_all_and_flush();
    end_process(code);
}

// Only the name check happens on the calling thread, so an invalid name is the only error a caller
// sees. Delivery is queued, and the listening pages are looked up when it runs on the main thread,
// not at the call. The target is copied because the pointer need not outlive the call.
Expected<void, std::string> AppCore::emit(std::string_view event, std::string payload_json,
                                          const EventTarget* to) {
    if (!is_valid_event_name(event)) {
        return Unexpected("invalid event name \"" + std::string(event) +
                          "\": only letters, digits, \"-\", \"/\", \":\" and \"_\" may be used");
    }
    std::optional<EventTarget> target;
    if (to != nullptr) {
        target = *to;
    }
    // The payload moves to the main thread as it is; the scripts that carry
    // it are made there, one at a time.
    backend_->invoke_on_main([self = shared_from_this(), event = std::string(event),
                              payload = std::move(payload_json),
                              target = std::move(target)]() mutable {
        self->deliver(event, std::move(payload), target);
    });
    return {};
}

void AppCore::deliver(const std::string& event, std::string payload_json,
                      const std::optional<EventTarget>& to) {
    // Each reached entry pairs a web-view label with what for_each_delivery_script needs to build
    // that page's scripts, which run there in order.
    const auto reached = listeners_.reached_by(event, to ? &*to : nullptr);
    for (const auto& page : reached) {
        const std::string& webview = page.first;
        for_each_delivery_script(event, page.second, payload_json, [&](const std::string& script) {
            backend_->run_script(webview, script);
        });
    }
}

// Each call from a page takes one path. A message that does not parse, or a command the authority
// refuses, is refused at once. A granted "plugin:" command runs as a built-in. Everything else
// becomes an Invoke for the application's handler, and a declined call is rejected as not found.
void AppCore::on_bridge_message(const std::string& webview, const std::string& page_uri,
                                std::string message, Reply reply) {
    const auto refuse = [&](const std::string& text) {
        reply(reply_json(false, json_string(text)));
    };
    // Checked and parsed here, once for every command: nothing deeper than
    // the bound reaches a command's recursive copies and serialisations.
    auto parsed = parse_bridge_message(message);
    if (!parsed) {
        refuse(parsed.error());
        return;
    }
    const std::string& command = parsed->command;
    nlohmann::json& args = parsed->args;

    // The web view carries the window's label.
    const Caller caller{webview, webview, is_local_origin(page_uri), page_uri};
    const AccessDecision decision = context_.authority->decide(command, caller);
    if (decision == AccessDecision::NotAllowed) {
        refuse(not_allowed_message(command));
        return;
    }
    // reply is captured by copy, so the answer still works if the handler moves the Invoke
    // elsewhere and answers later.
    Answer answer = [reply](bool ok, std::string json) { reply(reply_json(ok, json)); };
    // decide never returns ToDispatcher for a plugin command, so plugin commands reach this point
    // only when granted.
    if (decision == AccessDecision::Granted && command.starts_with("plugin:")) {
        run_builtin_command(*this, command, args, caller, answer);
        return;
    }

    auto impl = std::make_unique<Invoke::Impl>();
    impl->command = command;
    impl->args = std::move(args);
    impl->webview = webview;
    impl->app = app_;
    impl->answer = std::move(answer);
    Invoke invoke(std::move(impl));
    // A missing handler counts as declining. A handler that answers and still returns false keeps
    // its answer, since respond drops the rejection. If the handler returns true without answering
    // or moving the Invoke away, the destructor rejects the call when this function returns.
    const bool handled = invoke_handler_ && invoke_handler_(invoke);
    if (!handled) {
        invoke.reject(json_string(not_found_message(command)));
    }
}

void AppCore::on_document_committed(const std::string& webview) {
    // Listeners belong to the document that registered them.
    listeners_.clear(webview);
}

// Handlers run in registration order on the same event object, so a prevent_close called by one
// holds for all. For Destroyed, the window's listeners are cleared only after the handlers ran.
void AppCore::on_window_event(const std::string& label, WindowEvent& event) {
    Window window = window_handle(label);
    for (const auto& handler : window_handlers_) {
        handler(window, event);
    }
    if (event.kind == WindowEvent::Kind::Destroyed) {
        listeners_.clear(label);
        // With the last window gone nothing is left to show: the loop ends.
        if (backend_->window_labels().empty()) {
            request_exit(0);
        }
    }
}

PageResponse AppCore::on_page_request(std::string_view path) {
    return serve_page_request(*context_.pages, path);
}

// ---------------------------------------------------------------- handles

Window::Window(std::shared_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}
const std::string& Window::label() const {
    return label_;
}
Expected<void, std::string> Window::show() {
    return core_->backend().show(label_);
}
Expected<void, std::string> Window::hide() {
    return core_->backend().hide(label_);
}
Expected<void, std::string> Window::set_focus() {
    return core_->backend().focus(label_);
}
Expected<bool, std::string> Window::is_visible() const {
    return core_->backend().is_visible(label_);
}
// A Window handle holds only a label, so its window may be gone, and it then has no web views.
// Otherwise its single web view shares the label.
std::vector<Webview> Window::webviews() const {
    if (!core_->backend().has_window(label_)) {
        return {};
    }
    return {core_->webview_handle(label_)};
}

Webview::Webview(std::shared_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}
const std::string& Webview::label() const {
    return label_;
}
// A window and its web view share one label, so the window handle comes from the same label.
Window Webview::window() const {
    return core_->window_handle(label_);
}

AppHandle::AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
void* AppHandle::state_ptr(std::type_index type) const {
    return core_->state(type);
}
Expected<void, std::string> AppHandle::emit(std::string_view event,
                                            std::string payload_json) const {
    return core_->emit(event, std::move(payload_json), nullptr);
}
void AppHandle::exit(int code) const {
    // This only asks for the exit; the process ends later from the loop, after this call returns.
    core_->request_exit(code);
}

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
AppHandle App::handle() const {
    return core_->handle();
}
// Presence is checked only here. The returned handle keeps just the label and does not follow the
// window if it later goes.
std::optional<Window> App::get_window(std::string_view label) const {
    if (!core_->backend().has_window(label)) {
        return std::nullopt;
    }
    return core_->window_handle(std::string(label));
}
std::optional<Webview> App::get_webview(std::string_view label) const {
    if (!core_->backend().has_window(label)) {
        return std::nullopt;
    }
    return core_->webview_handle(std::string(label));
}
// This is the same directory in which init_backend puts the web views' data, under
// WEB_DATA_FOLDER.
Expected<std::filesystem::path, std::string> App::app_data_dir() const {
    return platform::app_data_dir(core_->context().config.identifier);
}
void App::keep(std::shared_ptr<void> resource) {
    core_->keep(std::move(resource));
}
void App::run() {
    core_->run(*this);
}

// ---------------------------------------------------------------- builder

struct AppBuilder::Impl {
    std::map<std::type_index, std::shared_ptr<void>> states;
    InvokeHandler invoke_handler;
    SetupHook setup;
    std::vector<WindowEventHandler> window_handlers;
};

AppBuilder::AppBuilder() : impl_(std::make_unique<Impl>()) {}
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
    impl_->states.emplace(type, std::move(value));  // the first value of a type stays
    return *this;
}
// Setting it again replaces the earlier handler; only window-event handlers accumulate.
AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    impl_->invoke_handler = std::move(handler);
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    impl_->setup = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
    impl_->window_handlers.push_back(std::move(handler));
    return *this;
}

// The context is checked before anything is built. Then the registrations are moved into the core,
// and an error while starting the backend becomes build's error. Labels must be non-empty because
// windows and web views are found by label.
Expected<App, std::string> AppBuilder::build(AppContext context) {
    if (!context.pages) {
        return Unexpected(std::string("the application context holds no page files"));
    }
    if (!context.authority) {
        return Unexpected(std::string("the application context holds no access authority"));
    }
    for (const WindowSettings& settings : context.config.windows) {
        if (settings.label.empty()) {
            return Unexpected(std::string("a window of the configuration has no label"));
        }
    }
    auto core = std::make_shared<AppCore>(std::move(context), std::move(impl_->states),
                                          std::move(impl_->invoke_handler), std::move(impl_->setup),
                                          std::move(impl_->window_handlers));
    if (auto ready = core->init_backend(); !ready) {
        return Unexpected(std::move(ready).error());
    }
    return App(std::move(core));
}

}  // namespace verrantel::platform
