#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's flat, dark look. It also keeps the master refresh image that the
    Refresh button's tinted images are made from. */
struct SleekLookAndFeel : public juce::LookAndFeel_V4
{
    SleekLookAndFeel();

    std::unique_ptr<juce::Drawable> refreshIcon;
};
