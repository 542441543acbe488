/*
 * Drives the editor's mouse and keyboard overrides directly and checks what they do to the freeze,
 * selection, scroll position, zoom, export, cursor and overlay. A press stores its buttons,
 * position and time in the fixture, and the drags and release that follow are built from those
 * fields, so a gesture has to begin with its press. Tests fill the ring, set zoom or freeze, make
 * the gesture, then read the result through `access` and `proc`. Pixels turn into samples by the
 * visible span over the area's width: 48 a pixel at zoom 1 and 12 at zoom 4. Tables of cases share
 * one editor, so several loops begin by undoing the previous case.
 */
#include "EditorFixture.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    /** Points JUCE's temporary folder ($TMPDIR) at a fresh one while it lives, so
        that the exported files can be counted. */
    struct ScopedTemporaryFolder
    {
        // The order matters: the old value is copied before setenv can invalidate the pointer from
        // getenv, and the folder's name is chosen while the old temporary folder still applies, so
        // the new folder lies inside that one.
        ScopedTemporaryFolder()
        {
            if (const auto* old = std::getenv ("TMPDIR"))
                previous = juce::String (old);

            folder = juce::File::createTempFile ("mirrowell-drag-out");
            // createTempFile only picks an unused name; the folder itself has to be made here.
            folder.createDirectory();
            setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
        }

        // Restores the environment before deleting the folder. The deletion does not depend on
        // TMPDIR, because `folder` holds an absolute path.
        ~ScopedTemporaryFolder()
        {
            if (previous.has_value())
                setenv ("TMPDIR", previous->toRawUTF8(), 1);
            else
                unsetenv ("TMPDIR");

            folder.deleteRecursively();
        }

        // Lists direct children only, so a file in a subfolder would not be counted.
        juce::Array<juce::File> files() const { return folder.findChildFiles (juce::File::findFiles, false); }

        juce::File folder;
        // Empty when TMPDIR was not set at all, which differs from being set to an empty string.
        std::optional<juce::String> previous;
    };
}

//==============================================================================
/** A 48,000-sample ring (400 Hz × 120 s) and a 1012 × 420 window, whose waveform
    area is (6, 6, 1000, 378). The gestures arrive as JUCE's own mouse events,
    delivered to the editor's overrides. */
class MouseAndKeyboard : public EditorFixture
{
protected:
    // The size comes last because it needs the open editor. A width of 1012 leaves 1000 pixels for
    // the waveform, which keeps the pixel-to-sample sums in the tests round.
    void SetUp() override
    {
        prepare (400.0);
        openEditor();
        editor->setSize (1012, 420);
    }

