// One-line reports to standard error, standard output or the debugger's channel.
#include "output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace {

const int OUTPUT_BUFFER_SIZE = 1024;

}  // namespace

void OutputError(const char* text) {
    std::fprintf(stderr, "Error: %s\n", text);
}

void OutputWarning(const char* text) {
    std::fprintf(stderr, "Warning: %s\n", text);
}

void OutputInfo(const char* text) {
    std::printf("%s\n", text);
}

void OutputDebug(const char* text) {
    platform::api().debugOutput(text);
}

// The printf-style forms format into a local buffer (vsnprintf cuts and terminates it)
// and pass it to their plain form.
namespace {

void formatAndPass(void (*plain)(const char*), const char* format, va_list args)
    FELS_PRINTF_FORMAT(2, 0);
void formatAndPass(void (*plain)(const char*), const char* format, va_list args) {
    char buffer[OUTPUT_BUFFER_SIZE];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    plain(buffer);
}

}  // namespace

void OutputError2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndPass(OutputError, format, args);
    va_end(args);
}

void OutputWarning2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndPass(OutputWarning, format, args);
    va_end(args);
}

void OutputInfo2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndPass(OutputInfo, format, args);
    va_end(args);
}

void OutputDebug2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndPass(OutputDebug, format, args);
    va_end(args);
}
