#pragma once

namespace verrantel {

// Builds the application and runs its event loop; never returns.
[[noreturn]] void run();

}  // namespace verrantel
