#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mirrowell
{
    /** Hands files to the system's file drag, from a component under the pointer. */
    using FileDragStarter = void (*) (const juce::StringArray& files, juce::Component& source);

    /** The starter the editor calls. Without a display there is no drag to see, so
        tests put one of their own here that records what would be dragged. */
    inline FileDragStarter& fileDragStarter()
    {
        // The drop target may copy the file but must not move it away.
        static FileDragStarter starter = [] (const juce::StringArray& files, juce::Component& source)
        {
            juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, nullptr);
        };

        return starter;
    }
}
