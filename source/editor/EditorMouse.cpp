/*
 * Turns mouse and key input into selecting, dragging out, panning, zooming and freezing. mouseDown
 * decides what a press may become and records it in flags such as pendingSelection, dragOutArmed
 * and panning; mouseDrag carries the gesture out, and mouseUp completes it or treats it as a
 * click. A new selection is a pixel rectangle (dragX, dragW) while it is drawn and becomes ring
 * positions (selStart, selEnd) on release. While the preferences overlay is open, these gestures
 * are blocked.
 */
#include "PluginEditor.h"

namespace view = mirrowell::view;

namespace
{
    // The left and top edges count as inside, the right and bottom edges do not, so adjoining
    // areas never share a pixel.
    bool isInside (juce::Rectangle<int> area, juce::Point<int> p)
    {
        return p.x >= area.getX() && p.x < area.getRight() && p.y >= area.getY() && p.y < area.getBottom();
    }
}

int MirrowellAudioProcessorEditor::snapToGrid (int x, int width, int divisions)
{
    if (width <= 0 || divisions <= 0)
        return x;

    // With a width of 800 and 16 divisions, x = 130 is 2.6 divisions, rounds to 3 and returns 150.
    return (int) (std::round ((double) x / width * divisions) / divisions * width);
}

bool MirrowellAudioProcessorEditor::isOnSelection (juce::Point<int> p) const
{
    const auto area = getWaveformArea();

    if (! selectionActive || p.y < area.getY() || p.y > area.getBottom())
        return false;

    // Both spans can be pressed: a capture longer than the view shows only its
    // second one, and it must still be draggable.
    const auto onSpan = [&] (int x, int w) { return w > 0 && p.x >= area.getX() + x && p.x <= area.getX() + x + w; };
    return onSpan (selPixelX, selPixelW) || onSpan (selPixelX2, selPixelW2);
}

// Needed whenever the view moves, since spans and drag rectangles kept in pixels would then lie
// over different audio.
void MirrowellAudioProcessorEditor::dropSelectionAndDrag()
{
    resetSelection();
    selecting = selectionActive = dragRectVisible = dragOutArmed = false;
    selPixelX2 = selPixelW2 = 0;
}

void MirrowellAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (isOnSelection (p))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (isInside (getWaveformArea(), p))
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MirrowellAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }

void MirrowellAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MirrowellAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto area = getWaveformArea();

    if (prefsOpen)
    {
        if (! isInside (getPreferencesPanelArea(), p))
            closePreferences();

        // Ends the press in either case, so that the one that closes the overlay cannot also start
        // a selection.
        return;
    }

    if (toast.isVisible() && isInside (toast.getBounds(), p))
    {
        toast.hideToast();
        repaint();
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        // The span's x range, but without its minimum width: a span of width 0
        // still matches at its x.
        if (selectionActive && p.x >= area.getX() + selPixelX && p.x <= area.getX() + selPixelX + selPixelW
            && p.y >= area.getY() && p.y <= area.getBottom())
        {
            selecting = selectionActive = false;
            selPixelX = selPixelW = 0;
            dragRectVisible = dragOutArmed = false;
            selStart = selEnd = -1;
            repaint();
        }

        return;
    }

    selecting = pendingSelection = dragRectVisible = dragOutArmed = false;

    // Tested before the other gestures, so that a left or middle press on a selection arms a
    // drag-out instead of panning or starting a new selection there.
    if (isOnSelection (p))
    {
        dragOutArmed = true;
    }
    else if (e.mods.isMiddleButtonDown() && isViewFrozen())
    {
        panning = true;
        dropSelectionAndDrag();
        lastPanPos = p;
    }
    else if (e.mods.isLeftButtonDown() && isInside (area, p))
    {
        // Stays pending until the pointer has moved 4 pixels, which lets mouseUp tell a click from
        // a drag.
        dragStart = p;
        pendingSelection = true;
    }
    else if (e.mods.isLeftButtonDown() && logoBounds.contains (p))
    {
        openPreferences();
    }
}

void MirrowellAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    // While the overlay is open the surface only closes it (on the press).
    if (prefsOpen)
        return;

    const auto p = e.getPosition();
    const auto width = getWaveformArea().getWidth();

    if (panning)
    {
        selecting = pendingSelection = dragRectVisible = dragOutArmed = false;

        if (visibleSamples >= validSamples || width <= 0 || mirrorCapacity <= 0 || visibleSamples <= 0)
        {
            // Still follows the pointer, so that the view does not jump by the distance missed
            // once panning becomes possible.
            lastPanPos = p;
            return;
        }

        const auto dx = p.x - lastPanPos.x;
        lastPanPos = p;
        // The minus sign makes the audio follow the pointer: with 48000 samples over 800 pixels,
        // moving 10 pixels right gives a step of -600.
        const auto step = view::saturatingTruncate (std::round ((double) visibleSamples / width * (double) -dx));

        if (step == 0)
            return;

        // Added in 64 bits, because the sum could overflow an int before it is wrapped.
        scrollPos = (int) wrapPosition ((std::int64_t) scrollPos + step);
        viewStart = computeViewStart (visibleSamples);
        waveformCache.valid = false;
        dropSelectionAndDrag();
        repaint();
        return;
    }

    if (dragOutArmed && selectionActive)
    {
        startDragOut();
        return;
    }

    if (pendingSelection)
    {
        if (e.getDistanceFromDragStart() < 4)
            return;

        selecting = true;
        pendingSelection = false;
        dragRectVisible = true;

        // Frozen so that the audio stays still under the rectangle. autoFrozen records that the
        // drag did this, and Escape then has something to undo.
        if (! audioProcessor.isFrozen())
        {
            autoFrozen = true;
            applyFreeze (true);
        }
    }

    if (selecting)
    {
        updateDragSelection (e);
        return;
    }

    if (isViewFrozen())
    {
        selPixelW = p.x - selPixelX;
        repaint();
    }
}

void MirrowellAudioProcessorEditor::updateDragSelection (const juce::MouseEvent& e)
{
    const auto area = getWaveformArea();
    const auto width = area.getWidth();

    if (validSamples <= 0 || width <= 0)
        return;

    auto cur = juce::jlimit (0, width, e.getPosition().x - area.getX());
    auto anchor = juce::jlimit (0, width, dragStart.x - area.getX());

    if (showGrid)
    {
        anchor = snapToGrid (anchor, width, 16);
        cur = snapToGrid (cur, width, 16);
    }

    if (anchor != dragX || cur != dragX + dragW)
    {
        // The marker sits on the edge under the pointer; 12 is full opacity, as paint divides the
        // countdown by 12.
        markerX = cur;
        markerCountdown = 12;
    }

    dragRectVisible = true;
    // Works in both directions: an anchor at 300 and a pointer at 120 give dragX = 120 and dragW =
    // 180.
    dragX = juce::jmin (anchor, cur);
    dragW = std::abs (cur - anchor);
    repaint();
}

void MirrowellAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // A press inside the open overlay's panel does nothing, and neither does its
    // release, a double-click included.
    if (prefsOpen)
        return;

    if (panning)
    {
        panning = selecting = pendingSelection = dragRectVisible = false;
        return;
    }

    if (pendingSelection && e.getNumberOfClicks() == 1)
    {
        pendingSelection = false;

        if (audioProcessor.isFrozen())
        {
            applyFreeze (false);
        }
        else
        {
            autoFrozen = false;
            applyFreeze (true);
        }

        repaint();
        return;
    }

    // The first release of a double-click may already have toggled the freeze, so the state is set
    // outright here instead of being toggled again.
    if (e.getNumberOfClicks() == 2)
    {
        pendingSelection = dragRectVisible = selecting = dragOutArmed = autoFrozen = false;
        // Without a notification onValueChange does not run, so zoom and the processor's copy are
        // set by hand.
        zoomSlider.setValue (1.0, juce::dontSendNotification);
        zoom = 1.0f;
        audioProcessor.zoomFactor = 1.0f;
        applyFreeze (false);
        resetSelection();
        waveformCache.valid = false;
        repaint();
        return;
    }

    if (selecting && dragRectVisible && dragW > 0)
    {
        selecting = pendingSelection = dragRectVisible = false;
        const auto width = getWaveformArea().getWidth();

        if (width > 0 && visibleSamples > 0)
        {
            const auto x0 = juce::jlimit (0, width, dragX);
            const auto x1 = juce::jlimit (0, width, dragX + dragW);

            // Every sample the rectangle touches is selected: the start rounds down,
            // the end up.
            const auto first = (std::int64_t) std::floor ((double) x0 / width * visibleSamples + viewStart);
            const auto pastLast = (std::int64_t) std::ceil ((double) x1 / width * visibleSamples + viewStart);

            selStart = wrapPosition (first);
            // selEnd is the last selected sample, hence the - 1. With 1000 samples over 300 pixels
            // and viewStart at 0, pixels 10 to 20 give 33.3 and 66.7, so first is 33, pastLast 67
            // and selEnd 66.
            selEnd = wrapPosition (pastLast - 1);
            // An end before the start means that the range crosses the ring's end; exportSelection
            // then copies it in two pieces.
            selectionWraps = selEnd < selStart;
            selectionActive = true;
            selPixelX = dragX;
            selPixelW = dragW;
            // The rectangle just drawn is one piece on screen even if it wraps in the ring.
            selPixelX2 = selPixelW2 = 0;
        }

        repaint();
        return;
    }

    pendingSelection = dragRectVisible = false;
}

void MirrowellAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (prefsOpen)
        return;

    if (e.mods.isShiftDown())
    {
        if (visibleSamples >= validSamples)
            return;

        if (mirrorCapacity > 0)
        {
            const auto d = view::saturatingTruncate ((double) ((float) visibleSamples * wheel.deltaY / 10.0f));
            // The capacity is added first because % keeps the sign of a negative sum: with a
            // capacity of 100000, d = 2400 and scrollPos = 1000, the result is 98600 and not
            // -1400.
            scrollPos = (int) (((std::int64_t) mirrorCapacity - d + scrollPos) % mirrorCapacity);
        }

        viewStart = computeViewStart (visibleSamples);
        dropSelectionAndDrag();
        waveformCache.valid = false;
        repaint();
        return;
    }

    const auto stripHeight = juce::jmin (30, getHeight());

    if ((int) e.position.y >= getHeight() - stripHeight)
        return;

    // A deltaY of 0.04 moves the zoom by five slider intervals.
    const auto z = juce::jlimit ((float) zoomSlider.getMinimum(), (float) zoomSlider.getMaximum(),
                                 (float) zoomSlider.getValue() + (float) zoomSlider.getInterval() * wheel.deltaY * 125.0f);

    // At a limit of the slider the clamp returns the current zoom; leaving here keeps the
    // selection, which is dropped below.
    if (z == zoom)
        return;

    zoomSlider.setValue (z, juce::dontSendNotification);
    zoom = z;
    audioProcessor.zoomFactor = z;
    waveformCache.valid = false;

    auto span = 0;

    // A zoom of 4 over 96000 valid samples shows 24000. Under 64 valid samples all are shown,
    // which also keeps jlimit's lower bound from exceeding its upper one.
    if (validSamples > 0 && zoom > 0.0f)
        span = validSamples < 64 ? validSamples
                                 : juce::jlimit (64, validSamples, view::saturatingTruncate ((double) ((float) validSamples / zoom)));

    if (! isViewFrozen())
        viewStart = (validSamples > 0 && span > 0 && validSamples >= span) ? computeViewStart (span) : 0;

    visibleSamples = span;

    selectionActive = false;
    selStart = selEnd = -1;
    selPixelX = selPixelW = 0;
    repaint();
}

bool MirrowellAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    if (prefsOpen)
    {
        closePreferences();
        return true;
    }

    // Returning true only when there was something to cancel leaves an unused Escape to other key
    // handlers.
    if (selectionActive || selecting || dragRectVisible || dragOutArmed || autoFrozen)
    {
        clearSelection();
        return true;
    }

    return false;
}
