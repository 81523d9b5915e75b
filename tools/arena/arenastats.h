// Statistics that decide between players: the spread of one player's scores with the 95 %
// confidence interval of its mean, and the paired comparison of two players on the same seeds.
#pragma once

#include <vector>

namespace arena {

struct Summary {
    int count = 0;
    double mean = 0;
    double median = 0;
    double sd = 0;  // sample standard deviation; 0 for fewer than two values
    double min = 0;
    double max = 0;
    double ciLow = 0;  // 95 % confidence interval of the mean (Student's t)
    double ciHigh = 0;
};

Summary summarize(std::vector<double> values);

// Two-sided 95 % quantile of Student's t distribution with `df` degrees of freedom, exact.
double t95(int df);

struct Paired {
    int count = 0;
    double meanDifference = 0;  // first minus second
    double ciLow = 0;
    double ciHigh = 0;
    int firstWins = 0;
    int secondWins = 0;
    int ties = 0;
};

// first[i] and second[i] are the two players' scores on the same seed.
Paired comparePaired(const std::vector<double>& first, const std::vector<double>& second);

}  // namespace arena
