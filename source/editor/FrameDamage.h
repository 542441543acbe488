#pragma once

#include "FrameLayers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What of the window a tick repaints. The tick moves the envelope's look at every
    frame and seldom anything else, so a frame in which only the envelope's picture
    moved repaints the rows that picture spans now and spanned on screen, one in which
    nothing moved repaints nothing, and any other the whole window.

    What the screen holds is learnt from the paints. A paint that may have left older
    pixels outside the rows asked for makes the next tick repaint everything. */
class FrameDamage
{
public:
    /** Everything a paint draws besides the envelope's picture. */
    struct Overlays
    {
        juce::Rectangle<int> bounds, logo;
        int content = 0; // what the waveform view shows: 0 no view, 1 the waiting text, 2 no column, 3 the envelope
        bool layered = false, prefsOpen = false, grid = false;
        juce::Rectangle<int> drag, selection, selection2;
        int marker = 0, markerX = 0, flash = 0; // countdowns, 0 while not drawn

        bool operator== (const Overlays&) const = default;
    };

    /** The envelope's picture in a frame: what it is drawn from, and the rows of the
        editor in which it can differ from the bare panel. */
    struct Envelope
    {
        FrameLayers::EnvelopeKey key;
        juce::Range<int> rows;
    };

    /** The area of the editor to repaint for the frame a tick has just moved to:
        empty when nothing on screen would change. The envelope is asked for only
        where the rows it spans decide it. */
    juce::Rectangle<int> areaFor (const Overlays&, const std::function<Envelope()>& envelope);

    /** Tells it what a paint drew. */
    void painted (const Overlays&, const Envelope&);

private:
    bool sameFrame (const Overlays&, const Envelope&) const;

    // What the screen holds, while known.
    bool known = false;
    Overlays shownOverlays;
    Envelope shownEnvelope;

    // What was asked for since the last paint.
    bool wholeAsked = false;
    juce::Range<int> rowsAsked;
};
