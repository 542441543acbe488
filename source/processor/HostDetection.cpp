/*
 * Asks JUCE which host has loaded the plug-in and puts its answer through one correcting rule.
 */
#include "HostDetection.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mirrowell
{
    juce::String describeHost (const juce::String& juceDescription, const juce::File& hostExecutable)
    {
        // A name JUCE does recognise wins, whatever the executable is called.
        if (juceDescription == "Unknown" && hostExecutable.getFileName().containsIgnoreCase ("reaper"))
            return "Reaper";

        return juceDescription;
    }

    juce::String detectHostDescription()
    {
        const juce::PluginHostType host;
        return describeHost (host.getHostDescription(),
                             juce::File (juce::PluginHostType::getHostPath()));
    }
}
