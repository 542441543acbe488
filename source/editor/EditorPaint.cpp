/*
 * Draws the editor's waveform view and records what was drawn. Geometry comes from waveformAreas,
 * and updateEnvelopeFrame turns the mirrored ring into screen outlines and a key held in
 * envelopeFrame, which both the painting and the look-ahead use. Overlays are then drawn straight
 * from the editor's state, and overlaysOf describes that same state for frameDamage. The two
 * therefore have to test the same conditions in the same order: an overlay added to one needs its
 * counterpart in the other. paintWaveformView also sets framesLayered, which overlaysOf and
 * prepareFrameAhead read later.
 */
#include "PluginEditor.h"

#include "Envelope.h"
#include "Fonts.h"

namespace
{
    // Both lines are centred in the same inset rectangle, the second shifted 26 pixels down, so
    // they stay together at any size. The first line uses whatever font the context already
    // carries; setFont affects only the second.
    void paintWaitingText (juce::Graphics& g, juce::Rectangle<int> envelopeArea)
    {
        const auto textArea = juce::Rectangle<int> (envelopeArea.getX() + 20, envelopeArea.getY() + 20,
                                                    juce::jmax (0, envelopeArea.getWidth() - 40),
                                                    juce::jmax (0, envelopeArea.getHeight() - 40));

        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.drawFittedText (juce::String ("Waiting for audio") + juce::String::charToString ((juce::juce_wchar) 0x2026),
                          textArea, juce::Justification::centred, 1);

        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.setFont (mirrowell::plainFont (13.5f));
        g.drawFittedText ("Start playback or select an audio device in your DAW.",
                          textArea.translated (0, 26), juce::Justification::centred, 1);
    }
}

void MirrowellAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintWaveformView (g);

    // Painted in every state, also before there is audio: its controls show then too.
    if (prefsOpen)
        paintPreferences (g);

    // Has to come after paintWaveformView, which refreshes envelopeFrame and framesLayered. When
    // no envelope was shown, envelopeFrame may still hold an earlier frame, so an empty Envelope
    // is recorded in place of its key and rows.
    const auto areas = waveformAreas();
    frameDamage.painted (overlaysOf (areas), showsEnvelope (areas) ? FrameDamage::Envelope { envelopeFrame.key, FrameLayers::rowsOf (envelopeFrame) }
                                                                   : FrameDamage::Envelope {});
}

MirrowellAudioProcessorEditor::WaveformAreas MirrowellAudioProcessorEditor::waveformAreas() const
{
    WaveformAreas areas;
    areas.bounds = getLocalBounds();
    areas.x0 = areas.bounds.getX() + 4;
    areas.y0 = areas.bounds.getY() + 4;
    areas.columns = juce::jmax (0, areas.bounds.getWidth() - 8);

    const int innerHeight = juce::jmax (0, areas.bounds.getHeight() - 8);
    // The strip kept free below the envelope is a fifth of the inner height but at least 30
    // pixels: an inner height of 400 leaves 320 for the envelope, one of 100 leaves 70. Below 30
    // the result is negative, which is why the panel's height is limited to zero.
    areas.envelopeHeight = innerHeight - juce::jmax (30, innerHeight / 5);
    areas.panel = { (float) areas.x0 + 2.0f, (float) areas.y0 + 2.0f, (float) juce::jmax (0, areas.columns - 4),
                    (float) juce::jmax (0, areas.envelopeHeight - 4) };
    return areas;
}

// Guards updateEnvelopeFrame, which reads channel 0 of the mirror and sizes its outlines by the
// column count without checking either.
bool MirrowellAudioProcessorEditor::showsEnvelope (const WaveformAreas& areas) const
{
    return visibleSamples > 0 && mirrorChannels >= 1 && mirrorCapacity >= 1 && validSamples >= 1 && areas.columns > 0;
}

