#include "lib/run.h"

#include <memory>

#include "app_context.h"
#include "lib/app_state.h"
#include "lib/commands.h"
#include "lib/context_thread.h"
#include "lib/handlers.h"
#include "lib/setup_app.h"
#include "verrantel/platform/app.h"
#include "verrantel/support/fatal.h"
#include "verrantel/support/memory.h"

namespace verrantel {

void run() {
    run_app({});
}

void run_app(std::vector<std::string> extra_page_scripts) {
    // The copies that a large clipboard text passes through go back to the
    // system as soon as they are freed.
    return_large_blocks_at_once();
    thread_top([&] {
        platform::AppBuilder builder;
        builder.manage(std::make_shared<AppState>());
        builder.invoke_handler(handle_invoke).setup(setup_app).on_window_event(hide_on_close);

        platform::AppContext context =
            build_context_on_own_thread(embedded_page_files(), build_app_context);
        for (std::string& script : extra_page_scripts)
            context.bridge_scripts.push_back(std::move(script));
        auto app = builder.build(std::move(context));
        if (!app)
            fatal("running the application failed: " + app.error());
        app->run();
    });
    // thread_top ends the process on a fatal error of the main thread, and the
    // event loop never returns.
    end_process(FATAL_EXIT_STATUS);
}

}  // namespace verrantel
