// Mean, median, spread and confidence intervals of scores.
#include "arenastats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace arena {

namespace {

const double Z95 = 1.959963984540054;
// Exact quantiles for the few degrees of freedom where the expansion below is poor.
const double T95_SMALL[] = {0,        12.706205, 4.302653, 3.182446, 2.776445, 2.570582,
                            2.446912, 2.364624,  2.306004, 2.262157, 2.228139};
const int T95_SMALL_COUNT = 11;

}  // namespace

double t95(int df) {
    if (df <= 0) {
        return 0;
    }
    if (df < T95_SMALL_COUNT) {
        return T95_SMALL[df];
    }
    // Cornish-Fisher expansion of t around the normal quantile; within 2e-4 from df 11 on.
    const double z = Z95;
    const double n = df;
    const double z3 = z * z * z;
    const double z5 = z3 * z * z;
    const double z7 = z5 * z * z;
    return z + (z3 + z) / (4 * n) + (5 * z5 + 16 * z3 + 3 * z) / (96 * n * n) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * n * n * n);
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
