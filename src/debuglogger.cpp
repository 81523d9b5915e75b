// A small debug logger: a line to standard output, or text appended to the debug log file.
#include "debuglogger.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "platform/platform.h"

namespace {

const int LOG_BUFFER_SIZE = 512;

}  // namespace

DebugLogger* DebugLogger::instance = nullptr;

DebugLogger* DebugLogger::GetInstance() {
    if (instance == nullptr) {
        instance = new DebugLogger();
    }
    return instance;
}

void DebugLogger::Log(const char* text) {
    std::cout << (text != nullptr ? text : "") << std::endl;
}

void DebugLogger::LogToFile(const char* format, ...) {
    char buffer[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A file that cannot be opened loses the text; the logger reports nothing.
    std::FILE* file = std::fopen(platform::api().debugLogPath(), "a");
    if (file == nullptr) {
        return;
    }
    std::fputs(buffer, file);
    std::fclose(file);
}
