// Page permissions: the catalogue of the built-in plugins' permissions, the
// resolved access table, and the access decision taken for every command that
// a page invokes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "verrantel/platform/wildcard.h"

namespace verrantel::platform {

struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
    std::optional<std::string> description;
    // Scopes, platforms and versions are never used by this program's
    // catalogue; they are kept as "absent".
    std::optional<std::vector<std::string>> allow_scope;
    std::optional<std::vector<std::string>> deny_scope;
    std::optional<std::vector<std::uint8_t>> platforms;
    std::optional<std::uint32_t> version;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct PluginManifest {
    PermissionGroup default_group;
    std::map<std::string, PermissionEntry> entries;
    std::map<std::string, PermissionGroup> extra_groups;
    std::optional<std::string> scope_schema;  // JSON text
};

using PermissionCatalogue = std::map<std::string, PluginManifest>;

enum class OriginKind { Local, Remote };

struct CommandGrant {
    OriginKind origin_kind = OriginKind::Local;
    std::optional<WildcardPattern> remote_url;  // only for OriginKind::Remote
    std::vector<WildcardPattern> window_patterns;
    std::vector<WildcardPattern> webview_patterns;
    std::optional<std::uint64_t> scope_ref;
};

struct AccessTable {
    bool check_app_commands = false;
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    // Scopes are never used by this program; both maps stay empty.
    std::map<std::uint64_t, std::vector<std::string>> command_scopes;
    std::map<std::string, std::vector<std::string>> global_scopes;
};

// Who invokes a command.
struct Caller {
    std::string window_label;
    std::string webview_label;
    bool local_origin = false;  // the page is served from the application's own origin
    std::string url;            // the page's URL (for remote grants)
};

// The framework's answer to one invocation.
enum class AccessDecision {
    ToDispatcher,  // an application command from the own origin: no grant needed
    Granted,       // a resolved plugin (or checked application) command
    NotAllowed,    // refused: "Command <name> not allowed by ACL"
};

class AccessAuthority {
public:
    AccessAuthority(PermissionCatalogue catalogue, AccessTable table);

    // The kept grants for the command, or nothing (unresolved). Takes the
    // authority's lock for the lookup only.
    std::optional<std::vector<CommandGrant>> resolve(const std::string& command,
                                                     const Caller& caller) const;
    AccessDecision decide(const std::string& command, const Caller& caller) const;

    const PermissionCatalogue& catalogue() const { return catalogue_; }
    const AccessTable& table() const { return table_; }

private:
    PermissionCatalogue catalogue_;
    AccessTable table_;
    mutable std::mutex mutex_;
};

std::string not_allowed_message(const std::string& command);  // "Command X not allowed by ACL"
std::string not_found_message(const std::string& command);    // "Command X not found"

}  // namespace verrantel::platform
