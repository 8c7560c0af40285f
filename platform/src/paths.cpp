#include "verrantel/platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace verrantel::platform {

namespace {

// The home directory: $HOME when it is set and absolute, else the user's
// entry in the password database.
std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

Expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier) {
    std::filesystem::path base;
    if (const char* data_home = std::getenv("XDG_DATA_HOME");
        data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else if (auto home = home_dir()) {
        base = *home / ".local" / "share";
    } else {
        return Unexpected(
            std::string("no home directory: neither XDG_DATA_HOME nor HOME is an "
                        "absolute path, and the user has no home directory entry"));
    }
    return base / std::filesystem::path(std::string(identifier));
}

}  // namespace verrantel::platform
