// The page (src/index.html, styles.css, main.js) in the real engine, driven
// through a fake bridge: what it requests, what it draws from the host's
// replies and events, how it searches, copies and clears, what it does when
// the host refuses, and how the style sheet lays it out.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "page_harness.h"

namespace verrantel::testing {
namespace {

using nlohmann::json;

PageHarness& harness() {
    static PageHarness instance(VERRANTEL_PAGE_DIR, VERRANTEL_FAKE_BRIDGE_JS);
    return instance;
}

json clip(std::uint64_t id, const std::string& content, const std::string& category,
          std::optional<std::string> cleaned = std::nullopt) {
    return json{{"id", id},
                {"content", content},
                {"category", category},
                {"cleaned", cleaned ? json(*cleaned) : json(nullptr)},
                {"timestamp", 1700000000 + id}};
}

// A history as the host would send it: every category, a link with a cleaned
// variant, a long clip of many lines, a long single word.
json realistic_history() {
    std::string long_clip =
        "fn main() {\n    let clips = load_history();\n    for clip in clips.iter() {\n"
        "        println!(\"{}\", clip);\n    }\n    // more lines below the cut\n"
        "    save(&clips);\n    report();\n    done();\n}";
    return json::array({
        clip(12, "https://shop.example.com/item/42?ref=mail&utm_source=newsletter&utm_medium=email",
             "url", "https://shop.example.com/item/42?ref=mail"),
        clip(11, "ada.lovelace@example.org", "email"),
        clip(10, long_clip, "code"),
        clip(9, "(12 + 30) * 2 = 84", "equation"),
        clip(8, "#6ea8fe", "color"),
        clip(7, "192.168.10.24", "ip"),
        clip(6, "3.14159", "number"),
        clip(5, "+44 20 7946 0958", "phone"),
        clip(4, "Meet at the station at half past four, bring the tickets.", "text"),
        clip(3,
             "Pneumonoultramicroscopicsilicovolcanoconiosis-and-then-some-more-letters-to-"
             "overflow-the-window-width",
             "text"),
    });
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override { h.load(); }

    json js(std::string_view body) { return h.js(body); }

    // The sequence numbers of the calls of `name` still waiting for a reply.
    std::vector<int> pending(const std::string& name) {
        return js("return __harness.pending(" + json(name).dump() + ")").get<std::vector<int>>();
    }
    int only_pending(const std::string& name) {
        auto seqs = pending(name);
        if (seqs.size() != 1) {
            ADD_FAILURE() << seqs.size() << " pending calls of " << name;
            return -1;
        }
        return seqs[0];
    }
    void resolve(int seq, const json& value) {
        js("__harness.resolve(" + std::to_string(seq) + ", " + value.dump() + ")");
    }
    void reject(int seq, const std::string& error) {
        js("__harness.reject(" + std::to_string(seq) + ", " + json(error).dump() + ")");
    }
    void answer_history(const json& clips) { resolve(only_pending("get_history"), clips); }
    void emit(const json& payload) {
        EXPECT_EQ(js("return __harness.emit('clipboard-new', " + payload.dump() + ")"), 1);
    }
    void advance(int ms) { js("__harness.advance(" + std::to_string(ms) + ")"); }
    // Types into the search field: a new value and an "input" event, as a
    // keystroke gives.
    void search(const std::string& text) {
        js("const s = document.getElementById('search'); s.value = " + json(text).dump() +
           "; s.dispatchEvent(new InputEvent('input', {bubbles: true}));");
    }
    void click(const std::string& selector, int index = 0) {
        js("document.querySelectorAll(" + json(selector).dump() + ")[" + std::to_string(index) +
           "].click()");
    }
    json calls() { return js("return __harness.calls()"); }

    // What the list shows, entry by entry.
    json entries() {
        return js(R"(
            return [...document.getElementById('list').children].map(li => {
              const tag = li.querySelector('.tag');
              const content = li.querySelector('.content');
              const clean = li.querySelector('.clean');
              return {
                li: li.tagName + '.' + li.className,
                parts: [...li.children].map(c => c.tagName + '.' + c.className),
                tag: tag.textContent,
                content: content.textContent,
                title: content.title,
                clean: clean ? clean.textContent : null,
              };
            });)");
    }
    std::vector<std::string> contents() {
        return js("return [...document.querySelectorAll('#list .content')].map(c => "
                  "c.textContent)")
            .get<std::vector<std::string>>();
    }
    std::vector<std::string> tag_texts() {
        return js("return [...document.querySelectorAll('#list .tag')].map(t => t.textContent)")
            .get<std::vector<std::string>>();
    }
    bool empty_line_shown() {
        return js("const e = document.getElementById('empty');"
                  "return getComputedStyle(e).display !== 'none' && "
                  "e.getBoundingClientRect().height > 0 && e.textContent === "
                  "'Copy something to get started.';")
            .get<bool>();
    }

    PageHarness& h = harness();
};

// ---------------------------------------------------------------- markup

TEST_F(PageTest, DocumentIsTheFixedFrameAndRequestsOnlyItsFiles) {
    const json doc = js(R"(
        const attrs = el => Object.fromEntries([...el.attributes].map(a => [a.name, a.value]));
        const describe = el => ({tag: el.tagName.toLowerCase(), attrs: attrs(el),
                                 text: el.children.length ? null : el.textContent,
                                 children: [...el.children].map(describe)});
        return {doctype: document.doctype && document.doctype.name,
                html: attrs(document.documentElement),
                head: [...document.head.children].map(describe),
                body: [...document.body.children].map(describe),
                listNodes: document.getElementById('list').childNodes.length,
                scriptIsLast: document.body.lastElementChild.tagName === 'SCRIPT',
                inlineStyles: document.querySelectorAll('[style]').length,
                inlineScripts: [...document.scripts].filter(s => !s.src).length};)");
    const json expected = {{"doctype", "html"},
                           {"html", {{"lang", "en"}}},
                           {"head", json::parse(R"([
            {"tag": "meta", "attrs": {"charset": "UTF-8"}, "text": "", "children": []},
            {"tag": "meta", "attrs": {"name": "viewport",
                                      "content": "width=device-width, initial-scale=1.0"},
             "text": "", "children": []},
            {"tag": "link", "attrs": {"rel": "stylesheet", "href": "styles.css"}, "text": "",
             "children": []},
            {"tag": "title", "attrs": {}, "text": "Verrantel", "children": []}])")},
                           {"body", json::parse(R"([
            {"tag": "header", "attrs": {}, "text": null, "children": [
              {"tag": "h1", "attrs": {}, "text": "Verrantel", "children": []},
              {"tag": "button", "attrs": {"id": "clear", "title": "Clear history"},
               "text": "Clear", "children": []}]},
            {"tag": "input", "attrs": {"id": "search", "type": "text",
                                       "placeholder": "Search history...", "autocomplete": "off"},
             "text": "", "children": []},
            {"tag": "ul", "attrs": {"id": "list"}, "text": "", "children": []},
            {"tag": "p", "attrs": {"id": "empty", "class": "empty"},
             "text": "Copy something to get started.", "children": []},
            {"tag": "script", "attrs": {"src": "bidi_data.js"}, "text": "", "children": []},
            {"tag": "script", "attrs": {"src": "held_part.js"}, "text": "", "children": []},
            {"tag": "script", "attrs": {"src": "main.js"}, "text": "", "children": []}])")},
                           {"listNodes", 0},
                           {"scriptIsLast", true},
                           {"inlineStyles", 0},
                           {"inlineScripts", 0}};
    EXPECT_EQ(doc, expected);

    // The engine may ask for a script twice: once ahead, while an earlier
    // script runs, and once in turn.
    auto served = h.served();
    std::sort(served.begin(), served.end());
    served.erase(std::unique(served.begin(), served.end()), served.end());
    EXPECT_EQ(served, (std::vector<std::string>{"/bidi_data.js", "/held_part.js", "/index.html",
                                                "/main.js", "/styles.css"}));
}

TEST_F(PageTest, PageFilesArePlainAsciiWithALineFeedAfterEveryLine) {
    for (const char* name : {"index.html", "main.js", "styles.css", "bidi_data.js"}) {
        std::ifstream in(std::filesystem::path(VERRANTEL_PAGE_DIR) / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.back(), '\n') << name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << name;
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << name;
    }
}

TEST_F(PageTest, AssetsAreTwoSvgImagesOf32By32And206By231) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(VERRANTEL_PAGE_DIR) / "assets")) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 2u);
    json sizes = json::array();
    for (const auto& name : names) {
        EXPECT_TRUE(name.ends_with(".svg")) << name;
        js("window.__img = new Image(); __img.src = 'assets/" + name + "';");
        ASSERT_TRUE(h.wait_until([&] { return js("return __img.complete").get<bool>(); }));
        sizes.push_back(js("return [__img.naturalWidth, __img.naturalHeight]"));
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, json::parse("[[32, 32], [206, 231]]"));
    // Nothing in the page itself asks for them.
    EXPECT_EQ(js("return document.querySelectorAll('[src*=assets], [href*=assets]').length"), 0);
}

