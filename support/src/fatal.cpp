#include "verrantel/support/fatal.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace verrantel {

void fatal(std::string message) {
    throw FatalError(std::move(message));
}

bool is_main_thread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

namespace {
thread_local std::string t_thread_name;
}

void set_thread_name(const std::string& name) {
    t_thread_name = name;
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void report_fatal(const char* message) noexcept {
    const char* name = "<unnamed>";
    if (!t_thread_name.empty()) {
        name = t_thread_name.c_str();
    } else if (is_main_thread()) {
        name = "main";
    }
    std::fprintf(stderr, "thread '%s' stopped with a fatal error: %s\n", name, message);
    std::fflush(stderr);
}

void report_current_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        report_fatal(e.what());
    } catch (...) {
        report_fatal("unknown exception");
    }
}

void end_process(int status) noexcept {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace verrantel
