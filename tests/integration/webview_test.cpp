// Runs the framework for real (GTK, WebKitGTK, under Xvfb): four windows on a
// test page served from the embedded table, with the bridge; the pages
// report what their calls gave, and the host checks it.
//
//   main    the own origin, the window that the permissions name
//   other   the same page in a window with another label
//   remote  a page of another origin (a data: URL)
//   spare   a hidden window for the window operations
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "permissions.h"
#include "verrantel/platform/app.h"

namespace verrantel::test {
// Declared at file scope so that main can hand these test pages to the PageFileStore.
platform::PageFileTable bridge_pages();
}

namespace verrantel {
namespace {

using nlohmann::json;

// Tallies of every check; the last idle step in close_steps prints them before exiting, and the
// hang guard prints them if time runs out.
int passed = 0;
int failed = 0;

// A failed check prints and counts but never stops the run, so all later checks still report.
void expect(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
}

// Compares whole JSON values; the message carries both dumps, so a failure shows exactly which
// field differed.
void expect_eq(const json& actual, const json& expected, const std::string& what) {
    expect(actual == expected, what + ": got " + actual.dump() + ", expected " + expected.dump());
}

// The shape in which a page reports a settled call: {"ok":true,"value":v} or, via err,
// {"ok":false,"error":e}.
json ok(json value) {
    return {{"ok", true}, {"value", std::move(value)}};
}
json err(json error) {
    return {{"ok", false}, {"error", std::move(error)}};
}

// Every byte but an ASCII letter or digit becomes %XX in upper-case hex, so '<' (0x3C) becomes
// "%3C" and a space "%20"; this lets REMOTE_PAGE travel inside a data: URL unchanged.
std::string percent_encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminating null.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Makes three bridge calls, waits for all of them to settle, and reports each one as {ok:true} or
// {ok:false,error}, in the order that check_remote_report expects.
const char* REMOTE_PAGE = R"(<!DOCTYPE html><script>
const b = window.__VERRANTEL__;
Promise.allSettled([b.core.invoke("get_history"), b.core.invoke("echo", {}),
                    b.event.listen("test-event", () => {})])
  .then((rs) => b.core.invoke("report", {remote: rs.map((r) => r.status === "fulfilled"
                                          ? {ok: true} : {ok: false, error: r.reason})}));
</script>)";

// setup reads this back through app.state<TestState>() to check that the managed state is found by
// its type.
struct TestState {
    int value = 17;
};

// What the host has seen so far; main thread only.
struct Progress {
    // Counts the events the main page has reported; it doubles as the round number passed to
    // event_payload.
    int main_events = 0;
    bool main_done = false, other_done = false, remote_done = false;
    // Both counters are updated only by the window-event handler for "spare".
    int destroyed = 0;
    int close_requests = 0;
};
Progress progress;

// The second round's payload is larger than one delivery script carries, so
// it reaches the page in pieces, cut between its multi-byte characters.
json event_payload(int round) {
    // Round 1 carries 1000 'x'. Round 2 starts from "y" and appends é and ✓ (five bytes in UTF-8)
    // until it reaches 3<<20 = 3,145,728 bytes: 1 + 5·629146 = 3,145,731 bytes in all.
    std::string text(1000, 'x');
    if (round == 2) {
        text = "y";
        while (text.size() < (3u << 20))
            text += "\u00e9\u2713";
    }
    // "uni" goes into every payload, so both rounds also carry non-ASCII characters and the line
    // separator U+2028.
    return {{"round", round}, {"text", text}, {"uni", "\u00e9\u2713\u2028"}};
}

// Checks the report entries that "main" and "other" share, since both load the same page; "who"
// prefixes each message.
void check_common(const json& r, const std::string& who) {
    json early = json::array();
    // echo resolves with its own arguments, so call i of the 25 comes back as {"i":i}.
    for (int i = 0; i < 25; ++i) {
        early.push_back(ok({{"i", i}}));
    }
    expect_eq(r["early"], early, who + ": calls made at once on load all answered, in order");
    expect_eq(r["echo"],
              ok({{"text", "h\u00e9llo \u2713 \"q\" \u2028"}, {"list", {1, nullptr, true}}}),
              who + ": echo");
    expect_eq(r["noArgs"], ok(json::object()), who + ": arguments left out are an empty object");
    expect_eq(r["failString"], err("boom"), who + ": a string error value");
    expect_eq(r["failObject"], err({{"code", 7}}), who + ": an object error value");
    expect_eq(r["unknown"], err("Command no_such_command not found"), who + ": not found");
    expect_eq(r["textMissing"],
              err("invalid args `text` for command `needs_text`: command needs_text missing "
                  "required key text"),
              who + ": a missing text argument");
    expect_eq(r["textNumber"],
              err("invalid args `text` for command `needs_text`: invalid type: integer `5`, "
                  "expected a string"),
              who + ": a text argument of the wrong type");
    expect_eq(r["textOk"], ok("fine"), who + ": a text argument");
    // Only the start of this error is fixed, so the check matches a prefix rather than the whole
    // message.
    expect(r["arrayArgs"]["ok"] == false && r["arrayArgs"]["error"].get<std::string>().starts_with(
                                                "invalid args for command echo"),
           who + ": arguments that are no object: " + r["arrayArgs"].dump());
    expect_eq(r["close"], err("Command plugin:window|close not allowed by ACL"),
              who + ": a command outside the default groups");
    expect_eq(r["caseChanged"], err("Command plugin:Event|listen not allowed by ACL"),
              who + ": a case-changed command name");
    expect_eq(r["shortcut"], err("Command plugin:global-shortcut|register not allowed by ACL"),
              who + ": globalShortcut.register");
}

// Runs on each load of "main". The full checks run only on the first load; after the reload, only
// listen is checked again before the next round is emitted.
void check_main_report(platform::Invoke& call) {
    const json& r = call.args();
    const int loads = r["loads"].get<int>();
    // The resolved value is a function, which the page's JSON leaves out.
    expect_eq(r["listen"], json{{"ok", true}},
              "main: listen resolves (load " + std::to_string(loads) + ")");
    if (loads == 1) {
        check_common(r, "main");
        expect_eq(r["version"], ok("9.8.7"), "main: plugin:app|version");
        expect_eq(r["platformVersion"], ok("0.1.0"), "main: plugin:app|platform_version");
        expect_eq(r["title"], ok("Bridge test main"), "main: plugin:window|title");
        expect_eq(r["innerSize"], ok({{"width", 440}, {"height", 640}}),
                  "main: plugin:window|inner_size");
        expect_eq(r["menuNew"], err("Command plugin:menu|new is not offered by this framework"),
                  "main: a granted command that the framework does not offer");
        expect_eq(r["badName"],
                  err("Event name must include only alphanumeric characters, `-`, `/`, `:` and "
                      "`_`."),
                  "main: an invalid event name");
    }
    // The report is answered before the event is emitted.
    call.resolve("null");
    // The listener is registered now: the event reaches the page once. The
    // second round is emitted from another thread, as the clipboard monitor
    // does.
    if (loads == 1) {
        expect(call.app().emit("test-event", event_payload(loads).dump()).has_value(),
               "emit test-event");
    } else {
        // Round 2 goes through the app handle on a new thread, which is joined at once, so this
        // handler returns only after the emit has been made.
        std::thread([handle = call.app().handle(), loads] {
            expect(handle.emit("test-event", event_payload(loads).dump()).has_value(),
                   "emit test-event from another thread");
        }).join();
    }
}

// Each delivered event is reported here. Round 1 is answered with "reload", which starts the
// second load; that load's report emits round 2, and once round 2 is reported, main is done.
void check_main_event(platform::Invoke& call) {
    const json& a = call.args();
    ++progress.main_events;
    const json& event = a["event"];
    // A count of 1 on round 2 shows that the listener of the document before the reload got
    // nothing.
    expect_eq(a["count"], 1,
              "main: one delivery per emit (round " + std::to_string(progress.main_events) + ")");
    expect_eq(event["event"], "test-event", "main: the event's name");
    expect(event["id"].is_number_unsigned(), "main: the event carries the listener's id");
    expect_eq(event["payload"], event_payload(progress.main_events), "main: the payload");
    if (progress.main_events == 1) {
        // A reloaded document starts without listeners: after the reload
        // only the listener of the new document may receive the next event.
        call.resolve("\"reload\"");
    } else {
        call.resolve("null");
        progress.main_done = true;
    }
}

// The same page in a window with another label, which the permissions do not name, so listen,
// version and title are refused while the shared checks still pass.
void check_other_report(platform::Invoke& call) {
    const json& r = call.args();
    check_common(r, "other");
    const std::string refused = "Command plugin:event|listen not allowed by ACL";
    expect_eq(r["listen"], err(refused), "other: listen refused");
    expect_eq(r["version"], err("Command plugin:app|version not allowed by ACL"),
              "other: plugin:app|version refused");
    expect_eq(r["title"], err("Command plugin:window|title not allowed by ACL"),
              "other: plugin:window|title refused");
    call.resolve("null");
    progress.other_done = true;
}

// The order of the expected errors follows the three calls in REMOTE_PAGE.
void check_remote_report(platform::Invoke& call) {
    expect_eq(
        call.args()["remote"],
        json{err("Command get_history not allowed by ACL"), err("Command echo not allowed by ACL"),
             err("Command plugin:event|listen not allowed by ACL")},
        "remote: the application's commands and listen refused");
    call.resolve("null");
    progress.remote_done = true;
}

// Returns the last toplevel with this exact title, or null; only the list itself is freed.
GtkWindow* toplevel_titled(const char* title) {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && std::string(t) == title) {
            found = GTK_WINDOW(l->data);
        }
    }
    g_list_free(all);
    return found;
}

