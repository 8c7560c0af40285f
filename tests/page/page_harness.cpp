/*
 * Runs the page in a real WebKitGTK view for tests and acts as its host. The constructor builds an
 * ephemeral web context whose private scheme is answered by serve() from the page directory,
 * injects the fake bridge at document start, and shows the view in a WIDTH by HEIGHT window. Every
 * wait goes through wait_until(), which spins the default GLib main context on the calling thread
 * until a predicate holds or a deadline passes. Script runs and snapshots keep their state in a
 * Request held in the harness's list, so an answer that arrives after a timeout still writes into
 * live memory.
 */
#include "page_harness.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "verrantel/support/fatal.h"

namespace verrantel::testing {
namespace {

// The scheme must match the prefix of START_PAGE, so that load() goes through serve() and never
// through the network.
constexpr const char* SCHEME = "verrantel-test";
constexpr const char* START_PAGE = "verrantel-test://page/index.html";

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

struct GdkEventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

// Reads the whole file in binary mode; the error names only the path, and serve() adds the
// requested path to it.
Expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Unexpected(std::string("cannot open ") + path.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The match is exact and case-sensitive: "a.HTML" or "a.json" is sent as application/octet-stream.
std::string media_type(const std::filesystem::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".html")
        return "text/html";
    if (ext == ".js")
        return "text/javascript";
    if (ext == ".css")
        return "text/css";
    if (ext == ".svg")
        return "image/svg+xml";
    return "application/octet-stream";
}

// Removes a GLib source when the scope ends.
class SourceGuard {
public:
    explicit SourceGuard(guint id) : id_(id) {}
    ~SourceGuard() { g_source_remove(id_); }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;

private:
    guint id_;
};

}  // namespace

PageHarness::PageHarness(std::filesystem::path page_dir,
                         const std::filesystem::path& fake_bridge_js)
    : page_dir_(std::move(page_dir)) {
    // The null arguments give GTK no command line; without a display this fails and the harness
    // stops at once.
    if (!gtk_init_check(nullptr, nullptr)) {
        fatal("the page harness needs an X display");
    }
    auto bridge = read_file(fake_bridge_js);
    if (!bridge) {
        fatal(bridge.error());
    }

    // An ephemeral context writes no cache or storage to the disk; the
    // document-viewer cache model keeps no resource in memory either, so
    // every load asks the scheme handler for each file.
    context_.reset(webkit_web_context_new_ephemeral());
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // `this` is passed with no destroy notify. Members are destroyed in reverse order, so context_
    // is released before served_ and page_dir_, which serve() uses.
    webkit_web_context_register_uri_scheme(context_.get(), SCHEME, &PageHarness::serve, this,
                                           nullptr);

    content_.reset(webkit_user_content_manager_new());
    WebKitUserScript* script =
        webkit_user_script_new(bridge->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    // The content manager was handed the script above, so the local reference is dropped here.
    webkit_user_script_unref(script);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // Xvfb has no GPU: draw in software, the same on every machine.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Page console output goes to the test's stdout, next to the harness's own messages.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content_.get(), "settings",
                                         settings.get(), nullptr));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), WIDTH, HEIGHT);
    // Resizable, so that a test can give the page other widths; nothing
    // else changes its size (Xvfb runs no window manager).
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
}

PageHarness::~PageHarness() {
    // Destroying the window also destroys the view, which it owns.
    gtk_widget_destroy(window_);
    // Let the engine see the view go before the context is released.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void PageHarness::serve(WebKitURISchemeRequest* request, gpointer self) {
    // The static trampoline receives the harness as user data and hands the request to the member
    // overload, inside callback_boundary like every engine callback here.
    callback_boundary([&] { static_cast<PageHarness*>(self)->serve(request); });
}

