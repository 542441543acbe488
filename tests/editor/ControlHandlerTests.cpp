/*
 * Drives the editor's buttons, sliders and combo box through their callbacks and checks what each
 * one changes in the editor, the processor and the saved settings. The fixture prepares a small
 * ring and opens the window; a test then feeds audio, operates a control and reads both sides
 * through the access objects. The view takes new audio at a tick, so a check made before the next
 * tick shows the handler's own work. Several tests plant a stale state first, such as a valid
 * waveform cache or a selection, to prove that the handler resets it.
 */
#include "EditorFixture.h"

#include "processor/SettingsFile.h"

namespace
{
    // Above JUCE's "any audio" level but below the loud level, so no playback
    // capture starts on its own.
    constexpr float quiet = 1.0e-5f;

    /** A click as JUCE's Button handles it (triggerClick would need a message loop):
        a clicking-toggles button flips, a radio button turns on, and setToggleState
        then calls onClick; a click that changes nothing calls onClick itself. */
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
        {
            // A radio button can only be switched on, so clicking the one that is already on
            // leaves the state alone and falls through to the direct onClick call below.
            const auto shouldBeOn = button.getRadioGroupId() != 0 || ! button.getToggleState();

            if (shouldBeOn != button.getToggleState())
            {
                button.setToggleState (shouldBeOn, juce::sendNotification);
                return;
            }
        }

        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    /** The settings file where the user's home keeps it, read back from disk. */
    std::unique_ptr<juce::PropertiesFile> savedSettings()
    {
        // The path is spelled out here and not asked of the processor's own helper, so a settings
        // file that moves elsewhere fails the tests. The object is built anew from the file, so it
        // holds what was really saved to disk.
        const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Tervanek Audio/Mirrowell.settings");
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        return std::make_unique<juce::PropertiesFile> (file, mirrowell::settingsFileOptions());
    }

    float ringMagnitude (MirrowellProcessorTestAccess& p)
    {
        return p.ring().getMagnitude (0, p.ring().getNumSamples());
    }
}

/** 400 Hz with 120 s gives a ring of 48,000 samples, quick to fill. */
class ControlHandlers : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (400.0);
        openEditor();
        editor->setSize (900, 420);
    }

    void play (bool playing) { playHead.playing = playing; }
    void feedQuiet (int numSamples) { feedAndTick (numSamples, [] (int) { return quiet; }); }
    // The synchronous notification runs the slider's handler before this returns; an asynchronous
    // one would wait for a message loop.
    void moveZoom (double value) { access->zoomSlider().setValue (value, juce::sendNotificationSync); }

    /** A finished playback capture, taken by the tick: frozen automatically, with a selection. */
    void takeACapture()
    {
        // Loud audio while the transport runs starts the capture, and the silent block after the
        // stop lets it finish. The asserts leave only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        play (true);
        feedAndTick (2048, [] (int) { return 0.5f; });
        play (false);
        feedAndTick (512, [] (int) { return 0.0f; });

        ASSERT_TRUE (access->autoFrozen());
        ASSERT_TRUE (access->selectionActive());
        ASSERT_TRUE (proc.isFrozen());
    }

    /** What a selection drag leaves behind. */
    void selectByHand (std::int64_t start, std::int64_t end)
    {
        access->selectionActive() = true;
        access->selStart() = start;
        access->selEnd() = end;
        // Not computed from the positions: any nonzero pixels will do, so that a later check for 0
        // proves they were reset.
        access->selPixelX() = 100;
        access->selPixelW() = 50;
    }

    void expectNoSelection (const char* after)
    {
        EXPECT_FALSE (access->selectionActive()) << after;
        EXPECT_EQ (access->selStart(), -1) << after;
        EXPECT_EQ (access->selEnd(), -1) << after;
        EXPECT_EQ (access->selPixelX(), 0) << after;
        EXPECT_EQ (access->selPixelW(), 0) << after;
    }

    void expectLive (const char* after)
    {
        EXPECT_FALSE (proc.isFrozen()) << after;
        EXPECT_FALSE (access->autoFrozen()) << after;
        EXPECT_FALSE (access->freezeButton().getToggleState()) << after;
        EXPECT_EQ (access->freezeButton().getButtonText(), "Freeze") << after;
    }
};

