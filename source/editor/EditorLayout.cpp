#include "PluginEditor.h"

void MirrowellAudioProcessorEditor::resized()
{
    auto r = getLocalBounds().reduced (6);

    const auto ampColumn = r.removeFromRight (24);
    ampSlider.setBounds (ampColumn.getX() + 2, r.getCentreY() - 70, ampColumn.getWidth() - 4, 140);

    auto strip = r.removeFromBottom (30);
    freezeButton.setBounds (strip.removeFromLeft (80));
    playbackCaptureButton.setBounds (strip.removeFromLeft (30).reduced (1));
    refreshButton.setBounds (strip.removeFromLeft (30).reduced (3, 4));

    auto modes = strip.removeFromLeft (120);
    midButton.setBounds (modes.removeFromLeft (30));
    sideButton.setBounds (modes.removeFromLeft (30));
    stereoButton.setBounds (modes.removeFromLeft (40));

    zoomSlider.setBounds (strip.removeFromRight (150).reduced (5, 2));
    logoBounds = strip.reduced (4, 2);

    if (prefsOpen)
    {
        auto inner = getPreferencesPanelArea().reduced (20);
        inner.removeFromTop (60);

        auto gridRow = inner.removeFromTop (24);
        gridToggle.setBounds (gridRow.withTrimmedRight (20));
        inner.removeFromTop (8);

        auto bufferRow = inner.removeFromTop (24);
        bufferLabel.setBounds (bufferRow.removeFromLeft (110));
        bufferCombo.setBounds (bufferRow.removeFromLeft (140));
        inner.removeFromTop (8);

        auto hueRow = inner.removeFromTop (24);
        hueLabel.setBounds (hueRow.removeFromLeft (80));
        hueSlider.setBounds (hueRow.withTrimmedRight (200));
    }

    updateSelectionPixels();

    resizePending = true;
    resizeTime = juce::Time::getMillisecondCounter();

    lastWidth = getWidth();
    lastHeight = getHeight();

    // A host (or the standalone) may save the state while the window is open: it
    // must carry the size the window has now, not the one it opened with. The
    // settings file is still written once, when the window closes.
    audioProcessor.editorWidth = lastWidth;
    audioProcessor.editorHeight = lastHeight;

    const auto toastWidth = juce::jmin (650, getWidth() - 20);
    toast.setBounds ((getWidth() - toastWidth) / 2, getHeight() - 135, toastWidth, 95);
}
