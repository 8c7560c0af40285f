#include "verrantel/platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace verrantel::platform
