// A backend without a display for driving AppCore in tests and fuzzing: one
// or more windows that exist only as labels, a fixed set of monitors, and a
// record of the scripts run in pages and the points asked about.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_core.h"
#include "backend.h"
#include "permissions.h"

namespace verrantel::test {

class FakeBackend final : public platform::Backend {
public:
    using MonitorInfo = platform::MonitorInfo;

    std::vector<std::string> windows{"main"};
    std::vector<MonitorInfo> screens{{"left", 0, 0, 1920, 1080, 1},
                                     {"right", 1920, 0, 2560, 1440, 2}};
    // (web view, script) of every run_script.
    std::vector<std::pair<std::string, std::string>> scripts;
    // Every point given to monitor_at.
    mutable std::vector<std::pair<int, int>> points;
    // Tasks posted for a main loop that never runs.
    std::vector<std::function<void()>> posted;

    Expected<void, std::string> create_window(const platform::WindowSettings& settings,
                                              const std::optional<platform::RgbaImage>&,
                                              const std::vector<std::string>&) override {
        windows.push_back(settings.label);
        return {};
    }
    bool has_window(std::string_view label) const override {
        return std::find(windows.begin(), windows.end(), label) != windows.end();
    }
    std::vector<std::string> window_labels() const override { return windows; }

    Expected<void, std::string> show(std::string_view label) override { return known(label); }
    Expected<void, std::string> hide(std::string_view label) override { return known(label); }
    Expected<void, std::string> focus(std::string_view label) override { return known(label); }
    Expected<bool, std::string> is_visible(std::string_view label) const override {
        if (auto found = known(label); !found) {
            return Unexpected(std::move(found).error());
        }
        return true;
    }
    Expected<platform::WindowInfo, std::string> window_info(std::string_view label) const override {
        if (auto found = known(label); !found) {
            return Unexpected(std::move(found).error());
        }
        platform::WindowInfo info;
        info.title = std::string(label);
        info.inner_width = info.outer_width = 800;
        info.inner_height = info.outer_height = 600;
        info.visible = true;
        return info;
    }

    std::vector<MonitorInfo> monitors() const override { return screens; }
    std::optional<MonitorInfo> primary_monitor() const override { return screens.front(); }
    std::optional<MonitorInfo> current_monitor(std::string_view) const override {
        return screens.front();
    }
    std::optional<MonitorInfo> monitor_at(int x, int y) const override {
        points.emplace_back(x, y);
        for (const MonitorInfo& m : screens) {
            if (x >= m.x && x - m.x < m.width && y >= m.y && y - m.y < m.height) {
                return m;
            }
        }
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> cursor_position() const override {
        return std::pair{10, 20};
    }

    void run_script(std::string_view webview, const std::string& script) override {
        scripts.emplace_back(std::string(webview), script);
    }
    void invoke_on_main(std::function<void()> task) override { task(); }
    void post(std::function<void()> task) override { posted.push_back(std::move(task)); }
    void hide_all_and_flush() override {}
    void run_loop() override {}

private:
    Expected<void, std::string> known(std::string_view label) const {
        if (!has_window(label)) {
            return Unexpected("no window labelled \"" + std::string(label) + "\"");
        }
        return {};
    }
};

// An AppCore with the application's identity and page permissions, no page
// files and no managed state, answering the page through `dispatcher`, on a
// FakeBackend that `backend` is pointed at.
inline std::shared_ptr<platform::AppCore> fake_app_core(platform::InvokeHandler dispatcher,
                                                        FakeBackend*& backend) {
    using namespace platform;
    AppContext context;
    context.config.product_name = "Verrantel";
    context.config.version = "0.1.0";
    context.config.identifier = "com.verrantel.app";
    context.authority =
        std::make_unique<AccessAuthority>(build_permission_catalogue(), build_access_table());
    context.pages = std::make_unique<PageFileStore>(PageFileTable{});
    auto core = std::make_shared<AppCore>(
        std::move(context), std::map<std::type_index, std::shared_ptr<void>>{},
        std::move(dispatcher), nullptr, std::vector<WindowEventHandler>{});
    auto owned = std::make_unique<FakeBackend>();
    backend = owned.get();
    core->use_backend(std::move(owned));
    return core;
}

}  // namespace verrantel::test
