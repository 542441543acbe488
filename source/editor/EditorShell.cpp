/*
 * Builds the editor window, takes it down again and works out its waveform and preferences areas.
 * The constructor reads the saved size, zoom, amplitude, grid, hue and buffer length from the
 * processor, limits the numbers to what the window can show, and sets the controls without sending
 * notifications. After that it wires the handlers, attaches the look-and-feel, starts the 60 Hz
 * timer and sets the size. The destructor detaches the look-and-feel and hands the last size back
 * to the processor. The area methods work from the current bounds on each call, so they follow
 * every resize.
 */
#include "PluginEditor.h"

#include "EmbeddedImages.h"
#include "Fonts.h"
#include "processor/SettingValues.h"

namespace
{
    // Gives null when the data cannot be read as an image, so the result has to be checked before
    // it is used.
    std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }

    void setUpPreferencesLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (mirrowell::plainFont (14.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::grey);
    }

    // The processor keeps whatever finite value a state or settings file held; the
    // window draws and computes only with what its slider can show. A NaN would
    // reach the renderer's integer bounds of every path drawn from it.
    float withinSliderRange (float value, float fallback, const juce::Slider& slider)
    {
        return mirrowell::settingValues::finiteWithin (value, fallback, (float) slider.getMinimum(),
                                                       (float) slider.getMaximum());
    }
}

MirrowellAudioProcessorEditor::MirrowellAudioProcessorEditor (MirrowellAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    // Every paint covers the whole editor, so nothing behind it is painted first.
    setOpaque (true);

    // Colours a copy, so the source drawable keeps its own fills and can be tinted again in
    // another colour.
    const auto makeTintedDrawable = [] (const juce::Drawable& source, juce::Colour colour)
    {
        auto copy = source.createCopy();

        // Only paths directly under the root are recoloured; a path inside a nested group keeps
        // its fill.
        if (auto* composite = dynamic_cast<juce::DrawableComposite*> (copy.get()))
            for (auto* child : composite->getChildren())
                if (auto* path = dynamic_cast<juce::DrawablePath*> (child))
                    path->setFill (juce::FillType (colour));

        return copy;
    };

    const auto setupModeButton = [this] (juce::TextButton& button)
    {
        button.setClickingTogglesState (true);
        // The shared group id makes the three buttons exclusive: switching one on switches the
        // others off.
        button.setRadioGroupId (1001);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (button);
    };

    // Read before anything lays the window out: every layout records its size in
    // the processor, and setting the resize limits lays out a 600 x 300 window.
    const auto openingWidth = audioProcessor.editorWidth.load();
    const auto openingHeight = audioProcessor.editorHeight.load();

    // Created before the controls are finished because the refresh icon is stored in it below; it
    // is attached to the editor only near the end.
    sleekLookAndFeel = std::make_unique<SleekLookAndFeel>();

    freezeButton.setButtonText ("Freeze");
    freezeButton.setClickingTogglesState (true);
    addAndMakeVisible (freezeButton);

    setupModeButton (midButton);
    setupModeButton (sideButton);
    setupModeButton (stereoButton);

    // 0 is stereoView in the envelope's ViewMode, so this has to agree with the stereo button
    // being the one switched on.
    viewMode = 0;
    midButton.setToggleState (false, juce::dontSendNotification);
    sideButton.setToggleState (false, juce::dontSendNotification);
    stereoButton.setToggleState (true, juce::dontSendNotification);

    playbackCaptureButton.setClickingTogglesState (true);
    playbackCaptureButton.setComponentID ("playbackCapture");
    playbackCaptureButton.setButtonText ({});
    playbackCaptureButton.setTooltip ("Playback Capture");
    playbackCaptureButton.setToggleState (true, juce::dontSendNotification);
    playbackCaptureOn = playbackCaptureButton.getToggleState();
    // The button was set without a notification, so the processor is told here; every new editor
    // therefore starts with capture on.
    audioProcessor.setPlaybackCaptureEnabled (playbackCaptureOn);
    addAndMakeVisible (playbackCaptureButton);

    zoomSlider.setRange (1.0, 64.0, 0.1);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Needs the setRange above: the limits come from the slider itself, which has a default range
    // until then.
    zoom = withinSliderRange (audioProcessor.zoomFactor.load(), 1.0f, zoomSlider);
    zoomSlider.setValue (zoom, juce::dontSendNotification);

    applyFreeze (false);

    viewEnd = -1;
    resetSelection();

    addAndMakeVisible (zoomSlider);

    ampSlider.setSliderStyle (juce::Slider::LinearVertical);
    ampSlider.setRange (0.25, 4.0, 0.01);
    ampSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    ampSlider.setDoubleClickReturnValue (true, 1.0);
    ampScale = withinSliderRange (audioProcessor.ampScale.load(), 1.0f, ampSlider);
    ampSlider.setValue (ampScale, juce::dontSendNotification);
    addAndMakeVisible (ampSlider);

    gridToggle.setButtonText ("Grid");
    gridToggle.setClickingTogglesState (true);
    addAndMakeVisible (gridToggle);
    // The grid, hue and buffer length controls are children from the start but begin hidden.
    gridToggle.setVisible (false);

    // Copied before rotatePalette is called below, so it holds the colours as they were before the
    // saved hue is applied.
    basePalette = palette;

    setUpPreferencesLabel (hueLabel, "Color Hue");
    addAndMakeVisible (hueLabel);
    hueLabel.setVisible (false);

    hueSlider.setRange (-1.0, 1.0, 0.001);
    hueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    hueSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (hueSlider);
    hueSlider.setVisible (false);

    showGrid = audioProcessor.showGrid.load();
    gridToggle.setToggleState (showGrid, juce::dontSendNotification);

    const auto hue = withinSliderRange (audioProcessor.hueOffset.load(), 0.0f, hueSlider);
    hueSlider.setValue (hue, juce::dontSendNotification);
    rotatePalette (hue);

    setUpPreferencesLabel (bufferLabel, "Buffer length");
    addAndMakeVisible (bufferLabel);
    bufferLabel.setVisible (false);

    bufferCombo.addItem ("2 minutes", 1);
    bufferCombo.addItem ("5 minutes", 2);
    bufferCombo.addItem ("10 minutes", 3);
    // The combo's own thresholds pick the item of any finite length.
    const auto seconds = mirrowell::settingValues::finiteWithin (audioProcessor.getBufferSeconds(), 120.0, 30.0, 600.0);
    // Lengths between the offered ones are sorted by 240 and 540 seconds: 200 shows as 2 minutes,
    // 300 as 5 and 560 as 10. Item ids start at 1 because a combo box uses 0 for no selection.
    bufferCombo.setSelectedId (seconds >= 540.0 ? 3 : (seconds >= 240.0 ? 2 : 1), juce::dontSendNotification);
    addAndMakeVisible (bufferCombo);
    bufferCombo.setVisible (false);

    sleekLookAndFeel->refreshIcon = parseSvg (EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg,
                                              EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize);

    // If the icon could not be parsed, the button is still added, just without images.
    if (const auto* master = sleekLookAndFeel->refreshIcon.get())
    {
        const auto normal = makeTintedDrawable (*master, juce::Colours::grey.withAlpha (0.9f));
        const auto down = makeTintedDrawable (*master, juce::Colours::lightgrey);
        // The button keeps copies, so the tinted drawables may end with this block. Without an
        // image for hovering it shows the normal one.
        refreshButton.setImages (normal.get(), nullptr, down.get());
    }

    refreshButton.setTooltip ("Refresh");
    addAndMakeVisible (refreshButton);

    // A frame repaints the whole window, controls and all, though they seldom change:
    // each is drawn from an image of its own until it repaints itself.
    for (auto* control : std::initializer_list<juce::Component*> { &freezeButton, &midButton, &sideButton, &stereoButton,
                                                                    &playbackCaptureButton, &zoomSlider, &ampSlider,
                                                                    &gridToggle, &hueLabel, &hueSlider, &bufferLabel,
                                                                    &bufferCombo, &refreshButton })
        control->setBufferedToImage (true);

    // Added after the controls, so it lies in front of them; since it ignores the mouse, clicks
    // still reach what it covers.
    addAndMakeVisible (toast);
    toast.setVisible (false);
    toast.setInterceptsMouseClicks (false, false);

    logoDrawable = parseSvg (EmbeddedImages::mirrowelllogo_svg, EmbeddedImages::mirrowelllogo_svgSize);

    // Every handler is in place before the first user event can reach a control.
    wireControlHandlers();

    setWantsKeyboardFocus (true);
    setLookAndFeel (sleekLookAndFeel.get());
    startTimerHz (60);

    copyNewestSamples();

    setResizable (true, true);
    setResizeLimits (600, 300, 2400, 1350);
    // Held to the same bounds as the resize limits: a saved 500 x 2000 opens as 600 x 1350.
    setSize (juce::jlimit (600, 2400, openingWidth), juce::jlimit (300, 1350, openingHeight));
}

