/*
 * Follows blocks through processBlock and checks the ring, the published counters, the level and
 * the audio handed back. The fixture feeds one processor with made-up blocks, and access reads the
 * state that has no public getter. Two counters must be kept apart: the write position follows
 * time, even when nothing is recorded, while the samples written count recorded audio and stop at
 * the ring's capacity. Freezing holds both still. The last tests use the transport instead, and
 * look for a hint raised when it starts.
 */
#include "ProcessorFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Compares bytes because == would call two equal NaNs different and 0.0f and -0.0f the same.
    bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

/** Blocks with Playback Capture off, which is the plain recorder. */
class RecorderBlocks : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        proc.setPlaybackCaptureEnabled (false);
    }
};

TEST_F (RecorderBlocks, OutputEqualsInputBitForBitAndMidiIsUntouched)
{
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                               -1.0e-40f, 0.0f, -0.0f, 1.0f, -0.75f };

    // The fixed seed gives the same samples on every run.
    juce::Random random (42);

    for (const bool captureOn : { false, true })
    {
        proc.setPlaybackCaptureEnabled (captureOn);

        for (const int n : { 1, 17, 512, 4096 })
        {
            juce::AudioBuffer<float> block (2, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, (i % 3 == 0) ? specials[(size_t) (i + ch) % std::size (specials)]
                                                         : random.nextFloat() * 2.0f - 1.0f);

            // processBlock works in place, so the input has to be copied before the call.
            const auto original = block;
            juce::MidiBuffer midi;
            // Offset 0 is the one position that also lies inside the block of 1 sample.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

            proc.processBlock (block, midi);

            EXPECT_TRUE (bitIdentical (block, original)) << n;
            EXPECT_EQ (midi.getNumEvents(), 1);
        }
    }
}

TEST_F (RecorderBlocks, SilenceBeforeTheFirstAudioMovesTimeButCountsNothing)
{
    runConstant (100, 0.5f); // overwritten below: zeros are written while waiting
    proc.clearRing();
    // Read after clearRing, so that the silent block alone is judged, whatever level clearing
    // leaves.
    const auto levelBefore = proc.getRmsLevel();
    runSilence (256);

    EXPECT_EQ (access.writePos(), 256);
    EXPECT_EQ (access.publishedWritePos(), 256);
    EXPECT_EQ (access.publishedSamplesWritten(), 0);
    EXPECT_EQ (proc.getRmsLevel(), levelBefore);
    EXPECT_FALSE (access.audioSeen());
}

TEST_F (RecorderBlocks, TheFirstAudibleSampleEndsTheWait)
{
    runSilence (100);
    // The click lands at ring position 100 + 5. Its whole block of 64 counts, the quiet samples
    // before it included, while the 100 samples of silence before that block do not.
    runClick (64, 5, 2e-6f);

    EXPECT_TRUE (access.audioSeen());
    EXPECT_EQ (access.publishedSamplesWritten(), 64);
    EXPECT_EQ (access.ring().getSample (0, 105), 2e-6f);
    // Two clicks, one per channel, over 2 * 64 samples: the level covers this block and not the
    // silence before it.
    EXPECT_FLOAT_EQ (proc.getRmsLevel(), std::sqrt (2.0f * 2e-6f * 2e-6f / 128.0f));

    runSilence (36);
    EXPECT_EQ (access.publishedSamplesWritten(), 100) << "later quiet blocks count as audio";
}

TEST_F (RecorderBlocks, ThresholdsAreStrictAndNaNNeverCounts)
{
    struct Case { float sample; bool ends; };
    // The limit of 1e-6 itself does not count, in either sign, but the next float above it does.
    // NaN fails every ordered comparison and so cannot pass the limit.
    const Case cases[] = {
        { 1e-6f, false }, { -1e-6f, false }, { std::nextafter (1e-6f, 1.0f), true },
        { -2e-6f, true }, { std::numeric_limits<float>::quiet_NaN(), false },
    };

    for (const auto& c : cases)
    {
        // Starts the wait again; without it, the first case that ends the wait would decide all
        // later ones.
        proc.clearRing();
        runClick (32, 3, c.sample);
        EXPECT_EQ (access.audioSeen(), c.ends) << c.sample;
    }
}

TEST_F (RecorderBlocks, FrozenDropsEveryBlock)
{
    runConstant (100, 0.5f);
    const auto level = proc.getRmsLevel();
    proc.setFrozen (true);

    runConstant (300, 0.25f);

    EXPECT_EQ (access.publishedWritePos(), 100);
    EXPECT_EQ (access.publishedSamplesWritten(), 100);
    EXPECT_EQ (proc.getRmsLevel(), level);
    // Position 100 is where the next block would have gone.
    EXPECT_EQ (access.ring().getSample (0, 100), 0.0f);
}