// Works in two stages: the columns are recomputed only when the cache no longer fits, while the
// outline, look and key are rebuilt on every call. A change of amplitude, colour or animation
// phase thus costs no new pass over the ring.
void MirrowellAudioProcessorEditor::updateEnvelopeFrame (const WaveformAreas& areas)
{
    const int columns = areas.columns, x0 = areas.x0, y0 = areas.y0, envelopeHeight = areas.envelopeHeight;

    //============================================================================== the envelope
    auto& cache = waveformCache;
    // The view start, view mode, valid count and the samples themselves are not compared here. A
    // change in one of those alone shows only if cache.valid has been cleared.
    const bool reusable = cache.valid && cache.cachedZoom == zoom && cache.cachedCapacity == mirrorCapacity
                          && cache.cachedVisible == visibleSamples && (int) cache.shownTop.size() == columns;

    if (! reusable)
    {
        cache.cachedZoom = zoom;
        cache.cachedCapacity = mirrorCapacity;
        cache.cachedVisible = visibleSamples;

        if ((int) cache.shownTop.size() != columns)
        {
            cache.shownTop.assign ((size_t) columns, 0.5f);
            cache.shownBottom.assign ((size_t) columns, 0.5f);
        }

        mirrowell::envelope::RingView ring;
        ring.left = mirror.getReadPointer (0);
        // A mono mirror gives its one channel as both left and right, so the ring view has two
        // readable pointers either way.
        ring.right = mirror.getReadPointer (mirrorChannels >= 2 ? 1 : 0);
        ring.capacity = mirrorCapacity;
        ring.validSamples = validSamples;
        ring.viewStart = wrapPosition (viewStart);
        ring.visibleSamples = visibleSamples;
        ring.viewMode = viewMode;
        ring.summaries = &mirrorSummaries;

        mirrowell::envelope::computeColumns (ring, columns, columnTop, columnBottom);

        // The swap leaves the smoothed values in columnTop and columnBottom and keeps the old
        // buffers as scratch space for the next pass, without copying. One or two columns are left
        // unsmoothed.
        if (columns > 2)
        {
            mirrowell::envelope::smooth (columnTop, smoothTop);
            mirrowell::envelope::smooth (columnBottom, smoothBottom);
            std::swap (columnTop, smoothTop);
            std::swap (columnBottom, smoothBottom);
        }

        cache.shownTop = columnTop;
        cache.shownBottom = columnBottom;
        cache.valid = true;
        // Stands for the column values in the frame's key, so a recomputation changes the key
        // without the columns having to be compared.
        ++envelopeGeneration;
    }

    //============================================================================== the path
    auto& frame = envelopeFrame;
    frame.bounds = areas.bounds;
    frame.panel = areas.panel;
    frame.colour = palette[(size_t) colourIndex].first;

    auto& outline = frame.outline;
    outline.x0 = x0;
    outline.bottom.resize ((size_t) columns);
    outline.top.resize ((size_t) columns);

    // Scales about 0.5, the centre line, and then limits to the envelope's height. With ampScale
    // 2, a value of 0.6 becomes 0.7 of the way down, and 0.9 would become 1.3 and is held at 1.0,
    // the bottom edge.
    const auto yOf = [this, envelopeHeight, y0] (float v)
    {
        return juce::jlimit (0.0f, 1.0f, (v - 0.5f) * ampScale + 0.5f) * (float) envelopeHeight + (float) y0;
    };

    for (int i = 0; i < columns; ++i)
    {
        outline.bottom[(size_t) i] = yOf (cache.shownBottom[(size_t) i]);
        outline.top[(size_t) i] = yOf (cache.shownTop[(size_t) i]);
    }

    // As settle goes from 0 to 1, the second value falls from 0.28 to 0.16 and the third from 1.0
    // to 0.8.
    frame.look = { mirrowell::envelope::glowAmount (phase, settle, level),
                   juce::jmap (1.0f - settle, 0.0f, 1.0f, 0.16f, 0.28f),
                   juce::jmap (settle, 0.0f, 1.0f, 1.0f, 0.8f),
                   mirrowell::envelope::outlineWidth (visibleSamples, level) };

    // The M or S bands lie over the envelope, under every other overlay.
    frame.bands = FrameLayers::bandsOf (viewMode, phase, juce::Rectangle<int> (x0, y0, columns, envelopeHeight).toFloat());
    // The amplitude scale is part of the key because it moves the outline without raising
    // envelopeGeneration; the bounds cover a change in envelope height.
    frame.key = FrameLayers::EnvelopeKey::of (envelopeGeneration, ampScale, frame.colour, frame.bounds, frame.look, frame.bands);
}

