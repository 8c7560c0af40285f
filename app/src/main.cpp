/*
 * Program entry: hands control to run, which never returns.
 */
#include "lib/run.h"

int main() {
    verrantel::run();
}
