#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

// Runs the benchmarks and prints, after them, how each pair's mean real time
// per iteration compares: ratios of one run, measured under the same load.
// pairs: {numerator, denominator} by benchmark name.
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    class Recorder : public benchmark::ConsoleReporter {
    public:
        std::map<std::string, double> seconds;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
                if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                    seconds[run.benchmark_name()] = run.GetAdjustedRealTime()
                                                    / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ConsoleReporter::ReportRuns(runs);
        }
    };
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const auto& [numerator, denominator] : pairs) {
        const auto a = recorder.seconds.find(numerator);
        const auto b = recorder.seconds.find(denominator);
        if (a != recorder.seconds.end() && b != recorder.seconds.end() && b->second > 0)
            std::printf("ratio %s / %s = %.3f\n", numerator.c_str(), denominator.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace kv::bench
