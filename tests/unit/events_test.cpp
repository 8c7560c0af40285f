#include "events.h"

#include <gtest/gtest.h>

#include "verrantel/support/utf8.h"

namespace verrantel::platform {
namespace {

TEST(EventNames, LettersDigitsAndFourMarks) {
    // Accepted characters are ASCII letters, digits and the marks -, /, : and _, as in A/b:c_d-9.
    // The empty name, spaces, dots, stars, non-ASCII bytes, newlines and quotes are refused.
    for (const char* good : {"clipboard-new", "a", "A/b:c_d-9", "verrantel://x"}) {
        EXPECT_TRUE(is_valid_event_name(good)) << good;
    }
    for (const char* bad : {"", "bad name", "a.b", "a*", "\xc3\xa9", "x\n", "a'b"}) {
        EXPECT_FALSE(is_valid_event_name(bad)) << bad;
    }
}

TEST(EventTarget, FromJson) {
    const auto any = EventTarget::from_json({{"kind", "Any"}});
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->reaches("main") && any->reaches("other"));
    const auto window = EventTarget::from_json({{"kind", "Window"}, {"label", "main"}});
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->reaches("main"));
    EXPECT_FALSE(window->reaches("other"));
    const auto app = EventTarget::from_json({{"kind", "App"}});
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->reaches("main"));  // host-side listeners only
    // A target must be a JSON object with a known kind, and a Window target also needs its label.
    for (const nlohmann::json& bad :
         {nlohmann::json("Any"), nlohmann::json::object(), nlohmann::json{{"kind", "Window"}},
          nlohmann::json{{"kind", "Nowhere"}}}) {
        EXPECT_FALSE(EventTarget::from_json(bad)) << bad.dump();
    }
}

TEST(ListenerRegistry, ReachesTheListenersOfTheEventPerWebview) {
    ListenerRegistry registry;
    const EventTarget any;
    const EventTarget only_main{EventTarget::Kind::Window, "main"};
    // add answers a fresh id for each listener, even when web view, event and target repeat, as a
    // and b do.
    const auto a = registry.add("main", "clipboard-new", any, 1);
    const auto b = registry.add("main", "clipboard-new", any, 2);
    const auto c = registry.add("other", "clipboard-new", any, 1);
    registry.add("other", "something-else", any, 3);
    const auto d = registry.add("other", "clipboard-new", only_main, 4);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);

    using Map = std::map<std::string, std::vector<ListenerIds>>;
    // Without an emit target, every listener of the exact event name is reached, grouped by web
    // view label in the map's sorted order. d is included although its own target names main.
    EXPECT_EQ(registry.reached_by("clipboard-new", nullptr),
              (Map{{"main", {{a, 1}, {b, 2}}}, {"other", {{c, 1}, {d, 4}}}}));
    EXPECT_TRUE(registry.reached_by("clipboard", nullptr).empty());  // whole names only
    // With a target, only listeners in the web views it reaches are answered. A Window target for
    // main reaches a and b; a Webview target for other reaches c but not d, whose own target is
    // main.
    EXPECT_EQ(registry.reached_by("clipboard-new", &only_main), (Map{{"main", {{a, 1}, {b, 2}}}}));
    const EventTarget to_other{EventTarget::Kind::Webview, "other"};
    EXPECT_EQ(registry.reached_by("clipboard-new", &to_other), (Map{{"other", {{c, 1}}}}));

    // remove needs the id's own web view. c belongs to other, so removing it through main fails,
    // and removing a a second time fails too.
    EXPECT_FALSE(registry.remove("main", c));  // another web view's listener
    EXPECT_TRUE(registry.remove("main", a));
    EXPECT_FALSE(registry.remove("main", a));
    // clear drops every listener of other, including the one for something-else, leaving only b in
    // the registry.
    registry.clear("other");  // a new document in "other"
    EXPECT_EQ(registry.reached_by("clipboard-new", nullptr), (Map{{"main", {{b, 2}}}}));
    EXPECT_EQ(registry.size(), 1u);
    // The new id is above d, the highest given out so far, so a stale id from a cleared web view
    // cannot match a new listener.
    EXPECT_GT(registry.add("other", "clipboard-new", any, 1), d);  // ids are never reused
}

// Collects every script that would deliver payload for clipboard-new to the listeners {3, 1} and
// {4, 9}.
std::vector<std::string> delivery_scripts(std::string_view payload) {
    std::vector<std::string> scripts;
    for_each_delivery_script("clipboard-new", {{3, 1}, {4, 9}}, payload,
                             [&](const std::string& script) { scripts.push_back(script); });
    return scripts;
}

