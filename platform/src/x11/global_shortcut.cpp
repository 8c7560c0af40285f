// Global shortcuts as passive key grabs on the root window of GDK's own X
// display; the key events reach us through a GDK event filter on the root
// window, so presses are handled on the main thread by the GTK main loop.
//
// A grab matches the exact modifier state, so each shortcut is grabbed once
// for every combination of the lock modifiers (CapsLock, NumLock,
// ScrollLock). Holding the keys gives one press: presses of a key we already
// know to be down are auto-repeats and are dropped. Once a press is handled,
// a short-lived watcher thread asks the server every 50 ms (on a connection
// of its own) whether the key is still down and reports the release.
//
// A busy main loop may get to the key's auto-repeats only after the watcher
// has reported the release; they must not count as a new press. So the key
// counts as down until the main loop has handled its release event, which
// the server sends after the repeats. Should that event not reach the root
// window (another grab of ours took the keyboard meanwhile), a fence stands
// in: once the watcher found the key up, the main loop makes a round trip;
// presses the server sent before answering it are repeats, later ones new.
#include "verrantel/platform/global_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"
#include "xcb_handles.h"

namespace verrantel::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto RELEASE_POLL_INTERVAL = 50ms;

std::string shortcut_name(const Shortcut& shortcut) {
    std::string name;
    const std::pair<unsigned, const char*> parts[] = {
        {MOD_CONTROL, "Ctrl+"}, {MOD_ALT, "Alt+"}, {MOD_SHIFT, "Shift+"}, {MOD_SUPER, "Super+"}};
    for (const auto& [modifier, text] : parts) {
        if ((shortcut.modifiers & modifier) != 0) {
            name += text;
        }
    }
    char32_t key = shortcut.key;
    if (key >= U'a' && key <= U'z') {
        key = key - U'a' + U'A';
    }
    utf8::append(name, key);
    return name;
}

// The modifier masks of this keyboard that the grabs need.
struct ModifierMasks {
    unsigned num_lock = 0;
    unsigned scroll_lock = 0;
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;

    static ModifierMasks of(Display* display) {
        ModifierMasks masks;
        XModifierKeymap* map = XGetModifierMapping(display);
        if (map == nullptr) {
            return masks;
        }
        const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
        const KeyCode scroll_lock = XKeysymToKeycode(display, XK_Scroll_Lock);
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
        // Rows 3 to 7 of the map are Mod1 to Mod5.
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (code == 0) {
                    continue;
                }
                const unsigned mask = 1u << mod;
                if (code == num_lock) {
                    masks.num_lock = mask;
                } else if (code == scroll_lock) {
                    masks.scroll_lock = mask;
                } else if (code == alt) {
                    masks.alt = mask;
                } else if (code == super) {
                    masks.super = mask;
                }
            }
        }
        XFreeModifiermap(map);
        return masks;
    }

    unsigned locks() const { return LockMask | num_lock | scroll_lock; }

    // Every combination of the lock modifiers, none included.
    std::vector<unsigned> lock_combinations() const {
        std::vector<unsigned> combinations{0};
        for (unsigned lock : {unsigned{LockMask}, num_lock, scroll_lock}) {
            if (lock == 0) {
                continue;
            }
            const std::size_t n = combinations.size();
            for (std::size_t i = 0; i < n; ++i) {
                combinations.push_back(combinations[i] | lock);
            }
        }
        return combinations;
    }

    unsigned x_mask(unsigned modifiers) const {
        unsigned mask = 0;
        mask |= (modifiers & MOD_SHIFT) != 0 ? ShiftMask : 0;
        mask |= (modifiers & MOD_CONTROL) != 0 ? ControlMask : 0;
        mask |= (modifiers & MOD_ALT) != 0 ? alt : 0;
        mask |= (modifiers & MOD_SUPER) != 0 ? super : 0;
        return mask;
    }
};

// One grabbed shortcut and its key state.
struct Grab {
    Display* display = nullptr;
    Shortcut shortcut;
    KeyCode keycode = 0;
    unsigned mask = 0;
    std::vector<unsigned> grabbed;  // the lock combinations grabbed so far