// ---------------------------------------------------------------- start-up

TEST_F(PageTest, ListensBeforeItAsksForTheHistoryAndShowsTheEmptyLineUntilTheReply) {
    EXPECT_EQ(js("return __harness.log()"),
              json::parse(R"(["listen:clipboard-new", "invoke:get_history"])"));
    EXPECT_EQ(calls()[0]["name"], "get_history");
    EXPECT_EQ(calls()[0]["args"], json::object());
    EXPECT_TRUE(empty_line_shown());
    EXPECT_TRUE(contents().empty());
}

TEST_F(PageTest, FirstDrawingShowsTheReplyInItsOrder) {
    answer_history(json::array({
        clip(3, "https://a.example/?x=1&utm_source=y", "url", "https://a.example/?x=1"),
        clip(2, "plain words", "text"),
        clip(1, "b@example.org", "email", ""),
    }));
    EXPECT_FALSE(empty_line_shown());
    EXPECT_EQ(entries(), json::parse(R"([
        {"li": "LI.entry", "parts": ["SPAN.tag tag-url", "DIV.content", "BUTTON.clean"],
         "tag": "Link", "content": "https://a.example/?x=1&utm_source=y", "title": "Click to copy",
         "clean": "Copy without trackers"},
        {"li": "LI.entry", "parts": ["SPAN.tag tag-text", "DIV.content"],
         "tag": "Text", "content": "plain words", "title": "Click to copy", "clean": null},
        {"li": "LI.entry", "parts": ["SPAN.tag tag-email", "DIV.content"],
         "tag": "Email", "content": "b@example.org", "title": "Click to copy", "clean": null}
    ])"));
}

TEST_F(PageTest, EveryCategoryShowsItsLabelAndAnUnknownOneItsName) {
    struct Case {
        std::string category, label, shown;
    };
    const std::vector<Case> cases = {
        {"url", "Link", "LINK"},
        {"email", "Email", "EMAIL"},
        {"ip", "IP", "IP"},
        {"color", "Color", "COLOR"},
        {"number", "Number", "NUMBER"},
        {"phone", "Phone", "PHONE"},
        {"equation", "Equation", "EQUATION"},
        {"code", "Code", "CODE"},
        {"text", "Text", "TEXT"},
        {"hexdump", "hexdump", "HEXDUMP"},
        // Names of members that every object inherits are no labels either.
        {"toString", "toString", "TOSTRING"},
        {"__proto__", "__proto__", "__PROTO__"},
    };
    json clips = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        clips.push_back(clip(i + 1, "clip " + std::to_string(i), cases[i].category));
    }
    answer_history(clips);
    const json tags = js(R"(return [...document.querySelectorAll('#list .tag')].map(
        t => ({text: t.textContent, shown: t.innerText, cls: t.className}));)");
    ASSERT_EQ(tags.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].category);
        EXPECT_EQ(tags[i]["text"], cases[i].label);
        EXPECT_EQ(tags[i]["shown"], cases[i].shown);
        EXPECT_EQ(tags[i]["cls"], "tag tag-" + cases[i].category);
    }
}

TEST_F(PageTest, MarkupInAClipShowsAsTyped) {
    const std::string content =
        "<img src=x onerror=\"window.__injected = 1\"><b>bold</b> &amp; <script>x()</script>";
    answer_history(json::array({clip(1, content, "<i>odd</i>", "<a href=x>link</a>")}));
    EXPECT_EQ(entries()[0]["content"], content);
    EXPECT_EQ(entries()[0]["tag"], "<i>odd</i>");
    EXPECT_EQ(js("return document.querySelectorAll('#list img, #list b, #list i, #list a, "
                 "#list script').length"),
              0);
    EXPECT_EQ(js("return typeof window.__injected"), "undefined");
}

// ------------------------------------------------- events against replies

TEST_F(PageTest, EventWhileTheHistoryIsPendingIsDrawnThenReplacedByTheReply) {
    emit(clip(9, "early clip", "text"));
    EXPECT_EQ(contents(), std::vector<std::string>{"early clip"});
    EXPECT_FALSE(empty_line_shown());

    answer_history(json::array({clip(8, "from the reply", "text"), clip(7, "older", "text")}));
    EXPECT_EQ(contents(), (std::vector<std::string>{"from the reply", "older"}));
}

TEST_F(PageTest, EventAfterTheReplyForAClipItHeldShowsItTwice) {
    const json held = clip(8, "held clip", "text");
    answer_history(json::array({held, clip(7, "older", "text")}));
    emit(held);
    EXPECT_EQ(contents(), (std::vector<std::string>{"held clip", "held clip", "older"}));
    emit(clip(9, "newest", "number"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"newest", "held clip", "held clip", "older"}));
}

