/*
 * Reduces a ring of samples to one amplitude per pixel column, mirrored about the centre line, and
 * derives the smoothing, glow and outline width used to draw it. The functions keep no state
 * between calls: results depend on the arguments alone, and the output vectors are resized to fit.
 */
#include "Envelope.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace mirrowell::envelope
{
    void computeColumns (const RingView& ring, int numColumns, std::vector<float>& top, std::vector<float>& bottom)
    {
        top.resize ((size_t) juce::jmax (0, numColumns));
        bottom.resize (top.size());

        if (numColumns <= 0)
            return;

        const auto capacity = ring.capacity;
        // Rounds up so that the columns together cover every visible sample: 1000 samples over 300
        // columns gives 1299 / 300 = 4. It is never below 1, so the loop below reads something
        // even when there are more columns than samples.
        const auto perColumn = juce::jmax (1, (ring.visibleSamples - 1 + numColumns) / numColumns);
        // 96 samples per column mix peak and RMS equally; from 192 upwards only the RMS counts.
        const auto mix = juce::jlimit (0.0f, 1.0f, (float) perColumn / 192.0f);
        // The second remainder brings a negative start into range: -10 in a ring of 100 becomes
        // 90.
        const auto start = capacity > 0 ? (ring.viewStart % capacity + capacity) % capacity : 0;
        const bool filling = ring.validSamples < capacity;
        constexpr float halfRoot = 0.70710677f;

        for (int c = 0; c < numColumns; ++c)
        {
            float sumOfSquares = 0.0f, lowest = 0.0f, highest = 0.0f;
            int count = 0;

            if (capacity > 0)
            {
                // Widened to 64 bits before multiplying, so a long view cannot overflow an int.
                auto p = (start + (std::int64_t) c * perColumn) % capacity;

                for (int j = 0; j < perColumn; ++j)
                {
                    // A ring that is still filling holds nothing past its valid samples.
                    if (filling && p >= ring.validSamples)
                        break;

                    const auto l = ring.left[p];
                    const auto r = ring.right[p];
                    const auto v = ring.viewMode == midView ? (r + l) * halfRoot
                                 : ring.viewMode == sideView ? (l - r) * halfRoot
                                 : l;

                    sumOfSquares += v * v;
                    lowest = count == 0 ? v : juce::jmin (lowest, v);
                    highest = count == 0 ? v : juce::jmax (highest, v);
                    ++count;

                    if (++p == capacity)
                        p = 0;
                }
            }

            auto amplitude = 0.0f;

            if (count > 0)
            {
                const auto peak = juce::jmax (std::abs (lowest), std::abs (highest));
                const auto rms = std::sqrt (sumOfSquares / (float) count);
                // With mix 0.5, a peak of 0.5 and an RMS of 0.3 give 0.4, which is stored below as
                // top 0.3 and bottom 0.7.
                amplitude = mix * (rms - peak) + peak;

                // Written so that a NaN (a NaN or infinite sample) is drawn flat too.
                if (! (amplitude >= 0.00025f))
                    amplitude = 0.0f;
            }

            top[(size_t) c] = 0.5f - amplitude * 0.5f;
            bottom[(size_t) c] = amplitude * 0.5f + 0.5f;
        }
    }

    // The weights add up to 1, so a flat line keeps its height. `out` must be a different vector
    // from `in`, since each result reads neighbours that would already be overwritten.
    void smooth (const std::vector<float>& in, std::vector<float>& out)
    {
        const auto n = (int) in.size();
        out.resize (in.size());

        const auto at = [&in, n] (int i) { return in[(size_t) juce::jlimit (0, n - 1, i)]; };

        for (int i = 0; i < n; ++i)
            out[(size_t) i] = at (i - 2) * 0.1f + at (i - 1) * 0.2f + at (i) * 0.4f + at (i + 1) * 0.2f + at (i + 2) * 0.1f;
    }

    float glowAmount (float phase, float settle, float level)
    {
        // At settle 0 the sum is at least 1.04 and is clamped to 1. At settle 1 only the level is
        // left: 0.5 gives 0.3.
        return juce::jlimit (0.0f, 1.0f, ((std::sin (phase * 0.8f) * 0.1f + 0.2f) * 0.4f) * (1.0f - settle)
                                             + (1.0f - settle) + level * 0.6f);
    }

    float outlineWidth (int visibleSamples, float level)
    {
        // jmap extrapolates outside its input range, hence the inner clamp. 101000 samples give
        // 1.55, and level 0.5 adds 0.6 for a width of 2.15.
        const auto base = juce::jlimit (1.2f, 1.9f, juce::jmap ((float) visibleSamples, 2000.0f, 200000.0f, 1.9f, 1.2f));
        return juce::jlimit (1.2f, 3.0f, base + juce::jmap (level, 0.0f, 1.0f, 0.0f, 1.2f));
    }
}
