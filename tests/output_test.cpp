// The one-line reports: which stream each kind goes to, its frame, and the 1023-character cut.
#include "output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Records what reaches the debugger's channel.
std::string debugChannel;

struct Written {
    std::string out;
    std::string err;
    std::string debug;
};

// A template, so it takes both the plain function pointers of the table below and the closures of
// the length test.
template <typename Report>
Written capture(Report report) {
    const platform::ScopedApi restore;
    // The string outlives each call, so text from an earlier capture would otherwise be counted
    // again.
    debugChannel.clear();
    platform::api().debugOutput = [](const char* text) { debugChannel += text; };
    // Both captures start before the report runs; fetching the text ends them, so later test
    // messages reach the real streams.
    CaptureStdout();
    CaptureStderr();
    report();
    Written written;
    written.out = GetCapturedStdout();
    written.err = GetCapturedStderr();
    written.debug = debugChannel;
    return written;
}

TEST(Output, EachKindGoesToItsChannel) {
    const struct {
        const char* name;
        // A plain function pointer: the lambdas in the table convert to it only because they
        // capture nothing.
        void (*report)();
        const char* out;
        const char* err;
        const char* debug;
    } cases[] = {
        {"error", [] { OutputError("kaputt"); }, "", "Error: kaputt\n", ""},
        {"warning", [] { OutputWarning("Achtung"); }, "", "Warning: Achtung\n", ""},
        {"info", [] { OutputInfo("Latenz 2"); }, "Latenz 2\n", "", ""},
        {"debug", [] { OutputDebug("trace"); }, "", "", "trace"},
        {"error2", [] { OutputError2("Fehler %d bei %s().", 9, "bind"); }, "",
         "Error: Fehler 9 bei bind().\n", ""},
        {"warning2", [] { OutputWarning2("%s!", "los"); }, "", "Warning: los!\n", ""},
        {"info2", [] { OutputInfo2("Latenz %d. %d Frames verloren.", 3, 1); },
         "Latenz 3. 1 Frames verloren.\n", "", ""},
        {"debug2", [] { OutputDebug2("%c%c", 'o', 'k'); }, "", "", "ok"},
    };
    // Every row compares all three channels, so a report that also reaches a second one fails.
    for (const auto& c : cases) {
        const Written written = capture(c.report);
        EXPECT_EQ(written.out, c.out) << c.name;
        EXPECT_EQ(written.err, c.err) << c.name;
        EXPECT_EQ(written.debug, c.debug) << c.name;
    }
}

TEST(Output, FormattedFormsCutTheTextTo1023Characters) {
    // Static, so the lambdas below can use it without capturing it.
    static const std::string longText(3000, 'z');
    const std::string cut(1023, 'z');
    // The cut applies to the formatted text alone: prefix and newline come on top, so the error
    // line has 7 + 1023 + 1 = 1031 characters.
    EXPECT_EQ(capture([] { OutputInfo2("%s", longText.c_str()); }).out, cut + "\n");
    EXPECT_EQ(capture([] { OutputError2("%s", longText.c_str()); }).err, "Error: " + cut + "\n");
    EXPECT_EQ(capture([] { OutputDebug2("%s", longText.c_str()); }).debug, cut);
}

}  // namespace
