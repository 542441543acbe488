/*
 * Checks that waveform columns computed from per-block summaries agree with a walk over the
 * individual samples. The first two tests build a RingView on generated vectors and compare
 * computeColumns with the sample-by-sample reference, both where summaries may be used and where
 * they must be refused. The MirrorSummariesInStep tests then use a live editor: audio goes from
 * the processor's ring into the editor's mirror, and the summaries have to follow each kind of
 * write tried. A RingView holds plain pointers, so the samples and summaries it points to must
 * outlive it.
 */
#include "EditorFixture.h"

#include "editor/Envelope.h"
#include "editor/MirrorBlockSummaries.h"

#include <cmath>
#include <limits>

namespace envelope = mirrowell::envelope;
using Summaries = envelope::MirrorBlockSummaries;

namespace
{
    enum class Signal { loud, quiet, nanAndInfinity, hugeFinite };

    /** Noise whose loudness changes every 500 samples, so that columns differ; the
        hostile ones put their samples where some columns and blocks hold them and
        others do not. */
    std::vector<float> makeChannel (Signal signal, int length, int seed)
    {
        // The seed alone decides the noise, so a failing column can be reproduced, and different
        // seeds make left and right differ.
        std::vector<float> v ((size_t) length);
        juce::Random random (seed);
        auto gain = 1.0f;

        for (int p = 0; p < length; ++p)
        {
            // Position 0 also matches, so the first stretch draws its own gain as well.
            if (p % 500 == 0)
                gain = random.nextFloat();

            const auto noise = random.nextFloat() * 2.0f - 1.0f;

            switch (signal)
            {
                case Signal::loud:  v[(size_t) p] = 4.0f * gain * noise; break;   // up to 12 dB over full scale
                case Signal::quiet: v[(size_t) p] = 6e-4f * gain * noise; break;  // around the 0.00025 floor
                case Signal::nanAndInfinity:
                    // The three special values have different spacings: NaN sits at 11, 7930 and
                    // so on, infinity at 5 and 10,012, minus infinity at 7 and 12,296. Some
                    // columns therefore hold one of them and others hold none.
                    v[(size_t) p] = p % 7919 == 11 ? std::numeric_limits<float>::quiet_NaN()
                                  : p % 10007 == 5 ? std::numeric_limits<float>::infinity()
                                  : p % 12289 == 7 ? -std::numeric_limits<float>::infinity()
                                  : 0.5f * gain * noise;
                    break;
                // Seeds 1 and 2 give peaks of 2e20 and 3e20. Their squares, 4e40 and 9e40, are
                // beyond the float maximum of about 3.4e38, so a sum of squares kept in float
                // becomes infinite.
                case Signal::hugeFinite: v[(size_t) p] = p % 9001 == 3 ? 1.0e20f * (float) (seed % 3 + 1) : gain * noise; break;
            }
        }

        return v;
    }

