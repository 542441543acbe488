#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

// Runs the audio thread flat out while the message thread and a host thread do
// everything they may do to the ring at the same time. Built with ThreadSanitizer
// this shows the reset protocol and the shared samples free of data races; in any
// build it checks that the audio passes through untouched and that the ring's
// geometry stays consistent.
TEST (ConcurrencyStress, AudioThreadRunsBesideResetsCopiesAndStateCalls)
{
    MirrowellAudioProcessor proc;
    MirrowellProcessorTestAccess access (proc);
    TestPlayHead playHead;
    proc.setPlayHead (&playHead);
    proc.prepareToPlay (8000.0, 4096);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, corruptedBlocks { 0 }, badPositions { 0 };

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> block (2, 4096), original (2, 4096);
        juce::MidiBuffer midi;
        const int sizes[] = { 1, 32, 64, 441, 512, 1024, 4096 };

        while (! done.load())
        {
            const auto n = sizes[random.nextInt ((int) std::size (sizes))];
            block.setSize (2, n, false, false, true);
            original.setSize (2, n, false, false, true);

            // Bursts of sound and of silence, so captures start and finish by sound too.
            const bool loud = random.nextInt (4) == 0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, loud ? random.nextFloat() - 0.5f : 0.0f);

            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (original.getWritePointer (ch), block.getReadPointer (ch), sizeof (float) * (size_t) n);

            if (random.nextInt (16) == 0)
                playHead.playing = ! playHead.playing.load();

            proc.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (original.getReadPointer (ch), block.getReadPointer (ch), sizeof (float) * (size_t) n) != 0)
                    ++corruptedBlocks;

            ++blocks;
        }
    });

    std::thread host ([&]
    {
        const double rates[] = { 8000.0, 11025.0, 0.0, 8000.0 };
        juce::MemoryBlock state;

        for (int i = 0; ! done.load(); ++i)
        {
            proc.prepareToPlay (rates[i % (int) std::size (rates)], 512);
            proc.getStateInformation (state);
            proc.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> mirror;
    juce::Random random (2);

    for (int i = 0; i < 400; ++i)
    {
        int capacity = 0, valid = 0, channels = 0, writePos = 0;

        if (proc.copyRecent (mirror, capacity, valid, channels, writePos))
            if (valid < 0 || valid > capacity || writePos < 0 || writePos >= capacity)
                ++badPositions;

        switch (random.nextInt (8))
        {
            case 0: proc.clearRing(); break;
            case 1: proc.setBufferSeconds (random.nextBool() ? 120.0 : 300.0); break;
            case 2: proc.setFrozen (! proc.isFrozen()); break;
            case 3: proc.setPlaybackCaptureEnabled (! proc.isPlaybackCaptureEnabled()); break;
            case 4:
            {
                const auto snapshot = proc.snapshotRing();
                EXPECT_TRUE (snapshot.getNumSamples() == 0 || snapshot.getNumChannels() == 2);

                // An export's readout, a stretch at a time, while blocks and resets go on.
                const auto readout = proc.beginRingReadout();

                if (readout.numSamples > 0)
                {
                    juce::AudioBuffer<float> stretch (2, 1024);
                    const auto count = juce::jmin (1024, readout.numSamples);

                    for (int n = 0, start = random.nextInt (readout.numSamples - count + 1); n < 8; ++n)
                        if (! proc.readRingStretch (readout, start, count, stretch.getArrayOfWritePointers(), 2))
                            break;
                }

                break;
            }
            case 5: proc.setHueAndGrid (random.nextFloat(), random.nextBool()); break;
            case 6: proc.zoomFactor = 1.0f + (float) random.nextInt (64); break;
            default:
            {
                int start, end;
                proc.consumeNewCapture (start, end);
                proc.consumeTransportStarted();
                proc.clearCaptureDone();
                (void) proc.getWritePos();
                (void) proc.getRmsLevel();
                break;
            }
        }
    }

    done = true;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (corruptedBlocks.load(), 0);
    EXPECT_EQ (badPositions.load(), 0);

    // Quiet again: one more block, and the geometry is whole.
    proc.setFrozen (false);
    proc.prepareToPlay (8000.0, 512);
    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    juce::MidiBuffer midi;
    proc.processBlock (block, midi);

    const auto capacity = proc.getCapacity();
    EXPECT_EQ (capacity, access.ring().getNumSamples());
    EXPECT_EQ (access.ring().getNumChannels(), 2);
    EXPECT_LE (access.publishedSamplesWritten(), capacity);

    EXPECT_EQ (capacity, (int) (8000.0 * proc.getBufferSeconds()));
    EXPECT_EQ (access.publishedWritePos(), 100);
}
