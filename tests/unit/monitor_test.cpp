#include "monitor.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "history_contents.h"
#include "temp_dir.h"

namespace verrantel {
namespace {

using Outcome = ClipboardMonitor::Outcome;
using platform::clipboard::OverBound;
using platform::clipboard::ReadError;
using platform::clipboard::Taking;

// A clipboard, a clock and an event sink under the test's control.
class MonitorTest : public testing::Test {
protected:
    ClipboardMonitor make_monitor() {
        return ClipboardMonitor(MonitorPorts{
            .read_clipboard = [this]() -> ClipboardRead {
                ++reads_;
                if (over_bound_)
                    return Unexpected(ReadError{"the clipboard's text is too large", over_bound_});
                if (!clipboard_)
                    return Unexpected(ReadError{"no text on the clipboard", std::nullopt});
                return *clipboard_;
            },
            .clipboard_taking = [this] { return taking_; },
            .state = [this]() -> AppState& { return state_; },
            .emit =
                [this](std::string_view event, std::string payload) {
                    events_.push_back(std::string(event) + " " + payload);
                },
            .now = [this] { return now_; },
        });
    }

    void open_database() {
        state_.database.lock()->emplace(open_db(dir_.path() / "history.db").value());
    }
    void TearDown() override { state_.database.lock()->reset(); }

    std::vector<std::string> history_contents() { return test::history_contents(state_); }