TEST_F (RecorderBlocks, ABusyRingOnlyMovesTime)
{
    runConstant (100, 0.5f);
    access.setRingBusy (true);
    runConstant (50, 0.25f);
    access.setRingBusy (false);

    EXPECT_EQ (access.publishedWritePos(), 150);
    EXPECT_EQ (access.publishedSamplesWritten(), 100);
    // Position 120 lies in the skipped stretch from 100 to 149. Time has moved over it, but the
    // 0.25 was not stored.
    EXPECT_EQ (access.ring().getSample (0, 120), 0.0f);
    EXPECT_FLOAT_EQ (proc.getRmsLevel(), 0.5f);
}

TEST_F (RecorderBlocks, AnEmptyBlockChangesNothing)
{
    runConstant (100, 0.5f);
    // A mean over no samples would be 0 / 0, so the level has to keep its old value.
    runConstant (0, 0.25f);

    EXPECT_EQ (access.publishedWritePos(), 100);
    EXPECT_EQ (access.publishedSamplesWritten(), 100);
    EXPECT_FLOAT_EQ (proc.getRmsLevel(), 0.5f);
}

TEST_F (RecorderBlocks, ABlockLongerThanTheRingWrapsAndFillsIt)
{
    // Goes before prepare, which sizes the ring from this field: 120 s at 10 Hz is 1,200 samples,
    // few enough to check one by one.
    access.setBufferSecondsField (120.0);
    prepare (10.0); // 1,200 samples
    proc.setPlaybackCaptureEnabled (false);

    runBlock (3000, [] (int, int i) { return (float) i; });

    EXPECT_TRUE (access.ringFull());
    EXPECT_EQ (access.publishedSamplesWritten(), 1200);
    EXPECT_EQ (access.publishedWritePos(), 3000 % 1200);

    // Each position keeps the last sample written to it: index 2400 + p for the
    // first 600 positions, 1200 + p for the rest.
    for (int p = 0; p < 1200; ++p)
        ASSERT_EQ (access.ring().getSample (0, p), (float) (p < 600 ? 2400 + p : 1200 + p)) << p;
}

TEST_F (RecorderBlocks, BlocksFillTheRingThenOverwriteTheOldest)
{
    access.setBufferSecondsField (120.0);
    prepare (10.0);
    proc.setPlaybackCaptureEnabled (false);

    runConstant (1000, 0.5f);
    EXPECT_FALSE (access.ringFull());
    EXPECT_EQ (access.publishedSamplesWritten(), 1000);

    runConstant (300, 0.25f);
    // 1,000 + 300 passes the capacity by 100, so the second block fills positions 1000 to 1199 and
    // then 0 to 99. Position 100 now holds the oldest sample, still 0.5.
    EXPECT_TRUE (access.ringFull());
    EXPECT_EQ (access.publishedSamplesWritten(), 1200);
    EXPECT_EQ (access.publishedWritePos(), 100);
    EXPECT_EQ (access.ring().getSample (1, 99), 0.25f);
    EXPECT_EQ (access.ring().getSample (1, 100), 0.5f);
}

TEST_F (RecorderBlocks, ExtraBlockChannelsAreNotWrittenPastTheRing)
{
    // Four channels meet a ring of two: the first two are recorded, and the last must still come
    // out unchanged.
    const auto out = runBlock (64, [] (int ch, int) { return 0.1f * (float) (ch + 1); }, 4);

    EXPECT_FLOAT_EQ (access.ring().getSample (0, 10), 0.1f);
    EXPECT_FLOAT_EQ (access.ring().getSample (1, 10), 0.2f);
    EXPECT_FLOAT_EQ (out.getSample (3, 10), 0.4f);
}

using ReaperHint = ProcessorFixture;

TEST_F (ReaperHint, IsRaisedAtTheFirstTransportStartOnly)
{
    for (const bool captureOn : { true, false })
    {
        // The hint comes once per instance, so each capture setting needs a processor of its own.
        MirrowellAudioProcessor p;
        MirrowellProcessorTestAccess t (p);
        TestPlayHead head;
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 512);
        p.setPlaybackCaptureEnabled (captureOn);
        t.setHostIsReaper (true);

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;

        p.processBlock (block, midi);
        EXPECT_FALSE (p.consumeReaperHint());

        // The transport ends up stopped after two starts, so the hint has to outlast the stop
        // until it is consumed.
        for (int start = 0; start < 2; ++start)
        {
            head.playing = true;
            p.processBlock (block, midi);
            head.playing = false;
            p.processBlock (block, midi);
        }

        EXPECT_TRUE (p.consumeReaperHint()) << captureOn;
        EXPECT_FALSE (p.consumeReaperHint()) << "raised once per instance";
    }
}

TEST_F (ReaperHint, IsNeverRaisedInAnotherHost)
{
    // setHostIsReaper is not called here, so the transport start must leave no hint.
    prepare (48000.0);
    playHead.playing = true;
    runSilence (64);

    EXPECT_FALSE (proc.consumeReaperHint());
}
