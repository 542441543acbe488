#pragma once

#include <string>
#include <utility>
#include <vector>

/** What the benchmark files share with the runner in BenchmarkMain.cpp. */
namespace mirrowell::bench
{
    /** Each benchmark paired with the plain baseline it is measured against. */
    std::vector<std::pair<std::string, std::string>>& ratioPairs();

    /** Benchmarks whose time is also shown as a share of one 16 ms frame. */
    std::vector<std::string>& frameBudgetNames();

    void registerProcessorBenchmarks();
    void registerEditorBenchmarks();
    void registerCoverageBenchmarks();

    /** Frees what the editor benchmarks share. Called after the run and before JUCE
        shuts down, since an editor cannot outlive the message manager. */
    void releaseEditorBenchmarks();
}
