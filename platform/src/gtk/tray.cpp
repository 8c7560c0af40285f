// The tray icon as an application indicator (libayatana-appindicator): a
// StatusNotifierItem on the session bus whose menu is exported over
// com.canonical.dbusmenu. Where no StatusNotifierWatcher runs, the indicator
// falls back to a GtkStatusIcon in an XEmbed system tray, so a desktop
// without a StatusNotifier host still shows the icon; the fallback gets the
// tooltip too.
//
// The indicator takes icons by name or file, so the pixels are written as a
// PNG file into a private directory of the user's runtime directory (mode
// 0700, the file 0600), removed with the icon.
#include "verrantel/platform/tray.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "gobject_ptr.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {

namespace {

constexpr const char* ICON_NAME = "tray-icon";
constexpr const char* ITEM_ID_KEY = "verrantel-menu-item-id";

Expected<void, std::string> check_gtk() {
    if (!is_main_thread()) {
        return Unexpected(std::string("the tray and its menu are used on the main thread only"));
    }
    if (gdk_display_get_default() == nullptr) {
        return Unexpected(std::string("the tray needs GTK initialised with a display"));
    }
    return {};
}

// --- The indicator ------------------------------------------------------------
//
// A subclass of the indicator that
// - gives its GtkStatusIcon fallback the indicator's title as its tooltip
//   (the base class sets none);
// - records whether a StatusNotifierWatcher took the item or it fell back to
//   the XEmbed icon, so the tray can tell an item that never got anywhere;
// - shows nothing more, not even a fallback, once it has been replaced.

struct TrayIndicator {
    AppIndicator parent;
    gboolean registered;  // a watcher holds the item now
    gboolean fell_back;   // it made its XEmbed fallback icon
    gboolean retired;     // replaced by another indicator
};
struct TrayIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

TrayIndicator* as_tray_indicator(AppIndicator* indicator) {
    return G_TYPE_CHECK_INSTANCE_CAST(indicator, tray_indicator_get_type(), TrayIndicator);
}

GtkStatusIcon* tray_indicator_fallback(AppIndicator* indicator) {
    GtkStatusIcon* icon = nullptr;
    callback_boundary([&] {
        TrayIndicator* self = as_tray_indicator(indicator);
        if (self->retired) {
            return;
        }
        self->fell_back = TRUE;
        auto* parent = APP_INDICATOR_CLASS(tray_indicator_parent_class);
        icon = parent->fallback != nullptr ? parent->fallback(indicator) : nullptr;
        if (icon != nullptr) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_status_icon_set_tooltip_text(icon, app_indicator_get_title(indicator));
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    });
    return icon;
}

void tray_indicator_on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer) {
    as_tray_indicator(indicator)->registered = connected;
}

void tray_indicator_class_init(TrayIndicatorClass* klass) {
    APP_INDICATOR_CLASS(klass)->fallback = tray_indicator_fallback;
}

void tray_indicator_init(TrayIndicator* self) {
    g_signal_connect(self, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(tray_indicator_on_connection_changed), nullptr);
}

// --- Menu items and menus -----------------------------------------------------

class GtkItem final : public MenuItem {
public:
    GtkItem(std::string id, GtkWidget* widget) : id_(std::move(id)), widget_(widget) {}

    const std::string& id() const override { return id_; }

    Expected<void, std::string> set_text(const std::string& label) override {
        if (auto ok = check_gtk(); !ok) {
            return ok;
        }
        gtk_menu_item_set_label(GTK_MENU_ITEM(widget_.get()), label.c_str());
        return {};
    }

    GtkWidget* widget() const { return widget_.get(); }

private:
    std::string id_;
    gtk::GObjectPtr<GtkWidget> widget_;
};

class GtkMenuImpl final : public Menu {
public:
    GtkMenuImpl(GtkWidget* menu, std::vector<std::shared_ptr<MenuItem>> items)
        : menu_(menu), items_(std::move(items)) {}

