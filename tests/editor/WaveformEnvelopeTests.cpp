/*
 * Checks how a ring of audio samples becomes the drawn waveform envelope, first as plain numbers
 * and then as pixels in a painted editor window. The EnvelopeColumns tests call the column,
 * smoothing, glow and outline functions directly with hand-worked values. The fixtures built on
 * PaintedEnvelope feed audio through the processor, tick the editor so its mirror receives the
 * samples, and take a snapshot. The paint brings the waveform cache up to date, so a test has to
 * paint before it reads the cached columns. Later tests alter the mirror, the cache's key or the
 * sliders between paints to tell a redraw from a rebuild.
 */
#include "EditorFixture.h"
#include "PixelChecks.h"

#include "editor/Envelope.h"
#include "editor/MirrorBlockSummaries.h"

#include <cmath>

namespace envelope = mirrowell::envelope;

namespace
{
    /** n samples, silent but for one at `index`. */
    std::vector<float> impulse (int n, float value, int index = 0)
    {
        // The index has to lie between 0 and n - 1, as the write below is not range-checked.
        std::vector<float> v ((size_t) n, 0.0f);
        v[(size_t) index] = value;
        return v;
    }
}

//==============================================================================
TEST (EnvelopeColumns, AmplitudesFollowPeakRmsMixFloorAndViewMode)
{
    // Expected amplitudes worked out by hand; a column's top is 0.5 - a/2, its bottom 0.5 + a/2.
    struct Case
    {
        const char* what;
        std::vector<float> left, right;   // no right channel: a one-channel ring
        // Samples per column come from visible over columns. The view may run past the end of the
        // ring: start 3 with 4 visible in a capacity of 4 reads 3, 0, 1, 2.
        int capacity, valid, start, visible, mode, columns;
        std::vector<float> amplitudes;
    };

    // The four positions are, in order, right only, left only, opposite signs and equal, so each
    // view mode gives a different row. At position 2, M is (-0.4 + 0.4) / sqrt 2 = 0 and S is 0.8
    // / sqrt 2 = 0.5657.
    const std::vector<float> stereoLeft { 0.0f, 0.5f, 0.4f, 0.3f }, stereoRight { 0.5f, 0.0f, -0.4f, 0.3f };
    // With 3 valid samples the 0.9s lie beyond the recorded audio; any of them leaking into a
    // column would lift it well above its expected value.
    const std::vector<float> garbage { 0.1f, 0.2f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f };

    // With n samples a column, the amplitude starts at the peak and moves toward the RMS by n/192,
    // reaching it at 192. For 96 samples with one at -1, the peak is 1 and the RMS sqrt(1/96) =
    // 0.1021, and halfway between is 0.5510. The 0.00025 floor applies to the mixed result, not to
    // the peak: 0.003 over 192 samples gives 0.000217, which is drawn flat. In the last case,
    // mixing by the 2 samples read instead of the 192 spanned would give about 0.997, not 0.7071.
    const Case cases[] = {
        { "one sample a column: its magnitude, beyond full scale too",
          { 0.5f, -0.25f, 0.0f, 1.0f, 1.5f }, {}, 5, 5, 0, 5, 0, 5, { 0.5f, 0.25f, 0.0f, 1.0f, 1.5f } },
        { "fewer visible samples than columns: still one each, read past the view",
          { 0.2f, 0.4f, 0.6f, 0.8f }, {}, 4, 4, 0, 2, 0, 4, { 0.2f, 0.4f, 0.6f, 0.8f } },
        { "two samples: 0.8 + (2/192)(sqrt(0.5) - 0.8)",
          { 0.6f, 0.8f }, {}, 2, 2, 0, 2, 0, 1, { 0.79903236f } },
        { "96 samples, one at -1: halfway from the peak to the RMS",
          impulse (96, -1.0f), {}, 96, 96, 0, 96, 0, 1, { 0.55103104f } },
        { "192 samples: the RMS alone, sqrt(1/192)",
          impulse (192, 1.0f), {}, 192, 192, 0, 192, 0, 1, { 0.07216878f } },
        { "384 samples: still the RMS alone, sqrt(1/384)",
          impulse (384, 1.0f), {}, 384, 384, 0, 384, 0, 1, { 0.05103104f } },
        { "below 0.00025 flat, at it shown",
          { 0.00024f, -0.00024f, 0.00025f, 0.0003f }, {}, 4, 4, 0, 4, 0, 4, { 0.0f, 0.0f, 0.00025f, 0.0003f } },
        { "a peak of 0.003 whose RMS over 192 samples is below the floor",
          impulse (192, 0.003f), {}, 192, 192, 0, 192, 0, 1, { 0.0f } },
        { "L+R: the left channel only", stereoLeft, stereoRight, 4, 4, 0, 4, envelope::stereoView, 4,
          { 0.0f, 0.5f, 0.4f, 0.3f } },
        { "M: (right + left) / sqrt 2", stereoLeft, stereoRight, 4, 4, 0, 4, envelope::midView, 4,
          { 0.35355339f, 0.35355339f, 0.0f, 0.42426407f } },
        { "S: (left - right) / sqrt 2", stereoLeft, stereoRight, 4, 4, 0, 4, envelope::sideView, 4,
          { 0.35355339f, 0.35355339f, 0.56568542f, 0.0f } },
        { "M of one channel: about 1.414 times the sample", { 0.5f, -0.25f }, {}, 2, 2, 0, 2, envelope::midView, 2,
          { 0.70710677f, 0.35355339f } },
        { "S of one channel: flat", { 0.5f, -0.25f }, {}, 2, 2, 0, 2, envelope::sideView, 2, { 0.0f, 0.0f } },
        { "a filling ring: columns stop at the valid samples, later ones are flat",
          garbage, {}, 8, 3, 0, 8, 0, 4, { 0.19956369f, 0.3f, 0.0f, 0.0f } },
        { "a filling ring: a column that starts past the valid samples does not wrap to them",
          { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.9f, 0.9f, 0.9f }, {}, 8, 5, 6, 4, 0, 2, { 0.0f, 0.5f } },
        { "a full ring wraps: columns read 3, 0 and 1, 2",
          { 0.1f, 0.2f, 0.3f, 0.4f }, {}, 4, 4, 3, 4, 0, 2, { 0.39887029f, 0.29953074f } },
        { "the mix comes from the samples a column spans (192), not those it read (2)",
          impulse (400, 1.0f), {}, 400, 2, 0, 384, 0, 2, { 0.70710678f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        envelope::RingView ring;
        ring.left = c.left.data();
        // A one-channel ring is expressed by pointing both channels at the same data. M then adds
        // the sample to itself, 2 * 0.5 / sqrt 2 = 0.7071, and S cancels to 0.
        ring.right = c.right.empty() ? c.left.data() : c.right.data();
        ring.capacity = c.capacity;
        ring.validSamples = c.valid;
        ring.viewStart = c.start;
        ring.visibleSamples = c.visible;
        ring.viewMode = c.mode;

        // The same values whether the ring has block summaries or not.
        envelope::MirrorBlockSummaries summaries;
        // The reset comes first because it is what gives the summaries the capacity and the
        // one-channel flag; the call after it passes just the two data pointers.
        summaries.resetToSilence (c.capacity, c.right.empty());
        summaries.summariseAll (ring.left, ring.right);

        const envelope::MirrorBlockSummaries* const sources[] = { nullptr, &summaries };

        for (const auto* withSummaries : sources)
        {
            ring.summaries = withSummaries;
            const auto what = std::string (c.what) + (withSummaries != nullptr ? ", with summaries" : "");

            // The outputs start out wrong on purpose, one with three stale values and one empty.
            // computeColumns has to resize both and overwrite what was there, as a leftover -1
            // would fail the checks below.
            std::vector<float> top (3, -1.0f), bottom;
            envelope::computeColumns (ring, c.columns, top, bottom);

            // These are assertions rather than expectations because the loop below indexes both
            // vectors, and a short one would be read out of bounds.
            ASSERT_EQ (top.size(), (size_t) c.columns) << what;
            ASSERT_EQ (bottom.size(), (size_t) c.columns) << what;

            for (size_t i = 0; i < c.amplitudes.size(); ++i)
            {
                // Nothing is clamped at this stage: the amplitude 1.5 in the first case expects a
                // top of -0.25 and a bottom of 1.25.
                EXPECT_NEAR (top[i], 0.5f - c.amplitudes[i] * 0.5f, 1e-6f) << what << ", column " << i;
                EXPECT_NEAR (bottom[i], c.amplitudes[i] * 0.5f + 0.5f, 1e-6f) << what << ", column " << i;
            }
        }
    }
}

TEST (EnvelopeColumns, SmoothingUsesFiveTapsWithClampedEdges)
{
    struct Case { const char* what; std::vector<float> in, out; };
    // The taps weigh 0.1, 0.2, 0.4, 0.2, 0.1, and a tap beyond either end reads the end column
    // instead. The first column therefore counts itself with 0.4 + 0.2 + 0.1 = 0.7. In the first
    // case a dip of 0.2 costs its own column 0.08, the neighbours 0.04 and the next ones 0.02.
    const Case cases[] = {
        { "one dip among columns at 0.5", { 0.5f, 0.5f, 0.5f, 0.3f, 0.5f, 0.5f, 0.5f },
          { 0.5f, 0.48f, 0.46f, 0.42f, 0.46f, 0.48f, 0.5f } },
        { "the first column keeps 0.7 of its own value", { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 0.7f, 0.3f, 0.1f, 0.0f, 0.0f } },
        { "and so does the last", { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.1f, 0.3f, 0.7f } },
        { "three columns", { 0.0f, 1.0f, 0.0f }, { 0.2f, 0.4f, 0.2f } },
        { "a level line stays level", { 0.25f, 0.25f, 0.25f, 0.25f }, { 0.25f, 0.25f, 0.25f, 0.25f } },
    };

    for (const auto& c : cases)
    {
        // Nine stale values are more than any input here has, so smooth has to shrink the output
        // as well as fill it.
        std::vector<float> out (9, -1.0f);
        envelope::smooth (c.in, out);

        ASSERT_EQ (out.size(), c.in.size()) << c.what;

        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.out[i], 1e-6f) << c.what << ", column " << i;
    }
}

TEST (EnvelopeColumns, GlowAndOutlineFollowSettleLevelAndSpan)
{
    struct Glow { float phase, settle, level, expected; };
    // The values fit (0.2 + 0.1 sin (0.8 phase)) * 0.4 * (1 - settle) + (1 - settle) + 0.6 *
    // level, capped at 1. The last row is 0.008 + 0.1 + 0.3 = 0.408, and a level of 2 would give
    // 1.2 without the cap.
    const Glow glows[] = {
        { 0.0f, 1.0f, 0.0f, 0.0f },        // settled and silent: no glow pass at all
        { 0.0f, 0.0f, 0.0f, 1.0f },        // fading in: 1.08, clamped
        { 0.0f, 1.0f, 0.5f, 0.3f },
        { 0.0f, 1.0f, 2.0f, 1.0f },
        { 0.0f, 0.5f, 0.0f, 0.54f },       // 0.2 * 0.4 * 0.5 + 0.5
        { 1.9634954f, 0.5f, 0.0f, 0.56f }, // sin (0.8 phase) = 1: 0.3 * 0.4 * 0.5 + 0.5
        { 0.0f, 0.9f, 0.5f, 0.408f },
    };

    for (const auto& c : glows)
        EXPECT_NEAR (envelope::glowAmount (c.phase, c.settle, c.level), c.expected, 1e-6f)
            << c.phase << ", " << c.settle << ", " << c.level;

    struct Outline { int visible; float level, expected; };
    // At level 0 the width falls in a straight line from 1.9 at 2,000 visible samples to 1.2 at
    // 200,000 and is constant outside that span; 101,000 is the midpoint, hence 1.55. Level adds
    // 1.2 times itself, up to a total of 3, so 1.9 + 1.2 = 3.1 becomes 3.
    const Outline outlines[] = {
        { 1000, 0.0f, 1.9f }, { 2000, 0.0f, 1.9f }, { 2000, 1.0f, 3.0f }, { 200'000, 1.0f, 2.4f },
        { 300'000, 0.0f, 1.2f }, { 101'000, 0.0f, 1.55f }, { 101'000, 0.5f, 2.15f },
    };

    for (const auto& c : outlines)
        EXPECT_NEAR (envelope::outlineWidth (c.visible, c.level), c.expected, 1e-5f) << c.visible << ", " << c.level;
}

//==============================================================================
/** A 900 by 420 window, so 892 columns, over a 48 kHz ring of 5,760,000 samples. */
class PaintedEnvelope : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
        // The tests' column numbers and pixel positions rest on this size. The envelope area is 4
        // px in from the left and covers rows 4 to 334, so a top of t is drawn at row 4 + 330t.
        editor->setSize (900, 420);

        // Off: a loud sample followed by silence would end a capture and freeze the view.
        access->playbackCaptureButton().setToggleState (false, juce::sendNotificationSync);
        ASSERT_FALSE (proc.isPlaybackCaptureEnabled());
    }

    /** Blocks of at most 512 with a tick after each: a tick copies only the newest samples.
        Silence before the first audio does not count as recorded, so a silent position 0
        carries a trace of 2e-6, far below the envelope's floor. */
    void feedChannelsAndTick (int numSamples, const std::function<float (int channel, int position)>& signal)
    {
        const auto sample = [&signal] (int ch, int p)
        {
            const auto v = signal (ch, p);
            return p == 0 && v == 0.0f ? 2e-6f : v;
        };

        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin (512, numSamples - done);
            // Read before the block is fed, so that the signal receives ring positions rather than
            // offsets into the block. 892 samples go in as blocks of 512 and 380, and the second
            // one starts at position 512.
            const auto start = procAccess.writePos();
            feed (n, [&] (int ch, int i) { return sample (ch, start + i); });
            done += n;
            access->tick();
        }
    }

    juce::Image paintWindow()
    {
        // Taken at the default scale of 1, so image coordinates equal the editor's own and probes
        // can use window pixels directly.
        return editor->createComponentSnapshot (editor->getLocalBounds());
    }

    void setMirrorSample (int position, float value)
    {
        // Writes straight into the mirror without a tick and leaves the cache's flag and key
        // alone, which is what lets a test put the mirror and the cached columns at odds.
        for (int ch = 0; ch < access->mirror().getNumChannels(); ++ch)
            access->mirror().setSample (ch, position, value);
    }

    // These refer to the live cache, so a later paint may change what they show. Tests that
    // compare before and after take a copy with plain auto.
    std::vector<float>& shownTop() { return access->waveformCache().shownTop; }
    std::vector<float>& shownBottom() { return access->waveformCache().shownBottom; }
};

