#pragma once

#include "CoverageRasteriser.h"
#include "FramePreparer.h"
#include "RenderWorkers.h"
#include "StrokeOutline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The parts of a frame that the editor keeps between frames, each with what it
    was drawn from: the panel; the coverage of the envelope's shapes for the geometry
    drawn last; and the panel with the envelope, and the M or S view's bands, over it.
    A frame that repeats the one before is one image copy plus the overlays; any other
    is the kept panel's rows with the envelope coloured over them from the shapes'
    coverage, which is made again only for a shape whose geometry moved (the outline's
    also for its width). Where only the strokes' look moved, only the columns they
    cover are coloured again.

    The coverage is what JUCE's renderer would blend where it fills or strokes the
    shape: JUCE's stroke outlines, made with its arithmetic (StrokeOutline), swept by
    our own rasteriser (CoverageRasteriser). In a large window each stroke's outline
    is made in pieces, each shape covered in bands of rows, and the rows coloured in
    bands, side by side on a few helper threads (RenderWorkers): one thread cannot
    keep the frame rate there.

    The tick can hand a frame over as soon as it has asked for its paint; its picture
    is then made on a thread of its own (FramePreparer) while the message thread waits
    for the paint, which finds it made. Every call here first waits for that thread. */
class FrameLayers
{
public:
    FrameLayers() = default;
    ~FrameLayers();

    /** The animated alphas and the outline's width of one frame. */
    struct EnvelopeLook
    {
        float glow, bodyAlpha, outlineAlpha, outlineWidth;
    };

    /** The M or S view's bands over the envelope: one or two vertical gradients, each
        filling its area, pulsing with the animation. */
    struct Bands
    {
        int count = 0;
        juce::ColourGradient gradients[2];
        juce::Rectangle<float> areas[2];
        float edge = 0.0f; // the alpha they reach
    };

    /** What the envelope layer was drawn from; animated values are kept in steps
        finer than a pixel's 8-bit resolution. */
    struct EnvelopeKey
    {
        int generation = -1;
        float ampScale = 0.0f;
        juce::uint32 colour = 0;
        int width = 0, height = 0, glow = 0, bodyAlpha = 0, outlineAlpha = 0, outlineWidth = 0, bands = 0;

        bool operator== (const EnvelopeKey& o) const
        {
            return generation == o.generation && ampScale == o.ampScale && colour == o.colour && width == o.width
                   && height == o.height && glow == o.glow && bodyAlpha == o.bodyAlpha
                   && outlineAlpha == o.outlineAlpha && outlineWidth == o.outlineWidth && bands == o.bands;
        }

        static EnvelopeKey of (int generation, float ampScale, juce::Colour, juce::Rectangle<int> bounds, const EnvelopeLook&,
                               const Bands&);
    };

    /** The envelope's corners: column i lies at x = x0 + i, with its lower edge at
        row bottom[i] and its upper edge at row top[i]. */
    struct Outline
    {
        int x0 = 0;
        std::vector<float> bottom, top;

        int columns() const { return (int) bottom.size(); }
    };

    /** All that one frame's envelope is drawn from. */
    struct EnvelopeFrame
    {
        juce::Rectangle<int> bounds;
        juce::Rectangle<float> panel;
        EnvelopeKey key;
        Outline outline;
        juce::Colour colour;
        EnvelopeLook look {};
        Bands bands;
    };

    /** The closed envelope path: along the lower edge to the right, back along the
        upper edge, closed. */
    static juce::Path makePath (const Outline&);

    /** The panel, drawn as it is painted. */
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> panel);

    /** The glow, the body and the outline of the envelope path, drawn as they are painted. */
    static void drawEnvelope (juce::Graphics&, const juce::Path&, juce::Colour, const EnvelopeLook&);

    /** The bands of a view mode over the envelope's area at this phase of the animation:
        none in the L+R view. */
    static Bands bandsOf (int viewMode, float phase, juce::Rectangle<float> envelope);

    /** The bands, drawn as they are painted. */
    static void drawBands (juce::Graphics&, const Bands&);

    /** The rows of the editor in which a frame's picture can differ from the bare panel. */
    static juce::Range<int> rowsOf (const EnvelopeFrame&);

    //==============================================================================
    /** The panel alone at this size, from the kept image. */
    void paintBackground (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<float> panel);

    /** The panel with the envelope and the bands over it: the kept picture while the key
        is the one it was drawn with, else the picture coloured afresh from the shapes'
        coverage. (The bands are coloured into it as JUCE fills them at 1:1 pixels with its
        origin at the editor's.) */
    void paintEnvelope (juce::Graphics&, const EnvelopeFrame&);

    /** Starts making the picture of a frame about to be painted, and returns: the
        paintEnvelope of this frame that follows finds it made, or, if that frame has
        changed meanwhile, makes its own. Frames handed over and not painted are made
        twice running at most, so a window that is not painted costs nothing for long.

        A frame made ahead that a later tick replaces before its paint is work lost, so
        a small window, which keeps its rate on the message thread, has only its dear
        frames made ahead: those whose geometry moved. */
    void prepareAhead (const EnvelopeFrame&);

    /** Whether a frame handed over now could be made: not after two that were not
        painted. */
    bool takesAhead() const { return unpaintedAhead < 2; }

    /** The logo, drawn within its bounds as it is painted, from the kept image while its
        size and drawable are the ones it was drawn with. */
    void paintLogo (juce::Graphics&, const juce::Drawable&, juce::Rectangle<int> bounds);

    /** Lets go of everything kept: the next frame is drawn afresh. */
    void forget();

