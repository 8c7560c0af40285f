// The capture loop against the real clipboard: a text over the read bound,
// left on the clipboard by its owner, and the copies that come after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/process.h"
#include "../support/scripted_owner.h"
#include "monitor.h"
#include "verrantel/platform/clipboard.h"

namespace verrantel {
namespace {

using namespace std::chrono_literals;
using Outcome = ClipboardMonitor::Outcome;
using platform::clipboard::MAX_READ_BYTES;

// The real clipboard, with the history in memory and the events collected.
class CaptureTest : public testing::Test {
protected:
    ClipboardMonitor make_monitor() {
        return ClipboardMonitor(MonitorPorts{
            .read_clipboard = [] { return platform::clipboard::read_text(); },
            .clipboard_taking = [] { return platform::clipboard::current_taking(); },
            .state = [this]() -> AppState& { return state_; },
            .emit = [this](std::string_view, std::string payload) { events_.push_back(payload); },
            .now = [] { return unix_seconds_now(); },
        });
    }

    // Polls the way the capture thread does, `count` times.
    static std::vector<Outcome> poll(ClipboardMonitor& monitor, int count) {
        std::vector<Outcome> outcomes;
        for (int i = 0; i < count; ++i) {
            outcomes.push_back(monitor.poll());
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        return outcomes;
    }

    // Puts a text on the clipboard with xclip and waits until the clipboard
    // has an owner other than `previous` (asking only for its taking, so
    // that no owner is asked for its text); returns that owner.
    static std::uint32_t copy_with_xclip(std::unique_ptr<test::Process>& xclip,
                                         const test::TempFile& input, std::uint32_t previous) {
        xclip = std::make_unique<test::Process>(
            std::vector<std::string>{"xclip", "-selection", "clipboard", "-i", "-quiet"},
            input.path());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto taking = platform::clipboard::current_taking();
            if (taking && taking->owner != previous)
                return taking->owner;
            std::this_thread::sleep_for(20ms);
        }
        return previous;
    }

    AppState state_;
    std::vector<std::string> events_;
};

const std::string over_bound_text = std::string(MAX_READ_BYTES + (3u << 20), 'x');

TEST_F(CaptureTest, ATextOverTheBoundIsTransferredOnceAndTheNextCopyIsCaughtAtTheNextPoll) {
    ClipboardMonitor monitor = make_monitor();
    auto owner =
        std::make_unique<test::ScriptedOwner>(test::large_text_script(over_bound_text, true));
    ASSERT_TRUE(owner->owns());

    testing::internal::CaptureStderr();
    EXPECT_THAT(poll(monitor, 6), testing::Each(Outcome::Idle));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Clipboard text over 268435456 bytes was not kept: 269484032 bytes of it were "
              "read\n");
    EXPECT_EQ(owner->asked(), 1);

    test::TempFile input("a normal copy");
    std::unique_ptr<test::Process> xclip;
    ASSERT_NE(copy_with_xclip(xclip, input, owner->window()), owner->window());
    EXPECT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(monitor.last_seen(), "a normal copy");
    EXPECT_EQ(owner->asked(), 1);
}

TEST_F(CaptureTest, ATextOverTheBoundFromXclipIsTransferredOnce) {
    // xclip tells no time of its taking: its window, made for this one copy,
    // stands for the text.
    test::TempFile large(over_bound_text);
    std::unique_ptr<test::Process> holder;
    const std::uint32_t holder_window = copy_with_xclip(holder, large, 0);
    ASSERT_NE(holder_window, 0u);

    ClipboardMonitor monitor = make_monitor();
    testing::internal::CaptureStderr();
    EXPECT_THAT(poll(monitor, 6), testing::Each(Outcome::Idle));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_THAT(lines, testing::StartsWith("Clipboard text over 268435456 bytes was not kept: "));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;

    test::TempFile input("after xclip");
    std::unique_ptr<test::Process> xclip;
    ASSERT_NE(copy_with_xclip(xclip, input, holder_window), holder_window);
    EXPECT_EQ(monitor.poll(), Outcome::Captured);
    EXPECT_EQ(monitor.last_seen(), "after xclip");
}

}  // namespace
}  // namespace verrantel
