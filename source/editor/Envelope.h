#pragma once

#include <cstdint>
#include <vector>

/** The waveform's envelope: one (top, bottom) pair per pixel column on a scale
    where 0 is the top of the envelope area, 1 its bottom and 0.5 the centre line. */
namespace mirrowell::envelope
{
    enum ViewMode { stereoView = 0, midView = 1, sideView = 2 };

    class MirrorBlockSummaries;

    struct RingView
    {
        const float* left = nullptr;    // channel 0
        const float* right = nullptr;   // channel 1, or channel 0 again for a mono ring
        int capacity = 0;
        int validSamples = 0;
        std::int64_t viewStart = 0;     // ring position of the leftmost sample
        int visibleSamples = 0;
        int viewMode = stereoView;

        // Summaries of the same mirror, if any; used only when they match its shape.
        const MirrorBlockSummaries* summaries = nullptr;
    };

    /** Peak and RMS of each column's samples, mixed toward the RMS as columns hold
        more samples, with everything below about -72 dBFS drawn flat.

        Columns of 192 samples or more (where the envelope is the RMS alone) are
        gathered from the ring's block summaries when it has them, so that their
        cost follows the number of columns and not the samples in view; their sums
        of squares are then exact to double precision instead of float's running sum. */
    void computeColumns (const RingView& ring, int numColumns, std::vector<float>& top, std::vector<float>& bottom);

    /** Whether computeColumns reads this view's columns from its summaries. */
    bool readsSummaries (const RingView& ring, int numColumns);

    /** The same columns read sample by sample, ignoring any summaries: with Sum =
        float exactly the single-precision arithmetic of the drawn envelope, with
        Sum = double the same walk with exact sums, a reference for the summaries. */
    template <typename Sum>
    void computeColumnsSampleBySample (const RingView& ring, int numColumns, std::vector<float>& top, std::vector<float>& bottom);

    /** The five-tap kernel 0.1, 0.2, 0.4, 0.2, 0.1 with the edges clamped. */
    void smooth (const std::vector<float>& in, std::vector<float>& out);

    /** How strongly the glow shows: full while the view fades in, then with the level. */
    float glowAmount (float phase, float settle, float level);

    /** Thinner outlines for wide views, thicker ones for loud input. */
    float outlineWidth (int visibleSamples, float level);
}
