// A mutex that owns the value it guards and remembers when a thread stopped
// with a fatal error while holding it.
//
// `lock()` returns a guard through which the value is reached. When the guard
// is destroyed by an exception unwinding its thread (a fatal error, see
// fatal.h), the mutex is marked poisoned; from then on every `lock()` is a
// fatal error of the locking thread. No code clears the mark.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "verrantel/support/fatal.h"

namespace verrantel {

template <class T>
class PoisonMutex {
public:
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_at_lock_) {
                owner_->poisoned_.store(true);
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonMutex;
        // A poisoned mutex is a fatal error, raised once the lock is held; the
        // throwing constructor releases it again and leaves the mark as it is.
        explicit Guard(PoisonMutex& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {
            if (owner.poisoned_.load()) {
                fatal(
                    "a lock was poisoned: another thread stopped with a fatal error while holding "
                    "it");
            }
        }

        PoisonMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    PoisonMutex() = default;
    explicit PoisonMutex(T value) : value_(std::move(value)) {}
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits for the mutex. A poisoned mutex is a fatal error (FatalError).
    [[nodiscard]] Guard lock() { return Guard(*this); }

    bool is_poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace verrantel
