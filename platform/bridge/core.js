// The page side of the Verrantel bridge. Run at document start in every
// top-level document, before the page's own scripts; defines the global
// bridge object window.__VERRANTEL__ with core.invoke and event.listen.
//
// Transport: the WebKit script message handler "verrantel" (with reply). A
// call is sent as the JSON text {"cmd": name, "args": {...}}; the host answers
// with the JSON text [true, result] or [false, error value]. Events arrive
// through window.__VERRANTEL_IPC__.deliver, which the host calls by running a
// short script in the page.
(function () {
    "use strict";

    const HANDLER = "verrantel";
    const RETRY_MS = 50;

    // Captured before the page's own scripts run, so that they cannot swap it.
    let post = null;
    function findTransport() {
        const handlers = window.webkit && window.webkit.messageHandlers;
        const handler = handlers && handlers[HANDLER];
        if (handler && typeof handler.postMessage === "function") {
            post = handler.postMessage.bind(handler);
        }
        return post;
    }
    findTransport();

    // Calls made before the transport exists are held and sent, in order,
    // once it does; the bridge looks again every 50 ms.
    const held = [];
    let polling = false;
    function poll() {
        if (polling) {
            return;
        }
        polling = true;
        const tick = () => {
            if (findTransport()) {
                polling = false;
                for (const send of held.splice(0)) {
                    send();
                }
            } else {
                setTimeout(tick, RETRY_MS);
            }
        };
        setTimeout(tick, RETRY_MS);
    }
    function send(message) {
        return new Promise((resolve, reject) => {
            const go = () => {
                try {
                    post(message).then(resolve, reject);
                } catch (error) {
                    reject(error);
                }
            };
            if (post && held.length === 0) {
                go();
            } else {
                held.push(go);
                poll();
            }
        });
    }

    // One-shot and lasting callbacks that the host refers to by number.
    const callbacks = new Map();
    let nextCallback = 1;
    function transformCallback(callback, once) {
        if (typeof callback !== "function") {
            throw new TypeError("a callback must be a function");
        }
        const id = nextCallback++;
        callbacks.set(id, once ? (value) => {
            callbacks.delete(id);
            return callback(value);
        } : callback);
        return id;
    }

    async function invoke(cmd, args = {}) {
        const message = JSON.stringify({ cmd: String(cmd), args: args });
        const reply = await send(message);
        const [ok, value] = JSON.parse(reply);
        if (ok) {
            return value;
        }
        throw value;
    }

    async function listen(event, handler, options) {
        const target = (options && options.target) || { kind: "Any" };
        const handlerId = transformCallback(handler, false);
        let eventId;
        try {
            eventId = await invoke("plugin:event|listen", { event, target, handler: handlerId });
        } catch (error) {
            callbacks.delete(handlerId);
            throw error;
        }
        return async () => {
            callbacks.delete(handlerId);
            await invoke("plugin:event|unlisten", { event, eventId });
        };
    }

    // Called by the host: runs the named listeners' handlers with the event.
    // A large payload arrives in pieces, one script each, before the script
    // that delivers it (with payloadJson null).
    let pieces = [];
    function part(piece) {
        pieces.push(piece);
    }

    function deliver(event, listeners, payloadJson) {
        if (payloadJson === null) {
            payloadJson = pieces.join("");
            pieces = [];
        }
        for (const [eventId, handlerId] of listeners) {
            const handler = callbacks.get(handlerId);
            if (!handler) {
                continue;
            }
            try {
                handler({ event, id: eventId, payload: JSON.parse(payloadJson) });
            } catch (error) {
                // Shown in the console as an uncaught error; the other
                // handlers still run.
                setTimeout(() => { throw error; }, 0);
            }
        }
    }

    const bridge = {
        core: Object.freeze({ invoke, transformCallback }),
        event: Object.freeze({ listen }),
    };
    Object.defineProperty(window, "__VERRANTEL_IPC__", {
        value: Object.freeze({ deliver, part }),
        enumerable: false,
        writable: false,
        configurable: false,
    });
    Object.defineProperty(window, "__VERRANTEL__", {
        value: bridge,
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
