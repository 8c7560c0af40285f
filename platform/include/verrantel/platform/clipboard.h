// The system clipboard's text (the X11 CLIPBOARD selection).
//
// Both operations may be called from any thread, concurrently. The process
// keeps one connection to the X server for the clipboard, made on first use
// from $DISPLAY, and a service thread that answers other clients' requests for
// the text this process put on the clipboard.
#pragma once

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

// The clipboard's text as valid UTF-8 (ill-formed sequences become U+FFFD),
// up to its first NUL character: UTF8_STRING, else STRING (Latin-1), INCR
// transfers included. Fails when there is no owner, the owner offers no text
// or sends it in another format, or it does not answer: each step of the
// transfer within 300 ms and the whole within 10 s; a text above 256 MiB is
// refused. What an owner still sends for a read that failed is taken and
// dropped, so that an owner serving one transfer at a time is free again.
// Our own text is answered from memory (the same text other clients get).
Expected<std::string, std::string> read_text();

// Replaces the clipboard's contents with the text (an empty text included;
// ill-formed UTF-8 is stored with U+FFFD). The process then owns the
// selection and serves it (TARGETS, TIMESTAMP, UTF8_STRING, TEXT, STRING;
// INCR for large texts) until another client takes it. Failure messages:
// BUSY_MESSAGE when ownership could not be taken in six attempts 5 ms apart,
// WRITE_FAILED_MESSAGE when there is no usable connection to the X server.
// Returns within milliseconds: the server alone is asked, no other client.
Expected<void, std::string> write_text(std::string_view text);

}  // namespace verrantel::platform::clipboard
