#include "lib/commands.h"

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

void clear_history(AppState& state) {
    state.history.lock()->clear();
    {
        auto database = state.database.lock();
        if (database->has_value()) {
            (void)clear_clips(**database);
        }
    }
    // What the history held goes back to the system now, not at the next
    // large allocation.
    release_free_memory();
}

CommandAnswer copy_to_clipboard(std::string_view text, const ClipboardWriter& write) {
    if (auto written = write(text); !written) {
        std::string error;
        append_json_string(error, written.error());
        return Unexpected(std::move(error));
    }
    return std::string("null");
}

bool handle_invoke(platform::Invoke& call) {
    const std::string& name = call.command();
    if (name == "get_history") {
        call.resolve(get_history(call.app().state<AppState>()));
        return true;
    }
    if (name == "clear_history") {
        clear_history(call.app().state<AppState>());
        call.resolve("null");
        return true;
    }
    if (name == "copy_to_clipboard") {
        const std::optional<std::string> text = call.take_string_arg("text");
        if (!text)
            return true;  // the framework has rejected the call already
        CommandAnswer answer = copy_to_clipboard(*text, platform::clipboard::write_text);
        if (answer)
            call.resolve(std::move(*answer));
        else
            call.reject(std::move(answer).error());
        return true;
    }
    return false;
}

}  // namespace verrantel
