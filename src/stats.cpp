// Running figures of play and speed, and their console table.
#include "stats.h"

#include <cstdio>

#include "console.h"
#include "game.h"
#include "konstanten.h"

// Gathers counts, times and scores in one global object and turns them into rates, averages and a
// text table. UpdateStats drives the work: each call counts a frame, refreshes the frame rate,
// score and decoding times, and prints the table at a fixed frame interval.
// UpdateMakeTurnPerformance adds decision times but borrows that frame count for its average.
// Start has to run after Reset, because the frame rate is measured from the moment it stores.
Stats stats;

namespace {

const int GREEN_ON_BLACK = 2;                 // colour index of the console table
const float DIVISION_GUARD = 0.00001f;        // keeps the frame rate finite at the start
const std::uint32_t SAMPLE_PERIOD_MS = 1000;  // one score sample per second
const float MILLIS_PER_SECOND = 1000.0f;
const float PERCENT = 100.0f;
const int CURSOR_LINE_AFTER_TABLE = 17;
const int NUMBER_TEXT_SIZE = 64;

// One formatted number, held long enough to be written.
class Number {
public:
    explicit Number(int value) { std::snprintf(text_, sizeof text_, "%d", value); }
    explicit Number(std::uint32_t value) { std::snprintf(text_, sizeof text_, "%u", value); }
    // "%f" gives six decimals, so 0.5 becomes "0.500000". Even the largest float needs about 47
    // characters and fits the buffer.
    explicit Number(float value) {
        std::snprintf(text_, sizeof text_, "%f", static_cast<double>(value));
    }
    const char* str() const { return text_; }

private:
    char text_[NUMBER_TEXT_SIZE];
};

// total / frames; 0 while no frame has been counted, so the table never shows inf or nan.
float average(std::uint32_t total, int frames) {
    return frames > 0 ? static_cast<float>(total) / static_cast<float>(frames) : 0.0f;
}

}  // namespace

// Sets locks and enabled itself because Reset leaves both alone, so a later Reset keeps the lock
// count and the display switch.
Stats::Stats() : locks(0), enabled(false) {
    setrgb(GREEN_ON_BLACK);
    Reset();
}

void Stats::Reset() {
    shotsFired = 0;
    hits = 0;
    smallSaucers = 0;
    largeSaucers = 0;
    smallAsteroids = 0;
    mediumAsteroids = 0;
    largeAsteroids = 0;
    frames = 0;
    sampleScore = 0;
    currentScore = 0;
    sampledGain = 0;
    framesPerSecond = 0.0f;
    scorePerSecond = 0.0f;
    samples = 0;
    startTime = 0;
    sampleTime = 0;
}

void Stats::Start() {
    startTime = GetTimer();
}

void Stats::UpdateStats(unsigned long elapsed, int score) {
    const std::uint32_t now = GetTimer();
    // Counted before the averages below, so the divisor includes the current frame and is at least
    // 1 after a reset.
    ++frames;
    const std::uint32_t sinceStart = now - startTime;
    // 150 frames in 2500 ms give 150 / 2500 * 1000 = 60.
    framesPerSecond = static_cast<float>(frames) /
                      (static_cast<float>(sinceStart) + DIVISION_GUARD) * MILLIS_PER_SECOND;

    const std::uint32_t elapsedMs = static_cast<std::uint32_t>(elapsed);
    interpretTimes.total += elapsedMs;
    interpretTimes.avg = average(interpretTimes.total, frames);

    // Must compare before currentScore is overwritten. Several targets scored within one frame
    // count as a single hit.
    if (score != currentScore) {
        ++hits;
    }
    currentScore = score;

    // Unsigned subtraction stays right when the timer wraps: from 4294967000 to 704 is 1000 ms, so
    // a sample is due.
    if (now - sampleTime >= SAMPLE_PERIOD_MS) {
        ++samples;
        sampledGain += currentScore - sampleScore;
        // Mean gain per sample: gains of 100 and 50 give 150 / 2 = 75.
        scorePerSecond = static_cast<float>(sampledGain) / static_cast<float>(samples);
        sampleTime = now;
        sampleScore = currentScore;
    }

    if (elapsedMs > interpretTimes.max) {
        interpretTimes.max = elapsedMs;
    }

    if (frames % STATS_REFRESH_RATE == 0) {
        PrintStats();
    }
}

