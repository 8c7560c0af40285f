// The end-to-end probe: added to the page of verrantel_e2e after the two
// bridge scripts, so it runs at document start of every load, before the
// page's own script. It lets the test harness drive the real page:
//
// - It records every "clipboard-new" event with its arrival time, and the
//   start-up times of the load (the first "get_history" answer, the first
//   time the list shows entries), in window.__E2E__.
// - Once the page has loaded, it says hello to the harness and then asks it
//   for JavaScript snippets by long polling (POST /next), runs each one as the
//   body of an async function and posts the result back with its next poll.
//
// The harness's address is filled in by verrantel_e2e in place of the marker
// below (as a JSON string).
(function () {
    "use strict";

    const HARNESS = __E2E_HARNESS_URL__;
    const bridge = window.__VERRANTEL__;
    // Milliseconds since the Unix epoch, with a fraction.
    const now = () => performance.timeOrigin + performance.now();

    const probe = {
        loadId: Math.random().toString(36).slice(2) + "-" + Date.now(),
        startedAt: now(),
        events: [],
        firstHistoryAnswer: null,
        firstHistoryLength: null,
        listFirstFilled: null,
    };
    Object.defineProperty(window, "__E2E__", { value: probe });

    bridge.event.listen("clipboard-new", (event) => {
        probe.events.push({ at: now(), payload: event.payload });
    });

    // The earliest "get_history" a page can make: sent before the page's own
    // script runs, answered once the start-up hook has returned.
    bridge.core.invoke("get_history").then((clips) => {
        probe.firstHistoryAnswer = now();
        probe.firstHistoryLength = clips.length;
    }, () => {});

    const observer = new MutationObserver(() => {
        const list = document.getElementById("list");
        if (list && list.childElementCount > 0) {
            probe.listFirstFilled = now();
            observer.disconnect();
        }
    });
    observer.observe(document, { childList: true, subtree: true });

    const AsyncFunction = (async () => {}).constructor;

    function describe(error) {
        if (error instanceof Error) {
            return { name: error.name, message: error.message };
        }
        return error === undefined ? null : error;
    }

    async function post(path, body) {
        const response = await fetch(HARNESS + path, {
            method: "POST",
            body: JSON.stringify(body),
        });
        return response.json();
    }

    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    async function serve() {
        for (;;) {
            try {
                await post("/hello", { loadId: probe.loadId, href: location.href });
                break;
            } catch (error) {
                await pause(100);
            }
        }
        let result = null;
        for (;;) {
            let job;
            try {
                job = await post("/next", { loadId: probe.loadId, result });
            } catch (error) {
                await pause(100);
                continue;  // the result goes again with the next poll
            }
            result = null;
            if (!job || !job.id) {
                continue;  // the poll timed out with nothing to do
            }
            try {
                const value = await new AsyncFunction(job.code)();
                result = { id: job.id, ok: true, value: value === undefined ? null : value };
            } catch (error) {
                result = { id: job.id, ok: false, error: describe(error) };
            }
        }
    }

    if (document.readyState === "complete") {
        serve();
    } else {
        window.addEventListener("load", () => serve());
    }
})();