    /** Equal, infinities included, or within the tolerance. */
    ::testing::AssertionResult near (float actual, float expected, float tolerance)
    {
        // Equality is tested first because infinity minus infinity is NaN, which is not within any
        // tolerance. A NaN on either side fails both tests, so it is never accepted as a match.
        if (actual == expected || std::abs (actual - expected) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual << " against " << expected << ", tolerance " << tolerance;
    }
}

//==============================================================================
TEST (EnvelopeFromSummaries, ColumnsMatchTheSampleBySampleReference)
{
    struct Case
    {
        const char* what;
        Signal signal;
        // A valid count below the capacity means a ring still filling. A view wraps when start
        // plus visible exceeds the capacity: 150,000 + 200,003 passes 200,003, so the last 150,000
        // samples are read from the beginning of the ring.
        int capacity, valid, start, visible, columns;
        bool mono;
    };

    // Capacities that are no multiple of the block size leave a short last block.
    const Case cases[] = {
        { "loud, full, a view that wraps past the end", Signal::loud, 200'003, 200'003, 150'000, 200'003, 97, false },
        { "loud, full, zoomed in to columns of a few blocks", Signal::loud, 200'003, 200'003, 1'000, 50'000, 211, false },
        { "loud, filling, the last column stops at the valid samples", Signal::loud, 200'003, 60'001, 0, 60'001, 150, false },
        { "quiet, full and wrapping: columns either side of the floor", Signal::quiet, 100'000, 100'000, 99'000, 100'000, 300, false },
        { "quiet, filling, a frozen view reaching past the valid samples", Signal::quiet, 100'000, 40'000, 20'000, 100'000, 250, false },
        { "NaN and infinities, full, wrapping, aligned to whole blocks", Signal::nanAndInfinity, 131'072, 131'072, 100'096, 131'072, 128, false },
        { "NaN and infinities, filling", Signal::nanAndInfinity, 131'072, 90'000, 0, 90'000, 77, false },
        { "samples whose squares overflow a float", Signal::hugeFinite, 100'000, 100'000, 5'000, 100'000, 90, false },
        { "a one-channel mirror", Signal::loud, 100'000, 100'000, 60'000, 100'000, 100, true },
        { "columns as long as a full ten-minute ring's at 2400 columns", Signal::loud, 1'200'000, 1'200'000, 0, 1'200'000, 100, false },
    };

    for (const auto& c : cases)
    {
        const auto left = makeChannel (c.signal, c.capacity, 1);
        const auto right = c.mono ? left : makeChannel (c.signal, c.capacity, 2);

        envelope::RingView ring;
        ring.left = left.data();
        // In the one-channel case both pointers lead to the same samples, in agreement with the
        // mono flag given to the summaries below.
        ring.right = c.mono ? left.data() : right.data();
        ring.capacity = c.capacity;
        ring.validSamples = c.valid;
        ring.viewStart = c.start;
        ring.visibleSamples = c.visible;

        Summaries summaries;
        // This gives the summaries their length and channel layout. It must precede summariseAll,
        // which receives two pointers and no length.
        summaries.resetToSilence (c.capacity, c.mono);
        summaries.summariseAll (ring.left, ring.right);
        ring.summaries = &summaries;

        // One set of summaries serves all three view modes, since it keeps separate blocks for
        // each.
        for (const auto mode : { envelope::stereoView, envelope::midView, envelope::sideView })
        {
            ring.viewMode = mode;
            const auto what = std::string (c.what) + ", view mode " + std::to_string (mode);
            // Without this, computeColumns could fall back to walking the samples and the
            // comparison would say nothing about the summaries.
            ASSERT_TRUE (envelope::readsSummaries (ring, c.columns)) << what;

            std::vector<float> top, bottom, singleTop, singleBottom, exactTop, exactBottom;
            envelope::computeColumns (ring, c.columns, top, bottom);
            // Two references are computed: one sums in float, and its own rounding calls for the
            // wider 1e-5 tolerance; the other sums in double and allows a tighter 1e-6.
            envelope::computeColumnsSampleBySample<float> (ring, c.columns, singleTop, singleBottom);
            envelope::computeColumnsSampleBySample<double> (ring, c.columns, exactTop, exactBottom);

            ASSERT_EQ (top.size(), (size_t) c.columns) << what;
            ASSERT_EQ (bottom.size(), (size_t) c.columns) << what;

            int flat = 0;

            for (size_t i = 0; i < top.size(); ++i)
            {
                // Against float's running sum, only its rounding apart; against exact
                // sums, the same but for the order of the additions.
                EXPECT_TRUE (near (top[i], singleTop[i], 1e-5f)) << what << ", column " << i;
                EXPECT_TRUE (near (bottom[i], singleBottom[i], 1e-5f)) << what << ", column " << i;
                EXPECT_TRUE (near (top[i], exactTop[i], 1e-6f)) << what << ", column " << i;
                EXPECT_TRUE (near (bottom[i], exactBottom[i], 1e-6f)) << what << ", column " << i;
                // Top and bottom both at 0.5 mean a column without height, lying on the centre
                // line.
                flat += top[i] == 0.5f && bottom[i] == 0.5f ? 1 : 0;
            }

            // Quiet and NaN rings must show both flat and drawn columns, or the case
            // would not reach the edge it is about.
            if (c.signal == Signal::quiet || c.signal == Signal::nanAndInfinity)
            {
                EXPECT_GT (flat, 0) << what;
                EXPECT_LT (flat, c.columns) << what;
            }
        }
    }
}

// Summaries are refused when columns are too narrow or when they describe a ring of another length
// or channel layout. In those cases the result must equal the float reference exactly.
TEST (EnvelopeFromSummaries, NarrowColumnsAndMismatchedSummariesKeepTheExactSampleWalk)
{
    const auto left = makeChannel (Signal::loud, 50'000, 3), right = makeChannel (Signal::loud, 50'000, 4);

    Summaries summaries;
    summaries.resetToSilence (50'000, false);
    summaries.summariseAll (left.data(), right.data());

    struct Case { const char* what; int capacity, visible, columns; bool mono; bool readsSummaries; };
    // The limit lies between 261 and 262 columns: 50,000 / 261 is about 191.6, rounded up to 192
    // samples a column, while 50,000 / 262 is about 190.8 and gives 191.
    const Case cases[] = {
        { "192 samples a column: the RMS alone, from the summaries", 50'000, 50'000, 261, false, true },
        { "191 samples a column: the peak still mixed in", 50'000, 50'000, 262, false, false },
        { "summaries of a ring of another length", 49'999, 49'999, 100, false, false },
        { "summaries of two channels for a view of one", 50'000, 50'000, 100, true, false },
    };

    for (const auto& c : cases)
    {
        envelope::RingView ring;
        ring.left = left.data();
        ring.right = c.mono ? left.data() : right.data();
        // The case with 49,999 samples reads from the same 50,000-sample vectors, so it stays
        // within them while no longer matching the summaries' length.
        ring.capacity = c.capacity;
        ring.validSamples = c.capacity;
        ring.viewStart = 12'345;
        ring.visibleSamples = c.visible;
        ring.viewMode = envelope::midView;
        ring.summaries = &summaries;

        EXPECT_EQ (envelope::readsSummaries (ring, c.columns), c.readsSummaries) << c.what;

        // The accepted case checks the decision alone; exact equality would not hold for it,
        // because sums added up by block round differently.
        if (c.readsSummaries)
            continue;

        std::vector<float> top, bottom, singleTop, singleBottom;
        envelope::computeColumns (ring, c.columns, top, bottom);
        envelope::computeColumnsSampleBySample<float> (ring, c.columns, singleTop, singleBottom);
        // No tolerance here: both calls are expected to do the same arithmetic in the same order.
        EXPECT_EQ (top, singleTop) << c.what;
        EXPECT_EQ (bottom, singleBottom) << c.what;
    }
}

//==============================================================================
/** A 960,000-sample ring (120 s at 8 kHz) with the window open and live. */
class MirrorSummariesInStep : public EditorFixture
{
protected:
    // The order matters: prepare sizes the ring before the window copies it, and the capture
    // button is switched off last because opening the window switches capture on.
    void SetUp() override
    {
        prepare (8000.0);
        openEditor();
        editor->setSize (900, 420);

        // Off: a quiet stretch would end a capture and freeze the view.
        access->playbackCaptureButton().setToggleState (false, juce::sendNotificationSync);
    }

    /** The editor's summaries against ones made afresh from its mirror. */
    ::testing::AssertionResult matchFreshSummaries()
    {
        const auto& mirror = access->mirror();
        const auto& kept = access->mirrorSummaries();

        Summaries fresh;
        fresh.resetToSilence (mirror.getNumSamples(), mirror.getNumChannels() < 2);
        // Picks channel 1 if there is one and channel 0 for a mono mirror. The mirror needs at
        // least one channel, or the index would be -1.
        fresh.summariseAll (mirror.getReadPointer (0), mirror.getReadPointer (juce::jmin (1, mirror.getNumChannels() - 1)));

        // The shapes must agree before the loop, which indexes the kept blocks by the fresh block
        // count and could otherwise read past their end.
        if (kept.getNumSamples() != fresh.getNumSamples() || kept.isMonoSource() != fresh.isMonoSource())
            return ::testing::AssertionFailure() << "summaries of " << kept.getNumSamples() << " samples for a mirror of "
                                                 << fresh.getNumSamples();

        for (const auto mode : { envelope::stereoView, envelope::midView, envelope::sideView })
        {
            for (int b = 0; b < fresh.getNumBlocks(); ++b)
            {
                const auto& k = kept.blocksOf (mode)[b];
                const auto& f = fresh.blocksOf (mode)[b];

                // The comparison is exact, sums included. A block therefore has to be summed again
                // in the same order after a write; adjusting the old sum by the changed samples
                // could round differently and fail.
                if (k.lowest != f.lowest || k.highest != f.highest || k.sumOfSquares != f.sumOfSquares)
                    return ::testing::AssertionFailure() << "block " << b << " of view mode " << mode << " is stale";
            }
        }

        return ::testing::AssertionSuccess();
    }

    // A sine with a period of about 628 samples whose peak switches between 0.6 and 0.12 every
    // 1500 samples, so that blocks in different stretches have different extremes and sums.
    static float tone (int p) { return 0.6f * std::sin ((float) p * 0.01f) * (p % 3000 < 1500 ? 1.0f : 0.2f); }
};

TEST_F (MirrorSummariesInStep, EveryWriteToTheMirrorIsSummarised)
{
    ASSERT_TRUE (matchFreshSummaries()) << "the first copy, into a mirror just shaped";

    // Past the ring's end, so that the ticks' copies wrap; then ticks as late as
    // a copy can cover, 4096 samples apart.
    feedAndTick (1'000'000, tone);
    // 1,000,000 samples were fed, but the valid count stops at the ring's capacity of 960,000.
    ASSERT_EQ (access->validSamples(), 960'000);
    EXPECT_TRUE (matchFreshSummaries()) << "the ticks' copies";

    for (int i = 0; i < 5; ++i)
    {
        const auto start = procAccess.writePos();
        // The shift by 17 is needed. feedAndTick already wrote tone of the ring position here, so
        // without it the feed would repeat the samples in place and a block left unsummarised
        // would go unnoticed.
        feed (4096, [start] (int, int p) { return tone (start + p + 17); });
        access->tick();
    }

    EXPECT_TRUE (matchFreshSummaries()) << "late ticks";

    // A new buffer length reshapes (and clears) the mirror at the next tick.
    proc.setBufferSeconds (300.0);
    feedAndTick (3000, tone);
    // 300 seconds at 8000 Hz make 2,400,000 samples.
    ASSERT_EQ (access->mirror().getNumSamples(), 2'400'000);
    EXPECT_TRUE (matchFreshSummaries()) << "a reshaped mirror";

    // A stalled window: blocks arrive with no tick, then a capture of all of them is taken.
    const auto start = procAccess.writePos();
    // The right channel is the left one negated, so the two cancel when added and the view modes
    // get clearly different blocks.
    feed (20'000, [start] (int ch, int i) { return ch == 0 ? tone (start + i) : -tone (start + i); });
    procAccess.setCaptureState (start, start + 20'000, 20'000);
    // SetUp switched capture off, so the flag is set directly before the capture is applied.
    access->playbackCaptureOn() = true;
    ASSERT_TRUE (access->applyNewCapture());
    EXPECT_TRUE (matchFreshSummaries()) << "the capture taken from the ring";
}

TEST_F (MirrorSummariesInStep, PaintDrawsTheColumnsOfTheReference)
{
    // The full ring at zoom 1: 892 columns of 1077 samples, from the summaries.
    feedAndTick (1'000'000, tone);

    for (auto* button : { &access->stereoButton(), &access->midButton(), &access->sideButton() })
    {
        // The synchronous notification changes the view mode before the snapshot is taken.
        button->setToggleState (true, juce::sendNotificationSync);
        // Taking a snapshot paints the editor, which fills the waveform cache read below.
        editor->createComponentSnapshot (editor->getLocalBounds());

        envelope::RingView ring;
        ring.left = access->mirror().getReadPointer (0);
        ring.right = access->mirror().getReadPointer (1);
        ring.capacity = access->mirrorCapacity();
        ring.validSamples = access->validSamples();
        ring.viewStart = access->viewStart();
        ring.visibleSamples = access->visibleSamples();
        ring.viewMode = access->viewMode();
        ring.summaries = &access->mirrorSummaries();
        // 892 has to be the number of columns that paint uses, because the sizes are compared
        // below. It also confirms that this view is wide enough to be drawn from summaries.
        ASSERT_TRUE (envelope::readsSummaries (ring, 892));

        std::vector<float> top, bottom, smoothTop, smoothBottom;
        envelope::computeColumnsSampleBySample<float> (ring, 892, top, bottom);
        // The cache holds smoothed columns, so the reference goes through the same smoothing, top
        // and bottom separately.
        envelope::smooth (top, smoothTop);
        envelope::smooth (bottom, smoothBottom);

        const auto& cache = access->waveformCache();
        ASSERT_TRUE (cache.valid);
        // Equal sizes are required before the loop, which uses one index for both.
        ASSERT_EQ (cache.shownTop.size(), smoothTop.size());

        for (size_t i = 0; i < smoothTop.size(); ++i)
        {
            EXPECT_NEAR (cache.shownTop[i], smoothTop[i], 1e-5f) << "view mode " << access->viewMode() << ", column " << i;
            EXPECT_NEAR (cache.shownBottom[i], smoothBottom[i], 1e-5f) << "view mode " << access->viewMode() << ", column " << i;
        }
    }
}
