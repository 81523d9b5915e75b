// Running figures of the bot's play and speed, with an optional console table.
#pragma once

#include <cstdint>
#include <sstream>

class StatTimers {
public:
    std::uint32_t max;    // largest value added, ms
    float avg;            // total / frames of Stats
    std::uint32_t total;  // sum of the values added, ms

    StatTimers() { Clear(); }
    void Clear() {
        max = 0;
        avg = 0.0f;
        total = 0;
    }
};

class Stats {
public:
    int shotsFired;
    int hits;  // frames whose on-screen score differed from the previous frame's
    int smallSaucers;
    int largeSaucers;
    int smallAsteroids;
    int mediumAsteroids;
    int largeAsteroids;
    int frames;  // calls of UpdateStats
    int sampleScore;
    int currentScore;
    int sampledGain;
    int locks;
    float framesPerSecond;
    float scorePerSecond;
    int samples;
    StatTimers interpretTimes;  // decoding the screen, per frame
    StatTimers makeTurnTimes;   // the player's decision, per turn
    std::uint32_t startTime;    // GetTimer at Start
    std::uint32_t sampleTime;   // GetTimer at the last sample
    std::stringstream stream;
    bool enabled;  // display switch

    Stats();
    void Reset();
    void Start();
    void IncShots() { ++shotsFired; }
    void IncSmallAsteroids() { ++smallAsteroids; }
    void IncMediumAsteroids() { ++mediumAsteroids; }
    void IncLargeAsteroids() { ++largeAsteroids; }
    void IncSmallSaucers() { ++smallSaucers; }
    void IncLargeSaucers() { ++largeSaucers; }
    void UpdateLocks(float, float) { ++locks; }
    void UpdateStats(unsigned long elapsed, int score);
    void UpdateMakeTurnPerformance(unsigned long elapsed);
    static std::uint32_t StatsGetTimer();
    void PrintStats();
    void PrintLine(int line, const char* a, const char* b, const char* c);
    void PrintLine(int line, const char* a, const char* b, const char* c, const char* d);
    void on() { enabled = true; }
    void off() { enabled = false; }
    Stats& operator<<(const char* text);
    Stats& operator<<(float value);
    Stats& operator<<(int value);
};

extern Stats stats;
