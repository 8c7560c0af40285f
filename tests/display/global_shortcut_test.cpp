// Ctrl+Shift+V claimed on the X server, pressed with xdotool (XTEST), and
// contested by a second client.
#include "verrantel/platform/global_shortcut.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "../support/main_loop.h"
#include "../support/process.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {
namespace {

using namespace std::chrono_literals;

const Shortcut CTRL_SHIFT_V{MOD_CONTROL | MOD_SHIFT, U'v'};

using test::iterate_until;

// Runs the GTK main loop for a while.
void iterate_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    iterate_until([&] { return std::chrono::steady_clock::now() > end; });
}

// Runs xdotool with the arguments while the main loop runs; its status.
std::optional<int> xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    test::Process p(args);
    std::optional<int> status;
    iterate_until([&] { return (status = p.wait_for(0ms)).has_value(); });
    return status;
}

// Counts what the handler receives, and where.
struct Recorder {
    std::atomic<int> pressed{0};
    std::atomic<int> released{0};
    std::atomic<int> pressed_off_main{0};
    std::atomic<int> released_on_main{0};

    ShortcutHandler handler() {
        return [this](const Shortcut& s, ShortcutState state) {
            EXPECT_EQ(s, CTRL_SHIFT_V);
            if (state == ShortcutState::Pressed) {
                ++pressed;
                pressed_off_main += is_main_thread() ? 0 : 1;
            } else {
                ++released;
                released_on_main += is_main_thread() ? 1 : 0;
            }
        };
    }
};

// A second X client, for contesting the grab and reading the lock state.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        keycode_ = XKeysymToKeycode(gdk_x11_get_default_xdisplay(), XK_v);
    }
    ~OtherClient() { xcb_disconnect(c_); }

    // Grabs V with the modifiers; whether the server allowed it.
    bool grab(uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root_, modifiers, keycode_,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    // Returns once the server has processed the ungrab: the X server orders
    // requests of different clients only by when it handles them.
    void ungrab_all() {
        std::free(
            xcb_request_check(c_, xcb_ungrab_key_checked(c_, keycode_, root_, XCB_MOD_MASK_ANY)));
    }
    uint16_t modifier_state() {
        xcb_query_pointer_reply_t* r =
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        const uint16_t mask = r ? r->mask : 0;
        std::free(r);
        return mask;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_keycode_t keycode_;
};

constexpr uint16_t CTRL_SHIFT = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

class GlobalShortcutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(GlobalShortcutTest, EachKeystrokeGivesOnePressAndOneReleaseWhateverTheLocks) {
    Recorder rec;
    auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error();
    OtherClient other;
    struct Case {
        const char* toggle;  // the lock key switched on before the keystroke
        uint16_t lock_mask;  // the modifier it sets
    };
    // NumLock is Mod2 in Xvfb's default keymap.
    const Case cases[] = {{nullptr, 0},
                          {"Num_Lock", XCB_MOD_MASK_2},
                          {"Caps_Lock", XCB_MOD_MASK_LOCK},
                          {"Num_Lock", 0}};  // both off again
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle ? c.toggle : "no lock");
        if (c.toggle) {
            ASSERT_EQ(xdotool({"key", c.toggle}), 0);
        }
        if (c.lock_mask) {
            ASSERT_NE(other.modifier_state() & c.lock_mask, 0) << "the lock did not engage";
        }
        ASSERT_EQ(xdotool({"key", "ctrl+shift+v"}), 0);
        ++expected;
        EXPECT_TRUE(iterate_until([&] { return rec.released == expected; }));
        EXPECT_EQ(rec.pressed, expected);
    }
    ASSERT_EQ(xdotool({"key", "Caps_Lock"}), 0);
    // Other keys and V without both modifiers do not reach the handler.
    ASSERT_EQ(xdotool({"key", "ctrl+v", "shift+v", "v", "ctrl+shift+b"}), 0);
    iterate_for(300ms);  // time for anything wrongly matched to arrive
    EXPECT_EQ(rec.pressed, expected);
    EXPECT_EQ(rec.pressed_off_main, 0);
    EXPECT_EQ(rec.released_on_main, 0);
}

