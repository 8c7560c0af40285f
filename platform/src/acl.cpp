/*
 * Decides whether a page may call a command from the access table's two grant lists, denied and
 * allowed, each keyed by command name. fits() tests one grant against the caller's origin, URL and
 * labels. kept_grants and any_fits run it over a command's list, and resolve and decide combine
 * them so that a fitting denial always beats fitting grants, each under the mutex. decide passes a
 * non-plugin command from a local page to the dispatcher unchecked unless the table turns on
 * checks for application commands.
 */
#include "verrantel/platform/acl.h"

#include <string_view>
#include <utility>

namespace verrantel::platform {

namespace {

// decide never lets command names with this prefix through unchecked, whatever the page's origin.
constexpr std::string_view PLUGIN_PREFIX = "plugin:";

bool any_matches(const std::vector<WildcardPattern>& patterns, std::string_view label) {
    for (const auto& pattern : patterns) {
        if (pattern.matches(label)) {
            return true;
        }
    }
    return false;
}

// Whether a grant applies to the caller: its origin kind fits the page, and
// one of its web-view or window patterns matches the caller's labels.
bool fits(const CommandGrant& grant, const Caller& caller) {
    // A Local grant needs a local page. A Remote grant needs a non-local page whose URL matches
    // its pattern, so a Remote grant with no URL pattern fits no caller.
    switch (grant.origin_kind) {
        case OriginKind::Local:
            if (!caller.local_origin) {
                return false;
            }
            break;
        case OriginKind::Remote:
            if (caller.local_origin || !grant.remote_url ||
                !grant.remote_url->matches(caller.url)) {
                return false;
            }
            break;
    }
    // An empty pattern list matches nothing, so a grant with neither web-view nor window patterns
    // fits no caller.
    return any_matches(grant.webview_patterns, caller.webview_label) ||
           any_matches(grant.window_patterns, caller.window_label);
}

// Copies each fitting grant of the command in list order; a command absent from the map gives an
// empty list.
std::vector<CommandGrant> kept_grants(
    const std::map<std::string, std::vector<CommandGrant>>& grants, const std::string& command,
    const Caller& caller) {
    std::vector<CommandGrant> kept;
    if (auto it = grants.find(command); it != grants.end()) {
        for (const auto& grant : it->second) {
            if (fits(grant, caller)) {
                kept.push_back(grant);
            }
        }
    }
    return kept;
}

// Stops at the first fitting grant, without copying any.
bool any_fits(const std::map<std::string, std::vector<CommandGrant>>& grants,
              const std::string& command, const Caller& caller) {
    if (auto it = grants.find(command); it != grants.end()) {
        for (const auto& grant : it->second) {
            if (fits(grant, caller)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

AccessAuthority::AccessAuthority(PermissionCatalogue catalogue, AccessTable table)
    : catalogue_(std::move(catalogue)), table_(std::move(table)) {}

std::optional<std::vector<CommandGrant>> AccessAuthority::resolve(const std::string& command,
                                                                  const Caller& caller) const {
    std::lock_guard lock(mutex_);
    // A denial that applies to the caller wins over every grant.
    if (any_fits(table_.denied, command, caller)) {
        return std::nullopt;
    }
    std::vector<CommandGrant> kept = kept_grants(table_.allowed, command, caller);
    if (kept.empty()) {
        return std::nullopt;
    }
    return kept;
}

AccessDecision AccessAuthority::decide(const std::string& command, const Caller& caller) const {
    // A local page calling "save" with check_app_commands false gets ToDispatcher at once, while
    // "plugin:x" from the same page is checked against the table.
    const bool plugin = std::string_view(command).starts_with(PLUGIN_PREFIX);
    if (!plugin && caller.local_origin && !table_.check_app_commands) {
        return AccessDecision::ToDispatcher;
    }
    // The same test as resolve(), without copying the kept grants.
    std::lock_guard lock(mutex_);
    const bool resolved =
        !any_fits(table_.denied, command, caller) && any_fits(table_.allowed, command, caller);
    return resolved ? AccessDecision::Granted : AccessDecision::NotAllowed;
}

std::string not_allowed_message(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
}

std::string not_found_message(const std::string& command) {
    return "Command " + command + " not found";
}

}  // namespace verrantel::platform
