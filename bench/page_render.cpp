// Times the page's drawing in the real engine (WebKitGTK under the X display
// given by DISPLAY): `render` with 500 and with 5,000 clips of 1 KiB, and one
// search keystroke at 500 clips, alone and beside one large clip of each of
// several kinds (10 MB or 100 MB, and a few shorter ones that are hard to
// lay out), at two widths of the window. Each figure
// is measured inside the page with performance.now(); "script" is the call
// alone, "+ layout" adds the style and layout work that the engine does
// before it can paint the result (forced by reading a layout property), and
// "drawn" (keystrokes only) runs on until the engine has drawn the result
// (see DRAWN). The page's clock, performance.now(), counts in whole
// milliseconds here, so the small figures are coarse.
//
// Usage: page_render [[LABEL=]PAGE-DIR ...]
// Measures the page of each directory in turn (the repository's src/ when
// none is given), one engine at a time, and ends with the keystroke figures
// of every page side by side. Run by bench/page_bench.sh inside a private
// Xvfb; prints the figures.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "page_harness.h"
#include "verrantel/support/fatal.h"

namespace {

using nlohmann::json;

// Measures `runs` calls of `step` after two warm-up calls; returns the median
// and mean of the script time and of the time with layout, in ms.
const char* const MEASURE = R"(
    window.__median = a => { const s = [...a].sort((x, y) => x - y); return s[s.length >> 1]; };
    window.__mean = a => a.reduce((x, y) => x + y, 0) / a.length;
    window.__measure = (runs, prepare, step) => {
      const script = [], layout = [];
      for (let i = -2; i < runs; ++i) {
        prepare(i);
        document.body.offsetHeight;  // start from a clean layout
        const t0 = performance.now();
        step(i);
        const t1 = performance.now();
        document.getElementById('list').getBoundingClientRect();
        document.body.offsetHeight;
        const t2 = performance.now();
        if (i >= 0) { script.push(t1 - t0); layout.push(t2 - t0); }
      }
      return {runs, script: {median: __median(script), mean: __mean(script)},
              layout: {median: __median(layout), mean: __mean(layout)}};
    };
    // n clips of `size` bytes each (1 KiB unless given): lines of words,
    // every category, some cleaned links.
    window.__clips = (n, size = 1024) => {
      const cats = ['url', 'email', 'ip', 'color', 'number', 'phone', 'equation', 'code', 'text'];
      const words = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel',
                     'india', 'juliet', 'kilo', 'lima', 'mike', 'november', 'oscar', 'papa'];
      const out = [];
      for (let i = 0; i < n; ++i) {
        let text = 'clip ' + i + ':';
        for (let w = i; text.length < size; ++w) {
          text += (w % 12 === 0 ? '\n' : ' ') + words[(w * 7 + i) % words.length];
        }
        text = text.slice(0, size);
        out.push({id: n - i, content: text, category: cats[i % cats.length],
                  cleaned: i % 5 === 0 ? 'https://example.com/item/' + i : null,
                  timestamp: 1700000000 + n - i});
      }
      return out;
    };
    // A large text of `size` code units (one less where the last would be
    // half of a surrogate pair), as a user copies one, of one of these
    // kinds; each ends in the word "clip", which every small clip starts
    // with, so that a search for it finds the large clip last:
    // - "words": prose-like words on one line, with no line break (the
    //   block of such a text breaks its lines itself);
    // - "lines": the lines of a log file;
    // - "word": one unbroken word;
    // - "blanks": blanks, then the word;
    // - "numbers": a Hebrew label, then numbers and commas on one line;
    // - "bracket": a line of Hebrew words in brackets closed at its end;
    //   "hebrew": the same line without the brackets;
    // - "emoji-bracket": a Hebrew word, then emoji (outside the Basic
    //   Multilingual Plane) in brackets closed at the end; "emoji": the same
    //   without the brackets;
    // - "mixed": one unbroken word whose direction changes at every
    //   character ("a" and a Hebrew letter in turn);
    // - "joined": Hebrew words joined by underscores and numbers, one
    //   unbroken word whose direction changes at every number;
    // - "marks": one letter with combining marks.
    window.__large = (size, kind) => {
      const fill = (piece, head = '') => {
        const end = kind.endsWith('bracket') ? ' clip)' : ' clip';
        const body = head + piece.repeat(Math.ceil(size / piece.length));
        let cut = size - end.length;
        const last = body.charCodeAt(cut - 1);
        cut -= last >= 0xd800 && last < 0xdc00 ? 1 : 0;
        return body.slice(0, cut) + end;
      };
      if (kind === 'words') {
        return fill('of some words ', 'a large copy ');
      }
      if (kind === 'word') {
        return fill('abcdefghijklmnopqrstuvwxyz');
      }
      if (kind === 'blanks') {
        return fill(' ');
      }
      if (kind === 'numbers') {
        const numbers = Array.from({length: 1000}, (_, n) => (n * 7919) % 10000).join(', ') + ', ';
        return fill(numbers, '\u05de\u05e1\u05e4\u05e8\u05d9\u05dd: ');
      }
      if (kind === 'bracket') {
        return fill('\u05e2\u05d1\u05e8\u05d9\u05ea ', '\u05e9\u05dc\u05d5\u05dd (');
      }
      if (kind === 'hebrew') {
        return fill('\u05e2\u05d1\u05e8\u05d9\u05ea ', '\u05e9\u05dc\u05d5\u05dd ');
      }
      if (kind === 'emoji-bracket') {
        return fill('\u{1F600}', '\u05e9\u05dc\u05d5\u05dd (');
      }
      if (kind === 'emoji') {
        return fill('\u{1F600}', '\u05e9\u05dc\u05d5\u05dd ');
      }
      if (kind === 'mixed') {
        return fill('a\u05d0');
      }
      if (kind === 'joined') {
        return fill('\u05de\u05d9\u05dc\u05d4_12_\u05e2\u05d5\u05d3_345_');
      }
      if (kind === 'marks') {
        return fill('\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030a', 'a');
      }
      const lines = [];
      for (let n = 0, length = 0; length < size; ++n) {
        const line = '2024-05-01 12:' + String(n % 60).padStart(2, '0') + ':' +
                     String((n * 7) % 60).padStart(2, '0') + '.' + String(n % 1000).padStart(3, '0') +
                     ' INFO worker-' + (n % 8) + ' request ' + n + ' done in ' + (n * 13) % 997 +
                     ' ms\n';
        lines.push(line);
        length += line.length;
      }
      return fill(lines.join(''));
    };
    return true;)";