TEST_F(PageTest, FailedHistoryKeepsWhatEventsBroughtAndDoesNotRedraw) {
    emit(clip(9, "arrived first", "text"));
    reject(only_pending("get_history"), "history unavailable");
    EXPECT_EQ(contents(), std::vector<std::string>{"arrived first"});
    EXPECT_FALSE(empty_line_shown());
    // The page goes on working.
    emit(clip(10, "arrived later", "text"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"arrived later", "arrived first"}));
}

// ---------------------------------------------------------------- search

TEST_F(PageTest, SearchMatchesContentInAnyCaseAndNothingElse) {
    const json clips = json::array({
        clip(6, "Hello World", "text"),
        clip(5, "https://shop.example/find?q=a b&utm_source=x", "url",
             "https://shop.example/find?q=a+b"),
        clip(4,
             "l'\xC3\xA9"
             "cole est ferm\xC3\xA9"
             "e",
             "text"),  // l'école est fermée
        clip(3, "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 world", "text"),  // ПРИВЕТ
        clip(2, "<b>bold</b>", "code"),
        clip(1, "nospace", "phone"),
    });
    answer_history(clips);
    struct Case {
        std::string query;
        std::vector<std::uint64_t> ids;
    };
    const std::vector<Case> cases = {
        {"", {6, 5, 4, 3, 2, 1}},
        {"hello", {6}},
        {"HELLO WORLD", {6}},
        {"WORLD", {6, 3}},
        {"\xC3\x89"
         "COLE",
         {4}},                                                      // ÉCOLE
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", {3}},  // привет
        {" ", {6, 5, 4, 3}},                                        // spaces count
        {"world ", {}},                                             // and are not trimmed
        {"<b>", {2}},
        {"link", {}},  // not the label
        {"url", {}},   // nor the category
        {"a+b", {}},   // nor the cleaned link
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query \"" + c.query + "\"");
        search(c.query);
        std::vector<std::string> expected;
        for (auto id : c.ids) {
            for (const auto& k : clips) {
                if (k["id"] == id)
                    expected.push_back(k["content"]);
            }
        }
        EXPECT_EQ(contents(), expected);
        EXPECT_EQ(empty_line_shown(), expected.empty());
    }
}

TEST_F(PageTest, NewClipsAreFilteredByTheCurrentSearch) {
    answer_history(json::array({clip(1, "alpha", "text")}));
    search("BETA");
    EXPECT_TRUE(empty_line_shown());
    emit(clip(2, "gamma", "text"));
    EXPECT_TRUE(contents().empty());
    emit(clip(3, "beta", "text"));
    EXPECT_EQ(contents(), std::vector<std::string>{"beta"});
    EXPECT_FALSE(empty_line_shown());
}

// ---------------------------------------------------------------- copying

TEST_F(PageTest, CopyShowsItsMessageFor900MsThenTheOwnText) {
    const std::string long_clip =
        "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\n"
        "line 8 is below the cut\nline 9 as well";
    answer_history(
        json::array({clip(2, long_clip, "code"), clip(1, "https://a.example/?id=1&fbclid=zz", "url",
                                                      "https://a.example/?id=1")}));
    struct Case {
        std::string what, selector;
        int entry;
        std::string copied, flashed, message, shown_message, own;
    };
    const std::vector<Case> cases = {
        {"text of a clip cut at 110px", ".content", 0, long_clip, ".tag", "Copied!", "COPIED!",
         "Code"},
        {"cleaned link", ".clean", 0, "https://a.example/?id=1", ".clean", "Cleaned & copied!",
         "Cleaned & copied!", "Copy without trackers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string flashed =
            "document.querySelectorAll('" + c.flashed + "')[" + std::to_string(c.entry) + "]";
        const std::string text = "return " + flashed + ".textContent";
        click(c.selector, c.entry);
        const int seq = only_pending("copy_to_clipboard");
        EXPECT_EQ(calls()[seq]["args"], json({{"text", c.copied}}));
        EXPECT_EQ(js(text), c.own) << "before the host answers";

        resolve(seq, nullptr);
        EXPECT_EQ(js(text), c.message);
        EXPECT_EQ(js("return " + flashed + ".innerText"), c.shown_message);
        advance(899);
        EXPECT_EQ(js(text), c.message);
        advance(1);
        EXPECT_EQ(js(text), c.own);
        EXPECT_EQ(js("return __harness.pendingTimers()"), 0);
    }
    // The clean button's copy leaves the tag alone, and the other way round.
    EXPECT_EQ(tag_texts(), (std::vector<std::string>{"Code", "Link"}));
}

TEST_F(PageTest, ALongClipIsHeldInPartButCopiedAndFoundWhole) {
    answer_history(json::array({clip(1, "an older clip", "text")}));
    std::string long_text;
    while (long_text.size() < 400000) {
        long_text += "words on one long line, ";
    }
    long_text += "and a needle at its end";
    emit(clip(2, long_text, "text"));
    h.wait_for_drawing();
    const json held =
        js("return [document.querySelector('#list .content').textContent.length, "
           "items[0].content.length]");
    EXPECT_LT(held[0].get<std::size_t>(), 100000u) << "the block holds only the start";
    EXPECT_EQ(held[1].get<std::size_t>(), long_text.size()) << "the clip keeps the whole";

    click(".content");
    EXPECT_EQ(calls()[only_pending("copy_to_clipboard")]["args"], json({{"text", long_text}}));

    search("A NEEDLE AT ITS END");
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Text"});
    EXPECT_TRUE(contents()[0].starts_with("words on one long line, "));
    search("a needle at its start");
    EXPECT_TRUE(empty_line_shown());
}

TEST_F(PageTest, TwoQuickCopiesNeverLeaveTheMessageBehind) {
    answer_history(json::array({clip(1, "twice", "number")}));
    click(".content");
    click(".content");
    const auto seqs = pending("copy_to_clipboard");
    ASSERT_EQ(seqs.size(), 2u);
    resolve(seqs[0], nullptr);
    advance(300);
    resolve(seqs[1], nullptr);
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Copied!"});
    advance(599);  // 899 ms after the first copy
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Copied!"});
    advance(1);  // 900 ms after the first copy
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Number"});
    advance(300);  // 900 ms after the second copy: still the label
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Number"});
    advance(5000);
    EXPECT_EQ(tag_texts(), std::vector<std::string>{"Number"});
}

TEST_F(PageTest, RejectedCopyChangesNothingOnScreen) {
    answer_history(json::array(
        {clip(1, "https://a.example/?id=1&gclid=q", "url", "https://a.example/?id=1")}));
    const json before = entries();
    click(".content");
    click(".clean");
    for (int seq : pending("copy_to_clipboard")) {
        reject(seq, "The clipboard is held by another program");
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(js("return __harness.pendingTimers()"), 0);
}

TEST_F(PageTest, ClipArrivingWhileACopyIsPendingRedrawsAndTheMessageGoesNowhere) {
    answer_history(json::array({clip(1, "first", "text")}));
    click(".content");
    emit(clip(2, "second", "number"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"second", "first"}));
    resolve(only_pending("copy_to_clipboard"), nullptr);
    EXPECT_EQ(calls()[1]["args"], json({{"text", "first"}}));
    EXPECT_EQ(tag_texts(), (std::vector<std::string>{"Number", "Text"}));

    // An entry copies the clip it was drawn for, wherever it now stands.
    click(".content", 1);
    EXPECT_EQ(calls()[2]["args"], json({{"text", "first"}}));
}

// ---------------------------------------------------------------- clearing

TEST_F(PageTest, ClearEmptiesTheListOnceTheHostHasClearedAndKeepsTheSearch) {
    answer_history(json::array({clip(2, "one", "text"), clip(1, "two", "text")}));
    search("o");
    click("#clear");
    const int seq = only_pending("clear_history");
    EXPECT_EQ(calls()[seq]["args"], json::object());
    EXPECT_EQ(contents(), (std::vector<std::string>{"one", "two"})) << "before the host answers";

    resolve(seq, nullptr);
    EXPECT_TRUE(contents().empty());
    EXPECT_TRUE(empty_line_shown());
    EXPECT_EQ(js("return document.getElementById('search').value"), "o");

    emit(clip(3, "four", "text"));
    EXPECT_EQ(contents(), std::vector<std::string>{"four"});
}

TEST_F(PageTest, ClipArrivingWhileAClearIsPendingIsRemovedWithTheRest) {
    answer_history(json::array({clip(1, "old", "text")}));
    click("#clear");
    emit(clip(2, "captured meanwhile", "text"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"captured meanwhile", "old"}));
    resolve(only_pending("clear_history"), nullptr);
    EXPECT_TRUE(contents().empty());
}

