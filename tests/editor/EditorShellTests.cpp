/*
 * Checks what the editor window takes from the processor when it opens and what it hands back when
 * it is resized or closed. Values are set on the processor first and openEditor comes second,
 * because the window reads them while it is being built. Results are then read from the window
 * itself and through the fixture's access object. Size and zoom travel back to the processor, and
 * the size also to the settings file and the saved state, so a second window can start from them.
 * Calling openEditor again replaces both the window and the access object, so nothing obtained
 * from the old pair may be kept.
 */
#include "EditorFixture.h"

#include "processor/SettingsFile.h"

#include <cmath>
#include <limits>

using EditorShell = EditorFixture;

// Width and height are clamped separately, with no fixed ratio between them: 1200 x 2000 keeps its
// width and has its height cut to 1350, while 5000 x 100 is cut one way and raised the other, to
// 2400 x 300.
TEST_F (EditorShell, WindowSizeIsLimitedEachWayOnItsOwn)
{
    struct Case { int width, height, expectedWidth, expectedHeight; };
    const Case cases[] = {
        { 5000, 100, 2400, 300 },
        { 0, 0, 600, 300 },
        { 900, 420, 900, 420 },
        { 1200, 2000, 1200, 1350 },
    };

    prepare (48000.0);

    for (const auto& c : cases)
    {
        proc.editorWidth = c.width;
        proc.editorHeight = c.height;
        // The new window is created before reset deletes the previous one, so the stored size has
        // to be in place before this call.
        openEditor();

        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.height;

        const auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), 600);
        EXPECT_EQ (constrainer->getMinimumHeight(), 300);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1350);
        EXPECT_TRUE (editor->isResizable());
    }
}

// An item is picked by threshold, not by exact length: 239 s still shows 2 minutes, 240 s shows 5
// and 540 s shows 10. Infinity falls back to the first item, whereas the finite 1e300 counts as a
// very long buffer and gets the last.
TEST_F (EditorShell, BufferLengthPicksItsItemAtTheThresholds)
{
    struct Case { double seconds; int id; const char* text; };
    const Case cases[] = {
        { 120.0, 1, "2 minutes" }, { 239.0, 1, "2 minutes" }, { 240.0, 2, "5 minutes" }, { 300.0, 2, "5 minutes" },
        { 539.0, 2, "5 minutes" }, { 540.0, 3, "10 minutes" }, { 600.0, 3, "10 minutes" },
        // Not a number: what a missing length gives.
        { std::numeric_limits<double>::quiet_NaN(), 1, "2 minutes" }, { std::numeric_limits<double>::infinity(), 1, "2 minutes" },
        { -std::numeric_limits<double>::infinity(), 1, "2 minutes" }, { 1e300, 3, "10 minutes" },
    };

    for (const auto& c : cases)
    {
        // The length is written straight to the field and prepareToPlay is not called in this
        // test, so values such as 1e300 are not used there to size a ring.
        procAccess.setBufferSecondsField (c.seconds);
        openEditor();
        MirrowellEditorTestAccess a (*editor);

        EXPECT_EQ (a.bufferCombo().getSelectedId(), c.id) << c.seconds;
        EXPECT_EQ (a.bufferCombo().getText(), c.text);
    }
}

// A hue offset of 0.5 is half a turn of the colour wheel. The light blue 0xff66ccff has a hue of
// 200 degrees and ends at 20 degrees, an orange. White and light grey have no saturation, so
// turning their hue changes nothing.
TEST_F (EditorShell, HueTurnsEveryColourButWhite)
{
    proc.hueOffset = 0.5f;
    openEditor();

    const std::pair<juce::uint32, juce::uint32> table[] = {
        { 0xff66ccff, 0xff003366 }, { 0xffffff66, 0xff666600 }, { 0xff88ff88, 0xff006600 },
        { 0xffff9933, 0xffcc6600 }, { 0xffff4444, 0xff660000 }, { 0xffffffff, 0xffd3d3d3 },
    };

    ASSERT_EQ (access->palette().size(), 6u);
    ASSERT_EQ (access->basePalette().size(), 6u);

    for (size_t i = 0; i < 6; ++i)
    {
        const auto base = std::make_pair (juce::Colour (table[i].first), juce::Colour (table[i].second));
        // The base palette must stay unturned, since the shown palette is worked out from it;
        // turning an already turned colour would add up the offsets.
        EXPECT_EQ (access->basePalette()[i], base) << i;
        EXPECT_EQ (access->palette()[i].first, base.first.withRotatedHue (0.5f)) << i;
        EXPECT_EQ (access->palette()[i].second, base.second.withRotatedHue (0.5f)) << i;

        // Index 5 is the white and grey pair, the one entry where turned and base colours must be
        // equal.
        if (i < 5)
            EXPECT_NE (access->palette()[i].first, base.first) << i;
        else
            EXPECT_EQ (access->palette()[i], base);
    }

    EXPECT_DOUBLE_EQ (access->hueSlider().getValue(), 0.5);
}

