/*
 * Pins the editor's layout to literal rectangles: a test opens the editor through the fixture,
 * resizes it, takes a snapshot of the bounds and compares it field by field. MainBounds covers
 * what is laid out with the overlay open or closed, OverlayBounds the preferences controls. The
 * first test fixes absolute positions, the last how they shift with the width, and the middle one
 * the values a resize records. openEditor must run before editor or access is used.
 */
#include "EditorFixture.h"

namespace juce
{
    // Readable rectangles in the failure messages.
    inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
}

namespace
{
    using Rect = juce::Rectangle<int>;

    // Filled by position, both in mainBoundsOf and in the test table, so the field order is part
    // of the contract: swapping two fields would compile and compare the wrong controls.
    struct MainBounds
    {
        Rect amp, freeze, playbackCapture, refresh, mid, side, stereo, zoom, logo, toast, waveform, panel;
    };

    struct OverlayBounds
    {
        Rect grid, bufferLabel, bufferCombo, hueLabel, hue;
    };

    MainBounds mainBoundsOf (MirrowellAudioProcessorEditor& editor, MirrowellEditorTestAccess& a)
    {
        return { a.ampSlider().getBounds(), a.freezeButton().getBounds(), a.playbackCaptureButton().getBounds(),
                 a.refreshButton().getBounds(), a.midButton().getBounds(), a.sideButton().getBounds(),
                 a.stereoButton().getBounds(), a.zoomSlider().getBounds(), a.logoBounds(), a.toast().getBounds(),
                 editor.getWaveformArea(), editor.getPreferencesPanelArea() };
    }

    OverlayBounds overlayBoundsOf (MirrowellEditorTestAccess& a)
    {
        return { a.gridToggle().getBounds(), a.bufferLabel().getBounds(), a.bufferCombo().getBounds(),
                 a.hueLabel().getBounds(), a.hueSlider().getBounds() };
    }

    // Compares field by field with EXPECT, so one run reports each control that moved, by name,
    // and not just the first.
    void expectBounds (const MainBounds& got, const MainBounds& expected, const juce::String& where)
    {
        EXPECT_EQ (got.amp, expected.amp) << "ampSlider at " << where;
        EXPECT_EQ (got.freeze, expected.freeze) << "freezeButton at " << where;
        EXPECT_EQ (got.playbackCapture, expected.playbackCapture) << "playbackCaptureButton at " << where;
        EXPECT_EQ (got.refresh, expected.refresh) << "refreshButton at " << where;
        EXPECT_EQ (got.mid, expected.mid) << "midButton at " << where;
        EXPECT_EQ (got.side, expected.side) << "sideButton at " << where;
        EXPECT_EQ (got.stereo, expected.stereo) << "stereoButton at " << where;
        EXPECT_EQ (got.zoom, expected.zoom) << "zoomSlider at " << where;
        EXPECT_EQ (got.logo, expected.logo) << "logoBounds at " << where;
        EXPECT_EQ (got.toast, expected.toast) << "toast at " << where;
        EXPECT_EQ (got.waveform, expected.waveform) << "waveform area at " << where;
        EXPECT_EQ (got.panel, expected.panel) << "preferences panel at " << where;
    }

    void expectBounds (const OverlayBounds& got, const OverlayBounds& expected, const juce::String& where)
    {
        EXPECT_EQ (got.grid, expected.grid) << "gridToggle " << where;
        EXPECT_EQ (got.bufferLabel, expected.bufferLabel) << "bufferLabel " << where;
        EXPECT_EQ (got.bufferCombo, expected.bufferCombo) << "bufferCombo " << where;
        EXPECT_EQ (got.hueLabel, expected.hueLabel) << "hueLabel " << where;
        EXPECT_EQ (got.hue, expected.hue) << "hueSlider " << where;
    }
}

using Layout = EditorFixture;