TEST_F(PageTest, RejectedClearChangesNothing) {
    answer_history(json::array({clip(2, "one", "text"), clip(1, "two", "text")}));
    const json before = entries();
    click("#clear");
    reject(only_pending("clear_history"), "refused");
    EXPECT_EQ(entries(), before);
    EXPECT_FALSE(empty_line_shown());
    // The page still holds its clips: a new one goes on top of them.
    emit(clip(3, "three", "text"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"three", "one", "two"}));
}

// ---------------------------------------------------------------- style

TEST_F(PageTest, StyleSheetGivesTheKeyElementsTheirLook) {
    answer_history(realistic_history());
    struct Case {
        std::string selector, property, value;
    };
    const std::string bg = "rgb(22, 24, 29)", panel = "rgb(30, 33, 40)",
                      text = "rgb(230, 232, 236)", muted = "rgb(154, 163, 178)",
                      border = "1px solid rgb(44, 49, 58)";
    const std::vector<Case> cases = {
        {":root", "--bg", "#16181d"},
        {":root", "--panel", "#1e2128"},
        {":root", "--text", "#e6e8ec"},
        {":root", "--muted", "#9aa3b2"},
        {":root", "--accent", "#6ea8fe"},
        {":root", "--border", "#2c313a"},
        {":root", "font-family", "system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif"},
        {".content", "font-family", "system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif"},
        {"#list", "box-sizing", "border-box"},
        {".entry", "box-sizing", "border-box"},
        {"#search", "box-sizing", "border-box"},
        {"body", "margin", "0px"},
        {"body", "background-color", bg},
        {"body", "color", text},
        {"body", "height", "640px"},
        {"body", "display", "flex"},
        {"body", "flex-direction", "column"},
        {"header", "display", "flex"},
        {"header", "align-items", "center"},
        {"header", "justify-content", "space-between"},
        {"header", "padding", "14px 16px 8px"},
        {"h1", "font-size", "16px"},
        {"h1", "margin", "0px"},
        {"h1", "letter-spacing", "0.2px"},
        {"h1", "font-weight", "700"},
        {"#clear", "background-color", "rgba(0, 0, 0, 0)"},
        {"#clear", "border", border},
        {"#clear", "color", muted},
        {"#clear", "border-radius", "6px"},
        {"#clear", "padding", "4px 10px"},
        {"#clear", "font-size", "12px"},
        {"#clear", "cursor", "pointer"},
        {"#search", "margin", "4px 16px 10px"},
        {"#search", "padding", "9px 12px"},
        {"#search", "background-color", panel},
        {"#search", "border", border},
        {"#search", "border-radius", "8px"},
        {"#search", "color", text},
        {"#search", "font-size", "13px"},
        {"#search", "outline-style", "none"},
        {"#list", "list-style-type", "none"},
        {"#list", "margin", "0px"},
        {"#list", "padding", "0px 12px 16px"},
        {"#list", "overflow-y", "auto"},
        {"#list", "flex-grow", "1"},
        {".entry", "background-color", panel},
        {".entry", "border", border},
        {".entry", "border-radius", "10px"},
        {".entry", "padding", "10px 12px"},
        {".entry", "margin-bottom", "8px"},
        {".tag", "display", "inline-block"},
        {".tag", "font-size", "10px"},
        {".tag", "text-transform", "uppercase"},
        {".tag", "letter-spacing", "0.6px"},
        {".tag", "padding", "2px 7px"},
        {".tag", "border-radius", "999px"},
        {".tag", "margin-bottom", "6px"},
        {".content", "font-size", "13px"},
        {".content", "line-height", "18.85px"},
        {".content", "white-space", "pre-wrap"},
        {".content", "word-break", "break-word"},
        {".content", "max-height", "110px"},
        {".content", "overflow", "hidden"},
        {".content", "text-overflow", "clip"},
        {".content", "cursor", "pointer"},
        {".content", "color", text},
        {".clean", "margin-top", "8px"},
        {".clean", "background-color", "rgb(22, 50, 77)"},
        {".clean", "border-style", "none"},
        {".clean", "color", "rgb(207, 228, 255)"},
        {".clean", "border-radius", "6px"},
        {".clean", "padding", "5px 10px"},
        {".clean", "font-size", "11px"},
        {".clean", "cursor", "pointer"},
        {".empty", "color", muted},
        {".empty", "text-align", "center"},
        {".empty", "font-size", "13px"},
        {".empty", "margin-top", "24px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector + " " + c.property);
        EXPECT_EQ(js("return getComputedStyle(document.querySelector(" + json(c.selector).dump() +
                     ")).getPropertyValue(" + json(c.property).dump() + ").trim()"),
                  c.value);
    }
    // Buttons and the search field keep the engine's control font.
    const json fonts = js(R"(
        const f = s => getComputedStyle(document.querySelector(s)).fontFamily;
        return [f(':root'), f('#clear'), f('#search'), f('.clean')];)");
    for (int i = 1; i < 4; ++i) {
        EXPECT_NE(fonts[i], fonts[0]) << i;
    }
}

TEST_F(PageTest, FiveCategoriesHaveTagColoursOfTheirOwnAndTheRestTheDefault) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"url", "rgb(22, 50, 77)", "rgb(125, 179, 255)"},
        {"email", "rgb(58, 42, 77)", "rgb(199, 155, 255)"},
        {"code", "rgb(36, 59, 46)", "rgb(127, 221, 159)"},
        {"equation", "rgb(77, 58, 22)", "rgb(255, 210, 125)"},
        {"color", "rgb(77, 42, 42)", "rgb(255, 155, 155)"},
        {"ip", "rgb(42, 47, 58)", "rgb(154, 163, 178)"},
        {"number", "rgb(42, 47, 58)", "rgb(154, 163, 178)"},
        {"phone", "rgb(42, 47, 58)", "rgb(154, 163, 178)"},
        {"text", "rgb(42, 47, 58)", "rgb(154, 163, 178)"},
        {"hexdump", "rgb(42, 47, 58)", "rgb(154, 163, 178)"},
    };
    json clips = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        clips.push_back(clip(i + 1, "clip", std::get<0>(cases[i])));
    }
    answer_history(clips);
    const json colours = js(R"(return [...document.querySelectorAll('#list .tag')].map(
        t => [getComputedStyle(t).backgroundColor, getComputedStyle(t).color]);)");
    ASSERT_EQ(colours.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::get<0>(cases[i]));
        EXPECT_EQ(colours[i][0], std::get<1>(cases[i]));
        EXPECT_EQ(colours[i][1], std::get<2>(cases[i]));
    }
}