    // Feeds exactly one ring length, so every sample is written once and the write position
    // returns to 0. A live view at zoom 4 then starts at 48,000 - 12,000 = 36,000.
    void fillRing() { feedAndTick (48'000, [] (int) { return 0.5f; }); }

    /** A point given relative to the waveform area's top-left corner. */
    juce::Point<int> inArea (int x, int y = 100) const
    {
        return editor->getWaveformArea().getPosition() + juce::Point<int> (x, y);
    }

    // Builds an event at p from the state of the latest press. The editor is both the event's
    // component and its originator, so p is in the editor's coordinates, not the waveform area's.
    juce::MouseEvent event (juce::Point<int> p, int clicks = 1) const
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), buttons,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), juce::Time::getCurrentTime(),
                 downPos.toFloat(), downTime, clicks, wasDragged };
    }

    // Starts a gesture and resets the drag flag, so a click after a drag does not inherit it.
    // `clicks` is 2 for the second press of a double click.
    void press (juce::Point<int> p, juce::ModifierKeys mods = left, int clicks = 1)
    {
        buttons = mods;
        downPos = p;
        downTime = juce::Time::getCurrentTime();
        clickCount = clicks;
        wasDragged = false;
        editor->mouseDown (event (p, clickCount));
    }

    // Marks the event as dragged however short the move is, so a three-pixel move that still
    // counts as a click has to be told apart by its distance.
    void dragTo (juce::Point<int> p)
    {
        wasDragged = true;
        editor->mouseDrag (event (p, clickCount));
    }

    // Leaves `buttons` as they were, as JUCE's mouse-up events still name the button being
    // released. Moves sent afterwards through event() carry them too, until the next press or
    // wheel call.
    void release (juce::Point<int> p) { editor->mouseUp (event (p, clickCount)); }

    /** A press, a drag through each point of the path and a release at its end. */
    void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys mods = left)
    {
        press (from, mods);
        auto last = from;

        for (auto p : path)
        {
            dragTo (p);
            last = p;
        }

        release (last);
    }

    // The empty path means no drag event at all: the release comes at the press position with the
    // drag flag still false.
    void click (juce::Point<int> p, juce::ModifierKeys mods = left) { gesture (p, {}, mods); }

    // Sends the complete first click, then a second press with a click count of 2.
    // mouseDoubleClick is not called, so the editor has to recognise the double click from the
    // count; the first click's own effect also happens.
    void doubleClick (juce::Point<int> p)
    {
        click (p);
        press (p, left, 2);
        release (p);
    }

    /** A left drag across the area's pixels x0 … x1; a live view freezes by itself. */
    void selectPixels (int x0, int x1) { gesture (inArea (x0), { inArea (x1) }); }

    // Replaces the stored buttons with the wheel's modifiers. The value-initialised details leave
    // the horizontal delta at 0 and the flags false.
    void wheel (juce::Point<int> p, float deltaY, juce::ModifierKeys mods = {})
    {
        buttons = mods;
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        editor->mouseWheelMove (event (p), details);
    }

    // Returns whether the editor used the key; false means it had nothing to close or clear.
    bool escape() { return editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }

    juce::Point<int> logo() { return access->logoBounds().getCentre(); }

    // Counts the controls' own visibility flags, so 5 means the whole overlay is up, 0 that it is
    // gone, and a number between them that it was switched only partly.
    int visibleOverlayControls()
    {
        const juce::Component* controls[] = { &access->gridToggle(), &access->hueSlider(), &access->hueLabel(),
                                               &access->bufferLabel(), &access->bufferCombo() };
        return (int) std::count_if (std::begin (controls), std::end (controls), [] (auto* c) { return c->isVisible(); });
    }

    // Modifiers of the latest press or wheel call, which event() puts into each event it builds.
    juce::ModifierKeys buttons;
    juce::Point<int> downPos;
    juce::Time downTime;
    int clickCount = 1;
    // Set by the first drag after a press and cleared by the next press, not by the release.
    bool wasDragged = false;
};

TEST_F (MouseAndKeyboard, AShortClickTogglesTheFreezeAndFourPixelsStartASelection)
{
    fillRing();

    struct Case { bool startFrozen; int moved; bool frozen, autoFrozen, selected; };
    const Case cases[] = {
        { false, 3, true,  false, false }, // a click freezes by hand
        { true,  3, false, false, false }, // and resumes
        { false, 4, true,  true,  true },  // a drag freezes a live view by itself
        { true,  4, true,  false, true },  // a manual freeze stays manual
    };

    for (const auto& c : cases)
    {
        // Clears the last case's selection before the freeze state is set, so that each row starts
        // from the state it names.
        access->clearSelection();
        access->applyFreeze (c.startFrozen);

        press (inArea (300));
        // A press alone decides nothing: the selection stays pending until the pointer has moved
        // four pixels or the button is released.
        EXPECT_TRUE (access->pendingSelection());
        dragTo (inArea (300 + c.moved));
        EXPECT_EQ (access->selecting(), c.selected) << c.startFrozen << ", " << c.moved;
        release (inArea (300 + c.moved));

        EXPECT_EQ (proc.isFrozen(), c.frozen) << c.startFrozen << ", " << c.moved;
        EXPECT_EQ (access->autoFrozen(), c.autoFrozen) << c.startFrozen << ", " << c.moved;
        EXPECT_EQ (access->selectionActive(), c.selected) << c.startFrozen << ", " << c.moved;
        EXPECT_FALSE (access->pendingSelection());
        EXPECT_FALSE (access->selecting());
    }
}

