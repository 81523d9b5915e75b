// The benchmark program: runs every benchmark, prints the table on standard error and,
// after the run, the decoder's cost as a multiple of the bare read of the same words and
// the whole turn's share of the frame budget (medians when run with repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Strips the program's own flag from the command line, sends standard output to the null device
// unless that flag was given, and runs the registered benchmarks with a SummaryReporter that
// writes to standard error. ReportRuns prints the usual table and files times and counters under
// the benchmark's name as results arrive. Finalize runs after the last benchmark, joins those
// figures and prints the lines that compare them with the targets. A benchmark that was filtered
// out or failed leaves no figure, and its summary line is then left out.
const char DECODE_PREFIX[] = "Decode/";
const char BARE_PREFIX[] = "BareRead/";
const char WHOLE_TURN[] = "WholeTurn/busy";
const char BUDGET_COUNTER[] = "budget%";
const char ARENA_GAME[] = "ArenaGame/bot";
const char FRAMES_COUNTER[] = "frames/s";
const double ARENA_TARGET_FPS = 100000;
const char KEEP_OUTPUT_FLAG[] = "--bot-output";
const double DECODE_TARGET_RATIO = 20.0;
const double WHOLE_TURN_TARGET_US = 20.0;
const double NANOSECONDS_PER_MICROSECOND = 1000.0;

#ifdef _WIN32
const char NULL_DEVICE[] = "NUL";
#else
const char NULL_DEVICE[] = "/dev/null";
#endif

// Takes its argument by value because sorting would otherwise reorder the caller's runs. An even
// count gives the mean of the two middle values: 1, 2, 4, 9 gives 3. An empty list gives 0, which
// callers read as no result.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The console table, plus the figures that need more than one benchmark's result. Each
// benchmark's figure is the median aggregate when there is one, else the median of its
// runs; CPU time, which a loaded machine disturbs less than wall-clock time.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // One table without colours: the counters follow each line as name=value.
    SummaryReporter() : ConsoleReporter(OO_None) {}

    // The library hands over results in batches: single runs, and aggregates when repetitions are
    // on. Both kinds are stored apart so that figure can prefer the library's own median.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run has no meaningful time, so it must not enter the medians.
            if (run.error_occurred) {
                continue;
            }
            // The bare function name leaves out suffixes such as the minimum time that the library
            // appends to the full name, so it can be compared with the constants above.
            const std::string name = run.run_name.function_name;
            // The adjusted time comes in the benchmark's own display unit. Dividing brings all
            // benchmarks to nanoseconds: 2 ms / 1e-6 = 2,000,000 ns.
            const double nanoseconds = run.GetAdjustedCPUTime() / unitsPerNanosecond(run);
            double budget = 0.0;
            const auto counter = run.counters.find(BUDGET_COUNTER);
            if (counter != run.counters.end()) {
                budget = counter->second.value;
            }
            const auto rate = run.counters.find(FRAMES_COUNTER);
            // The pilot's arena benchmark sets the same counter, so the name must be checked too,
            // or its rate would mix into the bot's.
            if (rate != run.counters.end() && name == ARENA_GAME) {
                if (run.run_type == Run::RT_Aggregate) {
                    // Other aggregates, such as mean and standard deviation, arrive here as well
                    // and are dropped; a deviation taken for a speed would spoil the summary.
                    if (run.aggregate_name == "median") {
                        medianArenaFps_ = rate->second.value;
                    }
                } else {
                    arenaFps_.push_back(rate->second.value);
                }
            }
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medianNs_[name] = nanoseconds;
                    medianBudget_[name] = budget;
                }
            } else {
                runsNs_[name].push_back(nanoseconds);
                runsBudget_[name].push_back(budget);
            }
        }
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        bool header = false;
        // Names are gathered from both maps because a run that reports aggregates alone fills just
        // the median map. The set removes duplicates and sorts the lines.
        std::set<std::string> names;
        for (const auto& entry : runsNs_) {
            names.insert(entry.first);
        }
        for (const auto& entry : medianNs_) {
            names.insert(entry.first);
        }
        for (const std::string& name : names) {
            if (name.compare(0, std::strlen(DECODE_PREFIX), DECODE_PREFIX) != 0) {
                continue;
            }
            // The rest of the name links the two benchmarks of a frame: Decode/busy gives busy,
            // which is looked up as BareRead/busy.
            const std::string frame = name.substr(std::strlen(DECODE_PREFIX));
            const double decode = figure(medianNs_, runsNs_, name);
            const double bare = figure(medianNs_, runsNs_, BARE_PREFIX + frame);
            // The figure is 0 when the bare read did not run, for example under a filter. Skipping
            // the pair avoids a division by zero.
            if (bare <= 0.0) {
                continue;
            }
            // The heading waits for the first complete pair, so a run without decoder benchmarks
            // prints none.
            if (!header) {
                out << "\nDecoder cost over a bare read of the frame's 512 words (CPU time, target "
                    << DECODE_TARGET_RATIO << "x):\n";
                header = true;
            }
            char line[160];
            std::snprintf(line, sizeof line,
                          "  %-8s decode %8.1f ns  bare read %6.1f ns  ratio %5.1fx  %s\n",
                          frame.c_str(), decode, bare, decode / bare,
                          decode / bare <= DECODE_TARGET_RATIO ? "ok" : "MISSED");
            out << line;
        }
        if (runsNs_.count(WHOLE_TURN) != 0 || medianNs_.count(WHOLE_TURN) != 0) {
            const double us = figure(medianNs_, runsNs_, WHOLE_TURN) / NANOSECONDS_PER_MICROSECOND;
            // The percentage is the benchmark's own counter, not worked out here; it stays 0 if
            // the benchmark did not set it.
            const double budget = figure(medianBudget_, runsBudget_, WHOLE_TURN);
            char line[160];
            std::snprintf(line, sizeof line,
                          "Whole turn of a busy frame: %.2f us per frame, %.3f%% of the 16.7 ms "
                          "frame budget (target %.0f us): %s\n",
                          us, budget, WHOLE_TURN_TARGET_US,
                          us < WHOLE_TURN_TARGET_US ? "ok" : "MISSED");
            out << line;
        }
        if (medianArenaFps_ > 0 || !arenaFps_.empty()) {
            // A stored median of 0 stands for no aggregate seen, in which case the median of the
            // single runs is used.
            const double fps = medianArenaFps_ > 0 ? medianArenaFps_ : median(arenaFps_);
            char line[160];
            std::snprintf(line, sizeof line,
                          "Arena: whole %s games at %.0f frames/s on one core (target %.0f): %s\n",
                          "18000-frame", fps, ARENA_TARGET_FPS,
                          fps >= ARENA_TARGET_FPS ? "ok" : "MISSED");
            out << line;
        }
        ConsoleReporter::Finalize();
    }