//============================================================================== freeze and refresh
TEST_F (ControlHandlers, FreezeStopsALiveViewAndResumesIt)
{
    feedQuiet (10'000);

    click (access->freezeButton());
    EXPECT_TRUE (proc.isFrozen());
    EXPECT_TRUE (access->freezeButton().getToggleState());
    EXPECT_EQ (access->freezeButton().getButtonText(), "Resume");
    EXPECT_FALSE (access->autoFrozen());

    feedQuiet (1000);
    EXPECT_EQ (access->validSamples(), 10'000) << "the frozen view stands still";

    click (access->freezeButton());
    expectLive ("resuming");
    feedQuiet (1000);
    // 10,000 before the freeze and 1,000 after it: the 1,000 fed while frozen never entered the
    // ring.
    EXPECT_EQ (access->validSamples(), 11'000) << "the live view follows the audio again";
}

TEST_F (ControlHandlers, ResumingATakenCaptureDropsItsSelection)
{
    ASSERT_NO_FATAL_FAILURE (takeACapture());
    ASSERT_TRUE (access->freezeButton().getToggleState());

    click (access->freezeButton());

    expectLive ("resuming a capture");
    expectNoSelection ("resuming a capture");
}

TEST_F (ControlHandlers, RefreshEmptiesTheRingAndGoesLiveButLeavesTheCaptureAlone)
{
    // 53,000 samples overfill the ring of 48,000, so it wraps and its oldest sample sits at 5,000.
    // A ring that had not wrapped would be shown from 0, and the checks for 0 below would prove
    // nothing.
    feedQuiet (53'000);
    play (true);
    feedAndTick (1024, [] (int) { return 0.5f; });

    click (access->freezeButton());
    ASSERT_NE (access->viewStart(), 0);
    ASSERT_NE (access->scrollPos(), 0);
    selectByHand (5200, 5800);
    access->waveformCache().valid = true;

    // The loud audio above began a capture that is still running; its start and length are kept to
    // show that emptying the ring does not touch them.
    ASSERT_TRUE (procAccess.capturing());
    const auto captureStart = procAccess.captureStart();
    const auto capturedLength = procAccess.capturedLength();

    click (access->refreshButton());

    expectLive ("Refresh");
    expectNoSelection ("Refresh");
    EXPECT_EQ (access->scrollPos(), 0);
    EXPECT_EQ (access->viewStart(), 0);
    EXPECT_FALSE (access->waveformCache().valid);

    EXPECT_EQ (procAccess.publishedSamplesWritten(), 0);
    EXPECT_EQ (procAccess.publishedWritePos(), 0);
    EXPECT_EQ (ringMagnitude (procAccess), 0.0f);
    EXPECT_EQ (proc.getCapacity(), 48'000);

    EXPECT_TRUE (proc.isPlaybackCaptureEnabled());
    EXPECT_TRUE (procAccess.capturing()) << "the capture in progress goes on";
    EXPECT_EQ (procAccess.captureStart(), captureStart);
    EXPECT_EQ (procAccess.capturedLength(), capturedLength);

    // The next tick takes the emptied ring: nothing to show until audio arrives.
    access->tick();
    EXPECT_EQ (access->validSamples(), 0);
    EXPECT_EQ (access->mirrorWritePos(), 0);
    EXPECT_EQ (access->viewStart(), 0);
}

//============================================================================== view mode
TEST_F (ControlHandlers, ViewModeButtonsRedrawAFrozenViewAndKeepOneOn)
{
    feedQuiet (2048);
    click (access->freezeButton());

    juce::Button* const buttons[] = { &access->stereoButton(), &access->midButton(), &access->sideButton() };

    struct Case { juce::Button* button; int mode; };
    // The fourth case clicks the button that is already on: the mode stays 0, yet the drawing is
    // still marked stale.
    const Case cases[] = {
        { &access->midButton(), 1 }, { &access->sideButton(), 2 }, { &access->stereoButton(), 0 },
        { &access->stereoButton(), 0 }, // the one already on
        { &access->midButton(), 1 },
    };

    for (const auto& c : cases)
    {
        access->waveformCache().valid = true;
        click (*c.button);

        EXPECT_EQ (access->viewMode(), c.mode);
        EXPECT_FALSE (access->waveformCache().valid) << "mode " << c.mode;

        for (auto* b : buttons)
            EXPECT_EQ (b->getToggleState(), b == c.button) << b->getButtonText() << " after mode " << c.mode;
    }

    EXPECT_TRUE (proc.isFrozen());
}

//============================================================================== playback capture
TEST_F (ControlHandlers, PlaybackCaptureSwitchAlwaysEndsInALiveView)
{
    ASSERT_NO_FATAL_FAILURE (takeACapture());
    ASSERT_TRUE (procAccess.captureDone());
    access->waveformCache().valid = true;

    click (access->playbackCaptureButton());

    EXPECT_FALSE (access->playbackCaptureOn());
    EXPECT_FALSE (access->playbackCaptureButton().getToggleState());
    EXPECT_FALSE (proc.isPlaybackCaptureEnabled());
    EXPECT_FALSE (procAccess.captureDone()) << "the finished capture's hold is released";
    expectLive ("switching off");
    expectNoSelection ("switching off");
    EXPECT_EQ (access->scrollPos(), -1);
    EXPECT_FALSE (access->waveformCache().valid);

    // Frozen by hand with a selection, then switched on again.
    click (access->freezeButton());
    // A freeze by hand does not set autoFrozen, so this half proves that the switch also ends a
    // freeze the user made.
    selectByHand (100, 200);
    access->waveformCache().valid = true;

    click (access->playbackCaptureButton());

    EXPECT_TRUE (access->playbackCaptureOn());
    EXPECT_TRUE (proc.isPlaybackCaptureEnabled());
    EXPECT_FALSE (procAccess.captureDone());
    expectLive ("switching on");
    expectNoSelection ("switching on");
    EXPECT_EQ (access->scrollPos(), -1);
    EXPECT_FALSE (access->waveformCache().valid);

    // Switched on, the next capture is taken again.
    ASSERT_NO_FATAL_FAILURE (takeACapture());
}

//============================================================================== zoom
TEST_F (ControlHandlers, ZoomSpansComeFromTheWholeCapacity)
{
    struct Case { int capacity; double zoom; int visible; };
    // The span is capacity divided by zoom, cut to a whole number, at least 64 samples and at most
    // the capacity. 5,292,000 / 64 is 82,687.5 and gives 82,687; 100 / 64 is under 2 and gives 64;
    // with a capacity of 50 the 64 is cut back to 50.
    const Case cases[] = {
        { 5'292'000, 1.0, 5'292'000 }, { 5'292'000, 1.5, 3'528'000 }, { 5'292'000, 64.0, 82'687 },
        { 5'760'000, 3.7, 1'556'756 }, { 5'760'000, 64.0, 90'000 },
        { 50, 1.0, 50 }, { 50, 64.0, 50 }, { 100, 64.0, 64 },
    };

    for (const auto& c : cases)
    {
        access->mirrorCapacity() = c.capacity;
        // A ring still filling: the handler's span ignores how much of it holds audio.
        access->validSamples() = juce::jmin (c.capacity, 1000);
        selectByHand (10, 20);
        access->waveformCache().valid = true;

        // Away from the case's value first, so that the slider reports the move.
        access->zoomSlider().setValue (c.zoom == 64.0 ? 1.0 : 64.0, juce::dontSendNotification);
        moveZoom (c.zoom);

        // Read back from the slider, which may round to its own steps, and narrowed to the float
        // that editor and processor store.
        const auto zoom = (float) access->zoomSlider().getValue();
        EXPECT_EQ (access->visibleSamples(), c.visible) << c.capacity << " at zoom " << c.zoom;
        EXPECT_EQ (access->zoom(), zoom);
        EXPECT_EQ (proc.zoomFactor.load(), zoom);
        EXPECT_FALSE (access->waveformCache().valid);
        expectNoSelection ("a zoom change");
    }
}

TEST_F (ControlHandlers, ZoomKeepsAFrozenViewsLeftEdge)
{
    feedQuiet (53'000);
    // 53,000 samples in a ring of 48,000 leave the write position at 5,000, where the oldest
    // sample lies; at zoom 1 the whole ring is shown from there.
    ASSERT_EQ (access->viewStart(), 5000);

    // Audio the view has not copied yet: the freeze anchors its scroll position
    // past the view start, so re-placing the view would move its left edge.
    feedConstant (300, quiet);
    click (access->freezeButton());
    ASSERT_NE (access->scrollPos(), access->viewStart());

    selectByHand (6000, 7000);
    moveZoom (4.0);

    // The left edge stays and the span shrinks to 48,000 / 4 = 12,000. The tick that follows must
    // leave both as they are.
    EXPECT_EQ (access->viewStart(), 5000);
    EXPECT_EQ (access->visibleSamples(), 12'000);
    EXPECT_EQ (proc.zoomFactor.load(), 4.0f);
    expectNoSelection ("zooming a frozen view");

    access->tick();
    EXPECT_EQ (access->viewStart(), 5000);
    EXPECT_EQ (access->visibleSamples(), 12'000);
}

TEST_F (ControlHandlers, ZoomKeepsALiveViewAtTheNewestAudio)
{
    // Blocks lost while a reset held the ring move the write position on without
    // adding valid samples, so this filling view starts past position 0.
    procAccess.setRingBusy (true);
    feedConstant (100, quiet);
    procAccess.setRingBusy (false);
    feedQuiet (1000);
    ASSERT_EQ (access->visibleSamples(), 1000);
    // The write position is 1,100 and 1,000 samples are valid, so the view starts at 1,100 - 1,000
    // = 100.
    ASSERT_EQ (access->viewStart(), 100);

    moveZoom (2.0);
    // The handler takes 48,000 / 2 = 24,000 from the capacity; the tick below limits the span to
    // the 1,000 samples that exist.
    EXPECT_EQ (access->visibleSamples(), 24'000) << "the span of the whole ring, until the next tick";
    EXPECT_EQ (access->viewStart(), 0) << "fewer valid samples than the span";

    access->tick();
    EXPECT_EQ (access->visibleSamples(), 1000);

    // Full and wrapped: the right edge stays on the newest copied sample.
    feedQuiet (51'900);
    // 100 + 1,000 + 51,900 = 53,000 samples have moved the write position, which is 5,000 after
    // the wrap at 48,000.
    ASSERT_EQ (access->mirrorWritePos(), 5000);
    moveZoom (4.0);

    EXPECT_EQ (access->visibleSamples(), 12'000);
    // 5,000 - 12,000 = -7,000, which wraps to 41,000. The view then runs over the seam: 41,000 +
    // 12,000 = 53,000, again position 5,000.
    EXPECT_EQ (access->viewStart(), 41'000);
    EXPECT_EQ ((access->viewStart() + access->visibleSamples()) % 48'000, access->mirrorWritePos());
}

/** A window that opened while the ring was busy knows no ring yet. */
using ControlHandlersWithoutARing = EditorFixture;

TEST_F (ControlHandlersWithoutARing, ZoomShowsNothingAndKeepsTheStart)
{
    // The flag is up while the window opens, so the editor learns no capacity. With nothing to
    // divide, a zoom change must show 0 samples and leave the start where it was.
    procAccess.setRingBusy (true);
    openEditor();
    procAccess.setRingBusy (false);
    ASSERT_EQ (access->mirrorCapacity(), 0);

    // An arbitrary start that no calculation here would give, so finding it again shows that it
    // was not touched.
    access->viewStart() = 123;
    access->selectionActive() = true;
    access->selStart() = 1;
    access->zoomSlider().setValue (8.0, juce::sendNotificationSync);

    EXPECT_EQ (access->visibleSamples(), 0);
    EXPECT_EQ (access->viewStart(), 123);
    EXPECT_EQ (proc.zoomFactor.load(), 8.0f);
    EXPECT_FALSE (access->selectionActive());
    EXPECT_EQ (access->selStart(), -1);
}

//============================================================================== amplitude, grid, hue
TEST_F (ControlHandlers, AmplitudeScalesTheDrawingWithoutRebuildingIt)
{
    feedQuiet (2048);
    access->waveformCache().valid = true;

    access->ampSlider().setValue (2.5, juce::sendNotificationSync);

    EXPECT_EQ (access->ampScale(), 2.5f);
    EXPECT_EQ (proc.ampScale.load(), 2.5f);
    EXPECT_TRUE (access->waveformCache().valid);

    // Amplitude and zoom belong to the plug-in's state, not to the user's settings.
    moveZoom (8.0);
    // savedSettings also expects the file to exist, so a missing file cannot pass for one that
    // merely lacks these keys.
    const auto saved = savedSettings();
    EXPECT_FALSE (saved->containsKey ("ampScale"));
    EXPECT_FALSE (saved->containsKey ("zoomFactor"));
}

TEST_F (ControlHandlers, GridAndHueAreSavedToTheSettingsFile)
{
    access->hueSlider().setValue (0.25, juce::sendNotificationSync);
    const auto hue = (float) access->hueSlider().getValue();

    EXPECT_EQ (proc.hueOffset.load(), hue);
    // The fallback -9.0 differs from the expected hue, so a key that was never written fails the
    // check. The grid's fallback is chosen the same way, as the opposite of what is expected.
    EXPECT_DOUBLE_EQ (savedSettings()->getDoubleValue ("hueOffset", -9.0), (double) hue);
    // The grid has not been clicked yet: saving the hue writes this key too.
    EXPECT_FALSE (savedSettings()->getBoolValue ("showGrid", true));

    for (const bool on : { true, false })
    {
        click (access->gridToggle());

        EXPECT_EQ (access->showGrid(), on);
        EXPECT_EQ (proc.showGrid.load(), on);
        EXPECT_EQ (proc.hueOffset.load(), hue) << "the grid keeps the slider's hue";

        const auto saved = savedSettings();
        EXPECT_EQ (saved->getBoolValue ("showGrid", ! on), on);
        EXPECT_DOUBLE_EQ (saved->getDoubleValue ("hueOffset", -9.0), (double) hue);
    }
}

TEST_F (ControlHandlers, HueRotatesFromTheBaseColoursEveryTime)
{
    // A copy, since palette() returns a reference to colours that the slider will change; base
    // stays a reference.
    const auto atOpening = access->palette();
    const auto& base = access->basePalette();
    ASSERT_EQ (atOpening.size(), base.size());

    access->hueSlider().setValue (0.25, juce::sendNotificationSync);

    for (size_t i = 0; i < base.size(); ++i)
    {
        // Each colour is turned from its base, not from its present value. If turns added up,
        // going from 0.25 to 0 would leave the colours at 0.25.
        EXPECT_EQ (access->palette()[i].first, base[i].first.withRotatedHue (0.25f)) << i;
        EXPECT_EQ (access->palette()[i].second, base[i].second.withRotatedHue (0.25f)) << i;
    }

    EXPECT_NE (access->palette()[0], atOpening[0]);

    access->hueSlider().setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (access->palette(), atOpening) << "back at 0, exactly the colours the window opened with";
    EXPECT_EQ (proc.hueOffset.load(), 0.0f);
    EXPECT_EQ (savedSettings()->getDoubleValue ("hueOffset", -9.0), 0.0);
}

//============================================================================== buffer length
TEST_F (ControlHandlers, BufferLengthReallocatesOnlyWhenTheLengthChanges)
{
    struct Case { int id; double seconds; int capacity; bool cleared; };
    // At 400 Hz, 300 s are 120,000 samples and 600 s are 240,000. The order matters: the ring
    // starts at 120 s, so the first three cases each change the length, and the last asks for the
    // length that the third has just set.
    const Case cases[] = {
        { 2, 300.0, 120'000, true },
        { 3, 600.0, 240'000, true },
        { 1, 120.0, 48'000, true },
        { 0, 120.0, 48'000, false }, // nothing selected means 2 minutes: the current length
    };

    for (const auto& c : cases)
    {
        feedQuiet (1000);
        // Noted before the change: the count must survive in the last case, and the three view
        // values in every case.
        const auto written = procAccess.publishedSamplesWritten();
        const auto visible = access->visibleSamples();
        const auto start = access->viewStart();
        const auto mirrored = access->mirrorCapacity();
        ASSERT_GT (written, 0);

        access->bufferCombo().setSelectedId (c.id, juce::sendNotificationSync);

        EXPECT_EQ (proc.getBufferSeconds(), c.seconds) << "id " << c.id;
        EXPECT_EQ (proc.getCapacity(), c.capacity) << "id " << c.id;
        EXPECT_EQ (procAccess.ring().getNumSamples(), c.capacity) << "id " << c.id;
        EXPECT_EQ (savedSettings()->getDoubleValue ("bufferSeconds"), c.seconds) << "id " << c.id;

        if (c.cleared)
        {
            EXPECT_EQ (procAccess.publishedSamplesWritten(), 0) << "id " << c.id;
            EXPECT_EQ (ringMagnitude (procAccess), 0.0f) << "id " << c.id;
        }
        else
        {
            EXPECT_EQ (procAccess.publishedSamplesWritten(), written) << "id " << c.id;
            EXPECT_GT (ringMagnitude (procAccess), 0.0f) << "id " << c.id;
        }

        // The view takes the new ring at the next tick, not here.
        EXPECT_EQ (access->visibleSamples(), visible) << "id " << c.id;
        EXPECT_EQ (access->viewStart(), start) << "id " << c.id;
        EXPECT_EQ (access->mirrorCapacity(), mirrored) << "id " << c.id;
    }
}

TEST_F (ControlHandlers, FiveMinutesAt48kHzHoldFourteenMillionSamples)
{
    // Prepares the open editor's processor again at a higher rate: 48,000 x 120 s = 5,760,000
    // samples, and 300 s make 14,400,000.
    prepare (48000.0);
    feedConstant (1000, quiet);
    ASSERT_EQ (proc.getCapacity(), 5'760'000);

    access->bufferCombo().setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (proc.getCapacity(), 14'400'000);
    EXPECT_EQ (procAccess.ring().getNumSamples(), 14'400'000);
    EXPECT_EQ (procAccess.publishedSamplesWritten(), 0);
    EXPECT_EQ (ringMagnitude (procAccess), 0.0f);
}
