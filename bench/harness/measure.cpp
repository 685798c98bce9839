/*
 * Calibrates and runs the measures of a set of rows, then formats their results as a Markdown
 * table. RunRows first fixes a batch size for each measure, then appends one value per round to
 * it. ResultTable reads these values and derives medians, ratios and verdicts, so it belongs after
 * RunRows. A measure without a function counts as missing, is skipped in the runs and shows as a
 * dash.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace vlxbench {

namespace {

// Works on its own copy, because sorting the caller's values would break their order by round. An
// even count averages the middle two: 1, 2, 4, 10 gives 3.
double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void Calibrate(Measure& m, double dBatchSeconds)
{
    // A quantity does not depend on a batch size; the one run warms it up and its result is
    // dropped.
    if (m.bQuantity) {
        m.n = 1;
        m.run(1);
        return;
    }
    std::size_t n = 1;
    double t = m.run(n);
    // Grows tenfold until a run lasts a tenth of the batch time. At 100 ns per operation and 0.02
    // s, 10,000 take 1 ms and 100,000 take 10 ms, which ends the loop and gives n = 200,000 below.
    while (t < dBatchSeconds / 10 && n < 100000000) {
        n *= 10;
        t = m.run(n);
    }
    // The floor on t avoids dividing by zero. An operation longer than the batch would round down
    // to 0 and is run once.
    m.n = std::max<std::size_t>(
        1, static_cast<std::size_t>(static_cast<double>(n) * dBatchSeconds / std::max(t, 1e-9)));
}

void RunOnce(Measure& m)
{
    const double v = m.run(m.n);
    m.values.push_back(m.bQuantity ? v : v / static_cast<double>(m.n));
}

// The pointers lead into the row, so the vector of rows must not grow while they are in use.
std::vector<Measure*> MeasuresOf(Row& row)
{
    std::vector<Measure*> measures;
    for (Measure* m : {&row.vlx, &row.physfs, &row.limit})
        if (*m)
            measures.push_back(m);
    return measures;
}

struct Unit {
    double dScale;
    const char* pszName;
};

Unit TimeUnit(double dSeconds)
{
    if (dSeconds < 1e-6)
        return {1e9, "ns"};
    if (dSeconds < 1e-3)
        return {1e6, "us"};
    if (dSeconds < 1)
        return {1e3, "ms"};
    return {1, "s"};
}

// Keeps about three significant digits: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as 1.23.
std::string Number(double d)
{
    char sz[32];
    if (d >= 100)
        std::snprintf(sz, sizeof sz, "%.0f", d);
    else if (d >= 10)
        std::snprintf(sz, sizeof sz, "%.1f", d);
    else
        std::snprintf(sz, sizeof sz, "%.2f", d);
    return sz;
}

std::string Figure(const Measure& m)
{
    if (!m || m.values.empty())
        return "-";
    const double dMedian = Median(m.values);
    const auto [lo, hi] = std::minmax_element(m.values.begin(), m.values.end());
    if (m.bQuantity)
        return Number(dMedian) + " B";
    // The median picks the unit for the minimum and maximum too, so the three numbers can be
    // compared directly.
    const Unit u = TimeUnit(dMedian);
    return Number(dMedian * u.dScale) + " " + u.pszName + " [" + Number(*lo * u.dScale) + "-" +
           Number(*hi * u.dScale) + "]";
}

// The median of the per-round ratios of a to b; NaN when either is missing.
double Ratio(const Measure& a, const Measure& b)
{
    // Values are paired by round, so both sides must have run the same number of rounds.
    if (!a || !b || a.values.empty() || a.values.size() != b.values.size())
        return NAN;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        ratios.push_back(a.values[i] / b.values[i]);
    return Median(ratios);
}

std::string RatioText(double d)
{
    if (std::isnan(d))
        return "-";
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.2fx", d);
    return sz;
}

std::string TargetText(const Row& row)
{
    std::string s;
    for (const Target& t : row.targets) {
        if (!s.empty())
            s += ", ";
        char sz[64];
        std::snprintf(sz, sizeof sz, "<= %.3gx %s", t.dMax,
                      t.against == Against::PhysicsFS ? "PhysicsFS" : "limit");
        s += sz;
    }
    return s;
}

std::string MetText(const Row& row)
{
    bool bMet = true;
    for (const Target& t : row.targets) {
        // One missing ratio makes the whole verdict unknown, even when another target has already
        // failed.
        const double d = Ratio(row.vlx, t.against == Against::PhysicsFS ? row.physfs : row.limit);
        if (std::isnan(d))
            return "?";
        bMet = bMet && d <= t.dMax;
    }
    return bMet ? "yes" : "NO";
}

} // namespace

void RunRows(std::vector<Row>& rows, const Options& options)
{
    // The batch sizes of all rows are settled before the first recorded round.
    for (Row& row : rows)
        for (Measure* m : MeasuresOf(row))
            Calibrate(*m, options.dBatchSeconds);
    for (int r = 0; r < options.iRounds; ++r) {
        // Progress goes to the error stream, which keeps standard output free for the table.
        std::cerr << "round " << (r + 1) << "/" << options.iRounds << "\r" << std::flush;
        for (Row& row : rows) {
            std::vector<Measure*> measures = MeasuresOf(row);
            // Round r starts with measure r modulo their number, so three measures lead in turn. A
            // row needs at least one measure, as the remainder by zero is undefined.
            std::rotate(measures.begin(), measures.begin() + static_cast<long>(r % measures.size()),
                        measures.end());
            for (Measure* m : measures)
                RunOnce(*m);
        }
    }
    std::cerr << "\n";
}

std::string ResultTable(const std::vector<Row>& rows)
{
    // The header is an ordinary line of cells, so it takes part in the widths. Rows must supply
    // the same nine cells in this order.
    std::vector<std::vector<std::string>> cells = {{"workload", "vlxfile", "PhysicsFS", "limit",
                                                    "limit is", "vlx/PhysFS", "vlx/limit", "target",
                                                    "met"}};
    for (const Row& row : rows)
        cells.push_back({row.sLabel, Figure(row.vlx), Figure(row.physfs), Figure(row.limit),
                         row.sLimit, RatioText(Ratio(row.vlx, row.physfs)),
                         RatioText(Ratio(row.vlx, row.limit)), TargetText(row), MetText(row)});
    std::vector<std::size_t> widths(cells[0].size(), 0);
    for (const auto& line : cells)
        for (std::size_t c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line[c].size());
    std::ostringstream out;
    for (std::size_t l = 0; l < cells.size(); ++l) {
        out << "|";
        for (std::size_t c = 0; c < widths.size(); ++c)
            out << " " << cells[l][c] << std::string(widths[c] - cells[l][c].size(), ' ') << " |";
        out << "\n";
        // Markdown wants a rule below the header; the two extra dashes cover the spaces around a
        // cell.
        if (l == 0) {
            out << "|";
            for (std::size_t w : widths)
                out << std::string(w + 2, '-') << "|";
            out << "\n";
        }
    }
    return out.str();
}

} // namespace vlxbench
