// Walks a command line of "--name value" and "--name=value" options, for the host's and the
// arena's parsers.
#pragma once

#include <string>

namespace host {

class OptionReader {
public:
    // argv[0] is the program and is skipped.
    OptionReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // Moves to the next option, split at the first "=" of a "--name=value"; false after the
    // last one.
    bool next();
    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    // The option's value, from "=value" or else the next argument; false with a message when
    // there is none.
    bool takeValue(std::string& error);

private:
    int argc_;
    const char* const* argv_;
    int index_ = 0;
    std::string name_;
    std::string value_;
    bool hasValue_ = false;
};

// A whole number written plainly (no sign but a minus, no space) within [low, high].
bool ParseWhole(const std::string& text, long long low, long long high, long long& value);

}  // namespace host
