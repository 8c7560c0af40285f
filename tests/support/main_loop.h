// Helpers for tests that run the GLib main loop on their own thread.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace verrantel::test {

// Runs the default main loop until `done` holds or `limit` passes; whether it
// held.
inline bool iterate_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace verrantel::test