//==============================================================================
namespace
{
    struct PaintedCase
    {
        const char* name;
        int samples;
        std::function<float (int channel, int position)> signal;
        // May be left empty. It runs after the audio has been fed and before the paint, so what it
        // changes is in place when the columns are computed.
        std::function<void (MirrowellEditorTestAccess&)> setUp;
        std::vector<std::pair<int, float>> tops; // column, top after smoothing
    };

    // GoogleTest finds this overload by argument lookup and prints the case's name; without it a
    // failure would show the struct's raw bytes.
    void PrintTo (const PaintedCase& c, std::ostream* os) { *os << c.name; }
}

class EnvelopeThroughPaint : public PaintedEnvelope, public ::testing::WithParamInterface<PaintedCase>
{
};

TEST_P (EnvelopeThroughPaint, ShownColumnsMatchHandWorkedValues)
{
    const auto& c = GetParam();
    feedChannelsAndTick (c.samples, c.signal);
    // The expected values depend on this count: 892 * 48 samples over 892 columns make 48 a
    // column, and a lost block would change both the mix and where each sample lands.
    ASSERT_EQ (access->validSamples(), c.samples);

    if (c.setUp)
        c.setUp (*access);

    paintWindow();

    const auto& cache = access->waveformCache();
    ASSERT_TRUE (cache.valid);
    // 4 px on either side hold no column, so widths of 10 and 11 give the two and three columns
    // that the last cases need.
    ASSERT_EQ ((int) shownTop().size(), juce::jmax (0, editor->getWidth() - 8));
    ASSERT_EQ (shownBottom().size(), shownTop().size());

    for (const auto& [column, top] : c.tops)
    {
        EXPECT_NEAR (shownTop()[(size_t) column], top, 2e-6f) << "column " << column;
        // Smoothing keeps top and bottom symmetrical about 0.5 because its weights add up to 1.
        EXPECT_NEAR (shownBottom()[(size_t) column], 1.0f - top, 2e-6f) << "column " << column;
    }
}

