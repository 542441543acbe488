#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>

/** The view's arithmetic: zoom spans, ring wrapping and the mapping of samples to
    pixel columns. Free functions, so that tables of numbers can be checked without
    building a window. */
namespace mirrowell::view
{
    struct PixelSpan
    {
        int x = 0, w = 0;
        bool operator== (const PixelSpan& other) const { return x == other.x && w == other.w; }
    };

    /** Truncates toward zero, saturating where a plain cast would be undefined
        (a NaN gives 0). */
    inline int saturatingTruncate (double value) noexcept
    {
        if (! (value > (double) std::numeric_limits<int>::min()))
            return value != value ? 0 : std::numeric_limits<int>::min();

        if (! (value < (double) std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();

        return (int) value;
    }

    /** A ring position wrapped into 0 … capacity - 1; 0 without a ring. */
    inline std::int64_t wrapPosition (std::int64_t p, int capacity) noexcept
    {
        if (capacity <= 0)
            return 0;

        const auto r = p % capacity;
        return r < 0 ? r + capacity : r;
    }

    /** The number of samples a zoom shows out of c: c itself below 64 samples,
        else c / zoom (single precision, truncated), at least 64. */
    inline int zoomSpan (int c, float zoom) noexcept
    {
        if (c < 64)
            return c;

        return juce::jlimit (64, c, saturatingTruncate ((double) ((float) c / zoom)));
    }

    /** The span a freeze or a capture gives a view that has none yet: c / zoom,
        limited to 64 … c as jlimit does it (64 wins for a ring shorter than that). */
    inline int fallbackSpan (int c, float zoom) noexcept
    {
        const auto v = saturatingTruncate ((double) ((float) c / zoom));
        return v < 64 ? 64 : (c < v ? c : v);
    }

    /** The visible samples of a live view: the zoom span of the ring, but never more
        than the samples that hold audio while the ring is still filling. */
    inline int visibleSamplesFor (int capacity, int validSamples, float zoom) noexcept
    {
        if (capacity < 1 || ! (zoom > 0.0f))
            return 0;

        const auto span = zoomSpan (capacity, zoom);
        return (validSamples > 0 && validSamples < span) ? validSamples : span;
    }

    /** Samples of new audio that make at least one pixel column stale. */
    inline int columnThreshold (int visibleSamples, int width) noexcept
    {
        if (width <= 0 || visibleSamples <= 0)
            return 512;

        return juce::jlimit (64, 8192, saturatingTruncate (std::ceil ((double) visibleSamples / (double) width)));
    }

    /** The offset of ring position p from the view start, in 0 … capacity - 1. */
    inline std::int64_t offsetFromViewStart (std::int64_t p, int viewStart, int capacity) noexcept
    {
        if (capacity <= 0)
            return 0;

        const auto v = wrapPosition (viewStart, capacity);
        const auto d = wrapPosition (p, capacity) - v;
        return d < 0 ? d + capacity : d;
    }

    /** The pixel column of a sample offset across a view of `visible` samples. */
    inline int pixelOfOffset (std::int64_t offset, int visible, int width) noexcept
    {
        const auto x = std::round ((double) offset / (double) visible * (double) width);
        return juce::jlimit (0, width, saturatingTruncate (x));
    }

    /** The pixels covered by the offsets a … b (inclusive). */
    inline PixelSpan sampleRangeToPixels (std::int64_t a, std::int64_t b, int visible, int width) noexcept
    {
        const auto x1 = pixelOfOffset (a, visible, width);
        const auto x2 = pixelOfOffset (b + 1, visible, width);
        return { juce::jmin (x1, x2), juce::jmax (0, std::abs (x2 - x1)) };
    }
}
