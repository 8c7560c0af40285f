// The texts of the in-memory history, newest first.
#pragma once

#include <string>
#include <vector>

#include "lib/app_state.h"

namespace verrantel::test {

inline std::vector<std::string> history_contents(AppState& state) {
    std::vector<std::string> out;
    for (const Clip& clip : *state.history.lock())
        out.push_back(clip.content);
    return out;
}

}  // namespace verrantel::test