    std::optional<std::string> clipboard_;
    // A text over the read bound on the clipboard (then clipboard_ is unused),
    // and what the clipboard's taking is asked to be.
    std::optional<OverBound> over_bound_;
    ClipboardTaking taking_ = Unexpected(std::string("no owner"));
    int reads_ = 0;
    std::uint64_t now_ = 1700000000;
    AppState state_;
    std::vector<std::string> events_;
    const test::TempDir dir_{"verrantel-monitor"};
};

TEST_F(MonitorTest, OnlyTheLastSeenTextCountsAsARepeat) {
    ClipboardMonitor monitor = make_monitor();
    struct Step {
        std::optional<std::string> clipboard;  // nothing: the read fails
        Outcome outcome;
    };
    const Step steps[] = {
        {"A", Outcome::Captured},      {"A", Outcome::Idle},
        {"  A\n", Outcome::Idle},       // equal once trimmed
        {" \n\t ", Outcome::Idle},      // blank: ignored, A stays the last seen
        {std::nullopt, Outcome::Idle},  // no text (an image, say): A stays the last seen
        {"A", Outcome::Idle},          {"B", Outcome::Captured},
        {"A", Outcome::Captured},
    };
    for (const Step& step : steps) {
        clipboard_ = step.clipboard;
        EXPECT_EQ(monitor.poll(), step.outcome) << (step.clipboard ? *step.clipboard : "(none)");
    }
    EXPECT_EQ(history_contents(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(events_.size(), 3u);
}

TEST_F(MonitorTest, ATextOverTheReadBoundCostsOneLineAndOneReadWhileItStays) {
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "before";
    ASSERT_EQ(monitor.poll(), Outcome::Captured);

    // Window 7 took the clipboard at server time 900 and began to send at 1000.
    over_bound_ = OverBound{268697600, 7, 1000};
    taking_ = Taking{7, 900};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(monitor.poll(), Outcome::Idle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Clipboard text over 268435456 bytes was not kept: 268697600 bytes of it were "
              "read\n");
    EXPECT_EQ(reads_, 2);  // "before", then the large text once
    EXPECT_EQ(monitor.last_seen(), "before");

    // The same window copies a normal text: a new taking, read at once.
    over_bound_.reset();
    taking_ = Taking{7, 5000};
    clipboard_ = "after";
    EXPECT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(history_contents(), (std::vector<std::string>{"after", "before"}));
}

TEST_F(MonitorTest, ATextOverTheReadBoundIsReadAgainOnceTheTakingMayHaveChanged) {
    const OverBound sent{268435456 + 4096, 7, 1000};
    struct Case {
        const char* name;
        ClipboardTaking taking;
        bool read_again;
    };
    const Case cases[] = {
        {"the same taking", Taking{7, 1000}, false},
        {"the same owner, without a time", Taking{7, std::nullopt}, false},
        {"taken just before the server time wrapped", Taking{7, 0xFFFFFF00u}, false},
        {"another owner", Taking{8, 900}, true},
        {"another owner, without a time", Taking{8, std::nullopt}, true},
        {"the same owner took it again while sending", Taking{7, 1001}, true},
        {"the taking could not be asked", Unexpected(std::string("no answer")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardMonitor monitor = make_monitor();
        over_bound_ = sent;
        reads_ = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(monitor.poll(), Outcome::Idle);
        taking_ = c.taking;
        EXPECT_EQ(monitor.poll(), Outcome::Idle);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reads_, c.read_again ? 2 : 1);
    }
}

TEST_F(MonitorTest, ATextSeenWhilePausedIsNotCapturedAfterResuming) {
    ClipboardMonitor monitor = make_monitor();
    state_.paused.store(true);
    clipboard_ = "copied while paused";
    EXPECT_EQ(monitor.poll(), Outcome::Dropped);
    EXPECT_EQ(monitor.last_seen(), "copied while paused");

    state_.paused.store(false);
    EXPECT_EQ(monitor.poll(), Outcome::Idle);
    clipboard_ = "something else";
    EXPECT_EQ(monitor.poll(), Outcome::Captured);
    clipboard_ = "copied while paused";
    EXPECT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(history_contents(),
              (std::vector<std::string>{"copied while paused", "something else"}));
}

TEST_F(MonitorTest, SecretsAreNeverStoredNorSent) {
    open_database();
    ClipboardMonitor monitor = make_monitor();
    for (const char* secret :
         {"my key is sk-abcdefghij0123456789",
          "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----",
          "4111 1111 1111 1111"}) {
        clipboard_ = secret;
        EXPECT_EQ(monitor.poll(), Outcome::Dropped) << secret;
        EXPECT_EQ(monitor.poll(), Outcome::Idle) << secret;  // not examined again
    }
    EXPECT_TRUE(history_contents().empty());
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(load_recent(**state_.database.lock(), HISTORY_LIMIT)->clips.empty());
}

TEST_F(MonitorTest, ACaptureIsStoredAddedAndEmittedAsOneClip) {
    open_database();
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "  https://example.com/?a=1&utm_source=news  ";
    now_ = 1712345678;
    ASSERT_EQ(monitor.poll(), Outcome::Captured);

    const Clip expected{1, "https://example.com/?a=1&utm_source=news", "url",
                        "https://example.com/?a=1", 1712345678};
    EXPECT_EQ(state_.history.lock()->front(), expected);
    EXPECT_EQ(load_recent(**state_.database.lock(), HISTORY_LIMIT)->clips.front(), expected);
    std::string payload;
    serialize_clip(expected, payload);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], "clipboard-new " + payload);
}

TEST_F(MonitorTest, WithoutADatabaseClipsGetIdZeroAndStillReachThePage) {
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "hello";
    testing::internal::CaptureStderr();
    ASSERT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(state_.history.lock()->front().id, 0u);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_NE(events_[0].find("\"id\":0,"), std::string::npos);
}

TEST_F(MonitorTest, AFailedInsertIsReportedAndTheClipStillGoesOn) {
    open_database();
    sqlite3_exec(state_.database.lock()->value().get(), "DROP TABLE clips", nullptr, nullptr,
                 nullptr);
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "hello";
    testing::internal::CaptureStderr();
    ASSERT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write to the database: no such table: clips\n");
    EXPECT_EQ(state_.history.lock()->front().id, 0u);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(MonitorTest, AFailedTrimIsReportedAndTheClipKeepsItsRow) {
    open_database();
    // A full table whose rows refuse to go; everything else works.
    ASSERT_EQ(sqlite3_exec(state_.database.lock()->value().get(),
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 500) INSERT INTO clips (content, category, timestamp) "
                           "SELECT 'old ' || i, 'text', 1 FROM n;"
                           "CREATE TRIGGER keep BEFORE DELETE ON clips "
                           "BEGIN SELECT RAISE(ABORT, 'the rows are kept'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ClipboardMonitor monitor = make_monitor();
    for (const char* text : {"first", "second"}) {
        clipboard_ = text;
        testing::internal::CaptureStderr();
        ASSERT_EQ(monitor.poll(), Outcome::Captured);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to trim the database: the rows are kept\n");
    }
    // Not damage: the connection stays, and each clip has its stored row.
    ASSERT_TRUE(state_.database.lock()->has_value());
    auto rows = load_recent(**state_.database.lock(), -1);
    ASSERT_EQ(rows->clips.size(), 502u);
    EXPECT_EQ(rows->clips[0], state_.history.lock()->at(0));
    EXPECT_EQ(rows->clips[1], state_.history.lock()->at(1));
    EXPECT_EQ(rows->clips[0].id, 502u);
}

TEST_F(MonitorTest, TheHistoryAndTheTableKeepTheNewest500) {
    open_database();
    for (int i = 0; i < HISTORY_LIMIT; ++i) {
        const std::string text = "old " + std::to_string(i);
        auto id = insert_clip(**state_.database.lock(), text, "text", std::nullopt, 1);
        state_.history.lock()->push_front(Clip{*id, text, "text", std::nullopt, 1});
    }
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "new";
    ASSERT_EQ(monitor.poll(), Outcome::Captured);
    const std::vector<std::string> history = history_contents();
    ASSERT_EQ(history.size(), 500u);
    EXPECT_EQ(history.front(), "new");
    EXPECT_EQ(history.back(), "old 1");  // "old 0" went
    auto rows = load_recent(**state_.database.lock(), 1000);
    ASSERT_EQ(rows->clips.size(), 500u);
    EXPECT_EQ(rows->clips.back().content, "old 1");
}

TEST_F(MonitorTest, APoisonedHistoryLockStopsTheMonitorThread) {
    std::thread other([&] {
        thread_top([&] {
            auto held = state_.history.lock();
            fatal("stopped while holding the history");
        });
    });
    other.join();
    ClipboardMonitor monitor = make_monitor();
    clipboard_ = "hello";
    EXPECT_THROW(monitor.poll(), FatalError);
    EXPECT_TRUE(events_.empty());
}

TEST(UnixSeconds, CutsTheFractionAndGivesZeroBeforeTheEpoch) {
    using namespace std::chrono;
    EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(1999))), 1u);
    EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(-5))), 0u);
    EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(-1))), 0u);
}

}  // namespace
}  // namespace verrantel
