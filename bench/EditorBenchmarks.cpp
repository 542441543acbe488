#include "BenchmarkSupport.h"

#include "EditorTestAccess.h"
#include "editor/Envelope.h"
#include "editor/MirrorBlockSummaries.h"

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

            // Written behind the ticks' back, so the summaries are brought up to date here.
            access->summariseWholeMirror();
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

    //==============================================================================
    /** Pink noise (Paul Kellet's filter over white noise) at about -12 dBFS RMS, the
        same on both channels but for its sign on the right: music-like, never silent. */
    class PinkNoise
    {
    public:
        void fill (juce::AudioBuffer<float>& block)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto white = random.nextFloat() * 2.0f - 1.0f;
                b0 = 0.99886f * b0 + white * 0.0555179f;
                b1 = 0.99332f * b1 + white * 0.0750759f;
                b2 = 0.96900f * b2 + white * 0.1538520f;
                b3 = 0.86650f * b3 + white * 0.3104856f;
                b4 = 0.55000f * b4 + white * 0.5329522f;
                b5 = -0.7616f * b5 - white * 0.0168980f;
                const auto pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f) * 0.06f;
                b6 = white * 0.115926f;
                block.setSample (0, i, pink);
                block.setSample (1, i, -0.8f * pink);
            }
        }

    private:
        juce::Random random { 0x70696e6b };
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    };

    constexpr double liveRingSeconds = 120.0;
    constexpr int liveRingLength = (int) (benchRate * liveRingSeconds);
    constexpr int samplesPerTick = 800; // 48 kHz at 60 Hz

    /** A window live on pink noise, its ring half full (filling) or full, fed a tick's
        worth of new audio before every frame, as a running window is. */
    class LiveEditor
    {
    public:
        explicit LiveEditor (bool full)
        {
            processor.setBufferSeconds (liveRingSeconds);
            processor.setRateAndBufferSizeDetails (benchRate, 512);
            processor.prepareToPlay (benchRate, 512);

            if (processor.getCapacity() != liveRingLength)
            {
                error = "the ring does not have the expected size";
                return;
            }

            juce::AudioBuffer<float> block (2, 480000);
            const auto prefill = full ? liveRingLength + 480000 : liveRingLength / 2;

            for (int done = 0; done < prefill; done += block.getNumSamples())
            {
                noise.fill (block);
                processor.processBlock (block, midi);
            }

            editor.reset (dynamic_cast<MirrowellAudioProcessorEditor*> (processor.createEditor()));

            if (editor == nullptr)
            {
                error = "the processor gave no editor";
                return;
            }

            access = std::make_unique<MirrowellEditorTestAccess> (*editor);
            access->tick();

            auto& ring = MirrowellProcessorTestAccess (processor).ring();
            auto& mirror = access->mirror();

            if (mirror.getNumSamples() != ring.getNumSamples() || mirror.getNumChannels() != ring.getNumChannels())
            {
                error = "the mirror does not have the ring's shape";
                return;
            }

            for (int ch = 0; ch < ring.getNumChannels(); ++ch)
                std::memcpy (mirror.getWritePointer (ch), ring.getReadPointer (ch), (size_t) ring.getNumSamples() * sizeof (float));
        }

        ~LiveEditor()
        {
            access.reset();
            editor.reset();
        }

        /** The size, zoom and view mode set as the window sets them, then frames until
            the fade-in of a full ring has settled and the level followed the noise. */
        void setView (int width, int height, double zoom, bool mid)
        {
            if (canvas.getWidth() != width || canvas.getHeight() != height)
            {
                editor->setSize (width, height);
                access->resizePending() = false;
                access->waveformCache().valid = false;
                canvas = juce::Image (juce::Image::ARGB, width, height, true);
            }

            access->zoomSlider().setValue (zoom, juce::sendNotificationSync);
            (mid ? access->midButton() : access->stereoButton()).setToggleState (true, juce::sendNotificationSync);

            for (int i = 0; i < 60; ++i)
                frame();
        }

        void frame()
        {
            noise.fill (tickBlock);
            processor.processBlock (tickBlock, midi);
            access->tick();

            juce::Graphics g (canvas);
            editor->paintEntireComponent (g, true);
        }

        bool isLive() { return ! processor.isFrozen() && ! access->autoFrozen(); }
        void freeze (bool shouldFreeze) { access->applyFreeze (shouldFreeze); }
        bool isFull() { return access->validSamples() == access->mirrorCapacity(); }
        int generation() { return access->envelopeGeneration(); }
        const juce::Image& image() const { return canvas; }

        juce::String error;

    private:
        MirrowellAudioProcessor processor;
        std::unique_ptr<MirrowellAudioProcessorEditor> editor;
        std::unique_ptr<MirrowellEditorTestAccess> access;
        PinkNoise noise;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> tickBlock { 2, samplesPerTick };
        juce::Image canvas;
    };

    std::unique_ptr<LiveEditor>& liveEditorStorage (bool full)
    {
        static std::unique_ptr<LiveEditor> filling, whole;
        return full ? whole : filling;
    }

    void liveFrameBenchmark (benchmark::State& state, int width, int height, bool full, double zoom, bool mid,
                             bool frozen = false)
    {
        auto& fixture = liveEditorStorage (full);

        // One live window at a time: each holds a ring and its mirror.
        liveEditorStorage (! full).reset();

        if (fixture == nullptr)
            fixture = std::make_unique<LiveEditor> (full);

        if (fixture->error.isNotEmpty())
        {
            state.SkipWithError (fixture->error.toRawUTF8());
            return;
        }

        fixture->setView (width, height, zoom, mid);

        // Frozen by the user while the audio goes on: the level, and so the look, still moves.
        if (frozen)
            fixture->freeze (true);

        if (fixture->isLive() == frozen || fixture->isFull() != full)
        {
            state.SkipWithError ("the window is not live in the state measured");
            return;
        }

        const auto generationBefore = fixture->generation();

        for (auto _ : state)
        {
            fixture->frame();
            benchmark::DoNotOptimize (fixture->image().getPixelAt (width / 2, height / 3));
            benchmark::ClobberMemory();
        }

        if (frozen)
            fixture->freeze (false);

        // How often the envelope was rebuilt, as the window's own tick decides.
        state.counters["rebuilds"] = benchmark::Counter ((double) (fixture->generation() - generationBefore),
                                                         benchmark::Counter::kAvgIterations);

        if (! fixture->isFull() && full)
            state.SkipWithError ("the ring stopped being full");
    }

    /** The yardstick: a plain component that paints one full-size opaque image. */
    void plainImageCopyBenchmark (benchmark::State& state, int width, int height)
    {
        struct Plain : public juce::Component
        {
            Plain (int w, int h) : picture (juce::Image::RGB, w, h, false)
            {
                juce::Graphics g (picture);
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d141c), 0.0f, 0.0f,
                                                         juce::Colour (0xff66ccff), (float) w, (float) h, false));
                g.fillAll();
                setOpaque (true);
                setSize (w, h);
            }

            void paint (juce::Graphics& g) override { g.drawImageAt (picture, 0, 0); }

            juce::Image picture;
        };

        Plain plain (width, height);
        juce::Image canvas (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g (canvas);
            plain.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (canvas.getPixelAt (width / 2, height / 3));
            benchmark::ClobberMemory();
        }
    }
}