    // Set on a handled press; cleared when the main loop handles the key's
    // release event. Main thread only.
    bool down = false;
    // The watcher of the current press.
    std::thread watcher;
    std::mutex mutex;
    std::condition_variable wake;
    bool release_seen = false;  // a KeyRelease event arrived (under mutex)
    bool stop = false;          // the registration ends (under mutex)
    // The fence after a release the watcher found by asking the server: the
    // main loop's idle callback that makes it (under mutex), and the serial
    // of its request (main thread only).
    guint fence_source = 0;
    std::optional<unsigned long> fence;
};

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    X11GlobalShortcuts(GdkDisplay* display, ShortcutHandler handler)
        : gdk_display_(display),
          display_(gdk_x11_display_get_xdisplay(display)),
          root_window_(gdk_screen_get_root_window(gdk_display_get_default_screen(display))),
          root_(GDK_WINDOW_XID(root_window_)),
          masks_(ModifierMasks::of(display_)),
          handler_(std::make_shared<ShortcutHandler>(std::move(handler))) {}

    ~X11GlobalShortcuts() override {
        if (filtering_) {
            gdk_window_remove_filter(root_window_, &X11GlobalShortcuts::filter, this);
        }
        for (auto& grab : grabs_) {
            ungrab(*grab);
            {
                std::lock_guard lock(grab->mutex);
                grab->stop = true;
            }
            grab->wake.notify_all();
            if (grab->watcher.joinable()) {
                grab->watcher.join();
            }
            cancel_fence(*grab);
        }
        // Another client may claim the keys as soon as we are gone: wait until
        // the server has really released them.
        XSync(display_, False);
    }

    // Grabs every shortcut in every lock combination; on failure, releases
    // what it grabbed and answers the error.
    Expected<void, std::string> grab_all(const std::vector<Shortcut>& shortcuts) {
        XkbSetDetectableAutoRepeat(display_, True, nullptr);
        for (const Shortcut& shortcut : shortcuts) {
            auto grab = std::make_unique<Grab>();
            grab->display = display_;
            grab->shortcut = shortcut;
            const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(shortcut.key));
            grab->keycode = XKeysymToKeycode(display_, keyval);
            grab->mask = masks_.x_mask(shortcut.modifiers);
            if (grab->keycode == 0) {
                release_all();
                return Unexpected("no key of this keyboard makes the shortcut " +
                                  shortcut_name(shortcut));
            }
            for (unsigned locks : masks_.lock_combinations()) {
                gdk_x11_display_error_trap_push(gdk_display_);
                XGrabKey(display_, grab->keycode, grab->mask | locks, root_, False, GrabModeAsync,
                         GrabModeAsync);
                const int error = gdk_x11_display_error_trap_pop(gdk_display_);
                if (error != 0) {
                    grabs_.push_back(std::move(grab));
                    release_all();
                    if (error == BadAccess) {
                        return Unexpected(already_registered_message(shortcut));
                    }
                    char text[256] = {};
                    XGetErrorText(display_, error, text, sizeof text);
                    return Unexpected("the X server refused the shortcut " +
                                      shortcut_name(shortcut) + ": " + text);
                }
                grab->grabbed.push_back(locks);
            }
            grabs_.push_back(std::move(grab));
        }
        gdk_window_add_filter(root_window_, &X11GlobalShortcuts::filter, this);
        filtering_ = true;
        return {};
    }

