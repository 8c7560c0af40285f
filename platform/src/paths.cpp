#include "verrantel/platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace verrantel::platform {

namespace {

constexpr mode_t OWNER_ONLY = S_IRWXU;
constexpr mode_t GROUP_AND_OTHERS = S_IRWXG | S_IRWXO;

// The system's text for the current errno.
std::string errno_text() {
    return std::generic_category().message(errno);
}

// A file descriptor, closed when the owner lets go of it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd_); }

private:
    int fd_;
};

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

Expected<void, std::string> restrict_to_owner(const std::filesystem::path& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT)
            return {};
        return Unexpected(errno_text());
    }
    if (S_ISLNK(entry.st_mode)) {
        // Not followed: the link may point at anything of the owner's, whose
        // mode is not ours to change. A target that is private already is
        // fine as it is.
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && (target.st_mode & GROUP_AND_OTHERS) == 0)
            return {};
        return Unexpected(std::string(
            "it is a symbolic link, and the mode of what it points to was left as it is"));
    }
    if ((entry.st_mode & GROUP_AND_OTHERS) == 0)
        return {};
    if (!S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode))
        return Unexpected(std::string("it is neither a file nor a folder"));

    // The mode is changed through a descriptor of the very entry that was
    // checked: opened without following a link (O_NONBLOCK and O_NOCTTY keep
    // the open harmless should the entry have been swapped for something
    // else meanwhile), and compared with what lstat saw.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Unexpected(errno_text());
    const Descriptor owned(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return Unexpected(errno_text());
    if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino)
        return Unexpected(std::string("it was replaced while its mode was being changed"));
    if (::fchmod(fd, opened.st_mode & 07777 & ~GROUP_AND_OTHERS) != 0)
        return Unexpected(errno_text());
    return {};
}

Expected<void, PrivateDirectoryError> ensure_private_directory(const std::filesystem::path& dir) {
    const auto failed = [](PrivateDirectoryError::Step step, std::string message) {
        return Unexpected(PrivateDirectoryError{step, std::move(message)});
    };
    using Step = PrivateDirectoryError::Step;

    // The parents are not the program's own: they get the usual mode.
    if (const std::filesystem::path parent = dir.parent_path(); !parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error)
            return failed(Step::create, error.message());
    }

    if (::mkdir(dir.c_str(), OWNER_ONLY) == 0) {
        // The umask cannot widen 0700 but may narrow it: give the owner back
        // what the umask took, keeping a set-group-id bit inherited from the
        // parent.
        struct stat made {};
        if (::lstat(dir.c_str(), &made) != 0)
            return failed(Step::create, errno_text());
        if ((made.st_mode & 0777) != OWNER_ONLY &&
            ::chmod(dir.c_str(), (made.st_mode & 07000) | OWNER_ONLY) != 0)
            return failed(Step::create, errno_text());
        return {};
    }
    if (errno != EEXIST)
        return failed(Step::create, errno_text());

    struct stat existing {};
    if (::stat(dir.c_str(), &existing) != 0)
        return failed(Step::create, errno_text());
    if (!S_ISDIR(existing.st_mode))
        return failed(Step::create, "it exists and is not a folder");
    if (auto tightened = restrict_to_owner(dir); !tightened)
        return failed(Step::tighten, std::move(tightened).error());
    return {};
}

}  // namespace verrantel::platform
