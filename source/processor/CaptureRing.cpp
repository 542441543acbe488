#include "PluginProcessor.h"

#include "BufferAllocation.h"
#include "SettingsFile.h"

#include <limits>
#include <thread>

namespace
{
    constexpr int maxRecentSamples = 4096;

    int floorMod (std::int64_t value, int modulus) noexcept
    {
        const auto r = value % modulus;
        return (int) (r < 0 ? r + modulus : r);
    }

    int capacityFor (double rate, double seconds) noexcept
    {
        if (! (rate > 0.0))
            return 0;

        // An absurd rate must not overflow the cast; the allocation then fails
        // and the ring falls back to empty.
        return (int) juce::jmin (rate * seconds, (double) std::numeric_limits<int>::max());
    }
}

//============================================================================== the reset protocol
// A reader (a block on the audio thread, or copyRecent) counts itself in before it
// looks at the busy flag. A reset raises the busy flag and then waits for the count
// to drain. Both sides use sequentially consistent operations, so either the reader
// sees the flag and stays out, or the reset sees the reader and waits for it: a
// reset never touches the ring's memory while anyone is inside it, and the audio
// thread itself never waits.
bool MirrowellAudioProcessor::beginRingUse() noexcept
{
    ringUsers.fetch_add (1, std::memory_order_seq_cst);

    if (! ringBusy.load (std::memory_order_seq_cst))
        return true;

    ringUsers.fetch_sub (1, std::memory_order_release);
    return false;
}

void MirrowellAudioProcessor::endRingUse() noexcept
{
    // Release: everything the reader did inside the ring happens before the reset
    // that sees the count drop.
    ringUsers.fetch_sub (1, std::memory_order_release);
}

template <typename ResetSteps>
void MirrowellAudioProcessor::runExclusiveRingReset (ResetSteps&& steps)
{
    // The lock comes first so that two resets (the host's prepareToPlay beside the
    // editor's Refresh) cannot interleave their busy flags.
    const std::lock_guard<std::mutex> lock (ringLock);

    // An export reading the ring in stretches sees this and stops, rather than
    // joining audio from before the reset to audio from after it.
    ++ringResets;
    ringBusy.store (true, std::memory_order_seq_cst);

    while (ringUsers.load (std::memory_order_seq_cst) > 0)
        std::this_thread::yield();

    steps();

    // Release: the new shape and the zeroed positions are visible to the first
    // block that finds the ring no longer busy.
    ringBusy.store (false, std::memory_order_release);
}

void MirrowellAudioProcessor::resetRingFor (double rate)
{
    const auto n = capacityFor (rate, bufferSeconds.load());

    if (ring.getNumSamples() != n || ring.getNumChannels() != 2)
        mirrowell::resizeOrEmpty (ring, 2, n);

    ringCapacity.store (ring.getNumSamples(), std::memory_order_seq_cst);

    // Zeroed here, whatever the buffer's clear flag says: a block it took from the
    // allocator comes zeroed but not yet in memory, and the audio thread must never
    // be the first to touch a page of it.
    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (ring.getWritePointer (ch), ring.getNumSamples());

    restartPositions();
}

void MirrowellAudioProcessor::restartPositions()
{
    writePos.store (0, std::memory_order_relaxed);
    ringFull.store (false);
    samplesWritten.store (0);
    publishedWritePos.store (0, std::memory_order_release);
    publishedSamplesWritten.store (0, std::memory_order_release);
}

//==============================================================================
double MirrowellAudioProcessor::snapBufferSeconds (double seconds)
{
    if (seconds < 210.0)
        return 120.0;

    if (seconds < 450.0)
        return 300.0;

    return 600.0;
}

void MirrowellAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
    audioSeen.store (false, std::memory_order_release);
    bufferSeconds.store (snapBufferSeconds (juce::jlimit (30.0, 600.0, bufferSeconds.load())));

    runExclusiveRingReset ([this, newSampleRate] { resetRingFor (newSampleRate); });
}

void MirrowellAudioProcessor::setBufferSeconds (double seconds)
{
    const auto snapped = snapBufferSeconds (juce::jlimit (30.0, 600.0, seconds));

    if (snapped == bufferSeconds.load())
        return;

    bufferSeconds.store (snapped);
    settings->setValue ("bufferSeconds", snapped);
    settings->saveIfNeeded();

    if (const auto rate = sampleRate.load(); rate > 0.0)
        runExclusiveRingReset ([this, rate] { resetRingFor (rate); });
}

void MirrowellAudioProcessor::clearRing()
{
    audioSeen.store (false, std::memory_order_release);

    runExclusiveRingReset ([this]
    {
        ring.clear();
        ringCapacity.store (ring.getNumSamples(), std::memory_order_seq_cst);
        restartPositions();
    });
}