    ~GtkMenuImpl() override {
        // Leave the items free to join another menu.
        for (const auto& item : items_) {
            gtk_container_remove(GTK_CONTAINER(menu_.get()), static_cast<GtkItem&>(*item).widget());
        }
        // A menu is held by its own popup window as well: destroy it.
        gtk_widget_destroy(menu_.get());
    }

    GtkMenu* menu() const { return GTK_MENU(menu_.get()); }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

private:
    gtk::GObjectPtr<GtkWidget> menu_;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

// --- The icon file ------------------------------------------------------------

// A private directory holding the icon as a PNG file; removed with the object.
class IconFile {
public:
    static Expected<std::unique_ptr<IconFile>, std::string> write(const RgbaImage& image) {
        if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
            image.pixels.size() != std::size_t{image.width} * image.height * 4) {
            return Unexpected(std::string("the tray icon image is empty or its size is wrong"));
        }
        gtk::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
            image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
            static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
        gchar* png = nullptr;
        gsize png_size = 0;
        GError* error = nullptr;
        if (!pixbuf ||
            !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &png_size, "png", &error, nullptr)) {
            return Unexpected("cannot encode the tray icon: " +
                              gtk::take_message(error, "no pixels"));
        }
        std::unique_ptr<gchar, decltype(&g_free)> png_owner(png, &g_free);

        const std::string tmpl =
            (std::filesystem::path(g_get_user_runtime_dir()) / "verrantel-tray-XXXXXX").string();
        std::unique_ptr<gchar, decltype(&g_free)> dir(g_strdup(tmpl.c_str()), &g_free);
        if (g_mkdtemp_full(dir.get(), 0700) == nullptr) {
            return Unexpected("cannot create a directory for the tray icon in " +
                              std::string(g_get_user_runtime_dir()) + ": " + std::strerror(errno));
        }
        auto file = std::make_unique<IconFile>(dir.get());
        const std::string path = file->path().string();
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return Unexpected("cannot write the tray icon " + path + ": " + std::strerror(errno));
        }
        std::size_t done = 0;
        while (done < png_size) {
            const ssize_t n = ::write(fd, png + done, png_size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int err = errno;
                ::close(fd);
                return Unexpected("cannot write the tray icon " + path + ": " + std::strerror(err));
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            return Unexpected("cannot write the tray icon " + path + ": " + std::strerror(errno));
        }
        return file;
    }

    explicit IconFile(std::filesystem::path dir) : dir_(std::move(dir)) {}

    ~IconFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path() const { return dir_ / (std::string(ICON_NAME) + ".png"); }

private:
    std::filesystem::path dir_;
};

// --- The tray icon ------------------------------------------------------------

// The indicator's id: the program's name, made unique within the process
// (it names the item's object path, so only letters, digits and '_').
std::string indicator_id() {
    static std::atomic<unsigned> count{0};
    const char* prgname = g_get_prgname();
    std::string id = prgname != nullptr && prgname[0] != '\0' ? prgname : "verrantel";
    for (char& c : id) {
        if (!g_ascii_isalnum(c)) {
            c = '_';
        }
    }
    if (const unsigned n = count++; n > 0) {
        id += "_" + std::to_string(n + 1);
    }
    return id;
}

// How long an item may take to be registered with a StatusNotifierWatcher or
// to fall back before it is replaced, and how many times it is replaced. The
// indicator looks up the watcher's bus name and gets its own bus connection
// at the same time; when the look-up answers first, it never registers the
// item (until the watcher restarts) and nothing shows on the desktop. A
// watcher normally answers within milliseconds; an item replaced although it
// was only slow is passive by then, so hosts hide it.
constexpr guint REGISTRATION_GRACE_MS = 2000;
constexpr int MAX_REPLACEMENTS = 3;

