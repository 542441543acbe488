#include "AllocationCounting.h"
#include "EditorFixture.h"

using EditorMemory = EditorFixture;

TEST_F (EditorMemory, OpeningAllocatesOneMirrorOfTheRingsShape)
{
    prepare (48000.0);
    feedConstant (10'000, 0.5f);

    allocation_counting::start();
    openEditor();
    allocation_counting::stop();

    // Anything near the ring's size counts; the logo's decoded shading (1.4 MB)
    // does not.
    const auto mirrorBytes = sizeof (float) * 2u * 5'760'000u;
    std::vector<std::size_t> large;

    for (const auto size : allocation_counting::largeAllocations())
        if (size >= mirrorBytes / 4)
            large.push_back (size);

    ASSERT_EQ (large.size(), 1u);
    EXPECT_GE (large[0], mirrorBytes);
    EXPECT_LT (large[0], mirrorBytes + 4096u);
}

TEST_F (EditorMemory, BlocksAndTicksAllocateNothingOnceRunning)
{
    prepare (48000.0);
    openEditor();
    editor->setSize (900, 420);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    const auto run = [&] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    block.setSample (ch, s, (i + s) % 7 == 0 ? 0.5f : 0.0f);

            proc.processBlock (block, midi);
            access->tick();
        }
    };

    // The transport plays throughout: a capture runs, and the first ticks take the
    // transport start and give the mirror its shape.
    playHead.playing = true;
    run (20);

    allocation_counting::start();
    run (300);
    allocation_counting::stop();

    EXPECT_EQ (allocation_counting::count(), 0);
}
