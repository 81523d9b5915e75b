// Console primitives (bounds test, clear, colour table) and the debug logger.
#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "debuglogger.h"
#include "fake_platform.h"
#include "platform/platform.h"
#include "stdout_capture.h"

namespace {

// Every test starts from the size the program starts with.
class ConsoleTest : public ::testing::Test {
protected:
    // screensize is a global that clrscr overwrites, so a size read by one test would otherwise
    // widen the range that locate accepts in the next.
    void SetUp() override { screensize = ConsoleScreenSize(); }
    void TearDown() override { screensize = ConsoleScreenSize(); }
};

TEST_F(ConsoleTest, LocateOnlyPassesPositionsInsideTheLastReadSize) {
    fake::FakeConsole console(80, 300);
    locate(3, 5);
    EXPECT_EQ(console.output(), "") << "before clrscr only (0, 0) passes";
    locate(0, 0);
    EXPECT_EQ(console.output(), "[at 0,0]");

    // clrscr is what reads the console's size into screensize, and locate checks against that
    // copy. The record is then reset so the clear itself does not show up in the cases below.
    clrscr();
    EXPECT_EQ(screensize.width, 80);
    EXPECT_EQ(screensize.height, 300);
    console.reset();

    const struct {
        // The call takes the line first, but the record shows the column first: locate(3, 5)
        // appears as "[at 5,3]".
        int line;
        int column;
        const char* output;
    } cases[] = {
        {3, 5, "[at 5,3]"},
        {299, 79, "[at 79,299]"},
        // Both bounds inclusive: handed on, and the console itself refuses it.
        {300, 80, "[refused 80,300]"},
        {301, 0, ""},
        {0, 81, ""},
        {-1, 0, ""},
        {0, -1, ""},
    };
    for (const auto& c : cases) {
        console.reset();
        locate(c.line, c.column);
        EXPECT_EQ(console.output(), c.output) << c.line << "," << c.column;
    }
}

TEST_F(ConsoleTest, WriteAtAPositionWritesEvenWhenThePositionIsRefused) {
    fake::FakeConsole console(80, 25);
    clrscr();
    console.reset();
    consoleWrite(2, 10, "ab");
    consoleWrite(99, 0, "cd");
    consoleWrite("\r\n");
    EXPECT_EQ(console.output(), "[at 10,2]abcd\r\n");
}

TEST_F(ConsoleTest, ClearFillsTheWholeBufferInTheCurrentColourAndHomesTheCursor) {
    fake::FakeConsole console(80, 300, 0x1E);
    clrscr();
    // The count is the whole buffer, 80 * 300 = 24000 cells, and 0x1E is the attribute the console
    // was given at the start.
    EXPECT_EQ(console.output(), "[clear 24000 0x1E][at 0,0]");
}

TEST_F(ConsoleTest, NoConsoleLeavesTheSizeAlone) {
    fake::FakeConsole console(80, 300);
    clrscr();
    // The first clrscr has stored 80 by 300. With the size query now failing, the second must
    // write nothing and keep those values.
    platform::api().consoleBufferInfo = [](int*, int*, std::uint16_t*) { return false; };
    console.reset();
    clrscr();
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(screensize.width, 80);
    EXPECT_EQ(screensize.height, 300);
}

TEST_F(ConsoleTest, ColourTableAndItsFallback) {
    fake::FakeConsole console(80, 25);
    // Low four bits are the text colour, high four the background: index 1 gives 0x0C, bright red
    // on black, and index 7 gives 0x80, black on dark grey.
    const std::uint16_t table[] = {0x0F, 0x0C, 0x0A, 0x0E, 0x09, 0x0D, 0x0B, 0x80,
                                   0xF8, 0xFC, 0xFA, 0xFE, 0xF9, 0xFD, 0xFB, 0xFF};
    for (int index = 0; index < 16; ++index) {
        setrgb(index);
        EXPECT_EQ(console.attribute(), table[index]) << index;
    }
    for (const int outside : {16, -1, 1000}) {
        // Index 5 sets 0x0D first, so the 0x0F expected afterwards can only come from the
        // out-of-range call and not be left over from the one before.
        setrgb(5);
        setrgb(outside);
        EXPECT_EQ(console.attribute(), 0x0F) << outside;
    }
}

// The POSIX form's terminal; the Windows form talks to the console itself.
#ifndef _WIN32
TEST_F(ConsoleTest, OnATerminalTheCallsBecomeEscapeSequences) {
    fake::StdoutCapture terminal(fake::StdoutCapture::Kind::Terminal, 80, 24);
    setrgb(2);
    // Drops the sequence setrgb(2) has just written. The same colour, 0;92;40, still appears below
    // because clrscr sends it again itself.
    terminal.take();
    clrscr();
    consoleWrite(3, 5, "Score");
    setrgb(7);
    EXPECT_EQ(terminal.take(),
              "\x1b"
              "7\x1b[H\x1b[0;92;40m\x1b[2J\x1b[0;92;40m\x1b"
              "8"
              "\x1b[1;1H"
              "\x1b[4;6HScore"
              "\x1b[0;30;100m");
    EXPECT_EQ(screensize.width, 80);
    EXPECT_EQ(screensize.height, 24);
}
#endif

TEST_F(ConsoleTest, OnAPipeNothingIsWritten) {
    // The same calls as on a terminal, but with standard output a pipe neither the escape
    // sequences nor the plain text may come out.
    fake::StdoutCapture pipe(fake::StdoutCapture::Kind::Pipe);
    setrgb(1);
    clrscr();
    consoleWrite(0, 0, "Score");
    consoleWrite("more");
    EXPECT_EQ(pipe.take(), "");
}

// Points the debug log at a temporary file of the test's own: ctest runs the tests of this
// file side by side in one temporary directory.
class DebugLogFile {
public:
    DebugLogFile() {
        path_ = ::testing::TempDir() + "console_test_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".outfile.txt";
        // The logger appends, so a file left by an earlier run would add its text to what
        // contents() returns.
        std::remove(path_.c_str());
        activePath = path_.c_str();
        // The lambda captures nothing and so finds the path through a static member. Only one
        // DebugLogFile can therefore be in effect at a time, and path_ must not change while
        // activePath points into it.
        platform::api().debugLogPath = []() { return activePath; };
    }
    ~DebugLogFile() { std::remove(path_.c_str()); }

