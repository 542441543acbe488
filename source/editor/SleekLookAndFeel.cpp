/*
 * Replaces the stock JUCE drawing of text buttons, popup rows and combo boxes with flat versions.
 * The constructor fills the colour table for the drawing that is still inherited, while the
 * overrides mostly pick their own colours. Since the button background paints nothing, a button's
 * state shows in drawButtonText alone, which sends the capture button to makeCaptureFrameIcon and
 * draws a label for the others.
 */
#include "SleekLookAndFeel.h"

#include "Fonts.h"

SleekLookAndFeel::SleekLookAndFeel()
{
    // Button labels and popup rows choose their text colours in their overrides, so changing the
    // matching IDs here does not recolour them.
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffbbbbbb));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff555555));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff222222));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff222222));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff555555));
    setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
}

void SleekLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

// Fits the largest centred square into the reduced bounds and puts one bracket in each corner. A
// 40 x 30 button reduces to 28 x 18, so the side is 18, the square starts at (11, 6), the brackets
// span 13 to 27 across and 8 to 22 down, and each arm is 5.04 long.
juce::Path SleekLookAndFeel::makeCaptureFrameIcon (juce::Rectangle<float> buttonBounds)
{
    const auto area = buttonBounds.reduced (6.0f);
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto x0 = area.getX() + (area.getWidth() - side) * 0.5f;
    const auto y0 = area.getY() + (area.getHeight() - side) * 0.5f;
    const auto arm = side * 0.28f;
    // The inset of 2 leaves room for the stroke, which is 2 wide and reaches 1 beyond the path.
    const auto left = x0 + 2.0f, top = y0 + 2.0f, right = x0 + side - 2.0f, bottom = y0 + side - 2.0f;

    juce::Path icon;
    const auto bracket = [&icon] (float ax, float ay, float cx, float cy, float bx, float by)
    {
        // A new sub-path for each corner keeps the brackets apart; without it a line would join
        // them.
        icon.startNewSubPath (ax, ay);
        icon.lineTo (cx, cy);
        icon.lineTo (bx, by);
    };

    bracket (left + arm, top, left, top, left, top + arm);
    bracket (right - arm, top, right, top, right, top + arm);
    bracket (left + arm, bottom, left, bottom, left, bottom - arm);
    bracket (right - arm, bottom, right, bottom, right, bottom - arm);
    return icon;
}

void SleekLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // The button is recognised by its component ID, so its label can change without losing the
    // icon. The early return keeps that label from being drawn over the icon.
    if (button.getComponentID() == "playbackCapture")
    {
        // The toggled state is tested first, so an active capture button stays red under the
        // mouse.
        const auto colour = button.getToggleState() ? juce::Colour (0xffff3b30)
                          : shouldDrawButtonAsHighlighted ? juce::Colours::lightgrey
                          : juce::Colours::grey.withAlpha (0.9f);

        g.setColour (colour);
        g.strokePath (makeCaptureFrameIcon (button.getLocalBounds().toFloat()),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Orange needs both the radio group 1001 and the on state; a toggled button outside that group
    // stays white.
    auto colour = (button.getRadioGroupId() == 1001 && button.getToggleState()) ? juce::Colour (0xffff9933)
                                                                               : juce::Colours::white;

    // Tested last so that a disabled button is grey even when it is the selected one of its group.
    if (! button.isEnabled())
        colour = juce::Colours::grey;

    g.setColour (colour);
    g.setFont (g.getCurrentFont().withHeight ((float) button.getHeight() * 0.5f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

void SleekLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                          bool isHighlighted, bool, bool, const juce::String& text,
                                          const juce::String&, const juce::Drawable*, const juce::Colour* textColour)
{
    // A separator keeps its row but stays blank.
    if (isSeparator)
        return;

    // Rows are drawn at 12 although getPopupMenuFont, which JUCE uses to measure them, returns 13,
    // so the text has a little spare width.
    g.setFont (g.getCurrentFont().withHeight (12.0f));
    g.setColour (isHighlighted ? juce::Colours::white
                               : textColour != nullptr ? *textColour
                               : juce::Colours::grey);

    // Leaves 8 pixels on the left and 2 on the right: a row of 100 x 20 gives a text area of 90 x
    // 18. Tiny rows are clamped to zero size.
    const auto textArea = juce::Rectangle<int> (area.getX() + 8, area.getY() + 1,
                                                juce::jmax (0, area.getWidth() - 10), juce::jmax (0, area.getHeight() - 2));
    g.drawText (text, textArea, juce::Justification::centredLeft, false);
}

juce::Font SleekLookAndFeel::getPopupMenuFont() { return mirrowell::plainFont (13.0f); }
int SleekLookAndFeel::getPopupMenuBorderSize() { return 4; }

void SleekLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // Transparent on purpose: the overlay behind the box shows through.
    g.setColour (juce::Colours::transparentBlack);
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 4.0f);
}

juce::Font SleekLookAndFeel::getComboBoxFont (juce::ComboBox&) { return mirrowell::plainFont (14.0f); }
