// The GTK 3 / WebKitGTK 4.1 backend on X11: one GtkWindow holding one
// WebKitWebView per window, the page scheme on the web context, the bridge
// scripts and the "verrantel" script message handler (with reply) on each web
// view's content manager.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>

#include "backend.h"
#include "events.h"
#include "gobject_ptr.h"
#include "verrantel/platform/paths.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {

namespace {

using gtk::GObjectPtr;

constexpr const char* MESSAGE_HANDLER = "verrantel";

// A task for the main loop, handed to GLib as its data: GLib calls run_task
// once and then delete_task, which frees it.
using Task = std::function<void()>;
// Ownership of the task passes to GLib here and comes back only in delete_task.
gpointer task_data(Task task) {
    return std::make_unique<Task>(std::move(task)).release();
}
gboolean run_task(gpointer data) {
    callback_boundary([&] { (*static_cast<Task*>(data))(); });
    // Removing the source after one call means each task runs once.
    return G_SOURCE_REMOVE;
}
void delete_task(gpointer data) {
    // GLib calls this when the source goes away, so the task is freed whether or not it ran.
    std::unique_ptr<Task>{static_cast<Task*>(data)};
}

class GtkBackend;

// One window with its web view. Lives at a fixed address (signal data).
struct WindowEntry {
    // The backend is reached through the entry, because the static signal handlers get only the
    // entry as data.
    GtkBackend* backend = nullptr;
    std::string label;
    GtkWidget* window = nullptr;    // owned by GTK's toplevel list
    WebKitWebView* view = nullptr;  // owned by the window
    GObjectPtr<WebKitUserContentManager> content;
    // The URI of the document now in the top frame, taken when it was
    // committed. The view's own URI changes as soon as a navigation starts,
    // while the old document can still send calls: those must not be taken
    // for the next document's origin.
    std::string committed_uri;
    // The URL of the window's start page, as the configuration gives it.
    std::string start_uri;
    bool maximizable = true;
    bool minimizable = true;
    bool always_on_top = false;
    // These start at values no configure event carries, so the first one always reports both
    // Resized and Moved.
    int last_width = -1, last_height = -1, last_x = INT32_MIN, last_y = INT32_MIN;
};

// Maps window labels to entries and forwards GTK and WebKit signals to the BackendHost. Each
// entry's address is the data of its signals. Two web contexts, the kept-data one and the
// ephemeral one, are made at first use and shared by all windows of their kind.
class GtkBackend final : public Backend {
public:
    GtkBackend(BackendHost& host, std::optional<std::filesystem::path> web_data_dir)
        : host_(host), web_data_dir_(std::move(web_data_dir)) {}

    Expected<void, std::string> init() {
        // The X11 backend must be chosen before gtk_init_check, which returns false when no
        // display can be opened.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) {
            return Unexpected(std::string("cannot open the X11 display (is DISPLAY set?)"));
        }
        return {};
    }