TEST_F (MouseAndKeyboard, TheDragRectangleAndItsMarkerFollowThePointer)
{
    // The pointer's travel from the anchor at 300 gives the rectangle. At 250 it is 250 with width
    // 50, at -20 the pointer is held to 0 and the width is 300, and at 1200 it is held to 1000,
    // giving 700. The right limit is the area's width itself, one past its last pixel.
    fillRing();
    press (inArea (300));

    struct Step { int x, dragX, dragW; };
    const Step steps[] = {
        { 304, 300, 4 }, { 350, 300, 50 }, { 250, 250, 50 },
        { -20, 0, 300 }, { 1200, 300, 700 }, // the pointer is held to the area
    };

    for (const auto& s : steps)
    {
        dragTo (inArea (s.x));
        EXPECT_TRUE (access->dragRectVisible());
        EXPECT_EQ (access->dragX(), s.dragX) << s.x;
        EXPECT_EQ (access->dragW(), s.dragW) << s.x;
        EXPECT_EQ (access->markerX(), juce::jlimit (0, 1000, s.x)) << s.x;
        // Each step changes the rectangle, which sets the marker's countdown back to 12.
        EXPECT_EQ (access->markerCountdown(), 12) << s.x;
    }

    // Right of the anchor an unchanged rectangle lets the marker fade on ...
    access->tick();
    dragTo (inArea (1200));
    EXPECT_EQ (access->markerCountdown(), 11);

    // ... left of it the unordered ends never match the rectangle, so every event re-arms it.
    dragTo (inArea (250));
    access->tick();
    dragTo (inArea (250));
    EXPECT_EQ (access->markerCountdown(), 12);
}

