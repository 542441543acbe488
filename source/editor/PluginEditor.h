#pragma once

#include "processor/PluginProcessor.h"
#include "MirrorBlockSummaries.h"
#include "FrameDamage.h"
#include "FrameLayers.h"
#include "SleekLookAndFeel.h"
#include "ViewGeometry.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>
#include <vector>

// Befriended by the editor below, which gives this struct access to its private members.
struct MirrowellEditorTestAccess;

/** The plug-in window: a mirror of the capture ring drawn as a glowing envelope,
    with freeze, zoom, selection and drag-out. Everything here runs on the
    message thread. */
class MirrowellAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::DragAndDropContainer,
                                      public juce::Timer
{
public:
    // The editor keeps a reference to the processor, so the processor must outlive it.
    explicit MirrowellAudioProcessorEditor (MirrowellAudioProcessor&);
    ~MirrowellAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    /** The tip shown once in REAPER; it counts its own life down in ticks. */
    class ReaperHintToast : public juce::Component
    {
    public:
        void showToast();
        void hideToast();
        void tickToast();
        void paint (juce::Graphics&) override;

        /** The alpha scale for a countdown: a 20-tick fade-in, a 60-tick fade-out, squared. */
        static float fadeFactor (int ticksLeft);

        int countdown = 0;
    };

    /** The envelope as last drawn, reused while the view has not changed. */
    struct WaveformCache
    {
        // Lies outside the slider's range of 1 to 64, so a fresh cache matches no real zoom.
        float cachedZoom = -1.0f;
        int cachedCapacity = 0;
        int cachedVisible = 0;
        // Belongs with shownBottom: the same index in both is one pixel column, so they must have
        // equal length.
        std::vector<float> shownTop;
        std::vector<float> shownBottom;
        bool valid = false;
    };

    juce::Rectangle<int> getWaveformArea() const;
    juce::Rectangle<int> getPreferencesPanelArea() const;

private:
    friend struct MirrowellEditorTestAccess;

    void resetSelection();

    // View model and the refresh tick
    bool copyNewestSamples();
    void summariseMirror (int start, int count);
    void summariseWholeMirror();
    int computeViewStart (int visible) const;
    void applyFreeze (bool freeze);
    bool applyNewCapture();
    void clearSelection();
    void updateSelectionPixels();
    void updateSelectionPixelsFor (int capacity);
    mirrowell::view::PixelSpan sampleRangeToPixels (int a, int b, int width) const;
    std::int64_t wrapPosition (std::int64_t p) const;
    bool isViewFrozen() const;

    // Control handlers
    void wireControlHandlers();
    void rotatePalette (float hue);

    // Painting
    /** Where the waveform view lies in the editor. */
    struct WaveformAreas
    {
        juce::Rectangle<int> bounds;
        int x0 = 0, y0 = 0, columns = 0, envelopeHeight = 0;
        juce::Rectangle<float> panel;
    };

    WaveformAreas waveformAreas() const;
    bool showsEnvelope (const WaveformAreas&) const;
    /** Makes envelopeFrame the envelope of the frame to paint now, rebuilding its
        columns if they no longer hold. */
    void updateEnvelopeFrame (const WaveformAreas&);
    /** Everything the frame to paint now draws besides the envelope's picture. */
    FrameDamage::Overlays overlaysOf (const WaveformAreas&) const;
    /** The envelope's picture in the frame to paint now, envelopeFrame updated for it;
        none where the view shows no envelope. */
    FrameDamage::Envelope envelopeOf (const WaveformAreas&);
    /** Hands the frame the tick has just asked for to frameLayers, to be made before
        its paint comes. */
    void prepareFrameAhead();
    void paintWaveformView (juce::Graphics&);
    void paintPreferences (juce::Graphics&);

    // Mouse and keyboard
    bool isOnSelection (juce::Point<int>) const;
    void dropSelectionAndDrag();
    void updateDragSelection (const juce::MouseEvent&);
    static int snapToGrid (int x, int width, int divisions);

    // Preferences overlay
    void openPreferences();
    void closePreferences();

    // Drag-out export
    void startDragOut();
    bool exportSelection();
    bool writeWavToTemp (const juce::AudioBuffer<float>&);

    //==============================================================================
    MirrowellAudioProcessor& audioProcessor;

    juce::AudioBuffer<float> mirror;
    int validSamples = 0;
    int mirrorCapacity = 0;
    int mirrorChannels = 0;
    int mirrorWritePos = 0;
    mirrowell::envelope::MirrorBlockSummaries mirrorSummaries;   // kept in step with every write to mirror

    juce::TextButton freezeButton;
    juce::Slider zoomSlider;
    juce::ToggleButton gridToggle;
    juce::DrawableButton refreshButton { "Refresh", juce::DrawableButton::ImageFitted };
    juce::TextButton midButton { "M" };
    juce::TextButton sideButton { "S" };
    juce::TextButton stereoButton { "L+R" };
    juce::TextButton playbackCaptureButton { "Playback Capture" };
    bool playbackCaptureOn = true;
    juce::Slider ampSlider;
    float ampScale = 1.0f;

    ReaperHintToast toast;
    // Null if the SVG could not be parsed.
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::Rectangle<int> logoBounds;
    bool prefsOpen = false;
    bool panning = false;
    juce::Point<int> lastPanPos;

    // Being members, these vectors keep their memory from frame to frame, as resizing to the same
    // or a smaller width does not reallocate. The smoothed pair is separate because smooth()
    // cannot work in place.
    std::vector<float> columnTop;
    std::vector<float> columnBottom;
    std::vector<float> smoothTop;
    std::vector<float> smoothBottom;
    WaveformCache waveformCache;

    // Destroyed before the controls declared above it, since members go in reverse order. The
    // destructor therefore detaches it from the editor first.
    std::unique_ptr<SleekLookAndFeel> sleekLookAndFeel;
    int colourIndex = 0;
    // Six pairs, so valid indexes run from 0 to 5.
    std::vector<std::pair<juce::Colour, juce::Colour>> palette {
        { juce::Colour (0xff66ccff), juce::Colour (0xff003366) },
        { juce::Colour (0xffffff66), juce::Colour (0xff666600) },
        { juce::Colour (0xff88ff88), juce::Colour (0xff006600) },
        { juce::Colour (0xffff9933), juce::Colour (0xffcc6600) },
        { juce::Colour (0xffff4444), juce::Colour (0xff660000) },
        { juce::Colours::white, juce::Colours::lightgrey },
    };
    // Empty until the constructor copies the palette into it, ahead of the first rotation.
    std::vector<std::pair<juce::Colour, juce::Colour>> basePalette;

    juce::Slider hueSlider;
    juce::Label hueLabel;
    juce::Label bufferLabel;
    juce::ComboBox bufferCombo;

    // Holds a mirrowell::envelope::ViewMode value as an int: 0 stereo, 1 mid, 2 side.
    int viewMode = 0;
    float zoom = 1.0f;
    bool showGrid = false;
    int scrollPos = 0;
    // The destructor passes this size to the processor, so 900 x 420 is what it gets if nothing
    // has changed it.
    int lastWidth = 900;
    int lastHeight = 420;
    // Neither a write position nor a sample count can be negative, so the first comparison with
    // real values finds a difference.
    int cacheWritePos = -1;
    int cacheValidSamples = -1;
    bool autoFrozen = false;
    // The constructor replaces this 0 with -1 before the window is first laid out.
    int viewEnd = 0;
    bool selecting = false;
    bool selectionActive = false;
    bool selectionWraps = false;
    bool dragOutArmed = false;
    // 0 is a real ring position, so resetSelection() sets both ends to -1 when nothing is
    // selected. The constructor does this too, which makes the 0 here short-lived.
    std::int64_t selStart = 0;
    std::int64_t selEnd = 0;
    int selPixelX = 0;
    int selPixelW = 0;
    int selPixelX2 = 0;
    int selPixelW2 = 0;
    bool resizePending = false;
    juce::uint32 resizeTime = 0;
    juce::Point<int> dragStart;
    bool pendingSelection = false;
    bool dragRectVisible = false;
    int dragX = 0;
    int dragW = 0;
    int flashCountdown = 0;
    int markerCountdown = 0;
    int markerX = -1;
    float level = 0.0f;
    float phase = 0.0f;
    // Starts at the settled end: in glowAmount() a settle of 1 cancels the fade-in terms and
    // leaves the level alone, while 0 gives the full glow.
    float settle = 1.0f;
    int lastValidSamples = 0;
    juce::File lastExportFile;
    int visibleSamples = 0;
    // An int here, while RingView takes a 64-bit start and wraps it into the ring itself.
    int viewStart = 0;

    // What a frame is drawn from, kept between frames.
    FrameLayers::EnvelopeFrame envelopeFrame;
    int envelopeGeneration = 0;
    bool framesLayered = false; // whether the last paint drew from frameLayers
    FrameDamage frameDamage;
    FrameLayers frameLayers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirrowellAudioProcessorEditor)
};