// After every page reported: close requests on "spare", then the end.
void close_steps(platform::App& app) {
    auto spare = app.get_window("spare");
    expect(spare.has_value(), "spare exists before the close requests");
    expect(spare->show().has_value() && *spare->is_visible(), "spare shown");
    GtkWindow* window = toplevel_titled("Spare");
    expect(window != nullptr, "spare's GTK window");
    gtk_window_close(window);  // the first request is refused by the handler
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto& app = *static_cast<platform::App*>(data);
            auto spare = app.get_window("spare");
            expect(progress.close_requests == 1, "the close request reached the handler");
            expect(spare.has_value() && !*spare->is_visible(),
                   "a prevented close leaves the window, hidden by the handler");
            // The handler hid the window, so it is shown again before the second close.
            spare->show().value();
            gtk_window_close(toplevel_titled("Spare"));  // this one is let through
            g_idle_add(
                [](gpointer data) -> gboolean {
                    auto& app = *static_cast<platform::App*>(data);
                    expect(progress.close_requests == 2, "the second close request");
                    expect(progress.destroyed == 1, "the window was destroyed");
                    expect(!app.get_window("spare") && !app.get_webview("spare"),
                           "a closed window is gone");
                    std::printf("%d passed, %d failed\n", passed, failed);
                    std::fflush(stdout);
                    app.exit(failed == 0 ? 0 : 1);
                    return G_SOURCE_REMOVE;
                },
                data);
            return G_SOURCE_REMOVE;
        },
        &app);
}

