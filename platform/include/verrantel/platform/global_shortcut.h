// System-wide keyboard shortcuts (XGrabKey on the root window).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

enum Modifier : unsigned {
    MOD_SHIFT = 1u << 0,
    MOD_CONTROL = 1u << 1,
    MOD_ALT = 1u << 2,
    MOD_SUPER = 1u << 3,
};

struct Shortcut {
    unsigned modifiers = 0;  // a combination of Modifier
    char32_t key = 0;        // the key, as its (lower-case) character: U'v' for V

    bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };

// Called with Pressed on the main thread, once per press (holding the keys
// gives no repeats), and with Released once the key is up again -- from a
// short-lived thread of the facility, so a handler must return at once for a
// release and touch nothing there.
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

// The registration of a set of shortcuts; they stay claimed while the object
// lives. Main thread only, with GTK initialised on X11 (GDK_BACKEND=x11): the
// keys are grabbed on GDK's display and pressed keys arrive through its main
// loop.
class GlobalShortcuts {
public:
    // The error text when another client already holds a shortcut.
    static std::string already_registered_message(const Shortcut& shortcut);

    // Claims every shortcut system-wide, for every combination of the lock
    // modifiers (NumLock, CapsLock, ScrollLock). Fails -- claiming nothing --
    // when another client holds one of them ("already registered") or the
    // system refuses for another reason (the system's error).
    static Expected<std::unique_ptr<GlobalShortcuts>, std::string> register_all(
        std::vector<Shortcut> shortcuts, ShortcutHandler handler);

    virtual ~GlobalShortcuts() = default;
};

}  // namespace verrantel::platform