private:
    // Returns how many of the run's time units make one nanosecond, so callers divide by it.
    static double unitsPerNanosecond(const Run& run) {
        switch (run.time_unit) {
            case benchmark::kNanosecond:
                return 1.0;
            case benchmark::kMicrosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1e-6;
            case benchmark::kSecond:
                return 1e-9;
        }
        return 1.0;
    }

    // Looks for the library's median first, then works one out from the single runs, and returns 0
    // when the name is in neither map.
    static double figure(const std::map<std::string, double>& medians,
                         const std::map<std::string, std::vector<double>>& runs,
                         const std::string& name) {
        const auto m = medians.find(name);
        if (m != medians.end()) {
            return m->second;
        }
        const auto r = runs.find(name);
        return r != runs.end() ? median(r->second) : 0.0;
    }

    std::map<std::string, double> medianNs_;
    std::map<std::string, double> medianBudget_;
    std::map<std::string, std::vector<double>> runsNs_;
    std::map<std::string, std::vector<double>> runsBudget_;
    double medianArenaFps_ = 0;
    std::vector<double> arenaFps_;
};

}  // namespace

int main(int argc, char** argv) {
    // The player prints its calibrations and escapes on standard output; in a benchmark
    // they would drown the table, so they go to the null device unless asked for.
    bool keepBotOutput = false;
    // Closes the gap left by the removed flag in place. The program name stays at index 0, and
    // kept never passes i, so no argument is overwritten before it is read. This must come before
    // the library parses the arguments, since it would reject the unknown flag.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], KEEP_OUTPUT_FLAG) == 0) {
            keepBotOutput = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Redirects the whole process's standard output, which is why the reporter below is given
    // standard error for its table.
    if (!keepBotOutput && std::freopen(NULL_DEVICE, "w", stdout) == nullptr) {
        std::fprintf(stderr, "felsbench: cannot send the bot's output to %s\n", NULL_DEVICE);
        return 1;
    }
    SummaryReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
