#include "PluginEditor.h"

void MirrowellAudioProcessorEditor::ReaperHintToast::showToast()
{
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

void MirrowellAudioProcessorEditor::ReaperHintToast::paint (juce::Graphics&)
{
    // Drawn in full by the tip's own painting; until then the panel stays blank.
}
