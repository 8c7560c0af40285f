/*
 * Tests the access authority, which decides for each command name and caller whether the call is
 * granted, refused, or passed to the application's dispatcher. One fixture builds the authority
 * from the application's own permission catalogue and access table, and checks a table of cases
 * against it. Other tests build small tables by hand to check denial precedence, web-view
 * patterns, remote URL patterns and which grants `resolve` keeps. The `local` and `remote` helpers
 * make callers whose window and web-view labels are equal.
 */
#include "verrantel/platform/acl.h"

#include <gtest/gtest.h>

#include "permissions.h"

namespace verrantel::platform {
namespace {

// A caller on the application's own origin, with the same label for window and web view; `window`
// may be any string, the empty one included.
Caller local(const char* window) {
    return Caller{window, window, true, "verrantel://localhost/index.html"};
}

// A caller from another origin; its URL is what a remote grant's URL pattern is matched against,
// as the GeneralRules test checks.
Caller remote(const char* window, const char* url = "https://elsewhere.example/") {
    return Caller{window, window, false, url};
}

class AppPermissions : public ::testing::Test {
protected:
    // Each test gets a fresh authority built from the application's catalogue and table, so these
    // cases pin the shipped configuration rather than a hand-made one.
    const AccessAuthority authority_{build_permission_catalogue(), build_access_table()};
};

// All cases run in one loop, so a failure message names the command, the window label and whether
// the caller was local.
TEST_F(AppPermissions, DecidesEveryInvocation) {
    using D = AccessDecision;
    struct Case {
        const char* command;
        Caller caller;
        D decision;
    };
    // The cases cover whole-name matching (case, a trailing space, a newline), whole-label window
    // matching, the caller's origin, and the split between plugin commands, which need a grant,
    // and application commands, which this table leaves to the dispatcher.
    const Case cases[] = {
        // The granted built-in commands, from "main" on the own origin.
        {"plugin:event|listen", local("main"), D::Granted},
        {"plugin:event|unlisten", local("main"), D::Granted},
        {"plugin:app|version", local("main"), D::Granted},
        {"plugin:app|platform_version", local("main"), D::Granted},
        {"plugin:window|title", local("main"), D::Granted},
        {"plugin:window|inner_size", local("main"), D::Granted},
        {"plugin:webview|get_all_webviews", local("main"), D::Granted},
        // Outside the default groups.
        {"plugin:window|close", local("main"), D::NotAllowed},
        {"plugin:window|hide", local("main"), D::NotAllowed},
        {"plugin:window|set_title", local("main"), D::NotAllowed},
        {"plugin:app|exit", local("main"), D::NotAllowed},
        {"plugin:app|app_hide", local("main"), D::NotAllowed},
        {"plugin:webview|create_webview_window", local("main"), D::NotAllowed},
        {"plugin:global-shortcut|register", local("main"), D::NotAllowed},
        {"plugin:global-shortcut|unregister_all", local("main"), D::NotAllowed},
        {"plugin:nothing|here", local("main"), D::NotAllowed},
        {"plugin:", local("main"), D::NotAllowed},
        // Names compared whole, case included.
        {"plugin:Event|listen", local("main"), D::NotAllowed},
        {"plugin:event|Listen", local("main"), D::NotAllowed},
        {"plugin:event|listen ", local("main"), D::NotAllowed},
        {"plugin:window|inner_size\n", local("main"), D::NotAllowed},
        // Another window label, same page: no built-in command.
        {"plugin:event|listen", local("Main"), D::NotAllowed},
        {"plugin:event|listen", local("main2"), D::NotAllowed},
        {"plugin:event|listen", local("other"), D::NotAllowed},
        {"plugin:event|listen", local(""), D::NotAllowed},
        {"plugin:app|version", local("mainx"), D::NotAllowed},
        // Another origin: no built-in command either.
        {"plugin:event|listen", remote("main"), D::NotAllowed},
        // The application's own commands (and unknown names, which the
        // dispatcher declines) from the own origin need no grant, from any
        // window; "PLUGIN:" is no plugin prefix.
        {"get_history", local("main"), D::ToDispatcher},
        {"clear_history", local("other"), D::ToDispatcher},
        {"copy_to_clipboard", local("main"), D::ToDispatcher},
        {"Get_History", local("main"), D::ToDispatcher},
        {"no_such_command", local("main"), D::ToDispatcher},
        {"PLUGIN:event|listen", local("main"), D::ToDispatcher},
        {"", local("main"), D::ToDispatcher},
        // ...but from another origin they are refused.
        {"get_history", remote("main"), D::NotAllowed},
        {"clear_history", remote("main"), D::NotAllowed},
        {"copy_to_clipboard", remote("other"), D::NotAllowed},
    };
    // The streamed text is printed only when the expectation fails, which identifies the failing
    // case among the many.
    for (const Case& c : cases) {
        EXPECT_EQ(authority_.decide(c.command, c.caller), c.decision)
            << c.command << " from " << c.caller.window_label
            << (c.caller.local_origin ? " (local)" : " (remote)");
    }
}

// `resolve` gives the grants that fit the caller, or a false value when none fit; here the shipped
// table holds exactly one local grant for listening, limited to the window pattern "main".
TEST_F(AppPermissions, ResolvesToTheKeptGrant) {
    const auto grants = authority_.resolve("plugin:event|listen", local("main"));
    ASSERT_TRUE(grants);
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_EQ((*grants)[0].origin_kind, OriginKind::Local);
    ASSERT_EQ((*grants)[0].window_patterns.size(), 1u);
    EXPECT_EQ((*grants)[0].window_patterns[0].pattern(), "main");
    // Another window label, or an application command with no table entry, resolves to nothing;
    // this agrees with the NotAllowed and ToDispatcher decisions above.
    EXPECT_FALSE(authority_.resolve("plugin:event|listen", local("other")));
    EXPECT_FALSE(authority_.resolve("get_history", local("main")));
}

// Both messages embed the command name verbatim, a misspelt one included.
TEST(AccessMessages, NameTheCommand) {
    EXPECT_EQ(not_allowed_message("plugin:window|close"),
              "Command plugin:window|close not allowed by ACL");
    EXPECT_EQ(not_found_message("get_histroy"), "Command get_histroy not found");
}

// Builds a grant of the given origin kind with window and web-view patterns; a null `url` leaves
// `remote_url` unset.
CommandGrant grant(OriginKind kind, std::vector<const char*> windows,
                   std::vector<const char*> webviews = {}, const char* url = nullptr) {
    CommandGrant g;
    g.origin_kind = kind;
    if (url) {
        g.remote_url.emplace(url);
    }
    for (const char* w : windows)
        g.window_patterns.emplace_back(w);
    for (const char* w : webviews)
        g.webview_patterns.emplace_back(w);
    return g;
}

// A hand-made table with app commands checked, given to an authority with an empty catalogue ({}).
TEST(AccessAuthority, GeneralRules) {
    AccessTable table;
    table.check_app_commands = true;
    table.allowed["get_history"] = {grant(OriginKind::Local, {"main"})};
    // Two local grants for one command: "main" fits both patterns, while "mark" fits only "ma*",
    // which the resolve counts below check as 2 and 1.
    table.allowed["plugin:x|both"] = {grant(OriginKind::Local, {"main"}),
                                      grant(OriginKind::Local, {"ma*"})};
    // The window pattern "nobody" fits none of the callers used here, so this grant can apply only
    // through its web-view pattern "view-*".
    table.allowed["plugin:x|by_webview"] = {grant(OriginKind::Local, {"nobody"}, {"view-*"})};
    table.allowed["plugin:x|remote"] = {
        grant(OriginKind::Remote, {"*"}, {}, "https://*.example.com/*")};
    // A wildcard grant paired with a denial for "main": below, the denial wins for "main", while
    // "other" still gets the grant.
    table.allowed["plugin:x|denied"] = {grant(OriginKind::Local, {"*"})};
    table.denied["plugin:x|denied"] = {grant(OriginKind::Local, {"main"})};
    const AccessAuthority authority({}, std::move(table));

    // With app commands checked, they need a grant like any other.
    EXPECT_EQ(authority.decide("get_history", local("main")), AccessDecision::Granted);
    // clear_history has no entry in this table, so with app commands checked it is refused instead
    // of being passed to the dispatcher.
    EXPECT_EQ(authority.decide("clear_history", local("main")), AccessDecision::NotAllowed);
    EXPECT_EQ(authority.decide("get_history", local("other")), AccessDecision::NotAllowed);

    // Only the grants that fit are kept.
    EXPECT_EQ(authority.resolve("plugin:x|both", local("main"))->size(), 2u);
    EXPECT_EQ(authority.resolve("plugin:x|both", local("mark"))->size(), 1u);

    // A web-view pattern alone is enough.
    Caller in_view = local("window-1");
    // Only the web-view label changes; the window label "window-1" fits no pattern of this
    // command.
    in_view.webview_label = "view-1";
    EXPECT_EQ(authority.decide("plugin:x|by_webview", in_view), AccessDecision::Granted);

    // A remote grant fits only a page whose URL its pattern matches.
    EXPECT_EQ(authority.decide("plugin:x|remote", remote("w", "https://a.example.com/p")),
              AccessDecision::Granted);
    EXPECT_EQ(authority.decide("plugin:x|remote", remote("w", "https://evil.test/p")),
              AccessDecision::NotAllowed);
    // A local caller does not fit the remote grant, even under its "*" window pattern.
    EXPECT_EQ(authority.decide("plugin:x|remote", local("w")), AccessDecision::NotAllowed);

    // A denial that applies wins; one that does not apply leaves the grant.
    EXPECT_EQ(authority.decide("plugin:x|denied", local("main")), AccessDecision::NotAllowed);
    // With the denial applying, resolve yields nothing rather than the wildcard grant.
    EXPECT_FALSE(authority.resolve("plugin:x|denied", local("main")));
    EXPECT_EQ(authority.decide("plugin:x|denied", local("other")), AccessDecision::Granted);
}

}  // namespace
}  // namespace verrantel::platform