MirrowellAudioProcessorEditor::~MirrowellAudioProcessorEditor()
{
    // The members, sleekLookAndFeel among them, are destroyed before the component base class, so
    // the component must let go of it first.
    setLookAndFeel (nullptr);
    audioProcessor.setEditorSize (lastWidth, lastHeight);
}

// Clears the flag, the pixel span and both ends together, so nothing of an earlier selection is
// left behind. The constructor also uses it for the starting state.
void MirrowellAudioProcessorEditor::resetSelection()
{
    selectionActive = false;
    selPixelX = selPixelW = 0;
    selStart = selEnd = -1;
}

// Leaves a margin of 6 pixels all round and 30 more at the bottom: a 600 x 300 window gives 588 x
// 258. The lower bound of 0 keeps the height from going negative in a window that has no size yet.
juce::Rectangle<int> MirrowellAudioProcessorEditor::getWaveformArea() const
{
    auto area = getLocalBounds().reduced (6);
    return area.withHeight (juce::jmax (0, area.getHeight() - 30));
}

// Takes a sixth off every side, which leaves the middle two thirds: 400 x 200 at (100, 50) in a
// 600 x 300 window.
juce::Rectangle<int> MirrowellAudioProcessorEditor::getPreferencesPanelArea() const
{
    return getLocalBounds().reduced (getWidth() / 6, getHeight() / 6);
}
