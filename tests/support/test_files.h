// Small file helpers for tests that read what a program they started wrote.
#pragma once

#include <string>

namespace testfiles {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace testfiles