namespace
{
    float at (int position, std::initializer_list<std::pair<int, float>> samples)
    {
        for (const auto& [p, v] : samples)
            if (p == position)
                return v;

        // Positions that are not listed are silent.
        return 0.0f;
    }

    // Left: 0.5 at 100, 0.4 at 500, 0.3 at 700. Right: 0.5 at 300, -0.4 at 500, 0.3 at 700.
    float stereoSignal (int ch, int p)
    {
        // Position 300 has sound on the right alone, so it is flat in the L+R view and also when
        // the mirror has one channel.
        return ch == 0 ? at (p, { { 100, 0.5f }, { 500, 0.4f }, { 700, 0.3f } })
                       : at (p, { { 300, 0.5f }, { 500, -0.4f }, { 700, 0.3f } });
    }

    // The synchronous notification runs the button's handler before this returns, so the next
    // paint already uses the new mode.
    void selectMode (juce::TextButton& button) { button.setToggleState (true, juce::sendNotificationSync); }

    // The tops are smoothed, so a lone amplitude a loses 0.4 of its height a/2. For
    // MidSumsTheChannels at 100, a is 0.5 / sqrt 2 = 0.3536 and the top 0.5 - 0.2 * 0.3536 =
    // 0.4293. In the last column the weight is 0.7, as its right-hand taps fall back on itself.
    const PaintedCase paintedCases[] = {
        // 892 samples: one per column. An isolated amplitude a shows as 0.5 - 0.2a over its
        // column and 0.5 - 0.1a, 0.5 - 0.05a beside it.
        { "OneSamplePerColumn", 892,
          [] (int, int p) { return at (p, { { 0, 0.6f }, { 400, -0.4f }, { 600, 0.00024f }, { 700, 0.0003f }, { 891, 0.2f } }); },
          {},
          { { 0, 0.29f }, { 1, 0.41f }, { 2, 0.47f }, { 3, 0.5f },
            { 398, 0.48f }, { 399, 0.46f }, { 400, 0.42f }, { 401, 0.46f }, { 402, 0.48f },
            { 600, 0.5f }, { 700, 0.49994f }, { 889, 0.49f }, { 890, 0.47f }, { 891, 0.43f } } },

        // 48 a column, -1 at the start of column 400: a = 1 + (48/192)(sqrt(1/48) - 1).
        { "PeakMixedTowardTheRms", 892 * 48, [] (int, int p) { return p == 400 * 48 ? -1.0f : 0.0f; }, {},
          { { 400, 0.34278312f }, { 402, 0.46069578f }, { 403, 0.5f } } },

        // 192 a column: the RMS alone. 0.003 alone falls below the floor, 0.004 does not.
        { "RmsFrom192SamplesPerColumn", 892 * 192,
          [] (int, int p) { return at (p, { { 400 * 192, 1.0f }, { 600 * 192, 0.003f }, { 700 * 192, 0.004f } }); }, {},
          { { 400, 0.48556624f }, { 600, 0.5f }, { 700, 0.49994226f } } },

        { "RmsBeyond192SamplesPerColumn", 892 * 384, [] (int, int p) { return p == 400 * 384 ? 1.0f : 0.0f; }, {},
          { { 400, 0.48979379f } } },

        // 20 short of 48 a column: the last column reads 28 samples and still mixes by 48.
        { "LastColumnStopsAtTheValidSamples", 892 * 48 - 20, [] (int, int p) { return p == 891 * 48 ? 1.0f : 0.0f; }, {},
          { { 891, 0.22096405f }, { 889, 0.46013772f } } },

        // Frozen, then zoomed to 90,000 samples: 101 a column, audio in columns 0 to 423 only.
        { "ColumnsPastTheValidSamplesAreFlat", 892 * 48, [] (int, int) { return 0.5f; },
          [] (MirrowellEditorTestAccess& a)
          {
              // The ring's 5,760,000 samples over 64 are 90,000, and 90,000 / 892 rounds up to 101
              // a column. The 42,816 valid samples then end 93 samples into column 423. Column 422
              // has one flat neighbour within reach, at weight 0.1, so its top is 0.25 + 0.1 *
              // 0.25 = 0.275.
              a.applyFreeze (true);
              a.zoomSlider().setValue (64.0, juce::sendNotificationSync);
          },
          { { 0, 0.25f }, { 421, 0.25f }, { 422, 0.275f }, { 423, 0.325f }, { 424, 0.425f }, { 425, 0.475f },
            { 426, 0.5f }, { 891, 0.5f } } },

        { "LeftRightDrawsChannelZeroOnly", 892, stereoSignal, {},
          { { 100, 0.4f }, { 300, 0.5f }, { 500, 0.42f }, { 700, 0.44f } } },

        { "MidSumsTheChannels", 892, stereoSignal, [] (MirrowellEditorTestAccess& a) { selectMode (a.midButton()); },
          { { 100, 0.42928932f }, { 300, 0.42928932f }, { 500, 0.5f }, { 700, 0.41514719f } } },

        { "SideSubtractsThem", 892, stereoSignal, [] (MirrowellEditorTestAccess& a) { selectMode (a.sideButton()); },
          { { 100, 0.42928932f }, { 300, 0.42928932f }, { 500, 0.38686292f }, { 700, 0.5f } } },

        { "MidOfAOneChannelMirror", 892, stereoSignal,
          [] (MirrowellEditorTestAccess& a)
          {
              // Set after the feed, so the second channel's samples were already delivered and
              // must now be ignored. M doubles the first channel: at 100, a is 2 * 0.5 / sqrt 2 =
              // 0.7071 and the top 0.3586.
              a.mirrorChannels() = 1;
              selectMode (a.midButton());
          },
          { { 100, 0.35857865f }, { 300, 0.5f }, { 500, 0.38686292f }, { 700, 0.41514719f } } },

        { "SideOfAOneChannelMirror", 892, stereoSignal,
          [] (MirrowellEditorTestAccess& a)
          {
              a.mirrorChannels() = 1;
              selectMode (a.sideButton());
          },
          { { 100, 0.5f }, { 300, 0.5f }, { 500, 0.5f }, { 700, 0.5f } } },

        // A 10 px window has two columns of 446 samples: 0.5 throughout, then silence.
        { "TwoColumnsAreNotSmoothed", 892, [] (int, int p) { return p < 446 ? 0.5f : 0.0f; },
          [] (MirrowellEditorTestAccess& a) { a.ed.setSize (10, 300); },
          { { 0, 0.25f }, { 1, 0.5f } } },

        // Three columns of 298: raw tops 0.25, 0.5 - sqrt(37/298)/2 and 0.5, then smoothed.
        { "ThreeColumnsAreSmoothed", 892, [] (int, int p) { return p < 446 ? 0.5f : 0.0f; },
          [] (MirrowellEditorTestAccess& a) { a.ed.setSize (11, 300); },
          { { 0, 0.28976350f }, { 1, 0.35452701f }, { 2, 0.43976350f } } },
    };
}

