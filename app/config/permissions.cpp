/*
 * Builds the catalogue of permissions for the framework's built-in plugins and resolves it into
 * the table of access grants. Each plugin manifest is generated from two command lists: every
 * command gets an allow and a deny entry, and only commands in the first list join the default
 * group. build_access_table starts at the "core" manifest and follows its default group's
 * references to each plugin's default group. It grants each command those groups allow, keyed
 * "plugin:<name>|<command>", to pages of the local origin in the window "main". The table reads
 * the catalogue by key, so the catalogue must be built first.
 */
#include "permissions.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace verrantel {

namespace {

using platform::CommandGrant;
using platform::PermissionEntry;
using platform::PermissionGroup;
using platform::PluginManifest;

// "set_title" -> "set-title"
std::string kebab(std::string_view command) {
    // Copies the command and turns each underscore into a hyphen, leaving every other byte as it
    // is: "remove_by_id" becomes "remove-by-id", and an empty command gives an empty string.
    std::string out(command);
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        }
    }
    return out;
}

// A manifest with an "allow-" and a "deny-" entry per command, and a default
// group that allows the listed commands, in the listed order.
PluginManifest manifest(std::initializer_list<std::string_view> defaults,
                        std::initializer_list<std::string_view> others) {
    PluginManifest m;
    m.default_group.identifier = "default";
    // For "set_title" this adds "allow-set-title", which allows the command under its own
    // underscored name, and "deny-set-title", which denies it.
    const auto add_entries = [&m](std::string_view command) {
        PermissionEntry allow;
        allow.identifier = "allow-" + kebab(command);
        allow.allow_commands = {std::string(command)};
        PermissionEntry deny;
        deny.identifier = "deny-" + kebab(command);
        deny.deny_commands = {std::string(command)};
        // Entries are keyed by their own identifier, which is how build_access_table finds them
        // from a default-group member.
        m.entries.emplace(allow.identifier, std::move(allow));
        m.entries.emplace(deny.identifier, std::move(deny));
    };
    // Default commands get their entries and also have their allow identifier added to the default
    // group, in list order: manifest({"listen"}, {"emit"}) gives four entries and a group holding
    // only "allow-listen".
    for (std::string_view command : defaults) {
        add_entries(command);
        m.default_group.members.push_back("allow-" + kebab(command));
    }
    // These commands get both entries but stay out of the default group, so build_access_table
    // never grants them.
    for (std::string_view command : others) {
        add_entries(command);
    }
    return m;
}

// The name of a plugin's commands: the key without "core:".
std::string plugin_name(std::string_view key) {
    // Strips the five bytes of "core:" once: "core:window" gives "window", while
    // "global-shortcut", or any key without the prefix, comes back unchanged.
    if (key.starts_with("core:")) {
        key.remove_prefix(5);
    }
    return std::string(key);
}

}  // namespace

