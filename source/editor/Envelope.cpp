/*
 * Turns the ring samples in view into one top and bottom value per pixel column, and supplies the
 * smoothing, glow and outline arithmetic for drawing them. computeColumns has two paths: when
 * readsSummaries finds the columns wide enough and the summaries fitting the ring, each column is
 * gathered from whole-block summaries plus the samples at its cut edges; otherwise its samples are
 * walked one by one. Both paths share samplesPerColumn and columnValue, so a column starts at the
 * same position and is scaled alike on either. Nothing is kept between calls.
 */
#include "Envelope.h"

#include "MirrorBlockSummaries.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <utility>

namespace mirrowell::envelope
{
    namespace
    {
        // One over the square root of two, which keeps the energy of mid and side together equal
        // to that of left and right. Two equal full-scale channels give a mid value of about 1.41,
        // so an envelope can reach outside 0 to 1.
        constexpr float halfRoot = 0.70710677f;

        // From 192 samples a column on the envelope is the RMS alone. Narrower
        // columns mix in their peak and keep the exact single-precision walk,
        // which reads fewer than 192 samples a column anyway.
        constexpr int rmsOnlyColumn = 192;

        /** The column's value from what its samples gave; k = 0 is an empty column. */
        template <typename Sum>
        std::pair<float, float> columnValue (float lowest, float highest, Sum sumOfSquares, int count, float mix)
        {
            auto amplitude = 0.0f;

            // An empty column must skip this: its count would divide by zero, and Gathered's
            // untouched extremes are still infinite.
            if (count > 0)
            {
                const auto peak = juce::jmax (std::abs (lowest), std::abs (highest));
                const auto rms = std::sqrt ((float) sumOfSquares / (float) count);
                // Mix 0 gives the peak and mix 1 the RMS. With mix 0.25, peak 0.8 and RMS 0.4 the
                // amplitude is 0.7, so the column runs from 0.15 to 0.85.
                amplitude = mix * (rms - peak) + peak;

                // Written so that a NaN (a NaN or infinite sample) is drawn flat too.
                if (! (amplitude >= 0.00025f))
                    amplitude = 0.0f;
            }

            return { 0.5f - amplitude * 0.5f, amplitude * 0.5f + 0.5f };
        }

        // Running totals of one column. The extremes start at opposite infinities so that the
        // first value replaces both. A NaN fails both comparisons and leaves them alone, but it
        // does reach the sum, which is how columnValue notices it.
        struct Gathered
        {
            float lowest = std::numeric_limits<float>::infinity();
            float highest = -std::numeric_limits<float>::infinity();
            double sumOfSquares = 0.0;

            void add (const MirrorBlockSummaries::Extent& e)
            {
                lowest = e.lowest < lowest ? e.lowest : lowest;
                highest = e.highest > highest ? e.highest : highest;
                sumOfSquares += e.sumOfSquares;
            }
        };

        // The mode is a template argument, so the sample loops carry no branch for it. The stereo
        // view reads the left channel alone. The formulas must stay the same as those in
        // computeColumnsSampleBySample, or the picture would change where the two paths meet.
        template <int mode>
        float valueAt (const float* left, const float* right, int p)
        {
            if constexpr (mode == midView)
                return (right[p] + left[p]) * halfRoot;
            else if constexpr (mode == sideView)
                return (left[p] - right[p]) * halfRoot;
            else
                return left[p];
        }

        template <int mode>
        void gatherSamples (Gathered& g, const float* left, const float* right, int begin, int end)
        {
            // Four running sums: one chain of double additions would be the whole
            // cost of the samples a column cuts out of its edge blocks.
            double sums[4] = {};
            auto lowest = g.lowest, highest = g.highest;
            auto p = begin;

            for (; p + 4 <= end; p += 4)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const auto v = valueAt<mode> (left, right, p + k);
                    lowest = v < lowest ? v : lowest;
                    highest = v > highest ? v : highest;
                    sums[k] += (double) v * (double) v;
                }
            }

            // The last zero to three samples. An empty range passes through both loops and adds
            // nothing.
            for (; p < end; ++p)
            {
                const auto v = valueAt<mode> (left, right, p);
                lowest = v < lowest ? v : lowest;
                highest = v > highest ? v : highest;
                sums[0] += (double) v * (double) v;
            }

