// The tray icon with its menu (a StatusNotifierItem through
// libayatana-appindicator; the menu is exported over com.canonical.dbusmenu).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "verrantel/platform/image.h"
#include "verrantel/support/expected.h"

namespace verrantel::platform {

// A menu entry with an id (reported when it is activated) and a label that
// can be changed while the menu is shown.
class MenuItem {
public:
    static Expected<std::shared_ptr<MenuItem>, std::string> create(std::string id,
                                                                   std::string label, bool enabled);
    virtual ~MenuItem() = default;
    virtual const std::string& id() const = 0;
    virtual Expected<void, std::string> set_text(const std::string& label) = 0;
};

class Menu {
public:
    static Expected<std::shared_ptr<Menu>, std::string> with_items(
        std::vector<std::shared_ptr<MenuItem>> items);
    virtual ~Menu() = default;
};

struct TrayIconOptions {
    RgbaImage icon;
    // A monochrome picture the desktop may recolour. StatusNotifier hosts
    // have no such notion: accepted and without effect here.
    bool icon_as_template = false;
    // A left click opens the menu (a right click always does). The indicator
    // leaves clicks to the tray host, which opens the menu of such an item on
    // either click, so false cannot be honoured and is refused with an error.
    bool menu_on_left_click = true;
    // Shown as the item's title, which hosts show as its tooltip (and as the
    // tooltip of the XEmbed fallback icon).
    std::string tooltip;
    std::shared_ptr<Menu> menu;
    // Called on the main thread with the id of every activated menu item.
    std::function<void(const std::string& item_id)> on_menu_event;
};

// Shown from creation until the object is destroyed. Needs GTK initialised.
// Where no StatusNotifierWatcher runs, the icon falls back to an XEmbed
// system-tray icon. An item that no watcher has taken and that has not fallen
// back within two seconds is replaced by a new one (at most three times); the
// one it replaces stays on the bus, passive, until the icon goes. The pixels go to a PNG file in a
// private directory of $XDG_RUNTIME_DIR (mode 0700, the file 0600), removed with the icon.
// Destroying the icon marks the item passive (hosts hide it) and, from the
// main loop once that status is written to the bus, takes it and its menu off
// the bus.
class TrayIcon {
public:
    static Expected<std::unique_ptr<TrayIcon>, std::string> create(TrayIconOptions options);
    virtual ~TrayIcon() = default;
};

}  // namespace verrantel::platform
