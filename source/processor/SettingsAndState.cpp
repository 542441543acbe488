/*
 * Keeps the plug-in's values in two places: a settings file that supplies the starting values of a
 * new instance, and an XML state that the host stores with its session. Both feed the same
 * atomics, which the rest of the processor reads. Zoom and amplitude travel in the session state
 * only, while hue, grid, editor size and buffer length go to both.
 */
#include "PluginProcessor.h"

#include "SettingsFile.h"

namespace mirrowell
{
    juce::PropertiesFile::Options settingsFileOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Mirrowell";
        options.filenameSuffix = ".settings";
        options.folderName = "Tervanek Audio";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    // JUCE's own default on Linux is a folder in the home directory itself; the
    // file belongs in the user's application-data folder.
    juce::File settingsFileLocation()
    {
        const auto options = settingsFileOptions();
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile (options.folderName)
                   .getChildFile (options.applicationName + options.filenameSuffix);
    }

    std::unique_ptr<juce::PropertiesFile> createSettingsFile()
    {
        // The location is passed explicitly, so the options do not choose the path here; they
        // still set the storage format.
        return std::make_unique<juce::PropertiesFile> (settingsFileLocation(), settingsFileOptions());
    }
}

namespace
{
    // Written by getStateInformation and checked by setStateInformation; changing it would make
    // sessions already saved be ignored.
    const juce::Identifier stateTag { "MirrowellState" };
}

void MirrowellAudioProcessor::readSettings()
{
    hueOffset.store ((float) settings->getDoubleValue ("hueOffset", 0.0));
    showGrid.store (settings->getBoolValue ("showGrid", false));
    // Clamping comes first, then snapping to 120, 300 or 600: a stored 400 becomes 300, and 5000
    // is clamped to 600 and stays there.
    bufferSeconds.store (snapBufferSeconds (juce::jlimit (30.0, 600.0, settings->getDoubleValue ("bufferSeconds", 120.0))));

    // Writes the snapped length back, so a file edited to 400 holds 300 from now on.
    settings->setValue ("bufferSeconds", bufferSeconds.load());
    settings->saveIfNeeded();

    editorWidth.store (settings->getIntValue ("editorWidth", 900));
    editorHeight.store (settings->getIntValue ("editorHeight", 420));
}

void MirrowellAudioProcessor::setHueAndGrid (float hue, bool grid)
{
    // The atomics are set before the file is touched, so readers see the new look without waiting
    // for the disk.
    hueOffset.store (hue);
    showGrid.store (grid);

    if (settings != nullptr)
    {
        settings->setValue ("hueOffset", (double) hue);
        settings->setValue ("showGrid", grid);
        settings->saveIfNeeded();
    }
}

void MirrowellAudioProcessor::setEditorSize (int width, int height)
{
    editorWidth.store (width);
    editorHeight.store (height);

    if (settings != nullptr)
    {
        settings->setValue ("editorWidth", width);
        settings->setValue ("editorHeight", height);
        settings->saveIfNeeded();
    }
}

void MirrowellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute ("editorWidth", editorWidth.load());
    state.setAttribute ("editorHeight", editorHeight.load());
    state.setAttribute ("zoomFactor", (double) zoomFactor.load());
    state.setAttribute ("ampScale", (double) ampScale.load());
    state.setAttribute ("hueOffset", (double) hueOffset.load());
    state.setAttribute ("showGrid", showGrid.load() ? 1 : 0);
    state.setAttribute ("bufferSeconds", bufferSeconds.load());

    // Loading a session changes the editor size without writing it to the file, so saving the
    // state is one of the points where the file catches up.
    settings->setValue ("editorWidth", editorWidth.load());
    settings->setValue ("editorHeight", editorHeight.load());
    settings->saveIfNeeded();

    copyXmlToBinary (state, destData);
}

void MirrowellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary (data, sizeInBytes);

    // Data that is not XML of this plug-in leaves every current value as it was.
    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    // Missing attributes are treated in two ways: editor size and buffer length keep their current
    // values, while zoom, amplitude, hue and grid return to their defaults.
    editorWidth.store (state->getIntAttribute ("editorWidth", editorWidth.load()));
    editorHeight.store (state->getIntAttribute ("editorHeight", editorHeight.load()));
    zoomFactor.store ((float) state->getDoubleAttribute ("zoomFactor", 1.0));
    ampScale.store ((float) state->getDoubleAttribute ("ampScale", 1.0));
    hueOffset.store ((float) state->getDoubleAttribute ("hueOffset", 0.0));
    showGrid.store (state->getBoolAttribute ("showGrid", false));
    bufferSeconds.store (snapBufferSeconds (juce::jlimit (30.0, 600.0,
                                                          state->getDoubleAttribute ("bufferSeconds", bufferSeconds.load()))));

    if (settings != nullptr)
    {
        // A loaded session also becomes the starting point for later instances, as readSettings
        // takes these three values from the file.
        settings->setValue ("hueOffset", (double) hueOffset.load());
        settings->setValue ("showGrid", showGrid.load());
        settings->setValue ("bufferSeconds", bufferSeconds.load());
        settings->saveIfNeeded();
    }
}
