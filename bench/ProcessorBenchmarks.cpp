/*
 * Times three calls of the processor, processBlock, copyRecent and snapshotRing, each beside a
 * plain copy of as many samples, so that the ratio shows what the processor adds to moving the
 * data. Each benchmark builds its own processor or buffers before its timed loop and reports its
 * throughput after it. Registration gives both sides their names and stores the pairs that the
 * runner looks up for its ratio table. The processors need a message manager, so the benchmarks
 * must run inside the runner's JUCE scope.
 */
#include "BenchmarkSupport.h"

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
    constexpr double benchRate = 48000.0;
    // The length of the plain copy and the throughput figures of both copyRecent benchmarks rest
    // on this, so it has to agree with what copyRecent moves in a call.
    constexpr int recentSamples = 4096;

    // Samples per channel: 120 s gives 5,760,000 and 600 s gives 28,800,000, both well within an
    // int.
    int ringSamples (double seconds) { return (int) (benchRate * seconds); }

    /** A host that is playing, so the transport path runs as it does in a session. */
    class PlayingHead : public juce::AudioPlayHead
    {
    public:
        // Gives the same answer at each call: playing at 120 BPM, with no time or sample position
        // set.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
    };

    /** A 440 Hz sine at half scale: loud enough that every scan for sound finds it. */
    juce::AudioBuffer<float> makeSineBlock (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);

        // A quarter period is about 27 samples, so even the 32-sample block reaches the peak. The
        // phase jumps where one block follows another, which does not matter to a timing.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / benchRate));

        return block;
    }

    juce::AudioBuffer<float> makeFilledBuffer (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        // Every page is touched here, as the processor's ring is by its reset.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, numSamples);

        return buffer;
    }

    // An item is one sample position, while bytes count both channels: 4096 samples make 4096
    // items and 4096 * 2 * 4 = 32,768 bytes per iteration. Call it after the timed loop, when the
    // iteration count is final.
    void setSampleRates (benchmark::State& state, std::int64_t samplesPerIteration)
    {
        state.SetItemsProcessed (state.iterations() * samplesPerIteration);
        state.SetBytesProcessed (state.iterations() * samplesPerIteration * 2 * (std::int64_t) sizeof (float));
    }

    //==============================================================================
    bool prepareProcessor (benchmark::State& state, MirrowellAudioProcessor& processor,
                           double seconds, int blockSize)
    {
        processor.setBufferSeconds (seconds);
        processor.setRateAndBufferSizeDetails (benchRate, blockSize);
        processor.prepareToPlay (benchRate, blockSize);

        // A ring of another size would make the comparison with the plain buffer meaningless. On
        // false the error is already set, and the caller only has to return before its loop.
        if (processor.getCapacity() != ringSamples (seconds))
        {
            state.SkipWithError ("the ring does not have the expected size");
            return false;
        }

        return true;
    }

    //============================================================================== processBlock
    void processBlockBenchmark (benchmark::State& state, int blockSize, bool captureOn)
    {
        MirrowellAudioProcessor processor;
        PlayingHead head;
        processor.setPlayHead (&head);

        if (! prepareProcessor (state, processor, 120.0, blockSize))
            return;

        processor.setPlaybackCaptureEnabled (captureOn);

        auto block = makeSineBlock (blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            processor.processBlock (block, midi);
            benchmark::ClobberMemory();
        }

        // A level of zero means the sine was not taken in, so the loop timed something other than
        // the intended work.
        if (processor.getRmsLevel() <= 0.0f)
            state.SkipWithError ("the blocks did not reach the ring");

        setSampleRates (state, blockSize);
    }

    void plainCopyIntoRingBenchmark (benchmark::State& state, int blockSize)
    {
        auto ring = makeFilledBuffer (ringSamples (120.0));
        const auto block = makeSineBlock (blockSize);
        const auto capacity = ring.getNumSamples();
        int writePos = 0;

        // Handing the pointers to DoNotOptimize makes the memory behind them visible to
        // ClobberMemory, so the compiler must keep copies that nothing here reads back.
        float* const dest[] = { ring.getWritePointer (0), ring.getWritePointer (1) };
        benchmark::DoNotOptimize (dest[0]);
        benchmark::DoNotOptimize (dest[1]);

        for (auto _ : state)
        {
            // Splits a block at the end of the ring. With 4096 samples, 1406 blocks reach position
            // 5,758,976; the next puts 1024 at the end and 3072 at the start, leaving writePos at
            // 3072. Blocks of 32 and 256 divide the ring evenly, so their second copy is always
            // zero bytes.
            const auto firstRun = juce::jmin (blockSize, capacity - writePos);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* source = block.getReadPointer (ch);
                std::memcpy (dest[ch] + writePos, source, (size_t) firstRun * sizeof (float));
                std::memcpy (dest[ch], source + firstRun, (size_t) (blockSize - firstRun) * sizeof (float));
            }

            writePos = (writePos + blockSize) % capacity;
            benchmark::ClobberMemory();
        }

        setSampleRates (state, blockSize);
    }

    //============================================================================== copyRecent
    void copyRecentBenchmark (benchmark::State& state)
    {
        MirrowellAudioProcessor processor;

        if (! prepareProcessor (state, processor, 120.0, 512))
            return;

        // About a second of audio, so the newest positions sit well inside the ring.
        auto block = makeSineBlock (512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 100; ++i)
            processor.processBlock (block, midi);

        juce::AudioBuffer<float> mirror;
        int capacity = 0, validSamples = 0, channels = 0, writePos = 0;

        // The first call gives the mirror its shape; only the copies after it are steady.
        if (! processor.copyRecent (mirror, capacity, validSamples, channels, writePos))
        {
            state.SkipWithError ("copyRecent refused the first copy");
            return;
        }

        for (auto _ : state)
        {
            // No block is processed between the calls, so the ring holds the same audio for each
            // iteration.
            const auto copied = processor.copyRecent (mirror, capacity, validSamples, channels, writePos);
            benchmark::DoNotOptimize (copied);
            benchmark::ClobberMemory();
        }

        setSampleRates (state, recentSamples);
    }

    void plainCopyRecentBenchmark (benchmark::State& state)
    {
        const auto ring = makeFilledBuffer (ringSamples (120.0));
        auto mirror = makeFilledBuffer (ring.getNumSamples());
        // 51,200 - 4096 = 47,104: the window ends where the 100 blocks of copyRecentBenchmark
        // would end if written from position 0, and it does not wrap.
        const auto start = 100 * 512 - recentSamples;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (mirror.getWritePointer (ch) + start, ring.getReadPointer (ch) + start,
                             (size_t) recentSamples * sizeof (float));

            benchmark::ClobberMemory();
        }

        setSampleRates (state, recentSamples);
    }

    //============================================================================== snapshotRing
    void snapshotRingBenchmark (benchmark::State& state)
    {
        MirrowellAudioProcessor processor;

        if (! prepareProcessor (state, processor, 600.0, 512))
            return;

        // A snapshot is only taken of a frozen view or a finished capture.
        processor.setFrozen (true);
        const auto expected = processor.getCapacity();

        for (auto _ : state)
        {
            // The copy dies at the end of each iteration, so the time includes allocating and
            // freeing about 230 MB, as it does in the plain version.
            const auto copy = processor.snapshotRing();

            // Without this check an empty result would pass for a very fast snapshot.
            if (copy.getNumSamples() != expected)
            {
                state.SkipWithError ("snapshotRing gave no copy");
                break;
            }

            benchmark::DoNotOptimize (copy.getReadPointer (0));
        }

        setSampleRates (state, expected);
    }

    void plainAllocateAndCopyBenchmark (benchmark::State& state)
    {
        const auto ring = makeFilledBuffer (ringSamples (600.0));
        const auto numSamples = ring.getNumSamples();

        for (auto _ : state)
        {
            // Allocated inside the loop on purpose: snapshotRing returns a new buffer each time,
            // so the baseline has to pay for one too.
            juce::AudioBuffer<float> copy (2, numSamples);

            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (copy.getWritePointer (ch), ring.getReadPointer (ch), (size_t) numSamples * sizeof (float));

            benchmark::DoNotOptimize (copy.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        setSampleRates (state, numSamples);
    }
}

//==============================================================================
// Each benchmark is paired with the plain copy it is measured against.
void mirrowell::bench::registerProcessorBenchmarks()
{
    // Three block sizes with capture off and on make six benchmarks over three baselines, as both
    // capture settings share the baseline of their block size.
    for (const auto blockSize : { 32, 256, 4096 })
    {
        const auto suffix = "/block:" + std::to_string (blockSize);
        const auto baseline = "plainCopyIntoRing" + suffix;

        for (const auto captureOn : { false, true })
        {
            const auto name = std::string ("processBlock/capture:") + (captureOn ? "on" : "off") + suffix;

            // Captured by value, because the lambda runs long after these loop variables are gone.
            benchmark::RegisterBenchmark (name.c_str(), [blockSize, captureOn] (benchmark::State& s)
            {
                processBlockBenchmark (s, blockSize, captureOn);
            });

            // The reporter finds times by exact name, so these strings must stay identical to the
            // registered ones; a mismatch silently drops the line from the table.
            ratioPairs().emplace_back (name, baseline);
        }

        benchmark::RegisterBenchmark (baseline.c_str(), [blockSize] (benchmark::State& s)
        {
            plainCopyIntoRingBenchmark (s, blockSize);
        });
    }

    benchmark::RegisterBenchmark ("copyRecent/4096", copyRecentBenchmark);
    benchmark::RegisterBenchmark ("plainCopy/4096", plainCopyRecentBenchmark);
    ratioPairs().emplace_back ("copyRecent/4096", "plainCopy/4096");

    // Shown in milliseconds for readability; the reporter converts to nanoseconds first, so the
    // unit does not affect the ratio.
    benchmark::RegisterBenchmark ("snapshotRing/600s", snapshotRingBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("plainAllocateAndCopy/600s", plainAllocateAndCopyBenchmark)->Unit (benchmark::kMillisecond);
    ratioPairs().emplace_back ("snapshotRing/600s", "plainAllocateAndCopy/600s");
}
