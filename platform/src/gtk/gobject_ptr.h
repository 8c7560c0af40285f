// Owning handles for GLib objects.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace verrantel::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

// A strong reference to a GObject of type T.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The message of an error, taking ownership of it; `fallback` when null.
inline std::string take_message(GError* error, const char* fallback) {
    GErrorPtr owned(error);
    return owned ? std::string(owned->message) : std::string(fallback);
}

}  // namespace verrantel::platform::gtk