class IndicatorTrayIcon final : public TrayIcon {
public:
    IndicatorTrayIcon(std::unique_ptr<IconFile> icon, std::shared_ptr<Menu> menu,
                      std::string tooltip, std::function<void(const std::string&)> on_menu_event)
        : icon_(std::move(icon)),
          menu_(std::move(menu)),
          tooltip_(std::move(tooltip)),
          on_menu_event_(std::move(on_menu_event)) {}

    ~IndicatorTrayIcon() override {
        if (watchdog_ != 0) {
            g_source_remove(watchdog_);
        }
        for (const auto& [widget, handler] : connections_) {
            g_signal_handler_disconnect(widget, handler);
        }
        if (!indicator_) {
            return;
        }
        // Hosts hide a passive item. The indicator queues the signal saying
        // so on the bus connection; releasing the indicator takes the item
        // and its menu off the bus, and when nothing else in the process uses
        // the session bus, closes the connection, dropping what it has not
        // written yet. So the indicators go once the connection has written
        // the signal (and never from within one of their own callbacks, which
        // may be what destroys the icon). The menu goes after the indicators
        // that show it.
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
        retired_.push_back(std::move(indicator_));
        auto remains = std::make_unique<Remains>(
            Remains{std::move(bus_), std::move(menu_), std::move(retired_)});
        if (GDBusConnection* bus = remains->bus.get()) {
            g_dbus_connection_flush(bus, nullptr, &IndicatorTrayIcon::release, remains.release());
        } else {
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; },
                remains.release(),
                [](gpointer remains) { std::unique_ptr<Remains>(static_cast<Remains*>(remains)); });
        }
    }

    void show() {
        // The indicator's connection to the session bus (a process-wide one),
        // held so that destroying the icon can wait until it has written the
        // item's last signal. Without a session bus the indicator falls back
        // to the XEmbed icon.
        GError* error = nullptr;
        bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (error != nullptr) {
            g_error_free(error);
        }
        for (const auto& item : static_cast<GtkMenuImpl&>(*menu_).items()) {
            GtkWidget* widget = static_cast<GtkItem&>(*item).widget();
            connections_.emplace_back(
                widget, g_signal_connect(widget, "activate",
                                         G_CALLBACK(&IndicatorTrayIcon::on_activate), this));
        }
        indicator_ = make_indicator();
        watchdog_ = g_timeout_add(REGISTRATION_GRACE_MS, &IndicatorTrayIcon::on_watchdog, this);
    }

