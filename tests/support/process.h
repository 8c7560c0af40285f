// Child processes for the tests that drive outside programs (xclip, xdotool):
// run one to its end with a bound, or keep one running in the background.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace verrantel::test {

// A file in a private temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& content = {}) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "verrantel-test-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        dir_ = tmpl;
        path_ = dir_ / "file";
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

// A child process; killed (by its id) and reaped when the object goes.
class Process {
public:
    // Starts argv[0] (searched in PATH) with stdin and stdout from/to the
    // given files (/dev/null when empty), and stderr to /dev/null.
    Process(std::vector<std::string> argv, const std::filesystem::path& stdin_path = {},
            const std::filesystem::path& stdout_path = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1,
                                         stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            wait_for(std::chrono::seconds(5));
            if (!status_) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits up to `limit` for the process to end; its exit status, or
    // nullopt while it still runs (or was killed by a signal).
    std::optional<int> wait_for(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct Output {
    std::optional<int> status;  // nullopt: it did not end in time
    std::string out;
};

// Runs a program to its end (killed after `limit`), with stdin from a text.
inline Output run(std::vector<std::string> argv, const std::string& input = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    TempFile in(input);
    TempFile out;
    Output result;
    {
        Process p(std::move(argv), in.path(), out.path());
        result.status = p.started() ? p.wait_for(limit) : std::nullopt;
    }
    result.out = out.read();
    return result;
}

}  // namespace verrantel::test