bool MirrowellAudioProcessor::copyRecent (juce::AudioBuffer<float>& mirror, int& capacity,
                                          int& validSamples, int& channels, int& writePosOut)
{
    if (! beginRingUse())
        return false;

    const struct Leave { MirrowellAudioProcessor& p; ~Leave() { p.endRingUse(); } } leave { *this };

    const auto c = ringCapacity.load (std::memory_order_acquire);
    const auto k = ring.getNumChannels();
    const auto v = publishedSamplesWritten.load (std::memory_order_acquire);
    const auto w = publishedWritePos.load (std::memory_order_acquire);

    // A busy block that overlapped a reset may have published a position of the
    // old geometry; it lasts until the next block and only while nothing is valid,
    // but the caller still gets a position inside this ring.
    capacity = c;
    validSamples = v;
    channels = k;
    writePosOut = c > 0 ? floorMod (w, c) : w;

    if (c <= 0 || k <= 0)
        return false;

    if (mirror.getNumChannels() != k || mirror.getNumSamples() != c)
    {
        if (! mirrowell::resizeOrEmpty (mirror, k, c, true))
            return false;

        // Positions that no copy has reached yet hold no audio: make them silence
        // rather than whatever the allocation held.
        mirror.clear();
    }

    const auto numSamples = ring.getNumSamples();
    const auto numChannels = ring.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return false;

    const auto count = juce::jmin (maxRecentSamples, numSamples);
    const auto start = floorMod ((std::int64_t) w - count, numSamples);
    const auto firstRun = juce::jmin (count, numSamples - start);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* source = ring.getReadPointer (ch);
        auto* dest = mirror.getWritePointer (ch);

        mirrowell::copySharedSamples (dest + start, source + start, firstRun);
        mirrowell::copySharedSamples (dest, source, count - firstRun);
    }

    return true;
}

bool MirrowellAudioProcessor::copyRange (juce::AudioBuffer<float>& mirror, int start, int count)
{
    if (! beginRingUse())
        return false;

    const struct Leave { MirrowellAudioProcessor& p; ~Leave() { p.endRingUse(); } } leave { *this };

    const auto numSamples = ring.getNumSamples();

    if (numSamples <= 0 || mirror.getNumSamples() != numSamples || mirror.getNumChannels() != ring.getNumChannels())
        return false;

    count = juce::jlimit (0, numSamples, count);
    const auto from = floorMod (start, numSamples);
    const auto firstRun = juce::jmin (count, numSamples - from);

    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
    {
        mirrowell::copySharedSamples (mirror.getWritePointer (ch) + from, ring.getReadPointer (ch) + from, firstRun);
        mirrowell::copySharedSamples (mirror.getWritePointer (ch), ring.getReadPointer (ch), count - firstRun);
    }

    return true;
}

juce::AudioBuffer<float> MirrowellAudioProcessor::snapshotRing()
{
    if (! isFrozen() && ! captureDone.load (std::memory_order_acquire))
        return {};

    std::unique_lock<std::mutex> lock (ringLock, std::try_to_lock);

    if (! lock.owns_lock())
        return {};

    // Holding the lock keeps the ring's shape still; the audio thread may still
    // write samples while a playback capture forces blocks into a frozen ring,
    // hence the atomic reads.
    juce::AudioBuffer<float> copy;

    if (! mirrowell::resizeOrEmpty (copy, ring.getNumChannels(), ring.getNumSamples()))
        return {};

    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        mirrowell::copySharedSamples (copy.getWritePointer (ch), ring.getReadPointer (ch), ring.getNumSamples());

    return copy;
}

MirrowellAudioProcessor::RingReadout MirrowellAudioProcessor::beginRingReadout()
{
    if (! isFrozen() && ! captureDone.load (std::memory_order_acquire))
        return {};

    std::unique_lock<std::mutex> lock (ringLock, std::try_to_lock);

    if (! lock.owns_lock())
        return {};

    return { ring.getNumChannels(), ring.getNumSamples(), ringResets };
}

bool MirrowellAudioProcessor::readRingStretch (const RingReadout& readout, int start, int count,
                                               float* const* dest, int numChannels)
{
    // Never waits: a reset that holds the lock ends the export instead. Each
    // stretch holds the lock only for its own copy, so a reset that the host asks
    // for while the file is written waits for one stretch, not for the disk.
    std::unique_lock<std::mutex> lock (ringLock, std::try_to_lock);

    if (! lock.owns_lock() || readout.resetCount != ringResets || readout.numSamples != ring.getNumSamples()
        || numChannels <= 0 || numChannels > ring.getNumChannels() || start < 0 || count < 0
        || start > ring.getNumSamples() - count)
        return false;

    // As in snapshotRing: a playback capture may still force blocks into a frozen
    // ring, hence the atomic reads.
    for (int ch = 0; ch < numChannels; ++ch)
        mirrowell::copySharedSamples (dest[ch], ring.getReadPointer (ch) + start, count);

    return true;
}

int MirrowellAudioProcessor::getCapacity() const { return ringCapacity.load (std::memory_order_acquire); }
double MirrowellAudioProcessor::getBufferSeconds() const { return bufferSeconds.load(); }
float MirrowellAudioProcessor::getRmsLevel() const { return rmsLevel.load (std::memory_order_acquire); }
int MirrowellAudioProcessor::getWritePos() const
{
    const auto position = writePos.load (std::memory_order_relaxed);
    const auto capacity = ringCapacity.load (std::memory_order_acquire);
    return capacity > 0 ? floorMod (position, capacity) : position;
}
