#pragma once

#include <juce_core/juce_core.h>

namespace mirrowell
{
    /** Creates a file that must not exist yet, not even as a link, and gives a stream
        writing to it. The temporary folder is shared with other users: a name
        that someone else has taken (or planted a link under) between choosing it
        and opening it is never written through.

        Gives null with `taken` set when the name exists, null with `taken` clear
        when the file could not be created for another reason. */
    std::unique_ptr<juce::OutputStream> createFileExclusively (const juce::File& file, bool& taken);

    /** The first name "prefix.suffix", "prefix2.suffix", "prefix3.suffix" … in the
        folder that can be created exclusively. `chosen` names the last file tried. */
    std::unique_ptr<juce::OutputStream> createFirstFreeFile (const juce::File& folder, const juce::String& prefix,
                                                             const juce::String& suffix, juce::File& chosen);
}
