#include "BenchmarkSupport.h"

#include "EditorTestAccess.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr double ringSeconds = 600.0;
    constexpr int ringLength = (int) (benchRate * ringSeconds);
    constexpr int fillBlockSize = 1200000;
    constexpr int windowWidth = 2400;
    constexpr int windowHeight = 1350;

    /** 440 Hz on the left and 660 Hz on the right, each with a loudness that changes
        every 10 ms, so that neighbouring columns differ as they do with music and the
        path is as ragged as a real one. Never silent: no capture ends and freezes the view. */
    juce::AudioBuffer<float> makeFillBlock()
    {
        juce::AudioBuffer<float> block (2, fillBlockSize);
        juce::Random random (0x4d69);
        constexpr int segment = 480;

        for (int start = 0; start < fillBlockSize; start += segment)
        {
            const auto gainLeft = 0.1f + 0.8f * random.nextFloat();
            const auto gainRight = 0.1f + 0.6f * random.nextFloat();

            for (int i = start; i < juce::jmin (start + segment, fillBlockSize); ++i)
            {
                const auto t = (double) i / benchRate;
                block.setSample (0, i, gainLeft * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t));
                block.setSample (1, i, gainRight * (float) std::sin (juce::MathConstants<double>::twoPi * 660.0 * t));
            }
        }

        return block;
    }

    //==============================================================================
    /** A processor with a full ten-minute ring and its editor open at the largest
        size, built once for every editor benchmark: filling 2 × 28.8 million samples
        takes far longer than the frames measured. */
    class FullRingEditor
    {
    public:
        FullRingEditor()
        {
            processor.setBufferSeconds (ringSeconds);
            processor.setRateAndBufferSizeDetails (benchRate, 512);
            processor.prepareToPlay (benchRate, 512);

            if (processor.getCapacity() != ringLength)
            {
                error = "the ring does not have the expected size";
                return;
            }

            // The ring repeats every 25 s, which changes nothing for the cost of a frame.
            auto block = makeFillBlock();
            juce::MidiBuffer midi;

            for (int done = 0; done < ringLength; done += fillBlockSize)
                processor.processBlock (block, midi);

            editor.reset (dynamic_cast<MirrowellAudioProcessorEditor*> (processor.createEditor()));

            if (editor == nullptr)
            {
                error = "the processor gave no editor";
                return;
            }

            access = std::make_unique<MirrowellEditorTestAccess> (*editor);
            editor->setSize (windowWidth, windowHeight);

            // The resize would otherwise settle 200 ms into a timed run and drop the cache there.
            access->resizePending() = false;

            // A tick only brings the newest 4096 samples over; the rest of the ring is
            // copied straight into the mirror the first tick has shaped.
            access->tick();
            copyRingIntoMirror();

            // Past the fade-in, with the level settled: the view as it stands once
            // the window has been open for a couple of seconds.
            for (int i = 0; i < 120; ++i)
                access->tick();

            error = checkLiveFullView();
        }

        ~FullRingEditor()
        {
            access.reset();
            editor.reset();
        }

        /** The zoom set as the slider sets it, then one whole frame so that the
            envelope of that view exists before anything is timed. */
        void setZoom (double zoom)
        {
            access->zoomSlider().setValue (zoom, juce::sendNotificationSync);
            frame (true);
        }

        /** One tick and one paint; true if the paint rebuilt the envelope. */
        bool frame (bool rebuild)
        {
            access->tick();

            if (rebuild)
                access->waveformCache().valid = false;

            const auto rebuilds = ! cacheFitsView();

            {
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
            }

            return rebuilds;
        }

        float zoom() { return access->zoom(); }
        int visibleSamples() { return access->visibleSamples(); }
        const juce::AudioBuffer<float>& mirror() { return access->mirror(); }
        const juce::Image& canvas() const { return image; }

        juce::String error;

    private:
        void copyRingIntoMirror()
        {
            auto& ring = MirrowellProcessorTestAccess (processor).ring();
            auto& mirror = access->mirror();

            if (mirror.getNumChannels() != ring.getNumChannels() || mirror.getNumSamples() != ring.getNumSamples())
                return;

            for (int ch = 0; ch < ring.getNumChannels(); ++ch)
                std::memcpy (mirror.getWritePointer (ch), ring.getReadPointer (ch), (size_t) ring.getNumSamples() * sizeof (float));
        }

        juce::String checkLiveFullView()
        {
            auto& ring = MirrowellProcessorTestAccess (processor).ring();
            const auto& mirror = access->mirror();

            if (processor.isFrozen() || access->autoFrozen())
                return "the view froze while the ring was filled";

            if (access->mirrorCapacity() != ringLength || access->validSamples() != ringLength
                || access->mirrorChannels() != 2 || mirror.getNumSamples() != ringLength || mirror.getNumChannels() != 2)
                return "the mirror does not hold a full ring";

            for (int ch = 0; ch < 2; ++ch)
            {
                if (std::memcmp (mirror.getReadPointer (ch), ring.getReadPointer (ch), (size_t) ringLength * sizeof (float)) != 0)
                    return "the mirror differs from the ring";

                // Every 10 ms of the mirror holds sound, so every column reads real data.
                for (int start = 0; start < ringLength; start += 480)
                    if (mirror.getMagnitude (ch, start, juce::jmin (480, ringLength - start)) < 0.05f)
                        return "part of the mirror is silent";
            }

            return {};
        }

        // The key paint compares before it reuses the envelope.
        bool cacheFitsView()
        {
            const auto& cache = access->waveformCache();
            return cache.valid && cache.cachedZoom == access->zoom() && cache.cachedCapacity == access->mirrorCapacity()
                   && cache.cachedVisible == access->visibleSamples()
                   && (int) cache.shownTop.size() == juce::jmax (0, editor->getWidth() - 8);
        }

        MirrowellAudioProcessor processor;
        std::unique_ptr<MirrowellAudioProcessorEditor> editor;
        std::unique_ptr<MirrowellEditorTestAccess> access;
        juce::Image image { juce::Image::ARGB, windowWidth, windowHeight, true };
    };

    std::unique_ptr<FullRingEditor>& sharedEditorStorage()
    {
        static std::unique_ptr<FullRingEditor> fixture;
        return fixture;
    }

    FullRingEditor* sharedEditor (benchmark::State& state)
    {
        auto& fixture = sharedEditorStorage();

        if (fixture == nullptr)
            fixture = std::make_unique<FullRingEditor>();

        if (fixture->error.isNotEmpty())
        {
            state.SkipWithError (fixture->error.toRawUTF8());
            return nullptr;
        }

        return fixture.get();
    }

    //==============================================================================
    void frameBenchmark (benchmark::State& state, double zoom, bool rebuild)
    {
        auto* fixture = sharedEditor (state);

        if (fixture == nullptr)
            return;

        fixture->setZoom (zoom);

        if (fixture->zoom() != (float) zoom)
        {
            state.SkipWithError ("the zoom slider did not set the zoom");
            return;
        }

        std::int64_t rebuilds = 0;

        for (auto _ : state)
        {
            if (fixture->frame (rebuild))
                ++rebuilds;

            benchmark::DoNotOptimize (fixture->canvas().getPixelAt (windowWidth / 2, windowHeight / 3));
            benchmark::ClobberMemory();
        }

        // A frame meant to reuse the envelope that rebuilt it is measuring something else.
        state.counters["rebuilds"] = benchmark::Counter ((double) rebuilds, benchmark::Counter::kAvgIterations);
        state.counters["visible"] = fixture->visibleSamples();
    }

    /** The floor: every sample of the ring read once, as a rebuild at zoom 1 must. */
    void plainSumOfRingBenchmark (benchmark::State& state)
    {
        auto* fixture = sharedEditor (state);

        if (fixture == nullptr)
            return;

        const auto& mirror = fixture->mirror();
        const auto numSamples = mirror.getNumSamples();

        for (auto _ : state)
        {
            // Independent partial sums, so that the loop waits on memory and not on
            // one chain of additions.
            constexpr int lanes = 16;
            float partial[lanes] = {};

            for (int ch = 0; ch < mirror.getNumChannels(); ++ch)
            {
                const auto* data = mirror.getReadPointer (ch);
                int i = 0;

                for (; i + lanes <= numSamples; i += lanes)
                    for (int k = 0; k < lanes; ++k)
                        partial[k] += data[i + k];

                for (; i < numSamples; ++i)
                    partial[0] += data[i];
            }

            float sum = 0.0f;

            for (const auto p : partial)
                sum += p;

            benchmark::DoNotOptimize (sum);
        }

        const auto samples = (std::int64_t) numSamples * mirror.getNumChannels();
        state.SetItemsProcessed (state.iterations() * samples);
        state.SetBytesProcessed (state.iterations() * samples * (std::int64_t) sizeof (float));
    }
}

//==============================================================================
void mirrowell::bench::registerEditorBenchmarks()
{
    const std::string floor = "plainSumOfRing/600s";

    for (const auto zoom : { 1, 64 })
    {
        for (const auto rebuild : { true, false })
        {
            const auto name = "editorFrame/zoom:" + std::to_string (zoom) + "/envelope:" + (rebuild ? "rebuilt" : "reused");

            benchmark::RegisterBenchmark (name.c_str(), [zoom, rebuild] (benchmark::State& s)
            {
                frameBenchmark (s, (double) zoom, rebuild);
            })->Unit (benchmark::kMillisecond);

            ratioPairs().emplace_back (name, floor);
            frameBudgetNames().push_back (name);
        }
    }

    benchmark::RegisterBenchmark (floor.c_str(), plainSumOfRingBenchmark)->Unit (benchmark::kMillisecond);
}

void mirrowell::bench::releaseEditorBenchmarks()
{
    sharedEditorStorage().reset();
}