// Follows the early returns of paintWaveformView: content 1 is the waiting text, 2 a view with no
// column to draw in, 3 the envelope with its overlays. With no visible samples the content keeps
// its initial value.
FrameDamage::Overlays MirrowellAudioProcessorEditor::overlaysOf (const WaveformAreas& areas) const
{
    FrameDamage::Overlays o;
    o.bounds = areas.bounds;
    o.layered = framesLayered;
    o.prefsOpen = prefsOpen;

    if (visibleSamples <= 0)
        return o;

    o.logo = logoDrawable != nullptr ? logoBounds : juce::Rectangle<int>();

    if (mirrorChannels < 1 || mirrorCapacity < 1 || validSamples < 1)
    {
        o.content = 1;
        return o;
    }

    if (areas.columns <= 0)
    {
        o.content = 2;
        return o;
    }

    o.content = 3;
    o.grid = showGrid;

    const auto span = [&areas] (int x, int w) { return juce::Rectangle<int> (areas.x0 + x, areas.y0, w, areas.envelopeHeight); };

    if (dragRectVisible && dragW > 0)
        o.drag = span (dragX, dragW);

    // Selection spans are left out while a resize is pending, just as paintWaveformView leaves
    // them undrawn.
    if (! resizePending && selectionActive)
    {
        o.selection = selPixelW > 0 ? span (selPixelX, selPixelW) : juce::Rectangle<int>();
        o.selection2 = selPixelW2 > 0 ? span (selPixelX2, selPixelW2) : juce::Rectangle<int>();
    }

    if (markerCountdown > 0 && markerX >= 0)
    {
        o.marker = markerCountdown;
        o.markerX = markerX;
    }

    o.flash = flashCountdown;
    return o;
}

// Brings envelopeFrame up to date before reading its key, so the result describes the envelope as
// it would be drawn now, not as it was last painted.
FrameDamage::Envelope MirrowellAudioProcessorEditor::envelopeOf (const WaveformAreas& areas)
{
    if (! showsEnvelope (areas))
        return {};

    updateEnvelopeFrame (areas);
    return { envelopeFrame.key, FrameLayers::rowsOf (envelopeFrame) };
}

void MirrowellAudioProcessorEditor::prepareFrameAhead()
{
    // Only frames that will be drawn from the layers; a window drawn at another scale
    // is drawn directly.
    if (! framesLayered || ! frameLayers.takesAhead())
        return;

    const auto areas = waveformAreas();

    if (showsEnvelope (areas))
    {
        // Fills the same column cache that painting uses, so a paint that follows with the cache
        // still valid and fitting skips the ring pass.
        updateEnvelopeFrame (areas);
        frameLayers.prepareAhead (envelopeFrame);
    }
}