namespace
{
    namespace envelope = mirrowell::envelope;

    /** A mirror of a full ten-minute ring with its summaries, and the summaries of
        its first two minutes taken as a ring of their own: the envelope alone,
        without a window, so that only the column scan is timed. */
    struct SummarisedMirrors
    {
        SummarisedMirrors()
        {
            const auto block = makeFillBlock();

            for (int ch = 0; ch < 2; ++ch)
                for (int done = 0; done < ringLength; done += fillBlockSize)
                    mirror.copyFrom (ch, done, block, ch, 0, juce::jmin (fillBlockSize, ringLength - done));

            for (auto* s : { &tenMinutes, &twoMinutes })
            {
                const auto length = s == &tenMinutes ? ringLength : twoMinuteLength;
                s->resetToSilence (length, false);
                s->summariseAll (mirror.getReadPointer (0), mirror.getReadPointer (1));
            }
        }

        static constexpr int twoMinuteLength = (int) (benchRate * 120.0);

        juce::AudioBuffer<float> mirror { 2, ringLength };
        envelope::MirrorBlockSummaries tenMinutes, twoMinutes;
    };

    SummarisedMirrors& summarisedMirrors()
    {
        static SummarisedMirrors mirrors;
        return mirrors;
    }

    enum class Scan { summaries, samples };

