// The clipboard as the X11 CLIPBOARD selection.
//
// One service thread owns a private XCB connection and an unmapped window.
// Callers on any thread hand it requests (read, write) through a queue and
// wait for the answer. The thread is event driven, so it serves other
// clients' requests for the text we own while a read of ours waits for an
// owner, and a write never queues behind a slow owner.
//
// Reading asks the owner for UTF8_STRING, then STRING (Latin-1); large texts
// come in INCR chunks. Every step of a read must be answered within
// ANSWER_BOUND and the whole read within READ_LIMIT, so a silent or slow
// owner makes the read fail instead of hanging. A text over MAX_READ_BYTES
// is given up as soon as its size shows; the error tells how much had come
// and from which owner, and when it began to come, so that a caller can tell
// from the clipboard's taking (owner, TARGETS, TIMESTAMP) whether that text
// is still there without reading it again. When we own the selection
// ourselves, the text is answered from memory (the same text other clients
// get).
//
// Writing takes ownership with a server timestamp and answers TARGETS,
// TIMESTAMP, UTF8_STRING, TEXT and STRING until another client takes the
// selection; texts above one request's size go out in INCR chunks.
#include "verrantel/platform/clipboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "selection_text.h"
#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"
#include "xcb_handles.h"

namespace verrantel::platform::clipboard {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using x11::XcbEvent;
using x11::XcbReply;

// How long an owner may take for each step of a read (the answer to our
// request, each INCR chunk).
constexpr auto ANSWER_BOUND = 300ms;
// The longest a whole read may take, however steadily the owner sends.
constexpr auto READ_LIMIT = 10s;
// The most a TARGETS or TIMESTAMP answer may hold.
constexpr std::size_t MAX_TAKING_BYTES = 64 * 1024;
// The size of the INCR chunks we send, and the most we send in one piece.
constexpr std::size_t CHUNK_BYTES = 256 * 1024;
// The most we ask the server for in one reply when reading a property.
constexpr uint32_t READ_PIECE_BYTES = 64u << 20;
// How long a requestor may leave an INCR chunk of ours untaken.
constexpr auto TRANSFER_IDLE_LIMIT = 5s;
// Taking ownership: attempts and the pause between them.
constexpr int OWN_ATTEMPTS = 6;
constexpr auto OWN_RETRY_DELAY = 5ms;
// The properties owners deliver to: made at the start, and at most. Reads
// given up on keep theirs for READ_LIMIT, so that what their owners still
// send is recognised and dropped.
constexpr std::size_t INITIAL_TRANSFER_PROPERTIES = 4;
constexpr std::size_t MAX_TRANSFER_PROPERTIES = 64;
// The most a caller waits for the service thread beyond the bounds above.
constexpr auto CALLER_SLACK = 2s;
// How long the server may take to answer a round trip of our own.
constexpr auto SERVER_BOUND = 1s;

using ReadResult = Expected<std::string, ReadError>;
using TakingResult = Expected<Taking, std::string>;
using WriteResult = Expected<void, std::string>;

ReadResult read_failed(std::string message) {
    return Unexpected(ReadError{std::move(message), std::nullopt});
}

// A question to another client about the selection: its text, or its taking.
struct ReadRequest {
    std::promise<ReadResult> result;
};
struct TakingRequest {
    std::promise<TakingResult> result;
};
using Query = std::variant<ReadRequest, TakingRequest>;
struct WriteRequest {
    std::string text;
    std::promise<WriteResult> result;
};
using Request = std::variant<ReadRequest, TakingRequest, WriteRequest>;

struct Atoms {
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t timestamp = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t text = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t atom_pair = XCB_ATOM_NONE;
    // Our window's property that stamps server time when we append to it.
    xcb_atom_t time_probe = XCB_ATOM_NONE;
    // The properties that owners deliver to, used in turn so that a late
    // answer to an abandoned read cannot pass for the answer to a new one;
    // more are made while abandoned reads hold all of them.
    std::vector<xcb_atom_t> transfer;
};

// A query to another client's selection, in progress.
struct ActiveRead {
    Query query;
    xcb_window_t owner = XCB_WINDOW_NONE;  // the owner when it began
    // When the owner first wrote the answer to the current target.
    std::optional<xcb_timestamp_t> sent_at;
    xcb_atom_t target = XCB_ATOM_NONE;    // what we asked for
    xcb_atom_t property = XCB_ATOM_NONE;  // where the owner puts it
    bool incr = false;                    // receiving INCR chunks
    xcb_atom_t type = XCB_ATOM_NONE;      // the data's type
    std::string data;
    Clock::time_point step_deadline;
    Clock::time_point overall_deadline;
};

// An INCR transfer of ours to one requestor's property.
struct Transfer {
    std::shared_ptr<const std::string> data;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::size_t offset = 0;
    bool final_sent = false;  // the closing empty chunk is out
    Clock::time_point deadline;
};

// The X side of the service; used on the service thread only.
class SelectionClient {
public:
    // Connects and sets up the window; nullopt with `error` set on failure.
    static std::unique_ptr<SelectionClient> connect(std::string& error) {
        x11::XcbConnection c = x11::connect_to_display(error);
        if (!c) {
            return nullptr;
        }
        auto client = std::make_unique<SelectionClient>(std::move(c));
        if (!client->set_up(error)) {
            return nullptr;
        }
        return client;
    }

