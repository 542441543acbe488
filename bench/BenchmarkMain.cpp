/*
 * Runs the benchmarks with HOME moved to a temporary folder, then prints how each one compares
 * with its baseline and with a frame. The register functions add benchmarks and fill two shared
 * lists of names. While the benchmarks run, the reporter stores each time in nanoseconds under its
 * run name, and at the end it looks the listed names up. Registration therefore has to come before
 * the run, and the editor fixtures are released while JUCE is still up.
 */
#include "BenchmarkSupport.h"

#include "processor/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace mirrowell::bench
{
    std::vector<std::pair<std::string, std::string>>& ratioPairs()
    {
        // Built on the first call, so it exists whenever a register function appends to it. Names
        // must equal the full run name the library reports, including any suffix such as
        // /real_time, or the pair is silently left out of the table.
        static std::vector<std::pair<std::string, std::string>> pairs;
        return pairs;
    }

    std::vector<std::string>& frameBudgetNames()
    {
        static std::vector<std::string> names;
        return names;
    }
}

namespace
{
    // A 60 Hz frame, rounded down so that a figure under it leaves some margin.
    constexpr double frameBudgetNs = 16.0e6;

    /** The console report, followed by each benchmark's time over its plain baseline's
        and, for a frame, over the frame's budget. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        using benchmark::ConsoleReporter::ConsoleReporter;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            benchmark::ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                // A failed run leaves no entry, so Finalize drops the rows that need it.
                if (run.error_occurred)
                    continue;

                // With repetitions the mean stands for the benchmark.
                if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                    realTimeNs[run.run_name.str()] = run.GetAdjustedRealTime() * multiplierToNs (run.time_unit);
                else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                    realTimeNs[run.run_name.str()] = run.GetAdjustedRealTime() * multiplierToNs (run.time_unit);
            }
        }

        void Finalize() override
        {
            // Ratios wait until here because a baseline may run after what is measured against it,
            // as plainSumOfRing does.
            benchmark::ConsoleReporter::Finalize();

            auto& out = GetOutputStream();
            bool headerDone = false;

            for (const auto& [name, baseline] : mirrowell::bench::ratioPairs())
            {
                const auto measured = realTimeNs.find (name);
                const auto plain = realTimeNs.find (baseline);

                // A command-line filter can leave out either side of a pair. The zero check
                // protects the division below.
                if (measured == realTimeNs.end() || plain == realTimeNs.end() || plain->second <= 0.0)
                    continue;

                // The heading is printed with the first row, so a run without matching pairs shows
                // no empty table.
                if (! headerDone)
                {
                    out << "\nTime per iteration over the plain baseline of the same samples (wall clock):\n";
                    headerDone = true;
                }

                char line[256];
                std::snprintf (line, sizeof (line), "%-36s / %-30s = %6.2f\n",
                               name.c_str(), baseline.c_str(), measured->second / plain->second);
                out << line;
            }

            headerDone = false;

            for (const auto& name : mirrowell::bench::frameBudgetNames())
            {
                const auto measured = realTimeNs.find (name);

                if (measured == realTimeNs.end())
                    continue;

                if (! headerDone)
                {
                    out << "\nTime per frame over the 16 ms of a 60 Hz frame (wall clock):\n";
                    headerDone = true;
                }

                // A 4 ms frame gives 4.0e6 / 16.0e6 = 0.250; exactly 1.0 already counts as over.
                const auto share = measured->second / frameBudgetNs;

                char line[256];
                std::snprintf (line, sizeof (line), "%-36s / %-30s = %6.3f%s\n",
                               name.c_str(), "16 ms frame", share, share >= 1.0 ? "  OVER THE FRAME" : "");
                out << line;
            }
        }

    private:
        // The adjusted time comes in the unit the benchmark was registered with: 2.5 in
        // milliseconds becomes 2.5e6 ns, comparable with frameBudgetNs.
        static double multiplierToNs (benchmark::TimeUnit unit)
        {
            switch (unit)
            {
                case benchmark::kSecond:      return 1.0e9;
                case benchmark::kMillisecond: return 1.0e6;
                case benchmark::kMicrosecond: return 1.0e3;
                case benchmark::kNanosecond:  return 1.0;
            }

            return 1.0;
        }

        std::map<std::string, double> realTimeNs;
    };

    //==============================================================================
    /** HOME in a folder of its own for the whole run, so the processors' settings
        file is never the user's. */
    class TemporaryHome
    {
    public:
        TemporaryHome()
        {
            auto pattern = (std::filesystem::temp_directory_path() / "mirrowell-bench-home-XXXXXX").string();

            // mkdtemp writes the final name over the X's in place, so it needs the string's own
            // writable buffer.
            if (::mkdtemp (pattern.data()) == nullptr)
                return;

            // A non-empty folder is the sign of success that isInUse and the destructor test.
            folder = pattern;

            if (::setenv ("HOME", folder.c_str(), 1) != 0)
                folder.clear();
        }

        ~TemporaryHome()
        {
            if (! folder.empty())
            {
                // The error_code overload keeps a failed removal from throwing out of the
                // destructor.
                std::error_code ignored;
                std::filesystem::remove_all (folder, ignored);
            }
        }

        // Asks where the settings file really resolves to, since setting HOME alone does not prove
        // that the lookup follows it.
        bool isInUse() const
        {
            return ! folder.empty()
                && mirrowell::settingsFileLocation().isAChildOf (juce::File (juce::String (folder)));
        }

    private:
        std::string folder;
    };
}

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after everything that might still write
    // settings.
    const TemporaryHome home;

    if (! home.isInUse())
    {
        std::fprintf (stderr, "mirrowell_benchmarks: could not move HOME to a temporary folder\n");
        return 1;
    }

    // Initialize takes the flags it knows out of argv, so whatever remains is reported as
    // unrecognised.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    int result = 0;

    {
        // The processor's settings file is a juce::Timer, so a message manager must exist.
        const juce::ScopedJuceInitialiser_GUI juce;

        mirrowell::bench::registerProcessorBenchmarks();
        mirrowell::bench::registerEditorBenchmarks();
        mirrowell::bench::registerCoverageBenchmarks();

        RatioReporter reporter (::isatty (STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                         : benchmark::ConsoleReporter::OO_Tabular);

        // The return value is the number of benchmarks matched, so a filter that matches nothing
        // exits with 1. A benchmark skipped with an error still counts as matched.
        if (benchmark::RunSpecifiedBenchmarks (&reporter) == 0)
            result = 1;

        // The fixtures sit in function-level statics, which would otherwise last until after main
        // returns.
        mirrowell::bench::releaseEditorBenchmarks();
        benchmark::Shutdown();
    }

    return result;
}
