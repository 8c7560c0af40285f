#pragma once

#include <string>
#include <vector>

namespace verrantel {

// Builds the application and runs its event loop; never returns.
[[noreturn]] void run();

// `run` with more page scripts, added to every page after the two bridge
// scripts. `run` is `run_app({})`.
[[noreturn]] void run_app(std::vector<std::string> extra_page_scripts);

}  // namespace verrantel
