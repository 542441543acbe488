#include "BenchmarkSupport.h"

#include "EditorTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr double ringSeconds = 600.0;
    constexpr int ringLength = (int) (benchRate * ringSeconds);
    constexpr std::int64_t exportBytes = 2 * (std::int64_t) ringLength * (std::int64_t) sizeof (float);
    constexpr int fillBlockSize = 480'000;

    /** TMPDIR, where the exports go, moved to a folder of this benchmark's own for as
        long as it runs, so that the 230 MB files never pile up in the user's. */
    class ExportFolder
    {
    public:
        ExportFolder()
        {
            if (const auto* previous = std::getenv ("TMPDIR"))
                previousTmpDir = std::string (previous);

            auto pattern = (fs::temp_directory_path() / "mirrowell-export-bench-XXXXXX").string();

            if (::mkdtemp (pattern.data()) != nullptr && ::setenv ("TMPDIR", pattern.c_str(), 1) == 0)
                folder = pattern;
        }

        ~ExportFolder()
        {
            if (previousTmpDir.has_value())
                ::setenv ("TMPDIR", previousTmpDir->c_str(), 1);
            else
                ::unsetenv ("TMPDIR");

            std::error_code ignored;

            if (! folder.empty())
                fs::remove_all (folder, ignored);
        }

        bool isInUse() const
        {
            return ! folder.empty()
                && juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString() == folder.string();
        }

        juce::File childFile (const char* name) const { return juce::File (juce::String ((folder / name).string())); }

    private:
        fs::path folder;
        std::optional<std::string> previousTmpDir;
    };

    /** A field of /proc/self/status in megabytes: VmRSS now, VmHWM the peak. */
    double statusMegabytes (const char* field)
    {
        double megabytes = 0.0;

        if (auto* status = std::fopen ("/proc/self/status", "r"))
        {
            char line[256];
            const auto length = std::strlen (field);

            while (std::fgets (line, sizeof (line), status) != nullptr)
                if (std::strncmp (line, field, length) == 0)
                    megabytes = std::atof (line + length) / 1024.0;

            std::fclose (status);
        }

        return megabytes;
    }

    /** Starts the resident peak afresh, so that each benchmark reports its own and not
        the largest of those that ran before it in the same process. */
    bool resetPeakResident()
    {
        auto* refs = std::fopen ("/proc/self/clear_refs", "w");

        if (refs == nullptr)
            return false;

        const auto written = std::fputs ("5", refs) >= 0;
        return std::fclose (refs) == 0 && written;
    }

    /** A full ten-minute ring with its editor open and frozen, the selection covering
        every sample: the largest export a user can make. */
    class FrozenFullRing
    {
    public:
        FrozenFullRing()
        {
            // Playback capture off: a capture must not end and move the selection.
            processor.setBufferSeconds (ringSeconds);
            processor.setRateAndBufferSizeDetails (benchRate, 512);
            processor.prepareToPlay (benchRate, 512);
            processor.setPlaybackCaptureEnabled (false);

            if (processor.getCapacity() != ringLength)
            {
                error = "the ring does not have the expected size";
                return;
            }

            juce::AudioBuffer<float> block (2, fillBlockSize);
            juce::Random random (0x6578);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < fillBlockSize; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            juce::MidiBuffer midi;

            for (int done = 0; done < ringLength; done += fillBlockSize)
                processor.processBlock (block, midi);

            editor.reset (dynamic_cast<MirrowellAudioProcessorEditor*> (processor.createEditor()));

            if (editor == nullptr)
            {
                error = "the processor gave no editor";
                return;
            }

            processor.setPlaybackCaptureEnabled (false);
            access = std::make_unique<MirrowellEditorTestAccess> (*editor);
            access->playbackCaptureOn() = false;
            access->tick();
            access->applyFreeze (true);

            if (access->validSamples() != ringLength || access->mirrorCapacity() != ringLength)
            {
                error = "the editor does not see a full ring";
                return;
            }

            access->selectionActive() = true;
            access->selectionWraps() = false;
            access->selStart() = 0;
            access->selEnd() = ringLength - 1;
            access->viewMode() = 0;
        }

        ~FrozenFullRing()
        {
            access.reset();
            editor.reset();
        }

        bool exportSelection() { return access->exportSelection(); }
        juce::File lastExportFile() { return access->lastExportFile(); }

        juce::String error;

    private:
        MirrowellAudioProcessor processor;
        std::unique_ptr<MirrowellAudioProcessorEditor> editor;
        std::unique_ptr<MirrowellEditorTestAccess> access;
    };

    /** Resident memory as the timed loop starts, and its peak while the loop ran. */
    class MemoryWatch
    {
    public:
        MemoryWatch() : peakWasReset (resetPeakResident()), residentBefore (statusMegabytes ("VmRSS:")) {}

        void report (benchmark::State& state) const
        {
            state.SetBytesProcessed (state.iterations() * exportBytes);
            state.counters["rssBeforeMB"] = residentBefore;
            state.counters["peakRssMB"] = statusMegabytes ("VmHWM:");
            state.counters["peakResetOk"] = peakWasReset ? 1.0 : 0.0;
        }

    private:
        bool peakWasReset;
        double residentBefore;
    };

    //==============================================================================
    /** The whole export of all 2 × 28.8 million samples, read from the ring and written. */
    void exportSelectionBenchmark (benchmark::State& state)
    {
        const ExportFolder folder;

        if (! folder.isInUse())
        {
            state.SkipWithError ("could not move TMPDIR to a folder of its own");
            return;
        }

        FrozenFullRing ring;

        if (ring.error.isNotEmpty())
        {
            state.SkipWithError (ring.error.toRawUTF8());
            return;
        }

        const MemoryWatch memory;

        for (auto _ : state)
        {
            const auto ok = ring.exportSelection();

            state.PauseTiming();
            const auto file = ring.lastExportFile();

            // The header comes on top of the samples; anything shorter lost some.
            const auto complete = ok && file.getSize() > exportBytes;
            file.deleteFile();
            state.ResumeTiming();

            if (! complete)
            {
                state.SkipWithError ("the export did not write the whole ring");
                return;
            }
        }

        memory.report (state);
    }

    /** The floor: the same number of bytes written to the same folder in large
        chunks from one small block that stays in the cache. */
    bool writePlainFile (const juce::File& file)
    {
        constexpr int chunkBytes = 960'000;
        static_assert (exportBytes % chunkBytes == 0);
        static const juce::HeapBlock<char> chunk (chunkBytes, true);

        bool ok = false;

        {
            juce::FileOutputStream out (file, 32768);
            ok = out.openedOk();

            for (std::int64_t done = 0; ok && done < exportBytes; done += chunkBytes)
                ok = out.write (chunk.getData(), (size_t) chunkBytes);
        }

        return ok && file.getSize() == exportBytes;
    }

    void plainFileWriteBenchmark (benchmark::State& state)
    {
        const ExportFolder folder;

        if (! folder.isInUse())
        {
            state.SkipWithError ("could not move TMPDIR to a folder of its own");
            return;
        }

        const auto file = folder.childFile ("plain.bin");
        const MemoryWatch memory;

        for (auto _ : state)
        {
            const auto complete = writePlainFile (file);

            state.PauseTiming();
            file.deleteFile();
            state.ResumeTiming();

            if (! complete)
            {
                state.SkipWithError ("the plain write did not complete");
                return;
            }
        }

        memory.report (state);
    }

    /** The export and the plain write taking turns in one loop, so that both meet
        the same load on a shared machine: the median of the ratios of each pair is
        the figure to compare, and the peak memory above the ring and the mirror
        is what the export itself needs. */
    void exportBesidePlainWriteBenchmark (benchmark::State& state)
    {
        const ExportFolder folder;

        if (! folder.isInUse())
        {
            state.SkipWithError ("could not move TMPDIR to a folder of its own");
            return;
        }

        FrozenFullRing ring;

        if (ring.error.isNotEmpty())
        {
            state.SkipWithError (ring.error.toRawUTF8());
            return;
        }

        const auto plainFile = folder.childFile ("plain.bin");
        const MemoryWatch memory;
        std::vector<double> exportMs, plainMs, ratios;
        bool exportFirst = true;

        const auto timed = [] (auto&& work)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto ok = work();
            return std::make_pair (ok, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        };

        for (auto _ : state)
        {
            std::pair<bool, double> exported, plain;

            if (exportFirst)
            {
                exported = timed ([&] { return ring.exportSelection(); });
                plain = timed ([&] { return writePlainFile (plainFile); });
            }
            else
            {
                plain = timed ([&] { return writePlainFile (plainFile); });
                exported = timed ([&] { return ring.exportSelection(); });
            }

            exportFirst = ! exportFirst;
            const auto file = ring.lastExportFile();
            const auto complete = exported.first && file.getSize() > exportBytes && plain.first;
            file.deleteFile();
            plainFile.deleteFile();

            if (! complete)
            {
                state.SkipWithError ("the export or the plain write did not complete");
                return;
            }

            state.SetIterationTime (exported.second / 1000.0);
            exportMs.push_back (exported.second);
            plainMs.push_back (plain.second);
            ratios.push_back (exported.second / plain.second);
        }

        const auto median = [] (std::vector<double> values)
        {
            std::sort (values.begin(), values.end());
            return values.empty() ? 0.0 : values[values.size() / 2];
        };

        memory.report (state);
        state.counters["exportMs"] = median (exportMs);
        state.counters["plainMs"] = median (plainMs);
        state.counters["ratio"] = median (ratios);
        state.counters["peakAboveRingAndMirrorMB"] = statusMegabytes ("VmHWM:") - state.counters["rssBeforeMB"];
    }

    // Registered as the program starts, so the runner needs no call for them; the
    // editor each one builds lives only while it runs, inside the runner's JUCE scope.
    // A fixed count keeps the ten-minute ring from being filled again for every trial
    // run; the library then names each run with that count.
    const bool registered = []
    {
        constexpr int iterations = 5;
        const std::string suffix = "/iterations:" + std::to_string (iterations);

        benchmark::RegisterBenchmark ("exportSelection/600s", exportSelectionBenchmark)
            ->Unit (benchmark::kMillisecond)->Iterations (iterations);
        benchmark::RegisterBenchmark ("plainFileWrite/600s", plainFileWriteBenchmark)
            ->Unit (benchmark::kMillisecond)->Iterations (iterations);
        benchmark::RegisterBenchmark ("exportBesidePlainWrite/600s", exportBesidePlainWriteBenchmark)
            ->Unit (benchmark::kMillisecond)->Iterations (9)->UseManualTime();

        mirrowell::bench::ratioPairs().emplace_back ("exportSelection/600s" + suffix, "plainFileWrite/600s" + suffix);
        return true;
    }();
}
