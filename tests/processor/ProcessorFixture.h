#pragma once

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

/** A processor prepared at a known rate, with a play head the test drives. */
class ProcessorFixture : public ::testing::Test
{
protected:
    void prepare (double rate)
    {
        proc.setPlayHead (&playHead);
        proc.setRateAndBufferSizeDetails (rate, 512);
        proc.prepareToPlay (rate, 512);
    }

    /** Runs one block whose channels are filled by the given function of (channel, index). */
    juce::AudioBuffer<float> runBlock (int numSamples, const std::function<float (int, int)>& sample,
                                       int numChannels = 2)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, sample (ch, i));

        juce::MidiBuffer midi;
        proc.processBlock (block, midi);
        return block;
    }

    juce::AudioBuffer<float> runSilence (int numSamples)
    {
        return runBlock (numSamples, [] (int, int) { return 0.0f; });
    }

    juce::AudioBuffer<float> runConstant (int numSamples, float value)
    {
        return runBlock (numSamples, [value] (int, int) { return value; });
    }

    /** A block silent but for one sample. */
    juce::AudioBuffer<float> runClick (int numSamples, int index, float value)
    {
        return runBlock (numSamples, [index, value] (int, int i) { return i == index ? value : 0.0f; });
    }

    MirrowellAudioProcessor proc;
    MirrowellProcessorTestAccess access { proc };
    TestPlayHead playHead;
};
