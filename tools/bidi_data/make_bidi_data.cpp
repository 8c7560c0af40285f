// Prints src/bidi_data.js on standard output; scripts/make-bidi-data.sh runs
// it after a change of ICU and commits what it prints.
#include <cstdio>
#include <exception>
#include <string>

#include "bidi_data_js.h"

int main() {
    try {
        const std::string text = verrantel::bidi_data::bidi_data_js();
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            std::perror("make_bidi_data: standard output");
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bidi_data: %s\n", error.what());
        return 1;
    }
}