// Boxes of the page's parts, in CSS pixels of the 440 by 640 window.
const char* const BOXES = R"(
    const box = el => { const r = el.getBoundingClientRect();
                        return {left: r.left, right: r.right, top: r.top, bottom: r.bottom}; };
    const q = s => document.querySelector(s);
    return {h1: box(q('h1')), clear: box(q('#clear')), header: box(q('header')),
            search: box(q('#search')), list: box(q('#list')), empty: box(q('#empty')),
            page: {scrollWidth: document.scrollingElement.scrollWidth,
                   scrollHeight: document.scrollingElement.scrollHeight},
            listScroll: {height: q('#list').scrollHeight, client: q('#list').clientHeight}};)";

TEST_F(PageTest, OnlyTheListScrollsAndTheEmptyLineStandsAtTheFoot) {
    const int width = PageHarness::WIDTH, height = PageHarness::HEIGHT;
    answer_history(json::array());
    json b = js(BOXES);
    EXPECT_NEAR(b["h1"]["left"].get<double>(), 16, 0.5);
    EXPECT_NEAR(b["clear"]["right"].get<double>(), width - 16, 0.5);
    EXPECT_LT(b["h1"]["right"].get<double>(), b["clear"]["left"].get<double>());
    EXPECT_NEAR(b["h1"]["top"].get<double>() + b["h1"]["bottom"].get<double>(),
                b["clear"]["top"].get<double>() + b["clear"]["bottom"].get<double>(), 1.0)
        << "name and button are centred on one line";
    EXPECT_NEAR(b["search"]["left"].get<double>(), 16, 0.5);
    EXPECT_NEAR(b["search"]["right"].get<double>(), width - 16, 0.5);
    // No clips: the empty line sits at the foot, 24px below the list and one
    // paragraph margin (13px) above the window's bottom.
    EXPECT_TRUE(empty_line_shown());
    EXPECT_NEAR(b["empty"]["bottom"].get<double>(), height - 13, 0.5);
    EXPECT_NEAR(b["empty"]["top"].get<double>() - b["list"]["bottom"].get<double>(), 24, 0.5);

    // Sixty clips: the list takes the height down to the bottom and scrolls;
    // the page itself does not.
    json many = json::array();
    for (int i = 60; i > 0; --i)
        many.push_back(clip(i, "clip number " + std::to_string(i), "text"));
    h.load();
    answer_history(many);
    b = js(BOXES);
    EXPECT_FALSE(empty_line_shown());
    EXPECT_NEAR(b["list"]["bottom"].get<double>(), height, 0.5);
    EXPECT_EQ(b["page"]["scrollHeight"], height);
    EXPECT_EQ(b["page"]["scrollWidth"], width);
    EXPECT_GT(b["listScroll"]["height"].get<double>(), b["listScroll"]["client"].get<double>());
    const json header_before = b["header"], search_before = b["search"];
    js("document.getElementById('list').scrollTop = 400");
    EXPECT_GT(js("return document.getElementById('list').scrollTop").get<double>(), 0);
    b = js(BOXES);
    EXPECT_EQ(b["header"], header_before);
    EXPECT_EQ(b["search"], search_before);
}

TEST_F(PageTest, EntryShowsTagAboveTextCutAt110pxAndLongWordsWrap) {
    const std::string many_lines = "first  line with   spaces\n\nthird\n4\n5\n6\n7\n8\n9\nlast";
    const std::string long_word(300, 'w');
    answer_history(json::array(
        {clip(2, many_lines, "code", "https://x.example/"), clip(1, long_word, "text")}));
    const json e = js(R"(
        const parts = [...document.querySelectorAll('#list .entry')].map(li => {
          const box = el => el && el.getBoundingClientRect();
          const [tag, content, clean] = ['.tag', '.content', '.clean'].map(s => box(li.querySelector(s)));
          const c = li.querySelector('.content');
          return {tagBottom: tag.bottom, contentTop: content.top, contentBottom: content.bottom,
                  cleanTop: clean ? clean.top : null, entryRight: box(li).right,
                  contentRight: content.right, client: c.clientHeight, scroll: c.scrollHeight,
                  offsetWidth: c.offsetWidth, clientWidth: c.clientWidth,
                  shownText: c.innerText};
        });
        return {parts, pageWidth: document.scrollingElement.scrollWidth};)");
    const json& lines = e["parts"][0];
    EXPECT_LE(lines["tagBottom"].get<double>(), lines["contentTop"].get<double>());
    EXPECT_GE(lines["cleanTop"].get<double>(), lines["contentBottom"].get<double>() + 8 - 0.5);
    EXPECT_EQ(lines["client"], 110);
    EXPECT_GT(lines["scroll"].get<int>(), 110);
    EXPECT_EQ(lines["offsetWidth"], lines["clientWidth"]) << "no scroll bar inside the entry";
    EXPECT_EQ(lines["shownText"], many_lines) << "line breaks and runs of spaces are kept";

    const json& word = e["parts"][1];
    EXPECT_EQ(e["pageWidth"], PageHarness::WIDTH);
    EXPECT_LE(word["contentRight"].get<double>(), word["entryRight"].get<double>());
    EXPECT_GT(word["client"].get<int>(), 19) << "the word wraps onto further lines";
}