private:
    void ungrab(Grab& grab) {
        gdk_x11_display_error_trap_push(gdk_display_);
        for (unsigned locks : grab.grabbed) {
            XUngrabKey(display_, grab.keycode, grab.mask | locks, root_);
        }
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
        grab.grabbed.clear();
    }

    // Releases every grab and waits until the server has processed the
    // ungrabs, so that the keys are free for others once we return.
    void release_all() {
        for (auto& grab : grabs_) {
            ungrab(*grab);
        }
        grabs_.clear();
        XSync(display_, False);
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self) {
        GdkFilterReturn result = GDK_FILTER_CONTINUE;
        callback_boundary([&] {
            result = static_cast<X11GlobalShortcuts*>(self)->on_event(
                *static_cast<XEvent*>(static_cast<void*>(native)));
        });
        return result;
    }

    GdkFilterReturn on_event(const XEvent& event) {
        if (event.type != KeyPress && event.type != KeyRelease) {
            return GDK_FILTER_CONTINUE;
        }
        const XKeyEvent& key = event.xkey;
        const unsigned state =
            key.state & ~masks_.locks() &
            (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
        if (event.type == KeyRelease) {
            // The modifiers may already be up: the key alone decides.
            GdkFilterReturn result = GDK_FILTER_CONTINUE;
            for (auto& grab : grabs_) {
                if (grab->keycode == key.keycode && grab->down) {
                    {
                        std::lock_guard lock(grab->mutex);
                        grab->release_seen = true;
                    }
                    grab->wake.notify_all();
                    grab->down = false;
                    result = GDK_FILTER_REMOVE;
                }
            }
            return result;
        }
        for (auto& grab : grabs_) {
            if (grab->keycode != key.keycode || state != grab->mask) {
                continue;
            }
            if (!grab->down || (grab->fence && key.serial >= *grab->fence)) {
                press(*grab);
            }
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    void press(Grab& grab) {
        // The previous press's release event has come (down is clear), so its
        // watcher reports the release, if it has not yet, and ends: the
        // release is reported before the new press.
        if (grab.watcher.joinable()) {
            grab.watcher.join();
        }
        cancel_fence(grab);
        grab.down = true;
        {
            std::lock_guard lock(grab.mutex);
            grab.release_seen = false;
        }
        (*handler_)(grab.shortcut, ShortcutState::Pressed);
        grab.watcher = std::thread([&grab, handler = handler_] {
            thread_top([&] {
                set_thread_name("shortcut-release");
                watch_release(grab, *handler);
            });
        });
    }

    // Waits until the key is up (the server's key map says so, or its
    // release event came), then reports the release from this thread.
    static void watch_release(Grab& grab, const ShortcutHandler& handler) {
        std::string ignored;
        x11::XcbConnection c = x11::connect_to_display(ignored);
        std::unique_lock lock(grab.mutex);
        for (;;) {
            if (grab.stop) {
                return;
            }
            if (grab.release_seen || (c && !key_is_down(c.get(), grab.keycode))) {
                break;
            }
            grab.wake.wait_for(lock, RELEASE_POLL_INTERVAL);
        }
        const bool event_seen = grab.release_seen;
        lock.unlock();
        handler(grab.shortcut, ShortcutState::Released);
        if (!event_seen) {
            lock.lock();
            if (!grab.stop) {
                grab.fence_source = g_idle_add(&X11GlobalShortcuts::make_fence, &grab);
            }
        }
    }

    // On the main loop, after the watcher found the key up: a round trip
    // whose request the server handles after every repeat of the key.
    static gboolean make_fence(gpointer data) {
        callback_boundary([&] {
            Grab& grab = *static_cast<Grab*>(data);
            {
                std::lock_guard lock(grab.mutex);
                grab.fence_source = 0;
            }
            grab.fence = NextRequest(grab.display);
            XSync(grab.display, False);
        });
        return G_SOURCE_REMOVE;
    }

    // Drops the fence of the last press, made or still to be made (once its
    // watcher has ended).
    static void cancel_fence(Grab& grab) {
        {
            std::lock_guard lock(grab.mutex);
            if (grab.fence_source != 0) {
                g_source_remove(grab.fence_source);
                grab.fence_source = 0;
            }
        }
        grab.fence.reset();
    }

    static bool key_is_down(xcb_connection_t* c, KeyCode keycode) {
        x11::XcbReply<xcb_query_keymap_reply_t> keymap(
            xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        if (!keymap) {
            return false;  // the server is gone: nothing is held
        }
        return (keymap->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
    }

    GdkDisplay* gdk_display_;
    Display* display_;
    GdkWindow* root_window_;
    Window root_;
    ModifierMasks masks_;
    std::shared_ptr<ShortcutHandler> handler_;
    std::vector<std::unique_ptr<Grab>> grabs_;
    bool filtering_ = false;
};

}  // namespace

std::string GlobalShortcuts::already_registered_message(const Shortcut& shortcut) {
    return "the shortcut " + shortcut_name(shortcut) +
           " is already registered by another application";
}

Expected<std::unique_ptr<GlobalShortcuts>, std::string> GlobalShortcuts::register_all(
    std::vector<Shortcut> shortcuts, ShortcutHandler handler) {
    if (!is_main_thread()) {
        return Unexpected(std::string("global shortcuts are registered on the main thread only"));
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return Unexpected(
            std::string("global shortcuts need GTK running on an X11 display (GDK_BACKEND=x11)"));
    }
    auto registration = std::make_unique<X11GlobalShortcuts>(display, std::move(handler));
    if (auto grabbed = registration->grab_all(shortcuts); !grabbed) {
        return Unexpected(std::move(grabbed).error());
    }
    return std::unique_ptr<GlobalShortcuts>(std::move(registration));
}

}  // namespace verrantel::platform
