/*
 * Records incoming audio into the ring that the editor reads and passes each written block to the
 * capture logic. A block first settles reset requests and transport changes, then claims the ring,
 * looks for sound, and decides whether a freeze stops the write. Samples go in before the new
 * position is published, and the capture, fill count and level are updated after that. Paths that
 * return early leave the level as it was.
 */
#include "PluginProcessor.h"

#include "BufferAllocation.h"

#include <cmath>

namespace
{
    constexpr float audioThreshold = 1e-6f;
    constexpr float loudThreshold = 1.5e-4f;
    constexpr double fallbackRate = 44100.0;

    // NaN compares false, so it never counts as audio or sound.
    bool isAbove (float sample, float threshold) noexcept { return std::abs (sample) > threshold; }

    bool anyChannelAbove (const juce::AudioBuffer<float>& block, int index, float threshold) noexcept
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            if (isAbove (block.getReadPointer (ch)[index], threshold))
                return true;

        return false;
    }

    bool containsAudio (const juce::AudioBuffer<float>& block) noexcept
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* data = block.getReadPointer (ch);

            for (int i = 0; i < block.getNumSamples(); ++i)
                if (isAbove (data[i], audioThreshold))
                    return true;
        }

        return false;
    }

    int advance (int position, int numSamples, int capacity) noexcept
    {
        // Summed in 64 bits so a large block cannot overflow; 47900 + 512 in a ring of 48000 gives
        // 412. The capacity must be above zero.
        return (int) (((std::int64_t) position + numSamples) % capacity);
    }
}

void MirrowellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // The plain load keeps the usual block free of an atomic write; the exchange then takes the
    // request once.
    if (captureResetRequested.load (std::memory_order_acquire) && captureResetRequested.exchange (false))
    {
        freeRunCapture = false;
        silenceRun = 0;
        lastSoundEnd = 0;
    }

    const bool captureOn = isPlaybackCaptureEnabled();
    const int n = buffer.getNumSamples();
    const int blockStart = writePos.load (std::memory_order_relaxed);

    bool playing = false, justStarted = false, justStopped = false;

    // Without a playhead or position wasPlaying keeps its value, so a gap in the host's
    // information is not taken for a stop.
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying() || position->getIsRecording();
            justStarted = playing && ! wasPlaying;
            justStopped = wasPlaying && ! playing;

            // Done before the write, while blockStart is still where this block's first sample
            // belongs.
            if (captureOn && justStarted)
                armCaptureAtTransportStart (blockStart);

            wasPlaying = playing;
        }
    }

    // The exchange comes last in the condition, so the one-time flag is used up only by a real
    // start in REAPER.
    if (hostIsReaper && justStarted && ! reaperHintArmedOnce.exchange (true))
        reaperHintPending.store (true, std::memory_order_release);

    const double blockRate = getSampleRate() > 0.0 ? getSampleRate() : fallbackRate;

    if (! beginRingUse())
    {
        // A reset holds the ring: the block is lost, but time goes on.
        if (const auto capacity = ringCapacity.load (std::memory_order_acquire); capacity > 0)
        {
            const auto moved = advance (writePos.load (std::memory_order_relaxed), n, capacity);
            writePos.store (moved, std::memory_order_relaxed);
            publishedWritePos.store (moved, std::memory_order_release);
        }

        return;
    }

    // Releases the ring on every return below; a claim left open would outlive the block.
    const struct Leave { MirrowellAudioProcessor& p; ~Leave() { p.endRingUse(); } } leave { *this };

    const int capacity = ringCapacity.load (std::memory_order_acquire);

    bool silentBlock = false, forcedWrite = false;
    int firstLoud = -1, lastLoud = -1;

    if (! captureOn)
    {
        // Until the first audible block, silence takes the zero-filling path. Once audioSeen is
        // set, blocks are no longer scanned here.
        if (! audioSeen.load (std::memory_order_acquire))
        {
            if (containsAudio (buffer))
                audioSeen.store (true, std::memory_order_release);
            else
                silentBlock = true;
        }
    }
    else
    {
        // Searches from the front, then from the back, stopping at the first hit each way. Sound
        // from sample 100 to 300 gives those two indices; a quiet block leaves both at -1 and
        // skips the second search.
        for (int i = 0; i < n && firstLoud < 0; ++i)
            if (anyChannelAbove (buffer, i, loudThreshold))
                firstLoud = i;

        for (int i = n - 1; i >= firstLoud && firstLoud >= 0 && lastLoud < 0; --i)
            if (anyChannelAbove (buffer, i, loudThreshold))
                lastLoud = i;

        // An unfinished capture keeps writing through a freeze while the transport plays, a
        // free-running capture is under way or the block is loud.
        forcedWrite = ! captureDone.load (std::memory_order_acquire)
                       && (playing || freeRunCapture || firstLoud >= 0);
    }

    if (capacity <= 0)
        return;

    if (! forcedWrite && isFrozen())
        return;

    // A busy block that raced a reset may have left a position of the old, larger
    // ring behind; bring it into this one.
    const int start = writePos.load (std::memory_order_relaxed) % capacity;
    const int numChannels = juce::jmin (buffer.getNumChannels(), ring.getNumChannels());
    const int newWritePos = advance (start, n, capacity);

    if (silentBlock)
    {
        // Moves the position but leaves samplesWritten alone, so leading silence does not count as
        // recorded audio. With 512 samples at 47900 in a ring of 48000, 100 zeros go to the end
        // and 412 to the front.
        const int zeroed = juce::jmin (n, capacity);
        const int firstRun = juce::jmin (zeroed, capacity - start);

        for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        {
            auto* dest = ring.getWritePointer (ch);
            mirrowell::storeSharedZeros (dest + start, firstRun);
            mirrowell::storeSharedZeros (dest, zeroed - firstRun);
        }

        writePos.store (newWritePos, std::memory_order_relaxed);
        publishedWritePos.store (newWritePos, std::memory_order_release);
        return;
    }

    float sumOfSquares = 0.0f;
    int sampleCount = 0;

    // Only the last `capacity` samples of a block longer than the ring survive, so
    // the write is at most two contiguous runs; the level still sums every sample.
    const int skipped = juce::jmax (0, n - capacity);
    // With n = 1000, capacity 400 and start 50, 600 samples are skipped and writing begins at 250:
    // 150 samples up to the end, then 250 from the front. The next position is again 250, as after
    // writing everything.
    const int firstPosition = advance (start, skipped, capacity);
    const int firstRun = juce::jmin (n - skipped, capacity - firstPosition);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* source = buffer.getReadPointer (ch);
        auto* dest = ring.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
            sumOfSquares += source[i] * source[i];

        mirrowell::storeSharedRun (dest + firstPosition, source + skipped, firstRun);
        mirrowell::storeSharedRun (dest, source + skipped + firstRun, n - skipped - firstRun);
        sampleCount += n;
    }

    // Release: the samples are in the ring before the position that exposes them.
    writePos.store (newWritePos, std::memory_order_relaxed);
    publishedWritePos.store (newWritePos, std::memory_order_release);

    // Runs after the write, so the samples it judges are already in the ring. The loud indices
    // count from the block's start.
    if (captureOn)
        updateCapture (start, n, playing, justStopped, firstLoud >= 0, firstLoud, lastLoud,
                       blockRate, capacity, newWritePos);

    // Counts up to the ring's length and stays there: 47900 + 512 in a ring of 48000 stores 48000,
    // and later blocks skip the sum.
    if (! ringFull.load())
    {
        const auto total = (std::int64_t) samplesWritten.load() + n;
        const auto ringLength = ring.getNumSamples();

        if (total >= ringLength)
        {
            ringFull.store (true);
            samplesWritten.store (ringLength);
        }
        else
        {
            samplesWritten.store ((int) total);
        }
    }

    publishedSamplesWritten.store (samplesWritten.load(), std::memory_order_release);

    // The mean runs over the samples of all written channels together. An empty block keeps the
    // previous level instead of dividing by zero.
    if (sampleCount > 0)
        rmsLevel.store (std::sqrt (sumOfSquares / (float) sampleCount));
}