            g.lowest = lowest;
            g.highest = highest;
            g.sumOfSquares += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }

        /** Positions begin … end − 1 (not wrapping): whole blocks from the summaries,
            the blocks the range cuts sample by sample. */
        template <int mode>
        void gatherRange (Gathered& g, const RingView& ring, const MirrorBlockSummaries::Extent* blocks, int begin, int end)
        {
            constexpr int n = MirrorBlockSummaries::blockSize;

            if (begin >= end)
                return;

            // Rounds begin up and end down to block borders. If n were 64, the range 100 to 300
            // would give blocks 2 and 3, with samples 100 to 127 before them and 256 to 299 after.
            const auto firstWhole = (begin + n - 1) / n;
            const auto endWhole = end / n;

            // No whole block fits. Without this exit a short range inside one block would be read
            // past its end: with n = 64, the range 70 to 100 has firstWhole 2, and the first edge
            // would run on to 127.
            if (firstWhole >= endWhole)
            {
                gatherSamples<mode> (g, ring.left, ring.right, begin, end);
                return;
            }

            gatherSamples<mode> (g, ring.left, ring.right, begin, firstWhole * n);

            for (int b = firstWhole; b < endWhole; ++b)
                g.add (blocks[b]);

            // Also covers the end of a ring whose capacity is not a multiple of n, and the block
            // that the valid samples end in.
            gatherSamples<mode> (g, ring.left, ring.right, endWhole * n, end);
        }

        // Relies on what readsSummaries has checked: a positive capacity and column count, and
        // columns no longer than the ring.
        template <int mode>
        void computeColumnsFromSummaries (const RingView& ring, int numColumns, int perColumn,
                                          std::vector<float>& top, std::vector<float>& bottom)
        {
            const auto capacity = ring.capacity;
            const auto mix = juce::jlimit (0.0f, 1.0f, (float) perColumn / 192.0f);
            // The remainder of a negative number is negative in C++, hence the second step: with
            // capacity 1000, a viewStart of -300 becomes 700.
            const auto start = (ring.viewStart % capacity + capacity) % capacity;
            const bool filling = ring.validSamples < capacity;
            const auto* blocks = ring.summaries->blocksOf (mode);

            for (int c = 0; c < numColumns; ++c)
            {
                // Multiplied in 64 bits, since column times width can exceed an int before the
                // remainder brings it back into the ring.
                const auto begin = (int) ((start + (std::int64_t) c * perColumn) % capacity);
                Gathered g;
                int count = 0;

                if (filling)
                {
                    // A ring that is still filling holds nothing past its valid samples,
                    // and a column stops there rather than wrapping.
                    if (begin < ring.validSamples)
                    {
                        // With 500 valid samples, a column of 200 starting at 400 ends at 500 and
                        // counts 100, so its RMS is taken over real samples only.
                        const auto end = juce::jmin ((std::int64_t) ring.validSamples, (std::int64_t) begin + perColumn);
                        gatherRange<mode> (g, ring, blocks, begin, (int) end);
                        count = (int) end - begin;
                    }
                }
                else
                {
                    const auto end = (std::int64_t) begin + perColumn;
                    gatherRange<mode> (g, ring, blocks, begin, (int) juce::jmin ((std::int64_t) capacity, end));

                    // The part past the ring's end continues at its start: capacity 1000, begin
                    // 900 and 200 samples read 900 to 999, then 0 to 99. One wrap is enough
                    // because a column is never longer than the ring here.
                    if (end > capacity)
                        gatherRange<mode> (g, ring, blocks, 0, (int) (end - capacity));

                    count = perColumn;
                }

                const auto [t, b] = columnValue (g.lowest, g.highest, g.sumOfSquares, count, mix);
                top[(size_t) c] = t;
                bottom[(size_t) c] = b;
            }
        }

        // Rounds up, so the columns cover at least the whole view: 1000 samples in 300 columns
        // give 4 each, and the last columns reach past the view. The column count must be
        // positive; an empty view still gets 1.
        int samplesPerColumn (const RingView& ring, int numColumns)
        {
            return juce::jmax (1, (ring.visibleSamples - 1 + numColumns) / numColumns);
        }
    }

    bool readsSummaries (const RingView& ring, int numColumns)
    {
        const auto* summaries = ring.summaries;

        // Has to come before samplesPerColumn, which divides by the column count.
        if (summaries == nullptr || numColumns <= 0 || ring.capacity <= 0)
            return false;

        // Summaries of another shape than the view's ring (or of its other channel
        // layout) say nothing about it; a column longer than the ring reads some
        // positions twice, which only the sample walk does.
        const auto perColumn = samplesPerColumn (ring, numColumns);
        // A mono ring is recognised by both channel pointers being the same. For width, 384000
        // samples in 1000 columns make 384 each and can use summaries, while 100000 make 100 and
        // are walked.
        return summaries->getNumSamples() == ring.capacity && summaries->isMonoSource() == (ring.left == ring.right)
               && perColumn >= rmsOnlyColumn && perColumn <= ring.capacity;
    }

    void computeColumns (const RingView& ring, int numColumns, std::vector<float>& top, std::vector<float>& bottom)
    {
        // A column count or capacity of zero or less also goes this way, and is dealt with there.
        if (! readsSummaries (ring, numColumns))
        {
            computeColumnsSampleBySample<float> (ring, numColumns, top, bottom);
            return;
        }

        const auto perColumn = samplesPerColumn (ring, numColumns);
        top.resize ((size_t) numColumns);
        bottom.resize (top.size());

        // Picks the compiled variant once per call. Any other mode value counts as stereo, just as
        // in the sample walk.
        if (ring.viewMode == midView)
            computeColumnsFromSummaries<midView> (ring, numColumns, perColumn, top, bottom);
        else if (ring.viewMode == sideView)
            computeColumnsFromSummaries<sideView> (ring, numColumns, perColumn, top, bottom);
        else
            computeColumnsFromSummaries<stereoView> (ring, numColumns, perColumn, top, bottom);
    }

    template <typename Sum>
    void computeColumnsSampleBySample (const RingView& ring, int numColumns, std::vector<float>& top, std::vector<float>& bottom)
    {
        top.resize ((size_t) juce::jmax (0, numColumns));
        bottom.resize (top.size());

        if (numColumns <= 0)
            return;

        const auto capacity = ring.capacity;
        const auto perColumn = samplesPerColumn (ring, numColumns);
        const auto mix = juce::jlimit (0.0f, 1.0f, (float) perColumn / 192.0f);
        // A ring without capacity must not reach the remainder; its columns all stay empty and
        // come out flat at 0.5.
        const auto start = capacity > 0 ? (ring.viewStart % capacity + capacity) % capacity : 0;
        const bool filling = ring.validSamples < capacity;

        for (int c = 0; c < numColumns; ++c)
        {
            Sum sumOfSquares = 0;
            float lowest = 0.0f, highest = 0.0f;
            int count = 0;

            if (capacity > 0)
            {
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

                    sumOfSquares += (Sum) v * (Sum) v;
                    lowest = count == 0 ? v : juce::jmin (lowest, v);
                    highest = count == 0 ? v : juce::jmax (highest, v);
                    ++count;

                    // Wraps as often as needed, so a column longer than a full ring reads
                    // positions again: 250 samples from a ring of 100 go round two and a half
                    // times and count as 250.
                    if (++p == capacity)
                        p = 0;
                }
            }

            const auto [t, b] = columnValue (lowest, highest, sumOfSquares, count, mix);
            top[(size_t) c] = t;
            bottom[(size_t) c] = b;
        }
    }

    // The header only declares the template, so other source files can link against just these two
    // sums.
    template void computeColumnsSampleBySample<float> (const RingView&, int, std::vector<float>&, std::vector<float>&);
    template void computeColumnsSampleBySample<double> (const RingView&, int, std::vector<float>&, std::vector<float>&);

    // The two vectors must be different ones, because out is written while its neighbours are
    // still being read from in. The weights add up to 1, so a level stretch stays as it is; at the
    // first column the clamping gives in[0] a weight of 0.7. Empty input gives empty output.
    void smooth (const std::vector<float>& in, std::vector<float>& out)
    {
        const auto n = (int) in.size();
        out.resize (in.size());

        const auto at = [&in, n] (int i) { return in[(size_t) juce::jlimit (0, n - 1, i)]; };

        for (int i = 0; i < n; ++i)
            out[(size_t) i] = at (i - 2) * 0.1f + at (i - 1) * 0.2f + at (i) * 0.4f + at (i + 1) * 0.2f + at (i + 2) * 0.1f;
    }

    // At settle 0 the middle term alone is 1, so the glow is full; at settle 1 only level * 0.6
    // remains and the phase no longer matters. Halfway, with phase 0 and level 0.5, it is 0.04 +
    // 0.5 + 0.3 = 0.84.
    float glowAmount (float phase, float settle, float level)
    {
        return juce::jlimit (0.0f, 1.0f, ((std::sin (phase * 0.8f) * 0.1f + 0.2f) * 0.4f) * (1.0f - settle)
                                             + (1.0f - settle) + level * 0.6f);
    }

    float outlineWidth (int visibleSamples, float level)
    {
        // jmap goes on past its end points, so the limits hold views outside 2000 to 200000
        // samples at 1.9 and 1.2. A view of 101000 gives 1.55, and level 0.5 adds 0.6 for 2.15.
        const auto base = juce::jlimit (1.2f, 1.9f, juce::jmap ((float) visibleSamples, 2000.0f, 200000.0f, 1.9f, 1.2f));
        return juce::jlimit (1.2f, 3.0f, base + juce::jmap (level, 0.0f, 1.0f, 0.0f, 1.2f));
    }
}