// ValuesIn copies the array, which has to be defined above in this same source file so that it is
// initialised first. The names become part of the test names, so they must be unique and limited
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, EnvelopeThroughPaint, ::testing::ValuesIn (paintedCases),
                          [] (const ::testing::TestParamInfo<PaintedCase>& info) { return std::string (info.param.name); });

//==============================================================================
/** 892 samples, one per column, with a plateau of 0.4 over columns 380 to 420: its
    inner columns' top is 0.3, row 103, well above the probe at row 150. */
class EnvelopeCache : public PaintedEnvelope
{
protected:
    void SetUp() override
    {
        PaintedEnvelope::SetUp();
        feedChannelsAndTick (892, [] (int, int p) { return p >= 380 && p <= 420 ? 0.4f : 0.0f; });
        // Settled and silent means a glow of 0, so the probed pixel shows the panel and the body's
        // tint and nothing that varies with time.
        access->settle() = 1.0f;
        access->level() = 0.0f;
        // This paint fills the cache the tests start from, and the check proves that the probe can
        // see the body before any test relies on it.
        ASSERT_TRUE (probeInBody (paintWindow()));
        ASSERT_NEAR (shownTop()[400], 0.3f, 1e-6f);
    }

    void setPlateau (float value)
    {
        for (int p = 380; p <= 420; ++p)
            setMirrorSample (p, value);
    }