    ~SelectionClient() {
        fail_reads("the clipboard service stopped");
        // Destroying the window gives up the selection, if we hold it.
        if (window_ != XCB_WINDOW_NONE) {
            xcb_destroy_window(c_.get(), window_);
            xcb_flush(c_.get());
        }
    }

    int fd() const { return xcb_get_file_descriptor(c_.get()); }
    bool broken() const { return xcb_connection_has_error(c_.get()) != 0; }

    void read(Query query) {
        pending_reads_.push_back(std::move(query));
        if (!read_) {
            start_next_read();
        }
    }

    WriteResult write(std::string_view text) {
        auto data = std::make_shared<const std::string>(utf8::to_valid(text));
        for (int attempt = 0; attempt < OWN_ATTEMPTS; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(OWN_RETRY_DELAY);
            }
            std::optional<xcb_timestamp_t> now = server_time();
            if (!now) {
                return Unexpected(std::string(WRITE_FAILED_MESSAGE));
            }
            xcb_set_selection_owner(c_.get(), window_, atoms_.clipboard, *now);
            std::optional<xcb_window_t> owner = selection_owner();
            if (!owner) {
                return Unexpected(std::string(WRITE_FAILED_MESSAGE));
            }
            if (*owner == window_) {
                owned_text_ = std::move(data);
                owned_since_ = *now;
                return {};
            }
        }
        return Unexpected(std::string(BUSY_MESSAGE));
    }

    // Handles every event that has arrived, without waiting.
    void dispatch_events() {
        while (XcbEvent event = next_event()) {
            handle(event.get());
        }
    }

    // Ends reads and transfers whose time is up.
    void check_deadlines(Clock::time_point now) {
        if (read_ && (now >= read_->step_deadline || now >= read_->overall_deadline)) {
            give_up_read("the clipboard's owner did not answer in time");
        }
        std::erase_if(abandoned_, [&](const auto& entry) { return now >= entry.second; });
        std::vector<xcb_window_t> abandoned;
        std::erase_if(transfers_, [&](const auto& entry) {
            if (now < entry.second.deadline) {
                return false;
            }
            abandoned.push_back(entry.first.first);
            return true;
        });
        for (xcb_window_t requestor : abandoned) {
            watch_requestor(requestor, false);
        }
    }

    // The time until the next deadline, for poll (-1: none).
    int poll_timeout(Clock::time_point now) const {
        std::optional<Clock::time_point> next;
        if (read_) {
            next = std::min(read_->step_deadline, read_->overall_deadline);
        }
        for (const auto& [key, transfer] : transfers_) {
            next = next ? std::min(*next, transfer.deadline) : transfer.deadline;
        }
        if (!next) {
            return -1;
        }
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
    }

    void fail_reads(const std::string& message) {
        if (read_) {
            fail(read_->query, message);
            read_.reset();
        }
        for (Query& query : pending_reads_) {
            fail(query, message);
        }
        pending_reads_.clear();
    }

