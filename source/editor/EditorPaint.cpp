#include "PluginEditor.h"

void MirrowellAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The waveform rendering replaces this plain background.
    g.fillAll (juce::Colours::black);
}