TEST_F(GlobalShortcutTest, HoldingTheKeysGivesOnePress) {
    Recorder rec;
    auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error();
    // Held for well over the server's auto-repeat delay (660 ms by default).
    ASSERT_EQ(xdotool({"keydown", "ctrl+shift+v", "sleep", "1.5", "keyup", "ctrl+shift+v"}), 0);
    EXPECT_TRUE(iterate_until([&] { return rec.released == 1; }));
    EXPECT_EQ(rec.pressed, 1);
    // A new keystroke after the release is a new press.
    ASSERT_EQ(xdotool({"key", "ctrl+shift+v"}), 0);
    EXPECT_TRUE(iterate_until([&] { return rec.released == 2; }));
    EXPECT_EQ(rec.pressed, 2);
}

TEST_F(GlobalShortcutTest, RepeatsHandledAfterTheReportedReleaseAreNoNewPress) {
    Recorder rec;
    auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error();
    ASSERT_EQ(xdotool({"keydown", "ctrl+shift+v"}), 0);
    ASSERT_TRUE(iterate_until([&] { return rec.pressed == 1; }));
    // The main loop is busy while the keys are held (the server repeats the
    // key meanwhile) and released, so the release is reported before the
    // main loop gets to the repeats.
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(test::run({"xdotool", "keyup", "ctrl+shift+v"}).status, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (rec.released == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(rec.released, 1);
    iterate_for(300ms);
    EXPECT_EQ(rec.pressed, 1);
    EXPECT_EQ(rec.released, 1);
    // The next keystroke is a new press.
    ASSERT_EQ(xdotool({"key", "ctrl+shift+v"}), 0);
    EXPECT_TRUE(iterate_until([&] { return rec.released == 2; }));
    EXPECT_EQ(rec.pressed, 2);
}

TEST_F(GlobalShortcutTest, AReleaseTheRootWindowNeverSeesStillEndsThePress) {
    Recorder rec;
    auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error();
    ASSERT_EQ(xdotool({"keydown", "ctrl+shift+v"}), 0);
    ASSERT_TRUE(iterate_until([&] { return rec.pressed == 1; }));
    // While the keys are held, a window of this program takes the keyboard
    // (a menu popping up, say): the release goes to that window.
    Display* display = gdk_x11_get_default_xdisplay();
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_EQ(XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    ASSERT_EQ(xdotool({"keyup", "ctrl+shift+v"}), 0);
    EXPECT_TRUE(iterate_until([&] { return rec.released == 1; }));
    XUngrabKeyboard(display, CurrentTime);
    XDestroyWindow(display, window);
    XSync(display, False);
    // The next keystroke is a new press.
    ASSERT_EQ(xdotool({"key", "ctrl+shift+v"}), 0);
    EXPECT_TRUE(iterate_until([&] { return rec.released == 2; }));
    EXPECT_EQ(rec.pressed, 2);
}

TEST_F(GlobalShortcutTest, AShortcutHeldElsewhereFailsAndClaimsNothing) {
    OtherClient holder;
    OtherClient third;
    // Another client holds Ctrl+Shift+V itself, or only its NumLock variant.
    for (uint16_t held : {CTRL_SHIFT, uint16_t(CTRL_SHIFT | XCB_MOD_MASK_2)}) {
        ASSERT_TRUE(holder.grab(held));
        Recorder rec;
        auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
        ASSERT_FALSE(shortcuts.has_value());
        EXPECT_EQ(shortcuts.error(), GlobalShortcuts::already_registered_message(CTRL_SHIFT_V));
        holder.ungrab_all();
        // What the failed registration grabbed before it failed is free again.
        EXPECT_TRUE(third.grab(CTRL_SHIFT));
        EXPECT_TRUE(third.grab(CTRL_SHIFT | XCB_MOD_MASK_LOCK));
        third.ungrab_all();
    }
    EXPECT_EQ(GlobalShortcuts::already_registered_message(CTRL_SHIFT_V),
              "the shortcut Ctrl+Shift+V is already registered by another application");
}

TEST_F(GlobalShortcutTest, DestroyingTheRegistrationReleasesTheKeys) {
    Recorder rec;
    auto shortcuts = GlobalShortcuts::register_all({CTRL_SHIFT_V}, rec.handler());
    ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error();
    OtherClient other;
    EXPECT_FALSE(other.grab(CTRL_SHIFT | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
    shortcuts->reset();
    for (int locks :
         {0, int{XCB_MOD_MASK_LOCK}, int{XCB_MOD_MASK_2}, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
        EXPECT_TRUE(other.grab(static_cast<uint16_t>(CTRL_SHIFT | locks))) << "locks " << locks;
    }
}

}  // namespace
}  // namespace verrantel::platform
