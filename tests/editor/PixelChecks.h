#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

/** Small helpers for checking rendered pixels against the colours they should have. */
namespace pixels
{
    inline juce::String hex (juce::Colour c)
    {
        return "0x" + c.toDisplayString (true);
    }

    /** Each channel within the tolerance; antialiasing and 8-bit blending round a little. */
    inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const auto off = [tolerance] (int a, int b) { return std::abs (a - b) > tolerance; };

        if (off (actual.getRed(), expected.getRed()) || off (actual.getGreen(), expected.getGreen())
            || off (actual.getBlue(), expected.getBlue()) || off (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionFailure() << hex (actual) << " is not " << hex (expected);

        return ::testing::AssertionSuccess();
    }

    /** The colour of `base` after each layer has been composited over it, in order. */
    inline juce::Colour over (juce::Colour base, std::initializer_list<juce::Colour> layers)
    {
        for (const auto& layer : layers)
            base = base.overlaidWith (layer);

        return base;
    }

    /** The component and its children painted over an opaque background. */
    inline juce::Image render (juce::Component& component, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (background);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** The smallest rectangle holding every pixel that differs from the background. */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int threshold = 24)
    {
        juce::Rectangle<int> ink;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto d = std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                               + std::abs (p.getBlue() - background.getBlue());

                if (d > threshold)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            }

        return ink;
    }

    /** The rectangle that JUCE's own text layout gives the glyphs' outlines, rounded outward. */
    inline juce::Rectangle<int> expectedInk (const juce::GlyphArrangement& glyphs)
    {
        juce::Path outlines;
        glyphs.createPath (outlines);
        return outlines.getBounds().getSmallestIntegerContainer();
    }

    inline ::testing::AssertionResult inkMatches (juce::Rectangle<int> ink, juce::Rectangle<int> expected)
    {
        // Antialiasing can leave a faint edge pixel out of the ink, or add one.
        if (std::abs (ink.getX() - expected.getX()) > 1 || std::abs (ink.getY() - expected.getY()) > 1
            || std::abs (ink.getRight() - expected.getRight()) > 1 || std::abs (ink.getBottom() - expected.getBottom()) > 1)
            return ::testing::AssertionFailure() << "ink " << ink.toString() << ", expected " << expected.toString();

        return ::testing::AssertionSuccess();
    }

    struct Difference
    {
        int largest = 0;
        juce::Point<int> at;
    };

    /** The largest channel difference of two images over the rows above `bottom`, and
        where it is, leaving out an area (one painted after what is compared, say). */
    inline Difference largestDifference (const juce::Image& a, const juce::Image& b, int bottom, juce::Rectangle<int> leftOut = {})
    {
        Difference d;

        for (int y = 0; y < juce::jmin (bottom, a.getHeight()); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (leftOut.contains (x, y))
                    continue;

                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto off = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                             std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));

                if (off > d.largest)
                    d = { off, { x, y } };
            }

        return d;
    }
}
