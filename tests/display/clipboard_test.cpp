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
#include "../support/scripted_owner.h"

namespace verrantel::platform::clipboard {
namespace {

using namespace std::chrono_literals;
using test::OwnerScript;
using test::Process;
using test::ScriptedOwner;
using test::TempFile;
using ::testing::HasSubstr;

// Reads until the clipboard holds `expected` (another client's copy takes a
// moment to land) or 10 s pass; the last result read.
Expected<std::string, ReadError> read_until(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto text = read_text();
        if ((text && *text == expected) || std::chrono::steady_clock::now() > deadline) {
            return text;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string describe(const Expected<std::string, ReadError>& r) {
    if (!r) {
        return "error: " + r.error().message;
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
            EXPECT_THAT(read.error().message, HasSubstr(c.error));
            // Bounded: no owner can hold a read for long.
            EXPECT_LT(took, 5s);
        }
    }
}

// The clipboard's taking, once its owner answers (one busy with a transfer
// ignores requests until it is done), or the last error after 10 s.
Expected<Taking, std::string> taking_when_answered() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto taking = current_taking();
        if (taking || std::chrono::steady_clock::now() > deadline) {
            return taking;
        }
        std::this_thread::sleep_for(20ms);
    }
}

TEST(Clipboard, ATextOverTheBoundIsRefusedWithWhatWasReadAndWhereItCameFrom) {
    ScriptedOwner owner(
        test::large_text_script(std::string(MAX_READ_BYTES + (3u << 20), 'x'), true));
    ASSERT_TRUE(owner.owns());

    auto read = read_text();
    ASSERT_FALSE(read) << describe(read);
    EXPECT_THAT(read.error().message, HasSubstr("too large"));
    ASSERT_TRUE(read.error().over_bound);
    const OverBound& over = *read.error().over_bound;
    // Whole chunks of 1 MiB until one went over the bound.
    EXPECT_EQ(over.bytes_read, MAX_READ_BYTES + (1u << 20));
    EXPECT_EQ(over.owner, owner.window());

    auto taking = taking_when_answered();
    ASSERT_TRUE(taking) << taking.error();
    EXPECT_EQ(taking->owner, owner.window());
    EXPECT_EQ(taking->since, owner.taken_at());
    EXPECT_TRUE(over.came_from(*taking));
    EXPECT_EQ(owner.asked(), 1);
}

TEST(Clipboard, TheTakingIsTheOwnerAndTheTimeItTookTheClipboardWhenItTellsIt) {
    {
        OwnerScript script;
        script.answers_timestamp = true;
        ScriptedOwner owner(script);
        auto taking = current_taking();
        ASSERT_TRUE(taking) << taking.error();
        EXPECT_EQ(taking->owner, owner.window());
        ASSERT_NE(owner.taken_at(), 0u);
        EXPECT_EQ(taking->since, owner.taken_at());
        EXPECT_EQ(owner.asked(), 0);  // the text is not asked for
    }
    {
        ScriptedOwner owner({});  // refuses TARGETS and TIMESTAMP
        auto taking = current_taking();
        ASSERT_TRUE(taking) << taking.error();
        EXPECT_EQ(taking->owner, owner.window());
        EXPECT_EQ(taking->since, std::nullopt);
    }
    // xclip lists no TIMESTAMP among its TARGETS (and would answer it with
    // its text).
    TempFile input("from xclip");
    Process xclip({"xclip", "-selection", "clipboard", "-i", "-quiet"}, input.path());
    ASSERT_TRUE(read_until("from xclip"));
    auto taking = current_taking();
    ASSERT_TRUE(taking) << taking.error();
    EXPECT_NE(taking->owner, 0u);
    EXPECT_EQ(taking->since, std::nullopt);

    { ScriptedOwner gone({}); }
    EXPECT_FALSE(current_taking());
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
    EXPECT_THAT(first.error().message, HasSubstr("did not answer in time"));
    auto next = read_until(text);
    EXPECT_TRUE(next && *next == text) << describe(next);
}

TEST(Clipboard, ReadWithoutOwnerFails) {
    { ScriptedOwner gone({}); }  // the last owner leaves: no owner at all
    auto read = read_text();
    ASSERT_FALSE(read) << describe(read);
    EXPECT_THAT(read.error().message, HasSubstr("no application owns it"));
}

TEST(Clipboard, OwnTextIsReadFromOtherThreadsUntilAnotherClientTakesIt) {
    ASSERT_TRUE(write_text("ours \xF0\x9F\x93\x8B").has_value());
    Expected<std::string, ReadError> from_thread = Unexpected(ReadError{"not run", std::nullopt});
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
