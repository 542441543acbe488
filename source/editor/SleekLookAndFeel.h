#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's flat, dark look: buttons without backgrounds, the active view mode
    lit orange, the Playback Capture button as a frame icon, a combo box that draws
    no box of its own and plain popup rows. It also keeps the master refresh image
    that the Refresh button's tinted images are made from. */
struct SleekLookAndFeel : public juce::LookAndFeel_V4
{
    SleekLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The frame icon of the Playback Capture button, in the button's local space. */
    static juce::Path makeCaptureFrameIcon (juce::Rectangle<float> buttonBounds);

    std::unique_ptr<juce::Drawable> refreshIcon;
};
