#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace mirrowell
{
    /** Resizes a buffer without ever letting an allocation failure escape.

        juce::AudioBuffer reports a failed allocation by throwing, and a ring of
        2 x 115,200,000 floats is a real request at 192 kHz and 10 minutes. On
        failure the buffer is left valid with the channel count and no samples,
        and the function gives false.
    */
    bool resizeOrEmpty (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                        bool avoidReallocating = false);

    /** Copies samples that the audio thread may be writing at the same moment.
        Each sample is read as a relaxed atomic, so the copy is race-free; it may
        hold older and newer samples side by side around the write position. */
    void copySharedSamples (float* dest, const float* source, int numSamples) noexcept;

    /** Stores samples that another thread may be reading at the same moment, each
        as a relaxed atomic (a plain store on the platforms we build for). */
    inline void storeSharedRun (float* dest, const float* source, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            std::atomic_ref<float> (dest[i]).store (source[i], std::memory_order_relaxed);
    }

    inline void storeSharedZeros (float* dest, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            std::atomic_ref<float> (dest[i]).store (0.0f, std::memory_order_relaxed);
    }
}
