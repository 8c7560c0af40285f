#include "lib/commands.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "verrantel/platform/clipboard.h"
#include "verrantel/support/memory.h"

namespace verrantel {

std::vector<Clip> history_snapshot(const std::deque<Clip>& history) {
    std::vector<Clip> copy;
    copy.reserve(history.size());
    copy.assign(history.begin(), history.end());
    return copy;
}

std::string get_history(AppState& state) {
    std::vector<Clip> clips;
    {
        auto history = state.history.lock();
        clips = history_snapshot(*history);
    }
    std::string json = "[";
    for (const Clip& clip : clips) {
        if (json.size() > 1)
            json.push_back(',');
        serialize_clip(clip, json);
    }
    json.push_back(']');
    return json;
}

namespace {

// Whether something is at `path`; a path that cannot be looked at counts as
// taken, since what it may hold is not known to be gone.
bool path_taken(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

CommandAnswer clear_history(AppState& state) {
    // The table first: when it cannot be cleared, the history stays as it is
    // and agrees with the file. The two locks are taken one after the other.
    std::optional<DbError> failed;
    {
        auto database = state.database.lock();
        if (database->has_value()) {
            if (auto cleared = clear_clips(**database); !cleared)
                failed = std::move(cleared).error();
        } else if (path_taken(state.database_path)) {
            // Without a database the file was left alone (damaged, or it
            // could not be opened), and it still holds the stored clips.
            failed = DbError{0,
                             "its file could not be opened or was found damaged, and is "
                             "left as it is: " +
                                 state.database_path.string()};
        }
        if (failed)
            report_database_error(*database, "Failed to clear the database", *failed);
    }
    if (failed) {
        std::string error;
        append_json_string(error, "The history was not cleared: " + failed->message);
        return Unexpected(std::move(error));
    }
    state.history.lock()->clear();
    // What the history held goes back to the system now, not at the next
    // large allocation.
    release_free_memory();
    return std::string("null");
}

CommandAnswer copy_to_clipboard(std::string_view text, const ClipboardWriter& write) {
    if (auto written = write(text); !written) {
        std::string error;
        append_json_string(error, written.error());
        return Unexpected(std::move(error));
    }
    return std::string("null");
}

namespace {

void answer(platform::Invoke& call, CommandAnswer answer) {
    if (answer)
        call.resolve(std::move(*answer));
    else
        call.reject(std::move(answer).error());
}

}  // namespace

bool handle_invoke(platform::Invoke& call) {
    const std::string& name = call.command();
    if (name == "get_history") {
        call.resolve(get_history(call.app().state<AppState>()));
        return true;
    }
    if (name == "clear_history") {
        answer(call, clear_history(call.app().state<AppState>()));
        return true;
    }
    if (name == "copy_to_clipboard") {
        const std::optional<std::string> text = call.take_string_arg("text");
        if (!text)
            return true;  // the framework has rejected the call already
        answer(call, copy_to_clipboard(*text, platform::clipboard::write_text));
        return true;
    }
    return false;
}

}  // namespace verrantel
