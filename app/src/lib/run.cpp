#include "lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app_context.h"
#include "lib/app_state.h"
#include "lib/commands.h"
#include "lib/handlers.h"
#include "lib/setup_app.h"
#include "verrantel/platform/app.h"
#include "verrantel/support/fatal.h"

namespace verrantel {

namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
constexpr const char* CONTEXT_THREAD_NAME = "generate-app-context";

// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it. A fatal error there ends the process with status 101.
platform::AppContext build_context_on_own_thread() {
    struct Job {
        platform::PageFileTable pages;
        std::optional<platform::AppContext> context;
        bool failed = false;
    } job{embedded_page_files(), std::nullopt, false};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* job = static_cast<Job*>(arg);
            set_thread_name(CONTEXT_THREAD_NAME);
            try {
                job->context.emplace(build_app_context(job->pages));
            } catch (...) {
                report_current_exception();
                job->failed = true;
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    }
    pthread_join(thread, nullptr);
    if (job.failed || !job.context) {
        std::fputs("the generated application context failed during its creation\n", stderr);
        end_process(FATAL_EXIT_STATUS);
    }
    return std::move(*job.context);
}

}  // namespace

void run() {
    run_app({});
}

void run_app(std::vector<std::string> extra_page_scripts) {
    thread_top([&] {
        platform::AppBuilder builder;
        builder.manage(std::make_shared<AppState>());
        builder.invoke_handler(handle_invoke).setup(setup_app).on_window_event(hide_on_close);

        platform::AppContext context = build_context_on_own_thread();
        for (std::string& script : extra_page_scripts)
            context.bridge_scripts.push_back(std::move(script));
        auto app = builder.build(std::move(context));
        if (!app)
            fatal("running the application failed: " + app.error());
        app->run();
    });
    // thread_top ends the process on a fatal error of the main thread, and the
    // event loop never returns.
    end_process(FATAL_EXIT_STATUS);
}

}  // namespace verrantel