    /** One rebuild of the envelope as paint makes it: the columns, then the smoothing. */
    void envelopeRebuildBenchmark (benchmark::State& state, int ringSeconds, int zoom, bool filling, int mode, int columns, Scan scan)
    {
        auto& mirrors = summarisedMirrors();
        const auto& summaries = ringSeconds == 600 ? mirrors.tenMinutes : mirrors.twoMinutes;
        const auto capacity = summaries.getNumSamples();
        const auto valid = filling ? capacity / 2 + 12'345 : capacity;

        envelope::RingView ring;
        ring.left = mirrors.mirror.getReadPointer (0);
        ring.right = mirrors.mirror.getReadPointer (1);
        ring.capacity = capacity;
        ring.validSamples = valid;
        ring.visibleSamples = mirrowell::view::visibleSamplesFor (capacity, valid, (float) zoom);
        ring.viewStart = filling ? 0 : 1'000'003;   // a full ring's view wraps past its end
        ring.viewMode = mode;
        ring.summaries = scan == Scan::summaries ? &summaries : nullptr;

        std::vector<float> top, bottom, smoothTop, smoothBottom;

        for (auto _ : state)
        {
            envelope::computeColumns (ring, columns, top, bottom);
            envelope::smooth (top, smoothTop);
            envelope::smooth (bottom, smoothBottom);
            std::swap (top, smoothTop);
            std::swap (bottom, smoothBottom);
            benchmark::DoNotOptimize (top.data());
            benchmark::ClobberMemory();
        }

        state.counters["visible"] = ring.visibleSamples;
        state.counters["perColumn"] = (ring.visibleSamples + columns - 1) / columns;
    }

    /** What a tick adds to keep the summaries in step: the blocks under the newest
        4096 positions, here just behind a write position that moves on as a live one does. */
    void summariseNewestBenchmark (benchmark::State& state)
    {
        auto& mirrors = summarisedMirrors();
        auto& summaries = mirrors.tenMinutes;
        int writePos = 777;

        for (auto _ : state)
        {
            summaries.summarise (mirrors.mirror.getReadPointer (0), mirrors.mirror.getReadPointer (1), writePos - 4096, 4096);
            writePos = (writePos + 800) % ringLength;
            benchmark::ClobberMemory();
        }

        state.counters["summaryMB"] = (double) summaries.getSizeInBytes() / 1.0e6;
        state.counters["mirrorMB"] = (double) mirrors.mirror.getNumSamples() * 2.0 * sizeof (float) / 1.0e6;
    }