// The average is per counted frame, not per call, and stays 0 until UpdateStats has run.
void Stats::UpdateMakeTurnPerformance(unsigned long elapsed) {
    const std::uint32_t elapsedMs = static_cast<std::uint32_t>(elapsed);
    makeTurnTimes.total += elapsedMs;
    if (elapsedMs > makeTurnTimes.max) {
        makeTurnTimes.max = elapsedMs;
    }
    makeTurnTimes.avg = average(makeTurnTimes.total, frames);
}

std::uint32_t Stats::StatsGetTimer() {
    return GetTimer();
}

void Stats::PrintStats() {
    if (!enabled) {
        return;
    }
    clrscr();
    consoleWrite(0, 0, "---------- Stats ----------");

    PrintLine(2, nullptr, "Total", "Per sec");
    // The temporary Number objects live until the whole call ends, so the pointers from str() stay
    // valid inside PrintLine.
    PrintLine(3, "Frames", Number(frames).str(), Number(framesPerSecond).str());
    PrintLine(4, "Score", Number(currentScore).str(), Number(scorePerSecond).str());

    PrintLine(6, nullptr, "Avg", "Max", "Total");
    PrintLine(7, "Intprt", Number(interpretTimes.avg).str(), Number(interpretTimes.max).str(),
              Number(interpretTimes.total).str());
    PrintLine(8, "MkTurn", Number(makeTurnTimes.avg).str(), Number(makeTurnTimes.max).str(),
              Number(makeTurnTimes.total).str());

    PrintLine(10, nullptr, "Total", "Hits", "Ratio");
    // Hits per hundred shots; with no shot fired there is no ratio to show.
    const char* const NO_RATIO = "--";
    // 10 hits from 40 shots give 10 / 0.4 = 25.
    const Number ratio(shotsFired != 0
                           ? static_cast<float>(hits) / (static_cast<float>(shotsFired) / PERCENT)
                           : 0.0f);
    PrintLine(11, "Shots", Number(shotsFired).str(), Number(hits).str(),
              shotsFired != 0 ? ratio.str() : NO_RATIO);

    PrintLine(13, nullptr, "Small", "Medium", "Large");
    PrintLine(14, "Asteroids", Number(smallAsteroids).str(), Number(mediumAsteroids).str(),
              Number(largeAsteroids).str());
    PrintLine(15, "Saucer", Number(smallSaucers).str(), "--", Number(largeSaucers).str());

    locate(CURSOR_LINE_AFTER_TABLE, 0);
}

void Stats::PrintLine(int line, const char* a, const char* b, const char* c) {
    PrintLine(line, a, b, c, nullptr);
}

void Stats::PrintLine(int line, const char* a, const char* b, const char* c, const char* d) {
    const char* const cells[] = {a, b, c, d};
    int column = 0;
    for (const char* cell : cells) {
        // A null cell writes nothing but still takes up its column, which keeps headings aligned
        // over the figures when the row label is absent.
        if (cell != nullptr) {
            consoleWrite(line, column, cell);
        }
        column += OUTPUT_COL_WIDTH;
    }
    consoleWrite("\r\n");
}

Stats& Stats::operator<<(const char* text) {
    consoleWrite(text);
    return *this;
}

Stats& Stats::operator<<(float value) {
    // str("") drops the previous text, which would otherwise be written again; clear() resets only
    // the error flags, not the content.
    stream.str("");
    stream.clear();
    stream << value;
    consoleWrite(stream.str().c_str());
    return *this;
}

Stats& Stats::operator<<(int value) {
    stream.str("");
    stream.clear();
    stream << value;
    consoleWrite(stream.str().c_str());
    return *this;
}
