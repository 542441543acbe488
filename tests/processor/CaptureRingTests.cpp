/*
 * Checks the two-channel ring that the processor records into: its size, when it is cleared or
 * reallocated, and what its readers copy out. Tests prepare the processor through the fixture,
 * push blocks through processBlock and then compare the ring, reached through the test access,
 * with the published write position and sample count. The length in seconds takes effect on the
 * ring at the next prepareToPlay when a test sets the bare field, but at once through
 * setBufferSeconds. Several tests prepare at rates of a few hundred hertz or less, so that a
 * single block can fill or wrap the ring.
 */
#include "ProcessorFixture.h"

#include "processor/SettingsFile.h"

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Compares exactly, without a tolerance. A buffer with no samples counts as zero too, so
    // callers check the size as well.
    bool allZero (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (ch, i) != 0.0f)
                    return false;

        return true;
    }

    /** Writes a ramp that tags each sample with its block index, so a copy shows
        which positions it came from. */
    float tag (int channel, int index) { return (float) (index + 1) * (channel == 0 ? 1.0f : -1.0f); }
}

TEST (BufferLength, IsLimitedAndSnappedToThreeLengths)
{
    struct Case { double seconds; double expected; };
    // The borders lie halfway between neighbouring lengths: (120 + 300) / 2 = 210 and (300 + 600)
    // / 2 = 450, and a value on the border goes up. The limit comes first, so -5 becomes 30 and
    // then 120.
    const Case cases[] = {
        { 0.0, 120.0 }, { 30.0, 120.0 }, { 209.9, 120.0 }, { 210.0, 300.0 }, { 449.9, 300.0 },
        { 450.0, 600.0 }, { 600.0, 600.0 }, { 1000.0, 600.0 }, { -5.0, 120.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MirrowellAudioProcessor::snapBufferSeconds (juce::jlimit (30.0, 600.0, c.seconds)), c.expected)
            << c.seconds;
}

using CaptureRing = ProcessorFixture;

TEST_F (CaptureRing, IsSizedFromRateAndLength)
{
    struct Case { double rate; double seconds; int capacity; };
    // Capacity is rate times seconds, and a fractional rate counts in full: 44100.5 x 120 =
    // 5,292,060. A rate of zero or below gives an empty ring that still has its two channels.
    const Case cases[] = {
        { 44100.0, 120.0, 5'292'000 },
        { 48000.0, 120.0, 5'760'000 },
        { 48000.0, 300.0, 14'400'000 },
        { 96000.0, 120.0, 11'520'000 },
        { 44100.5, 120.0, 5'292'060 },
        { 0.0,     120.0, 0 },
        { -1.0,    120.0, 0 },
    };

    for (const auto& c : cases)
    {
        access.setBufferSecondsField (c.seconds);
        proc.prepareToPlay (c.rate, 512);

        EXPECT_EQ (proc.getCapacity(), c.capacity) << c.rate << " Hz, " << c.seconds << " s";
        EXPECT_EQ (access.ring().getNumSamples(), c.capacity);
        EXPECT_EQ (access.ring().getNumChannels(), 2);
    }
}

TEST_F (CaptureRing, PrepareClearsEveryTimeButReallocatesOnlyOnChange)
{
    prepare (48000.0);
    proc.setPlaybackCaptureEnabled (false);
    runConstant (1000, 0.25f);
    ASSERT_TRUE (access.audioSeen());
    // The address is kept to tell clearing from reallocating: after the second prepare it must be
    // the same while the samples behind it are zero.
    const auto* memory = access.ring().getReadPointer (0);

    proc.prepareToPlay (48000.0, 512);

    EXPECT_EQ (access.ring().getReadPointer (0), memory);
    EXPECT_EQ (access.ring().getSample (0, 10), 0.0f);
    EXPECT_EQ (access.writePos(), 0);
    EXPECT_EQ (access.publishedWritePos(), 0);
    EXPECT_EQ (access.publishedSamplesWritten(), 0);
    EXPECT_FALSE (access.audioSeen());
}

// A block that the allocator hands out zeroed is not yet in memory: were the audio
// thread the first to write each page, every page would cost it a trip into the
// kernel, a long one for a huge page or when memory is short.
TEST_F (CaptureRing, EveryPageOfANewRingIsInMemoryBeforeAudioArrives)
{
    const auto pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);

    const auto pagesMissing = [&] (const float* samples, int numSamples)
    {
        // mincore accepts only an address on a page boundary, so the start is rounded down to one.
        const auto first = reinterpret_cast<std::uintptr_t> (samples) & ~(pageSize - 1);
        const auto end = reinterpret_cast<std::uintptr_t> (samples + numSamples);
        // One byte per page, rounded up so that a partly used last page counts: with 4096-byte
        // pages, a span of 4097 bytes needs two entries.
        std::vector<unsigned char> resident ((end - first + pageSize - 1) / pageSize);

        // A failed call returns -1, which the caller's comparison with 0 reports as a failure
        // instead of passing it off as no missing pages.
        if (mincore (reinterpret_cast<void*> (first), end - first, resident.data()) != 0)
            return -1;

        // Only the lowest bit of an entry says whether the page is resident.
        return (int) std::count_if (resident.begin(), resident.end(), [] (unsigned char r) { return (r & 1) == 0; });
    };

    // The constructor's ring is already clear, so a new length takes fresh memory.
    for (const auto rate : { 48000.0, 96000.0 })
    {
        // At 120 s these rates need 5,760,000 and then 11,520,000 samples, so the length changes
        // in both rounds.
        proc.prepareToPlay (rate, 512);
        ASSERT_GT (access.ring().getNumSamples(), 0);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (pagesMissing (access.ring().getReadPointer (ch), access.ring().getNumSamples()), 0)
                << rate << " Hz, channel " << ch;
    }
}

