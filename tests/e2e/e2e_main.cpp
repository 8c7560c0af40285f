// verrantel_e2e: the real program, started through the same `run_app` as the
// product, with one more page script: the end-to-end probe (probe.js), which
// connects the page to the test harness at the address given in
// VERRANTEL_E2E_HARNESS (for example "http://127.0.0.1:41234"). Only this
// program reads that variable; it is built for the tests and never installed.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "e2e_files.h"
#include "lib/run.h"

namespace {

constexpr std::string_view HARNESS_VARIABLE = "VERRANTEL_E2E_HARNESS";
constexpr std::string_view URL_MARKER = "__E2E_HARNESS_URL__";

// The probe with the harness's address in place of its marker, written as a
// JSON string so that no character of the address can change the script.
std::string probe_script(const std::string& harness_url) {
    const auto bytes = verrantel::e2e_files::probe_js;
    std::string script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t at = script.find(URL_MARKER);
    if (at == std::string::npos)
        return {};
    script.replace(at, URL_MARKER.size(), nlohmann::json(harness_url).dump());
    return script;
}

}  // namespace

int main() {
    const char* harness = std::getenv(std::string(HARNESS_VARIABLE).c_str());
    if (harness == nullptr || harness[0] == '\0') {
        std::fprintf(stderr, "verrantel_e2e: set %s to the test harness's address\n",
                     HARNESS_VARIABLE.data());
        return 2;
    }
    std::string probe = probe_script(harness);
    if (probe.empty()) {
        std::fputs("verrantel_e2e: the probe script lacks its address marker\n", stderr);
        return 2;
    }
    verrantel::run_app({std::move(probe)});
}
