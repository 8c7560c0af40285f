// A clipboard owner for bench/over_bound_bench.py: owns CLIPBOARD with a text
// of the given size and sends it as xclip does (1 MiB INCR chunks, nobody
// else served during a transfer), either with no TIMESTAMP, like xclip, or
// answering TARGETS and TIMESTAMP as toolkit applications do (the test
// owner of tests/support/scripted_owner.h). Prints "owned" once it owns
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
    verrantel::test::ScriptedOwner owner(
        verrantel::test::large_text_script(std::string(std::strtoull(argv[1], nullptr, 10), 'x'),
                                           std::strcmp(argv[2], "timestamp") == 0));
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
