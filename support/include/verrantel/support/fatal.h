// Fatal errors: the program's counterpart of a panic.
//
// A fatal condition (a poisoned lock, a failed start-up step, a thread that
// cannot be started, a pattern that does not compile) throws FatalError. The
// exception unwinds the thread that met it -- releasing, and so poisoning,
// every PoisonMutex it held -- up to the top of that thread, where it is
// reported on standard error:
//
//   * on the main thread the process then ends with status 101;
//   * on any other thread only that thread ends.
//
// No C++ exception may cross a C library's frame, so every function that a C
// library calls back (GTK, WebKit, GLib) runs its body through
// `callback_boundary`, and every thread body through `thread_top`.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace verrantel {

class FatalError : public std::exception {
public:
    explicit FatalError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The process status after a fatal error on the main thread.
inline constexpr int FATAL_EXIT_STATUS = 101;

// Throws FatalError with the message.
[[noreturn]] void fatal(std::string message);

// True on the process's main thread.
bool is_main_thread();

// Names the calling thread, for reports and for the system's thread list
// (the system keeps at most 15 bytes of it). Threads left unnamed are
// reported as "<unnamed>"; the main thread as "main".
void set_thread_name(const std::string& name);

// Writes the report of a fatal error that stopped the calling thread:
// "thread '<name>' stopped with a fatal error: <message>" and a line feed.
void report_fatal(const char* message) noexcept;

// Flushes standard output and error and ends the process at once with the
// status, running no destructors: other threads (the clipboard monitor) may
// still be running and must not see shared objects torn down under them.
[[noreturn]] void end_process(int status) noexcept;

// Reports the exception that is being handled (inside a catch block).
void report_current_exception() noexcept;

// Runs `body`; an exception that escapes it is reported, and then ends the
// process with status 101 on the main thread, or lets the thread return on any
// other thread.
template <class F>
void thread_top(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        report_current_exception();
        if (is_main_thread()) {
            end_process(FATAL_EXIT_STATUS);
        }
    }
}

// Runs `body` inside a callback from C code. An escaping exception is
// reported; on the main thread the process ends with status 101. C callbacks
// off the main thread have no way to end only their own thread without
// unwinding through C frames, so there the process is aborted.
template <class F>
void callback_boundary(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        report_current_exception();
        if (is_main_thread()) {
            end_process(FATAL_EXIT_STATUS);
        }
        std::abort();
    }
}

}  // namespace verrantel
