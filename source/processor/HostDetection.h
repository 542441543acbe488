#pragma once

#include <juce_core/juce_core.h>

namespace mirrowell
{
    /** JUCE's display name for the host. JUCE knows REAPER by its executable's name
        on Windows and macOS only, so where it answers "Unknown" the same rule is
        applied here: an executable whose file name contains "reaper" is REAPER. */
    juce::String detectHostDescription();

    juce::String describeHost (const juce::String& juceDescription, const juce::File& hostExecutable);
}