    Expected<void, std::string> create_window(const WindowSettings& settings,
                                              const std::optional<RgbaImage>& icon,
                                              const std::vector<std::string>& scripts) override {
        // A duplicate label is rejected before anything is built.
        if (windows_.contains(settings.label)) {
            return Unexpected("a window labelled \"" + settings.label + "\" already exists");
        }
        auto entry = std::make_unique<WindowEntry>();
        entry->backend = this;
        entry->label = settings.label;
        entry->maximizable = settings.maximizable;
        entry->minimizable = settings.minimizable;
        entry->always_on_top = settings.always_on_top;

        entry->content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
        // Each script is injected at document start into the top frame only, so it runs before the
        // page's own scripts on every load.
        for (const std::string& source : scripts) {
            WebKitUserScript* script = webkit_user_script_new(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(entry->content.get(), script);
            webkit_user_script_unref(script);
        }
        // If this fails, the entry is dropped and the content manager goes with it. No view or
        // window exists yet.
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(
                entry->content.get(), MESSAGE_HANDLER, nullptr)) {
            return Unexpected(std::string("cannot register the bridge's message handler"));
        }
        // The "::verrantel" detail matches MESSAGE_HANDLER, so only messages to that handler reach
        // on_script_message.
        g_signal_connect(entry->content.get(), "script-message-with-reply-received::verrantel",
                         G_CALLBACK(on_script_message), entry.get());

        WebKitSettings* web_settings = webkit_settings_new();
        // Developer extras stay off when the setting is not given.
        webkit_settings_set_enable_developer_extras(web_settings,
                                                    settings.devtools.value_or(false));
        webkit_settings_set_enable_javascript(web_settings, settings.javascript);
        // Drawn by the CPU, never composited on the GPU: the pixels are the
        // same for a page like ours, and the web process keeps no GPU
        // buffers (it takes about half the memory).
        webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // Windows with the same incognito flag share one context, and with it one page scheme
        // handler.
        WebKitWebContext* context = web_context(settings.incognito);
        entry->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                   "user-content-manager", entry->content.get(),
                                                   "settings", web_settings, nullptr));
        g_object_unref(web_settings);
        g_signal_connect(entry->view, "load-changed", G_CALLBACK(on_load_changed), entry.get());
        g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), entry.get());
        if (settings.drag_drop) {
            // These run before the web view's own handlers, which would hand
            // the drag to the page and open what is dropped.
            g_signal_connect(entry->view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
            g_signal_connect(entry->view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
            g_signal_connect(entry->view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
        } else {
            gtk_drag_dest_unset(GTK_WIDGET(entry->view));
        }

        GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        entry->window = GTK_WIDGET(window);
        gtk_window_set_title(window, settings.title.c_str());
        gtk_window_set_default_size(window, static_cast<int>(settings.width),
                                    static_cast<int>(settings.height));
        gtk_window_set_resizable(window, settings.resizable);
        gtk_window_set_decorated(window, settings.decorations);
        gtk_window_set_deletable(window, settings.closable);
        gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
        gtk_window_set_accept_focus(window, settings.focusable);
        gtk_window_set_focus_on_map(window, settings.focus && settings.focusable);
        gtk_window_set_keep_above(window, settings.always_on_top);
        gtk_window_set_keep_below(window, settings.always_on_bottom);
        // A position is used only when both x and y are given. With one alone, the window falls
        // back to centering if that is asked for.
        if (settings.x && settings.y) {
            gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
        } else if (settings.center) {
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
        if (settings.maximized) {
            gtk_window_maximize(window);
        }
        if (settings.fullscreen) {
            gtk_window_fullscreen(window);
        }
        // The icon must be exactly width*height*4 RGBA bytes, so 32x32 needs 4096. Anything else
        // is skipped without an error. The size_t cast makes the product be computed in size_t.
        if (icon && icon->width > 0 && icon->height > 0 &&
            icon->pixels.size() == std::size_t{icon->width} * icon->height * 4) {
            GBytes* bytes = g_bytes_new(icon->pixels.data(), icon->pixels.size());
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
                bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                static_cast<int>(icon->height), static_cast<int>(icon->width) * 4);
            g_bytes_unref(bytes);
            gtk_window_set_icon(window, pixbuf);
            g_object_unref(pixbuf);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(entry->view));
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry.get());
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), entry.get());
        g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), entry.get());
        g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), entry.get());
        g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), entry.get());

        // The start URL is kept so on_decide_policy can let the configured start page load even
        // when it is outside the local origin.
        entry->start_uri = page_url(settings.url);
        // The pointer is taken before the move. The entry is in windows_ before loading starts, so
        // callbacks such as on_destroy find it by label.
        WindowEntry* raw = entry.get();
        windows_.emplace(settings.label, std::move(entry));
        webkit_web_view_load_uri(raw->view, raw->start_uri.c_str());
        // The view is always shown. The window is shown only when visible is set, and brought
        // forward only when focus is also set.
        gtk_widget_show(GTK_WIDGET(raw->view));
        if (settings.visible) {
            gtk_widget_show(raw->window);
            if (settings.focus) {
                gtk_window_present(window);
            }
        }
        return {};
    }

    bool has_window(std::string_view label) const override {
        return windows_.contains(std::string(label));
    }

    std::vector<std::string> window_labels() const override {
        std::vector<std::string> out;
        for (const auto& [label, entry] : windows_) {
            out.push_back(label);
        }
        return out;
    }

    Expected<void, std::string> show(std::string_view label) override {
        auto entry = find(label);
        if (!entry) {
            return Unexpected(std::move(entry).error());
        }
        // A visible window, minimized or not, stays as it is: show never
        // restores a minimized window.
        if (!gtk_widget_get_visible((*entry)->window)) {
            gtk_widget_show((*entry)->window);
            // The time of the event being handled goes with the request, for the window manager's
            // ordering.
            gtk_window_present_with_time(GTK_WINDOW((*entry)->window), event_time());
        }
        return {};
    }

    Expected<void, std::string> hide(std::string_view label) override {
        auto entry = find(label);
        if (!entry) {
            return Unexpected(std::move(entry).error());
        }
        gtk_widget_hide((*entry)->window);
        return {};
    }

    Expected<void, std::string> focus(std::string_view label) override {
        auto entry = find(label);
        if (!entry) {
            return Unexpected(std::move(entry).error());
        }
        GtkWindow* window = GTK_WINDOW((*entry)->window);
        // Only a visible window that is not minimized is brought forward.
        if (!gtk_widget_get_visible((*entry)->window) || is_minimized(**entry)) {
            return {};
        }
        if (!gtk_window_is_active(window)) {
            gtk_window_present_with_time(window, event_time());
        }
        // Keyboard focus goes to the web view, so the page gets key input.
        gtk_widget_grab_focus(GTK_WIDGET((*entry)->view));
        return {};
    }

    Expected<bool, std::string> is_visible(std::string_view label) const override {
        auto entry = find(label);
        if (!entry) {
            return Unexpected(std::move(entry).error());
        }
        return static_cast<bool>(gtk_widget_get_visible((*entry)->window));
    }

    // Sizes and positions are reported in physical pixels, logical values times the scale.
    // Example: at scale 2, an 800x600 window reports 1600x1200. Before the window is realized
    // there is no GdkWindow, so the outer size equals the inner size, and positions and states
    // keep WindowInfo's defaults.
    Expected<WindowInfo, std::string> window_info(std::string_view label) const override {
        auto found = find(label);
        if (!found) {
            return Unexpected(std::move(found).error());
        }
        const WindowEntry& entry = **found;
        GtkWindow* window = GTK_WINDOW(entry.window);
        WindowInfo info;
        info.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
        const int scale = gtk_widget_get_scale_factor(entry.window);
        info.scale_factor = scale;
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        info.inner_width = width * scale;
        info.inner_height = height * scale;
        info.outer_width = info.inner_width;
        info.outer_height = info.inner_height;
        if (GdkWindow* gdk = gtk_widget_get_window(entry.window)) {
            int x = 0, y = 0;
            gdk_window_get_origin(gdk, &x, &y);
            info.inner_x = x * scale;
            info.inner_y = y * scale;
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            info.outer_x = frame.x * scale;
            info.outer_y = frame.y * scale;
            info.outer_width = frame.width * scale;
            info.outer_height = frame.height * scale;
            const GdkWindowState state = gdk_window_get_state(gdk);
            info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
            info.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
            info.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        }
        info.focused = gtk_window_is_active(window);
        info.decorated = gtk_window_get_decorated(window);
        info.resizable = gtk_window_get_resizable(window);
        info.closable = gtk_window_get_deletable(window);
        // GTK keeps no maximizable or minimizable flags, so these and always_on_top come from the
        // values stored at creation.
        info.maximizable = entry.maximizable;
        info.minimizable = entry.minimizable;
        info.visible = gtk_widget_get_visible(entry.window);
        info.enabled = gtk_widget_get_sensitive(entry.window);
        info.always_on_top = entry.always_on_top;
        gboolean prefer_dark = FALSE;
        // The theme is the global GTK preference, the same for every window.
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                     nullptr);
        info.dark_theme = prefer_dark;
        return info;
    }

    std::vector<MonitorInfo> monitors() const override {
        std::vector<MonitorInfo> out;
        GdkDisplay* display = gdk_display_get_default();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
        }
        return out;
    }

    std::optional<MonitorInfo> primary_monitor() const override {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // When X reports no primary monitor, the first monitor stands in. With none at all the
        // result is empty.
        if (!monitor && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (!monitor) {
            return std::nullopt;
        }
        return monitor_info(monitor);
    }

    std::optional<MonitorInfo> current_monitor(std::string_view label) const override {
        // An unknown label gives no monitor, not an error. A window not yet realized reports the
        // primary monitor.
        auto entry = find(label);
        if (!entry) {
            return std::nullopt;
        }
        GdkWindow* gdk = gtk_widget_get_window((*entry)->window);
        if (!gdk) {
            return primary_monitor();
        }
        return monitor_info(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk));
    }

    // The point is compared with the scaled monitor rectangles, so it must be in physical pixels.
    // Edges are half-open, and the first monitor that matches wins.
    std::optional<MonitorInfo> monitor_at(int x, int y) const override {
        GdkDisplay* display = gdk_display_get_default();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            const MonitorInfo m = monitor_info(gdk_display_get_monitor(display, i));
            if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
                return m;
            }
        }
        return std::nullopt;
    }

    std::optional<std::pair<int, int>> cursor_position() const override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) {
            return std::nullopt;
        }
        int x = 0, y = 0;
        // The pointer position is in logical pixels and is scaled by the monitor under it. Off
        // every monitor the scale stays 1.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        int scale = 1;
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
            scale = gdk_monitor_get_scale_factor(monitor);
        }
        return std::pair{x * scale, y * scale};
    }

    // An unknown web view is skipped without a word. No callback is given, so the script's result
    // and any error are dropped.
    void run_script(std::string_view webview, const std::string& script) override {
        auto entry = find(webview);
        if (!entry) {
            return;
        }
        webkit_web_view_evaluate_javascript((*entry)->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    void invoke_on_main(std::function<void()> task) override {
        // If the calling thread owns the default main context, GLib runs the task at once;
        // otherwise it is queued. post always queues it as an idle source.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                                   task_data(std::move(task)), delete_task);
    }

    void post(std::function<void()> task) override {
        g_idle_add_full(G_PRIORITY_DEFAULT, run_task, task_data(std::move(task)), delete_task);
    }

    // The flush sends the hide requests to the X server before this returns.
    void hide_all_and_flush() override {
        for (const auto& [label, entry] : windows_) {
            gtk_widget_hide(entry->window);
        }
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_display_flush(display);
        }
    }

    // Blocks in gtk_main until the loop is quit.
    void run_loop() override { gtk_main(); }

private:
    Expected<WindowEntry*, std::string> find(std::string_view label) const {
        const auto it = windows_.find(std::string(label));
        if (it == windows_.end()) {
            return Unexpected("no window labelled \"" + std::string(label) + "\"");
        }
        return it->second.get();
    }

    static bool is_minimized(const WindowEntry& entry) {
        GdkWindow* gdk = gtk_widget_get_window(entry.window);
        return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    }

    // When no event is being handled, GTK returns GDK_CURRENT_TIME, which is passed on as it is.
    static guint32 event_time() {
        const guint32 time = gtk_get_current_event_time();
        return time != GDK_CURRENT_TIME ? time : GDK_CURRENT_TIME;
    }

    // A null monitor gives a default MonitorInfo. Example: a 1920x1080 monitor at scale 2 reports
    // 3840x2160, with its origin scaled the same way.
    static MonitorInfo monitor_info(GdkMonitor* monitor) {
        MonitorInfo info;
        if (!monitor) {
            return info;
        }
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        info.name = model ? model : "";
        info.x = area.x * scale;
        info.y = area.y * scale;
        info.width = area.width * scale;
        info.height = area.height * scale;
        info.scale_factor = scale;
        return info;
    }

    // The web context (ephemeral for private windows), with the page scheme.
    WebKitWebContext* web_context(bool ephemeral) {
        // slot is a reference to the member, so the context made here is cached for later windows
        // of the same kind.
        GObjectPtr<WebKitWebContext>& slot = ephemeral ? ephemeral_context_ : context_;
        if (!slot.get()) {
            slot = GObjectPtr<WebKitWebContext>(ephemeral ? webkit_web_context_new_ephemeral()
                                                          : kept_data_context());
            // The backend itself is the scheme handler's data, so it must outlive both contexts.
            webkit_web_context_register_uri_scheme(slot.get(), std::string(PAGE_SCHEME).c_str(),
                                                   on_page_request, this, nullptr);
            // Pages come from memory: no disk cache, the smallest memory caches.
            webkit_web_context_set_cache_model(slot.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        }
        return slot.get();
    }

    // A context that keeps the web views' data (storage, caches) in the
    // folder given for it, made private to the user first. Without such a
    // folder, or when it cannot be made private, the web views keep nothing
    // on disk rather than write where others could read.
    WebKitWebContext* kept_data_context() const {
        // Both the parent folder and the data folder must be made private. If either fails, the
        // context is ephemeral.
        if (!web_data_dir_ || !ensure_private_directory(web_data_dir_->parent_path()) ||
            !ensure_private_directory(*web_data_dir_)) {
            return webkit_web_context_new_ephemeral();
        }
        const std::string data = web_data_dir_->string();
        const std::string cache = (*web_data_dir_ / "cache").string();
        GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        return webkit_web_context_new_with_website_data_manager(manager.get());
    }

    // ---- callbacks from GTK and WebKit

    static void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
        callback_boundary([&] {
            auto* self = static_cast<GtkBackend*>(data);
            const char* path = webkit_uri_scheme_request_get_path(request);
            // A request with no path is answered as "/".
            PageResponse page = self->host_.on_page_request(path ? path : "/");
            // The body moves into GLib's buffer, which frees it when WebKit is
            // done with the stream.
            using Body = std::vector<std::uint8_t>;
            // The body moves into a heap vector whose address the GBytes free function gets back,
            // so the bytes are never copied.
            auto body = std::make_unique<Body>(std::move(page.body));
            GBytes* bytes = g_bytes_new_with_free_func(
                body->data(), body->size(),
                [](gpointer p) { std::unique_ptr<Body>{static_cast<Body*>(p)}; }, body.get());
            // From here the free function deletes the vector. Releasing the unique_ptr keeps it
            // from being deleted twice.
            body.release();  // GLib's now
            const gsize size = g_bytes_get_size(bytes);
            GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
            g_bytes_unref(bytes);
            WebKitURISchemeResponse* response =
                webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
            g_object_unref(stream);
            // Any status other than 200 is sent with the reason phrase "Not Found".
            webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status),
                                                  page.status == 200 ? "OK" : "Not Found");
            webkit_uri_scheme_response_set_content_type(response, page.media_type.c_str());
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
        });
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        callback_boundary([&] {
            auto* entry = static_cast<WindowEntry*>(data);
            // A message that is not a string is passed on as an empty string.
            gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
            std::string message = text ? text : "";
            g_free(text);
            // The reply is answered once, possibly later; keep it until then.
            webkit_script_message_reply_ref(reply);
            std::shared_ptr<WebKitScriptMessageReply> held(reply,
                                                           webkit_script_message_reply_unref);
            GObjectPtr<JSCContext> js(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
            auto context = std::make_shared<GObjectPtr<JSCContext>>(std::move(js));
            // committed_uri, not the view's current URI, is passed as the sender's document, so a
            // page that is still unloading is not taken for the next one.
            entry->backend->host_.on_bridge_message(
                entry->label, entry->committed_uri, std::move(message),
                [held, context](std::string reply_json) {
                    JSCValue* answer = jsc_value_new_string(context->get(), reply_json.c_str());
                    webkit_script_message_reply_return_value(held.get(), answer);
                    g_object_unref(answer);
                });
        });
        // TRUE tells WebKit that the message is handled and the reply will be given.
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // At commit the view's URI is the new document's.
        callback_boundary([&] {
            // committed_uri is updated before the host is told, so the host already sees the new
            // document's URI.
            if (event == WEBKIT_LOAD_COMMITTED) {
                auto* entry = static_cast<WindowEntry*>(data);
                const char* uri = webkit_web_view_get_uri(entry->view);
                entry->committed_uri = uri ? uri : "";
                entry->backend->host_.on_document_committed(entry->label);
            }
        });
    }

    // A web view shows only documents of the application's own origin (and
    // its configured start page): every other navigation -- a link, a
    // script, a form, a redirect, a history step, a drop -- is ignored, and
    // the page stays as it was. WebKit does not say whether a navigation is
    // for the top frame or a nested one, so nested frames are held to the
    // same rule. No window is ever opened for a page.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // FALSE leaves response decisions to WebKit's default handling.
            return FALSE;  // WebKit's own choice
        }
        // New-window decisions, and any navigation the check below does not reach, keep allowed
        // false and are ignored.
        bool allowed = false;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            callback_boundary([&] {
                auto* entry = static_cast<WindowEntry*>(data);
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                // The start page is allowed only by an exact string match with the URL that
                // page_url produced.
                allowed = uri && (is_local_origin(uri) || entry->start_uri == uri);
            });
        }
        if (allowed) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    // A drag over the window is shown as droppable (as a copy, so that a
    // source never deletes what it offered), and a drop is finished as a
    // success without asking for the data: nothing is read, opened or passed
    // to the page, and the page sees no drag event.
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                   gpointer) {
        // Answering COPY means the drag source is never asked to delete what it offered.
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void on_drag_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
        // Stopping the emission keeps the web view's own drag-leave handler from running.
        g_signal_stop_emission_by_name(view, "drag-leave");
    }

    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                 gpointer) {
        // Reports success without asking for the data and without deleting anything at the source.
        gtk_drag_finish(context, TRUE, FALSE, time);
        return TRUE;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        callback_boundary([&] {
            auto* entry = static_cast<WindowEntry*>(data);
            // The host sets prevented through the callback in the event to keep the window open.
            bool prevented = false;
            WindowEvent event{WindowEvent::Kind::CloseRequested,
                              [&prevented] { prevented = true; }};
            // The label and backend are copied first. The host's handler may destroy the window,
            // and the window is then looked up again by label instead of through the entry.
            const std::string label = entry->label;
            GtkBackend* self = entry->backend;
            self->host_.on_window_event(label, event);
            if (!prevented && self->windows_.contains(label)) {
                gtk_widget_destroy(self->windows_.at(label)->window);
            }
        });
        // Returning TRUE stops GTK's default destroy on close, so the window goes only through the
        // gtk_widget_destroy call above.
        return TRUE;  // the close was handled here, either way
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        callback_boundary([&] {
            auto* entry = static_cast<WindowEntry*>(data);
            GtkBackend* self = entry->backend;
            const std::string label = entry->label;
            // The entry goes first, so that the handlers see the window gone.
            auto node = self->windows_.extract(label);
            WindowEvent event{WindowEvent::Kind::Destroyed, {}};
            self->host_.on_window_event(label, event);
            // GTK still holds the widgets; the entry (signal data) must outlive
            // this signal emission.
            self->post([owned = std::shared_ptr<WindowEntry>(std::move(node.mapped()))] {});
        });
    }

    static void window_event(gpointer data, WindowEvent::Kind kind) {
        auto* entry = static_cast<WindowEntry*>(data);
        WindowEvent event{kind, {}};
        entry->backend->host_.on_window_event(entry->label, event);
    }

    // FALSE lets GTK carry on with its own focus handling.
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
        callback_boundary([&] { window_event(data, WindowEvent::Kind::Focused); });
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
        callback_boundary([&] { window_event(data, WindowEvent::Kind::Unfocused); });
        return FALSE;
    }

    // Each change is measured against the last configure event. A move without a size change gives
    // only Moved, and a resize gives Resized first.
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
        callback_boundary([&] {
            auto* entry = static_cast<WindowEntry*>(data);
            const bool resized =
                configure->width != entry->last_width || configure->height != entry->last_height;
            const bool moved = configure->x != entry->last_x || configure->y != entry->last_y;
            entry->last_width = configure->width;
            entry->last_height = configure->height;
            entry->last_x = configure->x;
            entry->last_y = configure->y;
            if (resized) {
                window_event(data, WindowEvent::Kind::Resized);
            }
            if (moved) {
                window_event(data, WindowEvent::Kind::Moved);
            }
        });
        // FALSE lets GTK process the configure event as usual.
        return FALSE;
    }

    BackendHost& host_;
    std::optional<std::filesystem::path> web_data_dir_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebContext> ephemeral_context_;
    // Keyed by label. The unique_ptr keeps each entry at a fixed address, which the signal
    // handlers use as their data.
    std::map<std::string, std::unique_ptr<WindowEntry>> windows_;
};

}  // namespace

Expected<std::unique_ptr<Backend>, std::string> create_gtk_backend(
    BackendHost& host, std::optional<std::filesystem::path> web_data_dir) {
    auto backend = std::make_unique<GtkBackend>(host, std::move(web_data_dir));
    // When init fails, the backend is discarded and only its message is returned.
    if (auto ready = backend->init(); !ready) {
        return Unexpected(std::move(ready).error());
    }
    return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace verrantel::platform
