// A clipboard owner for bench/over_bound_bench.py: owns CLIPBOARD with a text
// of the given size and answers in 1 MiB INCR chunks, either like xclip (no
// TIMESTAMP, nobody else served during a transfer) or like a toolkit
// application (TARGETS and TIMESTAMP answered). Prints "owned" once it owns
// the clipboard, then, for every line read on standard input, how often it
// has been asked for its text so far. Ends at the end of its input.
//
// Usage: clipboard_owner BYTES xclip|timestamp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "support/scripted_owner.h"

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[2], "xclip") != 0 && std::strcmp(argv[2], "timestamp") != 0)) {
        std::fprintf(stderr, "usage: clipboard_owner BYTES xclip|timestamp\n");
        return 2;
    }
    using verrantel::test::OwnerScript;
    OwnerScript script{OwnerScript::Answer::Incr, "UTF8_STRING", "UTF8_STRING", 8,
                       std::string(std::strtoull(argv[1], nullptr, 10), 'x')};
    script.chunk_bytes = 1u << 20;
    const bool like_xclip = std::strcmp(argv[2], "xclip") == 0;
    script.one_transfer_at_a_time = like_xclip;
    script.answers_timestamp = !like_xclip;
    verrantel::test::ScriptedOwner owner(script);
    if (!owner.owns()) {
        std::fprintf(stderr, "clipboard_owner: could not take the clipboard\n");
        return 1;
    }
    std::cout << "owned" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << owner.asked() << std::endl;
    }
    return 0;
}
