#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mirrowell
{
    /** The per-user settings file that every instance of every format shares:
        "Tervanek Audio/Mirrowell.settings" in the user's application-data folder. */
    juce::PropertiesFile::Options settingsFileOptions();
    juce::File settingsFileLocation();
    std::unique_ptr<juce::PropertiesFile> createSettingsFile();
}
