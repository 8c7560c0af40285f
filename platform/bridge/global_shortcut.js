// Adds the globalShortcut namespace to the bridge object, when there is one.
(function () {
    "use strict";
    const bridge = window.__VERRANTEL__;
    if (!bridge) {
        return;
    }
    const invoke = bridge.core.invoke;
    const list = (shortcuts) => (Array.isArray(shortcuts) ? shortcuts : [shortcuts]);
    bridge.globalShortcut = Object.freeze({
        isRegistered: (shortcut) => invoke("plugin:global-shortcut|is_registered", { shortcut }),
        register: (shortcuts, handler) =>
            invoke("plugin:global-shortcut|register", {
                shortcuts: list(shortcuts),
                handler: bridge.core.transformCallback(handler, false),
            }),
        unregister: (shortcuts) =>
            invoke("plugin:global-shortcut|unregister", { shortcuts: list(shortcuts) }),
        unregisterAll: () => invoke("plugin:global-shortcut|unregister_all", {}),
    });
})();
