#include "editor/FrameLayers.h"
#include "editor/RenderWorkers.h"
#include "editor/PixelChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The helper threads that make a frame's shapes and colour its rows, and the thread
// that makes a frame ahead of its paint. Built with ThreadSanitizer this shows the
// frame's masks, rasterisers and picture handed between the threads without a data
// race; in any build it checks the frames.
namespace
{
    FrameLayers::Outline raggedOutline (int columns, float height, int seed)
    {
        juce::Random random (seed);
        FrameLayers::Outline outline;
        outline.x0 = 4;

        for (int i = 0; i < columns; ++i)
        {
            const auto reach = height * 0.45f * random.nextFloat();
            outline.top.push_back (4.0f + height * 0.5f - reach * random.nextFloat());
            outline.bottom.push_back (4.0f + height * 0.5f + reach * random.nextFloat());
        }

        return outline;
    }
}

TEST (FrameHelpers, RunEveryTaskOnceAndReturnWhenAllHaveRun)
{
    const juce::SharedResourcePointer<RenderWorkers> workers;
    constexpr int tasks = 97;

    // Two callers at once take turns; each sees its own tasks run, every one once.
    const auto callMany = [&] (std::vector<std::atomic<int>>& runs)
    {
        for (int call = 0; call < 50; ++call)
        {
            std::vector<int> seen (tasks, 0);
            workers->run (tasks, [&] (int i) { ++seen[(size_t) i]; ++runs[(size_t) i]; });

            for (int i = 0; i < tasks; ++i)
                ASSERT_EQ (seen[(size_t) i], 1) << "task " << i << " of call " << call;
        }
    };

    std::vector<std::atomic<int>> first (tasks), second (tasks);
    std::thread other ([&] { callMany (second); });
    callMany (first);
    other.join();

    for (int i = 0; i < tasks; ++i)
        EXPECT_EQ (first[(size_t) i] + second[(size_t) i], 100);
}

TEST (FrameHelpers, FramesMadeOnTheHelpersMatchTheEnvelopeDrawnInOnePiece)
{
    // Large enough for the frame to be made on the helpers.
    constexpr int width = 2000, height = 800;
    const juce::Rectangle<int> bounds (0, 0, width, height);
    const juce::Rectangle<float> panel (6.0f, 6.0f, (float) width - 12.0f, (float) height - 40.0f);
    const auto colour = juce::Colour (0xff66ccff);

    FrameLayers layers;
    auto outline = raggedOutline (width - 8, (float) height - 40.0f, 5);
    int generation = 0;

    for (int frame = 0; frame < 9; ++frame)
    {
        // The geometry moves every third frame; the look at every frame.
        if (frame % 3 == 2)
        {
            outline = raggedOutline (width - 8, (float) height - 40.0f, frame);
            ++generation;
        }

        const FrameLayers::EnvelopeLook look { 0.3f + 0.05f * (float) frame, 0.2f, 1.0f, 1.2f + 0.1f * (float) frame };

        juce::Image ours (juce::Image::ARGB, width, height, true), reference (juce::Image::ARGB, width, height, true);
        const auto frameOf = [&] (const FrameLayers::EnvelopeLook& l) -> FrameLayers::EnvelopeFrame
        {
            return { bounds, panel, FrameLayers::EnvelopeKey::of (generation, 1.0f, colour, bounds, l, {}), outline, colour, l, {} };
        };

        // Made ahead of its paint on the preparer's thread; or ahead with a look the
        // paint no longer has, so that the paint must make its own; or in the paint.
        if (frame % 3 == 1)
            layers.prepareAhead (frameOf (look));
        else if (frame % 3 == 2)
            layers.prepareAhead (frameOf ({ look.glow + 0.2f, 0.25f, 0.7f, look.outlineWidth + 0.5f }));

        {
            juce::Graphics g (ours);
            layers.paintEnvelope (g, frameOf (look));
        }

        {
            juce::Graphics g (reference);
            FrameLayers::drawPanel (g, panel);
            FrameLayers::drawEnvelope (g, FrameLayers::makePath (outline), colour, look);
        }

        EXPECT_LE (pixels::largestDifference (ours, reference, height).largest, 2) << "frame " << frame;
    }
}