void PageHarness::serve(WebKitURISchemeRequest* request) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    // The path is recorded before any check, so served() also lists refused and missing paths.
    served_.push_back(path);

    // Only files inside the page directory are served.
    const auto relative = std::filesystem::path(path).relative_path().lexically_normal();
    Expected<std::string, std::string> bytes = Unexpected(std::string("outside the page"));
    if (!relative.empty() && *relative.begin() != "..") {
        bytes = read_file(page_dir_ / relative);
    }
    if (!bytes) {
        // Every failure, including a path outside the page, reaches the page as
        // G_IO_ERROR_NOT_FOUND with the path and the reason.
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s: %s", path.c_str(),
                                    bytes.error().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The exact length goes to WebKit along with the stream.
    const auto size = static_cast<gint64>(bytes->size());
    // g_bytes_new copies the string's bytes; the stream keeps its own reference, so the local one
    // is dropped at once.
    GBytes* data = g_bytes_new(bytes->data(), bytes->size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
    g_bytes_unref(data);
    webkit_uri_scheme_request_finish(request, stream.get(), size, media_type(relative).c_str());
}

void PageHarness::load() {
    // Both are reset before the load starts, so nothing from the previous document counts for this
    // one.
    served_.clear();
    loaded_ = false;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // needs.
    auto on_change = +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        callback_boundary([&] {
            if (event == WEBKIT_LOAD_FINISHED) {
                static_cast<PageHarness*>(self)->loaded_ = true;
            }
        });
    };
    const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(on_change), this);
    webkit_web_view_load_uri(view_, START_PAGE);
    const bool finished = wait_until([this] { return loaded_; });
    // The handler is disconnected whether or not the load finished, so repeated loads do not pile
    // up handlers that write loaded_.
    g_signal_handler_disconnect(view_, handler);
    if (!finished) {
        fatal("the page did not finish loading");
    }
}

// The deadline is checked only between iterations. Each iteration blocks until some source fires,
// and the 20 ms tick bounds how long one can block. The check can run again inside an iteration,
// as it does when resize() calls js().
bool PageHarness::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A ticking source wakes the blocking iteration so that the deadline is
    // seen even when the engine sends nothing.
    SourceGuard tick(g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

PageHarness::Request& PageHarness::start_request() {
    // A std::list keeps each Request at a fixed address while others are added or removed, so the
    // pointer given to the engine stays valid.
    return requests_.emplace_back();
}

void PageHarness::finish_request(Request& request) {
    requests_.remove_if([&](const Request& r) { return &r == &request; });
}

Expected<nlohmann::json, std::string> PageHarness::evaluate(std::string_view body,
                                                            std::chrono::milliseconds limit) {
    Request& call = start_request();
    // Example: body "return 1 + 1" yields the string "2" and so JSON 2. A body that returns
    // nothing yields "null". A body that returns a function makes JSON.stringify give undefined,
    // which is not a string and becomes an error below.
    const std::string script = "JSON.stringify((() => {\n" + std::string(body) + "\n})() ?? null)";
    auto on_done = +[](GObject* view, GAsyncResult* result, gpointer data) {
        callback_boundary([&] {
            auto& call = *static_cast<Request*>(data);
            // done is set first, so a failed or odd answer also ends the caller's wait.
            call.done = true;
            GError* raw_error = nullptr;
            GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(view), result, &raw_error));
            GErrorPtr error(raw_error);
            if (!value) {
                call.result = Unexpected(std::string(error ? error->message : "no result"));
                return;
            }
            if (!jsc_value_is_string(value.get())) {
                call.result = Unexpected(std::string("the result is not serialisable as JSON"));
                return;
            }
            std::unique_ptr<char, GFree> text(jsc_value_to_string(value.get()));
            // With exceptions off, nlohmann returns a discarded value instead of throwing on bad
            // text.
            call.result = nlohmann::json::parse(text.get(), nullptr, false);
            if (call.result->is_discarded()) {
                call.result = Unexpected(std::string("the result is not JSON: ") + text.get());
            }
        });
    };
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_done, &call);
    if (!wait_until([&] { return call.done; }, limit)) {
        // The request stays in the harness for the answer that may still come.
        return Unexpected("the page did not finish the script within " +
                          std::to_string(limit.count()) + " ms");
    }
    // The result is moved out before finish_request() erases the element that holds it.
    auto result = std::move(call.result);
    finish_request(call);
    return result;
}

nlohmann::json PageHarness::js(std::string_view body, std::chrono::milliseconds limit) {
    auto result = evaluate(body, limit);
    if (!result) {
        // The failing script is added to the message, so the test log shows what ran.
        fatal("script failed: " + result.error() + "\n--- script:\n" + std::string(body));
    }
    return std::move(result).value();
}

void PageHarness::stop_page() {
    webkit_web_view_terminate_web_process(view_);
}

void PageHarness::focus_window() {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    GdkWindow* window = gtk_widget_get_window(window_);
    GdkEventPtr event(gdk_event_new(GDK_FOCUS_CHANGE));
    // The event gets its own reference to the window, which gdk_event_free releases together with
    // the event.
    event->focus_change.window = GDK_WINDOW(g_object_ref(window));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_event_set_device(event.get(), gdk_seat_get_keyboard(seat));
    // Sent straight to the widget, because no window manager delivers focus under Xvfb.
    gtk_widget_send_focus_change(window_, event.get());
}

