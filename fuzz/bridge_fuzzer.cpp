// Whole bridge messages, one per line of the input, sent in order (a listen
// then an emit reaches the delivery), on a small stack.
//
// Deeper nesting brings no new coverage, so the mutator has one move of its
// own beside libFuzzer's: after a random ":" it puts a member whose value is
// nested many levels deep, "key":[[...[0]...]],"z":<the old value>, which
// leaves a valid message valid, only deeper.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_harness.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    std::minstd_rand random(seed);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::size_t> colons;
    for (std::size_t i = input.find(':'); i != std::string_view::npos; i = input.find(':', i + 1)) {
        colons.push_back(i + 1);
    }
    constexpr std::string_view VALUE = "0";
    constexpr std::string_view NEXT = R"(,"z":)";
    const std::size_t room = max_size - std::min(max_size, size + VALUE.size() + NEXT.size());
    if (colons.empty() || room < 2 || random() % 8 != 0) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    const std::size_t at = colons[random() % colons.size()];
    const std::size_t levels = 1 + random() % (room / 2);
    std::string deeper(input.substr(0, at));
    deeper.append(levels, '[');
    deeper += VALUE;
    deeper.append(levels, ']');
    deeper += NEXT;
    deeper += input.substr(at);
    std::memcpy(data, deeper.data(), deeper.size());
    return deeper.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static verrantel::fuzz::BridgeHarness bridge;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    verrantel::fuzz::on_small_stack([&] {
        while (!input.empty()) {
            const std::size_t end = std::min(input.find('\n'), input.size());
            bridge.send(std::string(input.substr(0, end)));
            input.remove_prefix(std::min(end + 1, input.size()));
        }
        bridge.reset();
    });
    return 0;
}
