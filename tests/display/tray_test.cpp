// The tray icon on a private session bus, where this test stands in as the
// StatusNotifierWatcher (the desktop's tray host registry) and reads the item
// and its menu the way a tray host does.
#include "verrantel/platform/tray.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/main_loop.h"
#include "verrantel/platform/image.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {
namespace {

using namespace std::chrono_literals;

using test::iterate_until;

// Runs `f` on another thread while the main loop runs (our own process
// answers the D-Bus calls that `f` makes on the main loop), and returns its
// result.
template <class F>
auto off_main(F f) {
    auto result = std::async(std::launch::async, std::move(f));
    EXPECT_TRUE(iterate_until([&] { return result.wait_for(0s) == std::future_status::ready; }));
    return result.get();
}

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

const char* const WATCHER_XML = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// The StatusNotifierWatcher, on a bus connection and thread of its own.
class FakeWatcher {
public:
    struct Item {
        std::string bus_name;
        std::string path;
        bool operator==(const Item&) const = default;
    };

    // Whether the watcher answers every registration, or leaves the first one
    // unanswered and forgets it (as a watcher that never heard of the item).
    enum class Registrations { AllTaken, FirstUnanswered };

    explicit FakeWatcher(Registrations registrations = Registrations::AllTaken)
        : registrations_(registrations) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Starting; });
    }
    ~FakeWatcher() {
        if (loop_ != nullptr) {
            g_main_context_invoke(
                context_,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_);
        }
        thread_.join();
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return state_ == State::Running;
    }
    std::vector<Item> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // The item left without an answer, if any.
    std::optional<Item> unanswered() {
        std::lock_guard lock(mutex_);
        return unanswered_;
    }
    // The statuses the item announced, in order.
    std::vector<std::string> statuses(const Item& item) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [from, status] : statuses_) {
            if (from == item) {
                out.push_back(status);
            }
        }
        return out;
    }

    // A blocking call on the watcher's connection (call it off the main
    // thread); null on an error.
    Variant call(const Item& item, const std::string& path, const char* interface,
                 const char* method, GVariant* args) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, item.bus_name.c_str(), path.c_str(), interface, method, args, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error != nullptr) {
            last_error_ = error->message;
            g_error_free(error);
        }
        return Variant(reply);
    }
    std::string last_error_;