    // Column 400 against column 100, which is flat: the panel's gradient runs vertically only.
    static ::testing::AssertionResult probeInBody (const juce::Image& image)
    {
        // Column c is drawn at x = c + 4, so 404 is column 400 and 104 is column 100. The expected
        // colour is the bare panel on the same row with the body's colour laid over it at 0.16.
        return pixels::near (image.getPixelAt (404, 150),
                             pixels::over (image.getPixelAt (104, 150), { juce::Colour (0xff66ccff).withAlpha (0.16f) }));
    }

    static ::testing::AssertionResult probeOnPanel (const juce::Image& image)
    {
        return pixels::near (image.getPixelAt (404, 150), image.getPixelAt (104, 150), 1);
    }
};

TEST_F (EnvelopeCache, AValidCacheWithItsKeyIsDrawnWithoutRecomputing)
{
    // A copy, since the accessor returns a reference into the cache that is about to be painted
    // from again.
    const auto before = shownTop();

    // Changed behind the cache's back: only a rebuild could see it.
    setPlateau (0.0f);

    struct Change { const char* what; std::function<void()> apply; };
    const Change changes[] = {
        { "nothing", [] {} },
        { "the view start", [this] { access->viewStart() = 5; } },
        { "the view mode", [this] { access->viewMode() = envelope::sideView; } },
        { "the valid samples", [this] { access->validSamples() = 300; } },
        { "the amplitude scale", [this] { access->ampScale() = 3.0f; } },
        { "the height", [this] { editor->setSize (900, 600); } },
    };

    // The changes pile up: by the last row the other four are still in force. The mirror's plateau
    // is now silent, so a rebuild at any step would flatten column 400 and fail both the
    // comparison and the probe.
    for (const auto& c : changes)
    {
        c.apply();
        const auto image = paintWindow();

        EXPECT_TRUE (access->waveformCache().valid) << c.what;
        EXPECT_EQ (shownTop(), before) << c.what;
        EXPECT_TRUE (probeInBody (image)) << c.what;
    }
}

