// The bytes of a file, to tell whether anything wrote to it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace verrantel::test {

// Every byte of the file; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace verrantel::test
