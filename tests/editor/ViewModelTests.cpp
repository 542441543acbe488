/*
 * Checks the arithmetic that maps a ring of samples to a view, and then the editor state built on
 * it. The first tests are plain tables over free functions; the others feed audio to the
 * processor, tick the editor so that it takes over the new samples, and read the resulting view,
 * freeze and selection. Positions are ring indices that wrap at the capacity; a selection's end is
 * its last sample, while a view's end is one past it. State changed by feeding shows in the editor
 * after a tick, so the order of the two calls is part of each test.
 */
#include "EditorFixture.h"

namespace view = mirrowell::view;

TEST (ViewGeometry, ZoomSpansFollowTheCapacity)
{
    struct Case { int capacity; float zoom; int span; };
    // The quotient is cut, not rounded: 5,292,000 / 64 = 82,687.5 gives 82,687. A span does not
    // drop below 64 samples unless the ring itself is smaller, as with 50, and a zoom under 1
    // counts as 1.
    const Case cases[] = {
        { 5'292'000, 1.0f, 5'292'000 }, { 5'292'000, 1.5f, 3'528'000 }, { 5'292'000, 64.0f, 82'687 },
        { 5'760'000, 3.7f, 1'556'756 }, { 5'760'000, 64.0f, 90'000 }, { 50, 64.0f, 50 }, { 100, 64.0f, 64 },
        { 5'760'000, 0.5f, 5'760'000 }, { 5'760'000, std::numeric_limits<float>::infinity(), 64 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (view::zoomSpan (c.capacity, c.zoom), c.span) << c.capacity << " / " << c.zoom;
}

TEST (ViewGeometry, LiveViewsShowNoMoreThanTheValidSamples)
{
    struct Case { int capacity, valid; float zoom; int visible; };
    // The result is the smaller of zoom span and valid samples: 48,000 / 2 = 24,000 is less than
    // 30,000. A zoom of zero or NaN gives 0, so callers have to cope with a view of no samples
    // even when audio is there.
    const Case cases[] = {
        { 48'000, 1000, 1.0f, 1000 },      // still filling
        { 48'000, 48'000, 1.0f, 48'000 },  // full
        { 48'000, 0, 1.0f, 48'000 },       // no audio yet: the zoom span
        { 48'000, 30'000, 2.0f, 24'000 },
        { 0, 0, 1.0f, 0 },
        { 48'000, 100, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 48'000, 100, 0.0f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (view::visibleSamplesFor (c.capacity, c.valid, c.zoom), c.visible) << c.capacity << ", " << c.valid;
}

TEST (ViewGeometry, ColumnThresholdStaysWithinItsBounds)
{
    struct Case { int visible, width, threshold; };
    // The threshold is samples per column, rounded up and held between 64 and 8192: one sample
    // more than 888 * 100 already gives 101. With no samples or no width there is nothing to
    // divide, and 512 is used.
    const Case cases[] = {
        { 0, 888, 512 }, { 1000, 0, 512 }, { 1000, 888, 64 }, { 888 * 100, 888, 100 },
        { 888 * 100 + 1, 888, 101 }, { 28'800'000, 888, 8192 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (view::columnThreshold (c.visible, c.width), c.threshold) << c.visible;
}

TEST (ViewGeometry, RingPositionsWrapAndMapToPixels)
{
    EXPECT_EQ (view::wrapPosition (-1, 100), 99);
    EXPECT_EQ (view::wrapPosition (250, 100), 50);
    // In C++ the remainder of -250 by 100 is -50, so a ring length has to be added to get back
    // into range, giving 50.
    EXPECT_EQ (view::wrapPosition (-250, 100), 50);
    // A ring of length zero yields 0 instead of a division by zero.
    EXPECT_EQ (view::wrapPosition (42, 0), 0);

    // Position 10 lies behind the wrap: 10 - 90 = -80, plus 100 gives 20 samples after the view's
    // start.
    EXPECT_EQ (view::offsetFromViewStart (10, 90, 100), 20);
    EXPECT_EQ (view::offsetFromViewStart (95, 90, 100), 5);
    EXPECT_EQ (view::offsetFromViewStart (-5, 90, 100), 5);

    // Half a pixel rounds away from zero; offsets past the view clamp to its edges.
    EXPECT_EQ (view::pixelOfOffset (1, 8, 4), 1);
    EXPECT_EQ (view::pixelOfOffset (3, 8, 4), 2);
    EXPECT_EQ (view::pixelOfOffset (20, 8, 4), 4);
    EXPECT_EQ (view::sampleRangeToPixels (0, 99, 1000, 500), (view::PixelSpan { 0, 50 }));
    // Sample 500 of 1,000 lands on pixel 250, and the end past the view is held at pixel 500,
    // which leaves a width of 250.
    EXPECT_EQ (view::sampleRangeToPixels (500, 5000, 1000, 500), (view::PixelSpan { 250, 250 }));
}

//==============================================================================
/** 400 Hz with 120 s gives a ring of 48,000 samples: small enough to fill quickly. */
class ViewModel : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (400.0);
        openEditor();
        // This size leaves 888 waveform columns, on which the sample counts per column used below
        // depend.
        editor->setSize (900, 420);
    }
};

TEST_F (ViewModel, ALiveViewEndsAtTheNewestSampleWhileTheRingFills)
{
    feedConstant (1000, 0.5f);
    access->tick();

    EXPECT_EQ (access->validSamples(), 1000);
    EXPECT_EQ (access->visibleSamples(), 1000);
    EXPECT_EQ (access->viewStart(), 0);

    feedConstant (500, 0.5f);
    access->tick();
    EXPECT_EQ (access->visibleSamples(), 1500);
    EXPECT_EQ (access->viewStart(), 0);

    // Full and wrapped: the view starts where the oldest sample is.
    feedConstant (48'000, 0.5f);
    // 49,500 samples have been written by now, so the write position is 49,500 - 48,000 = 1,500.
    // In a full ring that slot also holds the oldest sample.
    access->tick();
    EXPECT_EQ (access->visibleSamples(), 48'000);
    EXPECT_EQ (access->viewStart(), 1500);

    access->zoomSlider().setValue (4.0, juce::sendNotificationSync);
    access->tick();
    EXPECT_EQ (access->visibleSamples(), 12'000);
    // The view is counted back from the write position: 1,500 - 12,000 = -10,500, which wraps to
    // 37,500.
    EXPECT_EQ (access->viewStart(), 1500 - 12'000 + 48'000);
}

TEST_F (ViewModel, AFullRingAtZoom64ShowsItsSixtyFourthPart)
{
    // Prepared again with the editor already open, so its copy of the ring has to take on the new
    // capacity, 44,100 * 120 = 5,292,000.
    prepare (44100.0);
    feedConstant (5'292'000, 0.25f);
    access->zoomSlider().setValue (64.0, juce::sendNotificationSync);
    access->tick();

    EXPECT_EQ (access->mirrorCapacity(), 5'292'000);
    EXPECT_EQ (access->visibleSamples(), 82'687);

    access->zoomSlider().setValue (1.0, juce::sendNotificationSync);
    access->tick();
    EXPECT_EQ (access->visibleSamples(), 5'292'000);
}

TEST_F (ViewModel, TheCacheIsRebuiltOncePerColumnOfNewAudio)
{
    feedConstant (48'000, 0.5f);
    access->tick(); // the view now spans the ring: 55 samples a column, so the floor of 64 rules
    // Set by hand because nothing is painted here that would rebuild the cache. The flag then
    // works as a probe: it turns false when a tick asks for a rebuild.
    access->waveformCache().valid = true;

    // 53 and then 11 samples make 64 together. Each feed alone is below the threshold, so the
    // second tick can reach it only if new audio is counted from the last rebuild and not from the
    // last tick.
    feedConstant (53, 0.5f);
    access->tick();
    EXPECT_TRUE (access->waveformCache().valid) << "less than a column";

    feedConstant (11, 0.5f);
    access->tick();
    EXPECT_FALSE (access->waveformCache().valid) << "64 samples reach the lowest threshold";
    // The full ring had brought the write position back to 0, so 64 is where the newest audio
    // ends; the next column is counted from there.
    EXPECT_EQ (access->cacheWritePos(), 64);
}

TEST_F (ViewModel, FreezingHoldsTheLastLiveSpan)
{
    feedConstant (10'000, 0.5f);
    access->tick();
    access->applyFreeze (true);

    EXPECT_TRUE (proc.isFrozen());
    EXPECT_EQ (access->freezeButton().getButtonText(), "Resume");
    EXPECT_TRUE (access->freezeButton().getToggleState());
    EXPECT_EQ (access->flashCountdown(), 12);
    EXPECT_EQ (access->viewEnd(), 10'000);
    // The view's end less its span: 10,000 - 10,000 = 0.
    EXPECT_EQ (access->scrollPos(), 0);

    // Audio that arrives now is dropped and the view stands still.
    feedConstant (5000, 0.5f);
    access->tick();
    EXPECT_EQ (access->validSamples(), 10'000);
    EXPECT_EQ (access->viewStart(), 0);
    EXPECT_EQ (access->flashCountdown(), 11);

    // A value that a fresh freeze would not leave, as that sets 12; a restarted flash would be
    // noticed.
    access->flashCountdown() = 3;
    access->applyFreeze (true);
    EXPECT_EQ (access->flashCountdown(), 3) << "freezing a frozen view only sets the button";

    access->selectionActive() = true;
    access->applyFreeze (false);
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_EQ (access->freezeButton().getButtonText(), "Freeze");
    EXPECT_FALSE (access->selectionActive());
}

TEST_F (ViewModel, TheProcessorsWritePositionAnchorsAFreeze)
{
    feedConstant (10'000, 0.5f);
    access->tick();
    feedConstant (300, 0.5f); // not yet copied

    access->applyFreeze (true);
    // The processor is 300 samples ahead of what the editor has copied. The freeze takes the
    // processor's position as its end but keeps the span of 10,000 last shown, so the scroll
    // position becomes 300.
    EXPECT_EQ (access->viewEnd(), 10'300);
    EXPECT_EQ (access->scrollPos(), 300);
}

TEST_F (ViewModel, AnimationSettlesFiftyTicksAfterGrowthStops)
{
    feedConstant (100, 0.5f);
    access->tick();
    EXPECT_FLOAT_EQ (access->settle(), 0.02f);

    // Single-precision steps of 0.02 fall just short of 1 on the 49th tick after the
    // growth stopped, and reach it on the 50th.
    for (int i = 0; i < 49; ++i)
        access->tick();

    EXPECT_LT (access->settle(), 1.0f);
    access->tick();
    // Compared exactly, because the step that passes 1 has to stop at 1 and not overshoot by a
    // fraction of 0.02.
    EXPECT_EQ (access->settle(), 1.0f);

    EXPECT_GT (access->level(), 0.0f);
    EXPECT_LE (access->phase(), juce::MathConstants<float>::twoPi);
}

TEST_F (ViewModel, ANaNLevelDoesNotPoisonTheGlow)
{
    // A NaN that enters a smoothed value stays in it, since any sum or product with NaN is NaN
    // again. A few ticks give it the chance to get into the level.
    feedConstant (100, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 5; ++i)
        access->tick();

    EXPECT_TRUE (std::isfinite (access->level()));
}

TEST_F (ViewModel, ResizeSettlesOnceAfter200Milliseconds)
{
    editor->setSize (1000, 500);
    ASSERT_TRUE (access->resizePending());
    access->waveformCache().valid = true;

    access->tick();
    EXPECT_TRUE (access->resizePending()) << "too soon";

    // Moves the time of the resize back past the 200 ms limit, so the test need not wait.
    access->resizeTime() -= 201;
    access->waveformCache().valid = true;
    // The cache's marks are brought level with the editor's copy of the ring, so new audio cannot
    // be the reason for a rebuild. If the flag falls now, the settled resize caused it.
    access->cacheWritePos() = access->mirrorWritePos();
    access->cacheValidSamples() = access->validSamples();
    access->tick();
    EXPECT_FALSE (access->resizePending());
    EXPECT_FALSE (access->waveformCache().valid);

    access->waveformCache().valid = true;
    access->tick();
    EXPECT_TRUE (access->waveformCache().valid) << "settled once, not again";
}

//==============================================================================
/** Captures at 48 kHz, handed over tick by tick as a running window would take them. */
class CaptureHandover : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
        editor->setSize (900, 420);
    }

    // Only sets the play head; the processor learns of the change with the next block fed, so each
    // call needs a feed after it.
    void play (bool playing) { playHead.playing = playing; }
};

TEST_F (CaptureHandover, ACaptureIsTrimmedRefinedAndFrozen)
{
    // Fed while stopped, so the capture begins at position 100 and its start has to be moved on to
    // reach the sound at 1,000.
    feedAndTick (100, [] (int) { return 0.0f; });
    play (true);
    // Quiet until position 1,000, then sound to 99,000.
    feedAndTick (99'900 - 512, [] (int p) { return p >= 1000 && p < 99'000 ? 0.5f : 0.0f; });
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });

    EXPECT_TRUE (access->selectionActive());
    EXPECT_EQ (access->selStart(), 1000);
    // The stop block ends at 100,000. Trimming takes 960 samples off, 20 ms at 48 kHz, and the
    // last one kept is 100,000 - 960 - 1 = 99,039, somewhat after the sound's own end.
    EXPECT_EQ (access->selEnd(), 99'039);
    EXPECT_FALSE (access->selectionWraps());
    EXPECT_TRUE (access->autoFrozen());
    EXPECT_TRUE (proc.isFrozen());
    EXPECT_EQ (access->viewEnd(), 99'040);
    // With 100,000 samples visible the start would be 99,040 - 100,000 = -960, which wraps to
    // 5,759,040 at the far end of the ring.
    EXPECT_EQ (access->scrollPos(), view::wrapPosition (99'040 - access->visibleSamples(), 5'760'000));
    EXPECT_EQ (access->viewStart(), access->scrollPos());

    // The view spans the valid samples, so the selection lies inside it.
    EXPECT_GT (access->selPixelW(), 0);
    EXPECT_EQ (access->selPixelX() + access->selPixelW(), 888);
}

TEST_F (CaptureHandover, AQuietCaptureKeepsItsTrimmedBounds)
{
    play (true);
    // Too quiet to count as sound for the refinement, so the start stays at 0 and the end is moved
    // by the trim alone, to 4,551.
    feedAndTick (5000, [] (int) { return 1e-4f; });
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });

    EXPECT_EQ (access->selStart(), 0);
    EXPECT_EQ (access->selEnd(), 5512 - 1 - 960);
}

TEST_F (CaptureHandover, ShortCapturesAreNeitherTrimmedNorRefined)
{
    struct Case { int length; std::int64_t expectedEnd; };
    // Trimming needs more than 32 samples to remain after the 960 are taken off. 992 would leave
    // exactly 32 and is kept whole; 993 leaves 33, so its last sample is 32.
    const Case cases[] = { { 992, 991 }, { 993, 32 } };

    for (const auto& c : cases)
    {
        // The capture is placed in the processor directly and no audio is fed, so there is no
        // sound in the ring that could move the bounds.
        procAccess.setCaptureState (0, c.length, 0);
        ASSERT_TRUE (access->applyNewCapture());
        EXPECT_EQ (access->selStart(), 0) << c.length;
        EXPECT_EQ (access->selEnd(), c.expectedEnd) << c.length;
        access->clearSelection();
    }
}

TEST_F (CaptureHandover, ACaptureAcrossTheRingsEndWraps)
{
    feedAndTick (5'760'000 - 2000, [] (int) { return 0.0f; });
    play (true);
    feedAndTick (4000, [] (int) { return 0.5f; });
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });

    EXPECT_TRUE (access->selectionWraps());
    EXPECT_EQ (access->selStart(), 5'760'000 - 2000);
    // The sound passes the ring's end by 2,000 samples and the stop block adds 512. After the trim
    // the last sample is 1,551, below the start, which is what makes the selection wrap.
    EXPECT_EQ (access->selEnd(), 2000 + 512 - 1 - 960);
    EXPECT_EQ (access->viewEnd(), 2000 + 512 - 960);
}

TEST_F (CaptureHandover, ACaptureLongerThanTheViewStartsOffItsLeftEdge)
{
    feedAndTick (100'000, [] (int) { return 0.0f; });
    access->zoomSlider().setValue (64.0, juce::sendNotificationSync);
    access->tick();
    const auto visible = access->visibleSamples();
    ASSERT_EQ (visible, 90'000);

    play (true);
    feedAndTick (200'000, [] (int) { return 0.5f; });
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });

    EXPECT_EQ (access->visibleSamples(), visible);
    EXPECT_EQ (access->selStart(), 100'000);
    // The view runs from 299,552 - 90,000 = 209,552, well after the selection's start at 100,000.
    // Seen from there the start wraps to an offset of 5,650,448, far past the view, and is clamped
    // to pixel 888. The second span then has to cover the whole width.
    EXPECT_EQ (access->selPixelW(), 0) << "the first span collapses at the right edge";
    EXPECT_EQ (access->selPixelX(), 888);
    EXPECT_EQ (access->selPixelX2(), 0);
    EXPECT_EQ (access->selPixelW2(), 888);
}

TEST_F (CaptureHandover, ATransportStartResumesOnlyAnAutomaticFreeze)
{
    play (true);
    feedAndTick (2048, [] (int) { return 0.5f; });
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });
    ASSERT_TRUE (access->autoFrozen());

    play (true);
    feedAndTick (512, [] (int) { return 0.5f; });

    EXPECT_FALSE (access->autoFrozen());
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_FALSE (access->selectionActive());

    // Frozen by hand: a transport start only releases the processor's hold.
    play (false);
    feedAndTick (512, [] (int) { return 0.0f; });
    // Clears what the stop may have selected, so that the freeze that follows is one made by hand;
    // the ASSERT below makes sure of it, since the rest of the test depends on that difference.
    access->clearSelection();
    access->applyFreeze (true);
    ASSERT_FALSE (access->autoFrozen());
    play (true);
    feedAndTick (512, [] (int) { return 0.5f; });

    EXPECT_TRUE (proc.isFrozen());
    EXPECT_FALSE (procAccess.captureDone());
}

TEST_F (CaptureHandover, ACaptureWaitsWhileTheEditorsSwitchIsOff)
{
    access->playbackCaptureOn() = false;
    // The capture is ready before the tick, so it is the editor's switch alone that leaves it in
    // the processor, where it stays available.
    procAccess.setCaptureState (0, 2000, 0);
    access->tick();

    EXPECT_FALSE (access->selectionActive());
    EXPECT_TRUE (procAccess.newCaptureReady());
}

TEST_F (CaptureHandover, SelectionSpansWrapWithinTheView)
{
    // Fills the ring so that the view spans all 5,760,000 samples. A pixel is then offset * 888 /
    // 5,760,000, and 2,880,000 falls on 444.
    feedAndTick (5'760'000, [] (int) { return 0.0f; });
    access->applyFreeze (true);

    struct Case { int viewStart; std::int64_t start, end; view::PixelSpan first, second; };
    // In the third case the start is 1,440,000 into the view, pixel 222, and the end only 720,000,
    // pixel 111. The selection therefore runs from 222 to the right edge and again from 0 to 111.
    // In the last, 100 samples are far less than a pixel and give no width.
    const Case cases[] = {
        { 0,         0,         5'759'999, { 0, 888 },   { 0, 0 } },
        { 0,         2'880'000, 5'759'999, { 444, 444 }, { 0, 0 } },
        { 2'880'000, 4'320'000, 3'599'999, { 222, 666 }, { 0, 111 } },
        { 2'880'000, 0,         100,       { 444, 0 },   { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // The fields are written directly and the pixels computed at once, with no tick in between
        // that could set the view's start anew.
        access->viewStart() = c.viewStart;
        access->selectionActive() = true;
        access->selStart() = c.start;
        access->selEnd() = c.end;
        access->updateSelectionPixels();

        // The extra parentheses keep the macro from reading the comma inside the braces as one
        // between its arguments.
        EXPECT_EQ ((view::PixelSpan { access->selPixelX(), access->selPixelW() }), c.first) << c.start;
        EXPECT_EQ ((view::PixelSpan { access->selPixelX2(), access->selPixelW2() }), c.second) << c.start;
    }
}