TEST_F (EditorShell, OpeningSwitchesCaptureOnAndUnfreezes)
{
    prepare (48000.0);
    // Capture and freeze both start in the state opposite to the expected one, so the checks pass
    // only if opening the window changes them.
    proc.setPlaybackCaptureEnabled (false);
    proc.setFrozen (true);
    openEditor();

    EXPECT_TRUE (proc.isPlaybackCaptureEnabled());
    EXPECT_TRUE (access->playbackCaptureButton().getToggleState());
    EXPECT_TRUE (access->playbackCaptureOn());
    // The button carries no text, so its name and component ID are what tell it apart.
    EXPECT_EQ (access->playbackCaptureButton().getButtonText(), "");
    EXPECT_EQ (access->playbackCaptureButton().getName(), "Playback Capture");
    EXPECT_EQ (access->playbackCaptureButton().getComponentID(), "playbackCapture");

    EXPECT_FALSE (proc.isFrozen());
    EXPECT_FALSE (access->freezeButton().getToggleState());
    EXPECT_EQ (access->freezeButton().getButtonText(), "Freeze");
    EXPECT_FALSE (access->autoFrozen());
    EXPECT_FALSE (access->selectionActive());
    // With nothing selected and the view not frozen, both positions hold -1, which cannot be
    // mistaken for a sample position because those start at 0.
    EXPECT_EQ (access->selStart(), -1);
    EXPECT_EQ (access->viewEnd(), -1);
}

TEST_F (EditorShell, ControlsStartFromTheProcessorsValues)
{
    prepare (48000.0);
    proc.zoomFactor = 100.0f;
    proc.ampScale = 2.5f;
    proc.showGrid = true;
    openEditor();

    // The stored zoom of 100 is over the limit, so the window works with 64 while the processor
    // still holds 100. The amplitude scale of 2.5 is within range and passes through unchanged.
    EXPECT_EQ (access->zoom(), 64.0f);
    EXPECT_DOUBLE_EQ (access->zoomSlider().getValue(), 64.0);
    EXPECT_EQ (proc.zoomFactor.load(), 100.0f);
    EXPECT_EQ (access->ampScale(), 2.5f);
    EXPECT_DOUBLE_EQ (access->ampSlider().getValue(), 2.5);
    EXPECT_TRUE (access->showGrid());
    EXPECT_TRUE (access->gridToggle().getToggleState());
    EXPECT_EQ (access->ampSlider().getSliderStyle(), juce::Slider::LinearVertical);

    EXPECT_EQ (access->viewMode(), 0);
    EXPECT_TRUE (access->stereoButton().getToggleState());
    EXPECT_FALSE (access->midButton().getToggleState());
    // Buttons that share a radio group switch each other off, which keeps a single view mode
    // selected.
    EXPECT_EQ (access->midButton().getRadioGroupId(), 1001);

    // The bottom strip shows; the preferences controls and the toast wait hidden.
    for (juce::Component* c : { (juce::Component*) &access->freezeButton(), (juce::Component*) &access->playbackCaptureButton(),
                                (juce::Component*) &access->refreshButton(), (juce::Component*) &access->midButton(),
                                (juce::Component*) &access->sideButton(), (juce::Component*) &access->stereoButton(),
                                (juce::Component*) &access->zoomSlider(), (juce::Component*) &access->ampSlider() })
        EXPECT_TRUE (c->isVisible()) << c->getName();

    for (juce::Component* c : { (juce::Component*) &access->gridToggle(), (juce::Component*) &access->hueLabel(),
                                (juce::Component*) &access->hueSlider(), (juce::Component*) &access->bufferLabel(),
                                (juce::Component*) &access->bufferCombo(), (juce::Component*) &access->toast() })
        EXPECT_FALSE (c->isVisible()) << c->getName();

    // Both flags start as true so that the false results below must come from the call. A toast
    // that took clicks would block the controls underneath it while it shows.
    bool toastTakesClicks = true, toastChildrenTakeClicks = true;
    access->toast().getInterceptsMouseClicks (toastTakesClicks, toastChildrenTakeClicks);
    EXPECT_FALSE (toastTakesClicks);
    EXPECT_FALSE (toastChildrenTakeClicks);
    EXPECT_EQ (access->hueLabel().getText(), "Color Hue");
    EXPECT_EQ (access->bufferLabel().getText(), "Buffer length");
    // Addresses are compared here: the window must use this very look-and-feel object, not an
    // equal one.
    EXPECT_EQ (&editor->getLookAndFeel(), access->sleekLookAndFeel().get());
}