    static void fail(Query& query, const std::string& message) {
        if (auto* read = std::get_if<ReadRequest>(&query)) {
            read->result.set_value(read_failed(message));
        } else {
            std::get<TakingRequest>(query).result.set_value(Unexpected(message));
        }
    }

    explicit SelectionClient(x11::XcbConnection c) : c_(std::move(c)) {}

private:
    bool set_up(std::string& error) {
        xcb_connection_t* c = c_.get();
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (screens.rem == 0) {
            error = "the X display has no screen";
            return false;
        }
        window_ = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        atoms_.clipboard = x11::intern_atom(c, "CLIPBOARD");
        atoms_.targets = x11::intern_atom(c, "TARGETS");
        atoms_.timestamp = x11::intern_atom(c, "TIMESTAMP");
        atoms_.utf8_string = x11::intern_atom(c, "UTF8_STRING");
        atoms_.text = x11::intern_atom(c, "TEXT");
        atoms_.incr = x11::intern_atom(c, "INCR");
        atoms_.atom_pair = x11::intern_atom(c, "ATOM_PAIR");
        atoms_.time_probe = x11::intern_atom(c, "_VERRANTEL_TIME");
        for (std::size_t i = 0; i < INITIAL_TRANSFER_PROPERTIES; ++i) {
            add_transfer_property();
        }
        if (broken() || atoms_.clipboard == XCB_ATOM_NONE ||
            atoms_.transfer.size() < INITIAL_TRANSFER_PROPERTIES) {
            error = "the X server did not answer while setting up the clipboard";
            return false;
        }
        // The largest piece we send at once: one request, less its header.
        const std::size_t max_request = std::size_t{xcb_get_maximum_request_length(c)} * 4;
        piece_bytes_ = std::min(CHUNK_BYTES, max_request > 1024 ? max_request - 1024 : 1024);
        return true;
    }

    // Makes one more property for owners to deliver to; whether it could.
    bool add_transfer_property() {
        const std::string name = "_VERRANTEL_SELECTION_" + std::to_string(atoms_.transfer.size());
        const xcb_atom_t atom = x11::intern_atom(c_.get(), name.c_str());
        if (atom == XCB_ATOM_NONE) {
            return false;
        }
        atoms_.transfer.push_back(atom);
        return true;
    }

    XcbEvent next_event() {
        if (!stashed_.empty()) {
            XcbEvent event = std::move(stashed_.front());
            stashed_.pop_front();
            return event;
        }
        return XcbEvent(xcb_poll_for_event(c_.get()));
    }

    // Waits up to SERVER_BOUND for an event that `wanted` accepts; the others
    // are kept for dispatch_events.
    template <class Pred>
    XcbEvent wait_for_event(Pred wanted) {
        const auto deadline = Clock::now() + SERVER_BOUND;
        xcb_flush(c_.get());
        for (;;) {
            while (XcbEvent event = XcbEvent(xcb_poll_for_event(c_.get()))) {
                if (wanted(event.get())) {
                    return event;
                }
                stashed_.push_back(std::move(event));
            }
            const auto now = Clock::now();
            if (broken() || now >= deadline) {
                return nullptr;
            }
            pollfd pfd{fd(), POLLIN, 0};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            ::poll(&pfd, 1, static_cast<int>(ms));
        }
    }

    // The server's current time: appending nothing to a property of our
    // window makes the server report the time of the change.
    std::optional<xcb_timestamp_t> server_time() {
        xcb_change_property(c_.get(), XCB_PROP_MODE_APPEND, window_, atoms_.time_probe,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        XcbEvent event = wait_for_event([&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                return false;
            }
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            return p->window == window_ && p->atom == atoms_.time_probe;
        });
        if (!event) {
            return std::nullopt;
        }
        return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
    }

    std::optional<xcb_window_t> selection_owner() {
        XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            c_.get(), xcb_get_selection_owner(c_.get(), atoms_.clipboard), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        return reply->owner;
    }

    void handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
            case XCB_SELECTION_NOTIFY:
                on_selection_notify(reinterpret_cast<xcb_selection_notify_event_t*>(event));
                break;
            case XCB_PROPERTY_NOTIFY:
                on_property_notify(reinterpret_cast<xcb_property_notify_event_t*>(event));
                break;
            case XCB_SELECTION_REQUEST:
                on_selection_request(reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_SELECTION_CLEAR:
                on_selection_clear(reinterpret_cast<xcb_selection_clear_event_t*>(event));
                break;
            default:
                // Errors of requests we did not check (a requestor window
                // that vanished, mostly) and events we did not ask for.
                break;
        }
    }

    // --- Reading --------------------------------------------------------

    void start_next_read() {
        while (!read_ && !pending_reads_.empty()) {
            Query query = std::move(pending_reads_.front());
            pending_reads_.pop_front();
            std::optional<xcb_window_t> owner = selection_owner();
            if (!owner) {
                fail(query, "the X server did not answer about the clipboard");
                continue;
            }
            if (*owner == XCB_WINDOW_NONE) {
                fail(query, "the clipboard is empty: no application owns it");
                continue;
            }
            if (*owner == window_) {
                answer_from_memory(query);
                continue;
            }
            const bool text = std::holds_alternative<ReadRequest>(query);
            read_.emplace();
            read_->query = std::move(query);
            read_->owner = *owner;
            read_->overall_deadline = Clock::now() + READ_LIMIT;
            request_conversion(text ? atoms_.utf8_string : atoms_.targets);
        }
    }

    void answer_from_memory(Query& query) {
        if (auto* read = std::get_if<ReadRequest>(&query)) {
            read->result.set_value(owned_text_ ? x11::text_from_utf8_target(*owned_text_)
                                               : read_failed("the clipboard holds no text"));
        } else {
            std::get<TakingRequest>(query).result.set_value(Taking{window_, owned_since_});
        }
    }

    void request_conversion(xcb_atom_t target) {
        // The next property that no abandoned read still uses; a new one when
        // they all do, up to a limit, past which the next one is taken from
        // its abandoned read.
        bool found = false;
        for (std::size_t tried = 0; tried < atoms_.transfer.size() && !found; ++tried) {
            next_transfer_ = (next_transfer_ + 1) % atoms_.transfer.size();
            found = !abandoned_.contains(atoms_.transfer[next_transfer_]);
        }
        if (!found && atoms_.transfer.size() < MAX_TRANSFER_PROPERTIES && add_transfer_property()) {
            next_transfer_ = atoms_.transfer.size() - 1;
        }
        abandoned_.erase(atoms_.transfer[next_transfer_]);
        read_->target = target;
        read_->property = atoms_.transfer[next_transfer_];
        read_->sent_at.reset();
        read_->step_deadline = Clock::now() + ANSWER_BOUND;
        xcb_delete_property(c_.get(), window_, read_->property);
        xcb_convert_selection(c_.get(), window_, atoms_.clipboard, target, read_->property,
                              XCB_CURRENT_TIME);
        xcb_flush(c_.get());
    }

    void finish_read(ReadResult result) {
        std::get<ReadRequest>(read_->query).result.set_value(std::move(result));
        read_.reset();
        start_next_read();
    }

    void finish_taking(TakingResult result) {
        std::get<TakingRequest>(read_->query).result.set_value(std::move(result));
        read_.reset();
        start_next_read();
    }

    // Fails the query while its owner may still be delivering: the owner's
    // late answer or remaining INCR chunks will be taken and dropped.
    void give_up_read(const char* message) {
        abandoned_[read_->property] = Clock::now() + READ_LIMIT;
        if (std::holds_alternative<ReadRequest>(read_->query)) {
            finish_read(read_failed(message));
        } else {
            finish_taking(Unexpected(std::string(message)));
        }
    }

    // Gives up a text over the bound, telling what the owner had sent and
    // which taking it came from.
    void give_up_over_bound(std::size_t bytes_read) {
        abandoned_[read_->property] = Clock::now() + READ_LIMIT;
        finish_read(Unexpected(ReadError{"the clipboard's text is too large",
                                         OverBound{bytes_read, read_->owner, read_->sent_at}}));
    }

    // Takes whatever an owner put into the property of an abandoned read, so
    // that an owner in the middle of an INCR transfer goes on to its end:
    // many owners (xclip, for one) serve nobody else until then.
    void drain_abandoned(xcb_atom_t property) {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_.get(),
            xcb_get_property(c_.get(), 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        xcb_delete_property(c_.get(), window_, property);
        xcb_flush(c_.get());
        // The closing empty chunk ends the transfer.
        if (reply && reply->type != XCB_ATOM_NONE && reply->type != atoms_.incr &&
            reply->bytes_after == 0) {
            abandoned_.erase(property);
        }
    }

    struct PropertyData {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        std::string bytes;
    };

    // A property that could not be taken whole; `received` counts what was
    // read of it before it went over the limit (0 for other failures).
    struct TakeError {
        std::string message;
        std::size_t received = 0;
    };

    // Reads a property of our window whole, in pieces, and deletes it.
    Expected<PropertyData, TakeError> take_property(xcb_atom_t property, std::size_t limit) {
        PropertyData data;
        uint32_t offset = 0;  // in 32-bit units
        for (;;) {
            XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c_.get(),
                xcb_get_property(c_.get(), 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                 READ_PIECE_BYTES / 4),
                nullptr));
            if (!reply) {
                return Unexpected(TakeError{"the clipboard's data could not be read"});
            }
            data.type = reply->type;
            data.format = reply->format;
            const int length = xcb_get_property_value_length(reply.get());
            const std::size_t received = data.bytes.size() + static_cast<std::size_t>(length);
            if (received > limit) {
                // Sent at once: the deletion asks an INCR owner for its next
                // chunk, which the read given up on drains.
                xcb_delete_property(c_.get(), window_, property);
                xcb_flush(c_.get());
                return Unexpected(TakeError{"the clipboard's text is too large", received});
            }
            data.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              static_cast<std::size_t>(length));
            if (reply->bytes_after == 0 || length == 0) {
                break;
            }
            offset += static_cast<uint32_t>(length / 4);
        }
        xcb_delete_property(c_.get(), window_, property);
        xcb_flush(c_.get());
        return data;
    }

    static ReadResult decode(xcb_atom_t type, std::string&& bytes) {
        if (type == XCB_ATOM_STRING) {
            return x11::text_from_latin1_target(bytes);
        }
        return x11::text_from_utf8_target(std::move(bytes));
    }

    void on_selection_notify(xcb_selection_notify_event_t* e) {
        if (!read_ || read_->incr || e->requestor != window_ || e->selection != atoms_.clipboard ||
            e->target != read_->target) {
            return;
        }
        if (std::holds_alternative<TakingRequest>(read_->query)) {
            on_taking_notify(e);
            return;
        }
        if (e->property == XCB_ATOM_NONE) {
            // The owner refused this target. It may have lost the selection
            // to a write of ours meanwhile: then the text is ours to answer.
            if (std::optional<xcb_window_t> owner = selection_owner();
                owner && *owner == window_ && owned_text_) {
                finish_read(x11::text_from_utf8_target(*owned_text_));
            } else if (read_->target == atoms_.utf8_string) {
                request_conversion(XCB_ATOM_STRING);
            } else {
                finish_read(Unexpected(std::string("the clipboard holds no text")));
            }
            return;
        }
        if (e->property != read_->property) {
            return;  // an answer to an earlier, abandoned read
        }
        auto data = take_property(read_->property, MAX_READ_BYTES);
        if (!data) {
            if (data.error().received > 0) {
                give_up_over_bound(data.error().received);
            } else {
                finish_read(read_failed(std::move(data).error().message));
            }
            return;
        }
        if (data->type == atoms_.incr) {
            // The owner sends the text in chunks; deleting the property (done)
            // asks for the first one. The announced size is only a lower
            // bound, so it reserves no more than the read limit.
            read_->incr = true;
            read_->step_deadline = Clock::now() + ANSWER_BOUND;
            if (data->format == 32 && data->bytes.size() >= 4) {
                uint32_t announced = 0;
                std::memcpy(&announced, data->bytes.data(), 4);
                if (announced > MAX_READ_BYTES) {
                    give_up_over_bound(0);
                    return;
                }
                read_->data.reserve(announced);
            }
            return;
        }
        if (data->format != 8) {
            finish_read(
                Unexpected(std::string("the clipboard's owner sent text in an unknown format")));
            return;
        }
        finish_read(decode(data->type, std::move(data->bytes)));
    }

    // The owner's answer to TARGETS, then to TIMESTAMP if it offers that.
    // An owner that refuses either, or answers in another form, is known by
    // its window alone.
    void on_taking_notify(xcb_selection_notify_event_t* e) {
        std::optional<xcb_timestamp_t> since;
        if (e->property != XCB_ATOM_NONE) {
            if (e->property != read_->property) {
                return;  // an answer to an earlier, abandoned read
            }
            auto data = take_property(read_->property, MAX_TAKING_BYTES);
            if (!data || data->type == atoms_.incr) {
                give_up_read("the clipboard's owner sent no usable answer about its taking");
                return;
            }
            if (read_->target == atoms_.targets) {
                if (data->format == 32 && offers(data->bytes, atoms_.timestamp)) {
                    request_conversion(atoms_.timestamp);
                    return;
                }
            } else if (data->type == XCB_ATOM_INTEGER && data->format == 32 &&
                       data->bytes.size() == 4) {
                uint32_t time = 0;
                std::memcpy(&time, data->bytes.data(), 4);
                if (time != XCB_CURRENT_TIME) {
                    since = time;
                }
            }
        }
        // The answers hold together only if the owner stayed the same.
        if (std::optional<xcb_window_t> owner = selection_owner();
            !owner || *owner != read_->owner) {
            finish_taking(Unexpected(std::string("the clipboard changed while it was asked")));
            return;
        }
        finish_taking(Taking{read_->owner, since});
    }

    static bool offers(const std::string& atoms, xcb_atom_t target) {
        for (std::size_t at = 0; at + 4 <= atoms.size(); at += 4) {
            xcb_atom_t atom = XCB_ATOM_NONE;
            std::memcpy(&atom, atoms.data() + at, 4);
            if (atom == target) {
                return true;
            }
        }
        return false;
    }

    void on_property_notify(xcb_property_notify_event_t* e) {
        if (e->window == window_) {
            if (e->state != XCB_PROPERTY_NEW_VALUE) {
                return;
            }
            if (read_ && e->atom == read_->property) {
                if (!read_->sent_at) {
                    read_->sent_at = e->time;
                }
                if (read_->incr) {
                    receive_chunk();
                }
            } else if (abandoned_.contains(e->atom)) {
                drain_abandoned(e->atom);
            }
            return;
        }
        if (e->state == XCB_PROPERTY_DELETE) {
            send_next_chunk(e->window, e->atom);
        }
    }

    void receive_chunk() {
        auto chunk = take_property(read_->property, MAX_READ_BYTES - read_->data.size());
        if (!chunk) {
            if (chunk.error().received > 0) {
                give_up_over_bound(read_->data.size() + chunk.error().received);
            } else {
                give_up_read(chunk.error().message.c_str());
            }
            return;
        }
        if (chunk->bytes.empty()) {
            // The closing empty chunk.
            finish_read(decode(read_->type, std::move(read_->data)));
            return;
        }
        if (chunk->format != 8) {
            give_up_read("the clipboard's owner sent text in an unknown format");
            return;
        }
        read_->type = chunk->type;
        if (read_->data.empty()) {
            read_->data = std::move(chunk->bytes);
        } else {
            read_->data += chunk->bytes;
        }
        read_->step_deadline = Clock::now() + ANSWER_BOUND;
    }

    // --- Serving ----------------------------------------------------------

    void on_selection_clear(xcb_selection_clear_event_t* e) {
        // A clear older than our current ownership belongs to an earlier one.
        if (e->selection == atoms_.clipboard && e->owner == window_ &&
            !time_before(e->time, owned_since_)) {
            owned_text_.reset();
        }
    }

    static bool time_before(xcb_timestamp_t a, xcb_timestamp_t b) {
        // Server time wraps around every 49.7 days.
        return static_cast<int32_t>(a - b) < 0;
    }

    void on_selection_request(xcb_selection_request_event_t* e) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = e->time;
        notify.requestor = e->requestor;
        notify.selection = e->selection;
        notify.target = e->target;
        notify.property = XCB_ATOM_NONE;
        // Clients that predate ICCCM name no property: use the target's name.
        const xcb_atom_t property = e->property != XCB_ATOM_NONE ? e->property : e->target;
        const bool ours = e->selection == atoms_.clipboard && e->owner == window_ && owned_text_ &&
                          (e->time == XCB_CURRENT_TIME || !time_before(e->time, owned_since_));
        if (ours && serve(e->requestor, property, e->target)) {
            notify.property = property;
        }
        xcb_send_event(c_.get(), 0, e->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c_.get());
    }

    // Puts the target's data on the requestor's property; false for a
    // target we do not offer.
    bool serve(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
        if (target == atoms_.targets) {
            const std::array<xcb_atom_t, 5> offered{
                atoms_.targets, atoms_.timestamp, atoms_.utf8_string, atoms_.text, XCB_ATOM_STRING};
            xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM,
                                32, offered.size(), offered.data());
            return true;
        }
        if (target == atoms_.timestamp) {
            xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &owned_since_);
            return true;
        }
        if (target == atoms_.utf8_string || target == atoms_.text) {
            send_data(requestor, property, atoms_.utf8_string, owned_text_);
            return true;
        }
        if (target == XCB_ATOM_STRING) {
            send_data(
                requestor, property, XCB_ATOM_STRING,
                std::make_shared<const std::string>(x11::latin1_target_from_text(*owned_text_)));
            return true;
        }
        return false;
    }

    void send_data(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                   std::shared_ptr<const std::string> data) {
        if (data->size() <= piece_bytes_) {
            xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                static_cast<uint32_t>(data->size()), data->data());
            return;
        }
        // INCR: announce the size, then send a chunk each time the requestor
        // deletes the property, and an empty chunk at the end.
        watch_requestor(requestor, true);
        const uint32_t size =
            static_cast<uint32_t>(std::min<std::size_t>(data->size(), UINT32_MAX));
        xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, requestor, property, atoms_.incr, 32,
                            1, &size);
        transfers_[{requestor, property}] =
            Transfer{std::move(data), type, 0, false, Clock::now() + TRANSFER_IDLE_LIMIT};
    }

    void send_next_chunk(xcb_window_t requestor, xcb_atom_t property) {
        auto it = transfers_.find({requestor, property});
        if (it == transfers_.end()) {
            return;
        }
        Transfer& t = it->second;
        if (t.final_sent) {
            transfers_.erase(it);
            watch_requestor(requestor, false);
            return;
        }
        const std::size_t n = std::min(piece_bytes_, t.data->size() - t.offset);
        xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, requestor, property, t.type, 8,
                            static_cast<uint32_t>(n), t.data->data() + t.offset);
        t.offset += n;
        t.final_sent = n == 0;
        t.deadline = Clock::now() + TRANSFER_IDLE_LIMIT;
        xcb_flush(c_.get());
    }

    // Asks for (or stops) property events of a requestor's window while
    // transfers to it are under way.
    void watch_requestor(xcb_window_t requestor, bool watch) {
        if (!watch) {
            for (const auto& [key, transfer] : transfers_) {
                if (key.first == requestor) {
                    return;  // another transfer to it still runs
                }
            }
        }
        const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c_.get(), requestor, XCB_CW_EVENT_MASK, &mask);
    }

    x11::XcbConnection c_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    Atoms atoms_;
    std::size_t piece_bytes_ = CHUNK_BYTES;
    std::size_t next_transfer_ = 0;
    // Reads given up on while their owners may still deliver, by the property
    // they deliver to, with the time after which they are forgotten.
    std::map<xcb_atom_t, Clock::time_point> abandoned_;
    std::deque<XcbEvent> stashed_;

    std::deque<Query> pending_reads_;
    std::optional<ActiveRead> read_;

    std::shared_ptr<const std::string> owned_text_;  // set while we own the selection
    xcb_timestamp_t owned_since_ = 0;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
};

// The process-wide service: a request queue and the thread that serves it.
class Service {
public:
    // Created on first use and never destroyed: threads of the program (the
    // detached capture thread) may still read while the process exits, and
    // the X server drops our connection and selection when it ends.
    static Service& instance() {
        static Service* const service = std::make_unique<Service>().release();
        return *service;
    }

    Service() {
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd_ < 0) {
            return;
        }
        std::thread([this] {
            thread_top([this] {
                set_thread_name("clipboard");
                run();
            });
        }).detach();
    }

    ReadResult read() {
        ReadRequest request;
        std::future<ReadResult> answer = request.result.get_future();
        if (!submit(std::move(request))) {
            return read_failed("the clipboard service is not running");
        }
        return wait(answer, READ_LIMIT + CALLER_SLACK,
                    read_failed("the clipboard service did not answer"));
    }

    TakingResult taking() {
        TakingRequest request;
        std::future<TakingResult> answer = request.result.get_future();
        if (!submit(std::move(request))) {
            return Unexpected(std::string("the clipboard service is not running"));
        }
        return wait(answer, READ_LIMIT + CALLER_SLACK,
                    TakingResult(Unexpected(std::string("the clipboard service did not answer"))));
    }

    WriteResult write(std::string_view text) {
        WriteRequest request{std::string(text), {}};
        std::future<WriteResult> answer = request.result.get_future();
        if (!submit(std::move(request))) {
            return Unexpected(std::string(WRITE_FAILED_MESSAGE));
        }
        return wait(answer, OWN_ATTEMPTS * (SERVER_BOUND + OWN_RETRY_DELAY) + CALLER_SLACK,
                    WriteResult(Unexpected(std::string(WRITE_FAILED_MESSAGE))));
    }