platform::PermissionCatalogue build_permission_catalogue() {
    platform::PermissionCatalogue catalogue;

    // The "core" manifest holds no entries of its own; its default group only refers, as
    // "<manifest key>:default", to the default groups of nine core plugins.
    PluginManifest core;
    core.default_group.identifier = "default";
    core.default_group.members = {
        "core:path:default",      "core:event:default", "core:window:default",
        "core:webview:default",   "core:app:default",   "core:image:default",
        "core:resources:default", "core:menu:default",  "core:tray:default"};
    // build_access_table starts from this manifest, so the key "core" must stay in the catalogue.
    catalogue.emplace("core", std::move(core));

    // The first list includes FRAMEWORK_VERSION_COMMAND, whose allow entry is
    // "allow-platform-version"; the eight commands of the second list get entries but no default
    // grant.
    catalogue.emplace("core:app", manifest({"version", "name", FRAMEWORK_VERSION_COMMAND,
                                            "identifier", "bundle_type", "register_listener",
                                            "remove_listener", "supports_multiple_windows"},
                                           {"app_hide", "app_show", "default_window_icon", "exit",
                                            "fetch_data_store_identifiers", "remove_data_store",
                                            "set_app_theme", "set_dock_visibility"}));
    // With an empty second list, every command of the manifest is granted through its default
    // group.
    catalogue.emplace("core:event", manifest({"listen", "unlisten", "emit", "emit_to"}, {}));
    catalogue.emplace("core:image",
                      manifest({"new", "from_bytes", "from_path", "rgba", "size"}, {}));
    catalogue.emplace("core:menu", manifest({"new",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove_at",
                                             "items",
                                             "get",
                                             "popup",
                                             "create_default",
                                             "set_as_app_menu",
                                             "set_as_window_menu",
                                             "text",
                                             "set_text",
                                             "is_enabled",
                                             "set_enabled",
                                             "set_accelerator",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_as_help_menu_for_nsapp",
                                             "is_checked",
                                             "set_checked",
                                             "set_icon"},
                                            {}));
    catalogue.emplace("core:path", manifest({"resolve_directory", "resolve", "normalize", "join",
                                             "dirname", "extname", "basename", "is_absolute"},
                                            {}));
    // One command, so the manifest has two entries: "allow-close" and "deny-close".
    catalogue.emplace("core:resources", manifest({"close"}, {}));
    catalogue.emplace(
        "core:tray",
        manifest({"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                  "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                  "set_icon_with_as_template", "set_show_menu_on_left_click"},
                 {}));
    // Only the first four of the 18 webview commands are granted by default; the other 14, such as
    // creating or closing a webview, get entries only.
    catalogue.emplace(
        "core:webview",
        manifest(
            {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
            {"clear_all_browsing_data", "create_webview", "create_webview_window", "print",
             "reparent", "set_webview_auto_resize", "set_webview_background_color",
             "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
             "webview_close", "webview_hide", "webview_show"}));
    // Of the 79 window commands, 28 join the default group and 51 get entries only, giving 158
    // entries in all.
    catalogue.emplace("core:window", manifest({"get_all_windows",    "scale_factor",
                                               "inner_position",     "outer_position",
                                               "inner_size",         "outer_size",
                                               "is_fullscreen",      "is_minimized",
                                               "is_maximized",       "is_focused",
                                               "is_decorated",       "is_resizable",
                                               "is_maximizable",     "is_minimizable",
                                               "is_closable",        "is_visible",
                                               "is_enabled",         "title",
                                               "current_monitor",    "primary_monitor",
                                               "monitor_from_point", "available_monitors",
                                               "cursor_position",    "theme",
                                               "is_always_on_top",   "activity_name",
                                               "scene_identifier",   "internal_toggle_maximize"},
                                              {"center",
                                               "close",
                                               "create",
                                               "destroy",
                                               "hide",
                                               "maximize",
                                               "minimize",
                                               "request_user_attention",
                                               "set_always_on_bottom",
                                               "set_always_on_top",
                                               "set_background_color",
                                               "set_badge_count",
                                               "set_badge_label",
                                               "set_closable",
                                               "set_content_protected",
                                               "set_cursor_grab",
                                               "set_cursor_icon",
                                               "set_cursor_position",
                                               "set_cursor_visible",
                                               "set_decorations",
                                               "set_effects",
                                               "set_enabled",
                                               "set_focus",
                                               "set_focusable",
                                               "set_fullscreen",
                                               "set_fullscreen_on_monitor",
                                               "set_icon",
                                               "set_ignore_cursor_events",
                                               "set_max_size",
                                               "set_maximizable",
                                               "set_min_size",
                                               "set_minimizable",
                                               "set_overlay_icon",
                                               "set_position",
                                               "set_progress_bar",
                                               "set_resizable",
                                               "set_shadow",
                                               "set_simple_fullscreen",
                                               "set_size",
                                               "set_size_constraints",
                                               "set_skip_taskbar",
                                               "set_theme",
                                               "set_title",
                                               "set_title_bar_style",
                                               "set_visible_on_all_workspaces",
                                               "show",
                                               "start_dragging",
                                               "start_resize_dragging",
                                               "toggle_maximize",
                                               "unmaximize",
                                               "unminimize"}));
    // With an empty default list, and no reference to it from the "core" group, all five
    // global-shortcut commands get entries and none of them is granted.
    catalogue.emplace("global-shortcut", manifest({}, {"is_registered", "register", "register_all",
                                                       "unregister", "unregister_all"}));
    return catalogue;
}

// The walk runs from a reference in the "core" default group, to its manifest, to that manifest's
// default members, to each member entry's allow_commands; every grant made this way is a copy of
// main_window_grant.
platform::AccessTable build_access_table(const platform::PermissionCatalogue& catalogue) {
    // Compiled once and shared by every grant.
    const CommandGrant main_window_grant{
        platform::OriginKind::Local, std::nullopt, {platform::WildcardPattern("main")}, {}, {}};

    platform::AccessTable table;
    table.check_app_commands = false;
    // Both lookups use at, so each reference must name a manifest in the catalogue and each member
    // an entry in that manifest; a member listed twice only yields the same keys again.
    for (const std::string& reference : catalogue.at("core").default_group.members) {
        // "core:window:default" -> manifest "core:window", its default group.
        const std::string key = reference.substr(0, reference.rfind(':'));
        const PluginManifest& plugin = catalogue.at(key);
        for (const std::string& member : plugin.default_group.members) {
            for (const std::string& command : plugin.entries.at(member).allow_commands) {
                // The key joins "plugin:", the name without "core:", a bar and the command as
                // written, so "get_all_windows" of "core:window" becomes
                // "plugin:window|get_all_windows". Assignment replaces, so a command reached twice
                // keeps a single grant.
                table.allowed["plugin:" + plugin_name(key) + "|" + command] = {main_window_grant};
            }
        }
    }
    // With the catalogue built above, the table holds one key for each of the 92 default commands.
    return table;
}

// Builds a catalogue of its own for the resolution, the same one that build_permission_catalogue
// gives any caller.
platform::AccessTable build_access_table() {
    return build_access_table(build_permission_catalogue());
}

}  // namespace verrantel
