// Messages from a page through AppCore::on_bridge_message, with a backend
// that needs no display: what the bridge refuses before any command runs,
// and the argument checks of the built-in commands.
#include <gtest/gtest.h>

#include <string>

#include "app_core.h"
#include "bridge_message.h"
#include "fake_backend.h"
#include "permissions.h"

namespace verrantel::platform {
namespace {

// The dispatcher given to fake_app_core claims only "echo": it answers with the arguments dumped
// back as JSON, counts each call in dispatched_, and returns false for every other command.
class Bridge : public ::testing::Test {
protected:
    Bridge()
        : core_(test::fake_app_core(
              [this](Invoke& call) {
                  if (call.command() != "echo") {
                      return false;
                  }
                  ++dispatched_;
                  call.resolve(call.args().dump());
                  return true;
              },
              backend_)) {}

    // The reply to one message from the page of "main" at the own origin.
    std::string send(std::string message) {
        std::string answer = "<no reply>";
        int replies = 0;
        // The callback must run exactly once per message; a missing reply leaves "<no reply>", and
        // the comparison that follows fails on it.
        core_->on_bridge_message("main", "verrantel://localhost/index.html", std::move(message),
                                 [&](std::string reply) {
                                     answer = std::move(reply);
                                     ++replies;
                                 });
        EXPECT_EQ(replies, 1);
        return answer;
    }

    // Set by fake_app_core, so declared (and initialised) before core_.
    test::FakeBackend* backend_ = nullptr;  // owned by core_
    std::shared_ptr<AppCore> core_;
    int dispatched_ = 0;
};

// Depth openers, then as many closers: nested_array(2) is "[[]]", two levels.
std::string nested_array(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The message object and its "args" object add two levels above the payload's own.
std::string emit_message(const std::string& payload) {
    return R"({"cmd":"plugin:event|emit","args":{"event":"ping","payload":)" + payload + "}}";
}

// Copying and serialising a JSON value recurse once per level: a message
// nested deeply enough overflowed the main thread's stack.
TEST_F(Bridge, RefusesMessagesNestedTooDeeplyBeforeAnyCommandRuns) {
    // A listener for "ping" is registered first, so an accepted emit reaches the backend as a
    // script that can be inspected.
    ASSERT_EQ(send(R"({"cmd":"plugin:event|listen","args":{"event":"ping",)"
                   R"("target":{"kind":"Any"},"handler":7}})"),
              "[true,1]");
    const std::string refusal =
        R"([false,"invalid bridge message: JSON nested deeper than 256 levels"])";
    // 200,000 levels, refused the same way whether the command is emit, emit_to, echo or a window
    // command.
    constexpr std::size_t DEEP = 200000;
    EXPECT_EQ(send(emit_message(nested_array(DEEP))), refusal);
    EXPECT_EQ(send(R"({"cmd":"plugin:event|emit_to","args":{"event":"ping","target":"main",)"
                   R"("payload":)" +
                   std::string(DEEP, '{') + "}}"),
              refusal);  // refused before parsing: the text need not even be whole JSON
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"a":)" + nested_array(DEEP) + "}}"), refusal);
    EXPECT_EQ(send(R"({"cmd":"plugin:window|title","args":{"x":)" + nested_array(DEEP) + "}}"),
              refusal);
    // None of the refused messages reached the echo handler or produced a script.
    EXPECT_EQ(dispatched_, 0);
    EXPECT_TRUE(backend_->scripts.empty());

    // The message itself, "args" and the payload take three of the levels.
    EXPECT_EQ(send(emit_message(nested_array(254))), "[true,null]");
    ASSERT_EQ(backend_->scripts.size(), 1u);
    // The script carries the payload unchanged, all 254 levels.
    EXPECT_NE(backend_->scripts[0].second.find(nested_array(254)), std::string::npos);
    // 254 array levels plus the message and args objects reach exactly 256; one more level makes
    // 257, which is refused.
    EXPECT_EQ(send(emit_message(nested_array(255))), refusal);
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"a":)" + nested_array(254) + "}}"),
              R"([true,{"a":)" + nested_array(254) + "}]");
    // Only the accepted echo of depth 254 was dispatched.
    EXPECT_EQ(dispatched_, 1);
}

// Inside a JSON string brackets are text. The escaped quote must not end the string, and the
// escaped backslash must not escape the closing quote; otherwise the 2,000 brackets would count
// and the message would be refused.
TEST_F(Bridge, CountsNoBracketsInsideStrings) {
    const std::string text = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') +
                             "\\\\\"";  // an escaped quote, then an escaped backslash
    EXPECT_EQ(send(emit_message("[" + text + "]")), "[true,null]");
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"a":)" + text + "}}"), R"([true,{"a":)" + text + "}]");
}

