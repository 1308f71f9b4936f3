#pragma once
// How the older dialog set's benchmark programs run their cases. Each case has our side and the
// reference as rows of their own; a case may also have a paired row that runs both sides batch
// against batch in one loop (zrbench::Compare), so that a burst of other work on a shared
// machine falls on both alike. The closing table gives the ratio of the separate rows' median
// times and, for a paired case, the median over the repetitions of the batch pairs' median
// ratio ("ratio_median"), which is the one to hold against the target.
#include "SideBySide.h"
#include "UiBenchWorld.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace legacybench
{
struct tCase
{
    const char* name;
    void (*ours)(benchmark::State&);
    void (*reference)(benchmark::State&);
    void (*paired)(benchmark::State&); // may be null
    double target;
};

class cRatioReporter : public uibench::cTimeReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        cTimeReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const auto it = run.counters.find("ratio_median");
            if (it != run.counters.end())
                m_ratios[run.benchmark_name()].push_back(it->second.value);
        }
    }
    // The median of the repetitions' median ratios; 0 when the row did not run.
    double Ratio(const std::string& name)
    {
        std::vector<double>& r = m_ratios[name];
        if (r.empty())
            return 0.0;
        std::sort(r.begin(), r.end());
        return r.size() % 2 ? r[r.size() / 2] : 0.5 * (r[r.size() / 2 - 1] + r[r.size() / 2]);
    }

private:
    std::map<std::string, std::vector<double>> m_ratios;
};

template <size_t N> int RunCases(int argc, char** argv, const tCase (&cases)[N])
{
    benchmark::Initialize(&argc, argv);
    for (const tCase& c : cases)
    {
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(), c.ours);
        benchmark::RegisterBenchmark((std::string(c.name) + "/reference").c_str(), c.reference);
        if (c.paired)
            benchmark::RegisterBenchmark((std::string(c.name) + "/paired").c_str(), c.paired);
    }
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n%-12s %16s %14s %8s\n", "case", "ours / reference", "paired median", "target");
    for (const tCase& c : cases)
    {
        const double ours = reporter.Time(std::string(c.name) + "/ours");
        const double ref = reporter.Time(std::string(c.name) + "/reference");
        const double paired = c.paired ? reporter.Ratio(std::string(c.name) + "/paired") : 0.0;
        if (ours <= 0 && paired <= 0)
            continue;
        char separate[32] = "-", median[32] = "-";
        if (ours > 0 && ref > 0)
            snprintf(separate, sizeof separate, "%.2f", ours / ref);
        if (paired > 0)
            snprintf(median, sizeof median, "%.2f", paired);
        printf("%-12s %16s %14s %8.2f\n", c.name, separate, median, c.target);
    }
    benchmark::Shutdown();
    return 0;
}
} // namespace legacybench