    // Opens the file afresh on each call, in binary mode so that line ends are not translated. A
    // file that does not exist reads as empty.
    std::string contents() const {
        std::ifstream file(path_, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    static const char* activePath;
    // Members are initialised before the constructor body runs, so this already exists when
    // debugLogPath is replaced.
    const platform::ScopedApi restore_;
    std::string path_;
};
const char* DebugLogFile::activePath = nullptr;

TEST(DebugLogger, AppendsToTheFileWithoutLineEnds) {
    const DebugLogFile file;
    DebugLogger* logger = DebugLogger::GetInstance();
    EXPECT_EQ(logger, DebugLogger::GetInstance());
    logger->LogToFile("%s", "a");
    // The second call shows both that the first text is kept and that several arguments are
    // formatted: "a" and then "b7" give "ab7".
    logger->LogToFile("%c%d", 'b', 7);
    EXPECT_EQ(file.contents(), "ab7");
}

TEST(DebugLogger, CutsTextTo511Characters) {
    const DebugLogFile file;
    // 600 characters exceed the limit by 89; those are dropped, not written in a second piece.
    const std::string longText(600, 'x');
    DebugLogger::GetInstance()->LogToFile("%s", longText.c_str());
    EXPECT_EQ(file.contents(), std::string(511, 'x'));
}

TEST(DebugLogger, AFileThatCannotBeOpenedLosesTheText) {
    const platform::ScopedApi restore;
    platform::api().debugLogPath = []() { return "/nonexistent-directory/bot.outfile.txt"; };
    std::string out;
    std::string err;
    {
        // Both output streams are captured, so a complaint on either would be noticed.
        fake::StdoutCapture pipe(fake::StdoutCapture::Kind::Pipe);
        testing::internal::CaptureStderr();
        DebugLogger::GetInstance()->LogToFile("lost");
        err = testing::internal::GetCapturedStderr();
        out = pipe.take();
    }
    EXPECT_EQ(out, "");  // not reported
    EXPECT_EQ(err, "");
    // Nor kept for later: a file that opens gets the next text only.
    const DebugLogFile file;
    DebugLogger::GetInstance()->LogToFile("kept");
    EXPECT_EQ(file.contents(), "kept");
}

TEST(DebugLogger, LogWritesALineToStandardOutput) {
    fake::StdoutCapture pipe(fake::StdoutCapture::Kind::Pipe);
    // Unlike LogToFile, Log ends the text with a line end.
    DebugLogger::GetInstance()->Log("eine Zeile");
    EXPECT_EQ(pipe.take(), "eine Zeile\n");
}

}  // namespace
