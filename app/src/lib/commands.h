// The three commands that the page invokes: "get_history", "clear_history"
// and "copy_to_clipboard".
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "lib/app_state.h"
#include "verrantel/platform/app.h"
#include "verrantel/support/expected.h"

namespace verrantel {

// The command dispatcher: answers the three commands and returns true;
// returns false, leaving the call unanswered, for any other name (the
// framework then rejects it as not found). Names are compared exactly.
bool handle_invoke(platform::Invoke& call);

// A deep copy of the history, front (newest) to back.
std::vector<Clip> history_snapshot(const std::deque<Clip>& history);

// The command bodies, apart from the framework's call object.

// The in-memory history as a JSON array, newest first.
std::string get_history(AppState& state);
// A command's answer: its JSON result, or its JSON error value.
using CommandAnswer = Expected<std::string, std::string>;

// Empties the table when a database is open, then the history; the answer
// is null. When the table cannot be cleared, or no database is open while
// something is at `database_path` (a file that could not be opened or was
// found damaged, and still holds the stored clips), nothing is emptied: one
// line goes to standard error, and the answer is an error value (a JSON
// string) that says the history was not cleared, and why. A clear that finds
// the file damaged lets go of the connection as any statement does.
CommandAnswer clear_history(AppState& state);

// Writes a text to the clipboard; the error is the clipboard's message.
using ClipboardWriter = std::function<Expected<void, std::string>(std::string_view text)>;

// Puts the text, exactly as given, on the clipboard with `write` (the
// dispatcher passes the system clipboard's writer). The answer is null, or
// the clipboard's message as a JSON string.
CommandAnswer copy_to_clipboard(std::string_view text, const ClipboardWriter& write);

}  // namespace verrantel
