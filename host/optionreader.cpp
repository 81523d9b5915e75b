// The option walker shared by the command lines of the host and the arena.
#include "optionreader.h"

#include <cerrno>
#include <cstdlib>

namespace host {

bool OptionReader::next() {
    // index_ starts at 0, so moving first skips the program name.
    if (++index_ >= argc_) {
        return false;
    }
    name_ = argv_[index_];
    value_.clear();
    hasValue_ = false;
    const std::size_t equals = name_.find('=');
    // Only names that begin with "--" are split: "--drop=5" gives "--drop" and "5", while "a=b"
    // stays whole.
    if (name_.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        value_ = name_.substr(equals + 1);
        name_ = name_.substr(0, equals);
        hasValue_ = true;
    }
    return true;
}

bool OptionReader::takeValue(std::string& error) {
    if (hasValue_) {
        return true;
    }
    if (index_ + 1 >= argc_) {
        error = "option " + name_ + " needs a value";
        return false;
    }
    // Steps over the argument it takes, so next() does not read it as an option; call this once
    // for each option.
    value_ = argv_[++index_];
    return true;
}

bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
    // strtoll would accept these leading characters, and would pass empty text as 0.
    if (text.empty() || text[0] == '+' || text[0] == ' ' || text[0] == '\t') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace host