private:
    // What outlives the icon until the bus connection has written the
    // passive status; destroyed from the last member up.
    struct Remains {
        gtk::GObjectPtr<GDBusConnection> bus;
        std::shared_ptr<Menu> menu;
        std::vector<gtk::GObjectPtr<AppIndicator>> indicators;
    };

    static void release(GObject* bus, GAsyncResult* result, gpointer remains) {
        callback_boundary([&] {
            std::unique_ptr<Remains> owned(static_cast<Remains*>(remains));
            // A failed flush means a closed connection: nothing more to wait for.
            g_dbus_connection_flush_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        });
    }

    gtk::GObjectPtr<AppIndicator> make_indicator() const {
        const std::string id = indicator_id();
        gtk::GObjectPtr<AppIndicator> indicator(APP_INDICATOR(g_object_new(
            tray_indicator_get_type(), "id", id.c_str(), "category", "ApplicationStatus",
            "icon-name", ICON_NAME, "icon-theme-path", icon_->dir().c_str(), nullptr)));
        app_indicator_set_icon_full(indicator.get(), ICON_NAME, tooltip_.c_str());
        app_indicator_set_title(indicator.get(), tooltip_.c_str());
        app_indicator_set_menu(indicator.get(), static_cast<GtkMenuImpl&>(*menu_).menu());
        app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
        return indicator;
    }

    static gboolean on_watchdog(gpointer self) {
        gboolean again = G_SOURCE_REMOVE;
        callback_boundary([&] {
            again = static_cast<IndicatorTrayIcon*>(self)->replace_if_unregistered()
                        ? G_SOURCE_CONTINUE
                        : G_SOURCE_REMOVE;
        });
        return again;
    }

    // Replaces an indicator that is neither registered with a watcher nor
    // showing its fallback by a new one (under a new id and object path);
    // whether to look again later. The replaced indicator is made passive,
    // so that a host that still gets to know it hides it, and it is kept
    // until the icon goes.
    bool replace_if_unregistered() {
        TrayIndicator* current = as_tray_indicator(indicator_.get());
        if (current->registered || current->fell_back || replacements_ == MAX_REPLACEMENTS) {
            watchdog_ = 0;
            return false;
        }
        current->retired = TRUE;
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
        retired_.push_back(std::move(indicator_));
        indicator_ = make_indicator();
        ++replacements_;
        return true;
    }

    static void on_activate(GtkMenuItem* widget, gpointer self) {
        callback_boundary([&] {
            const auto* id =
                static_cast<const char*>(g_object_get_data(G_OBJECT(widget), ITEM_ID_KEY));
            auto* tray = static_cast<IndicatorTrayIcon*>(self);
            if (id != nullptr && tray->on_menu_event_) {
                tray->on_menu_event_(id);
            }
        });
    }

    std::unique_ptr<IconFile> icon_;
    std::shared_ptr<Menu> menu_;
    std::string tooltip_;
    std::function<void(const std::string&)> on_menu_event_;
    gtk::GObjectPtr<GDBusConnection> bus_;
    gtk::GObjectPtr<AppIndicator> indicator_;
    std::vector<gtk::GObjectPtr<AppIndicator>> retired_;
    int replacements_ = 0;
    guint watchdog_ = 0;
    std::vector<std::pair<GtkWidget*, gulong>> connections_;
};

}  // namespace

Expected<std::shared_ptr<MenuItem>, std::string> MenuItem::create(std::string id, std::string label,
                                                                  bool enabled) {
    if (auto ok = check_gtk(); !ok) {
        return Unexpected(std::move(ok).error());
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
    g_object_ref_sink(widget);
    gtk_widget_set_sensitive(widget, enabled);
    gtk_widget_show(widget);
    g_object_set_data_full(G_OBJECT(widget), ITEM_ID_KEY, g_strdup(id.c_str()), g_free);
    return std::shared_ptr<MenuItem>(std::make_shared<GtkItem>(std::move(id), widget));
}

Expected<std::shared_ptr<Menu>, std::string> Menu::with_items(
    std::vector<std::shared_ptr<MenuItem>> items) {
    if (auto ok = check_gtk(); !ok) {
        return Unexpected(std::move(ok).error());
    }
    for (const auto& item : items) {
        if (!item || gtk_widget_get_parent(static_cast<GtkItem&>(*item).widget()) != nullptr) {
            return Unexpected(std::string("a menu item is missing or already in a menu"));
        }
    }
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const auto& item : items) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), static_cast<GtkItem&>(*item).widget());
    }
    return std::shared_ptr<Menu>(std::make_shared<GtkMenuImpl>(menu, std::move(items)));
}

Expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(TrayIconOptions options) {
    if (auto ok = check_gtk(); !ok) {
        return Unexpected(std::move(ok).error());
    }
    if (!options.menu) {
        return Unexpected(std::string("a tray icon needs a menu"));
    }
    if (!options.menu_on_left_click) {
        // The indicator leaves clicks to the tray host, which opens the menu
        // of an item like ours on a left click as on a right one.
        return Unexpected(std::string("the tray icon always opens its menu on a left click"));
    }
    auto icon = IconFile::write(options.icon);
    if (!icon) {
        return Unexpected(std::move(icon).error());
    }
    auto tray = std::make_unique<IndicatorTrayIcon>(std::move(*icon), std::move(options.menu),
                                                    std::move(options.tooltip),
                                                    std::move(options.on_menu_event));
    tray->show();
    return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace verrantel::platform
