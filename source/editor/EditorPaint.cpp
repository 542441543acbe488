#include "PluginEditor.h"

#include "Envelope.h"
#include "Fonts.h"

namespace
{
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

void MirrowellAudioProcessorEditor::paintPanel (juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.fillAll (juce::Colour (0xff0d141c));

    juce::ColourGradient body (juce::Colour ((juce::uint8) 20, 24, 28, (juce::uint8) 235), 0.0f, panel.getY(),
                               juce::Colour ((juce::uint8) 10, 12, 16, (juce::uint8) 230), 0.0f, panel.getBottom(), false);
    body.addColour (0.5, juce::Colour ((juce::uint8) 26, 30, 36, (juce::uint8) 240));
    g.setGradientFill (body);
    g.fillRoundedRectangle (panel, 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f,
                            juce::jmax (0.0f, panel.getWidth() - 1.0f), juce::jmax (0.0f, panel.getHeight() - 1.0f), 6.0f, 1.0f);

    const auto highlight = juce::jmax (0.0f, panel.getHeight() * 0.18f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, panel.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, panel.getY() + highlight, false));
    g.fillRoundedRectangle (panel.getX(), panel.getY(), panel.getWidth(), highlight, 6.0f);
}

void MirrowellAudioProcessorEditor::paintEnvelope (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                                                   const EnvelopeLook& look)
{
    {
        const juce::Graphics::ScopedSaveState saved (g);
        auto glowPath = path;
        glowPath.applyTransform (juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f));

        const std::pair<float, float> passes[] = { { 2.0f, 0.22f }, { 3.4f, 0.14f }, { 5.0f, 0.08f } };

        for (const auto& [width, factor] : passes)
        {
            const auto alpha = look.glow * factor;

            if (alpha <= 0.001f)
                continue;

            g.setColour (colour.withAlpha (alpha));
            g.strokePath (glowPath, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            glowPath.applyTransform (juce::AffineTransform::translation (0.0f, 0.08f));
        }
    }

    g.setColour (colour.withAlpha (look.bodyAlpha));
    g.fillPath (path);

    auto outline = path;
    outline.applyTransform (juce::AffineTransform::translation (0.0f, -0.1f));
    g.setColour (colour.withAlpha (look.outlineAlpha));
    g.strokePath (outline, juce::PathStrokeType (look.outlineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void MirrowellAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintWaveformView (g);

    // Painted in every state, also before there is audio: its controls show then too.
    if (prefsOpen)
        paintPreferences (g);
}

void MirrowellAudioProcessorEditor::paintWaveformView (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const int x0 = bounds.getX() + 4, y0 = bounds.getY() + 4;
    const int columns = juce::jmax (0, bounds.getWidth() - 8);
    const int innerHeight = juce::jmax (0, bounds.getHeight() - 8);
    const int envelopeHeight = innerHeight - juce::jmax (30, innerHeight / 5);
    const auto envelopeArea = juce::Rectangle<int> (x0, y0, columns, envelopeHeight);
    const auto panel = juce::Rectangle<float> ((float) x0 + 2.0f, (float) y0 + 2.0f,
                                               (float) juce::jmax (0, columns - 4), (float) juce::jmax (0, envelopeHeight - 4));

    // The panel only changes with the size, and the drawn envelope only with its
    // geometry or its look: at 1:1 pixels both are kept as layers, so that a frame
    // that changes neither is one copy plus the overlays. Stroking the glow and the
    // outline would otherwise dominate every frame at large sizes.
    const bool layered = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    const bool showsEnvelope = visibleSamples > 0 && mirrorChannels >= 1 && mirrorCapacity >= 1 && validSamples >= 1
                               && columns > 0;

    if (layered && (backgroundLayer.getWidth() != bounds.getWidth() || backgroundLayer.getHeight() != bounds.getHeight()))
    {
        backgroundLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), false);
        juce::Graphics layer (backgroundLayer);
        layer.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()));
        paintPanel (layer, panel);
        envelopeLayerKey = {};
    }

    if (! showsEnvelope)
    {
        if (layered)
            g.drawImageAt (backgroundLayer, bounds.getX(), bounds.getY());
        else
            paintPanel (g, panel);
    }

    if (visibleSamples <= 0)
        return;

    const auto paintLogo = [&]
    {
        if (logoDrawable != nullptr && logoBounds.getWidth() > 0 && logoBounds.getHeight() > 0)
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

    //============================================================================== the envelope
    auto& cache = waveformCache;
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
        ring.right = mirror.getReadPointer (mirrorChannels >= 2 ? 1 : 0);
        ring.capacity = mirrorCapacity;
        ring.validSamples = validSamples;
        ring.viewStart = wrapPosition (viewStart);
        ring.visibleSamples = visibleSamples;
        ring.viewMode = viewMode;
        ring.summaries = &mirrorSummaries;

        mirrowell::envelope::computeColumns (ring, columns, columnTop, columnBottom);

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
        ++envelopeGeneration;
    }

    //============================================================================== the path
    const auto colour = palette[(size_t) colourIndex].first;
    const auto yOf = [this, envelopeHeight, y0] (float v)
    {
        return juce::jlimit (0.0f, 1.0f, (v - 0.5f) * ampScale + 0.5f) * (float) envelopeHeight + (float) y0;
    };

    juce::Path path;
    path.preallocateSpace (4 * columns);
    path.startNewSubPath ((float) x0, yOf (cache.shownBottom[0]));

    for (int i = 1; i < columns; ++i)
        path.lineTo ((float) (x0 + i), yOf (cache.shownBottom[(size_t) i]));

    for (int i = columns - 1; i >= 0; --i)
        path.lineTo ((float) (x0 + i), yOf (cache.shownTop[(size_t) i]));

    path.closeSubPath();

    const EnvelopeLook look { mirrowell::envelope::glowAmount (phase, settle, level),
                              juce::jmap (1.0f - settle, 0.0f, 1.0f, 0.16f, 0.28f),
                              juce::jmap (settle, 0.0f, 1.0f, 1.0f, 0.8f),
                              mirrowell::envelope::outlineWidth (visibleSamples, level) };

    if (layered)
    {
        const EnvelopeLayerKey key { envelopeGeneration, ampScale, colour.getARGB(), bounds.getWidth(), bounds.getHeight(),
                                     juce::roundToInt (look.glow * 1024.0f), juce::roundToInt (look.bodyAlpha * 1024.0f),
                                     juce::roundToInt (look.outlineAlpha * 1024.0f), juce::roundToInt (look.outlineWidth * 256.0f) };

        if (! (key == envelopeLayerKey) || envelopeLayer.getBounds() != backgroundLayer.getBounds())
        {
            if (envelopeLayer.getBounds() != backgroundLayer.getBounds())
                envelopeLayer = juce::Image (juce::Image::ARGB, backgroundLayer.getWidth(), backgroundLayer.getHeight(), false);

            juce::Graphics layer (envelopeLayer);
            layer.drawImageAt (backgroundLayer, 0, 0);
            layer.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()));
            paintEnvelope (layer, path, colour, look);
            envelopeLayerKey = key;
        }

        g.drawImageAt (envelopeLayer, bounds.getX(), bounds.getY());
    }
    else
    {
        paintPanel (g, panel);
        paintEnvelope (g, path, colour, look);
    }

    //============================================================================== overlays
    const auto envelopeX = (float) x0, envelopeY = (float) y0, envelopeW = (float) columns, envelopeH = (float) envelopeHeight;

    if (viewMode == mirrowell::envelope::midView || viewMode == mirrowell::envelope::sideView)
    {
        const auto edge = std::sin (phase) * 0.06f + 0.14f;

        if (viewMode == mirrowell::envelope::midView)
        {
            const auto band = juce::Colour (0xffb388ff);
            const auto h = envelopeH * 0.42f;
            const auto top = envelopeH * 0.5f + envelopeY - h * 0.5f;
            juce::ColourGradient gradient (band.withAlpha (0.0f), 0.0f, top, band.withAlpha (0.0f), 0.0f, top + h, false);
            gradient.addColour (0.5, band.withAlpha (edge));
            g.setGradientFill (gradient);
            g.fillRect (envelopeX, top, envelopeW, h);
        }
        else
        {
            const auto band = juce::Colour (0xff40e0d0);
            const auto h = envelopeH * 0.22f;
            g.setGradientFill (juce::ColourGradient (band.withAlpha (edge), 0.0f, envelopeY,
                                                     band.withAlpha (0.0f), 0.0f, envelopeY + h, false));
            g.fillRect (envelopeX, envelopeY, envelopeW, h);
            g.setGradientFill (juce::ColourGradient (band.withAlpha (edge), 0.0f, envelopeY + envelopeH,
                                                     band.withAlpha (0.0f), 0.0f, envelopeY + envelopeH - h, false));
            g.fillRect (envelopeX, envelopeY + envelopeH - h, envelopeW, h);
        }
    }

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (panel.getX()) + 2, juce::roundToInt (panel.getY()) + 2,
                            juce::jmax (0, juce::roundToInt (panel.getWidth()) - 4),
                            juce::jmax (0, juce::roundToInt (panel.getHeight()) - 4));

        if (showGrid)
        {
            g.setColour (juce::Colours::grey.withAlpha (0.3f));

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
        g.setColour (juce::Colours::yellow.withAlpha ((float) markerCountdown / 12.0f));
        g.drawVerticalLine (x0 + markerX, envelopeY, envelopeY + envelopeH);
    }

    paintLogo();

    if (flashCountdown > 0)
    {
        const auto f = (float) flashCountdown / 12.0f;
        g.setColour (juce::Colours::yellow.withAlpha (juce::jlimit (0.0f, 1.0f, f * f) * 0.1f));
        g.fillRect (envelopeX, envelopeY, envelopeW, envelopeH);
    }
}