TEST_F (EnvelopeCache, AClearedFlagOrAChangedKeyRebuildsAndIsDrawnAtOnce)
{
    // The plateau's new value, its top (0.5 - a/2) and whether it then reaches row 150.
    struct Change { const char* what; std::function<void()> apply; float plateau, top; bool covers; };
    // Every row also gives the plateau a value different from the one before, so stale columns
    // cannot pass. The body reaches row 150 when 4 + 330 * top is less than that: 0.35 lands on
    // row 119.5 and covers it, 0.45 on 152.5 and does not. With 891 visible samples for 892
    // columns there is still one sample a column, so column 400 stays on the plateau.
    const Change changes[] = {
        { "valid cleared", [this] { access->waveformCache().valid = false; }, 0.1f, 0.45f, false },
        { "the zoom", [this] { access->zoom() = 2.0f; }, 0.5f, 0.25f, true },
        { "the capacity", [this] { --access->mirrorCapacity(); }, 0.05f, 0.475f, false },
        { "the visible samples", [this] { access->visibleSamples() = 891; }, 0.3f, 0.35f, true },
        { "the number of columns", [this] { editor->setSize (1000, 420); }, 0.0f, 0.5f, false },
    };

    for (const auto& c : changes)
    {
        setPlateau (c.plateau);
        c.apply();
        const auto image = paintWindow();

        const auto& cache = access->waveformCache();
        EXPECT_TRUE (cache.valid) << c.what;
        // A rebuild has to store the key it was made for; with an old value left behind, the next
        // paint would find a mismatch again and recompute.
        EXPECT_EQ (cache.cachedZoom, access->zoom()) << c.what;
        EXPECT_EQ (cache.cachedCapacity, access->mirrorCapacity()) << c.what;
        EXPECT_EQ (cache.cachedVisible, access->visibleSamples()) << c.what;
        EXPECT_EQ ((int) shownTop().size(), editor->getWidth() - 8) << c.what;
        EXPECT_NEAR (shownTop()[400], c.top, 1e-6f) << c.what;
        EXPECT_TRUE (c.covers ? probeInBody (image) : probeOnPanel (image)) << c.what;
    }
}

