// A second X client that owns CLIPBOARD and answers as a test scripts it:
// well, slowly, never, or in forms that are no text; it counts how often it
// is asked for its text.
#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace verrantel::test {

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// How a scripted owner answers requests for the target it accepts (every
// other target is refused, unless it answers TIMESTAMP).
struct OwnerScript {
    enum class Answer { Silent, Data, Incr, IncrThenSilent };
    Answer answer = Answer::Data;
    const char* accepts = "UTF8_STRING";
    const char* type = "UTF8_STRING";
    uint8_t format = 8;
    std::string bytes;
    uint32_t announced = 0;  // the size an INCR answer announces
    // How long the first chunk of the first INCR transfer is held back.
    std::chrono::milliseconds first_chunk_delay{0};
    // Like xclip: requests that come while an INCR transfer is under way are
    // ignored, and a transfer ends only when the requestor has taken it.
    bool one_transfer_at_a_time = false;
    // The size of the INCR chunks.
    std::size_t chunk_bytes = 4096;
    // Takes the clipboard at a server time, and answers TARGETS (listing
    // TIMESTAMP) and TIMESTAMP with that time.
    bool answers_timestamp = false;
};

// A large text sent the way xclip sends it: in INCR chunks of 1 MiB with no
// size announced, serving nobody else during a transfer; with TARGETS and
// TIMESTAMP answered too, if asked for, as toolkit applications do.
inline OwnerScript large_text_script(std::string bytes, bool answers_timestamp) {
    OwnerScript script{OwnerScript::Answer::Incr, "UTF8_STRING", "UTF8_STRING", 8,
                       std::move(bytes)};
    script.chunk_bytes = 1u << 20;
    script.one_transfer_at_a_time = true;
    script.answers_timestamp = answers_timestamp;
    return script;
}

// Owns CLIPBOARD and answers as scripted, until it is destroyed (which leaves
// the clipboard without an owner).
class ScriptedOwner {
public:
    explicit ScriptedOwner(OwnerScript script) : script_(std::move(script)) {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        clipboard_ = atom(c_, "CLIPBOARD");
        accepts_ = atom(c_, script_.accepts);
        type_ = atom(c_, script_.type);
        incr_ = atom(c_, "INCR");
        targets_ = atom(c_, "TARGETS");
        timestamp_ = atom(c_, "TIMESTAMP");
        if (script_.answers_timestamp) {
            taken_at_ = server_time();
        }
        xcb_set_selection_owner(c_, window_, clipboard_, taken_at_);
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr);
        owns_ = r != nullptr && r->owner == window_;
        std::free(r);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedOwner() {
        stop_ = true;
        thread_.join();
        xcb_disconnect(c_);
    }
    ScriptedOwner(const ScriptedOwner&) = delete;
    ScriptedOwner& operator=(const ScriptedOwner&) = delete;

    bool owns() const { return owns_; }
    xcb_window_t window() const { return window_; }
    // The server time at which it took the clipboard (0: CurrentTime).
    xcb_timestamp_t taken_at() const { return taken_at_; }
    // How many requests for its text it has had.
    int asked() const { return asked_; }

private:
    // The server's time: the time of a change to a property of our window.
    xcb_timestamp_t server_time() {
        const xcb_atom_t probe = atom(c_, "_TEST_OWNER_TIME");
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, probe, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(c_);
        while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
            const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                               reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == probe;
            const xcb_timestamp_t time =
                found ? reinterpret_cast<xcb_property_notify_event_t*>(e)->time : 0;
            std::free(e);
            if (found) {
                return time;
            }
        }
        return XCB_CURRENT_TIME;
    }

    void serve() {
        while (!stop_) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (e == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                answer(reinterpret_cast<xcb_selection_request_event_t*>(e));
            } else if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->state == XCB_PROPERTY_DELETE && p->window == incr_requestor_ &&
                    p->atom == incr_property_ && incr_offset_ <= script_.bytes.size()) {
                    if (!delayed_) {
                        std::this_thread::sleep_for(script_.first_chunk_delay);
                        delayed_ = true;
                    }
                    const std::size_t n =
                        std::min(script_.chunk_bytes, script_.bytes.size() - incr_offset_);
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, p->window, p->atom, type_, 8,
                                        static_cast<uint32_t>(n),
                                        script_.bytes.data() + incr_offset_);
                    incr_offset_ += n == 0 ? 1 : n;  // past the end after the empty chunk
                    xcb_flush(c_);
                }
            }
            std::free(e);
        }
    }

    void answer(xcb_selection_request_event_t* e) {
        using Answer = OwnerScript::Answer;
        if (e->target == accepts_) {
            ++asked_;
        }
        if (script_.answer == Answer::Silent && e->target == accepts_) {
            return;
        }
        if (script_.one_transfer_at_a_time && incr_requestor_ != 0 &&
            incr_offset_ <= script_.bytes.size()) {
            return;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = e->time;
        notify.requestor = e->requestor;
        notify.selection = e->selection;
        notify.target = e->target;
        notify.property = XCB_ATOM_NONE;
        if (script_.answers_timestamp && e->target == targets_) {
            notify.property = e->property;
            const std::vector<xcb_atom_t> offered{targets_, timestamp_, accepts_};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property, XCB_ATOM_ATOM,
                                32, static_cast<uint32_t>(offered.size()), offered.data());
        } else if (script_.answers_timestamp && e->target == timestamp_) {
            notify.property = e->property;
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property,
                                XCB_ATOM_INTEGER, 32, 1, &taken_at_);
        } else if (e->target == accepts_) {
            notify.property = e->property;
            if (script_.answer == Answer::Data) {
                const uint32_t units =
                    static_cast<uint32_t>(script_.bytes.size() / (script_.format / 8));
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property, type_,
                                    script_.format, units, script_.bytes.data());
            } else {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, e->requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property, incr_, 32,
                                    1, &script_.announced);
                if (script_.answer == Answer::Incr) {
                    incr_requestor_ = e->requestor;
                    incr_property_ = e->property;
                    incr_offset_ = 0;
                }
            }
        }
        xcb_send_event(c_, 0, e->requestor, 0, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    OwnerScript script_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, accepts_ = 0, type_ = 0, incr_ = 0, targets_ = 0, timestamp_ = 0;
    xcb_timestamp_t taken_at_ = XCB_CURRENT_TIME;
    bool owns_ = false;
    xcb_window_t incr_requestor_ = 0;
    xcb_atom_t incr_property_ = 0;
    std::size_t incr_offset_ = 0;
    bool delayed_ = false;
    std::atomic<int> asked_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace verrantel::test