// Times keystrokes until the engine has drawn their result. A keystroke is
// an "input" event dispatched from a task of its own, as the engine
// dispatches a key press. What follows it before the user sees the result is
// script, style and layout, the resize observers (the page lengthens the
// text of a cut block in one, and a change there lays the page out again)
// and the painting of the frame. Resize observers and painting run only in
// the engine's next rendering update, so no synchronous read can end the
// measurement. A requestAnimationFrame callback asked for before the event
// runs at the start of that update; one asked for from it runs at the start
// of the update after, which the engine begins only once the frame before
// it, the one that shows the result, has been painted: a change that is
// cheap to lay out but slow to paint (hundreds of blurred shadows) moves
// this second callback back by its painting time. "drawn" is the time from
// the event to that second callback (a double requestAnimationFrame). Like a
// user's keystroke, it includes the wait for the frame clock before each of
// the two updates: up to a frame (16.7 ms at 60 Hz) each, next to nothing
// for the first after a long task.
//
// The cases (lists of clips) take turns, a keystroke each in every round,
// so that a spell of slowness of the machine, which comes and goes over tens
// of seconds on a shared one, falls on every case alike. Before each
// keystroke the list is emptied and laid out, so that no case pays for
// taking down the entries of the one before it; so no keystroke includes
// taking down the entries it replaces, in any case. A first round warms up.
// Rounds go on until `minRounds` are done and `budget` ms have passed, or
// `maxRounds` are done. Stores {rounds, cases: [{script, layout, drawn,
// ratio, each, first}]} (median and mean of each figure; ms, and for
// "ratio" the case's "drawn" over the first case's in the same round; "each"
// the case's "drawn" round by round, "first" that of its warm-up keystroke)
// in window.__keystrokeTimes once done; returns at once.
const char* const DRAWN = R"(
    window.__keystrokeRounds = (lists, query, minRounds, maxRounds, budget) => {
      window.__keystrokeTimes = null;
      const search = document.getElementById('search'), list = document.getElementById('list');
      const times = lists.map(() => ({script: [], layout: [], drawn: [], first: null}));
      const channel = new MessageChannel(), tasks = [];
      channel.port1.onmessage = () => tasks.shift()();
      const post = task => { tasks.push(task); channel.port2.postMessage(null); };
      const summary = a => ({median: __median(a), mean: __mean(a)});
      let round = -1, c = 0, start;
      const keystroke = () => {
        if (c === lists.length) {
          c = 0;
          if (++round === 0) {
            start = performance.now();
          }
          if (round === maxRounds || (round >= minRounds && performance.now() - start >= budget)) {
            window.__keystrokeTimes = {rounds: round, cases: times.map(t => ({
                script: summary(t.script), layout: summary(t.layout), drawn: summary(t.drawn),
                ratio: summary(t.drawn.map((d, r) => d / times[0].drawn[r])),
                each: t.drawn, first: t.first}))};
            return;
          }
        }
        items = lists[c];
        search.value = '';
        list.replaceChildren();
        document.body.offsetHeight;  // start from a clean layout
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const drawn = performance.now();
          if (round >= 0) {
            times[c].script.push(t1 - t0);
            times[c].layout.push(t2 - t0);
            times[c].drawn.push(drawn - t0);
          } else {
            times[c].first = {script: t1 - t0, layout: t2 - t0, drawn: drawn - t0};
          }
          ++c;
          post(keystroke);
        }));
        const t0 = performance.now();
        search.value = query;
        search.dispatchEvent(new InputEvent('input', {bubbles: true}));
        const t1 = performance.now();
        list.getBoundingClientRect();
        document.body.offsetHeight;
        const t2 = performance.now();
      };
      post(keystroke);
      return true;
    };
    return true;)";