TEST_F (PaintedEnvelope, AFrozenViewRedrawsScaleAndHueAtOnceWithoutRebuilding)
{
    // 0.3 throughout: the body spans rows 119.5 to 218.5 at scale 1 and 70 to 268 at 2.
    feedChannelsAndTick (892, [] (int, int) { return 0.3f; });
    access->applyFreeze (true);
    // Pinned before the first snapshot, and no tick follows, so the snapshots differ by the
    // sliders alone.
    access->flashCountdown() = 0;
    access->settle() = 1.0f;
    access->level() = 0.0f;

    const auto atScaleOne = paintWindow();
    const auto envelope = shownTop();
    // A rebuild would lift column 300 from a top of 0.35 to 0.35 - 0.4 * 0.35 = 0.21, which the
    // comparisons of the cached columns would catch.
    setMirrorSample (300, 1.0f); // only a rebuild would show it

    const juce::Point<int> probe { 450, 100 };
    // Row 100 is above the body at scale 1 and inside it at scale 2, so this first reading is the
    // bare panel that later colours are built on.
    const auto panel = atScaleOne.getPixelAt (probe.x, probe.y);

    access->ampSlider().setValue (2.0, juce::sendNotificationSync);
    const auto atScaleTwo = paintWindow();

    EXPECT_FLOAT_EQ (access->ampScale(), 2.0f);
    EXPECT_TRUE (access->waveformCache().valid);
    EXPECT_EQ (shownTop(), envelope);
    EXPECT_TRUE (pixels::near (atScaleTwo.getPixelAt (probe.x, probe.y),
                               pixels::over (panel, { juce::Colour (0xff66ccff).withAlpha (0.16f) })))
        << "the taller body covers the probe";

    // At 4 it would reach past the envelope area, rows 4 to 334; it is clamped to them.
    access->ampSlider().setValue (4.0, juce::sendNotificationSync);
    // Unclamped, an amplitude of 0.3 * 4 = 1.2 would span rows -29 to 367.
    const auto atScaleFour = paintWindow();

    for (const auto y : { 5, 320 })
        EXPECT_TRUE (pixels::near (atScaleFour.getPixelAt (450, y),
                                   pixels::over (atScaleOne.getPixelAt (450, y), { juce::Colour (0xff66ccff).withAlpha (0.16f) })))
            << "row " << y;

    // Just outside the area the pixels must be identical, with no tolerance, so even a faint spill
    // of the body or its outline would show.
    for (const auto y : { 1, 337 })
        EXPECT_EQ (atScaleFour.getPixelAt (450, y), atScaleOne.getPixelAt (450, y)) << "row " << y;
    EXPECT_EQ (shownTop(), envelope);

    // Back to scale 2 so that the hue is the one difference from the earlier snapshot at that
    // scale; the red comparison below depends on it.
    access->ampSlider().setValue (2.0, juce::sendNotificationSync);
    access->hueSlider().setValue (0.5, juce::sendNotificationSync);
    const auto turned = paintWindow();
    // Half a turn takes the hue from 200 to 20 degrees, which raises red from 0x66 to 0xff.
    const auto bright = juce::Colour (0xff66ccff).withRotatedHue (0.5f);

    EXPECT_TRUE (access->waveformCache().valid);
    EXPECT_EQ (shownTop(), envelope);
    EXPECT_TRUE (pixels::near (turned.getPixelAt (probe.x, probe.y), pixels::over (panel, { bright.withAlpha (0.16f) })));
    EXPECT_GT (turned.getPixelAt (probe.x, probe.y).getRed(), atScaleTwo.getPixelAt (probe.x, probe.y).getRed())
        << "blue turned toward orange";
}
