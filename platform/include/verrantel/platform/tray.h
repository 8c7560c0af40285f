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
                                                                   std::string label,
                                                                   bool enabled);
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
    bool icon_as_template = false;    // a monochrome picture the desktop may recolour
    bool menu_on_left_click = true;   // a left click opens the menu (a right click always does)
    std::string tooltip;
    std::shared_ptr<Menu> menu;
    // Called on the main thread with the id of every activated menu item.
    std::function<void(const std::string& item_id)> on_menu_event;
};

// Shown from creation until the object is destroyed.
class TrayIcon {
public:
    static Expected<std::unique_ptr<TrayIcon>, std::string> create(TrayIconOptions options);
    virtual ~TrayIcon() = default;
};

}  // namespace verrantel::platform
