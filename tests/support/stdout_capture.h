// Redirects the process's standard output to a pseudo-terminal or a pipe for the lifetime
// of the object and collects what was written, to test console output as a terminal (or
// a pipe) receives it. Not for use while other threads write to standard output.
#pragma once

#include <string>

namespace fake {

class StdoutCapture {
public:
    enum class Kind {
        Terminal,  // a pseudo-terminal in raw mode (no line-end translation)
        Pipe,
    };

    // The terminal reports the given size; a pipe has none.
    explicit StdoutCapture(Kind kind, int columns = 80, int rows = 24);
    ~StdoutCapture();  // puts the original standard output back
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Flushes stdout and returns everything written since the last take().
    std::string take();

private:
    int savedStdout_ = -1;
    int reader_ = -1;  // pty master or pipe read end
    int writer_ = -1;  // pty slave or pipe write end
};

}  // namespace fake
