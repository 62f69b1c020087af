#pragma once

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One frame at 60 frames a second, in seconds.
inline constexpr double kFrameBudget = 1.0 / 60;

// After the runs: each benchmark's time for one frame as a fraction of the 60 fps budget, as a plain
// number a line, then the goal it is held to.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    BudgetReporter(std::string title, std::string goal)
        : m_title(std::move(title)), m_goal(std::move(goal)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                m_seconds[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        int width = int(m_title.size());
        for (const auto& entry : m_seconds)
            width = std::max(width, int(entry.first.size()));
        std::printf("\n%-*s %12s %12s\n", width, m_title.c_str(), "ms", "of budget");
        for (const auto& [name, seconds] : m_seconds)
            std::printf("%-*s %12.3f %12.4f\n", width, name.c_str(), seconds * 1e3, seconds / kFrameBudget);
        std::printf("%s (%.2f ms)\n", m_goal.c_str(), kFrameBudget * 1e3);
    }

private:
    std::string m_title;
    std::string m_goal;
    std::map<std::string, double> m_seconds;
};

// The main of a frame benchmark: the runs, then the table of budget fractions.
inline int runFrameBenchmarks(int argc, char** argv, const char* title, const char* goal) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BudgetReporter reporter(title, goal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
