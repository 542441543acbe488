#include "PluginEditor.h"

// The gestures are not built yet: the editor takes no mouse or key action so far.
void MirrowellAudioProcessorEditor::mouseMove (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseEnter (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseExit (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseDown (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseDrag (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseUp (const juce::MouseEvent&) {}
void MirrowellAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
bool MirrowellAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }
