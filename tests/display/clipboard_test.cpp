// The clipboard against real X clients: xclip both ways, a scripted owner
// that misbehaves in chosen ways, and our own texts read from other threads.
#include "verrantel/platform/clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/process.h"

namespace verrantel::platform::clipboard {
namespace {

using namespace std::chrono_literals;
using test::Process;
using test::TempFile;
using ::testing::HasSubstr;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// How a scripted owner answers requests for the target it accepts (every
// other target is refused).
struct OwnerScript {
    enum class Answer { Silent, Data, Incr, IncrThenSilent };
    Answer answer = Answer::Data;
    const char* accepts = "UTF8_STRING";
    const char* type = "UTF8_STRING";
    uint8_t format = 8;
    std::string bytes;
    uint32_t announced = 0;  // the size an INCR answer announces
    // How long the first chunk of the first INCR transfer is held back.
    std::chrono::milliseconds first_chunk_delay{0};
    // Like xclip: requests that come while an INCR transfer is under way are
    // ignored, and a transfer ends only when the requestor has taken it.
    bool one_transfer_at_a_time = false;
};

// A second X client that owns CLIPBOARD and answers as scripted, until it is
// destroyed (which leaves the clipboard without an owner).
class ScriptedOwner {
public:
    explicit ScriptedOwner(OwnerScript script) : script_(std::move(script)) {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = atom(c_, "CLIPBOARD");
        accepts_ = atom(c_, script_.accepts);
        type_ = atom(c_, script_.type);
        incr_ = atom(c_, "INCR");
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr);
        owns_ = r != nullptr && r->owner == window_;
        std::free(r);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedOwner() {
        stop_ = true;
        thread_.join();
        xcb_disconnect(c_);
    }

    bool owns() const { return owns_; }

private:
    void serve() {
        while (!stop_) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (e == nullptr) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                answer(reinterpret_cast<xcb_selection_request_event_t*>(e));
            } else if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->state == XCB_PROPERTY_DELETE && p->window == incr_requestor_ &&
                    p->atom == incr_property_ && incr_offset_ <= script_.bytes.size()) {
                    if (!delayed_) {
                        std::this_thread::sleep_for(script_.first_chunk_delay);
                        delayed_ = true;
                    }
                    const std::size_t n =
                        std::min<std::size_t>(4096, script_.bytes.size() - incr_offset_);
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, p->window, p->atom, type_, 8,
                                        static_cast<uint32_t>(n),
                                        script_.bytes.data() + incr_offset_);
                    incr_offset_ += n == 0 ? 1 : n;  // past the end after the empty chunk
                    xcb_flush(c_);
                }
            }
            std::free(e);
        }
    }

    void answer(xcb_selection_request_event_t* e) {
        using Answer = OwnerScript::Answer;
        if (script_.answer == Answer::Silent && e->target == accepts_) {
            return;
        }
        if (script_.one_transfer_at_a_time && incr_requestor_ != 0 &&
            incr_offset_ <= script_.bytes.size()) {
            return;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = e->time;
        notify.requestor = e->requestor;
        notify.selection = e->selection;
        notify.target = e->target;
        notify.property = XCB_ATOM_NONE;
        if (e->target == accepts_) {
            notify.property = e->property;
            if (script_.answer == Answer::Data) {
                const uint32_t units =
                    static_cast<uint32_t>(script_.bytes.size() / (script_.format / 8));
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property, type_,
                                    script_.format, units, script_.bytes.data());
            } else {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, e->requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e->requestor, e->property, incr_, 32,
                                    1, &script_.announced);
                if (script_.answer == Answer::Incr) {
                    incr_requestor_ = e->requestor;
                    incr_property_ = e->property;
                    incr_offset_ = 0;
                }
            }
        }
        xcb_send_event(c_, 0, e->requestor, 0, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    OwnerScript script_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, accepts_ = 0, type_ = 0, incr_ = 0;
    bool owns_ = false;
    xcb_window_t incr_requestor_ = 0;
    xcb_atom_t incr_property_ = 0;
    std::size_t incr_offset_ = 0;
    bool delayed_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads until the clipboard holds `expected` (another client's copy takes a
// moment to land) or 10 s pass; the last result read.
Expected<std::string, std::string> read_until(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto text = read_text();
        if ((text && *text == expected) || std::chrono::steady_clock::now() > deadline) {
            return text;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string describe(const Expected<std::string, std::string>& r) {
    if (!r) {
        return "error: " + r.error();
    }
    if (r->size() > 200) {
        return "a text of " + std::to_string(r->size()) + " bytes";
    }
    return "text: \"" + *r + "\"";
}

std::string big_text() {
    // 10 MiB of varied lines, with multi-byte characters across chunk ends.
    std::string text;
    for (int i = 0; text.size() < (10u << 20); ++i) {
        text += "line " + std::to_string(i) + " caf\xC3\xA9 \xF0\x9F\x98\x80\n";
    }
    return text;
}

const std::vector<std::string>& round_trip_texts() {
    static const std::vector<std::string> texts{
        "plain ASCII text",
        "accents: caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m",
        "emoji: \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "",
        big_text(),
    };
    return texts;
}

TEST(Clipboard, ReadsWhatXclipOwns) {
    for (const std::string& text : round_trip_texts()) {
        TempFile input(text);
        Process xclip({"xclip", "-selection", "clipboard", "-i", "-quiet"}, input.path());
        ASSERT_TRUE(xclip.started());
        auto read = read_until(text);
        ASSERT_TRUE(read && *read == text)
            << "expected " << text.size() << " bytes, got " << describe(read);
    }
}

TEST(Clipboard, XclipReadsWhatWeWrite) {
    for (const std::string& text : round_trip_texts()) {
        ASSERT_TRUE(write_text(text).has_value());
        auto out = test::run({"xclip", "-selection", "clipboard", "-o"});
        ASSERT_EQ(out.status, 0);
        ASSERT_TRUE(out.out == text)
            << "expected " << text.size() << " bytes, xclip got " << out.out.size();
        // Reading our own text gives the same.
        auto own = read_text();
        ASSERT_TRUE(own && *own == text) << describe(own);
    }
}

TEST(Clipboard, OffersTargetsAndLatin1) {
    ASSERT_TRUE(write_text("caf\xC3\xA9 \xE2\x82\xAC").has_value());
    auto targets = test::run({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
    EXPECT_EQ(targets.status, 0);
    for (const char* name : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT"}) {
        EXPECT_THAT(targets.out, HasSubstr(name));
    }
    // STRING is Latin-1: the euro sign has no Latin-1 form.
    auto latin1 = test::run({"xclip", "-selection", "clipboard", "-o", "-t", "STRING"});
    EXPECT_EQ(latin1.out, "caf\xE9 ?");
    // A target we do not offer is refused.
    auto image = test::run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"});
    EXPECT_NE(image.status, 0);
}

TEST(Clipboard, ReadsWhatOwnersSendAndRejectsWhatIsNoText) {
    using Answer = OwnerScript::Answer;
    struct Case {
        const char* name;
        OwnerScript script;
        std::optional<std::string> text;  // nullopt: the read fails
        const char* error = "";
    };
    std::string incr_text;
    for (int i = 0; incr_text.size() < 100'000; ++i) {
        incr_text += "chunked \xE2\x82\xAC " + std::to_string(i) + "\n";
    }
    const Case cases[] = {
        {"text ends at its first NUL, invalid UTF-8 becomes U+FFFD",
         {Answer::Data, "UTF8_STRING", "UTF8_STRING", 8, std::string("a\xFF\xC3(b\0hidden", 12)},
         "a\xEF\xBF\xBD\xEF\xBF\xBD(b"},
        {"an owner offering only STRING is read as Latin-1",
         {Answer::Data, "STRING", "STRING", 8, "caf\xE9 \xB5"},
         "caf\xC3\xA9 \xC2\xB5"},
        {"INCR chunks are joined",
         {Answer::Incr, "UTF8_STRING", "UTF8_STRING", 8, incr_text, 100'000},
         incr_text},
        {"data of 32-bit units is no text",
         {Answer::Data, "UTF8_STRING", "UTF8_STRING", 32, "abcdefgh"},
         std::nullopt,
         "unknown format"},
        {"an owner offering no text target",
         {Answer::Data, "image/png", "image/png", 8, "\x89PNG"},
         std::nullopt,
         "holds no text"},
        {"an owner that never answers",
         {Answer::Silent, "UTF8_STRING", "UTF8_STRING", 8, "", 0},
         std::nullopt,
         "did not answer in time"},
        {"an owner that stops after announcing INCR",
         {Answer::IncrThenSilent, "UTF8_STRING", "UTF8_STRING", 8, "", 5000},
         std::nullopt,
         "did not answer in time"},
        {"an owner announcing an INCR text of 4 GiB",
         {Answer::IncrThenSilent, "UTF8_STRING", "UTF8_STRING", 8, "", 0xFFFFFFF0u},
         std::nullopt,
         "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedOwner owner(c.script);
        ASSERT_TRUE(owner.owns());
        const auto start = std::chrono::steady_clock::now();
        auto read = read_text();
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.text) {
            EXPECT_TRUE(read && *read == *c.text) << describe(read);
        } else {
            ASSERT_FALSE(read) << describe(read);
            EXPECT_THAT(read.error(), HasSubstr(c.error));
            // Bounded: no owner can hold a read for long.
            EXPECT_LT(took, 5s);
        }
    }
}

TEST(Clipboard, AnOwnerLeftInTheMiddleOfATransferServesTheNextRead) {
    // The owner's first chunk comes after the bound, so the read gives up in
    // the middle of the transfer; like xclip, the owner serves nobody else
    // until that transfer is taken to its end.
    std::string text;
    for (int i = 0; text.size() < 100'000; ++i) {
        text += "late \xE2\x82\xAC " + std::to_string(i) + "\n";
    }
    OwnerScript script{OwnerScript::Answer::Incr, "UTF8_STRING", "UTF8_STRING", 8, text, 100'000};
    script.first_chunk_delay = 1s;
    script.one_transfer_at_a_time = true;
    ScriptedOwner owner(script);
    ASSERT_TRUE(owner.owns());
    auto first = read_text();
    ASSERT_FALSE(first) << describe(first);
    EXPECT_THAT(first.error(), HasSubstr("did not answer in time"));
    auto next = read_until(text);
    EXPECT_TRUE(next && *next == text) << describe(next);
}

TEST(Clipboard, ReadWithoutOwnerFails) {
    { ScriptedOwner gone({}); }  // the last owner leaves: no owner at all
    auto read = read_text();
    ASSERT_FALSE(read) << describe(read);
    EXPECT_THAT(read.error(), HasSubstr("no application owns it"));
}

TEST(Clipboard, OwnTextIsReadFromOtherThreadsUntilAnotherClientTakesIt) {
    ASSERT_TRUE(write_text("ours \xF0\x9F\x93\x8B").has_value());
    Expected<std::string, std::string> from_thread = Unexpected(std::string("not run"));
    std::thread([&] { from_thread = read_text(); }).join();
    ASSERT_TRUE(from_thread && *from_thread == "ours \xF0\x9F\x93\x8B") << describe(from_thread);

    TempFile input("theirs");
    Process xclip({"xclip", "-selection", "clipboard", "-i", "-quiet"}, input.path());
    auto read = read_until("theirs");
    EXPECT_TRUE(read && *read == "theirs") << describe(read);
    // Writing again takes it back.
    ASSERT_TRUE(write_text("ours again").has_value());
    EXPECT_EQ(test::run({"xclip", "-selection", "clipboard", "-o"}).out, "ours again");
}

TEST(Clipboard, ConcurrentReadsSeeOnlyWrittenTexts) {
    const std::vector<std::string> texts{"first", "second \xC3\xA9", "third"};
    ASSERT_TRUE(write_text(texts[0]).has_value());
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::vector<std::set<std::string>> seen(4);
    std::atomic<int> failures{0};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&, i] {
            while (!stop) {
                auto r = read_text();
                if (r) {
                    seen[i].insert(*r);
                } else {
                    ++failures;
                }
            }
        });
    }
    for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(write_text(texts[round % texts.size()]).has_value());
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    for (const auto& s : seen) {
        for (const std::string& text : s) {
            EXPECT_THAT(texts, ::testing::Contains(text));
        }
    }
}

}  // namespace
}  // namespace verrantel::platform::clipboard
