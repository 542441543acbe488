/*
 * Tracks where a stretch of sound begins and ends in the capture ring and hands that range to the
 * message thread through atomics. A capture opens when it is armed at a transport start or at the
 * first loud sample, and closes on a transport stop or, if it began with the transport stopped,
 * after a tenth of a second of silence. finishCapture publishes the range and raises a flag;
 * consumeNewCapture takes that flag once and turns the stored positions into a start and end
 * inside the ring.
 */
#include "PluginProcessor.h"

//============================================================================== audio thread
void MirrowellAudioProcessor::armCaptureAtTransportStart (int blockStart)
{
    captureDone.store (false, std::memory_order_release);
    newCaptureReady.store (false, std::memory_order_release);
    capturing.store (true, std::memory_order_release);
    capturedLength.store (0, std::memory_order_release);
    transportStarted.store (true, std::memory_order_release);
    captureStart.store (blockStart, std::memory_order_release);
}

void MirrowellAudioProcessor::finishCapture (int end)
{
    // The running count is zeroed when the next capture begins, so the finished length is kept in
    // a field of its own.
    finalCapturedLength.store (capturedLength.load (std::memory_order_acquire), std::memory_order_release);
    captureEnd.store (end, std::memory_order_release);
    captureDone.store (true, std::memory_order_release);
    // Release: the range above is in place before the editor can take the flag.
    newCaptureReady.store (true, std::memory_order_release);
    capturing.store (false, std::memory_order_release);
}

void MirrowellAudioProcessor::updateCapture (int blockStart, int numSamples, bool playing, bool justStopped,
                                             bool hasSound, int firstLoud, int lastLoud, double blockRate,
                                             int capacity, int newWritePos)
{
    // Needs a capacity above zero. The sums are 64-bit so that they cannot overflow before the
    // wrap: with capacity 1000, blockStart 990 and lastLoud 19, the end is 1010 % 1000 = 10.
    const auto ringPosition = [capacity] (std::int64_t p) { return (int) (p % capacity); };

    // An armed capture is already running and skips this, so it keeps the start of its block,
    // leading silence included.
    if (! capturing.load (std::memory_order_acquire) && hasSound)
    {
        captureStart.store (ringPosition ((std::int64_t) blockStart + firstLoud), std::memory_order_release);
        capturedLength.store (0, std::memory_order_release);
        capturing.store (true, std::memory_order_release);
        silenceRun = 0;
        lastSoundEnd = 0;
        freeRunCapture = ! playing;
    }

    if (capturing.load (std::memory_order_acquire) && hasSound)
    {
        lastSoundEnd = ringPosition ((std::int64_t) blockStart + lastLoud + 1);
        silenceRun = 0;
    }

    if (capturing.load (std::memory_order_acquire) && freeRunCapture && ! hasSound)
    {
        silenceRun = (int) juce::jmin ((std::int64_t) silenceRun + numSamples,
                                       (std::int64_t) std::numeric_limits<int>::max());

        // At 48 kHz the limit is 4800 samples, so with blocks of 512 the tenth silent block in a
        // row (5120) ends the capture. The end is the last loud sample, which leaves the silence
        // out.
        if (silenceRun >= (int) (blockRate * 0.1))
        {
            finishCapture (lastSoundEnd > 0 ? lastSoundEnd : newWritePos);
            freeRunCapture = false;
            silenceRun = 0;
            lastSoundEnd = 0;
        }
    }

    // A capture made wholly with the transport stopped keeps length 0, and consumeNewCapture then
    // leaves its start as stored.
    if (capturing.load (std::memory_order_acquire) && playing)
        capturedLength.fetch_add (numSamples);

    // A free-running capture is left to the silence rule above, so a transport stop does not cut
    // it short.
    if (justStopped && ! freeRunCapture)
        finishCapture (lastLoud >= 0 ? ringPosition ((std::int64_t) blockStart + lastLoud + 1) : newWritePos);
}

//============================================================================== message thread
bool MirrowellAudioProcessor::consumeNewCapture (int& start, int& end)
{
    if (! newCaptureReady.exchange (false))
        return false;

    const auto capacity = ringCapacity.load (std::memory_order_acquire);

    if (capacity <= 0)
        return false;

    std::int64_t e = captureEnd.load (std::memory_order_acquire);
    std::int64_t s = captureStart.load (std::memory_order_acquire);
    const auto length = finalCapturedLength.load (std::memory_order_acquire);

    // A capture that went round the whole ring (or nearly) has start and end close
    // together; the counted length tells where it really began.
    if (length > 0 && ((capacity + e - s) % capacity + capacity) % capacity < 256)
        s = e - length;

    // The start can be negative once it is counted back from the end: with capacity 1000, end 100
    // and length 1050 it is -950, which wraps to 50.
    const auto wrap = [capacity] (std::int64_t p) { return (int) (((p % capacity) + capacity) % capacity); };

    start = wrap (s);
    end = wrap (e);
    return true;
}

// Reading and clearing in one step means a start signalled between the two cannot be lost.
bool MirrowellAudioProcessor::consumeTransportStarted() { return transportStarted.exchange (false); }
bool MirrowellAudioProcessor::consumeReaperHint() { return reaperHintPending.exchange (false); }

void MirrowellAudioProcessor::clearCaptureDone() { captureDone.store (false, std::memory_order_release); }

void MirrowellAudioProcessor::setFrozen (bool shouldFreeze)
{
    frozen.store (shouldFreeze);

    // In a live view snapshotRing copies only while captureDone is set, so unfreezing closes the
    // export until another capture finishes.
    if (! shouldFreeze)
        captureDone.store (false, std::memory_order_release);
}

bool MirrowellAudioProcessor::isFrozen() const { return frozen.load (std::memory_order_acquire); }

void MirrowellAudioProcessor::setPlaybackCaptureEnabled (bool enabled)
{
    playbackCaptureEnabled.store (enabled, std::memory_order_release);

    if (! enabled)
        resetPlaybackCapture();
}

bool MirrowellAudioProcessor::isPlaybackCaptureEnabled() const
{
    return playbackCaptureEnabled.load (std::memory_order_acquire);
}

void MirrowellAudioProcessor::resetPlaybackCapture()
{
    newCaptureReady.store (false, std::memory_order_release);
    transportStarted.store (false, std::memory_order_release);
    captureDone.store (false, std::memory_order_release);
    capturedLength.store (0, std::memory_order_release);
    finalCapturedLength.store (0, std::memory_order_release);
    captureStart.store (0, std::memory_order_release);
    capturing.store (false, std::memory_order_release);
    captureEnd.store (0, std::memory_order_release);

    // freeRunCapture, silenceRun and lastSoundEnd belong to the audio thread;
    // the next block clears them before it looks at them.
    captureResetRequested.store (true, std::memory_order_release);
}