// Ends are inclusive: the right edge is rounded up to a sample boundary and one is subtracted.
// With 10,000 samples in view a pixel is 10 samples, so pixels 10 to 20 from view start 500 give
// 600 to 700 - 1 = 699. With 1500 in view, 21 × 1.5 = 31.5 rounds up to 32 and gives 31.
TEST_F (MouseAndKeyboard, AReleaseSelectsEverySampleTheRectangleTouches)
{
    fillRing();
    // A manual freeze holds the view still for the whole table, and clearing the selection between
    // cases does not lift it.
    access->applyFreeze (true);

    struct Case { int visible, viewStart, from, to; std::int64_t selStart, selEnd; bool wraps; };
    const Case cases[] = {
        { 10'000, 500,    10, 20, 600,    699, false },
        { 10'000, 500,    20, 10, 600,    699, false }, // dragged leftwards
        { 1500,   0,      11, 21, 16,     31,  false }, // 16.5 rounds down, 31.5 up
        { 10'000, 47'950, 0,  10, 47'950, 49,  true },  // past the ring's end
    };

    for (const auto& c : cases)
    {
        access->clearSelection();
        // Both values are written straight into the editor with no tick before the gesture, so the
        // selection is computed from exactly these numbers. The last case ends at 47,950 + 100 - 1
        // = 48,049, which wraps to 49.
        access->visibleSamples() = c.visible;
        access->viewStart() = c.viewStart;

        selectPixels (c.from, c.to);

        EXPECT_TRUE (access->selectionActive()) << c.from << " … " << c.to;
        EXPECT_EQ (access->selStart(), c.selStart) << c.from << " … " << c.to;
        EXPECT_EQ (access->selEnd(), c.selEnd) << c.from << " … " << c.to;
        EXPECT_EQ (access->selectionWraps(), c.wraps) << c.from << " … " << c.to;
        // The drawn span keeps the pixels that were dragged, even where the sample range was
        // rounded outward or wraps.
        EXPECT_EQ (access->selPixelX(), juce::jmin (c.from, c.to));
        EXPECT_EQ (access->selPixelW(), std::abs (c.to - c.from));
        EXPECT_FALSE (access->dragRectVisible());
        EXPECT_TRUE (proc.isFrozen());
        EXPECT_FALSE (access->autoFrozen());
    }
}

TEST_F (MouseAndKeyboard, TheGridSnapsToTheNearestSixteenth)
{
    // A sixteenth of 900 px is 56.25 px.
    struct Range { int from, to, snapped; };
    const Range ranges[] = { { 0, 28, 0 }, { 29, 84, 56 }, { 85, 140, 112 }, { 872, 900, 900 } };

    for (const auto& r : ranges)
        for (int x = r.from; x <= r.to; ++x)
            EXPECT_EQ (MirrowellEditorTestAccess::snapToGrid (x, 900, 16), r.snapped) << x;

    // A width or a division count of 0 leaves no grid to snap to, so the position comes back
    // unchanged.
    EXPECT_EQ (MirrowellEditorTestAccess::snapToGrid (37, 0, 16), 37);
    EXPECT_EQ (MirrowellEditorTestAccess::snapToGrid (37, 900, 0), 37);

    // The margins take 12 pixels, so this window gives the 900-pixel area used in the sums above.
    editor->setSize (912, 420);
    fillRing();
    access->gridToggle().setToggleState (true, juce::sendNotification);

    press (inArea (0));
    dragTo (inArea (100));
    EXPECT_EQ (access->dragX(), 0);
    EXPECT_EQ (access->dragW(), 112) << "100 snaps to 112.5, truncated";
    EXPECT_EQ (access->markerX(), 112);

    // The release arrives at the raw position 100, yet the selection ends at the snapped 112, as
    // the drawn rectangle did.
    release (inArea (100));
    EXPECT_EQ (access->selPixelX(), 0);
    EXPECT_EQ (access->selPixelW(), 112);
}

TEST_F (MouseAndKeyboard, AMiddleDragPansOnlyAFrozenView)
{
    fillRing();
    access->zoomSlider().setValue (4.0, juce::sendNotificationSync); // 12,000 samples: 12 a pixel
    access->tick();

    // A live view has to ignore the middle drag altogether: it neither pans nor freezes, unlike a
    // left drag.
    const auto liveScroll = access->scrollPos();
    press (inArea (500), middle);
    EXPECT_FALSE (access->panning());
    dragTo (inArea (510));
    release (inArea (510));
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_EQ (access->scrollPos(), liveScroll);

    access->applyFreeze (true);
    selectPixels (100, 200);
    ASSERT_TRUE (access->selectionActive());
    // Taken after the selection is made and before the press, as the base for every expected
    // position. Each move is 12 samples a pixel from the press at 500, so 510 gives -120 and 400
    // gives +1200. From 36,000 none of these reaches the ring's end, so the expected values need
    // no wrapping.
    const auto start = access->scrollPos();

    press (inArea (500), middle);
    EXPECT_TRUE (access->panning());
    EXPECT_FALSE (access->selectionActive()) << "the selection is dropped";
    EXPECT_EQ (access->selStart(), -1);

    // Dragging right shows older audio; vertical movement is ignored.
    struct Step { int x, y, moved; };
    const Step steps[] = { { 510, 100, -120 }, { 515, 100, -180 }, { 505, 100, -60 }, { 505, 300, -60 }, { 400, 100, 1200 } };

    for (const auto& s : steps)
    {
        dragTo (inArea (s.x, s.y));
        EXPECT_EQ (access->scrollPos(), start + s.moved) << s.x << ", " << s.y;
        EXPECT_EQ (access->viewStart(), start + s.moved) << s.x << ", " << s.y;
    }

    release (inArea (400));
    EXPECT_FALSE (access->panning());
    EXPECT_TRUE (proc.isFrozen());

    // Steps that round to no sample are dropped, not saved up.
    access->visibleSamples() = 400;
    const auto before = access->scrollPos();
    gesture (inArea (500), { inArea (501), inArea (502), inArea (503) }, middle);
    EXPECT_EQ (access->scrollPos(), before);
    gesture (inArea (500), { inArea (502) }, middle);
    EXPECT_EQ (access->scrollPos(), before - 1);

    // With the whole ring in view there is nothing to pan to.
    access->zoomSlider().setValue (1.0, juce::sendNotificationSync);
    const auto whole = access->scrollPos();
    gesture (inArea (500), { inArea (600) }, middle);
    EXPECT_EQ (access->scrollPos(), whole);

    // On the selection the middle button arms the export instead, and a release keeps it armed.
    selectPixels (100, 200);
    click (inArea (150), middle);
    EXPECT_TRUE (access->dragOutArmed());
    EXPECT_FALSE (access->panning());
    EXPECT_TRUE (access->selectionActive());
}

// The hit area includes both ends: a selection from 100 to 200 is hit at 100 and at 200 but not at
// 99 or 201, and vertically from 0 to 378, the area's full height.
TEST_F (MouseAndKeyboard, ARightPressRemovesOnlyTheSelectionItHits)
{
    fillRing();

    struct Case { int x, y; bool removes; };
    const Case cases[] = {
        { 150, 100, true }, { 100, 100, true }, { 200, 100, true }, { 150, 0, true }, { 150, 378, true },
        { 99, 100, false }, { 201, 100, false }, { 150, -1, false }, { 150, 379, false },
    };

    for (const auto& c : cases)
    {
        access->clearSelection();
        selectPixels (100, 200);
        const auto selStart = access->selStart();

        click (inArea (c.x, c.y), right);

        EXPECT_EQ (access->selectionActive(), ! c.removes) << c.x << ", " << c.y;
        // A start of -1 means that there is no selection, so removing one has to reset the range
        // as well as the active flag.
        EXPECT_EQ (access->selStart(), c.removes ? -1 : selStart) << c.x << ", " << c.y;
        EXPECT_TRUE (access->autoFrozen()) << "a right press never changes the freeze";
        EXPECT_TRUE (proc.isFrozen());
        EXPECT_FALSE (access->pendingSelection());
    }

    // A span that collapsed to width 0 is still hit at its x.
    access->clearSelection();
    selectPixels (100, 200);
    // With width 0 both inclusive ends fall on 100, so 101 misses and 100 hits.
    access->selPixelW() = 0;
    click (inArea (101), right);
    EXPECT_TRUE (access->selectionActive());
    click (inArea (100), right);
    EXPECT_FALSE (access->selectionActive());

    // Without a selection nothing happens, on a live view too.
    access->clearSelection();
    click (inArea (150), right);
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_FALSE (access->pendingSelection());
}

// The double click has to set the live state, not toggle it. At 500 its first click already
// resumes the frozen view, and a second toggle would freeze it again.
TEST_F (MouseAndKeyboard, ADoubleClickEndsLiveAtZoomOne)
{
    fillRing();

    // In the waveform, on the selection, and on the margin outside both.
    const juce::Point<int> places[] = { inArea (500), inArea (150), { 2, 2 } };

    for (const auto p : places)
    {
        access->zoomSlider().setValue (4.0, juce::sendNotificationSync);
        access->applyFreeze (true);
        selectPixels (100, 200);
        ASSERT_TRUE (access->selectionActive());

        doubleClick (p);

        EXPECT_FALSE (proc.isFrozen()) << p.toString();
        EXPECT_FALSE (access->autoFrozen()) << p.toString();
        EXPECT_EQ (access->zoom(), 1.0f) << p.toString();
        EXPECT_EQ (access->zoomSlider().getValue(), 1.0) << p.toString();
        EXPECT_EQ (proc.zoomFactor.load(), 1.0f) << p.toString();
        EXPECT_FALSE (access->selectionActive()) << p.toString();
        EXPECT_FALSE (access->dragOutArmed()) << p.toString();
        EXPECT_FALSE (access->pendingSelection()) << p.toString();

        // The tick recomputes the view from the current zoom, which shows that the reset to 1
        // holds and that the whole ring is visible again.
        access->tick();
        EXPECT_EQ (access->visibleSamples(), 48'000) << p.toString();
    }
}

// A press on the selection arms the export, the first drag spends it, and the later drags of the
// same press write nothing more.
TEST_F (MouseAndKeyboard, TheExportRunsAtMostOncePerPress)
{
    // Has to exist before the first export, so that the files land in an empty folder and the
    // counts below start from 0.
    const ScopedTemporaryFolder temp;
    fillRing();
    selectPixels (100, 200);

    press (inArea (150));
    ASSERT_TRUE (access->dragOutArmed());

    // Headless there is no window to drag from, so only the file is left to see.
    for (int x = 160; x <= 200; x += 10)
        dragTo (inArea (x));

    release (inArea (200));

    auto written = temp.files();
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (written[0].getFileName(), "MirrowellExport.wav");
    EXPECT_EQ (access->lastExportFile(), written[0]);
    EXPECT_GT (written[0].getSize(), 44);
    EXPECT_FALSE (access->dragOutArmed());
    EXPECT_TRUE (access->selectionActive());

    // The next press on the selection exports again.
    press (inArea (150));
    ASSERT_TRUE (access->dragOutArmed());
    dragTo (inArea (160));
    release (inArea (160));

    // The first file is still there, so the second export has to take a new name and not overwrite
    // it.
    EXPECT_EQ (temp.files().size(), 2);
    EXPECT_EQ (access->lastExportFile().getFileName(), "MirrowellExport2.wav");
}

TEST_F (MouseAndKeyboard, TheWheelZoomsAboveTheBottomStrip)
{
    fillRing();

    struct Case { int y; float deltaY, zoom; int visible; };
    const Case cases[] = {
        { 200, 0.2f, 3.5f, 13'714 },  // 12.5 × 0.2 more
        { 389, 0.2f, 3.5f, 13'714 },  // the last row above the strip
        { 390, 0.2f, 1.0f, 48'000 },  // over the strip
        { 200, 10.0f, 64.0f, 750 },
        { 200, -1.0f, 1.0f, 48'000 },
    };

    for (const auto& c : cases)
    {
        // The zoom is added to the current value, so each case has to start again from 1.
        access->zoomSlider().setValue (1.0, juce::sendNotificationSync);
        access->tick();

        // These are window coordinates. The waveform area ends at row 384, so rows 384 to 389 lie
        // below it and still zoom.
        wheel ({ 500, c.y }, c.deltaY);

        EXPECT_FLOAT_EQ (access->zoom(), c.zoom) << c.y << ", " << c.deltaY;
        EXPECT_FLOAT_EQ ((float) access->zoomSlider().getValue(), c.zoom) << c.y << ", " << c.deltaY;
        EXPECT_FLOAT_EQ (proc.zoomFactor.load(), c.zoom) << c.y << ", " << c.deltaY;
        EXPECT_EQ (access->visibleSamples(), c.visible) << c.y << ", " << c.deltaY;
        // A full ring's write position is back at 0: a live view ends there.
        EXPECT_EQ (access->viewStart(), (48'000 - c.visible) % 48'000) << c.y << ", " << c.deltaY;
    }

    // Audio since the last tick puts the freeze's scroll position ahead of the
    // drawn view; the zoom keeps the drawn left edge.
    feedConstant (300, 0.5f);
    access->applyFreeze (true);
    selectPixels (100, 200);
    const auto frozenStart = access->viewStart();
    ASSERT_NE (frozenStart, access->scrollPos());

    wheel ({ 500, 200 }, 0.2f);
    EXPECT_EQ (access->visibleSamples(), 13'714);
    EXPECT_EQ (access->viewStart(), frozenStart) << "a frozen view keeps its left edge";
    EXPECT_FALSE (access->selectionActive());
    EXPECT_EQ (access->selStart(), -1);

    click (logo());
    ASSERT_TRUE (access->prefsOpen());
    const auto scroll = access->scrollPos();

    wheel ({ 500, 200 }, 1.0f);
    wheel ({ 500, 200 }, 1.0f, shift);
    EXPECT_FLOAT_EQ (access->zoom(), 3.5f) << "the overlay takes no wheel";
    EXPECT_EQ (access->scrollPos(), scroll);
}

// One unit of delta moves a tenth of the 12,000 visible samples, so 1.0 gives -1200 and -0.5 gives
// +600.
TEST_F (MouseAndKeyboard, ShiftWheelScrollsAFrozenViewByATenthOfItsSpan)
{
    fillRing();
    access->zoomSlider().setValue (4.0, juce::sendNotificationSync); // 12,000 samples
    access->tick();
    access->applyFreeze (true);

    struct Case { float deltaY; int moved; };
    const Case cases[] = {
        { 1.0f, -1200 },  // wheel up shows older audio
        { -0.5f, 600 },
        { 0.0001f, 0 },   // 0.12 samples, truncated
    };

    for (const auto& c : cases)
    {
        // A fresh selection for each case, because a shift-scroll drops it. That holds for the
        // 0-sample step too, although the view stays where it is.
        selectPixels (100, 200);
        const auto before = access->scrollPos();

        wheel (inArea (500), c.deltaY, shift);

        EXPECT_EQ (access->scrollPos(), before + c.moved) << c.deltaY;
        EXPECT_EQ (access->viewStart(), before + c.moved) << c.deltaY;
        EXPECT_FALSE (access->selectionActive()) << c.deltaY;
        EXPECT_FLOAT_EQ (access->zoom(), 4.0f) << "shift scrolls, it does not zoom";
    }

    // At zoom 1 with a full ring the whole ring is in view: nothing moves or is dropped.
    access->zoomSlider().setValue (1.0, juce::sendNotificationSync);
    selectPixels (100, 200);
    const auto scroll = access->scrollPos();

    wheel (inArea (500), 1.0f, shift);
    EXPECT_EQ (access->scrollPos(), scroll);
    EXPECT_TRUE (access->selectionActive());
}

// The cursor has to agree with the hit tests of a press: a hand where the press would arm an
// export, a crosshair where it would begin a selection, and the normal cursor elsewhere.
TEST_F (MouseAndKeyboard, TheCursorShowsWhatAPressWouldDo)
{
    fillRing();
    selectPixels (100, 200);

    using Cursor = juce::MouseCursor;
    struct Case { juce::Point<int> at; Cursor::StandardCursorType cursor; };
    const Case cases[] = {
        { inArea (150), Cursor::DraggingHandCursor },
        { inArea (100, 0), Cursor::DraggingHandCursor },
        { inArea (200, 378), Cursor::DraggingHandCursor }, // the selection's bounds include both ends
        { inArea (201), Cursor::CrosshairCursor },
        { inArea (999, 377), Cursor::CrosshairCursor },
        { inArea (500, 378), Cursor::NormalCursor },       // the area's own bounds do not
        { inArea (1000, 100), Cursor::NormalCursor },
        { { 2, 2 }, Cursor::NormalCursor },
        { logo(), Cursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        editor->mouseMove (event (c.at));
        EXPECT_TRUE (editor->getMouseCursor() == c.cursor) << c.at.toString();

        // Leaving resets the cursor, and entering at the same point has to bring it back without
        // waiting for a move.
        editor->mouseExit (event (c.at));
        EXPECT_TRUE (editor->getMouseCursor() == Cursor::NormalCursor) << c.at.toString();

        editor->mouseEnter (event (c.at));
        EXPECT_TRUE (editor->getMouseCursor() == c.cursor) << c.at.toString();
    }

    editor->mouseMove (event (inArea (150)));
    // The pointer is still over the selection here, so the hand would remain if the release did
    // not reset it.
    editor->mouseUp (event (inArea (150)));
    EXPECT_TRUE (editor->getMouseCursor() == Cursor::NormalCursor) << "a release resets the cursor";
}

// The panel's right and bottom edges are one past its last pixel, so a press exactly there is
// outside and closes the overlay, while its top-left corner is inside. The logo lies outside the
// panel too, so pressing it again closes the overlay.
TEST_F (MouseAndKeyboard, TheLogoOpensTheOverlayAndAPressOutsideItsPanelClosesIt)
{
    fillRing();
    const auto panel = editor->getPreferencesPanelArea();

    struct Case { juce::Point<int> at; bool staysOpen; };
    const Case cases[] = {
        { panel.getCentre(), true },
        { panel.getPosition(), true },
        { { panel.getRight(), panel.getCentreY() }, false },
        { { panel.getCentreX(), panel.getBottom() }, false },
        { inArea (20, 20), false },
        { logo(), false },
    };

    for (const auto& c : cases)
    {
        click (logo());
        ASSERT_TRUE (access->prefsOpen());
        EXPECT_EQ (visibleOverlayControls(), 5);

        // A drag that would select, were the overlay closed.
        gesture (c.at, { c.at + juce::Point<int> (50, 0) });

        EXPECT_EQ (access->prefsOpen(), c.staysOpen) << c.at.toString();
        EXPECT_EQ (visibleOverlayControls(), c.staysOpen ? 5 : 0) << c.at.toString();
        // The press that closes the overlay is used up by it: the 50-pixel drag that follows must
        // not freeze the view or select anything.
        EXPECT_FALSE (proc.isFrozen()) << c.at.toString();
        EXPECT_FALSE (access->selectionActive()) << c.at.toString();
        EXPECT_FALSE (access->pendingSelection()) << c.at.toString();
        EXPECT_TRUE (access->freezeButton().isVisible());

        // An overlay left open would make the next case's logo click close it instead of opening
        // it.
        if (c.staysOpen)
            escape();
    }
}

// Zoom 4 and an automatic freeze are set first because a double click that got through would
// visibly undo both; at zoom 1 a reset could not be noticed.
TEST_F (MouseAndKeyboard, TheOpenOverlaysPanelTakesNoGestureNotEvenADoubleClick)
{
    fillRing();
    access->zoomSlider().setValue (4.0, juce::sendNotificationSync);
    selectPixels (100, 300);
    ASSERT_TRUE (access->selectionActive());
    const auto width = access->selPixelW();

    click (logo());
    ASSERT_TRUE (access->prefsOpen());
    const auto inside = editor->getPreferencesPanelArea().getCentre();

    doubleClick (inside);
    gesture (inside, { inside + juce::Point<int> (80, 0) });

    EXPECT_TRUE (access->prefsOpen());
    EXPECT_EQ (access->zoom(), 4.0f);
    EXPECT_TRUE (proc.isFrozen());
    EXPECT_TRUE (access->selectionActive());
    EXPECT_EQ (access->selPixelW(), width) << "the drawn span does not follow a drag on the panel";
}

// The 20,000 captured samples exceed the 12,000 in view, so start and end cannot both be visible.
// The first drawn span then has width 0, and the drawing and the hit test have to use the second
// one.
TEST_F (MouseAndKeyboard, ACaptureLongerThanTheViewIsShownAndPressedOnItsSecondSpan)
{
    fillRing();
    access->zoomSlider().setValue (4.0, juce::sendNotificationSync);
    access->tick();

    playHead.playing = true;
    // Audio fed while the play head runs is captured; the block after it stops completes the
    // capture, which then becomes the selection.
    feedAndTick (20'000, [] (int) { return 0.5f; });
    playHead.playing = false;
    feedAndTick (512, [] (int) { return 0.0f; });

    ASSERT_TRUE (access->selectionActive());
    ASSERT_EQ (access->selPixelW(), 0);
    ASSERT_GT (access->selPixelW2(), 0);

    access->resizePending() = false; // a pending resize hides the selection
    const auto inside = juce::Point<int> (4 + access->selPixelX2() + access->selPixelW2() / 2, 30);
    const auto selected = editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (inside.x, inside.y);
    // Only the active flag changes between the two snapshots, so a difference in this pixel comes
    // from the selection. The flag is set again afterwards because the press below has to find the
    // selection.
    access->selectionActive() = false;
    const auto plain = editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (inside.x, inside.y);
    access->selectionActive() = true;
    EXPECT_GT (selected.getBrightness(), plain.getBrightness() + 0.05f) << "the selection's fill shows";

    press (inArea (access->selPixelX2() + access->selPixelW2() / 2));
    EXPECT_TRUE (access->dragOutArmed());
    release (inArea (access->selPixelX2() + access->selPixelW2() / 2));
}

TEST_F (MouseAndKeyboard, APressOnTheTipOnlyHidesIt)
{
    fillRing();
    access->toast().showToast();
    const auto tip = access->toast().getBounds().getCentre();
    // The tip has to lie over the waveform; elsewhere a press would not freeze or select in any
    // case, and the checks below would pass for the wrong reason.
    ASSERT_TRUE (editor->getWaveformArea().contains (tip));

    // The whole gesture is swallowed, not just the press: its 50-pixel drag would otherwise freeze
    // the live view and select.
    gesture (tip, { tip + juce::Point<int> (50, 0) });

    EXPECT_FALSE (access->toast().isVisible());
    EXPECT_EQ (access->toast().countdown, 0);
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_FALSE (access->selectionActive());

    // Hidden, it takes no press: the same click now freezes the view.
    click (tip);
    EXPECT_TRUE (proc.isFrozen());
}

// One press of Escape undoes one layer, the overlay before the selection, and the return value
// tells whether there was anything to undo.
TEST_F (MouseAndKeyboard, EscapeClosesTheOverlayThenDropsTheSelection)
{
    fillRing();
    selectPixels (100, 200);
    click (logo());
    ASSERT_TRUE (access->prefsOpen());

    EXPECT_TRUE (escape());
    EXPECT_FALSE (access->prefsOpen());
    EXPECT_EQ (visibleOverlayControls(), 0);
    EXPECT_TRUE (access->selectionActive()) << "the first Escape only closes the overlay";

    EXPECT_TRUE (escape());
    EXPECT_FALSE (access->selectionActive());
    EXPECT_FALSE (access->autoFrozen());
    EXPECT_FALSE (proc.isFrozen()) << "an automatic freeze ends with its selection";

    EXPECT_FALSE (escape()) << "nothing left to clear";

    access->applyFreeze (true);
    selectPixels (100, 200);
    EXPECT_TRUE (escape());
    EXPECT_FALSE (access->selectionActive());
    EXPECT_TRUE (proc.isFrozen()) << "a manual freeze outlives its selection";
    EXPECT_FALSE (escape());

    // Other keys are left to JUCE, whatever there is to clear.
    selectPixels (300, 400);
    const juce::KeyPress others[] = { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey),
                                      juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::deleteKey) };

    for (const auto& key : others)
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();

    EXPECT_TRUE (access->selectionActive());
}