// Runs after every report, but starts the close steps only once all three pages are done.
void maybe_finish(platform::App& app) {
    if (progress.main_done && progress.other_done && progress.remote_done) {
        close_steps(app);
    }
}

// Routes the test's application commands; returning false hands the call back unhandled, including
// a report from a web view not named here.
bool dispatch(platform::Invoke& call) {
    const std::string& command = call.command();
    const std::string& from = call.webview_label();
    if (command == "echo") {
        call.resolve(call.args().dump());
    } else if (command == "fail_string") {
        // reject takes JSON text: "\"boom\"" is the JSON string boom, which the page sees as
        // err("boom").
        call.reject("\"boom\"");
    } else if (command == "fail_object") {
        call.reject(R"({"code":7})");
    } else if (command == "needs_text") {
        // When no string results, this branch resolves nothing; the errors that check_common
        // expects for a missing or numeric text come from take_string_arg.
        if (auto text = call.take_string_arg("text")) {
            call.resolve(json(*text).dump());
        }
    } else if (command == "report" && from == "main") {
        check_main_report(call);
    } else if (command == "report_event" && from == "main") {
        check_main_event(call);
    } else if (command == "report" && from == "other") {
        check_other_report(call);
    } else if (command == "report" && from == "remote") {
        check_remote_report(call);
    } else {
        return false;
    }
    // Only report commands can complete a page, so only they trigger the check for the end.
    if (command.starts_with("report")) {
        maybe_finish(call.app());
    }
    return true;
}

// The set-up hook: checks the lookups of windows and web views, then the visibility rules on
// "spare", leaving it hidden as configured. close_steps starts by showing it again.
Expected<void, std::string> setup(platform::App& app) {
    expect_eq(app.state<TestState>().value, 17, "managed state by type");
    auto main = app.get_window("main");
    expect(main.has_value(), "the window main exists when the set-up hook runs");
    expect(!app.get_window("nothing"), "no window of an unknown label");
    auto view = app.get_webview("main");
    expect(view && view->window().label() == "main", "the web view main is in the window main");
    expect(main->webviews().size() == 1 && main->webviews()[0].label() == "main",
           "the window holds its one web view");
    expect(*main->is_visible(), "main is shown at start");

    auto spare = app.get_window("spare");
    expect(!*spare->is_visible(), "spare is hidden at start");
    (void)spare->set_focus();
    expect(!*spare->is_visible(), "focus does not show a hidden window");
    expect(spare->show().has_value() && *spare->is_visible(), "show shows a hidden window");
    expect(spare->show().has_value() && *spare->is_visible(), "show on a visible window");
    expect(spare->hide().has_value() && !*spare->is_visible(), "hide");

    // Nobody listens yet: this event is dropped, not held back for later.
    expect(app.emit("test-event", R"("too early")").has_value(), "an emit without listeners");
    // A name with a space is refused by emit itself, before any listener is consulted.
    expect(!app.emit("bad name", "null").has_value(), "an invalid event name is refused");
    return {};
}

}  // namespace
}  // namespace verrantel