    /** The floor for the tick: the copy of the newest 4096 positions of both channels that the tick makes anyway. */
    void plainCopyOfNewestBenchmark (benchmark::State& state)
    {
        auto& mirrors = summarisedMirrors();
        juce::AudioBuffer<float> dest (2, 4096);
        int writePos = 777;

        for (auto _ : state)
        {
            const auto start = (writePos - 4096 + ringLength) % ringLength;
            const auto first = juce::jmin (4096, ringLength - start);

            for (int ch = 0; ch < 2; ++ch)
            {
                dest.copyFrom (ch, 0, mirrors.mirror, ch, start, first);
                dest.copyFrom (ch, first, mirrors.mirror, ch, 0, 4096 - first);
            }

            writePos = (writePos + 800) % ringLength;
            benchmark::DoNotOptimize (dest.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void registerEnvelopeBenchmarks()
    {
        const char* modeNames[] = { "L+R", "M", "S" };

        // 2400 columns (the largest window draws 2392) and the default window's 892.
        struct Row { int seconds, zoom; bool filling; int mode, columns; };
        const Row rows[] = {
            { 600, 1, false, envelope::stereoView, 2400 }, { 600, 1, false, envelope::midView, 2400 },
            { 600, 1, false, envelope::sideView, 2400 }, { 600, 64, false, envelope::stereoView, 2400 },
            { 600, 8, false, envelope::stereoView, 2400 }, { 600, 1, true, envelope::stereoView, 2400 },
            { 600, 1, false, envelope::stereoView, 892 }, { 120, 1, false, envelope::stereoView, 2400 },
            { 120, 64, false, envelope::stereoView, 2400 }, { 120, 1, true, envelope::midView, 2400 },
        };

        for (const auto& r : rows)
        {
            const auto base = "envelopeRebuild/" + std::to_string (r.seconds) + "s/" + (r.filling ? "filling" : "full")
                              + "/zoom:" + std::to_string (r.zoom) + "/" + modeNames[r.mode] + "/columns:" + std::to_string (r.columns);
            const auto fast = base + "/summaries", slow = base + "/samples";

            for (const auto& [name, scan] : { std::pair (fast, Scan::summaries), std::pair (slow, Scan::samples) })
            {
                benchmark::RegisterBenchmark (name.c_str(), [r, scan = scan] (benchmark::State& s)
                {
                    envelopeRebuildBenchmark (s, r.seconds, r.zoom, r.filling, r.mode, r.columns, scan);
                })->Unit (benchmark::kMillisecond);
            }

            mirrowell::bench::ratioPairs().emplace_back (fast, slow);
            mirrowell::bench::frameBudgetNames().push_back (fast);
        }

        benchmark::RegisterBenchmark ("summariseNewest4096", summariseNewestBenchmark)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("plainCopyOfNewest4096", plainCopyOfNewestBenchmark)->Unit (benchmark::kMicrosecond);
        mirrowell::bench::ratioPairs().emplace_back ("summariseNewest4096", "plainCopyOfNewest4096");
        mirrowell::bench::frameBudgetNames().push_back ("summariseNewest4096");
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

    registerEnvelopeBenchmarks();
    struct Size { int width, height; };

    for (const auto size : { Size { 900, 420 }, Size { 2400, 1350 } })
    {
        const auto sizeName = std::to_string (size.width) + "x" + std::to_string (size.height);
        const auto plain = "plainImageCopy/" + sizeName;

        for (const auto full : { false, true })
            for (const auto zoom : { 1, 64 })
                for (const auto mid : { false, true })
                {
                    const auto name = "liveFrame/" + sizeName + (full ? "/full" : "/filling") + "/zoom:" + std::to_string (zoom)
                                      + (mid ? "/M" : "/LR");

                    benchmark::RegisterBenchmark (name.c_str(), [size, full, zoom, mid] (benchmark::State& s)
                    {
                        liveFrameBenchmark (s, size.width, size.height, full, (double) zoom, mid);
                    })->Unit (benchmark::kMillisecond);

                    ratioPairs().emplace_back (name, plain);
                    frameBudgetNames().push_back (name);
                }

        const auto frozenName = "liveFrame/" + sizeName + "/frozen/zoom:1/LR";

        benchmark::RegisterBenchmark (frozenName.c_str(), [size] (benchmark::State& s)
        {
            liveFrameBenchmark (s, size.width, size.height, true, 1.0, false, true);
        })->Unit (benchmark::kMillisecond);

        ratioPairs().emplace_back (frozenName, plain);
        frameBudgetNames().push_back (frozenName);

        benchmark::RegisterBenchmark (plain.c_str(), [size] (benchmark::State& s)
        {
            plainImageCopyBenchmark (s, size.width, size.height);
        })->Unit (benchmark::kMillisecond);
    }
}

void mirrowell::bench::releaseEditorBenchmarks()
{
    sharedEditorStorage().reset();
    liveEditorStorage (false).reset();
    liveEditorStorage (true).reset();
}