TEST_F (CaptureRing, SetBufferSecondsResizesOnlyForANewLength)
{
    prepare (48000.0);
    proc.setPlaybackCaptureEnabled (false);
    runConstant (1000, 0.25f);

    proc.setBufferSeconds (200.0); // snaps to the current 120 s: nothing happens
    EXPECT_EQ (access.ring().getSample (0, 999), 0.25f);
    EXPECT_EQ (access.publishedSamplesWritten(), 1000);

    proc.setBufferSeconds (300.0);
    EXPECT_EQ (proc.getBufferSeconds(), 300.0);
    EXPECT_EQ (proc.getCapacity(), 14'400'000);
    EXPECT_EQ (access.ring().getSample (0, 999), 0.0f);
    EXPECT_EQ (access.publishedSamplesWritten(), 0);
    EXPECT_EQ (access.publishedWritePos(), 0);
    EXPECT_TRUE (access.audioSeen()) << "a new length keeps the wait for audio as it was";

    // A new PropertiesFile reads the value from disk, so this passes only if setBufferSeconds has
    // saved it already.
    const auto saved = juce::PropertiesFile (mirrowell::settingsFileLocation(), mirrowell::settingsFileOptions());
    EXPECT_EQ (saved.getDoubleValue ("bufferSeconds"), 300.0);
}