TEST(DeliveryScript, CarriesThePayloadAsAString) {
    const std::string payload = R"({"content":"</script>\")+alert(1)//","cleaned":null})";
    // The payload goes in as one quoted string, not as raw JSON, so its </script> and quote
    // characters stay inside the literal.
    const std::string literal = js_string_literal(payload);
    EXPECT_EQ(literal, R"("{\"content\":\"</script>\\\")+alert(1)//\",\"cleaned\":null}")");
    EXPECT_EQ(delivery_scripts(payload),
              std::vector<std::string>{
                  "window.__VERRANTEL_IPC__&&window.__VERRANTEL_IPC__.deliver(\"clipboard-new\","
                  "[[3,1],[4,9]]," +
                  literal + ")"});
    // Ill-formed UTF-8 cannot break the script.
    EXPECT_EQ(js_string_literal("a\xff"), "\"a\xef\xbf\xbd\"");
    EXPECT_EQ(js_string_literal("\x01\n\u2028"), "\"\\u0001\\n\u2028\"");
}

TEST(DeliveryScript, SendsALargePayloadInPiecesCutBetweenCharacters) {
    // Three-byte characters after one ASCII byte: no piece boundary falls
    // between characters by itself.
    std::string payload = "\"a";
    // A one-byte start followed by three-byte characters means no piece size lands on a character
    // boundary by itself. The payload ends just over 3 x DELIVERY_PIECE_BYTES bytes.
    while (payload.size() < 3 * DELIVERY_PIECE_BYTES)
        payload += "\xE2\x9C\x93";
    payload += '"';
    const std::vector<std::string> scripts = delivery_scripts(payload);

    const std::string part = "window.__VERRANTEL_IPC__&&window.__VERRANTEL_IPC__.part(";
    // Pieces cut only between characters hold at most DELIVERY_PIECE_BYTES bytes each, so three
    // pieces cannot carry just over three pieces' worth, and four are needed.
    ASSERT_EQ(scripts.size(), 5u);  // four pieces, then the delivery
    std::string joined;
    for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
        ASSERT_TRUE(scripts[i].starts_with(part)) << i;
        ASSERT_TRUE(scripts[i].ends_with(")")) << i;
        const std::string literal =
            scripts[i].substr(part.size(), scripts[i].size() - part.size() - 1);
        const std::string piece = nlohmann::json::parse(literal).get<std::string>();
        // Each piece is within the size and valid UTF-8 on its own, and joined together they give
        // the payload back.
        EXPECT_LE(piece.size(), DELIVERY_PIECE_BYTES) << i;
        EXPECT_TRUE(utf8::is_valid(piece)) << i;
        joined += piece;
    }
    EXPECT_EQ(joined, payload);
    // After the pieces, the delivery itself carries null in place of the payload.
    EXPECT_EQ(scripts.back(),
              "window.__VERRANTEL_IPC__&&window.__VERRANTEL_IPC__.deliver(\"clipboard-new\","
              "[[3,1],[4,9]],null)");
    // Exactly one piece's worth goes in one script.
    EXPECT_EQ(delivery_scripts(std::string(DELIVERY_PIECE_BYTES, 'x')).size(), 1u);
    // One byte over the piece size is split into two pieces plus the delivery, three scripts in
    // all.
    EXPECT_EQ(delivery_scripts(std::string(DELIVERY_PIECE_BYTES + 1, 'x')).size(), 3u);
}

TEST(Origins, PageUrlsAndTheLocalOrigin) {
    EXPECT_EQ(page_url("index.html"), "verrantel://localhost/index.html");
    EXPECT_EQ(page_url("/sub/page.html"), "verrantel://localhost/sub/page.html");
    EXPECT_EQ(page_url(""), "verrantel://localhost/");
    EXPECT_EQ(page_url("data:text/html,x"), "data:text/html,x");
    EXPECT_EQ(page_url("https://example.com/a:b"), "https://example.com/a:b");
    EXPECT_EQ(page_url("a:b/c"), "a:b/c");

    for (const char* local : {"verrantel://localhost", "verrantel://localhost/",
                              "verrantel://localhost/index.html?x#y", "VERRANTEL://LocalHost/x"}) {
        // Scheme and host match without regard to case, and any path, query or fragment is
        // ignored.
        EXPECT_TRUE(is_local_origin(local)) << local;
    }
    for (const char* other :
         {"verrantel://localhost.evil/", "verrantel://localhost:8080/", "verrantel://other/",
          "verrantel://localhost@evil/", "http://localhost/", "data:text/html,x", "", "about:blank",
          "verrantel:/localhost/"}) {
        // A longer host, a port, user info, another scheme, an empty string or a single slash
        // after the scheme all fail to match the local origin.
        EXPECT_FALSE(is_local_origin(other)) << other;
    }
}

}  // namespace
}  // namespace verrantel::platform
