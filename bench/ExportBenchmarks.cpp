#include "BenchmarkSupport.h"

#include "EditorTestAccess.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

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
    /** Snapshot, copy and WAV write of all 2 × 28.8 million samples. */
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

    /** The floor: the same number of bytes written to the same folder in large chunks. */
    void plainFileWriteBenchmark (benchmark::State& state)
    {
        const ExportFolder folder;

        if (! folder.isInUse())
        {
            state.SkipWithError ("could not move TMPDIR to a folder of its own");
            return;
        }

        constexpr int chunkBytes = 960'000;
        static_assert (exportBytes % chunkBytes == 0);

        juce::HeapBlock<char> chunk (chunkBytes, true);
        const auto file = folder.childFile ("plain.bin");
        const MemoryWatch memory;

        for (auto _ : state)
        {
            bool ok = false;

            {
                juce::FileOutputStream out (file, 32768);
                ok = out.openedOk();

                for (std::int64_t done = 0; ok && done < exportBytes; done += chunkBytes)
                    ok = out.write (chunk.getData(), (size_t) chunkBytes);
            }

            state.PauseTiming();
            const auto complete = ok && file.getSize() == exportBytes;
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

        mirrowell::bench::ratioPairs().emplace_back ("exportSelection/600s" + suffix, "plainFileWrite/600s" + suffix);
        return true;
    }();
}