// The event goes to the view's GDK window. Root coordinates add that window's screen origin: for
// origin (10, 20) and x = 5, y = 7, the root point is (15, 27).
void PageHarness::move_pointer(double x, double y) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_));
    gint origin_x = 0;
    gint origin_y = 0;
    gdk_window_get_origin(window, &origin_x, &origin_y);
    GdkEventPtr event(gdk_event_new(GDK_MOTION_NOTIFY));
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = origin_x + x;
    event->motion.y_root = origin_y + y;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
    // Dispatched at once through GTK's event handling, without passing through the X server.
    gtk_main_do_event(event.get());
}

void PageHarness::resize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    const std::string check = "return window.innerWidth === " + std::to_string(width) +
                              " && window.innerHeight === " + std::to_string(height);
    // Each poll is a full evaluate() round trip, so the page's own view of its size decides, not
    // the window's.
    if (!wait_until([&] { return js(check).get<bool>(); })) {
        fatal("the page did not take the size " + std::to_string(width) + " by " +
              std::to_string(height));
    }
}

void PageHarness::wait_for_drawing() {
    // The inner callback is queued from within the first frame, so it runs only in the frame after
    // it; __drawn is cleared first so that an earlier call cannot satisfy this one.
    js("window.__drawn = false;"
       "requestAnimationFrame(() => requestAnimationFrame(() => { window.__drawn = true; }));");
    if (!wait_until([&] { return js("return window.__drawn").get<bool>(); },
                    std::chrono::minutes(2))) {
        fatal("the page drew no frame within two minutes");
    }
}

Expected<Picture, std::string> PageHarness::snapshot() {
    Request& shot = start_request();
    auto on_done = +[](GObject* view, GAsyncResult* result, gpointer data) {
        callback_boundary([&] {
            auto& shot = *static_cast<Request*>(data);
            shot.done = true;
            GError* raw_error = nullptr;
            shot.picture.reset(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
            GErrorPtr error(raw_error);
            if (!shot.picture) {
                shot.result = Unexpected(std::string(error ? error->message : "no picture"));
            }
        });
    };
    // Only the visible region, with no options.
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_done, &shot);
    // The default 30 s limit matches the message. Failure is fatal, and the request stays in the
    // list for a late answer.
    if (!wait_until([&] { return shot.done; })) {
        fatal("the page did not give a snapshot within 30 s");
    }
    Picture picture = std::move(shot.picture);
    // The error is read only when there is no picture, because only then does the callback store
    // an Unexpected in result.
    const std::string error = picture ? std::string() : shot.result.error();
    finish_request(shot);
    if (!picture) {
        return Unexpected("snapshot failed: " + error);
    }
    return picture;
}

Expected<void, std::string> PageHarness::snapshot(const std::filesystem::path& png) {
    auto picture = snapshot();
    if (!picture) {
        return Unexpected(picture.error());
    }
    // Cairo's status is turned into text, so the error says why the file could not be written.
    if (const cairo_status_t status =
            cairo_surface_write_to_png(picture->get(), png.string().c_str());
        status != CAIRO_STATUS_SUCCESS) {
        return Unexpected(std::string("cannot write ") + png.string() + ": " +
                          cairo_status_to_string(status));
    }
    return {};
}

std::vector<std::uint32_t> pixels(cairo_surface_t* picture, int x, int y, int width, int height) {
    // Flushing makes pending drawing reach the surface's memory before it is read directly.
    cairo_surface_flush(picture);
    // Clipping example: a 440-wide surface with x = 430 and width 20 gives columns 430 to 439.
    // With x = -5 and width 10 it gives columns 0 to 4.
    const int right = std::min(x + width, cairo_image_surface_get_width(picture));
    const int bottom = std::min(y + height, cairo_image_surface_get_height(picture));
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    std::vector<std::uint32_t> out;
    for (int row = std::max(y, 0); row < bottom; ++row) {
        for (int column = std::max(x, 0); column < right; ++column) {
            std::uint32_t argb;
            // Cairo stores each pixel as a native-endian 32-bit word, so reading it as a uint32
            // and masking off the top byte leaves 0xRRGGBB without the alpha.
            std::memcpy(&argb, data + row * stride + 4 * column, 4);
            out.push_back(argb & 0xffffffu);
        }
    }
    return out;
}

}  // namespace verrantel::testing