TEST_F(PageTest, HoverAndFocusChangeOnlyTheirColours) {
    answer_history(json::array({clip(1, "hover me", "url", "https://x.example/")}));
    h.focus_window();
    struct Case {
        std::string selector, property, before, after;
    };
    const std::vector<Case> cases = {
        {".content", "color", "rgb(230, 232, 236)", "rgb(110, 168, 254)"},
        {".clean", "background-color", "rgb(22, 50, 77)", "rgb(29, 65, 102)"},
        {"#clear", "color", "rgb(154, 163, 178)", "rgb(230, 232, 236)"},
        {"#clear", "border-color", "rgb(44, 49, 58)", "rgb(154, 163, 178)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector + " " + c.property);
        const std::string get = "return getComputedStyle(document.querySelector(" +
                                json(c.selector).dump() + ")).getPropertyValue('" + c.property +
                                "')";
        h.move_pointer(2, PageHarness::HEIGHT - 2);  // over the bare page
        ASSERT_TRUE(h.wait_until([&] { return js(get) == c.before; }, std::chrono::seconds(10)))
            << js(get);
        const json at = js("const r = document.querySelector(" + json(c.selector).dump() +
                           ").getBoundingClientRect(); return [r.left + 3, r.top + 3];");
        h.move_pointer(at[0].get<double>(), at[1].get<double>());
        EXPECT_TRUE(h.wait_until([&] { return js(get) == c.after; }, std::chrono::seconds(10)))
            << js(get);
    }

    const std::string search = "getComputedStyle(document.getElementById('search'))";
    EXPECT_EQ(js("return " + search + ".borderColor"), "rgb(44, 49, 58)");
    js("document.getElementById('search').focus()");
    EXPECT_TRUE(js("return document.getElementById('search').matches(':focus')").get<bool>());
    EXPECT_EQ(js("return " + search + ".borderColor"), "rgb(110, 168, 254)");
    EXPECT_EQ(js("return " + search + ".outlineStyle"), "none");
}

// ------------------------------------------------------------ long texts

// The block of a long clip holds only the start of its text; it must look
// the same, pixel for pixel, as with the whole text, at every width of the
// window and after every change of it. The texts (JavaScript expressions)
// each defeat some simple rule for how much of a text fills the block: the
// rule's cut shows differently from the whole text (see NAIVE_CUTS). A block
// never holds more than the page's bound, HELD_MOST code units, and a few
// characters after a right-to-left line cut there.
struct LongText {
    std::string what;
    std::string js;
    bool held_in_part;  // whether the block must hold less than the whole
    // What the block must look like with (a JavaScript expression of the
    // whole text `t`): the whole text, or, for a text whose end cannot show
    // within the bound, the text's own start.
    std::string looks_like = "t";
    // Whether the block is checked at the narrowest width too: not where the
    // engine takes minutes to lay out the whole text there, one character a
    // line, for the picture to compare with.
    bool at_narrowest = true;
};
const std::vector<LongText> LONG_TEXTS = {
    {"many short lines", R"(Array.from({length: 20000}, (_, i) => 'line ' + i).join('\n'))", true},
    {"lines that end in CR LF",
     R"(Array.from({length: 20000}, (_, i) => 'row ' + i + ' of a file').join('\r\n'))", true},
    {"one long line of words", R"('Lorem ipsum dolor sit amet, consectetur elit. '.repeat(4000))",
     true},
    {"one unbroken word of 1 MB", R"('abcdefghijklmnopqrstuvwxyz'.repeat(38462).slice(0, 1e6))",
     true},
    {"CJK", R"('\u6f22\u5b57\u304b\u306a\u4ea4\u3058\u308a\u6587\u3002'.repeat(6000))", true},
    {"combining marks", R"('e\u0301\u0323a\u0308 '.repeat(20000))", true},
    // Thirty marks a letter, a line of them at 3840px: held whole once the
    // window is that wide.
    {"stacks of combining marks",
     R"(('Z' + '\u0300\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308\u030a'.repeat(3)).repeat(300))",
     false},
    {"a stack of combining marks on the line after the cut",
     R"('line\n'.repeat(8) + 'Z' + '\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030a'.repeat(40) +
        ' end\n' + 'filler '.repeat(1000))",
     true},
    // Blanks hang at the end of a line (pre-wrap): all of them take one line,
    // so the block holds more and more of the text until it holds the word.
    {"10,000 blanks, then a word", R"(' '.repeat(10000) + 'the word after the blanks')", false},
    {"tabs, then a word", R"('\t'.repeat(10000) + 'the word after the tabs')", false},
    {"zero-width spaces, then a word",
     R"('\u200b'.repeat(10000) + 'the word after the zero-width spaces')", false},
    // The block shows the top 2px of its seventh line: here accents that
    // stand above the line, after zero-width spaces that fill the rest of
    // the seventh line at the first cut. A block that stopped growing at
    // seven lines, with the cut on the seventh, would lack them.
    {"accents in the top pixels of the seventh line, after a cut on it",
     R"('x\n'.repeat(6) + '\u200b'.repeat(6000) + 'A\u0301\u0301 '.repeat(200))", false},
    // Right to left: the order of the characters before a cut can depend on
    // what follows in the same paragraph. Within the bound a block holds the
    // paragraph to its end; a longer one is cut at the bound, with a tail
    // that stands for the rest.
    {"right to left, one line longer than the bound",
     R"('\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd, \u0645\u0631\u062d\u0628\u0627 (12) '.repeat(3000))",
     true},
    // The punctuation between two Hebrew words runs right to left; cut
    // before the second word, it would run left to right.
    {"right to left, punctuation up to a letter far after the cut",
     R"('\u05e9\u05dc\u05d5\u05dd' + ' (!?) '.repeat(20000) + '\u05e2\u05d5\u05dc\u05dd')", true},
    // U+02C6 matches \p{L} but has no direction of its own.
    {"right to left, a modifier letter of no direction among the punctuation",
     R"('\u05e9\u05dc\u05d5\u05dd' + ' (!?) '.repeat(1000) + '\u02c6' + ' (!?) '.repeat(20000) +
        '\u05e2\u05d5\u05dc\u05dd')",
     true},
    // A bracket opened before the cut with a letter of the other direction
    // inside it, closed far after: the pair runs left to right, a lone
    // bracket right to left.
    {"right to left, a bracket closed far away",
     R"('\u05e9\u05dc\u05d5\u05dd (' + '\u05e2\u05d1\u05e8\u05d9\u05ea '.repeat(2000) + 'x) end')",
     false},
    {"right to left, a bracket closed far away, then more lines",
     R"('\u05e9\u05dc\u05d5\u05dd (' + '\u05e2\u05d1\u05e8\u05d9\u05ea '.repeat(1000) + 'x) end\n' +
        'the next line\n'.repeat(2000))",
     true},
    {"right to left, a bracket closed past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd (' + '\u05e2\u05d1\u05e8\u05d9\u05ea '.repeat(20000) + 'x) end')",
     true},
    // Digits count as right to left inside brackets after a Hebrew word, so
    // the pair runs right to left; without them, toward the "abc" after it.
    {"right to left, digits alone in a bracket closed past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd (' + ' !?'.repeat(40000) + ' 123) abc')", true},
    {"right-to-left JSON on one line, an array closed past the bound",
     R"('{"\u05e0\u05ea\u05d5\u05e0\u05d9\u05dd":[' + '1,'.repeat(100000) + 'null]}')", true},
    // An isolate (U+2067 ... U+2069) open at the cut: the punctuation before
    // it runs toward the Hebrew word after its end.
    {"right to left, an isolate still open at the cut",
     R"('\u05e9\u05dc\u05d5\u05dd (!?) \u2067' + '\u05e2\u05d1\u05e8\u05d9\u05ea '.repeat(2000) +
        '\u2069 (!?) \u05e2\u05d5\u05dc\u05dd')",
     false},
    {"right to left, an isolate still open at the bound",
     R"('\u05e9\u05dc\u05d5\u05dd (!?) \u2067' + '\u05e2\u05d1\u05e8\u05d9\u05ea '.repeat(20000) +
        '\u2069 (!?) \u05e2\u05d5\u05dc\u05dd')",
     true},
    // A first-strong isolate (U+2068) takes its direction from its first
    // letter, here past the bound.
    {"a first-strong isolate whose first letter lies past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd \u2068' + ' (!?) '.repeat(20000) + '\u05e2\u05d5\u05dc\u05dd\u2069 abc')",
     true},
    // Past the bound come Arabic digits, which run right to left but do not
    // decide the isolate's direction, then the Hebrew word that does, then
    // a letter of the other direction.
    {"a first-strong isolate whose first letter past the bound follows digits",
     R"('abc \u2068' + ' (!?) '.repeat(20000) + '\u0661\u0662 \u05e9\u05dc\u05d5\u05dd abc\u2069 (!?) abc')",
     true},
    {"a right-to-left label, then numbers on one line",
     R"('\u05de\u05e1\u05e4\u05e8\u05d9\u05dd: ' + Array.from({length: 20000}, (_, i) => (i * 7919) % 10000).join(', '))",
     true},
    // U+0964 is a letter of a left-to-right script by its bidi class: the
    // punctuation between the first Hebrew word and it, past the bound, runs
    // toward it.
    {"right to left, punctuation up to a left-to-right sign past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd ' + '-='.repeat(6500) + '\u0964 \u05e2\u05d5\u05dc\u05dd')",
     false},
    // Emoji have no direction; a flag (two regional indicators) runs left to
    // right.
    {"right to left, emoji up to a flag past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd ' + '\u{1F600}'.repeat(7000) + '\u{1F1EE}\u{1F1F1} \u05e2\u05d5\u05dc\u05dd')",
     false},
    // Brackets that close before the cut, then one past the bound with a
    // digit and a letter of the other direction inside.
    {"right to left, punctuation up to a bracket with a digit and a letter past the bound",
     R"('\u05e9\u05dc\u05d5\u05dd' + ' (!?) '.repeat(20000) + '(1 x) end')", true},
    // The engine orders a block by the bidi algorithm only when its text
    // holds a right-to-left letter or an embedding (U+202A to U+202E)
    // somewhere, in whichever paragraph; else it lays the text out left to
    // right as it comes and the isolates (U+2066 to U+2069) do nothing. So a
    // letter far below orders the isolates in the first lines.
    {"isolates in the first lines, the only right-to-left letter after a long line",
     R"('Meeting \u206710:00 - 11:30\u2069\n'.repeat(3) + 'x'.repeat(5000) + '\u05e4\u05d2\u05d9\u05e9\u05d4')",
     false},
    {"isolates in the first lines, the only right-to-left letter after the eighth line break",
     R"('Meeting \u206710:00 - 11:30\u2069\n'.repeat(10) + 'line\n'.repeat(2000) + '\u05e4\u05d2\u05d9\u05e9\u05d4')",
     true},
    {"isolates in the first line, the only right-to-left letter in a paragraph past the bound",
     R"('Meeting \u206710:00 - 11:30\u2069\n' + 'word '.repeat(4000) + '\n\u0627')", false},
    {"isolates in the first lines, the only embedding after the eighth line break",
     R"('Meeting \u206710:00 - 11:30\u2069\n'.repeat(10) + 'line\n'.repeat(2000) + '\u202aembedded\u202c')",
     true},
    // Zero-width spaces take no room: the whole text shows "75)" on the line
    // of its Hebrew word, which the block cannot hold within the bound. The
    // block must show what the text's own start shows, and nothing that is
    // not in the text (a digit standing for those past the bound, say).
    {"a Hebrew word and a bracket, zero-width spaces, then its digits past the bound",
     R"('\u05de\u05d7\u05d9\u05e8 (' + '\u200b'.repeat(13000) + '75)')", false,
     "t.slice(0, HELD_MOST)"},
    // One unbroken word whose direction changes at every character: the
    // engine's time to lay out such a word grows with the cube of its
    // length, and more at narrow widths: 4,000 code units take it 1 s at
    // 440px and 38 s in the 10px block of the narrowest width, 12,000 take
    // it 21 s at 440px.
    {"an unbroken word of 12,000 code units changing direction at every character",
     R"('a\u05d0'.repeat(6000))", false, "t", false},
    {"an unbroken word of 4,000 code units changing direction at every character",
     R"('a\u05d0'.repeat(2000))", false, "t", false},
};

