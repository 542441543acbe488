#include "FrameLayers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
    const juce::AffineTransform glowPlacement = juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f);
    const std::pair<float, float> glowPasses[] = { { 2.0f, 0.22f }, { 3.4f, 0.14f }, { 5.0f, 0.08f } };
}

FrameLayers::EnvelopeKey FrameLayers::EnvelopeKey::of (int generation, float ampScale, juce::Colour colour,
                                                       juce::Rectangle<int> bounds, const EnvelopeLook& look)
{
    return { generation, ampScale, colour.getARGB(), bounds.getWidth(), bounds.getHeight(),
             juce::roundToInt (look.glow * 1024.0f), juce::roundToInt (look.bodyAlpha * 1024.0f),
             juce::roundToInt (look.outlineAlpha * 1024.0f), juce::roundToInt (look.outlineWidth * 256.0f) };
}

juce::Path FrameLayers::makePath (const Outline& outline, int first, int last)
{
    juce::Path path;
    path.preallocateSpace (4 * (last - first + 1));
    path.startNewSubPath ((float) (outline.x0 + first), outline.bottom[(size_t) first]);

    for (int i = first + 1; i <= last; ++i)
        path.lineTo ((float) (outline.x0 + i), outline.bottom[(size_t) i]);

    for (int i = last; i >= first; --i)
        path.lineTo ((float) (outline.x0 + i), outline.top[(size_t) i]);

    path.closeSubPath();
    return path;
}

void FrameLayers::drawPanel (juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.fillAll (juce::Colour (0xff0d141c));

    juce::ColourGradient body (juce::Colour ((juce::uint8) 20, 24, 28, (juce::uint8) 235), 0.0f, panel.getY(),
                               juce::Colour ((juce::uint8) 10, 12, 16, (juce::uint8) 230), 0.0f, panel.getBottom(), false);
    body.addColour (0.5, juce::Colour ((juce::uint8) 26, 30, 36, (juce::uint8) 240));
    g.setGradientFill (body);
    g.fillRoundedRectangle (panel, 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f,
                            juce::jmax (0.0f, panel.getWidth() - 1.0f), juce::jmax (0.0f, panel.getHeight() - 1.0f), 6.0f, 1.0f);

    const auto highlight = juce::jmax (0.0f, panel.getHeight() * 0.18f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, panel.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, panel.getY() + highlight, false));
    g.fillRoundedRectangle (panel.getX(), panel.getY(), panel.getWidth(), highlight, 6.0f);
}

