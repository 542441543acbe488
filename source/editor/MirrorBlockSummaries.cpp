/*
 * Keeps the extremes and the sum of squares of each block of ring positions, per view mode.
 * resetToSilence comes first, as it sets the block count the other calls index by. A written range
 * is widened to whole blocks, and each is recomputed from its samples, so summarising a block
 * twice does no harm.
 */
#include "MirrorBlockSummaries.h"

#include "Envelope.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace mirrowell::envelope
{
    void MirrorBlockSummaries::resetToSilence (int newNumSamples, bool newMonoSource)
    {
        numSamples = juce::jmax (0, newNumSamples);
        monoSource = newMonoSource;
        // Rounded up to count a short last block: 1000 samples give 1127 / 128 = 8 blocks, the
        // last holding 104.
        const auto numBlocks = (size_t) ((numSamples + blockSize - 1) / blockSize);

        for (auto& modeExtents : extents)
            modeExtents.assign (numBlocks, Extent {});
    }

    void MirrorBlockSummaries::summarise (const float* left, const float* right, int start, int count)
    {
        if (numSamples <= 0 || count <= 0)
            return;

        count = juce::jmin (count, numSamples);
        // The second modulo brings a negative start into range: of 1000, -100 becomes 900. A count
        // of 200 then splits into 900 to 999 (block 7) and 0 to 99 (block 0).
        start = ((start % numSamples) + numSamples) % numSamples;
        const auto firstRun = juce::jmin (count, numSamples - start);

        summariseBlocks (left, right, start / blockSize, (start + firstRun - 1) / blockSize);

        if (count > firstRun)
            summariseBlocks (left, right, 0, (count - firstRun - 1) / blockSize);
    }

    void MirrorBlockSummaries::summariseAll (const float* left, const float* right)
    {
        if (numSamples > 0)
            summariseBlocks (left, right, 0, getNumBlocks() - 1);
    }

    const MirrorBlockSummaries::Extent* MirrorBlockSummaries::blocksOf (int viewMode) const noexcept
    {
        // A mode other than mid or side reads the stereo entry.
        return extents[(size_t) (viewMode == midView || viewMode == sideView ? viewMode : stereoView)].data();
    }

    std::size_t MirrorBlockSummaries::getSizeInBytes() const noexcept
    {
        std::size_t bytes = 0;

        for (const auto& modeExtents : extents)
            bytes += modeExtents.capacity() * sizeof (Extent);

        return bytes;
    }

    void MirrorBlockSummaries::summariseBlocks (const float* left, const float* right, int firstBlock, int lastBlock)
    {
        constexpr float halfRoot = 0.70710677f;
        constexpr float none = std::numeric_limits<float>::infinity();

        for (int b = firstBlock; b <= lastBlock; ++b)
        {
            const auto begin = b * blockSize;
            const auto end = juce::jmin (numSamples, begin + blockSize);

            float lowest[3] = { none, none, none }, highest[3] = { -none, -none, -none };
            double sums[3] = {};

            for (int p = begin; p < end; ++p)
            {
                const auto l = left[p];
                const auto r = right[p];

                // The same single-precision values the columns would compute one by one.
                const float v[3] = { l, (r + l) * halfRoot, (l - r) * halfRoot };

                for (int m = 0; m < 3; ++m)
                {
                    // Comparisons with NaN are false, so a NaN sample leaves the extremes alone
                    // but turns the sum into NaN. A block of nothing but NaN keeps its infinite
                    // starting extremes.
                    lowest[m] = v[m] < lowest[m] ? v[m] : lowest[m];
                    highest[m] = v[m] > highest[m] ? v[m] : highest[m];
                    sums[m] += (double) v[m] * (double) v[m];
                }
            }

            for (int m = 0; m < 3; ++m)
                extents[(size_t) m][(size_t) b] = { lowest[m], highest[m], sums[m] };
        }
    }
}
