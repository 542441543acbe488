#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mirrowell
{
    /** Every font the editor uses is made here: JUCE 8 deprecates the Font
        constructors that JUCE 7 has, so moving on is one edit. */
    inline juce::Font plainFont (float height)
    {
        return juce::Font (height, juce::Font::plain);
    }

    inline juce::Font boldFont (float height)
    {
        return juce::Font (height, juce::Font::bold);
    }
}