struct Page {
    std::string label;
    std::filesystem::path dir;
};

// "[LABEL=]DIR" -> the page; the label is the directory when none is given.
Page page_argument(const std::string& argument) {
    const auto at = argument.find('=');
    if (at == std::string::npos) {
        return {argument, argument};
    }
    return {argument.substr(0, at), argument.substr(at + 1)};
}

// The keystroke cases that are compared across pages: the large clip (none,
// or its size in code units, 1 MB being a million, and kind) beside 500
// clips of 1 KiB, the most that a keystroke with it may take, as a multiple
// of one without it (0: no bound), and, for a text in brackets, the case of
// the same text without them (0: none).
constexpr long long MB = 1000 * 1000;
struct Large {
    long long size;
    const char* kind;  // for window.__large
    const char* what;
    double bound;
    int unbracketed = 0;
};
constexpr Large LARGE[] = {
    {0, "", "500 clips of 1 KiB", 0},
    {10 * MB, "words", "+ 10 MB of prose on one line", 1.3},
    {10 * MB, "lines", "+ 10 MB of log lines", 2.5},
    {10 * MB, "word", "+ 10 MB of one unbroken word", 2.5},
    {10 * MB, "blanks", "+ 10 MB of blanks, then a word", 2.5},
    {10 * MB, "numbers", "+ 10 MB: a Hebrew label, then numbers", 2.5},
    {10 * MB, "bracket", "+ 10 MB of Hebrew, a bracket closed at its end", 2.5},
    {10 * MB, "marks", "+ 10 MB: a letter with combining marks", 2.5},
    {100 * MB, "words", "+ 100 MB of prose on one line", 2.5},
    {100 * MB, "lines", "+ 100 MB of log lines", 0},
    // A right-to-left line whose brackets, opened before the page's cut,
    // close only at the end; beside the same line without them.
    {10 * MB, "emoji-bracket", "+ 10 MB: a Hebrew word, emoji in a bracket", 0, 11},
    {10 * MB, "emoji", "+ 10 MB: a Hebrew word, emoji, no bracket", 0},
    {100 * MB, "bracket", "+ 100 MB of Hebrew, a bracket closed at its end", 0, 13},
    {100 * MB, "hebrew", "+ 100 MB of Hebrew, no bracket", 0},
    // One unbroken word whose direction changes at every character: the
    // engine's time to lay it out grows faster than its length. The first
    // two are "a\u05d0" repeated 2,000 and 6,000 times, then " clip".
    {4005, "mixed", "+ 4,000 units: \"a\" and a Hebrew letter in turn", 0},
    {12005, "mixed", "+ 12,000 units: \"a\" and a Hebrew letter in turn", 0},
    {10 * MB, "mixed", "+ 10 MB: \"a\" and a Hebrew letter in turn", 0},
    {12000, "joined", "+ 12,000 units: Hebrew words joined by _ and numbers", 0},
};
// The widths of the window at which keystrokes are timed.
const int WIDTHS[] = {440, 1280};
// What the user types: the first word of every small clip, and the last of
// every large one.
const char* const QUERY = "clip";
// How long one keystroke may take before the case is given up; the engine
// is then stopped and the page loaded afresh for the other cases.
constexpr auto GIVE_UP = std::chrono::minutes(3);
// A case whose first keystroke takes longer than this (ms) is timed by that
// one keystroke and left out of the rounds: a page that lays out all of an
// unbroken word of changing direction takes some 25 s a keystroke beside
// "a\u05d0" repeated 6,000 times, and rounds of such keystrokes would make
// a run of the benchmark last an hour. The warm-up that a keystroke of
// milliseconds needs is nothing beside one of seconds.
constexpr double SLOW_MS = 2000;

