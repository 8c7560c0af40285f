// The host's side of the page, faked for the page tests. Injected before the
// page's own script, it provides:
//   window.__VERRANTEL__  the bridge: core.invoke records each call and keeps
//                         its promise open until the test settles it;
//                         event.listen records the handler.
//   setTimeout, clearTimeout
//                         timers on a virtual clock that moves only when the
//                         test advances it, so that no test depends on how
//                         fast the machine is.
//   window.__harness      what the test drives all this with.
(() => {
  "use strict";

  const log = []; // "invoke:<name>" and "listen:<event>", in call order
  const calls = []; // {seq, name, args, state: "pending" | "resolved" | "rejected"}
  const settlers = new Map(); // seq -> {resolve, reject} of a pending call
  const listeners = []; // {id, event, handler}
  let nextListenerId = 1;

  window.__VERRANTEL__ = {
    core: {
      invoke(name, args = {}) {
        log.push("invoke:" + name);
        return new Promise((resolve, reject) => {
          const seq = calls.length;
          calls.push({ seq, name, args: structuredClone(args), state: "pending" });
          settlers.set(seq, { resolve, reject });
        });
      },
    },
    event: {
      listen(event, handler) {
        log.push("listen:" + event);
        const id = nextListenerId++;
        listeners.push({ id, event, handler });
        return Promise.resolve(() => {
          const at = listeners.findIndex((l) => l.id === id);
          if (at >= 0) listeners.splice(at, 1);
        });
      },
    },
  };

  let now = 0;
  let timers = []; // {id, due, fn, args}
  let nextTimerId = 1;
  window.setTimeout = (fn, delay = 0, ...args) => {
    const id = nextTimerId++;
    timers.push({ id, due: now + Math.max(0, Number(delay) || 0), fn, args });
    return id;
  };
  window.clearTimeout = (id) => {
    timers = timers.filter((t) => t.id !== id);
  };

  function settle(seq, how, value) {
    const settler = settlers.get(seq);
    if (!settler) throw new Error("call " + seq + " is not pending");
    settlers.delete(seq);
    calls[seq].state = how;
    if (how === "resolved") settler.resolve(value);
    else settler.reject(value);
  }

  window.__harness = {
    log: () => log.slice(),
    calls: () => calls.map((c) => ({ ...c })),
    // The sequence numbers of the pending calls of one command.
    pending: (name) => calls.filter((c) => c.state === "pending" && c.name === name).map((c) => c.seq),
    resolve: (seq, value) => settle(seq, "resolved", value),
    reject: (seq, error) => settle(seq, "rejected", error),
    // Delivers an event to every handler registered for it; returns how many.
    emit(event, payload) {
      const targets = listeners.filter((l) => l.event === event);
      for (const l of targets) l.handler({ event, id: l.id, payload });
      return targets.length;
    },
    now: () => now,
    pendingTimers: () => timers.length,
    // Moves the clock on by ms, running every timer that falls due on the
    // way, in the order of their due times (then of their creation).
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.due <= end);
        if (due.length === 0) break;
        const next = due.reduce((a, b) => (b.due < a.due || (b.due === a.due && b.id < a.id) ? b : a));
        timers = timers.filter((t) => t !== next);
        now = next.due;
        next.fn(...next.args);
      }
      now = end;
    },
  };
})();
