// Building the application context on a thread of its own.
#pragma once

#include "verrantel/platform/context.h"
#include "verrantel/platform/page_files.h"

namespace verrantel {

// What builds the context from the page-file table: `build_app_context`.
using ContextBuilder = platform::AppContext (*)(platform::PageFileTable pages);

// Runs `build` with the page-file table on a new thread named
// "generate-app-context" with an 8 MiB stack, waits for it and returns the
// context. A thread that cannot be started is a fatal error of the caller. A
// fatal error while building is reported by that thread, followed by one
// fixed line on standard error, and ends the process at once with status 101.
platform::AppContext build_context_on_own_thread(platform::PageFileTable pages,
                                                 ContextBuilder build);

}  // namespace verrantel
