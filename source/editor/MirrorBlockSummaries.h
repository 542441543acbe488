#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace mirrowell::envelope
{
    /** For every block of the editor's mirror, in each view mode (L, M, S): the
        smallest and largest value and the sum of squares. A wide column then reads
        its whole blocks from here and only the samples of the blocks it cuts.

        The sums are kept in double precision: a column adds up to several hundred
        blocks, and float partial sums would lose more than a float running sum does.
        Message thread only, like the mirror itself. */
    class MirrorBlockSummaries
    {
    public:
        static constexpr int blockSize = 128;

        struct Extent
        {
            float lowest = 0.0f, highest = 0.0f;   // NaN samples are left out of these
            double sumOfSquares = 0.0;             // NaN once the block holds a NaN sample
        };

        /** Summaries of a mirror of numSamples positions that holds only silence, as a
            freshly shaped mirror does. Allocates only when the mirror has grown. */
        void resetToSilence (int numSamples, bool monoSource);

        /** Summarises anew every block that ring positions start … start + count − 1
            touch, wrapping past the end. left and right are the mirror's channels
            (right is left again for a one-channel mirror). */
        void summarise (const float* left, const float* right, int start, int count);

        void summariseAll (const float* left, const float* right);

        int getNumSamples() const noexcept             { return numSamples; }
        int getNumBlocks() const noexcept              { return (int) extents[0].size(); }
        bool isMonoSource() const noexcept             { return monoSource; }
        const Extent* blocksOf (int viewMode) const noexcept;

        /** What the summaries hold on the heap. */
        std::size_t getSizeInBytes() const noexcept;

    private:
        void summariseBlocks (const float* left, const float* right, int firstBlock, int lastBlock);

        std::array<std::vector<Extent>, 3> extents;   // indexed by view mode
        int numSamples = 0;
        bool monoSource = false;
    };
}
