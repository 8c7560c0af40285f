// Bridge figures in the real web view (run under Xvfb by webview_bench.sh):
//   - window creation to the page's first script running,
//   - round trip of one invoke from the page to a trivial command and back
//     (measured in the page),
//   - one event with a 1 KiB payload: from the host's emit until the page's
//     handler has run and its acknowledgement (an invoke) is back.
// Medians of many; nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "permissions.h"
#include "verrantel/platform/app.h"

namespace verrantel::bench {
platform::PageFileTable bench_pages();
}

namespace {

using namespace verrantel;
using Clock = std::chrono::steady_clock;

constexpr int EVENT_ROUNDS = 2000;
constexpr int EVENT_WARMUP = 200;

std::int64_t epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t run_started_ms = 0;
Clock::time_point emitted;
std::vector<double> event_us;
std::string payload_text = std::string(1024 - 40, 'p');

void emit_next(platform::App& app, int seq) {
    const std::string payload =
        nlohmann::json{{"seq", seq}, {"data", payload_text}}.dump();  // 1 KiB
    emitted = Clock::now();
    (void)app.emit("bench", payload);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool dispatch(platform::Invoke& call) {
    const std::string& command = call.command();
    if (command == "noop") {
        call.resolve("null");
    } else if (command == "first_script") {
        const auto at = call.args()["at"].get<std::int64_t>();
        std::printf("window creation to first script: %lld ms\n",
                    static_cast<long long>(at - run_started_ms));
        call.resolve("null");
    } else if (command == "invoke_stats") {
        const auto& a = call.args();
        std::printf(
            "invoke round trip (page -> trivial command -> page), %d calls in batches of "
            "100: median %.1f us (p10 %.1f us, p90 %.1f us)\n",
            a["n"].get<int>(), a["median"].get<double>() * 1000, a["p10"].get<double>() * 1000,
            a["p90"].get<double>() * 1000);
        call.resolve("null");
        emit_next(call.app(), 0);
    } else if (command == "ack") {
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - emitted).count();
        const int seq = call.args()["seq"].get<int>();
        call.resolve("null");
        if (seq >= EVENT_WARMUP) {
            event_us.push_back(us);
        }
        if (seq + 1 < EVENT_ROUNDS + EVENT_WARMUP) {
            emit_next(call.app(), seq + 1);
        } else {
            std::printf(
                "event with a 1 KiB payload (emit -> page handler -> acknowledgement "
                "back), %d events: median %.1f us\n",
                EVENT_ROUNDS, median(event_us));
            std::fflush(stdout);
            call.app().exit(0);
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    platform::AppContext context;
    context.config.product_name = "Bench";
    context.config.version = "0.1.0";
    context.config.identifier = "com.verrantel.bench";
    context.config.global_bridge = true;
    platform::WindowSettings window;
    window.label = "main";
    window.title = "Bench";
    window.width = 440;
    window.height = 640;
    context.config.windows.push_back(window);
    context.authority = std::make_unique<platform::AccessAuthority>(build_permission_catalogue(),
                                                                    build_access_table());
    context.pages = std::make_unique<platform::PageFileStore>(bench::bench_pages());
    context.bridge_scripts = platform::bridge_scripts();

    platform::AppBuilder builder;
    builder.invoke_handler(dispatch);
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "building the application failed: %s\n", app.error().c_str());
        return 1;
    }
    // The window is created as soon as the loop runs.
    run_started_ms = epoch_ms();
    app->run();
}