// Each case in brackets is compared with a case of the same size without.
constexpr bool pairs_match() {
    for (const Large& large : LARGE) {
        if (large.unbracketed != 0 && LARGE[large.unbracketed].size != large.size) {
            return false;
        }
    }
    return true;
}
static_assert(pairs_match());

void print_row(const std::string& what, const json& r) {
    std::printf("%-66s script %9.1f   + layout %9.1f", what.c_str(),
                r["script"]["median"].get<double>(), r["layout"]["median"].get<double>());
    if (r.contains("drawn")) {
        std::printf("   drawn %9.1f", r["drawn"]["median"].get<double>());
    }
    std::printf(" ms   [median of %d]\n", r["runs"].get<int>());
}

// Loads the page afresh with an empty history and the measuring scripts.
void load_page(verrantel::testing::PageHarness& harness) {
    harness.load();
    harness.js("__harness.resolve(__harness.pending('get_history')[0], []);");
    harness.js(MEASURE);
    harness.js(DRAWN);
}

// Makes window.__lists: for each case of LARGE, the 500 clips of 1 KiB with
// the large clip newest (at the top of the list, in view). The large texts
// are made flat strings up front, as the host's texts come: one built by
// repeat() and slice() is a rope, which the engine would join in the first
// keystroke that reads all of it.
void make_lists(verrantel::testing::PageHarness& harness) {
    std::string lists = "window.__lists = [__clips(500)";
    for (const Large& large : LARGE) {
        if (large.size > 0) {
            lists += ", [{id: 501, content: JSON.parse(JSON.stringify(__large(" +
                     std::to_string(large.size) + ", '" + large.kind +
                     "'))), category: 'text', cleaned: null, timestamp: 1700000501},"
                     " ...__clips(500)]";
        }
    }
    harness.js(lists + "]; return true;", std::chrono::minutes(5));
}

// Runs keystroke rounds over the cases `cases` (indices into LARGE, the
// first one 0) and returns window.__keystrokeTimes, or null when the page
// has not drawn them within `limit` (then it is stopped). A poll waits
// behind the page's work.
json keystroke_rounds(verrantel::testing::PageHarness& harness, const std::vector<int>& cases,
                      int min_rounds, int max_rounds, int budget_ms,
                      std::chrono::milliseconds limit) {
    std::string lists = "[";
    for (const int c : cases) {
        lists += (lists.size() > 1 ? ", __lists[" : "__lists[") + std::to_string(c) + "]";
    }
    harness.js("return __keystrokeRounds(" + lists + "], " + json(QUERY).dump() + ", " +
               std::to_string(min_rounds) + ", " + std::to_string(max_rounds) + ", " +
               std::to_string(budget_ms) + ");");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        auto times = harness.evaluate("return window.__keystrokeTimes", left);
        if (!times) {
            break;
        }
        if (!times->is_null()) {
            return *times;
        }
        harness.wait_until([] { return false; }, std::chrono::milliseconds(200));
    }
    harness.stop_page();
    return nullptr;
}