private:
    // The answer, or `failed` when none comes in time (or the service thread
    // ended without giving one).
    template <class R>
    static R wait(std::future<R>& answer, Clock::duration limit, R failed) {
        if (answer.wait_for(limit) != std::future_status::ready) {
            return failed;
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return failed;
        }
    }

    bool submit(Request request) {
        if (wake_fd_ < 0) {
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(request));
        }
        const uint64_t one = 1;
        return ::write(wake_fd_, &one, sizeof one) == sizeof one;
    }

    void run() {
        std::unique_ptr<SelectionClient> client;
        std::string connect_error;
        const auto connected = [&]() -> bool {
            if (client && client->broken()) {
                client->fail_reads("the connection to the X display was lost");
                client.reset();
            }
            if (!client) {
                client = SelectionClient::connect(connect_error);
            }
            return client != nullptr;
        };
        for (;;) {
            std::deque<Request> requests;
            {
                std::lock_guard lock(mutex_);
                requests.swap(queue_);
            }
            for (Request& request : requests) {
                if (auto* write = std::get_if<WriteRequest>(&request)) {
                    write->result.set_value(
                        connected() ? client->write(write->text)
                                    : WriteResult(Unexpected(std::string(WRITE_FAILED_MESSAGE))));
                    continue;
                }
                Query query = std::holds_alternative<ReadRequest>(request)
                                  ? Query(std::get<ReadRequest>(std::move(request)))
                                  : Query(std::get<TakingRequest>(std::move(request)));
                if (connected()) {
                    client->read(std::move(query));
                } else {
                    SelectionClient::fail(query, connect_error);
                }
            }
            std::array<pollfd, 2> fds{pollfd{wake_fd_, POLLIN, 0}, pollfd{-1, POLLIN, 0}};
            int timeout = -1;
            if (client) {
                // Answers that have arrived count, however late this thread
                // gets to them: events first, then the deadlines.
                client->dispatch_events();
                client->check_deadlines(Clock::now());
                if (client->broken()) {
                    client->fail_reads("the connection to the X display was lost");
                    client.reset();
                } else {
                    fds[1].fd = client->fd();
                    timeout = client->poll_timeout(Clock::now());
                }
            }
            ::poll(fds.data(), fds[1].fd >= 0 ? 2 : 1, timeout);
            uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
    }

    std::mutex mutex_;
    std::deque<Request> queue_;
    int wake_fd_ = -1;
};

}  // namespace

bool OverBound::came_from(const Taking& taking) const {
    if (taking.owner != owner) {
        return false;
    }
    if (!taking.since) {
        return true;
    }
    // Server time wraps around every 49.7 days.
    return sent_at && static_cast<int32_t>(*sent_at - *taking.since) >= 0;
}

Expected<std::string, ReadError> read_text() {
    return Service::instance().read();
}

Expected<Taking, std::string> current_taking() {
    return Service::instance().taking();
}

Expected<void, std::string> write_text(std::string_view text) {
    return Service::instance().write(text);
}

}  // namespace verrantel::platform::clipboard
