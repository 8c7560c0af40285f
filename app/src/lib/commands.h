// The three commands that the page invokes: "get_history", "clear_history"
// and "copy_to_clipboard".
#pragma once

#include <deque>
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
// Empties the history, then the table when a database is open.
void clear_history(AppState& state);
// Puts the text on the clipboard; the error is the clipboard's message.
Expected<void, std::string> copy_to_clipboard(std::string_view text);

}  // namespace verrantel