// The keystroke figures of one page at one width, case by case in the order
// of LARGE; null for a case given up.
std::vector<json> measure_keystrokes(verrantel::testing::PageHarness& harness, const Page& page,
                                     int width) {
    const auto fresh_page = [&] {
        load_page(harness);
        harness.resize(width);
        make_lists(harness);
    };
    fresh_page();
    // Each case alone first, beside the case without a large clip, with a
    // limit: a page that lays out all of a text may take far longer than a
    // user would wait, and is stopped then. A slow case keeps this figure
    // (see SLOW_MS).
    std::vector<int> kept = {0};
    std::vector<json> figures(std::size(LARGE));
    for (int c = 1; c < static_cast<int>(std::size(LARGE)); ++c) {
        const json alone = keystroke_rounds(harness, {0, c}, 0, 0, 0, GIVE_UP);
        if (alone.is_null()) {
            std::printf("[%s] at %dpx: %s: given up, not drawn within %lld s\n", page.label.c_str(),
                        width, LARGE[c].what,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::seconds>(GIVE_UP).count()));
            fresh_page();
            continue;
        }
        const json first = alone["cases"][1]["first"];
        if (first["drawn"].get<double>() <= SLOW_MS) {
            kept.push_back(c);
            continue;
        }
        json one;
        for (const char* figure : {"script", "layout", "drawn"}) {
            one[figure] = {{"median", first[figure]}, {"mean", first[figure]}};
        }
        one["each"] = json::array({first["drawn"]});
        one["runs"] = 1;
        one["slow"] = true;
        figures[c] = one;
    }
    // Then the cases kept take turns.
    const json times = keystroke_rounds(harness, kept, 3, 20, 60000, std::chrono::hours(2));
    if (times.is_null()) {
        verrantel::fatal("the keystrokes were not drawn within two hours");
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        json one = times["cases"][k];
        one["runs"] = times["rounds"];
        figures[kept[k]] = one;
    }
    // A slow case's ratio: its one keystroke over the median of those
    // without a large clip.
    const double usual = figures[0]["drawn"]["median"].get<double>();
    for (json& one : figures) {
        if (!one.is_null() && one.contains("slow")) {
            const double ratio = one["drawn"]["median"].get<double>() / usual;
            one["ratio"] = {{"median", ratio}, {"mean", ratio}};
        }
    }
    for (std::size_t c = 0; c < figures.size(); ++c) {
        if (!figures[c].is_null()) {
            print_row("[" + page.label + "] at " + std::to_string(width) +
                          "px, keystroke until drawn, " + LARGE[c].what,
                      figures[c]);
        }
    }
    harness.js("window.__lists = null; items = [];");
    return figures;
}

