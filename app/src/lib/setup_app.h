#pragma once

#include <string>

#include "verrantel/platform/app.h"
#include "verrantel/support/expected.h"

namespace verrantel {

// The start-up hook, run once on the main thread after the window "main"
// exists and before any page command is answered: opens history.db and
// loads the newest clips, builds the tray icon and its menu, claims
// Ctrl+Shift+V, and starts the clipboard monitor thread.
Expected<void, std::string> setup_app(platform::App& app);

}  // namespace verrantel
