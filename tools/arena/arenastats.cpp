// Mean, median, spread and confidence intervals of scores.
#include "arenastats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace arena {

namespace {

const double CONFIDENCE = 0.95;
const double T_UPPER_BOUND = 1000;  // above t95(1) = 12.7
const int BISECTION_STEPS = 100;    // far past double precision
const double PI = 3.14159265358979323846;

// P(|T| < t) for Student's t with `df` degrees of freedom, in the closed form that whole
// degrees of freedom allow (a finite series in the cosine of atan(t / sqrt(df))): exact to
// rounding, so that the arena's intervals are the statistics libraries' to every digit.
double twoSidedProbability(double t, int df) {
    const double theta = std::atan(t / std::sqrt(static_cast<double>(df)));
    const double c2 = std::cos(theta) * std::cos(theta);
    const double s = std::sin(theta);
    double sum = 0;
    if (df % 2 == 1) {
        double term = std::cos(theta);
        for (int j = 1; j <= df - 2; j += 2) {
            sum += term;
            term *= c2 * (j + 1) / (j + 2);
        }
        return 2 / PI * (theta + s * sum);
    }
    double term = 1;
    for (int j = 0; j <= df - 2; j += 2) {
        sum += term;
        term *= c2 * (j + 1) / (j + 2);
    }
    return s * sum;
}

}  // namespace

double t95(int df) {
    if (df <= 0) {
        return 0;
    }
    double low = 0;
    double high = T_UPPER_BOUND;
    for (int i = 0; i < BISECTION_STEPS && high - low > 0; ++i) {
        const double middle = (low + high) / 2;
        (twoSidedProbability(middle, df) < CONFIDENCE ? low : high) = middle;
    }
    return (low + high) / 2;
}

Summary summarize(std::vector<double> values) {
    Summary s;
    s.count = static_cast<int>(values.size());
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    if (n >= 2) {
        double squares = 0;
        for (const double v : values) {
            squares += (v - s.mean) * (v - s.mean);
        }
        s.sd = std::sqrt(squares / static_cast<double>(n - 1));
    }
    const double half = n >= 2 ? t95(static_cast<int>(n) - 1) * s.sd / std::sqrt(n) : 0;
    s.ciLow = s.mean - half;
    s.ciHigh = s.mean + half;
    return s;
}

Paired comparePaired(const std::vector<double>& first, const std::vector<double>& second) {
    Paired p;
    const std::size_t n = std::min(first.size(), second.size());
    std::vector<double> differences;
    for (std::size_t i = 0; i < n; ++i) {
        differences.push_back(first[i] - second[i]);
        if (first[i] > second[i]) {
            ++p.firstWins;
        } else if (first[i] < second[i]) {
            ++p.secondWins;
        } else {
            ++p.ties;
        }
    }
    const Summary d = summarize(differences);
    p.count = d.count;
    p.meanDifference = d.mean;
    p.ciLow = d.ciLow;
    p.ciHigh = d.ciHigh;
    return p;
}

}  // namespace arena