// The cases expect the greatest depth reached, not the number of brackets: "[[]][]" gives 2. In
// "]]][" the three stray closers still leave the last opener counted as one level.
TEST(JsonNestingDepth, CountsArraysAndObjectsOutsideStrings) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {"123", 0},
        {"{}", 1},
        {"[[]][]", 2},
        {R"([{"a":[1]},{}])", 3},
        {R"("[[[")", 0},
        {R"("\"[[")", 0},
        {R"("\\"[[]])", 2},
        {R"(["]\"]", [ ])", 2},
        {"]]][", 1},
    };
    for (const auto& [text, depth] : cases) {
        EXPECT_EQ(json_nesting_depth(text), depth) << text;
    }
}

TEST_F(Bridge, RefusesMessagesThatAreNoCall) {
    const std::string shape =
        R"([false,"invalid bridge message: expected {\"cmd\": <name>, \"args\": {...}}"])";
    // Anything that is not an object with a string "cmd" gets the same shape error, the empty text
    // included.
    for (const char* message : {"", "[]", "{", R"({"cmd":1})", R"({"args":{}})", "\"echo\""}) {
        EXPECT_EQ(send(message), shape) << message;
    }
    EXPECT_EQ(send(R"({"cmd":"echo","args":[1]})"),
              R"([false,"invalid args for command echo: expected a JSON object, got sequence"])");
    EXPECT_EQ(
        send(R"({"cmd":"echo","args":2})"),
        R"([false,"invalid args for command echo: expected a JSON object, got integer `2`"])");
    // A null or missing "args" is taken as an empty object and reaches the handler, which is why
    // dispatched_ ends at 2.
    EXPECT_EQ(send(R"({"cmd":"echo","args":null})"), "[true,{}]");
    EXPECT_EQ(send(R"({"cmd":"echo"})"), "[true,{}]");
    EXPECT_EQ(dispatched_, 2);
}

// Coordinates must fit an int after truncation toward zero. 2147483648 and 2147483648.5 are
// refused, while 2147483647.9 truncates to 2147483647 and passes.
TEST_F(Bridge, MonitorFromPointTakesOnlyCoordinatesThatFitAnInt) {
    struct Case {
        const char* args;
        const char* reply;
    };
    const std::string refusal =
        R"([false,"invalid args for command `monitor_from_point`: `x` and `y` must be numbers )"
        R"(from -2147483648 to 2147483647"])";
    const char* out_of_range[] = {
        R"({"x":3e9,"y":0})",          R"({"x":0,"y":-3e9})",
        R"({"x":2147483648,"y":0})",   R"({"x":0,"y":-2147483649})",
        R"({"x":1.8e19,"y":0})",       R"({"x":18446744073709551615,"y":0})",
        R"({"x":2147483648.5,"y":0})",
    };
    for (const char* args : out_of_range) {
        EXPECT_EQ(
            send(std::string(R"({"cmd":"plugin:window|monitor_from_point","args":)") + args + "}"),
            refusal)
            << args;
    }
    // No refused call reached the backend.
    EXPECT_TRUE(backend_->points.empty());

    // Fractions are cut towards zero.
    const std::pair<const char*, std::pair<int, int>> in_range[] = {
        {R"({"x":2147483647,"y":-2147483648})", {2147483647, -2147483648}},
        {R"({"x":2147483647.9,"y":-2147483648.9})", {2147483647, -2147483648}},
        {R"({"x":1920.5,"y":-0.5})", {1920, 0}},
    };
    for (const auto& [args, point] : in_range) {
        // Cleared for each case so the call records exactly one point.
        backend_->points.clear();
        const std::string reply =
            send(std::string(R"({"cmd":"plugin:window|monitor_from_point","args":)") + args + "}");
        EXPECT_TRUE(reply.starts_with("[true,")) << args << ": " << reply;
        ASSERT_EQ(backend_->points.size(), 1u) << args;
        EXPECT_EQ(backend_->points[0], point) << args;
    }
    // The reply serialises the monitor the fake backend gives for the point, with its keys in the
    // order shown.
    EXPECT_EQ(send(R"({"cmd":"plugin:window|monitor_from_point","args":{"x":1920.5,"y":3}})"),
              R"([true,{"name":"right","position":{"x":1920,"y":0},"scaleFactor":2.0,)"
              R"("size":{"height":1440,"width":2560}}])");
}

}  // namespace
}  // namespace verrantel::platform
