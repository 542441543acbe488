#include "BufferAllocation.h"

#include <new>

namespace mirrowell
{
    bool resizeOrEmpty (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                        bool avoidReallocating)
    {
        try
        {
            buffer.setSize (numChannels, numSamples, false, false, avoidReallocating);
            return true;
        }
        catch (const std::bad_alloc&)
        {
        }

        // A throwing setSize has already freed the old block but still points at it,
        // so the buffer is replaced whole before it is given its empty shape.
        buffer = juce::AudioBuffer<float>();

        try
        {
            buffer.setSize (numChannels, 0);
        }
        catch (const std::bad_alloc&)
        {
            buffer = juce::AudioBuffer<float>();
        }

        return false;
    }

    void copySharedSamples (float* dest, const float* source, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            dest[i] = std::atomic_ref<float> (const_cast<float&> (source[i])).load (std::memory_order_relaxed);
    }
}
