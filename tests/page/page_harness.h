// A test harness that shows the page (src/) in a real WebKitGTK web view and
// stands in for the host: the page's files are served under a private URI
// scheme, and a fake bridge, injected before the page's own script, records
// the page's calls, settles them on command, delivers events and runs a
// virtual clock in place of the page's timers (see fake_bridge.js).
//
// Everything runs on the calling thread's GTK main loop, which the harness
// iterates while it waits for the engine. It needs an X display.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "verrantel/support/expected.h"

namespace verrantel::testing {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Picture = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

// The pixels of a rectangle of an image surface, row by row, as 0xRRGGBB;
// the rectangle is clipped to the picture.
std::vector<std::uint32_t> pixels(cairo_surface_t* picture, int x, int y, int width, int height);

class PageHarness {
public:
    // The page is the window's only content, at the window's size.
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 640;

    // Serves the files of `page_dir`, with the fake bridge read from
    // `fake_bridge_js`.
    PageHarness(std::filesystem::path page_dir, const std::filesystem::path& fake_bridge_js);
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // Loads index.html afresh (a new document, a new bridge, an empty record
    // of served files) and waits until it has finished loading.
    void load();

    // Runs `body` as the body of a function in the page and returns what it
    // returns, passed through JSON (undefined becomes null), or an error:
    // the script's, or that the page did not answer within `limit`. The
    // promise reactions that the body starts have run when the next call
    // begins.
    Expected<nlohmann::json, std::string> evaluate(
        std::string_view body, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // evaluate() for test code: any error is fatal (throws FatalError).
    nlohmann::json js(std::string_view body,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Ends the page's web process, for a page that no longer answers; the
    // next load() starts a new one.
    void stop_page();

    // The paths that the scheme handler was asked for since the last load.
    const std::vector<std::string>& served() const { return served_; }

    // Gives the window the keyboard focus, as a window manager would.
    void focus_window();
    // Moves the pointer to (x, y) in CSS pixels of the page.
    void move_pointer(double x, double y);
    // Iterates the main loop until `done()` holds or `limit` has passed;
    // returns whether it holds. For waiting on the engine, never for timing.
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Gives the window a new inner size and waits until the page has it.
    void resize(int width, int height = HEIGHT);
    // Waits until the engine has drawn two more frames: everything that a
    // change of the page or of the window's size sets off before the next
    // picture (style, layout, resize observers) has run, and has been drawn.
    void wait_for_drawing();

    // A picture of the visible page, and a PNG file of it.
    Expected<Picture, std::string> snapshot();
    Expected<void, std::string> snapshot(const std::filesystem::path& png);

private:
    // The state of one asynchronous request to the engine. It lives in the
    // harness, not on the caller's stack, so that an answer that comes after
    // the caller gave up still has somewhere to go.
    struct Request {
        bool done = false;
        Expected<nlohmann::json, std::string> result;
        Picture picture;  // a snapshot's
    };
    Request& start_request();
    void finish_request(Request& request);

    static void serve(WebKitURISchemeRequest* request, gpointer self);
    void serve(WebKitURISchemeRequest* request);

    std::filesystem::path page_dir_;
    std::vector<std::string> served_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    GtkWidget* window_ = nullptr;  // owns the web view
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
    std::list<Request> requests_;  // destroyed after the view is gone
};

}  // namespace verrantel::testing
