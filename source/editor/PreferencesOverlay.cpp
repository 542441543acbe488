/*
 * Shows, hides and paints the preferences layer inside the editor window. Opening and closing
 * change prefsOpen first, then switch the child controls, and finish with a new layout and
 * repaint. The paint routine draws only the backdrop, panel and texts; the controls are separate
 * components placed elsewhere.
 */
#include "PluginEditor.h"

#include "Fonts.h"

void MirrowellAudioProcessorEditor::openPreferences()
{
    prefsOpen = true;
    hueSlider.setVisible (true);
    hueLabel.setVisible (true);
    gridToggle.setVisible (true);
    // The toggle takes over the current grid state without notifying, so opening the panel does
    // not count as a click.
    gridToggle.setToggleState (showGrid, juce::dontSendNotification);
    bufferLabel.setVisible (true);
    bufferCombo.setVisible (true);
    resized();
    repaint();
}

void MirrowellAudioProcessorEditor::closePreferences()
{
    prefsOpen = false;
    hueSlider.setVisible (false);
    hueLabel.setVisible (false);
    gridToggle.setVisible (false);
    bufferLabel.setVisible (false);
    bufferCombo.setVisible (false);
    resized();
    repaint();
}

void MirrowellAudioProcessorEditor::paintPreferences (juce::Graphics& g)
{
    const auto panel = getPreferencesPanelArea().toFloat();

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (getLocalBounds());

    g.setColour (juce::Colour ((juce::uint8) 20, (juce::uint8) 20, (juce::uint8) 20, 0.95f));
    g.fillRoundedRectangle (panel, 12.0f);

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (panel, 12.0f, 1.5f);

    const auto inner = panel.reduced (20.0f);

    auto font = mirrowell::boldFont (20.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawFittedText ("Preferences", inner.toNearestInt(), juce::Justification::topLeft, 1);

    g.setFont (font.withHeight (14.0f));
    g.setColour (juce::Colours::grey);
    g.drawFittedText ("Adjust visual & buffer length options below. Note: longer buffers at high sample rates (88.2kHz+) use more RAM/CPU.",
                      inner.withTrimmedTop (juce::jmin (inner.getHeight(), 32.0f)).toNearestInt(),
                      juce::Justification::topLeft, 2);

    g.setFont (font.withHeight (12.0f));
    // Counted from the inner area's top: a panel 300 high trims 250 from the inner 260, leaving a
    // strip 10 high that ends 20 above the panel's edge.
    const auto footerTop = (float) ((int) panel.getHeight() - 50);
    const auto footer = inner.withTrimmedTop (juce::jmin (inner.getHeight(), footerTop)).toNearestInt();

    g.setColour (juce::Colours::white.withAlpha (0.38f));
    g.drawFittedText ("Mirrowell v" + juce::String (JucePlugin_VersionString) + " (" + juce::String (JucePlugin_VersionCode) + ")",
                      footer, juce::Justification::bottomLeft, 1);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawFittedText ("Esc to close", footer, juce::Justification::bottomRight, 1);
}
