// One application core on the stand-in backend, shared by the bridge
// harnesses: each message goes through AppCore::on_bridge_message as a
// message from the page of the window "main" at the application's origin.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "app_core.h"
#include "builtin_commands.h"
#include "fake_backend.h"
#include "fuzz_check.h"
#include "permissions.h"

namespace verrantel::fuzz {

class BridgeHarness {
public:
    BridgeHarness() : core_(test::fake_app_core(dispatch, backend_)) {}

    // Sends one message; every message gets exactly one reply, and that reply
    // is JSON: [true or false, value].
    void send(std::string message) {
        int replies = 0;
        std::string answer;
        core_->on_bridge_message("main", "verrantel://localhost/index.html", std::move(message),
                                 [&](std::string reply) {
                                     ++replies;
                                     answer = std::move(reply);
                                 });
        check(replies == 1, "one reply per message");
        const auto reply = nlohmann::json::parse(answer, nullptr, false);
        check(reply.is_array() && reply.size() == 2 && reply[0].is_boolean(),
              "a reply is [ok, value]", answer);
    }

    // Runs a built-in command with arguments made by the harness itself,
    // which may hold what no message text can (NaN, infinities); the same
    // rule holds for its one reply.
    void run_builtin(const std::string& command, const nlohmann::json& args) {
        const platform::Caller caller{"main", "main", true, "verrantel://localhost/index.html"};
        int replies = 0;
        std::string answer;
        platform::run_builtin_command(*core_, command, args, caller,
                                      [&](bool ok, std::string value) {
                                          ++replies;
                                          answer = platform::reply_json(ok, value);
                                      });
        check(replies == 1, "one reply per command");
        const auto reply = nlohmann::json::parse(answer, nullptr, false);
        check(reply.is_array() && reply.size() == 2 && reply[0].is_boolean(),
              "a reply is [ok, value]", answer);
    }

    // What one input leaves behind goes before the next: the listeners
    // (as when the page loads a new document) and the recorded scripts.
    void reset() {
        core_->on_document_committed("main");
        backend_->scripts.clear();
        backend_->points.clear();
    }

private:
    // The application's dispatcher in small: one command copies and
    // serialises its arguments, one takes a text argument.
    static bool dispatch(platform::Invoke& call) {
        if (call.command() == "echo") {
            const nlohmann::json copy = call.args();
            call.resolve(copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            return true;
        }
        if (call.command() == "copy_to_clipboard") {
            if (call.take_string_arg("text")) {
                call.resolve("null");
            }
            return true;
        }
        return false;
    }

    // Set by fake_app_core, so declared (and initialised) before core_.
    test::FakeBackend* backend_ = nullptr;  // owned by core_
    std::shared_ptr<platform::AppCore> core_;
};

// Runs each task on one thread whose stack is 1 MiB, an eighth of the main
// thread's. A recursion that the nesting of a message drives then overflows
// within the default input length (a few thousand levels under
// AddressSanitizer), while the bounded handling of a message stays far below.
// The thread lives as long as the process; tasks run one at a time.
class SmallStack {
public:
    SmallStack() {
        pthread_attr_t attributes;
        check(pthread_attr_init(&attributes) == 0, "pthread_attr_init");
        check(pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0,
              "pthread_attr_setstacksize");
        check(pthread_create(&thread_, &attributes, &SmallStack::loop, this) == 0,
              "pthread_create");
        pthread_attr_destroy(&attributes);
    }
    ~SmallStack() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        pthread_join(thread_, nullptr);
    }
    SmallStack(const SmallStack&) = delete;
    SmallStack& operator=(const SmallStack&) = delete;

    // Runs the task there and returns once it has run.
    void run(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        task_ = std::move(task);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !task_; });
    }

private:
    static void* loop(void* self) {
        auto& stack = *static_cast<SmallStack*>(self);
        std::unique_lock lock(stack.mutex_);
        for (;;) {
            stack.changed_.wait(lock, [&] { return stack.stopping_ || stack.task_; });
            if (stack.stopping_) {
                return nullptr;
            }
            stack.task_();
            stack.task_ = nullptr;
            stack.changed_.notify_all();
        }
    }

    pthread_t thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool stopping_ = false;
};

inline void on_small_stack(std::function<void()> task) {
    static SmallStack stack;
    stack.run(std::move(task));
}

}  // namespace verrantel::fuzz
