/*
 * Checks that a new application state is empty and unpaused, and that a fatal error raised while
 * one lock is held poisons that lock alone.
 */
#include "lib/app_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace verrantel {
namespace {

TEST(AppState, StartsEmptyAndUnpaused) {
    AppState state;
    EXPECT_FALSE(state.database.lock()->has_value());
    EXPECT_TRUE(state.history.lock()->empty());
    EXPECT_FALSE(state.paused.load());
    state.paused.store(!state.paused.load());
    state.paused.store(!state.paused.load());
    EXPECT_FALSE(state.paused.load());
}

TEST(AppState, EachMutexIsPoisonedOnItsOwn) {
    AppState state;
    std::thread monitor([&] {
        thread_top([&] {
            auto history = state.history.lock();
            history->push_front(Clip{0, "x", "text", std::nullopt, 0});
            // The fatal call happens while the history guard is still alive, which is what should
            // mark that one lock as poisoned.
            fatal("stopped while holding history");
        });
    });
    monitor.join();
    // The test checks both sides: history refuses to lock, while the database lock still locks and
    // reports no poisoning.
    EXPECT_THROW((void)state.history.lock(), FatalError);
    EXPECT_FALSE(state.database.lock()->has_value());
    EXPECT_FALSE(state.database.is_poisoned());
}

}  // namespace
}  // namespace verrantel
