#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mirrowell::host
{
    /** What the X server shows in an area of the screen, windows of every
        process included: a plug-in's editor is drawn by the plug-in's own copy
        of JUCE, so only the screen holds it together with the host's. An
        invalid image when there is no display. */
    juce::Image captureScreen (juce::Rectangle<int> area);

    /** Lets X errors pass, as JUCE does in a JUCE application. A program with no
        JUCEApplication gets no such handler, and Xlib's default one ends the
        process at the first harmless error (JUCE asks for window-manager
        properties that Xvfb without a window manager lacks). */
    void ignoreXErrors();
}