TEST_F (Layout, EveryControlLandsOnItsBoundsAtTheDefaultSizeAndAtBothLimits)
{
    struct Case { int width, height; MainBounds main; OverlayBounds overlay; };
    // How the numbers hang together, for 900 by 420: the waveform is 900 - 12 by 420 - 42, the amp
    // slider sits at x = 900 - 28 and y = (420 - 140) / 2, and the panel takes two thirds of each
    // side, centred. The toast is 650 wide where that fits; at 600 it narrows to 600 - 20 = 580.
    // The hue slider takes the panel's width less 320: 280, 80 and 1280.
    const Case cases[] = {
        { 900, 420,
          { { 872, 140, 20, 140 }, { 6, 384, 80, 30 }, { 87, 385, 28, 28 }, { 119, 388, 24, 22 },
            { 146, 384, 30, 30 }, { 176, 384, 30, 30 }, { 206, 384, 40, 30 }, { 725, 386, 140, 26 },
            { 270, 386, 446, 26 }, { 125, 285, 650, 95 }, { 6, 6, 888, 378 }, { 150, 70, 600, 280 } },
          { { 170, 150, 540, 24 }, { 170, 182, 110, 24 }, { 280, 182, 140, 24 }, { 170, 214, 80, 24 },
            { 250, 214, 280, 24 } } },
        { 600, 300,
          { { 572, 80, 20, 140 }, { 6, 264, 80, 30 }, { 87, 265, 28, 28 }, { 119, 268, 24, 22 },
            { 146, 264, 30, 30 }, { 176, 264, 30, 30 }, { 206, 264, 40, 30 }, { 425, 266, 140, 26 },
            { 270, 266, 146, 26 }, { 10, 165, 580, 95 }, { 6, 6, 588, 258 }, { 100, 50, 400, 200 } },
          { { 120, 130, 340, 24 }, { 120, 162, 110, 24 }, { 230, 162, 140, 24 }, { 120, 194, 80, 24 },
            { 200, 194, 80, 24 } } },
        { 2400, 1350,
          { { 2372, 605, 20, 140 }, { 6, 1314, 80, 30 }, { 87, 1315, 28, 28 }, { 119, 1318, 24, 22 },
            { 146, 1314, 30, 30 }, { 176, 1314, 30, 30 }, { 206, 1314, 40, 30 }, { 2225, 1316, 140, 26 },
            { 270, 1316, 1946, 26 }, { 875, 1215, 650, 95 }, { 6, 6, 2388, 1308 }, { 400, 225, 1600, 900 } },
          { { 420, 305, 1540, 24 }, { 420, 337, 110, 24 }, { 530, 337, 140, 24 }, { 420, 369, 80, 24 },
            { 500, 369, 1280, 24 } } },
    };

    openEditor();

    // The overlay's controls are laid out only while it is open: until then they
    // keep whatever the last open overlay gave them (nothing, at first).
    OverlayBounds lastOpened;

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);

        editor->setSize (c.width, c.height);
        expectBounds (mainBoundsOf (*editor, *access), c.main, where);
        expectBounds (overlayBoundsOf (*access), lastOpened, "with the overlay closed at " + where);

        access->prefsOpen() = true;
        // Setting the flag moves nothing, and the size is unchanged, so setSize would not lay
        // anything out either; resized is called directly.
        editor->resized();
        expectBounds (overlayBoundsOf (*access), c.overlay, "with the overlay open at " + where);
        expectBounds (mainBoundsOf (*editor, *access), c.main, "with the overlay open at " + where);

        access->prefsOpen() = false;
        // The flag is cleared without a new layout, so the next case, after its setSize, must
        // still find these rectangles.
        lastOpened = c.overlay;
    }
}

TEST_F (Layout, AResizeWithoutASelectionStillRecordsItself)
{
    openEditor();
    // Reset first, so that the values read after setSize cannot be left over from opening the
    // editor.
    access->resizePending() = false;
    access->resizeTime() = 0;
    ASSERT_FALSE (access->selectionActive());

    // A stale second span: only the recomputation of the spans clears it.
    access->selPixelX2() = 40;
    access->selPixelW2() = 30;

    const auto before = juce::Time::getMillisecondCounter();
    // The size has to differ from the current one, since setSize does nothing on unchanged bounds.
    // The two clock readings around it bracket the recorded time, as long as the millisecond
    // counter does not wrap in between.
    editor->setSize (1234, 567);
    const auto after = juce::Time::getMillisecondCounter();

    EXPECT_TRUE (access->resizePending());
    EXPECT_GE (access->resizeTime(), before);
    EXPECT_LE (access->resizeTime(), after);
    EXPECT_EQ (access->lastWidth(), 1234);
    EXPECT_EQ (access->lastHeight(), 567);
    EXPECT_EQ (access->selPixelX2(), 0);
    EXPECT_EQ (access->selPixelW2(), 0);
}

TEST_F (Layout, WideningMovesOnlyTheRightHandControls)
{
    openEditor();
    editor->setSize (900, 420);
    const auto base = mainBoundsOf (*editor, *access);

    // Both widths give an even dw, 400 and 1500, so dw / 2 is exact: the toast goes from x = 125
    // to 325 and 875.
    for (const int width : { 1300, 2400 })
    {
        editor->setSize (width, 420);
        const auto got = mainBoundsOf (*editor, *access);
        const auto dw = width - 900;
        const auto where = juce::String (width);

        EXPECT_EQ (got.freeze, base.freeze) << where;
        EXPECT_EQ (got.playbackCapture, base.playbackCapture) << where;
        EXPECT_EQ (got.refresh, base.refresh) << where;
        EXPECT_EQ (got.mid, base.mid) << where;
        EXPECT_EQ (got.side, base.side) << where;
        EXPECT_EQ (got.stereo, base.stereo) << where;

        EXPECT_EQ (got.amp, base.amp.translated (dw, 0)) << where;
        EXPECT_EQ (got.zoom, base.zoom.translated (dw, 0)) << where;
        // Only the right edge moves: at 1300 the logo still starts at 270 and its right edge goes
        // from 716 to 1116.
        EXPECT_EQ (got.logo, base.logo.withRight (base.logo.getRight() + dw)) << where;
        EXPECT_EQ (got.toast, base.toast.translated (dw / 2, 0)) << "the toast stays centred at " << where;
    }
}
