#pragma once

#include "EditorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

/** A processor at a known rate with its editor open, and a transport the test drives. */
class EditorFixture : public ::testing::Test
{
protected:
    void prepare (double rate, double seconds = 120.0)
    {
        procAccess.setBufferSecondsField (seconds);
        proc.setPlayHead (&playHead);
        proc.setRateAndBufferSizeDetails (rate, 512);
        proc.prepareToPlay (rate, 512);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<MirrowellAudioProcessorEditor*> (proc.createEditor()));
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<MirrowellEditorTestAccess> (*editor);
    }

    void TearDown() override
    {
        access.reset();
        editor.reset();
    }

    void feed (int numSamples, const std::function<float (int, int)>& sample)
    {
        juce::AudioBuffer<float> block (2, numSamples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, sample (ch, i));

        juce::MidiBuffer midi;
        proc.processBlock (block, midi);
    }

    void feedConstant (int numSamples, float value) { feed (numSamples, [value] (int, int) { return value; }); }

    /** Feeds audio in blocks of at most 512 with a tick after each, as a running
        window would see it. The function gets the ring position of each sample. */
    void feedAndTick (int numSamples, const std::function<float (int)>& atPosition)
    {
        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin (512, numSamples - done);
            const auto start = procAccess.writePos();
            feed (n, [&] (int, int i) { return atPosition (start + i); });
            done += n;
            access->tick();
        }
    }

    MirrowellAudioProcessor proc;
    MirrowellProcessorTestAccess procAccess { proc };
    TestPlayHead playHead;
    std::unique_ptr<MirrowellAudioProcessorEditor> editor;
    std::unique_ptr<MirrowellEditorTestAccess> access;
};
