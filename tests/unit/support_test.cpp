#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "verrantel/support/fatal.h"
#include "verrantel/support/poison_mutex.h"
#include "verrantel/support/utf8.h"

namespace verrantel {
namespace {

TEST(Utf8, ReplacesEachMaximalIllFormedSubsequenceOnce) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // emoji stays
        {"a\xFF"
         "b",
         "a" + fffd + "b"},  // a byte that never starts a sequence
        {"\xE2\x82", fffd},  // truncated three-byte sequence: one U+FFFD
        {"\xE2\x82"
         "A",
         fffd + "A"},
        {"\xF0\x9F\x98", fffd},                           // truncated four-byte sequence
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate: each byte on its own
        {"\xC0\xAF", fffd + fffd},                        // overlong
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"\x80\x80", fffd + fffd},                        // lone continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::to_valid(c.input), c.expected) << c.input;
        EXPECT_EQ(utf8::is_valid(c.input), c.input == c.expected) << c.input;
    }
}

TEST(Utf8, AppendEncodesEveryLengthAndRefusesSurrogates) {
    std::string out;
    for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xD800}}) {
        utf8::append(out, cp);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(PoisonMutex, AFatalErrorWhileHoldingTheLockMakesTheNextLockFatal) {
    PoisonMutex<int> counter(0);
    // A thread stops with a fatal error while it holds the lock.
    std::thread worker([&] {
        thread_top([&] {
            auto guard = counter.lock();
            *guard = 7;
            fatal("stopping while holding the lock");
        });
    });
    worker.join();
    EXPECT_TRUE(counter.is_poisoned());
    EXPECT_THROW((void)counter.lock(), FatalError);
    // Still poisoned: the failed lock did not clear the mark, nor is it held.
    EXPECT_TRUE(counter.is_poisoned());
    EXPECT_THROW((void)counter.lock(), FatalError);
}

TEST(PoisonMutex, AnErrorAfterReleasingTheLockDoesNotPoisonIt) {
    PoisonMutex<int> counter(0);
    std::thread worker([&] {
        thread_top([&] {
            { *counter.lock() += 1; }
            fatal("stopping without holding the lock");
        });
    });
    worker.join();
    EXPECT_FALSE(counter.is_poisoned());
    EXPECT_EQ(*counter.lock(), 1);
}

TEST(Fatal, TheMainThreadEndsWithStatus101AfterItsReport) {
    EXPECT_EXIT(thread_top([] { fatal("the start-up failed"); }), testing::ExitedWithCode(101),
                "thread 'main' stopped with a fatal error: the start-up failed");
}

TEST(Fatal, ANamedThreadIsNamedInItsReport) {
    testing::internal::CaptureStderr();
    std::thread worker([] {
        set_thread_name("context-builder");
        thread_top([] { fatal("boom"); });
    });
    worker.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "thread 'context-builder' stopped with a fatal error: boom\n");
}

}  // namespace
}  // namespace verrantel
