// Interleaved measurement: every row holds up to three measures (vlxfile, PhysicsFS,
// the limit); each round runs every measure of every row once, in a rotating order,
// so slow drifts of the machine touch all three alike. Figures are medians over the
// rounds with their minimum and maximum; ratios are medians of the per-round ratios.
#ifndef VLXBENCH_MEASURE_H
#define VLXBENCH_MEASURE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vlxbench {

struct Measure {
    // Runs n operations and returns the seconds they took; for a quantity, returns
    // the quantity (n is then 1).
    std::function<double(std::size_t)> run;
    bool bQuantity = false;
    std::size_t n = 0;
    std::vector<double> values; // per operation, one per round

    explicit operator bool() const { return static_cast<bool>(run); }
};

enum class Against { PhysicsFS, Limit };

struct Target {
    Against against;
    double dMax;
};

struct Row {
    std::string sName;  // short identifier, matched by --filter
    std::string sLabel; // the workload as the table shows it
    std::string sLimit; // what the limit is
    Measure vlx, physfs, limit;
    std::vector<Target> targets;
};

struct Options {
    int iRounds = 7;
    double dBatchSeconds = 0.02;
};

// Runs the rows (calibration round first, not recorded) and prints progress.
void RunRows(std::vector<Row>& rows, const Options& options);
// The result table in Markdown.
std::string ResultTable(const std::vector<Row>& rows);

} // namespace vlxbench

#endif