void MirrowellAudioProcessorEditor::paintWaveformView (juce::Graphics& g)
{
    const auto areas = waveformAreas();
    const auto bounds = areas.bounds;
    const int x0 = areas.x0, y0 = areas.y0, columns = areas.columns, envelopeHeight = areas.envelopeHeight;
    const auto envelopeArea = juce::Rectangle<int> (x0, y0, columns, envelopeHeight);
    const auto panel = areas.panel;

    // At 1:1 pixels the frame comes from frameLayers: the panel kept as an image, the
    // envelope coloured over it from its shapes' kept coverage, and the picture kept
    // while its look holds still. Other scales are drawn directly.
    const bool layered = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    // Remembered beyond this paint: prepareFrameAhead does nothing unless the latest paint was
    // layered.
    framesLayered = layered;

    // Draws the panel alone only when no envelope follows; otherwise the panel is drawn along with
    // the envelope further down.
    if (! showsEnvelope (areas))
    {
        if (layered)
            frameLayers.paintBackground (g, bounds, panel);
        else
            FrameLayers::drawPanel (g, panel);
    }

    if (visibleSamples <= 0)
        return;

    const auto paintLogo = [&]
    {
        if (logoDrawable == nullptr || logoBounds.getWidth() <= 0 || logoBounds.getHeight() <= 0)
            return;

        if (layered)
            frameLayers.paintLogo (g, *logoDrawable, logoBounds);
        else
            logoDrawable->drawWithin (g, logoBounds.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    };

    if (mirrorChannels < 1 || mirrorCapacity < 1 || validSamples < 1)
    {
        paintLogo();
        paintWaitingText (g, envelopeArea);
        return;
    }

    // No column to draw in: nothing more can be shown.
    if (columns <= 0)
        return;

    updateEnvelopeFrame (areas);

    if (layered)
    {
        frameLayers.paintEnvelope (g, envelopeFrame);
    }
    else
    {
        FrameLayers::drawPanel (g, panel);
        FrameLayers::drawEnvelope (g, FrameLayers::makePath (envelopeFrame.outline), envelopeFrame.colour, envelopeFrame.look);
        FrameLayers::drawBands (g, envelopeFrame.bands);
    }

    //============================================================================== overlays
    const auto envelopeX = (float) x0, envelopeY = (float) y0, envelopeW = (float) columns, envelopeH = (float) envelopeHeight;

    {
        // The clip lies two pixels inside the panel and ends with this block, so the drag and
        // selection rectangles below can use the full envelope area.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (panel.getX()) + 2, juce::roundToInt (panel.getY()) + 2,
                            juce::jmax (0, juce::roundToInt (panel.getWidth()) - 4),
                            juce::jmax (0, juce::roundToInt (panel.getHeight()) - 4));

        if (showGrid)
        {
            g.setColour (juce::Colours::grey.withAlpha (0.3f));

            // Each position is computed from i rather than by adding a rounded step, so rounding
            // does not build up: with 100 columns the lines fall at 0, 6, 12, 18, 25. The line for
            // i = 0 lies left of the clip and does not show.
            for (int i = 0; i < 16; ++i)
                g.drawVerticalLine (x0 + (int) std::floor ((double) i * columns / 16.0),
                                    panel.getY() + 2.0f, panel.getY() + panel.getHeight() - 2.0f);
        }
    }

    if (dragRectVisible && dragW > 0)
    {
        const auto left = x0 + dragX;
        const auto rect = juce::Rectangle<int> (left, y0, dragW, envelopeHeight);
        g.setColour (juce::Colours::yellow.withAlpha (0.2f));
        g.fillRect (rect);
        g.setColour (juce::Colours::yellow.withAlpha (0.7f));
        g.drawRect (rect, 1);
        g.setColour (juce::Colours::yellow.withAlpha (0.25f));
        g.drawVerticalLine (left, envelopeY, envelopeY + envelopeH);
        g.drawVerticalLine (left + dragW, envelopeY, envelopeY + envelopeH);
    }

    if (! resizePending && selectionActive)
    {
        const auto paintSpan = [&] (int spanX, int spanW)
        {
            const auto rect = juce::Rectangle<int> (x0 + spanX, y0, spanW, envelopeHeight);
            g.setColour (juce::Colours::white.withAlpha (0.15f));
            g.fillRect (rect);
            g.setColour (juce::Colours::white);
            g.drawRect (rect, 1);
        };

        // Each span on its own: a capture longer than the view has an empty first
        // span and must still show its second.
        if (selPixelW > 0)
            paintSpan (selPixelX, selPixelW);

        if (selPixelW2 > 0)
            paintSpan (selPixelX2, selPixelW2);
    }

    if (markerCountdown > 0 && markerX >= 0)
    {
        // Fades with the countdown: 12 is opaque, 6 is half transparent.
        g.setColour (juce::Colours::yellow.withAlpha ((float) markerCountdown / 12.0f));
        g.drawVerticalLine (x0 + markerX, envelopeY, envelopeY + envelopeH);
    }

    paintLogo();

    if (flashCountdown > 0)
    {
        // Squaring makes the flash fade quickly at first and slowly at the end: a countdown of 12
        // gives an alpha of 0.1, and 6 gives 0.025. It is drawn last, so it tints the overlays
        // inside the envelope area too.
        const auto f = (float) flashCountdown / 12.0f;
        g.setColour (juce::Colours::yellow.withAlpha (juce::jlimit (0.0f, 1.0f, f * f) * 0.1f));
        g.fillRect (envelopeX, envelopeY, envelopeW, envelopeH);
    }
}
