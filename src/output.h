// One-line reports: errors and warnings to standard error, information to standard
// output, debug text to the debugger's channel.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define FELS_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FELS_PRINTF_FORMAT(fmt, args)
#endif

void OutputError(const char* text);
void OutputWarning(const char* text);
void OutputInfo(const char* text);
void OutputDebug(const char* text);

// printf-style forms: format into 1024 characters (cut to 1023), then as above.
void OutputError2(const char* format, ...) FELS_PRINTF_FORMAT(1, 2);
void OutputWarning2(const char* format, ...) FELS_PRINTF_FORMAT(1, 2);
void OutputInfo2(const char* format, ...) FELS_PRINTF_FORMAT(1, 2);
void OutputDebug2(const char* format, ...) FELS_PRINTF_FORMAT(1, 2);