// Simple rules for how much of a text fills the block, each wrong for one
// of the texts above at one of the widths at least.
const std::vector<std::pair<std::string, std::string>> NAIVE_CUTS = {
    {"the first 2,000 characters", "t => t.slice(0, 2000)"},
    {"the first five lines", R"(t => t.split('\n', 5).join('\n'))"},
    // Nine lines of letters of at least 3px at 3840px, cut without regard to
    // what follows: wrong for right-to-left text.
    {"as many characters as nine lines of letters take", "t => t.slice(0, 12000)"},
};

// The widths of the window: the page's own, at which it draws first; then,
// without a new drawing, two wide screens and the narrowest width at which
// the block has room for a letter (10px; in a narrower window it has no
// width and shows nothing): the window is made wider, narrower and wider
// again.
constexpr int NARROWEST = 60;
const std::vector<int> WIDTHS = {PageHarness::WIDTH, 3840, NARROWEST, 1280};

// The most that a block may hold of the text `t`: HELD_MOST code units, the
// most a tail after them takes, and the character that keeps the bidi
// algorithm on.
const char* const HELD_AT_MOST =
    "HELD_MOST + tailMost(t, unitsUpTo(t, HELD_MOST)) + BIDI_SWITCH.length";

class LongTextTest : public PageTest {
protected:
    void TearDown() override { h.resize(PageHarness::WIDTH, PageHarness::HEIGHT); }

    // The pixels of the list's one entry as drawn now.
    std::vector<std::uint32_t> entry_pixels() {
        h.wait_for_drawing();
        const json box =
            js("const r = document.querySelector('#list .entry').getBoundingClientRect();"
               "return [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right), "
               "Math.ceil(r.bottom)];");
        auto picture = h.snapshot();
        if (!picture) {
            ADD_FAILURE() << picture.error();
            return {};
        }
        const int left = box[0], top = box[1];
        return pixels(picture->get(), left, top, box[2].get<int>() - left, box[3].get<int>() - top);
    }

    // Loads the page afresh at `width` and lets the clip window.t, the text
    // that `expression` gives, arrive; returns its length.
    int show_text(const std::string& expression, int width) {
        h.load();
        answer_history(json::array());
        h.resize(width);
        return h
            .js("window.t = " + expression +
                    "; __harness.emit('clipboard-new', {id: 1, content: t, "
                    "category: 'text', cleaned: null, timestamp: 1});"
                    "return t.length;",
                std::chrono::minutes(2))
            .get<int>();
    }

