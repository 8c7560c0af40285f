// Times the page's drawing in the real engine (WebKitGTK under the X display
// given by DISPLAY): `render` with 500 and with 5,000 clips of 1 KiB, and one
// search keystroke at 500 clips, alone and beside one clip of 10 MB or
// 100 MB. Each figure is measured inside the page with performance.now();
// "script" is the call alone, "+ layout" adds the style and layout work that
// the engine does before it can paint the result (forced by reading a layout
// property), and "drawn" (keystrokes only) runs on until the engine has drawn
// the result (see DRAWN). The page's clock, performance.now(), counts in
// whole milliseconds here, so the small figures are coarse.
//
// Usage: page_render [[LABEL=]PAGE-DIR ...]
// Measures the page of each directory in turn (the repository's src/ when
// none is given), one engine at a time, and ends with the keystroke figures
// of every page side by side. Run by bench/page_bench.sh inside a private
// Xvfb; prints the figures.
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
    // A large text of `size` bytes, as a user copies one: prose-like words on
    // one line with no line break (the block of such a text breaks its lines
    // itself), or the lines of a log file.
    window.__large = (size, kind) => {
      if (kind === 'words') {
        return ('a large copy ' + 'of some words '.repeat(Math.ceil(size / 14))).slice(0, size - 1)
               + '.';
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
      return lines.join('').slice(0, size);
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
// ratio}]} (median and mean of each; ms, and for "ratio" the case's "drawn"
// over the first case's in the same round) in window.__keystrokeTimes once
// done; returns at once.
const char* const DRAWN = R"(
    window.__keystrokeRounds = (lists, minRounds, maxRounds, budget) => {
      window.__keystrokeTimes = null;
      const search = document.getElementById('search'), list = document.getElementById('list');
      const times = lists.map(() => ({script: [], layout: [], drawn: []}));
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
                ratio: summary(t.drawn.map((d, r) => d / times[0].drawn[r]))}))};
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
          }
          ++c;
          post(keystroke);
        }));
        const t0 = performance.now();
        search.value = 'e';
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
// or its size in MB and kind) beside 500 clips of 1 KiB, and the most that a
// keystroke with it may take, as a multiple of one without it (0: no bound).
struct Large {
    int megabytes;
    const char* kind;  // "words" or "lines", for window.__large
    const char* what;
    double bound;
};
const Large LARGE[] = {
    {0, "", "500 clips of 1 KiB", 0},
    {10, "words", "+ 10 MB of words on one line", 1.3},
    {100, "words", "+ 100 MB of words on one line", 2.5},
    {10, "lines", "+ 10 MB of log lines", 0},
    {100, "lines", "+ 100 MB of log lines", 0},
};

void print_row(const std::string& what, const json& r) {
    std::printf("%-58s script %9.1f   + layout %9.1f", what.c_str(),
                r["script"]["median"].get<double>(), r["layout"]["median"].get<double>());
    if (r.contains("drawn")) {
        std::printf("   drawn %9.1f", r["drawn"]["median"].get<double>());
    }
    std::printf(" ms   [median of %d]\n", r["runs"].get<int>());
}

// Measures one page; returns the keystroke figures of the LARGE cases, in
// their order.
std::vector<json> measure_page(const Page& page) {
    verrantel::testing::PageHarness harness(page.dir, VERRANTEL_FAKE_BRIDGE_JS);
    harness.load();
    harness.js("__harness.resolve(__harness.pending('get_history')[0], []);");
    harness.js(MEASURE);
    harness.js(DRAWN);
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

    // The keystroke until drawn, with the large clip newest (at the top of
    // the list, in view) when there is one; "e" is in every clip. The large
    // texts are made flat strings up front, as the host's texts come: one
    // built by repeat() and slice() is a rope, which the engine would join
    // in the first keystroke that reads all of it. A keystroke with the
    // 100 MB clip takes minutes on a page that lays out all of its text: as
    // few as three rounds there.
    std::string lists = "window.__lists = [__clips(500)";
    for (const Large& large : LARGE) {
        if (large.megabytes > 0) {
            lists += ", [{id: 501, content: JSON.parse(JSON.stringify(__large(" +
                     std::to_string(large.megabytes * 1000 * 1000) + ", '" + large.kind +
                     "'))), category: 'text', cleaned: null, timestamp: 1700000501},"
                     " ...__clips(500)]";
        }
    }
    harness.js(lists + "]; return __keystrokeRounds(__lists, 3, 20, 60000);",
               std::chrono::minutes(5));
    // Polls for the figures; a poll waits behind the page's work, which
    // takes minutes at a time on the page that lays out all of a text.
    json times;
    auto last_poll = std::chrono::steady_clock::now();
    const bool done = harness.wait_until(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_poll < std::chrono::milliseconds(500)) {
                return false;
            }
            last_poll = now;
            times = harness.js("return window.__keystrokeTimes", std::chrono::minutes(30));
            return !times.is_null();
        },
        std::chrono::hours(2));
    if (!done) {
        verrantel::fatal("the keystrokes were not drawn within two hours");
    }
    harness.js("window.__lists = null; items = [];");
    std::vector<json> keystrokes;
    for (std::size_t c = 0; c < std::size(LARGE); ++c) {
        json figures = times["cases"][c];
        figures["runs"] = times["rounds"];
        report("search keystroke until drawn, " + std::string(LARGE[c].what), figures);
        keystrokes.push_back(figures);
    }
    return keystrokes;
}

// The keystroke figures of every page side by side, and each page's ratio
// of a keystroke with a large clip to one without.
void print_summary(const std::vector<Page>& pages, const std::vector<std::vector<json>>& figures) {
    const auto header = [&](const char* what) {
        std::printf("%-58s", what);
        for (const Page& page : pages) {
            std::printf(" %14s", page.label.c_str());
        }
        std::printf("\n");
    };
    std::printf("\n");
    for (const char* figure : {"drawn", "layout", "script"}) {
        header((std::string("search keystroke, ") + (figure[0] == 'l' ? "+ " : "") + figure +
                " (median, ms)")
                   .c_str());
        for (std::size_t c = 0; c < std::size(LARGE); ++c) {
            std::printf("  %-56s", LARGE[c].what);
            for (const auto& page : figures) {
                std::printf(" %14.1f", page[c][figure]["median"].get<double>());
            }
            std::printf("\n");
        }
    }
    // A spell of slowness of the machine lengthens every keystroke in it by
    // as much as half, for tens of seconds: the two keystrokes of a ratio
    // are taken from the same round, seconds apart, and the median of those
    // ratios is shown.
    header("drawn, with the large clip / without, same round");
    for (std::size_t c = 1; c < std::size(LARGE); ++c) {
        char bound[32] = "";
        if (LARGE[c].bound > 0) {
            std::snprintf(bound, sizeof bound, " (target <= %.1f)", LARGE[c].bound);
        }
        std::printf("  %-56s", (std::string(LARGE[c].what + 2) + bound).c_str());
        for (const auto& page : figures) {
            std::printf(" %14.2f", page[c]["ratio"]["median"].get<double>());
        }
        std::printf("\n");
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
        std::vector<std::vector<json>> figures;
        for (const Page& page : pages) {
            figures.push_back(measure_page(page));
        }
        print_summary(pages, figures);
        status = 0;
    });
    std::fflush(stdout);
    return status;
}
