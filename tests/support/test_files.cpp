// Small file helpers for tests that read what a program they started wrote.
#include "test_files.h"

#include <fstream>
#include <sstream>

namespace testfiles {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testfiles