// A case in brackets over the same text without: the median of the ratios
// of the two keystrokes in the same round where both took turns in the
// rounds, else the ratio of their medians; -1 where either was given up.
double bracket_ratio(const json& bracketed, const json& unbracketed) {
    if (bracketed.is_null() || unbracketed.is_null()) {
        return -1;
    }
    const auto& a = bracketed["each"];
    const auto& b = unbracketed["each"];
    if (bracketed.contains("slow") || unbracketed.contains("slow") || a.size() != b.size()) {
        return bracketed["drawn"]["median"].get<double>() /
               unbracketed["drawn"]["median"].get<double>();
    }
    std::vector<double> ratios;
    for (std::size_t r = 0; r < a.size(); ++r) {
        ratios.push_back(a[r].get<double>() / b[r].get<double>());
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// The figures of one page: per width, the keystroke figures of the LARGE
// cases.
using PageFigures = std::vector<std::vector<json>>;

// Measures one page.
PageFigures measure_page(const Page& page) {
    verrantel::testing::PageHarness harness(page.dir, VERRANTEL_FAKE_BRIDGE_JS);
    load_page(harness);
    // Drawing 5,000 clips many times over takes a while on a slow machine.
    const auto measure = [&](const std::string& body) {
        return harness.js(body, std::chrono::minutes(10));
    };
    const auto report = [&](const std::string& what, const json& r) {
        print_row("[" + page.label + "] " + what, r);
    };

    for (const int n : {500, 5000}) {
        const std::string runs = n > 1000 ? "10" : "40";
        report("render, " + std::to_string(n) + " clips of 1 KiB",
               measure("items = __clips(" + std::to_string(n) +
                       "); document.getElementById('search').value = '';"
                       "return __measure(" +
                       runs + ", () => {}, () => render());"));
    }

    // For comparison: clips of a typical size, a few words each.
    report("render, 500 clips of 40 B",
           measure("items = __clips(500, 40); return __measure(40, () => {}, () => render());"));

    // One keystroke: a new value in the search field and its "input"
    // event, which is all that typing one character does to the page.
    const auto keystroke = [&](const std::string& what, const std::string& before,
                               const std::string& after) {
        report(what, measure("items = __clips(500); const s = document.getElementById('search');"
                             "return __measure(40, () => { s.value = '" +
                             before + "'; render(); }, () => { s.value = '" + after +
                             "'; s.dispatchEvent(new InputEvent('input', {bubbles: true})); });"));
    };
    keystroke("search keystroke, 500 clips, all stay visible", "", "e");
    keystroke("search keystroke, 500 clips, narrowed to 1", "clip 42", "clip 42:");
    keystroke("search keystroke, 500 clips, none match", "zz", "zzz");

    // The keystroke until drawn, beside each large clip, at each width.
    PageFigures figures;
    for (const int width : WIDTHS) {
        figures.push_back(measure_keystrokes(harness, page, width));
    }
    return figures;
}

// The keystroke figures of every page side by side, and each page's ratio
// of a keystroke with a large clip to one without.
void print_summary(const std::vector<Page>& pages, const std::vector<PageFigures>& figures) {
    const auto header = [&](const std::string& what) {
        std::printf("%-64s", what.c_str());
        for (const Page& page : pages) {
            std::printf(" %14s", page.label.c_str());
        }
        std::printf("\n");
    };
    const auto cell = [](const json& one, const char* figure, const char* format) {
        if (one.is_null()) {
            std::printf(" %14s", "given up");
        } else {
            std::printf(format, one[figure]["median"].get<double>());
        }
    };
    for (std::size_t w = 0; w < std::size(WIDTHS); ++w) {
        const std::string at = " at " + std::to_string(WIDTHS[w]) + "px";
        std::printf("\n");
        for (const char* figure : {"drawn", "layout", "script"}) {
            header(std::string("search keystroke") + at + ", " + (figure[0] == 'l' ? "+ " : "") +
                   figure + " (median, ms)");
            for (std::size_t c = 0; c < std::size(LARGE); ++c) {
                std::printf("  %-62s", LARGE[c].what);
                for (const auto& page : figures) {
                    cell(page[w][c], figure, " %14.1f");
                }
                std::printf("\n");
            }
        }
        // A spell of slowness of the machine lengthens every keystroke in it
        // by as much as half, for tens of seconds: the two keystrokes of a
        // ratio are taken from the same round, seconds apart, and the median
        // of those ratios is shown.
        header("drawn" + at + ", with the large clip / without, same round");
        for (std::size_t c = 1; c < std::size(LARGE); ++c) {
            char bound[32] = "";
            if (LARGE[c].bound > 0) {
                std::snprintf(bound, sizeof bound, " (target <= %.1f)", LARGE[c].bound);
            }
            std::printf("  %-62s", (std::string(LARGE[c].what + 2) + bound).c_str());
            for (const auto& page : figures) {
                cell(page[w][c], "ratio", " %14.2f");
            }
            std::printf("\n");
        }
        header("drawn" + at + ", in brackets / the same without");
        for (std::size_t c = 1; c < std::size(LARGE); ++c) {
            if (LARGE[c].unbracketed == 0) {
                continue;
            }
            std::printf("  %-62s", LARGE[c].what + 2);
            for (const auto& page : figures) {
                const double ratio = bracket_ratio(page[w][c], page[w][LARGE[c].unbracketed]);
                if (ratio < 0) {
                    std::printf(" %14s", "given up");
                } else {
                    std::printf(" %14.2f", ratio);
                }
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<Page> pages;
    for (int i = 1; i < argc; ++i) {
        pages.push_back(page_argument(argv[i]));
    }
    if (pages.empty()) {
        pages.push_back({"src", VERRANTEL_PAGE_DIR});
    }
    int status = 1;
    verrantel::thread_top([&] {
        std::vector<PageFigures> figures;
        for (const Page& page : pages) {
            figures.push_back(measure_page(page));
        }
        print_summary(pages, figures);
        status = 0;
    });
    std::fflush(stdout);
    return status;
}
