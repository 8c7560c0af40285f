#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

namespace verrantel {

void run() {
    // The desktop shell (window, tray icon, shortcut, clipboard monitor) is not
    // built yet; say so instead of pretending to run.
    std::fputs("verrantel: the desktop shell is not built yet; nothing to run\n", stderr);
    std::exit(1);
}

}  // namespace verrantel
