#pragma once

#include <benchmark/benchmark.h>

// The main of a benchmark whose reporter prints a table of its own after the runs.
template <typename Reporter> int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
