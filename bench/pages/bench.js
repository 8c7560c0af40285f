// Measures the bridge from the page: invoke round trips to a trivial command,
// then acknowledges each event the host sends, so that the host can time it.
"use strict";
const firstScriptAt = Date.now();
const { invoke } = window.__VERRANTEL__.core;
const { listen } = window.__VERRANTEL__.event;

(async () => {
    await invoke("first_script", { at: firstScriptAt });
    for (let i = 0; i < 300; i++) {
        await invoke("noop");
    }
    // The page's clock is coarse (1 ms), so each sample is the mean of a
    // batch of sequential calls.
    const batches = 60;
    const perBatch = 100;
    const times = [];
    for (let b = 0; b < batches; b++) {
        const start = performance.now();
        for (let i = 0; i < perBatch; i++) {
            await invoke("noop");
        }
        times.push((performance.now() - start) / perBatch);
    }
    times.sort((a, b) => a - b);
    const n = batches * perBatch;
    await listen("bench", (event) => {
        invoke("ack", { seq: event.payload.seq });
    });
    await invoke("invoke_stats", {
        n,
        median: times[batches >> 1],
        p10: times[Math.floor(batches * 0.1)],
        p90: times[Math.floor(batches * 0.9)],
    });
})();
