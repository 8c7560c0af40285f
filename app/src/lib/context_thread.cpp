/*
 * Runs the context builder on a pthread of its own with an 8 MiB stack, and blocks until it ends.
 * A `Job` on the caller's stack carries the page table and builder in and the context or a failure
 * flag out. The caller reads those results only after `pthread_join`, so no lock guards them.
 */
#include "lib/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "verrantel/support/fatal.h"

namespace verrantel {

namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
constexpr const char* CONTEXT_THREAD_NAME = "generate-app-context";

}  // namespace

platform::AppContext build_context_on_own_thread(platform::PageFileTable pages,
                                                 ContextBuilder build) {
    // The thread reaches this through the pointer passed to `pthread_create`; the join below keeps
    // it alive until the thread has finished with it.
    struct Job {
        platform::PageFileTable pages;
        ContextBuilder build;
        std::optional<platform::AppContext> context;
        bool failed = false;
    } job{std::move(pages), std::move(build), std::nullopt, false};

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
                job->context.emplace(job->build(job->pages));
            } catch (...) {
                report_current_exception();
                job->failed = true;
            }
            return nullptr;
        },
        &job);
    // The attributes are only needed while creating, so they go whether or not creation worked.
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

}  // namespace verrantel
