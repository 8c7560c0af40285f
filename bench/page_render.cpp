// Times the page's drawing in the real engine (WebKitGTK under the X display
// given by DISPLAY): `render` with 500 and with 5,000 clips of 1 KiB, and one
// search keystroke at 500 clips. Each figure is measured inside the page with
// performance.now(); "script" is the call alone, "+ layout" adds the style
// and layout work that the engine does before it can paint the result
// (forced by reading a layout property). Painting is not included. The
// page's clock, performance.now(), counts in whole milliseconds here, so the
// small figures are coarse.
//
// Run by bench/page_bench.sh inside a private Xvfb; prints the figures.
#include <cstdio>
#include <iostream>
#include <string>

#include "page_harness.h"
#include "verrantel/support/fatal.h"

namespace {

// Measures `runs` calls of `step` after two warm-up calls; returns the median
// and mean of the script time and of the time with layout, in ms.
const char* const MEASURE = R"(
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
      const median = a => { const s = [...a].sort((x, y) => x - y); return s[s.length >> 1]; };
      const mean = a => a.reduce((x, y) => x + y, 0) / a.length;
      return {runs, script: {median: median(script), mean: mean(script)},
              layout: {median: median(layout), mean: mean(layout)}};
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
    return true;)";

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int status = 1;
    verrantel::thread_top([&] {
        verrantel::testing::PageHarness page(VERRANTEL_PAGE_DIR, VERRANTEL_FAKE_BRIDGE_JS);
        page.load();
        page.js("__harness.resolve(__harness.pending('get_history')[0], []);");
        page.js(MEASURE);
        // Drawing 5,000 clips many times over takes a while on a slow machine.
        const auto measure = [&](const std::string& body) {
            return page.js(body, std::chrono::minutes(10));
        };

        const auto report = [](const std::string& what, const nlohmann::json& r) {
            std::printf(
                "%-52s script %8.3f ms (mean %8.3f)   + layout %8.3f ms (mean %8.3f)"
                "   [median of %d]\n",
                what.c_str(), r["script"]["median"].get<double>(),
                r["script"]["mean"].get<double>(), r["layout"]["median"].get<double>(),
                r["layout"]["mean"].get<double>(), r["runs"].get<int>());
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
        report(
            "render, 500 clips of 40 B",
            measure("items = __clips(500, 40); return __measure(40, () => {}, () => render());"));

        // One keystroke: a new value in the search field and its "input"
        // event, which is all that typing one character does to the page.
        const auto keystroke = [&](const std::string& what, const std::string& before,
                                   const std::string& after) {
            report(what,
                   measure("items = __clips(500); const s = document.getElementById('search');"
                           "return __measure(40, () => { s.value = '" +
                           before + "'; render(); }, () => { s.value = '" + after +
                           "'; s.dispatchEvent(new InputEvent('input', {bubbles: true})); });"));
        };
        keystroke("search keystroke, 500 clips, all stay visible", "", "e");
        keystroke("search keystroke, 500 clips, narrowed to 1", "clip 42", "clip 42:");
        keystroke("search keystroke, 500 clips, none match", "zz", "zzz");
        status = 0;
    });
    std::fflush(stdout);
    return status;
}
