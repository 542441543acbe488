#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The parts of a frame that the editor keeps between frames, each with what it
    was drawn from: the panel; the coverage of the envelope's shapes for the geometry
    drawn last; and the panel with the envelope over it. A frame that repeats the one
    before is one image copy plus the overlays; one whose geometry stayed but whose
    look moved is coloured from the kept coverage; any other is the panel's copy with
    the envelope drawn over it.

    When the envelope must be rasterised it is done in vertical strips. JUCE's edge
    table keeps, for every pixel row, one item for every edge that crosses it, and
    sorts and walks them all; its rows are as wide as the clip. A strip is drawn from
    only its own columns plus a margin wider than the widest stroke's reach, clipped
    to the strip and to the rows it reaches, which gives the same pixels inside it
    with few items per row and small tables. */
class FrameLayers
{
public:
    /** The animated alphas and the outline's width of one frame. */
    struct EnvelopeLook
    {
        float glow, bodyAlpha, outlineAlpha, outlineWidth;
    };

    /** What the envelope layer was drawn from; animated values are kept in steps
        finer than a pixel's 8-bit resolution. */
    struct EnvelopeKey
    {
        int generation = -1;
        float ampScale = 0.0f;
        juce::uint32 colour = 0;
        int width = 0, height = 0, glow = 0, bodyAlpha = 0, outlineAlpha = 0, outlineWidth = 0;

        bool operator== (const EnvelopeKey& o) const
        {
            return generation == o.generation && ampScale == o.ampScale && colour == o.colour && width == o.width
                   && height == o.height && glow == o.glow && bodyAlpha == o.bodyAlpha
                   && outlineAlpha == o.outlineAlpha && outlineWidth == o.outlineWidth;
        }

        static EnvelopeKey of (int generation, float ampScale, juce::Colour, juce::Rectangle<int> bounds, const EnvelopeLook&);
    };

    /** The envelope's corners: column i lies at x = x0 + i, with its lower edge at
        row bottom[i] and its upper edge at row top[i]. */
    struct Outline
    {
        int x0 = 0;
        std::vector<float> bottom, top;

        int columns() const { return (int) bottom.size(); }
    };

    /** The closed envelope path of columns first … last: along the lower edge to the
        right, back along the upper edge, closed. All columns give the whole path. */
    static juce::Path makePath (const Outline&, int first, int last);

    /** The panel, drawn as it is painted. */
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> panel);

    /** The glow, the body and the outline of the envelope path, drawn as they are painted. */
    static void drawEnvelope (juce::Graphics&, const juce::Path&, juce::Colour, const EnvelopeLook&);

    /** The same as drawEnvelope of the whole outline's path, strip by strip, over the
        panel image drawn at panelOrigin. */
    static void drawEnvelopeInStrips (juce::Graphics&, const Outline&, juce::Colour, const EnvelopeLook&,
                                      const juce::Image& panel, juce::Point<int> panelOrigin);

    //==============================================================================
    /** The panel alone at this size, from the kept image. */
    void paintBackground (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<float> panel);

    /** The panel with the envelope over it: from the kept image while the key is the
        one it was drawn with, else drawn afresh (and kept when it repeats). */
    void paintEnvelope (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<float> panel, const EnvelopeKey&,
                        const Outline&, juce::Colour, const EnvelopeLook&);

    /** Columns per strip and the columns drawn beyond each side of a strip. */
    static constexpr int stripColumns = 128;
    static constexpr int stripMargin = 8;

private:
    template <typename Draw, typename Restore>
    static void forEachStrip (juce::Graphics&, const Outline&, Draw&&, Restore&&);

    /** One of the envelope's shapes, in opaque white: a glow pass (0, 1, 2), the body (3)
        or the outline (4). */
    static void drawShape (juce::Graphics&, const juce::Path&, int shape, float outlineWidth);

    void preparePanel (juce::Rectangle<int> bounds, juce::Rectangle<float> panel);
    void prepareCoverage (const EnvelopeKey&, juce::Rectangle<int> bounds, const Outline&, const EnvelopeLook&);
    void colourFromCoverage (juce::Colour, const EnvelopeLook&);

    juce::Image panelLayer;
    juce::Image envelopeLayer;
    EnvelopeKey envelopeKey, lastKey;

    /** How much of each pixel the glow passes, the body and the outline cover, one byte
        a pixel over the rows they reach, for the geometry last drawn. A frame with that
        geometry whose alphas or outline moved is coloured from them rather than
        rasterised again: the outline alone is drawn again when its width moved. */
    struct Coverage
    {
        int generation = -1;
        float ampScale = 0.0f;
        int width = 0, height = 0, top = 0, outlineWidth = -1;
        juce::Image shapes[5];

        bool fits (const EnvelopeKey& k) const
        {
            return generation == k.generation && ampScale == k.ampScale && width == k.width && height == k.height;
        }
    };

    Coverage coverage;
    int layerTop = 0, layerBottom = 0; // rows of envelopeLayer that differ from the panel
};
