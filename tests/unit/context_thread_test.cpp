/*
 * Tests build_context_on_own_thread, which runs a given builder on a separate thread and returns
 * the AppContext it builds. The recording builder stores what it saw of its thread in the global
 * seen, which the first test reads after the call returns. The death test checks that a fatal
 * error inside the builder ends the whole process with status 101 and a fixed report.
 */
#include "lib/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "app_context.h"
#include "verrantel/support/fatal.h"

namespace verrantel {
namespace {

// What the builder saw of the thread it ran on.
struct BuilderThread {
    std::thread::id id;
    std::string name;
    std::size_t stack_size = 0;
    std::size_t page_files = 0;
};
// Global because the builder is a plain function that takes only the page table and has no other
// way to report back.
BuilderThread seen;

platform::AppContext recording_builder(platform::PageFileTable pages) {
    seen.id = std::this_thread::get_id();
    // Linux thread names hold at most 16 bytes including the terminating NUL, so this buffer fits
    // any name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.name = name;
    pthread_attr_t attr;
    // pthread_getattr_np fills attr with the running thread's actual attributes, so the stack size
    // read next is the one the thread was created with. attr is then destroyed.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen.stack_size);
    pthread_attr_destroy(&attr);
    seen.page_files = pages.files.size();
    platform::AppContext context;
    context.config.product_name = "built on its own thread";
    return context;
}

TEST(ContextThread, BuildsOnANamedThreadWithAn8MiBStack) {
    const platform::AppContext context =
        build_context_on_own_thread(embedded_page_files(), recording_builder);
    EXPECT_EQ(context.config.product_name, "built on its own thread");
    EXPECT_NE(seen.id, std::this_thread::get_id());
    EXPECT_EQ(seen.name, "generate-app-co");  // the system keeps 15 bytes
    EXPECT_EQ(seen.stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(seen.page_files, embedded_page_files().files.size());
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithStatus101AndOneFixedLine) {
    // The threadsafe style re-executes the test binary for the child process, which suits code
    // that starts threads better than a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The explicit return type is needed because the body has no return statement to deduce it
    // from.
    const auto failing_builder = [](platform::PageFileTable) -> platform::AppContext {
        fatal("the version text \"0.x\" does not parse");
    };
    // The builder's thread reports its fatal error, then one fixed line
    // follows, and nothing else.
    EXPECT_EXIT(build_context_on_own_thread(embedded_page_files(), failing_builder),
                testing::ExitedWithCode(101),
                "^thread 'generate-app-context' stopped with a fatal error: the version text "
                "\"0[.]x\" does not parse\n"
                "the generated application context failed during its creation\n$");
}

}  // namespace
}  // namespace verrantel
