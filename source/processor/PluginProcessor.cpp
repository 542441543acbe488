/*
 * Sets up the plug-in's processor and answers the host's fixed questions about buses, programs,
 * MIDI and tail. The constructor runs in a strict order: it opens the settings file, names the
 * host, reads the stored values and only then sizes the ring from them.
 */
#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "BufferAllocation.h"
#include "HostDetection.h"
#include "SettingsFile.h"

MirrowellAudioProcessor::MirrowellAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Must come before readSettings, which uses this pointer without a null check.
    settings = mirrowell::createSettingsFile();

    hostDescription = mirrowell::detectHostDescription();
    hostIsReaper = hostDescription.containsIgnoreCase ("reaper");

    // Sets bufferSeconds, which the ring's size depends on: 120 seconds at the initial 44100 Hz
    // gives 5,292,000 samples per channel.
    readSettings();

    // No other thread knows this processor yet, so neither the lock nor the busy
    // flag is needed.
    resetRingFor (sampleRate.load());
}

MirrowellAudioProcessor::~MirrowellAudioProcessor() = default;

//==============================================================================
const juce::String MirrowellAudioProcessor::getName() const { return "Mirrowell"; }

// The ring keeps its memory and audio when the host stops; the next prepareToPlay clears it.
void MirrowellAudioProcessor::releaseResources() {}

double MirrowellAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MirrowellAudioProcessor::acceptsMidi() const { return false; }
bool MirrowellAudioProcessor::producesMidi() const { return false; }
bool MirrowellAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MirrowellAudioProcessor::createEditor() { return new MirrowellAudioProcessorEditor (*this); }
bool MirrowellAudioProcessor::hasEditor() const { return true; }

int MirrowellAudioProcessor::getNumPrograms() { return 1; }
int MirrowellAudioProcessor::getCurrentProgram() { return 0; }
void MirrowellAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts see a program list whatever we declare, and a program without a
// name fails validation, so the only program has one.
const juce::String MirrowellAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void MirrowellAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MirrowellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The ring is built with exactly two channels, so a mono or wider layout is refused on either
    // side.
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller owns the new processor and must delete it.
    return new MirrowellAudioProcessor();
}