TEST_F (EditorShell, OpeningValuesAreBroughtIntoTheControlsRanges)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float huge = std::numeric_limits<float>::max();

    // What the processor holds, and what the window computes with: a value that is
    // not finite gives what a missing one gives, a finite one its control's limit.
    struct Case { float stored, zoom, amp, hue; };
    // The limits are 1 to 64 for zoom, 0.25 to 4 for amplitude and -1 to 1 for hue. Minus infinity
    // gives the default amplitude 1, while the finite -huge gives the lower limit 0.25, so
    // finiteness has to be tested before clamping.
    const Case cases[] = {
        { nan,    1.0f,  1.0f,  0.0f },
        { inf,    1.0f,  1.0f,  0.0f },
        { -inf,   1.0f,  1.0f,  0.0f },
        { huge,   64.0f, 4.0f,  1.0f },
        { -huge,  1.0f,  0.25f, -1.0f },
        { 0.0f,   1.0f,  0.25f, 0.0f },
        { 0.5f,   1.0f,  0.5f,  0.5f },
        { 3.5f,   3.5f,  3.5f,  1.0f },
        { 100.0f, 64.0f, 4.0f,  1.0f },
    };

    // At 1000 Hz the 120-second ring has 120,000 samples a channel instead of 5,760,000, which
    // keeps the copy made by each of the nine openings small.
    prepare (1000.0);

    for (const auto& c : cases)
    {
        proc.zoomFactor = c.stored;
        proc.ampScale = c.stored;
        proc.hueOffset = c.stored;
        openEditor();

        EXPECT_EQ (access->zoom(), c.zoom) << c.stored;
        EXPECT_EQ (access->ampScale(), c.amp) << c.stored;
        EXPECT_FLOAT_EQ ((float) access->hueSlider().getValue(), c.hue) << c.stored;
        EXPECT_EQ (access->palette()[0].first, access->basePalette()[0].first.withRotatedHue (c.hue)) << c.stored;
        // The slider is compared after rounding to a tenth, whereas zoom() above must match
        // exactly.
        EXPECT_FLOAT_EQ ((float) access->zoomSlider().getValue(), std::round (c.zoom * 10.0f) / 10.0f) << c.stored;

        // The processor keeps what it was given until the user moves a control.
        const auto kept = proc.zoomFactor.load();
        // NaN never equals itself, so that case needs isnan on both sides.
        EXPECT_TRUE (kept == c.stored || (std::isnan (kept) && std::isnan (c.stored))) << c.stored;
    }
}

TEST_F (EditorShell, ImagesAreParsedAndTinted)
{
    openEditor();

    EXPECT_NE (access->logoDrawable(), nullptr);
    ASSERT_NE (access->sleekLookAndFeel()->refreshIcon, nullptr);
    EXPECT_NE (access->refreshButton().getNormalImage(), nullptr);
    EXPECT_EQ (access->refreshButton().getOverImage(), access->refreshButton().getNormalImage())
        << "under the mouse the button keeps its normal image";
    EXPECT_NE (access->refreshButton().getDownImage(), nullptr);

    // Reads the colour of the icon's first path. A null image, or one whose first child is not a
    // path, gives the transparent default colour, so a badly parsed icon fails the comparison
    // instead of crashing.
    const auto fillOf = [] (const juce::Drawable* d)
    {
        auto* composite = dynamic_cast<const juce::DrawableComposite*> (d);
        auto* path = composite != nullptr ? dynamic_cast<const juce::DrawablePath*> (composite->getChildComponent (0)) : nullptr;
        return path != nullptr ? path->getFill().colour : juce::Colour();
    };

    EXPECT_EQ (fillOf (access->refreshButton().getNormalImage()), juce::Colours::grey.withAlpha (0.9f));
    EXPECT_EQ (fillOf (access->refreshButton().getDownImage()), juce::Colours::lightgrey);
}

TEST_F (EditorShell, TheFirstCopyShapesTheMirrorOrWaitsForABusyRing)
{
    prepare (48000.0);
    feedConstant (1000, 0.5f);
    openEditor();

    // 48,000 samples a second for 120 seconds make 5,760,000. The mirror has the full length at
    // once, though just 1000 samples are valid.
    EXPECT_EQ (access->mirrorCapacity(), 5'760'000);
    EXPECT_EQ (access->validSamples(), 1000);
    EXPECT_EQ (access->mirrorChannels(), 2);
    EXPECT_EQ (access->mirrorWritePos(), 1000);
    EXPECT_EQ (access->mirror().getNumSamples(), 5'760'000);
    EXPECT_EQ (access->mirror().getSample (1, 999), 0.5f);

    // From here until openEditor returns, access still refers to the closed window and must not be
    // used.
    editor.reset();
    // The ring is busy exactly while the window is built, so the opening copy cannot run. No tick
    // follows before the checks, which is why the mirror still has no shape and everything reads
    // 0.
    procAccess.setRingBusy (true);
    openEditor();
    procAccess.setRingBusy (false);

    EXPECT_EQ (access->mirrorCapacity(), 0);
    EXPECT_EQ (access->validSamples(), 0);
    EXPECT_EQ (access->mirrorChannels(), 0);
    EXPECT_EQ (access->mirrorWritePos(), 0);
}

TEST_F (EditorShell, ClosingStoresTheSizeAndASecondWindowStartsAfresh)
{
    prepare (48000.0);
    openEditor();
    // The synchronous notification runs the slider's listeners before setValue returns, so the new
    // zoom has reached the processor before the window closes.
    access->zoomSlider().setValue (8.0, juce::sendNotificationSync);
    editor->setSize (1000, 500);
    // The access object refers to the editor, so it goes first, in the same order as in TearDown.
    access.reset();
    editor.reset();

    EXPECT_EQ (proc.editorWidth.load(), 1000);
    EXPECT_EQ (proc.editorHeight.load(), 500);

    // A new PropertiesFile loads from disk, so these checks need the closing window to have
    // written the file already, not just changed a value in memory.
    const juce::PropertiesFile saved (mirrowell::settingsFileLocation(), mirrowell::settingsFileOptions());
    EXPECT_EQ (saved.getIntValue ("editorWidth"), 1000);
    EXPECT_EQ (saved.getIntValue ("editorHeight"), 500);

    // Size and zoom carry over to the next window, but a freeze does not.
    proc.setFrozen (true);
    openEditor();

    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (access->zoom(), 8.0f);
    EXPECT_FALSE (proc.isFrozen());
    access.reset();
    editor.reset();

    // A window never resized stores the size it opened with.
    proc.editorWidth = 700;
    proc.editorHeight = 350;
    openEditor();
    access.reset();
    editor.reset();
    EXPECT_EQ (proc.editorWidth.load(), 700);
    EXPECT_EQ (proc.editorHeight.load(), 350);
}

TEST_F (EditorShell, AStateSavedWhileTheWindowIsOpenCarriesItsCurrentSize)
{
    prepare (48000.0);
    openEditor();
    editor->setSize (1000, 480);

    juce::MemoryBlock block;
    // The window is still open here, so the size cannot have come from the closing path.
    proc.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("editorWidth"), 1000);
    EXPECT_EQ (state->getIntAttribute ("editorHeight"), 480);

    // Restoring that state opens the next window at that size.
    access.reset();
    editor.reset();
    // The width is changed after closing, so finding 1000 again shows that it came from the
    // restored state.
    proc.editorWidth = 700;
    proc.setStateInformation (block.getData(), (int) block.getSize());
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 480);
}

// The waveform keeps 6 pixels free at the left, top and right and 36 at the bottom: 900 x 420
// leaves 888 x 378. The preferences panel takes two thirds of each dimension, centred: 600 x 280,
// starting at 150, 70.
TEST_F (EditorShell, GeometryHelpersFollowTheWindowSize)
{
    openEditor();

    struct Case { int w, h; juce::Rectangle<int> waveform, panel; };
    const Case cases[] = {
        { 900, 420, { 6, 6, 888, 378 }, { 150, 70, 600, 280 } },
        { 600, 300, { 6, 6, 588, 258 }, { 100, 50, 400, 200 } },
        { 2400, 1350, { 6, 6, 2388, 1308 }, { 400, 225, 1600, 900 } },
    };

    for (const auto& c : cases)
    {
        // setSize calls resized before it returns, so the areas and the remembered size can be
        // checked straight away.
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getWaveformArea(), c.waveform) << c.w;
        EXPECT_EQ (editor->getPreferencesPanelArea(), c.panel) << c.w;
        EXPECT_EQ (access->lastWidth(), c.w);
        EXPECT_EQ (access->lastHeight(), c.h);
    }
}
