#include "verrantel/platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "scoped_umask.h"
#include "temp_dir.h"

namespace verrantel::platform {
namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name))
            old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppDataDir, FollowsXdgDataHomeElseTheHomeDirectory) {
    struct Case {
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/com.verrantel.app"},
        {nullptr, "/home/u", "/home/u/.local/share/com.verrantel.app"},
        {"", "/home/u", "/home/u/.local/share/com.verrantel.app"},
        {"relative/dir", "/home/u", "/home/u/.local/share/com.verrantel.app"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        auto dir = app_data_dir("com.verrantel.app");
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->string(), c.expected);
    }
}

namespace fs = std::filesystem;

using test::ScopedUmask;

// The permission bits (with set-user-id, set-group-id and sticky) of a path,
// not following a symbolic link.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

// Sets or clears the immutable attribute of a file or folder: not even root
// may change the mode of an immutable one. Needs CAP_LINUX_IMMUTABLE and a
// file system that has the attribute (ext4, xfs, btrfs...); false otherwise.
bool set_immutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class PrivatePaths : public testing::Test {
protected:
    // The folder goes after this, with what the test made in it.
    void TearDown() override {
        for (const fs::path& path : immutable_)
            set_immutable(path, false);
    }

    // Makes `path` immutable until the end of the test; skips the test where
    // the attribute cannot be set (not root, or another file system).
    void make_immutable(const fs::path& path) {
        if (!set_immutable(path, true))
            GTEST_SKIP() << "cannot set the immutable attribute on " << path
                         << " (needs root and a file system that has it)";
        immutable_.push_back(path);
    }

    const test::TempDir temp_{"verrantel-paths"};
    const fs::path root_ = temp_.path();
    std::vector<fs::path> immutable_;
};

TEST_F(PrivatePaths, ANewFolderIsOwnerOnlyAndItsParentsKeepTheUsualMode) {
    // The umask cannot widen 0700, and where it narrows it the owner's bits
    // come back; the parents follow the umask as any folder does. (A umask
    // that takes the owner's bits would leave parents the owner cannot
    // enter: for that one the parents exist already.)
    struct Case {
        mode_t umask;
        mode_t parent_mode;
        bool parents_exist;
    };
    const Case cases[] = {
        {022, 0755, false}, {002, 0775, false}, {077, 0700, false}, {0277, 0755, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        const fs::path parent = root_ / ("umask-" + std::to_string(c.umask)) / "share";
        const fs::path dir = parent / "com.verrantel.app";
        if (c.parents_exist) {
            for (const fs::path& p : {parent.parent_path(), parent}) {
                ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
                ASSERT_EQ(::chmod(p.c_str(), c.parent_mode), 0);
            }
        }
        {
            ScopedUmask mask(c.umask);
            auto made = ensure_private_directory(dir);
            ASSERT_TRUE(made.has_value()) << made.error().message;
        }
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(parent), c.parent_mode);
        EXPECT_EQ(mode_of(parent.parent_path()), c.parent_mode);
    }
}

TEST_F(PrivatePaths, AnExistingFolderLosesOnlyTheBitsOfGroupAndOthers) {
    struct Case {
        mode_t before;
        mode_t after;
    };
    // 02775: the set-group-id bit of a shared folder stays; 0500: an owner
    // without write permission keeps it so.
    const Case cases[] = {{0755, 0700}, {0777, 0700},   {0711, 0700},
                          {0700, 0700}, {02775, 02700}, {0500, 0500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << c.before);
        const fs::path dir = root_ / ("existing-" + std::to_string(c.before));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::close(::open((dir / "history.db").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        ASSERT_EQ(::chmod((dir / "history.db").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.before), 0);

        auto made = ensure_private_directory(dir);
        ASSERT_TRUE(made.has_value()) << made.error().message;
        EXPECT_EQ(mode_of(dir), c.after);
        EXPECT_TRUE(fs::exists(dir / "history.db"));    // the contents stay
        EXPECT_EQ(mode_of(dir / "history.db"), 0644u);  // and keep their modes
        ::chmod(dir.c_str(), 0700);                     // removable again
    }
}

TEST_F(PrivatePaths, AFileLosesTheBitsOfGroupAndOthersAndAMissingOneIsNoError) {
    const fs::path file = root_ / "history.db";
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs("rows", out);
        std::fclose(out);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    auto tightened = restrict_to_owner(file);
    ASSERT_TRUE(tightened.has_value()) << tightened.error();
    EXPECT_EQ(mode_of(file), 0600u);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    EXPECT_TRUE(restrict_to_owner(root_ / "missing.db").has_value());
    EXPECT_FALSE(fs::exists(root_ / "missing.db"));
}

TEST_F(PrivatePaths, ASymbolicLinkIsNotFollowedToChangeAMode) {
    // What the link points to may be anything of the owner's: its mode is
    // left as it is, and the caller hears why.
    const fs::path target = root_ / "elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    const fs::path link = root_ / "com.verrantel.app";
    fs::create_directory_symlink(target, link);

    auto made = ensure_private_directory(link);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().step, PrivateDirectoryError::Step::tighten);
    EXPECT_NE(made.error().message.find("symbolic link"), std::string::npos)
        << made.error().message;
    EXPECT_EQ(mode_of(target), 0755u);

    // A link to a folder that is private already is fine as it is.
    ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
    EXPECT_TRUE(ensure_private_directory(link).has_value());
}

TEST_F(PrivatePaths, AFolderThatCannotBeMadeIsACreationError) {
    const fs::path file = root_ / "share";
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    for (const fs::path& dir : {file, file / "com.verrantel.app"}) {
        SCOPED_TRACE(dir.string());
        auto made = ensure_private_directory(dir);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().step, PrivateDirectoryError::Step::create);
        EXPECT_FALSE(made.error().message.empty());
    }
}

TEST_F(PrivatePaths, AModeThatCannotBeChangedIsATighteningError) {
    const fs::path dir = root_ / "com.verrantel.app";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const fs::path file = dir / "history.db";
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    make_immutable(file);
    make_immutable(dir);
    if (IsSkipped())
        return;

    auto made = ensure_private_directory(dir);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().step, PrivateDirectoryError::Step::tighten);
    EXPECT_EQ(made.error().message, std::generic_category().message(EPERM));
    EXPECT_EQ(mode_of(dir), 0755u);

    auto tightened = restrict_to_owner(file);
    ASSERT_FALSE(tightened.has_value());
    EXPECT_EQ(tightened.error(), std::generic_category().message(EPERM));
    EXPECT_EQ(mode_of(file), 0644u);
}

}  // namespace
}  // namespace verrantel::platform
