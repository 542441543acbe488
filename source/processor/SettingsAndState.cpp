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

    // JUCE reads a settings file as its binary form first, whatever form it writes:
    // it counts that form's values down in a signed int, which overflows on the
    // lowest one. Its XML reader steps over a character's continuation bytes without
    // looking at them, so a text that ends inside a character sends it past the end
    // of its buffer. We only ever write XML in UTF-8: any other file is unreadable,
    // and the constructor's first save would replace it whole anyway.
    static bool isUnreadableSettingsFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        // A file that cannot be read at all JUCE turns away by itself.
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.getSize() == 0)
            return false;

        if (bytes.getSize() >= 4)
        {
            const auto magic = juce::ByteOrder::littleEndianInt (bytes.getData());

            if (magic == juce::ByteOrder::makeInt ('P', 'R', 'O', 'P') || magic == juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
                return true;
        }

        const auto size = (int) juce::jmin (bytes.getSize(), (size_t) std::numeric_limits<int>::max());
        return ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), size);
    }

    std::unique_ptr<juce::PropertiesFile> createSettingsFile()
    {
        const auto file = settingsFileLocation();

        if (isUnreadableSettingsFile (file))
            file.deleteFile();

        return std::make_unique<juce::PropertiesFile> (file, settingsFileOptions());
    }
}

namespace
{
    // Written by getStateInformation and checked by setStateInformation; changing it would make
    // sessions already saved be ignored.
    const juce::Identifier stateTag { "MirrowellState" };

    using mirrowell::settingValues::floatOr;
    using mirrowell::settingValues::readDouble;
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

    // JUCE's own double readers overflow on an exponent of ten digits or more.
    double doubleValueOf (const juce::PropertySet& set, juce::StringRef key, double fallback)
    {
        return set.containsKey (key) ? readDouble (set.getValue (key)) : fallback;
    }

    double doubleAttributeOf (const juce::XmlElement& xml, juce::StringRef name, double fallback)
    {
        return xml.hasAttribute (name) ? readDouble (xml.getStringAttribute (name)) : fallback;
    }

    // JUCE's XML reader steps over a character's continuation bytes without looking
    // at them: a text that ends inside a character sends it past the end of its
    // buffer. Such a text is as unreadable as any other broken one.
    bool holdsValidText (const void* data, int sizeInBytes)
    {
        // The wrapper's reader turns these away by itself.
        if (data == nullptr || sizeInBytes <= 8)
            return true;

        const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto length = juce::jmin (sizeInBytes - 8, stated);
        return length <= 0 || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, length);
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
    hueOffset.store (floatOr (doubleValueOf (*settings, "hueOffset", 0.0), 0.0f));
    showGrid.store (intValueOf (*settings, "showGrid", 0) != 0);
    bufferSeconds.store (bufferSecondsOr (doubleValueOf (*settings, "bufferSeconds", 120.0), 120.0));

    settings->setValue ("bufferSeconds", bufferSeconds.load());
    settings->saveIfNeeded();

    editorWidth.store (intValueOf (*settings, "editorWidth", 900));
    editorHeight.store (intValueOf (*settings, "editorHeight", 420));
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
    if (! holdsValidText (data, sizeInBytes))
        return;

    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    // Finite values are kept as they are, however far outside a control's range,
    // so that what a host saves back loads again unchanged; what is not finite
    // counts as missing.
    editorWidth.store (intAttributeOf (*state, "editorWidth", editorWidth.load()));
    editorHeight.store (intAttributeOf (*state, "editorHeight", editorHeight.load()));
    zoomFactor.store (floatOr (doubleAttributeOf (*state, "zoomFactor", 1.0), 1.0f));
    ampScale.store (floatOr (doubleAttributeOf (*state, "ampScale", 1.0), 1.0f));
    hueOffset.store (floatOr (doubleAttributeOf (*state, "hueOffset", 0.0), 0.0f));
    showGrid.store (state->getBoolAttribute ("showGrid", false));
    bufferSeconds.store (bufferSecondsOr (doubleAttributeOf (*state, "bufferSeconds", bufferSeconds.load()),
                                          bufferSeconds.load()));

    if (settings != nullptr)
    {
        settings->setValue ("hueOffset", (double) hueOffset.load());
        settings->setValue ("showGrid", showGrid.load());
        settings->setValue ("bufferSeconds", bufferSeconds.load());
        settings->saveIfNeeded();
    }
}
