// Owning handles for XCB objects: connections, replies and events (malloc'ed
// by XCB, released with free).
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace verrantel::platform::x11 {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

using XcbEvent = std::unique_ptr<xcb_generic_event_t, XcbFree>;

struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// A connection to the X server. XCB hands out a connection object even when
// connecting fails (one in the error state), which must be released too.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Connects to $DISPLAY; an error text when that fails.
inline XcbConnection connect_to_display(std::string& error) {
    XcbConnection c(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(c.get()) != 0) {
        const char* display = std::getenv("DISPLAY");
        error = std::string("cannot connect to the X display ") +
                (display != nullptr && display[0] != '\0' ? display : "(DISPLAY is not set)");
        return nullptr;
    }
    return c;
}

// The atom of a name (XCB_ATOM_NONE when the server does not answer).
inline xcb_atom_t intern_atom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace verrantel::platform::x11