private:
    enum class State { Starting, Running, Failed };

    void run() {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address != nullptr) {
            connection_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
        static const GDBusInterfaceVTable vtable{
            &FakeWatcher::on_call, &FakeWatcher::on_get, nullptr, {}};
        bool ok = connection_ != nullptr &&
                  g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                                    node->interfaces[0], &vtable, this, nullptr,
                                                    nullptr) != 0;
        guint subscription = 0;
        if (ok) {
            subscription = g_dbus_connection_signal_subscribe(
                connection_, nullptr, "org.kde.StatusNotifierItem", "NewStatus", nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &FakeWatcher::on_status, this, nullptr);
            Variant reply(g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
            ok = reply != nullptr;
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        loop_ = ok ? g_main_loop_new(context_, FALSE) : nullptr;
        {
            std::lock_guard lock(mutex_);
            state_ = ok ? State::Running : State::Failed;
        }
        changed_.notify_all();
        if (ok) {
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            if (held_ != nullptr) {
                // Answered late, as the watcher goes.
                g_dbus_method_invocation_return_value(held_, nullptr);
                g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
            }
            g_dbus_connection_signal_unsubscribe(connection_, subscription);
        }
        g_dbus_node_info_unref(node);
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                        gpointer self) {
        auto* watcher = static_cast<FakeWatcher*>(self);
        if (std::string(method) == "RegisterStatusNotifierItem") {
            const gchar* arg = nullptr;
            g_variant_get(args, "(&s)", &arg);
            // The argument is the item's object path (on the sender's
            // connection) or its bus name (at the standard path).
            Item item = arg[0] == '/' ? Item{sender, arg} : Item{arg, "/StatusNotifierItem"};
            std::lock_guard lock(watcher->mutex_);
            if (watcher->registrations_ == Registrations::FirstUnanswered &&
                !watcher->unanswered_) {
                watcher->unanswered_ = item;
                watcher->held_ = invocation;
                return;
            }
            watcher->items_.push_back(item);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* property, GError**, gpointer self) {
        const std::string name = property;
        if (name == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
        }
        if (name == "ProtocolVersion") {
            return g_variant_new_int32(0);
        }
        auto* watcher = static_cast<FakeWatcher*>(self);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        std::lock_guard lock(watcher->mutex_);
        for (const Item& item : watcher->items_) {
            g_variant_builder_add(&builder, "s", (item.bus_name + item.path).c_str());
        }
        return g_variant_builder_end(&builder);
    }

    static void on_status(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                          const gchar*, GVariant* args, gpointer self) {
        auto* watcher = static_cast<FakeWatcher*>(self);
        const gchar* status = nullptr;
        g_variant_get(args, "(&s)", &status);
        std::lock_guard lock(watcher->mutex_);
        watcher->statuses_.emplace_back(Item{sender, path}, status);
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    const Registrations registrations_;
    std::vector<Item> items_;
    std::optional<Item> unanswered_;
    GDBusMethodInvocation* held_ = nullptr;
    std::vector<std::pair<Item, std::string>> statuses_;
};

// A string (or object path) property of the item as a host reads it; empty
// when it does not answer.
std::string item_property(FakeWatcher& watcher, const FakeWatcher::Item& item,
                          const char* property) {
    Variant reply = off_main([&] {
        return watcher.call(item, item.path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    });
    if (!reply) {
        return {};
    }
    Variant boxed(g_variant_get_child_value(reply.get(), 0));
    Variant value(g_variant_get_variant(boxed.get()));
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)
               ? g_variant_get_string(value.get(), nullptr)
               : std::string();
}

// Waits until the watcher holds an item whose status is active, and returns
// it (an item the icon has replaced may be registered too, passive).
std::optional<FakeWatcher::Item> wait_for_active_item(FakeWatcher& watcher) {
    std::optional<FakeWatcher::Item> found;
    iterate_until([&] {
        for (const FakeWatcher::Item& item : watcher.items()) {
            if (item_property(watcher, item, "Status") == "Active") {
                found = item;
            }
        }
        return found.has_value();
    });
    return found;
}

struct MenuEntry {
    int id;
    std::string label;
};

// The menu as a host reads it: the top level's children, in order. The menu
// comes on the bus on its own, possibly after the item is registered (hosts
// read it again when it announces its layout), so it is asked until it
// answers.
std::vector<MenuEntry> read_menu(FakeWatcher& watcher, const FakeWatcher::Item& item,
                                 const std::string& menu_path) {
    Variant layout;
    iterate_until([&] {
        layout = off_main([&] {
            const gchar* no_properties[] = {nullptr};
            return watcher.call(item, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii^as)", 0, -1, no_properties));
        });
        return layout != nullptr;
    });
    std::vector<MenuEntry> entries;
    if (!layout) {
        ADD_FAILURE() << "GetLayout failed: " << watcher.last_error_;
        return entries;
    }
    Variant root(g_variant_get_child_value(layout.get(), 1));  // (ia{sv}av)
    Variant children(g_variant_get_child_value(root.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        Variant boxed(g_variant_get_child_value(children.get(), i));
        Variant child(g_variant_get_variant(boxed.get()));
        MenuEntry entry{};
        GVariant* properties = nullptr;
        g_variant_get(child.get(), "(i@a{sv}av)", &entry.id, &properties, nullptr);
        Variant owned(properties);
        const gchar* label = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &label)) {
            entry.label = label;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) {
        out.push_back(e.label);
    }
    return out;
}

// A 2x2 icon with distinct pixels and alphas.
RgbaImage test_icon() {
    return RgbaImage{{0, 0, 0, 255, 0, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 40}, 2, 2};
}

struct Tray {
    std::shared_ptr<MenuItem> show, pause, quit;
    std::shared_ptr<Menu> menu;
    std::unique_ptr<TrayIcon> icon;
    std::vector<std::pair<std::string, bool>> events;  // id, on the main thread
};

// Builds the program's tray: three items, tooltip "Verrantel".
void build_tray(Tray& tray) {
    tray.show = MenuItem::create("show", "Open window", true).value();
    tray.pause = MenuItem::create("pause", "Pause capture", true).value();
    tray.quit = MenuItem::create("quit", "Quit", true).value();
    tray.menu = Menu::with_items({tray.show, tray.pause, tray.quit}).value();
    auto icon = TrayIcon::create(TrayIconOptions{
        test_icon(), true, true, "Verrantel", tray.menu,
        [&tray](const std::string& id) { tray.events.emplace_back(id, is_main_thread()); }});
    ASSERT_TRUE(icon.has_value()) << icon.error();
    tray.icon = std::move(*icon);
}

class TrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(TrayTest, RegistersItsItemAndMenuWithTheWatcher) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.running());
    Tray tray;
    build_tray(tray);
    const std::optional<FakeWatcher::Item> registered = wait_for_active_item(watcher);
    ASSERT_TRUE(registered) << "no item registered";
    const FakeWatcher::Item item = *registered;

    // The item's properties, as a host reads them.
    Variant props = off_main([&] {
        return watcher.call(item, item.path, "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    });
    ASSERT_TRUE(props) << watcher.last_error_;
    Variant all(g_variant_get_child_value(props.get(), 0));
    const gchar *title = nullptr, *status = nullptr, *icon_name = nullptr, *theme = nullptr,
                *menu_path = nullptr;
    ASSERT_TRUE(g_variant_lookup(all.get(), "Title", "&s", &title));
    ASSERT_TRUE(g_variant_lookup(all.get(), "Status", "&s", &status));
    ASSERT_TRUE(g_variant_lookup(all.get(), "IconName", "&s", &icon_name));
    ASSERT_TRUE(g_variant_lookup(all.get(), "IconThemePath", "&s", &theme));
    ASSERT_TRUE(g_variant_lookup(all.get(), "Menu", "&o", &menu_path));
    EXPECT_STREQ(title, "Verrantel");
    EXPECT_STREQ(status, "Active");

    // The icon file holds our pixels, readable by the user alone.
    const std::filesystem::path icon_file =
        std::filesystem::path(theme) / (std::string(icon_name) + ".png");
    struct stat dir_info {};
    struct stat file_info {};
    ASSERT_EQ(stat(theme, &dir_info), 0);
    ASSERT_EQ(stat(icon_file.c_str(), &file_info), 0) << icon_file;
    EXPECT_EQ(dir_info.st_mode & 0777, 0700u);
    EXPECT_EQ(file_info.st_mode & 0777, 0600u);
    std::ifstream in(icon_file, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    auto decoded = decode_image(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->pixels, test_icon().pixels);

    // The menu, a relabel, and a click.
    std::vector<MenuEntry> menu = read_menu(watcher, item, menu_path);
    ASSERT_EQ(labels(menu), (std::vector<std::string>{"Open window", "Pause capture", "Quit"}));
    ASSERT_TRUE(tray.pause->set_text("Resume capture").has_value());
    std::vector<std::string> relabelled;
    EXPECT_TRUE(iterate_until([&] {
        relabelled = labels(read_menu(watcher, item, menu_path));
        return relabelled.size() == 3 && relabelled[1] == "Resume capture";
    })) << testing::PrintToString(relabelled);
    EXPECT_EQ(tray.pause->id(), "pause");

    for (std::size_t i : {1, 2}) {
        Variant answer = off_main([&] {
            return watcher.call(
                item, menu_path, "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", menu[i].id, "clicked", g_variant_new_int32(0), 0u));
        });
        EXPECT_TRUE(answer) << watcher.last_error_;
    }
    EXPECT_TRUE(iterate_until([&] { return tray.events.size() == 2; }));
    EXPECT_EQ(tray.events,
              (std::vector<std::pair<std::string, bool>>{{"pause", true}, {"quit", true}}));

    // Destroying the icon takes the item off the bus and removes its file.
    tray.icon.reset();
    EXPECT_TRUE(iterate_until([&] {
        const std::vector<std::string> statuses = watcher.statuses(item);
        return !statuses.empty() && statuses.back() == "Passive";
    }));
    bool gone = false;
    for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
        gone = !off_main([&] {
            return watcher.call(item, item.path, "org.freedesktop.DBus.Properties", "GetAll",
                                g_variant_new("(s)", "org.kde.StatusNotifierItem"));
        });
    }
    EXPECT_TRUE(gone) << "the item still answers after its icon was destroyed";
    EXPECT_FALSE(std::filesystem::exists(theme));
}

TEST_F(TrayTest, AnItemNoWatcherTookIsReplacedByOneThatRegisters) {
    FakeWatcher watcher(FakeWatcher::Registrations::FirstUnanswered);
    ASSERT_TRUE(watcher.running());
    Tray tray;
    build_tray(tray);
    const std::optional<FakeWatcher::Item> item = wait_for_active_item(watcher);
    ASSERT_TRUE(item) << "no item registered";
    const std::optional<FakeWatcher::Item> first = watcher.unanswered();
    ASSERT_TRUE(first);
    EXPECT_NE(first->path, item->path);
    // The item left behind is passive, so a host that gets to know it hides it.
    EXPECT_EQ(item_property(watcher, *first, "Status"), "Passive");
    EXPECT_EQ(watcher.items().size(), 1u);

    // The new item shows the same menu, and a click reaches the handler once.
    const std::string menu_path = item_property(watcher, *item, "Menu");
    ASSERT_FALSE(menu_path.empty()) << watcher.last_error_;
    std::vector<MenuEntry> menu = read_menu(watcher, *item, menu_path);
    ASSERT_EQ(labels(menu), (std::vector<std::string>{"Open window", "Pause capture", "Quit"}));
    Variant answer = off_main([&] {
        return watcher.call(
            *item, menu_path, "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", menu[0].id, "clicked", g_variant_new_int32(0), 0u));
    });
    EXPECT_TRUE(answer) << watcher.last_error_;
    EXPECT_TRUE(iterate_until([&] { return !tray.events.empty(); }));
    const auto until = std::chrono::steady_clock::now() + 200ms;  // time for a second event
    iterate_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(tray.events, (std::vector<std::pair<std::string, bool>>{{"show", true}}));
}

TEST_F(TrayTest, WorksWithoutAWatcherAndRefusesBadInput) {
    // No StatusNotifier host: the icon still comes up (the indicator falls
    // back to a GtkStatusIcon waiting for an XEmbed tray) and goes again.
    Tray tray;
    build_tray(tray);
    const auto until = std::chrono::steady_clock::now() + 1s;  // past the fallback timer
    iterate_until([&] { return std::chrono::steady_clock::now() > until; });
    tray.icon.reset();

    // A menu item belongs to one menu only; an icon needs pixels and a menu.
    EXPECT_FALSE(Menu::with_items({tray.show}).has_value());
    TrayIconOptions no_pixels{RgbaImage{{1, 2, 3}, 1, 1}, false, true, "x", tray.menu, {}};
    EXPECT_FALSE(TrayIcon::create(std::move(no_pixels)).has_value());
    TrayIconOptions no_menu{test_icon(), false, true, "x", nullptr, {}};
    EXPECT_FALSE(TrayIcon::create(std::move(no_menu)).has_value());
    // Off the main thread nothing is created.
    auto off = std::async(std::launch::async, [] { return MenuItem::create("a", "b", true); });
    EXPECT_FALSE(off.get().has_value());
}

}  // namespace
}  // namespace verrantel::platform
