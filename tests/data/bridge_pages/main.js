// Drives the bridge from the page and reports every outcome to the host with
// the application command "report".
"use strict";
const bridge = window.__VERRANTEL__;
const invoke = bridge.core.invoke;
const listen = bridge.event.listen;

// Calls made at once, while the page is still loading.
const early = [];
for (let i = 0; i < 25; i++) {
    early.push(invoke("echo", { i }));
}

async function settle(promise) {
    try {
        return { ok: true, value: await promise };
    } catch (error) {
        return { ok: false, error: error instanceof Error ? "Error: " + error.message : error };
    }
}

const received = [];
async function onEvent(event) {
    received.push(event);
    if (received.length === 1) {
        // Every delivery of one emit runs in the same task; after a round
        // trip the count is final.
        await invoke("echo", {});
        const next = await invoke("report_event", { event: received[0], count: received.length });
        if (next === "reload") {
            location.reload();
        }
    }
}

(async () => {
    const r = {};
    r.early = await Promise.all(early.map(settle));
    r.echo = await settle(invoke("echo", { text: "h\u00e9llo \u2713 \"q\" \u2028", list: [1, null, true] }));
    r.noArgs = await settle(invoke("echo"));
    r.failString = await settle(invoke("fail_string"));
    r.failObject = await settle(invoke("fail_object"));
    r.unknown = await settle(invoke("no_such_command"));
    r.textMissing = await settle(invoke("needs_text", {}));
    r.textNumber = await settle(invoke("needs_text", { text: 5 }));
    r.textOk = await settle(invoke("needs_text", { text: "fine" }));
    r.arrayArgs = await settle(invoke("echo", [1, 2]));
    r.version = await settle(invoke("plugin:app|version"));
    r.platformVersion = await settle(invoke("plugin:app|platform_version"));
    r.title = await settle(invoke("plugin:window|title"));
    r.innerSize = await settle(invoke("plugin:window|inner_size"));
    r.close = await settle(invoke("plugin:window|close"));
    r.caseChanged = await settle(invoke("plugin:Event|listen", { event: "x", handler: 1 }));
    r.menuNew = await settle(invoke("plugin:menu|new"));
    r.shortcut = await settle(bridge.globalShortcut.register("CommandOrControl+Shift+V", () => {}));
    r.listen = await settle(listen("test-event", onEvent));
    r.badName = await settle(listen("bad name!", () => {}));
    r.loads = Number(sessionStorage.getItem("loads") || 0) + 1;
    sessionStorage.setItem("loads", String(r.loads));
    await invoke("report", r);
})();
