/*
 * Connects the editor's buttons, sliders and combo box to lambdas that take the new control value
 * into the editor's state or pass it to the processor. Handlers that change which samples are
 * drawn, or how the channels are combined, also clear waveformCache.valid so that the next paint
 * recomputes the columns. Amplitude, grid and hue leave the cache alone, because paint applies
 * them after the columns are known.
 */
#include "PluginEditor.h"

void MirrowellAudioProcessorEditor::rotatePalette (float hue)
{
    // Always from the unrotated colours, so that moving the slider never accumulates.
    palette = basePalette;

    for (auto& [bright, dark] : palette)
    {
        bright = bright.withRotatedHue (hue);
        dark = dark.withRotatedHue (hue);
    }
}

void MirrowellAudioProcessorEditor::wireControlHandlers()
{
    freezeButton.onClick = [this]
    {
        const auto freeze = freezeButton.getToggleState();
        applyFreeze (freeze);

        if (! freeze)
        {
            resetSelection();
            autoFrozen = false;
        }
    };

    const auto selectViewMode = [this] (int mode)
    {
        viewMode = mode;
        waveformCache.valid = false;
        repaint();
    };

    midButton.onClick = [selectViewMode] { selectViewMode (1); };
    sideButton.onClick = [selectViewMode] { selectViewMode (2); };
    stereoButton.onClick = [selectViewMode] { selectViewMode (0); };

    playbackCaptureButton.onClick = [this]
    {
        playbackCaptureOn = playbackCaptureButton.getToggleState();
        audioProcessor.setPlaybackCaptureEnabled (playbackCaptureOn);
        applyFreeze (false);
        resetSelection();
        autoFrozen = false;
        audioProcessor.clearCaptureDone();
        scrollPos = -1;
        waveformCache.valid = false;
        repaint();
    };

    zoomSlider.onValueChange = [this]
    {
        zoom = (float) zoomSlider.getValue();
        audioProcessor.zoomFactor = zoom;

        // A span of 0 means that there is nothing to show. The negated comparison also catches a
        // NaN zoom, which zoom <= 0.0f would let through.
        const auto span = (mirrorCapacity <= 0 || ! (zoom > 0.0f)) ? 0 : mirrowell::view::zoomSpan (mirrorCapacity, zoom);

        // A frozen view keeps its left edge; a live one keeps its right edge at the
        // newest audio.
        if (! isViewFrozen() && visibleSamples > 0 && span > 0)
            viewStart = (validSamples >= 1 && validSamples >= span) ? computeViewStart (span) : 0;

        // Stored only now because the test above needs the previous span: if nothing was visible
        // before, viewStart stays as it was.
        visibleSamples = span;
        resetSelection();
        waveformCache.valid = false;
        repaint();
    };

    ampSlider.onValueChange = [this]
    {
        ampScale = (float) ampSlider.getValue();
        audioProcessor.ampScale = ampScale;
        repaint();
    };

    gridToggle.onClick = [this]
    {
        showGrid = gridToggle.getToggleState();
        audioProcessor.setHueAndGrid ((float) hueSlider.getValue(), showGrid);
        repaint();
    };

    hueSlider.onValueChange = [this]
    {
        const auto hue = (float) hueSlider.getValue();
        rotatePalette (hue);
        audioProcessor.setHueAndGrid (hue, showGrid);
        repaint();
    };

    bufferCombo.onChange = [this]
    {
        const auto id = bufferCombo.getSelectedId();
        // Ids 2 and 3 choose 300 and 600 seconds; every other id, including the 0 that JUCE
        // returns for no selection, gives 120.
        audioProcessor.setBufferSeconds (id == 2 ? 300.0 : (id == 3 ? 600.0 : 120.0));
    };

    refreshButton.onClick = [this]
    {
        applyFreeze (false);
        audioProcessor.clearRing();
        resetSelection();
        scrollPos = 0;
        viewStart = 0;
        waveformCache.valid = false;
        repaint();
    };
}
