#include "permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace verrantel {
namespace {

TEST(PermissionCatalogue, ManifestsCommandsAndEntries) {
    const platform::PermissionCatalogue catalogue = build_permission_catalogue();
    struct Counts {
        std::size_t commands;
        std::size_t default_members;
    };
    const std::map<std::string, Counts> expected{
        {"core", {0, 9}},           {"core:app", {16, 8}},       {"core:event", {4, 4}},
        {"core:image", {5, 5}},     {"core:menu", {22, 22}},     {"core:path", {8, 8}},
        {"core:resources", {1, 1}}, {"core:tray", {12, 12}},     {"core:webview", {18, 4}},
        {"core:window", {79, 28}},  {"global-shortcut", {5, 0}},
    };
    ASSERT_EQ(catalogue.size(), 11u);
    std::size_t commands = 0;
    std::size_t entries = 0;
    for (const auto& [key, m] : catalogue) {
        ASSERT_TRUE(expected.contains(key)) << key;
        EXPECT_EQ(m.entries.size(), 2 * expected.at(key).commands) << key;
        EXPECT_EQ(m.default_group.identifier, "default");
        EXPECT_TRUE(m.default_group.description.empty());
        EXPECT_EQ(m.default_group.members.size(), expected.at(key).default_members) << key;
        EXPECT_TRUE(m.extra_groups.empty());
        EXPECT_FALSE(m.scope_schema);
        // Two entries per command: allow-x and deny-x, one command each,
        // nothing else set.
        std::set<std::string> allowed_commands;
        for (const auto& [id, e] : m.entries) {
            EXPECT_EQ(e.identifier, id);
            EXPECT_FALSE(e.description || e.allow_scope || e.deny_scope || e.platforms || e.version)
                << id;
            const bool allow = id.starts_with("allow-");
            const auto& named = allow ? e.allow_commands : e.deny_commands;
            EXPECT_TRUE((allow ? e.deny_commands : e.allow_commands).empty()) << id;
            ASSERT_EQ(named.size(), 1u) << id;
            std::string kebab = named[0];
            std::replace(kebab.begin(), kebab.end(), '_', '-');
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + kebab);
            if (allow) {
                allowed_commands.insert(named[0]);
                EXPECT_TRUE(m.entries.contains("deny-" + kebab)) << id;
            }
        }
        commands += allowed_commands.size();
        entries += m.entries.size();
        if (key != "core") {
            for (const auto& member : m.default_group.members) {
                EXPECT_TRUE(member.starts_with("allow-") && m.entries.contains(member))
                    << key << ": " << member;
            }
        }
    }
    EXPECT_EQ(commands, 170u);
    EXPECT_EQ(entries, 340u);
    EXPECT_EQ(catalogue.at("core").default_group.members,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(catalogue.at("core:app").default_group.members[2],
              "allow-" + std::string("platform-version"));
}

TEST(AccessTable, TheDefaultGroupsForTheMainWindow) {
    const platform::AccessTable table = build_access_table();
    EXPECT_FALSE(table.check_app_commands);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    ASSERT_EQ(table.allowed.size(), 92u);

    std::map<std::string, std::size_t> per_plugin;
    for (const auto& [command, grants] : table.allowed) {
        ASSERT_TRUE(command.starts_with("plugin:")) << command;
        const std::size_t bar = command.find('|');
        ASSERT_NE(bar, std::string::npos) << command;
        ++per_plugin[command.substr(7, bar - 7)];
        ASSERT_EQ(grants.size(), 1u) << command;
        EXPECT_EQ(grants[0].origin_kind, platform::OriginKind::Local);
        ASSERT_EQ(grants[0].window_patterns.size(), 1u);
        EXPECT_EQ(grants[0].window_patterns[0].pattern(), "main");
        EXPECT_TRUE(grants[0].webview_patterns.empty());
        EXPECT_FALSE(grants[0].scope_ref);
        EXPECT_FALSE(grants[0].remote_url);
    }
    EXPECT_EQ(per_plugin, (std::map<std::string, std::size_t>{{"app", 8},
                                                              {"event", 4},
                                                              {"image", 5},
                                                              {"menu", 22},
                                                              {"path", 8},
                                                              {"resources", 1},
                                                              {"tray", 12},
                                                              {"webview", 4},
                                                              {"window", 28}}));
    for (const char* key : {"plugin:event|listen", "plugin:app|platform_version",
                            "plugin:window|internal_toggle_maximize", "plugin:resources|close",
                            "plugin:tray|set_show_menu_on_left_click"}) {
        EXPECT_TRUE(table.allowed.contains(key)) << key;
    }
    for (const char* key : {"plugin:window|close", "plugin:app|exit", "plugin:webview|print",
                            "plugin:global-shortcut|register", "get_history"}) {
        EXPECT_FALSE(table.allowed.contains(key)) << key;
    }
}

}  // namespace
}  // namespace verrantel