TEST_F (CaptureRing, ClearRingEmptiesAFullRing)
{
    access.setBufferSecondsField (120.0);
    prepare (100.0); // 12,000 samples
    // One block longer than the ring, 20,000 samples into 12,000, so it fills and wraps within a
    // single call.
    runConstant (20'000, 0.5f);
    ASSERT_TRUE (access.ringFull());

    proc.clearRing();

    EXPECT_EQ (proc.getCapacity(), 12'000);
    EXPECT_FALSE (access.ringFull());
    EXPECT_EQ (access.publishedSamplesWritten(), 0);
    EXPECT_EQ (access.publishedWritePos(), 0);
    // Unlike a change of length, clearing the ring also starts the wait for audio again.
    EXPECT_FALSE (access.audioSeen());
    EXPECT_TRUE (allZero (access.ring()));
}

TEST_F (CaptureRing, CopyRecentMirrorsTheNewestSamplesAcrossTheWrap)
{
    access.setBufferSecondsField (120.0);
    prepare (400.0); // 48,000 samples

    // Fill up to position 47,900, then 200 tagged samples that wrap to position 100.
    runConstant (47'900, 0.5f);
    // Tags 0 to 99 land on positions 47,900 to 47,999 and tags 100 to 199 on 0 to 99. No tag is
    // zero and the channels differ in sign, so a gap or swapped channels would show.
    runBlock (200, tag);
    ASSERT_EQ (access.publishedWritePos(), 100);

    juce::AudioBuffer<float> mirror;
    int capacity = -1, valid = -1, channels = -1, writePos = -1;
    ASSERT_TRUE (proc.copyRecent (mirror, capacity, valid, channels, writePos));

    EXPECT_EQ (capacity, 48'000);
    // 48,100 samples went in, but the valid count stops at the capacity.
    EXPECT_EQ (valid, 48'000);
    EXPECT_EQ (channels, 2);
    EXPECT_EQ (writePos, 100);
    ASSERT_EQ (mirror.getNumSamples(), 48'000);
    ASSERT_EQ (mirror.getNumChannels(), 2);

    // 4096 positions end just behind the write position: 44,004 … 47,999 and 0 … 99.
    EXPECT_EQ (mirror.getSample (0, 44'003), 0.0f) << "older positions are not copied";
    // The first copied position is 100 - 4096 + 48,000 = 44,004.
    EXPECT_EQ (mirror.getSample (0, 44'004), 0.5f);
    EXPECT_EQ (mirror.getSample (0, 47'899), 0.5f);
    EXPECT_EQ (mirror.getSample (0, 47'900), tag (0, 0));
    EXPECT_EQ (mirror.getSample (1, 47'999), tag (1, 99));
    EXPECT_EQ (mirror.getSample (0, 99), tag (0, 199));
    // The write position itself holds the oldest sample, 0.5 in the ring, and lies outside the
    // copied stretch.
    EXPECT_EQ (mirror.getSample (0, 100), 0.0f);
}

TEST_F (CaptureRing, CopyRecentOfASmallRingCopiesItAll)
{
    access.setBufferSecondsField (120.0);
    // 1,200 samples are fewer than the 4096 that a copy takes at most, so the stretch shrinks to
    // the whole ring.
    prepare (10.0); // 1,200 samples
    ASSERT_EQ (proc.getCapacity(), 1200);
    runBlock (1200, tag);

    juce::AudioBuffer<float> mirror;
    int capacity, valid, channels, writePos;
    ASSERT_TRUE (proc.copyRecent (mirror, capacity, valid, channels, writePos));

    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ (mirror.getSample (1, i), tag (1, i)) << i;
}

TEST_F (CaptureRing, CopyRecentRefusesABusyOrEmptyRing)
{
    prepare (48000.0);
    // An odd shape and a marked sample make a resize or a clear by the refused call visible.
    juce::AudioBuffer<float> mirror (1, 3);
    mirror.setSample (0, 0, 7.0f);
    int capacity = -1, valid = -1, channels = -1, writePos = -1;

    access.setRingBusy (true);
    EXPECT_FALSE (proc.copyRecent (mirror, capacity, valid, channels, writePos));
    access.setRingBusy (false);

    EXPECT_EQ (capacity, -1);
    EXPECT_EQ (writePos, -1);
    EXPECT_EQ (mirror.getNumSamples(), 3);
    EXPECT_EQ (mirror.getSample (0, 0), 7.0f);

    proc.prepareToPlay (0.0, 512);
    EXPECT_FALSE (proc.copyRecent (mirror, capacity, valid, channels, writePos));
    // An empty ring is refused too, but here the capacity is reported, so a caller can tell it
    // from a busy one, which leaves the outputs alone.
    EXPECT_EQ (capacity, 0);
}

TEST_F (CaptureRing, SnapshotOnlyWhileFrozenOrAfterACapture)
{
    access.setBufferSecondsField (120.0);
    prepare (400.0);

    auto live = proc.snapshotRing();
    // Live with no finished capture, the result is a buffer without channels or samples, which
    // callers must expect.
    EXPECT_EQ (live.getNumChannels(), 0);
    EXPECT_EQ (live.getNumSamples(), 0);

    proc.setFrozen (true);
    const auto frozen = proc.snapshotRing();
    EXPECT_EQ (frozen.getNumChannels(), 2);
    EXPECT_EQ (frozen.getNumSamples(), 48'000);
    EXPECT_TRUE (allZero (frozen));

    // A capture that finished while the view is live may be exported too.
    proc.setFrozen (false);
    runClick (480, 10, 0.5f);
    // The silence after the click lets the capture finish, which the next line confirms before the
    // snapshot relies on it.
    runSilence (4800);
    ASSERT_TRUE (access.captureDone());
    const auto captured = proc.snapshotRing();
    ASSERT_EQ (captured.getNumSamples(), 48'000);
    EXPECT_EQ (captured.getSample (0, 10), 0.5f);
    EXPECT_EQ (captured.getSample (1, 10), 0.5f);
}

TEST_F (CaptureRing, ReleaseResourcesKeepsTheAudio)
{
    prepare (48000.0);
    runConstant (100, 0.25f);
    proc.releaseResources();

    EXPECT_EQ (access.ring().getSample (1, 99), 0.25f);
    EXPECT_EQ (access.publishedSamplesWritten(), 100);
}
