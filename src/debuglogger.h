// A small debug logger: a line to standard output, or formatted text appended to a file.
#pragma once

#include "output.h"

class DebugLogger {
public:
    DebugLogger() {}
    static DebugLogger* GetInstance();
    void Log(const char* text);
    // Appends (at most 511 characters, no line end added) to the debug log file.
    void LogToFile(const char* format, ...) FELS_PRINTF_FORMAT(2, 3);

    static DebugLogger* instance;
};
