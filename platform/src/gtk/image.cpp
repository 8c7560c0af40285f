#include "verrantel/platform/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gobject_ptr.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {

namespace {

// The row ranges [y, y + height) that the loader reported as decoded. Some
// loaders (PNG among them) close without an error on truncated data, leaving
// the missing rows unwritten; a row that was never reported means the image
// is incomplete.
struct DecodedRows {
    std::vector<std::pair<int, int>> ranges;

    static void on_area_updated(GdkPixbufLoader*, int, int y, int, int height, gpointer self) {
        callback_boundary(
            [&] { static_cast<DecodedRows*>(self)->ranges.emplace_back(y, y + height); });
    }

    bool cover(int height) {
        std::sort(ranges.begin(), ranges.end());
        int covered = 0;
        for (const auto& [begin, end] : ranges) {
            if (begin > covered) {
                return false;
            }
            covered = std::max(covered, end);
        }
        return covered >= height;
    }
};

}  // namespace

Expected<RgbaImage, std::string> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return Unexpected(std::string("cannot decode an image: no data"));
    }
    DecodedRows rows;  // outlives the loader that reports to it
    gtk::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(&DecodedRows::on_area_updated),
                     &rows);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // The loader must be closed on every path; after a failed write its own
    // error is of no interest.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    if (!written || !closed) {
        return Unexpected("cannot decode the image: " +
                          gtk::take_message(error, "the data is not a complete image"));
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (decoded == nullptr || gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(decoded) != 8) {
        return Unexpected(std::string("cannot decode the image: unsupported pixel format"));
    }
    if (!rows.cover(gdk_pixbuf_get_height(decoded))) {
        return Unexpected(std::string("cannot decode the image: the data ends before the image"));
    }
    // A copy with an alpha channel (opaque where the image had none).
    gtk::GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!rgba) {
        return Unexpected(std::string("cannot decode the image: out of memory"));
    }
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    const std::size_t row_bytes = std::size_t{image.width} * 4;
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.pixels.resize(row_bytes * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + y * row_bytes, pixels + y * stride, row_bytes);
    }
    return image;
}

}  // namespace verrantel::platform
