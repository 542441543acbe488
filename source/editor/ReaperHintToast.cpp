/*
 * Runs the REAPER hint as a countdown in editor timer ticks, which drives both its lifetime and
 * its opacity. showToast starts it, the editor's timerCallback calls tickToast while the toast is
 * visible, and paint turns the remaining ticks into a fade.
 */
#include "PluginEditor.h"

#include "Fonts.h"

void MirrowellAudioProcessorEditor::ReaperHintToast::showToast()
{
    // fadeFactor measures its fade-in from this same 600, so the two numbers must change together.
    // Calling this while the toast is visible restarts the fade.
    countdown = 600;
    setVisible (true);
    repaint();
}

void MirrowellAudioProcessorEditor::ReaperHintToast::hideToast()
{
    countdown = 0;
    setVisible (false);
}

void MirrowellAudioProcessorEditor::ReaperHintToast::tickToast()
{
    if (! isVisible())
        return;

    if (--countdown > 0)
        repaint();
    else
        setVisible (false);
}

// Rises over the first 20 ticks, holds at 1, and falls over the last 60. Squaring softens the
// faint end: 590 ticks left gives 0.5, hence 0.25, and so does 30.
float MirrowellAudioProcessorEditor::ReaperHintToast::fadeFactor (int ticksLeft)
{
    auto f = 1.0f;

    if (ticksLeft > 580)
        f = juce::jlimit (0.0f, 1.0f, (float) (600 - ticksLeft) / 20.0f);
    else if (ticksLeft < 60)
        f = (float) ticksLeft / 60.0f;

    return f * f;
}

void MirrowellAudioProcessorEditor::ReaperHintToast::paint (juce::Graphics& g)
{
    const auto f = fadeFactor (countdown);
    const auto panel = getLocalBounds().toFloat().reduced (6.0f);

    g.setColour (juce::Colours::black.withAlpha (f * 0.35f));
    g.fillRoundedRectangle (panel, 12.0f);

    g.setColour (juce::Colours::white.withAlpha (f * 0.12f));
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (f * 0.92f));
    g.setFont (mirrowell::plainFont (14.0f));

    const auto rounded = panel.toNearestInt();
    const auto textArea = juce::Rectangle<int> (rounded.getX() + 18, rounded.getY() + 12,
                                                juce::jmax (0, rounded.getWidth() - 36), juce::jmax (0, rounded.getHeight() - 24));

    g.drawFittedText ("REAPER TIP:\nIf Mirrowell is inserted on a normal track,\n"
                      "disable Anticipative FX to avoid chopped or softened transients.\n\n"
                      "Right-click track -> Track performance options -> Prevent anticipative FX.",
                      textArea, juce::Justification::centred, 4);
}