private:
    /** The envelope path placed for one of its shapes: a glow pass's stroke (0, 1, 2), the
        body (3) or the outline's stroke (4); and a stroke's thickness. */
    static juce::Path placedPath (const juce::Path&, int shape);
    static float thicknessOf (int shape, float outlineWidth);

    /** The rows of the editor every shape of the envelope stays within. */
    static juce::Range<int> shapeRows (const Outline&, juce::Rectangle<int> bounds);

    /** Whether a window of this many pixels has its frames made on the helpers too. */
    static bool helped (int pixels);

    /** Runs task (0) … task (count - 1), on the helpers too in a helped window. */
    void runTasks (int count, int pixels, const std::function<void (int)>& task);

    void preparePanel (juce::Rectangle<int> bounds, juce::Rectangle<float> panel);
    /** Colours envelopeLayer for the frame, from the panel made for its bounds. */
    void prepareEnvelope (const EnvelopeFrame&);
    /** Waits until no frame is being made ahead. */
    void finishAhead();
    void prepareCoverage (const EnvelopeKey&, juce::Rectangle<int> bounds, const Outline&, const EnvelopeLook&,
                          const bool (&needed)[5]);
    /** The lines of each shape to make, a stroke's in `ways` pieces side by side. */
    void makeLines (const int* toMake, int count, juce::Rectangle<int> rows, float outlineWidth, int ways, int pixels);

    /** The coverage of each shape to make, into its mask: its rows split into `ways`
        bands, covered side by side. */
    void coverShapes (const int* toMake, int count, juce::Rectangle<int> rows,
                      std::optional<juce::Image::BitmapData> (&masks)[5], int ways, int pixels);

    void colourFromCoverage (juce::Colour, const float (&alphas)[5], const bool (&needed)[5], const Bands&);
    /** A shape's colour as JUCE's blend of it at one coverage takes it: scaled by the
        coverage, and what is left of the pixel under it. */
    struct Blend
    {
        juce::uint32 alphaGreen = 0, redBlue = 0, remaining = 0x100; // as made: leaves every pixel as it is

        bool changesNothing() const { return alphaGreen == 0 && redBlue == 0 && remaining == 0x100; }

        /** Blends it over a pixel's green and its red and blue, as PixelRGB holds them. */
        void apply (juce::uint32& green, juce::uint32& redAndBlue) const noexcept
        {
            const auto clamped = [] (juce::uint32 x) { return (x | (0x01000100u - ((x >> 8) & 0x00010001u))) & 0x00ff00ffu; };
            green = clamped (alphaGreen + (green * remaining >> 8)) & 0xff;
            redAndBlue = clamped (redBlue + ((redAndBlue * remaining >> 8) & 0x00ff00ffu));
        }
    };

    using BlendTable = Blend[256];

    static Blend blendOf (juce::PixelARGB colour, juce::uint32 level);
    static void makeBlendTable (juce::PixelARGB colour, BlendTable&);

    /** For each row of the layer, the blend each band gives it; rows the band misses
        get one that changes nothing. */
    struct BandRows
    {
        int begin = 0, end = 0; // the columns the bands fill
        std::vector<Blend> blends[2];

        bool reach (int row) const
        {
            return ! (blends[0][(size_t) row].changesNothing() && blends[1][(size_t) row].changesNothing());
        }
    };

    void prepareBandRows (const Bands&, int height);
    static void blendRow (juce::uint8* line, int pixelStride, int width, const Blend&);
    static void colourRow (juce::uint8* line, int pixelStride, int width, const juce::uint8* const* cover,
                           const BlendTable* blends, int used);

    juce::Image panelLayer;
    juce::Image envelopeLayer;
    juce::Image logoLayer;
    const juce::Drawable* logoDrawn = nullptr;
    EnvelopeKey envelopeKey;

    /** How much of each pixel the glow passes, the body and the outline cover, one byte
        a pixel over the rows they reach, for the geometry last drawn, with the path they
        were made from. A shape's coverage is made when a frame first needs it: the
        glow passes not at all while the glow is too faint to draw. */
    struct Coverage
    {
        int generation = -1;
        float ampScale = 0.0f;
        int width = 0, height = 0, top = 0;
        juce::Path path;
        juce::Image shapes[5];
        int drawnWith[5] { -1, -1, -1, -1, -1 }; // the outline's width key, 0 for the rest; -1: not made
        std::vector<std::uint64_t> groups[5]; // of each shape's rows: the groups of columns it covers

        bool fits (const EnvelopeKey& k) const
        {
            return generation == k.generation && ampScale == k.ampScale && width == k.width && height == k.height;
        }
    };

    // The shapes' lines, and a rasteriser for each band of rows covered side by side.
    static constexpr int maxBands = 16;
    StrokeOutline outlines[5];
    ShapeLines shapeLines[5];
    std::vector<CoverageRasteriser> rasterisers;
    juce::SharedResourcePointer<RenderWorkers> workers;
    Coverage coverage;
    int layerTop = 0, layerBottom = 0; // rows of envelopeLayer that differ from the panel

    // What envelopeLayer was last coloured with, where only the strokes can have moved
    // since: the body's coverage (counted each time it is made) and its colour, and
    // for each row the groups of columns the strokes covered. A frame that changes
    // only the strokes' look colours those groups alone, and the ones they cover now.
    int bodiesMade = 0, colouredBody = -1;
    juce::uint32 colouredBodyColour = 0;
    std::vector<std::uint64_t> colouredStrokes;
    int colouredBands = -1;
    BandRows bandRows;

    // The frame handed over to be made ahead of its paint, and how many were handed
    // over since a paint. Declared last, so that its thread has stopped before
    // anything it uses goes.
    EnvelopeFrame ahead;
    int unpaintedAhead = 0;
    std::unique_ptr<FramePreparer> preparer;
};
