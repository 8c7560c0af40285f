// The system clipboard's text (the X11 CLIPBOARD selection).
//
// Both operations may be called from any thread, concurrently. The process
// keeps one connection to the X server for the clipboard, made on first use
// from $DISPLAY, and a service thread that answers other clients' requests for
// the text this process put on the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verrantel/support/expected.h"

namespace verrantel::platform::clipboard {

// The message of a write that could not take the clipboard.
inline constexpr std::string_view BUSY_MESSAGE =
    "The native clipboard is not accessible due to being held by another party.";
// The message of a write that failed after the clipboard was taken.
inline constexpr std::string_view WRITE_FAILED_MESSAGE =
    "Unknown error while interacting with the clipboard: Could not place the specified text to "
    "the clipboard";

// The largest text a read accepts: an owner announcing or sending more is
// treated as broken rather than allowed to exhaust our memory.
inline constexpr std::size_t MAX_READ_BYTES = std::size_t{256} << 20;

// One taking of the clipboard by its owner: the owning window, and the server
// time at which it took the clipboard as it answers the TIMESTAMP target
// (absent when it offers none, or answers 0). A new copy is a new taking:
// another window, or the same window with a later time.
struct Taking {
    std::uint32_t owner = 0;
    std::optional<std::uint32_t> since;
    bool operator==(const Taking&) const = default;
};

// A text over MAX_READ_BYTES, which the read stopped taking.
struct OverBound {
    // What the owner had sent when the read stopped.
    std::size_t bytes_read = 0;
    // The window that sent it, and the server time at which it began to.
    std::uint32_t owner = 0;
    std::optional<std::uint32_t> sent_at;

    // Whether a taking found after this read is the one the text came from:
    // the same owner that took the clipboard no later than it began to send.
    // For an owner without a time, the same window is taken as the same text.
    bool came_from(const Taking& taking) const;
};

// Why a read gave no text; `over_bound` is set for a text over the bound.
struct ReadError {
    std::string message;
    std::optional<OverBound> over_bound;
};

// The clipboard's text as valid UTF-8 (ill-formed sequences become U+FFFD),
// up to its first NUL character: UTF8_STRING, else STRING (Latin-1), INCR
// transfers included. Fails when there is no owner, the owner offers no text
// or sends it in another format, or it does not answer: each step of the
// transfer within 300 ms and the whole within 10 s. A text over
// MAX_READ_BYTES is refused as soon as its size shows (an announced size, or
// the bytes received), with `over_bound` set. What an owner still sends for a
// read that failed is taken and dropped, so that an owner serving one
// transfer at a time is free again. Our own text is answered from memory
// (the same text other clients get).
Expected<std::string, ReadError> read_text();

// The clipboard's current taking, without its text: the owner, then its
// TARGETS, then its TIMESTAMP if it offers one (owners that answer every
// target with their text are not asked). Fails when there is no owner or it
// does not answer TARGETS within 300 ms. Costs a few small round trips.
Expected<Taking, std::string> current_taking();

// Replaces the clipboard's contents with the text (an empty text included;
// ill-formed UTF-8 is stored with U+FFFD). The process then owns the
// selection and serves it (TARGETS, TIMESTAMP, UTF8_STRING, TEXT, STRING;
// INCR for large texts) until another client takes it. Failure messages:
// BUSY_MESSAGE when ownership could not be taken in six attempts 5 ms apart,
// WRITE_FAILED_MESSAGE when there is no usable connection to the X server.
// Returns within milliseconds: the server alone is asked, no other client.
Expected<void, std::string> write_text(std::string_view text);

}  // namespace verrantel::platform::clipboard
