#include "PluginProcessor.h"

#include "SettingValues.h"
#include "SettingsFile.h"

#include <limits>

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

    // JUCE reads a settings file as its binary form first, whatever form it writes,
    // and counts that form's values down in a signed int, which overflows on the
    // lowest one. We only ever write XML: a binary file with that count is unreadable,
    // and the first save would replace it whole anyway.
    static bool holdsCountJuceCannotRead (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        const auto magic = in.readInt();

        if (magic == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'))
            return in.readInt() == std::numeric_limits<int>::min();

        if (magic == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
        {
            juce::SubregionStream body (&in, 4, -1, false);
            juce::GZIPDecompressorInputStream unzipped (body);
            return unzipped.readInt() == std::numeric_limits<int>::min();
        }

        return false;
    }

    std::unique_ptr<juce::PropertiesFile> createSettingsFile()
    {
        const auto file = settingsFileLocation();

        if (holdsCountJuceCannotRead (file))
            file.deleteFile();

        return std::make_unique<juce::PropertiesFile> (file, settingsFileOptions());
    }
}

namespace
{
    const juce::Identifier stateTag { "MirrowellState" };

    using mirrowell::settingValues::floatOr;
    using mirrowell::settingValues::readInt;

    // JUCE's own int readers negate the lowest int with an overflow; these give
    // the same values for every other text.
    int intValueOf (const juce::PropertySet& set, juce::StringRef key, int fallback)
    {
        return set.containsKey (key) ? readInt (set.getValue (key)) : fallback;
    }

    int intAttributeOf (const juce::XmlElement& xml, juce::StringRef name, int fallback)
    {
        return xml.hasAttribute (name) ? readInt (xml.getStringAttribute (name)) : fallback;
    }

    // A length that is not a number counts as missing; limited and snapped as a
    // NaN it would fail both thresholds and pick the longest ring.
    double bufferSecondsOr (double seconds, double fallback)
    {
        return MirrowellAudioProcessor::snapBufferSeconds (
            mirrowell::settingValues::finiteWithin (seconds, fallback, 30.0, 600.0));
    }
}

void MirrowellAudioProcessor::readSettings()
{
    hueOffset.store (floatOr (settings->getDoubleValue ("hueOffset", 0.0), 0.0f));
    showGrid.store (intValueOf (*settings, "showGrid", 0) != 0);
    bufferSeconds.store (bufferSecondsOr (settings->getDoubleValue ("bufferSeconds", 120.0), 120.0));

    settings->setValue ("bufferSeconds", bufferSeconds.load());
    settings->saveIfNeeded();

    editorWidth.store (intValueOf (*settings, "editorWidth", 900));
    editorHeight.store (intValueOf (*settings, "editorHeight", 420));
}

void MirrowellAudioProcessor::setHueAndGrid (float hue, bool grid)
{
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

    settings->setValue ("editorWidth", editorWidth.load());
    settings->setValue ("editorHeight", editorHeight.load());
    settings->saveIfNeeded();

    copyXmlToBinary (state, destData);
}

void MirrowellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    // Finite values are kept as they are, however far outside a control's range,
    // so that what a host saves back loads again unchanged; what is not finite
    // counts as missing.
    editorWidth.store (intAttributeOf (*state, "editorWidth", editorWidth.load()));
    editorHeight.store (intAttributeOf (*state, "editorHeight", editorHeight.load()));
    zoomFactor.store (floatOr (state->getDoubleAttribute ("zoomFactor", 1.0), 1.0f));
    ampScale.store (floatOr (state->getDoubleAttribute ("ampScale", 1.0), 1.0f));
    hueOffset.store (floatOr (state->getDoubleAttribute ("hueOffset", 0.0), 0.0f));
    showGrid.store (state->getBoolAttribute ("showGrid", false));
    bufferSeconds.store (bufferSecondsOr (state->getDoubleAttribute ("bufferSeconds", bufferSeconds.load()),
                                          bufferSeconds.load()));

    if (settings != nullptr)
    {
        settings->setValue ("hueOffset", (double) hueOffset.load());
        settings->setValue ("showGrid", showGrid.load());
        settings->setValue ("bufferSeconds", bufferSeconds.load());
        settings->saveIfNeeded();
    }
}