    // Shows, in place of the page's entry, a copy of it whose block holds
    // the text that `expression` gives of the whole text `t`; "null" shows
    // the page's own entry again.
    void show_copy_holding(const std::string& expression) {
        js("const list = document.getElementById('list');"
           "window.__own = window.__own || list.firstElementChild;"
           "const shown = list.firstElementChild;"
           "const text = (" +
           expression +
           ");"
           "if (text === null) { list.replaceChild(__own, shown); return; }"
           "const copy = __own.cloneNode(true);"
           "copy.querySelector('.content').textContent = text;"
           "list.replaceChild(copy, shown);");
    }
};

TEST_F(LongTextTest, TheBlockLooksAsWithTheWholeTextAtEveryWidth) {
    std::vector<bool> caught(NAIVE_CUTS.size(), false);
    int bound = 0;
    for (const auto& text : LONG_TEXTS) {
        SCOPED_TRACE(text.what);
        const int length = show_text(text.js, PageHarness::WIDTH);
        // Long enough to be slow to lay out whole, if not always to be cut.
        ASSERT_GE(length, 4000);
        bound = js(std::string("return ") + HELD_AT_MOST).get<int>();
        for (const int width : WIDTHS) {
            if (width == NARROWEST && !text.at_narrowest) {
                continue;
            }
            SCOPED_TRACE("at " + std::to_string(width) + "px");
            h.resize(width);
            const auto shown = entry_pixels();
            const json held =
                js("const held = document.querySelector('#list .content').textContent;"
                   "return [held.length, held.isWellFormed()];");
            EXPECT_LE(held[0].get<int>(), bound) << "the block holds more than the bound";
            EXPECT_TRUE(held[1].get<bool>()) << "the block holds half of a surrogate pair";
            if (text.held_in_part) {
                EXPECT_LT(held[0].get<int>(), length / 4) << "the block holds too much";
            }
            show_copy_holding(text.looks_like);
            const auto expected = entry_pixels();
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(shown == expected)
                << "the block holding " << held[0] << " of " << length
                << " code units looks otherwise than with " << text.looks_like;
            for (std::size_t i = 0; i < NAIVE_CUTS.size(); ++i) {
                show_copy_holding("(" + NAIVE_CUTS[i].second + ")(t)");
                if (entry_pixels() != expected) {
                    caught[i] = true;
                }
            }
            show_copy_holding("null");
        }
    }
    for (std::size_t i = 0; i < NAIVE_CUTS.size(); ++i) {
        EXPECT_TRUE(caught[i]) << "no text shows that a block cut at " << NAIVE_CUTS[i].first
                               << " looks otherwise";
    }
}

// Texts whose first HELD_MOST code units do not fill the block: the block
// holds their own first HELD_MOST code units, no tail (it would show) and no
// more, so that a text of megabytes costs no more to draw than one of the
// bound's size. Of a letter's combining marks it holds no more than
// HELD_MARKS code units, and less where that fills the block.
TEST_F(LongTextTest, NoTextIsHeldBeyondTheBound) {
    const json bounds = js("return [HELD_MOST, HELD_MARKS]");
    const int most = bounds[0], marks = bounds[1];
    struct Case {
        std::string what;
        std::string js;
        int held;    // the most code units it holds
        bool fills;  // whether less than that fills the block
    };
    const Case cases[] = {
        {"a letter, then combining marks", R"('a' + '\u0301\u0302\u0303\u0304'.repeat(250000))",
         1 + marks, true},
        {"blanks, then a word", R"(' '.repeat(1e6) + 'the word after the blanks')", most, false},
        {"a right-to-left label, then zero-width spaces",
         R"('\u05e9\u05dc\u05d5\u05dd ' + '\u200b'.repeat(1e6) + 'x')", most, false},
        {"a right-to-left price, then zero-width spaces",
         R"('\u05de\u05d7\u05d9\u05e8 (' + '\u200b'.repeat(13000) + '75)')", most, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int width : {PageHarness::WIDTH, 3840}) {
            SCOPED_TRACE("at " + std::to_string(width) + "px");
            show_text(c.js, width);
            h.wait_for_drawing();
            const json held =
                js("const held = document.querySelector('#list .content').textContent;"
                   "return [held.length, t.startsWith(held)];");
            EXPECT_LE(held[0].get<int>(), c.held);
            if (!c.fills) {
                EXPECT_EQ(held[0].get<int>(), c.held);
            }
            EXPECT_TRUE(held[1].get<bool>()) << "the block holds what the text does not";
        }
    }
}

// A cut never splits a surrogate pair, whether at the first limit, where a
// block grows to, or at the bound, and a right-to-left text's tail follows
// a whole pair.
TEST_F(PageTest, ACutKeepsASurrogatePairWhole) {
    const json cases = js(R"(
        const pair = '\u{1F600}';
        const cuts = [];
        for (const [prefix, limit] of [['x', HELD_FIRST], ['x', HELD_MOST], ['\u05d0', HELD_FIRST]]) {
          const text = prefix + pair.repeat(50000);
          const head = heldHead(text, heldBound(text), limit).head;
          const held = holdOf({content: text}).held(head);
          cuts.push([head.length, held.isWellFormed(), text.startsWith(head), held.startsWith(head)]);
        }
        return [cuts, HELD_FIRST, HELD_MOST];)");
    const int first = cases[1], most = cases[2];
    // An even limit falls between two pairs.
    ASSERT_EQ(first % 2, 0);
    ASSERT_EQ(most % 2, 0);
    EXPECT_EQ(cases[0][0], json::array({first - 1, true, true, true}));
    EXPECT_EQ(cases[0][1], json::array({most - 1, true, true, true}));
    EXPECT_EQ(cases[0][2], json::array({first - 1, true, true, true}))
        << "a right-to-left text is cut where the others are";
}

TEST_F(PageTest, ScreenshotOfARealisticHistory) {
    answer_history(realistic_history());
    const std::filesystem::path png = VERRANTEL_PAGE_SCREENSHOT;
    std::filesystem::create_directories(png.parent_path());
    const auto written = h.snapshot(png);
    ASSERT_TRUE(written) << written.error();
    std::cout << "page screenshot: " << png << "\n";

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(png.string().c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(image.get()), PageHarness::WIDTH);
    ASSERT_EQ(cairo_image_surface_get_height(image.get()), PageHarness::HEIGHT);
    const auto pixel = [&](int x, int y) { return pixels(image.get(), x, y, 1, 1).at(0); };
    EXPECT_EQ(pixel(4, 4), 0x16181du) << "page background";
    const json at =
        js("const r = document.querySelector('.entry').getBoundingClientRect();"
           "return [Math.round(r.right - 6), Math.round((r.top + r.bottom) / 2)];");
    EXPECT_EQ(pixel(at[0].get<int>(), at[1].get<int>()), 0x1e2128u) << "entry panel";
}

}  // namespace
}  // namespace verrantel::testing