void FrameLayers::drawEnvelope (juce::Graphics& g, const juce::Path& path, juce::Colour colour, const EnvelopeLook& look)
{
    {
        const juce::Graphics::ScopedSaveState saved (g);
        auto glowPath = path;
        glowPath.applyTransform (glowPlacement);

        for (const auto& [width, factor] : glowPasses)
        {
            const auto alpha = look.glow * factor;

            if (alpha <= 0.001f)
                continue;

            g.setColour (colour.withAlpha (alpha));
            g.strokePath (glowPath, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            glowPath.applyTransform (juce::AffineTransform::translation (0.0f, 0.08f));
        }
    }

    g.setColour (colour.withAlpha (look.bodyAlpha));
    g.fillPath (path);

    auto outline = path;
    outline.applyTransform (juce::AffineTransform::translation (0.0f, -0.1f));
    g.setColour (colour.withAlpha (look.outlineAlpha));
    g.strokePath (outline, juce::PathStrokeType (look.outlineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void FrameLayers::drawShape (juce::Graphics& g, const juce::Path& path, int shape, float outlineWidth)
{
    g.setColour (juce::Colours::white);

    if (shape < 3)
    {
        // Moved as the passes before it moved it, step by step, so that its points are
        // those of the pass drawn in one piece.
        auto glowPath = path;
        glowPath.applyTransform (glowPlacement);

        for (int i = 0; i < shape; ++i)
            glowPath.applyTransform (juce::AffineTransform::translation (0.0f, 0.08f));

        g.strokePath (glowPath, juce::PathStrokeType (glowPasses[shape].first, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
    }
    else if (shape == 3)
    {
        g.fillPath (path);
    }
    else
    {
        auto outline = path;
        outline.applyTransform (juce::AffineTransform::translation (0.0f, -0.1f));
        g.strokePath (outline, juce::PathStrokeType (outlineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

template <typename Draw, typename Restore>
void FrameLayers::forEachStrip (juce::Graphics& g, const Outline& outline, Draw&& draw, Restore&& restore)
{
    const auto columns = outline.columns();

    if (columns <= 0)
        return;

    // A stroke reaches at most half its width (2.5 px for the widest glow) past its
    // path, and a joint is made from the two segments that meet there: what a column
    // beyond the margin adds or leaves out cannot reach into the strip.
    static_assert (stripMargin >= 5);

    const auto area = g.getClipBounds();

    for (int first = 0; first < columns; first += stripColumns)
    {
        const auto last = juce::jmin (columns, first + stripColumns) - 1;
        const auto path = makePath (outline, juce::jmax (0, first - stripMargin), juce::jmin (columns - 1, last + stripMargin));

        // The outer strips also hold what the strokes draw beyond the first and last columns.
        const auto left = first == 0 ? area.getX() : outline.x0 + first;
        const auto right = last == columns - 1 ? area.getRight() : outline.x0 + last + 1;

        // Rows past the reach of every stroke, the glow's placement included, hold
        // nothing; leaving them out keeps each strip's edge table small.
        // (A level line has empty bounds, which a union would drop: the rows are taken by hand.)
        const auto bounds = path.getBounds(), glowBounds = bounds.transformedBy (glowPlacement);
        const auto top = (int) std::floor (juce::jmin (bounds.getY(), glowBounds.getY()) - 4.0f);
        const auto bottom = (int) std::ceil (juce::jmax (bounds.getBottom(), glowBounds.getBottom()) + 4.0f);

        // JUCE sizes a path's edge table by the clip and moves every edge beyond it
        // onto its last pixel, which then loses a 256th of its coverage for each of
        // the five shapes. Clipped one column wider, that pixel is the next strip's
        // first; it is given back what it held before that strip is drawn.
        const auto wider = right < area.getRight() ? 1 : 0;

        {
            const juce::Graphics::ScopedSaveState saved (g);

            if (g.reduceClipRegion (left, top, right + wider - left, bottom - top))
                draw (g, path);
        }

        if (wider > 0)
            restore (g, juce::Rectangle<int> (right, top, 1, bottom - top));
    }
}

void FrameLayers::drawEnvelopeInStrips (juce::Graphics& g, const Outline& outline, juce::Colour colour, const EnvelopeLook& look,
                                        const juce::Image& panel, juce::Point<int> panelOrigin)
{
    forEachStrip (g, outline,
                  [&] (juce::Graphics& strip, const juce::Path& path) { drawEnvelope (strip, path, colour, look); },
                  [&] (juce::Graphics& strip, juce::Rectangle<int> r)
                  {
                      strip.drawImage (panel, r.getX(), r.getY(), 1, r.getHeight(),
                                       r.getX() - panelOrigin.x, r.getY() - panelOrigin.y, 1, r.getHeight());
                  });
}

//==============================================================================
void FrameLayers::preparePanel (juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    if (panelLayer.getWidth() == bounds.getWidth() && panelLayer.getHeight() == bounds.getHeight())
        return;

    // Opaque, so that drawing it is a plain copy of its rows.
    panelLayer = juce::Image (juce::Image::RGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), false);
    juce::Graphics layer (panelLayer);
    layer.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()));
    drawPanel (layer, panel);
    envelopeLayer = {};
    envelopeKey = lastKey = {};
    coverage = {};
}

void FrameLayers::paintBackground (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    preparePanel (bounds, panel);
    g.drawImageAt (panelLayer, bounds.getX(), bounds.getY());
}

void FrameLayers::prepareCoverage (const EnvelopeKey& key, juce::Rectangle<int> bounds, const Outline& outline,
                                   const EnvelopeLook& look)
{
    const auto drawInto = [&] (int shape)
    {
        auto& image = coverage.shapes[shape];
        image.clear (image.getBounds());
        juce::Graphics mask (image);
        mask.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) (-bounds.getY() - coverage.top)));
        forEachStrip (mask, outline,
                      [&] (juce::Graphics& strip, const juce::Path& path) { drawShape (strip, path, shape, look.outlineWidth); },
                      [&] (juce::Graphics&, juce::Rectangle<int> r) { image.clear (r.translated (-bounds.getX(), -bounds.getY() - coverage.top)); });
    };

    if (! coverage.fits (key))
    {
        // The rows every shape stays within, as each strip reckons its own.
        auto low = outline.top[0], high = low;

        for (int i = 0; i < outline.columns(); ++i)
        {
            low = juce::jmin (low, outline.top[(size_t) i], outline.bottom[(size_t) i]);
            high = juce::jmax (high, outline.top[(size_t) i], outline.bottom[(size_t) i]);
        }

        const auto glowLow = juce::Point<float> (0.0f, low).transformedBy (glowPlacement).y;
        const auto glowHigh = juce::Point<float> (0.0f, high).transformedBy (glowPlacement).y;
        const auto top = juce::jlimit (0, bounds.getHeight(), (int) std::floor (juce::jmin (low, glowLow) - 4.0f) - bounds.getY());
        const auto bottom = juce::jlimit (top, bounds.getHeight(),
                                          (int) std::ceil (juce::jmax (high, glowHigh) + 4.0f) - bounds.getY());

        coverage.generation = key.generation;
        coverage.ampScale = key.ampScale;
        coverage.width = key.width;
        coverage.height = key.height;
        coverage.top = top;
        coverage.outlineWidth = -1;

        for (auto& image : coverage.shapes)
            if (image.getWidth() != bounds.getWidth() || image.getHeight() != juce::jmax (1, bottom - top))
                image = juce::Image (juce::Image::SingleChannel, bounds.getWidth(), juce::jmax (1, bottom - top), false);

        for (int shape = 0; shape < 4; ++shape)
            drawInto (shape);
    }

    if (coverage.outlineWidth != key.outlineWidth)
    {
        drawInto (4);
        coverage.outlineWidth = key.outlineWidth;
    }
}

void FrameLayers::colourFromCoverage (juce::Colour colour, const EnvelopeLook& look)
{
    const auto width = envelopeLayer.getWidth();
    const auto top = coverage.top, rows = coverage.shapes[0].getHeight();

    juce::Image::BitmapData out (envelopeLayer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData panel (panelLayer, juce::Image::BitmapData::readOnly);

    // Rows the last picture drew on, and not this one, go back to the panel.
    for (int y = juce::jmin (layerTop, top); y < juce::jmax (layerBottom, top + rows); ++y)
        std::memcpy (out.getLinePointer (y), panel.getLinePointer (y), (size_t) (width * out.pixelStride));

    layerTop = top;
    layerBottom = top + rows;

    // As the renderer blends a solid colour: premultiplied, in full where covered, by
    // the coverage where partly covered; passes the drawing skips are skipped.
    const float alphas[] = { look.glow * glowPasses[0].second, look.glow * glowPasses[1].second,
                             look.glow * glowPasses[2].second, look.bodyAlpha, look.outlineAlpha };
    juce::PixelARGB colours[5];
    const juce::Image::BitmapData* masks[5] {};
    std::optional<juce::Image::BitmapData> data[5];
    int used = 0;

    for (int shape = 0; shape < 5; ++shape)
    {
        if (shape < 3 && alphas[shape] <= 0.001f)
            continue;

        colours[used] = colour.withAlpha (alphas[shape]).getPixelARGB();
        data[used].emplace (coverage.shapes[shape], juce::Image::BitmapData::readOnly);
        masks[used] = &*data[used];
        ++used;
    }

    for (int y = 0; y < rows; ++y)
    {
        auto* line = out.getLinePointer (top + y);

        for (int s = 0; s < used; ++s)
        {
            const auto* cover = masks[s]->getLinePointer (y);
            const auto c = colours[s];

            for (int x = 0; x < width; ++x)
            {
                // Most of a stroke's rows are uncovered: eight bytes are passed over at once.
                if ((x & 7) == 0 && x + 8 <= width)
                {
                    std::uint64_t eight;
                    std::memcpy (&eight, cover + x, sizeof (eight));

                    if (eight == 0)
                    {
                        x += 7;
                        continue;
                    }
                }

                if (const auto level = cover[x]; level != 0)
                {
                    auto* pixel = reinterpret_cast<juce::PixelRGB*> (line + x * out.pixelStride);

                    if (level == 255)
                        pixel->blend (c);
                    else
                        pixel->blend (c, (juce::uint32) level);
                }
            }
        }
    }
}

void FrameLayers::paintEnvelope (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<float> panel,
                                 const EnvelopeKey& key, const Outline& outline, juce::Colour colour, const EnvelopeLook& look)
{
    preparePanel (bounds, panel);

    if (envelopeLayer.isValid() && key == envelopeKey)
    {
        g.drawImageAt (envelopeLayer, bounds.getX(), bounds.getY());
        return;
    }

    // While the geometry changes at every tick, keeping anything would cost a second
    // full-size copy for nothing: the envelope is drawn straight over the panel. Once
    // a frame has the geometry of the one before, the shapes' coverage is kept and
    // coloured for each look, into a kept picture.
    const bool sameGeometry = lastKey.generation == key.generation && lastKey.ampScale == key.ampScale
                              && lastKey.width == key.width && lastKey.height == key.height;
    lastKey = key;

    if (! sameGeometry)
    {
        g.drawImageAt (panelLayer, bounds.getX(), bounds.getY());
        drawEnvelopeInStrips (g, outline, colour, look, panelLayer, bounds.getPosition());
        return;
    }

    if (! envelopeLayer.isValid())
    {
        envelopeLayer = panelLayer.createCopy();
        layerTop = layerBottom = 0;
    }

    prepareCoverage (key, bounds, outline, look);
    colourFromCoverage (colour, look);
    envelopeKey = key;
    g.drawImageAt (envelopeLayer, bounds.getX(), bounds.getY());
}