// With "--failing-setup" the set-up hook fails; with "--duplicate-window" the
// configuration names one window twice. Both must end the process with status
// 101 and a report (checked by the test's command line).
int main(int argc, char** argv) {
    using namespace verrantel;
    // An empty mode runs the normal test; the two flags described above select the failure runs.
    const std::string mode = argc > 1 ? argv[1] : "";
    // A hang guard only; every check waits for what it checks.
    std::thread([] {
        // After 150 seconds, print the tallies so far and stop with _Exit(1), which skips
        // destructors and atexit handlers, so a stuck main loop cannot hold the process.
        std::this_thread::sleep_for(std::chrono::seconds(150));
        std::fprintf(stderr, "timed out: %d passed, %d failed so far\n", passed, failed);
        std::_Exit(1);
    }).detach();
    // The web view's storage goes to the session's private directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        // Each variable becomes a directory under the runtime directory, such as
        // <runtime>/XDG_CACHE_HOME, created with mode 0700 and overwriting any earlier value;
        // nothing is changed when XDG_RUNTIME_DIR is unset.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string dir = std::string(runtime) + "/" + name;
            g_mkdir_with_parents(dir.c_str(), 0700);
            setenv(name, dir.c_str(), 1);
        }
    }

    platform::AppContext context;
    context.config.product_name = "Bridge test";
    context.config.version = "9.8.7";
    context.config.identifier = "com.verrantel.bridge-test";
    context.config.global_bridge = true;
    // Every window is 440×640, the size that check_main_report expects from inner_size.
    const auto window = [](const char* label, const char* title, std::string url, bool visible) {
        platform::WindowSettings w;
        w.label = label;
        w.title = title;
        w.url = std::move(url);
        w.width = 440;
        w.height = 640;
        w.visible = visible;
        return w;
    };
    // "remote" loads REMOTE_PAGE from a data: URL, which gives it another origin; "spare" starts
    // hidden.
    context.config.windows = {
        window("main", "Bridge test main", "index.html", true),
        window("other", "Bridge test other", "index.html", true),
        window("remote", "Remote", "data:text/html," + percent_encode(REMOTE_PAGE), true),
        window("spare", "Spare", "data:text/html,spare", false),
    };
    if (mode == "--duplicate-window") {
        // Adds a second window labelled "other".
        context.config.windows.push_back(window("other", "Again", "index.html", true));
    }
    // The grant for "report" replaces any earlier entry for that command and admits only remote
    // data: origins in the window "remote".
    platform::AccessTable table = build_access_table();
    // The remote page may report through one application command.
    platform::CommandGrant remote;
    remote.origin_kind = platform::OriginKind::Remote;
    remote.remote_url.emplace("data:*");
    remote.window_patterns.emplace_back("remote");
    table.allowed["report"] = {remote};
    context.authority =
        std::make_unique<platform::AccessAuthority>(build_permission_catalogue(), std::move(table));
    context.pages = std::make_unique<platform::PageFileStore>(test::bridge_pages());
    context.bridge_scripts = platform::bridge_scripts();

    // The invoke handler, the set-up hook and the window-event handler are all registered before
    // build.
    platform::AppBuilder builder;
    builder.manage(std::make_shared<TestState>())
        .invoke_handler(dispatch)
        .setup([&mode](platform::App& app) -> Expected<void, std::string> {
            if (mode == "--failing-setup") {
                return Unexpected(std::string("the test's hook failed"));
            }
            return setup(app);
        })
        .on_window_event([](platform::Window& w, platform::WindowEvent& e) {
            if (w.label() != "spare") {
                return;
            }
            // Only the first close request is prevented, after the window is hidden; the second
            // one goes through and ends in Destroyed.
            if (e.kind == platform::WindowEvent::Kind::CloseRequested &&
                ++progress.close_requests == 1) {
                (void)w.hide();
                e.prevent_close();
            }
            if (e.kind == platform::WindowEvent::Kind::Destroyed) {
                ++progress.destroyed;
            }
        });
    // A failed build is reported on stderr and ends the process with status 1.
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "building the application failed: %s\n", app.error().c_str());
        return 1;
    }
    // From here on the checks run from the page reports and the idle steps, and close_steps ends
    // the loop through app.exit.
    app->run();
}
