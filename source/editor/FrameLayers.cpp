/*
 * Draws the window's background, envelope and logo from kept images, so that a frame redoes only
 * what changed. For the envelope, an outline becomes a path, the path becomes five coverage masks
 * (shapes 0 to 2 the glow passes, 3 the body, 4 the outline), and the masks are coloured over a
 * copy of the panel. The masks depend on geometry and stay while only alphas, colour or bands
 * move; the key tells whether even the colouring can be skipped. prepareAhead may hand this work
 * to a preparer that writes the same layers, so the paint methods, forget and the destructor call
 * finishAhead before touching them. drawEnvelope and drawBands draw the same look directly, and
 * the constants and thresholds of the two ways have to agree.
 */
#include "FrameLayers.h"

#include "Envelope.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
    // Moves y to (y - 0.15) * 1.01, measured from the editor's top and not the panel's: y = 100
    // becomes 100.84. The offset therefore grows down the window.
    const juce::AffineTransform glowPlacement = juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f);
    // Stroke width and share of look.glow for each pass, indexed by shape number. The shares must
    // fall from first to last: placedPath relies on a skipped pass having no drawn pass after it.
    const std::pair<float, float> glowPasses[] = { { 2.0f, 0.22f }, { 3.4f, 0.14f }, { 5.0f, 0.08f } };
}

// Reduces a frame to whole steps, so that two frames whose looks differ by less than a step
// usually count as the same picture and nothing is redrawn. Only the size of the bounds goes in,
// not their position, because the layers are drawn from their own origin.
FrameLayers::EnvelopeKey FrameLayers::EnvelopeKey::of (int generation, float ampScale, juce::Colour colour,
                                                       juce::Rectangle<int> bounds, const EnvelopeLook& look,
                                                       const Bands& bands)
{
    // The last value packs the band count and the edge's strength together. bandsOf keeps the edge
    // between 0.08 and 0.20, so it adds at most 205 and cannot run into the next count: one band
    // at 0.14 gives 4096 + 143 = 4239.
    return { generation, ampScale, colour.getARGB(), bounds.getWidth(), bounds.getHeight(),
             juce::roundToInt (look.glow * 1024.0f), juce::roundToInt (look.bodyAlpha * 1024.0f),
             juce::roundToInt (look.outlineAlpha * 1024.0f), juce::roundToInt (look.outlineWidth * 256.0f),
             bands.count == 0 ? 0 : bands.count * 4096 + juce::roundToInt (bands.edge * 1024.0f) };
}

// Runs along the bottom values from left to right and back along the top ones, which gives one
// closed shape that can be both filled and stroked. An outline without columns gives an empty
// path, since bottom[0] would not exist.
juce::Path FrameLayers::makePath (const Outline& outline)
{
    juce::Path path;
    const auto columns = outline.columns();

    if (columns <= 0)
        return path;

    path.preallocateSpace (4 * columns);
    path.startNewSubPath ((float) outline.x0, outline.bottom[0]);

    for (int i = 1; i < columns; ++i)
        path.lineTo ((float) (outline.x0 + i), outline.bottom[(size_t) i]);

    for (int i = columns - 1; i >= 0; --i)
        path.lineTo ((float) (outline.x0 + i), outline.top[(size_t) i]);

    path.closeSubPath();
    return path;
}

void FrameLayers::drawPanel (juce::Graphics& g, juce::Rectangle<float> panel)
{
    // Covers every pixel first. preparePanel hands over an image that was not cleared, and the
    // body drawn next is translucent and leaves its rounded corners open.
    g.fillAll (juce::Colour (0xff0d141c));

    juce::ColourGradient body (juce::Colour ((juce::uint8) 20, 24, 28, (juce::uint8) 235), 0.0f, panel.getY(),
                               juce::Colour ((juce::uint8) 10, 12, 16, (juce::uint8) 230), 0.0f, panel.getBottom(), false);
    body.addColour (0.5, juce::Colour ((juce::uint8) 26, 30, 36, (juce::uint8) 240));
    g.setGradientFill (body);
    g.fillRoundedRectangle (panel, 10.0f);

    // Half a pixel in, so that the one pixel line fills whole pixels instead of being spread over
    // two. The jmax keeps a panel thinner than a pixel from giving a negative size.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f,
                            juce::jmax (0.0f, panel.getWidth() - 1.0f), juce::jmax (0.0f, panel.getHeight() - 1.0f), 6.0f, 1.0f);

    const auto highlight = juce::jmax (0.0f, panel.getHeight() * 0.18f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, panel.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, panel.getY() + highlight, false));
    g.fillRoundedRectangle (panel.getX(), panel.getY(), panel.getWidth(), highlight, 6.0f);
}

// Draws the envelope straight from its path, from the glow up to the outline. The masks are made
// to give the same picture, so a change to a width, an offset or the order here also belongs in
// placedPath, thicknessOf and prepareEnvelope.
void FrameLayers::drawEnvelope (juce::Graphics& g, const juce::Path& path, juce::Colour colour, const EnvelopeLook& look)
{
    {
        const juce::Graphics::ScopedSaveState saved (g);
        auto glowPath = path;
        glowPath.applyTransform (glowPlacement);

        for (const auto& [width, factor] : glowPasses)
        {
            const auto alpha = look.glow * factor;

            // A skipped pass also skips the move below. That does not shift a later pass, because
            // the later ones are fainter still: a glow of 0.01 gives 0.0022, 0.0014 and 0.0008,
            // and only the last is dropped. prepareEnvelope uses the same limit.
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

// Gives the tinted bands of the mid and side views, and none for another view. The phase moves the
// strength between 0.08 and 0.20; the areas stay where they are, so from frame to frame only the
// colour changes.
FrameLayers::Bands FrameLayers::bandsOf (int viewMode, float phase, juce::Rectangle<float> envelope)
{
    Bands bands;

    if (viewMode != mirrowell::envelope::midView && viewMode != mirrowell::envelope::sideView)
        return bands;

    bands.edge = std::sin (phase) * 0.06f + 0.14f;

    if (viewMode == mirrowell::envelope::midView)
    {
        const auto band = juce::Colour (0xffb388ff);
        // The band is centred on the envelope: for one 100 high at y = 0, h is 42 and the band
        // runs from 29 to 71.
        const auto h = envelope.getHeight() * 0.42f;
        const auto top = envelope.getHeight() * 0.5f + envelope.getY() - h * 0.5f;
        bands.gradients[0] = juce::ColourGradient (band.withAlpha (0.0f), 0.0f, top, band.withAlpha (0.0f), 0.0f, top + h, false);
        bands.gradients[0].addColour (0.5, band.withAlpha (bands.edge));
        bands.areas[0] = { envelope.getX(), top, envelope.getWidth(), h };
        bands.count = 1;
        return bands;
    }

    const auto band = juce::Colour (0xff40e0d0);
    const auto h = envelope.getHeight() * 0.22f;
    bands.gradients[0] = juce::ColourGradient (band.withAlpha (bands.edge), 0.0f, envelope.getY(),
                                               band.withAlpha (0.0f), 0.0f, envelope.getY() + h, false);
    bands.areas[0] = { envelope.getX(), envelope.getY(), envelope.getWidth(), h };
    // This gradient starts at the bottom edge and runs upwards, so point1 lies below point2 and
    // prepareBandRows gets a negative scale for it. The area is still given from its top.
    bands.gradients[1] = juce::ColourGradient (band.withAlpha (bands.edge), 0.0f, envelope.getBottom(),
                                               band.withAlpha (0.0f), 0.0f, envelope.getBottom() - h, false);
    bands.areas[1] = { envelope.getX(), envelope.getBottom() - h, envelope.getWidth(), h };
    bands.count = 2;
    return bands;
}

void FrameLayers::drawBands (juce::Graphics& g, const Bands& bands)
{
    for (int i = 0; i < bands.count; ++i)
    {
        g.setGradientFill (bands.gradients[i]);
        g.fillRect (bands.areas[i]);
    }
}

// Gives the path of one shape where drawEnvelope would draw it. Shape 2, for example, gets the
// glow's placement and then two moves of 0.08. The body stays in place and the outline is lifted
// by 0.1.
juce::Path FrameLayers::placedPath (const juce::Path& path, int shape)
{
    if (shape < 3)
    {
        // Moved as the passes before it moved it, step by step, so that its points are
        // those of the pass drawn in one piece.
        auto glowPath = path;
        glowPath.applyTransform (glowPlacement);

        for (int i = 0; i < shape; ++i)
            glowPath.applyTransform (juce::AffineTransform::translation (0.0f, 0.08f));

        return glowPath;
    }

    if (shape == 3)
        return path;

    auto outline = path;
    outline.applyTransform (juce::AffineTransform::translation (0.0f, -0.1f));
    return outline;
}

// The body has no stroke and so no thickness; makeLines tests for shape 3 before it asks.
float FrameLayers::thicknessOf (int shape, float outlineWidth)
{
    return shape < 3 ? glowPasses[shape].first : outlineWidth;
}

juce::Range<int> FrameLayers::shapeRows (const Outline& outline, juce::Rectangle<int> bounds)
{
    if (outline.columns() <= 0)
        return { bounds.getY(), bounds.getY() };

    // A stroke reaches at most half its width (2.5 px for the widest glow) past the
    // path, the glow's placement included.
    auto low = outline.top[0], high = low;

    for (int i = 0; i < outline.columns(); ++i)
    {
        low = juce::jmin (low, outline.top[(size_t) i], outline.bottom[(size_t) i]);
        high = juce::jmax (high, outline.top[(size_t) i], outline.bottom[(size_t) i]);
    }

    // The placement lifts points above about y = 15 and lowers those further down, so either the
    // path or its glow can be the outermost on each side. Both are compared.
    const auto glowLow = juce::Point<float> (0.0f, low).transformedBy (glowPlacement).y;
    const auto glowHigh = juce::Point<float> (0.0f, high).transformedBy (glowPlacement).y;
    // Worked out relative to the bounds and clamped to them. The bottom is limited by the top, so
    // an outline wholly outside gives an empty range and not a negative one.
    const auto top = juce::jlimit (0, bounds.getHeight(), (int) std::floor (juce::jmin (low, glowLow) - 4.0f) - bounds.getY());
    const auto bottom = juce::jlimit (top, bounds.getHeight(),
                                      (int) std::ceil (juce::jmax (high, glowHigh) + 4.0f) - bounds.getY());
    return { bounds.getY() + top, bounds.getY() + bottom };
}

juce::Range<int> FrameLayers::rowsOf (const EnvelopeFrame& frame)
{
    auto rows = shapeRows (frame.outline, frame.bounds);

    // A band's rows as its edge table reaches them, and a row either side.
    for (int b = 0; b < frame.bands.count; ++b)
    {
        const auto& area = frame.bands.areas[b];
        const juce::Range<int> band ((int) std::floor (area.getY()) - 1, (int) std::ceil (area.getBottom()) + 1);
        // An empty range still has a position, the top of the bounds, and a union with it would
        // stretch the rows up to there. The band replaces it instead.
        rows = rows.isEmpty() ? band : rows.getUnionWith (band);
    }

    return rows.getIntersectionWith ({ frame.bounds.getY(), frame.bounds.getBottom() });
}

//==============================================================================
bool FrameLayers::helped (int pixels)
{
    // In a window smaller than this a frame keeps its rate on one thread, and handing
    // its work over would only add to what it costs.
    return pixels >= 1 << 20;
}

// Runs task (0) to task (count - 1), on the workers when the frame has at least 1048576 pixels:
// 1280 by 800 stays on the calling thread, 1920 by 1080 does not. Tasks may run at the same time,
// so each must write only to places of its own, and callers use the results as soon as this
// returns.
void FrameLayers::runTasks (int count, int pixels, const std::function<void (int)>& task)
{
    if (helped (pixels))
    {
        workers->run (count, task);
        return;
    }

    for (int i = 0; i < count; ++i)
        task (i);
}

void FrameLayers::preparePanel (juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    // Only the size is compared, so moving the window's bounds keeps the layer. A panel rectangle
    // that changed inside bounds of the same size would go unnoticed; it has to follow from the
    // bounds.
    if (panelLayer.getWidth() == bounds.getWidth() && panelLayer.getHeight() == bounds.getHeight())
        return;

    // Opaque, so that drawing it is a plain copy of its rows.
    panelLayer = juce::Image (juce::Image::RGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), false);
    juce::Graphics layer (panelLayer);
    // The panel comes in the editor's coordinates; this brings the bounds' corner to the layer's
    // 0, 0.
    layer.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()));
    drawPanel (layer, panel);
    // The envelope layer is a copy of the old panel with shapes over it, and the masks have the
    // old size, so both go with it.
    envelopeLayer = {};
    envelopeKey = {};
    coverage = {};
}

void FrameLayers::paintLogo (juce::Graphics& g, const juce::Drawable& logo, juce::Rectangle<int> bounds)
{
    finishAhead();

    // The drawable is compared by address and never read through the kept pointer. A logo altered
    // in place at the same size keeps its old picture until forget is called.
    if (logoDrawn != &logo || logoLayer.getWidth() != bounds.getWidth() || logoLayer.getHeight() != bounds.getHeight())
    {
        // Its paths are filled once, over nothing, and blended over the window from then on.
        logoLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
        juce::Graphics layer (logoLayer);
        logo.drawWithin (layer, bounds.withZeroOrigin().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        logoDrawn = &logo;
    }

    g.drawImageAt (logoLayer, bounds.getX(), bounds.getY());
}

// Drops every kept image, so that the next paint makes them again. The wait comes first because a
// frame being prepared still writes to these layers.
void FrameLayers::forget()
{
    finishAhead();
    logoLayer = {};
    logoDrawn = nullptr;
    panelLayer = {};
    envelopeLayer = {};
    envelopeKey = {};
    coverage = {};
}

void FrameLayers::paintBackground (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    // preparePanel may replace the panel and drop the envelope's layers, which a frame in
    // preparation is still using.
    finishAhead();
    preparePanel (bounds, panel);
    g.drawImageAt (panelLayer, bounds.getX(), bounds.getY());
}

// Brings the masks the frame needs up to date and leaves the others. After a change of geometry
// all are stale; otherwise a mask is remade only if it was not needed before or its stroke width
// changed.
void FrameLayers::prepareCoverage (const EnvelopeKey& key, juce::Rectangle<int> bounds, const Outline& outline,
                                   const EnvelopeLook& look, const bool (&needed)[5])
{
    if (! coverage.fits (key))
    {
        const auto shapes = shapeRows (outline, bounds);
        const auto top = shapes.getStart() - bounds.getY(), bottom = shapes.getEnd() - bounds.getY();

        coverage.generation = key.generation;
        coverage.ampScale = key.ampScale;
        coverage.width = key.width;
        coverage.height = key.height;
        coverage.top = top;
        coverage.path = makePath (outline);

        // No shape is made with a value of -1, so each counts as not drawn until its mask is made.
        // A glow pass too faint to be needed keeps the -1 and is made when the glow rises.
        for (auto& drawn : coverage.drawnWith)
            drawn = -1;

        // Images of the right size are used again with their old contents, and new ones are not
        // cleared, so covering a shape has to write all of its rows. They are at least one row
        // high, even for an empty outline.
        for (auto& image : coverage.shapes)
            if (image.getWidth() != bounds.getWidth() || image.getHeight() != juce::jmax (1, bottom - top))
                image = juce::Image (juce::Image::SingleChannel, bounds.getWidth(), juce::jmax (1, bottom - top), false);
    }

    const auto rows = juce::Rectangle<int> (bounds.getX(), bounds.getY() + coverage.top,
                                            bounds.getWidth(), coverage.shapes[0].getHeight());

    // Only the outline's coverage depends on more than the geometry: its width.
    const auto madeWith = [&key] (int shape) { return shape == 4 ? key.outlineWidth : 0; };
    int toMake[5], count = 0;

    // When only the glow or the colour moves, nothing is listed here. When the outline goes from
    // 1.5 to 1.6 pixels, its value goes from 384 to 410 and shape 4 alone is made again.
    for (int shape = 0; shape < 5; ++shape)
        if (needed[shape] && coverage.drawnWith[shape] != madeWith (shape))
            toMake[count++] = shape;

    // Each shape from its own stroke, into its own mask. In a large frame the shapes'
    // lines are made side by side, then the bands of rows of every shape are covered
    // side by side, each band by a rasteriser of its own. (The masks' bitmaps are taken
    // here: JUCE tells an image's listeners of each writable bitmap taken from it.)
    std::optional<juce::Image::BitmapData> masks[5];

    for (int i = 0; i < count; ++i)
        masks[i].emplace (coverage.shapes[toMake[i]], juce::Image::BitmapData::writeOnly);

    const auto pixels = bounds.getWidth() * bounds.getHeight();
    // Never more than maxBands, which sizes the fixed task arrays in makeLines and coverShapes.
    // With three helpers a large frame is split four ways.
    const auto ways = helped (pixels) ? juce::jmin (maxBands, workers->helpers() + 1) : 1;
    makeLines (toMake, count, rows, look.outlineWidth, ways, pixels);
    coverShapes (toMake, count, rows, masks, ways, pixels);

    for (int i = 0; i < count; ++i)
    {
        coverage.drawnWith[toMake[i]] = madeWith (toMake[i]);

        // Numbers the body masks. colourFromCoverage compares the number with that of its last
        // picture to learn whether the body underneath is still the same.
        if (toMake[i] == 3)
            ++bodiesMade;
    }
}

// Turns each listed shape into the lines the rasteriser fills. The body, and a stroke that prepare
// turns down, are done here one after the other; the remaining strokes are only set up here and
// then made piece by piece as tasks.
void FrameLayers::makeLines (const int* toMake, int count, juce::Rectangle<int> rows, float outlineWidth, int ways, int pixels)
{
    // A stroke's outline is made in as many pieces as its rows are covered in bands,
    // each piece a run of its joints.
    int pieceShape[5 * maxBands], piece[5 * maxBands], pieces = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto shape = toMake[i];
        auto& lines = shapeLines[shape];
        const auto placed = placedPath (coverage.path, shape);

        if (shape == 3 || ! outlines[shape].prepare (placed, thicknessOf (shape, outlineWidth)))
        {
            // As Graphics::fillPath and strokePath make them at 1:1 pixels.
            if (shape == 3)
            {
                lines.flatten (placed);
            }
            else
            {
                juce::Path stroke;
                juce::PathStrokeType (thicknessOf (shape, outlineWidth), juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded).createStrokedPath (stroke, placed, {}, 1.0f);
                lines.flatten (stroke);
            }

            // Counted only to be split into bands.
            if (ways > 1)
                lines.countRows (0, rows);

            continue;
        }

        // The pieces must exist before the tasks start, since several tasks then write to
        // different pieces of the same lines.
        lines.clear (ways);

        for (int p = 0; p < ways; ++p)
        {
            pieceShape[pieces] = shape;
            piece[pieces++] = p;
        }
    }

    runTasks (pieces, pixels, [&] (int t)
    {
        const auto& stroke = outlines[pieceShape[t]];
        const auto joints = stroke.joints();
        auto& lines = shapeLines[pieceShape[t]];
        // Neighbouring pieces share their boundary, so no joint is left out or made twice: 10
        // joints in 4 pieces give 0 to 2, 2 to 5, 5 to 7 and 7 to 10. With fewer joints than
        // pieces some are empty.
        stroke.addLines (joints * piece[t] / ways, joints * (piece[t] + 1) / ways, lines.piece (piece[t]));

        // Counted only to be split into bands.
        if (ways > 1)
            lines.countRows (piece[t], rows);
    });
}

// Splits the lines of each shape into bands of rows and fills them as one list of tasks, so that a
// shape with little to do does not hold up the others. Everything that can move memory is sized
// before the tasks run.
void FrameLayers::coverShapes (const int* toMake, int count, juce::Rectangle<int> rows,
                               std::optional<juce::Image::BitmapData> (&masks)[5], int ways, int pixels)
{
    int taskShape[5 * maxBands], taskBand[5 * maxBands], tasks = 0;

    for (int i = 0; i < count; ++i)
    {
        auto& lines = shapeLines[toMake[i]];
        lines.divide (rows, ways);

        for (int b = 0; b < lines.bands(); ++b)
        {
            taskShape[tasks] = i;
            taskBand[tasks++] = b;
        }
    }

    // One rasteriser for each task, as they may run at the same time. The list only grows and is
    // kept for later frames.
    if ((int) rasterisers.size() < tasks)
        rasterisers.resize ((size_t) tasks);

    // Besides the mask, each row gets a bit for every group of 8 columns, 64 groups to a word, so
    // one word spans 512 columns. colourFromCoverage reads these bits to find the columns a stroke
    // covers.
    const auto words = CoverageRasteriser::groupWords (rows.getWidth());

    for (int i = 0; i < count; ++i)
        coverage.groups[toMake[i]].resize ((size_t) (rows.getHeight() * words));

    runTasks (tasks, pixels, [&] (int t)
    {
        const auto& lines = shapeLines[toMake[taskShape[t]]];
        const auto band = lines.bandArea (taskBand[t]);
        auto& mask = *masks[taskShape[t]];
        // The band is in the editor's rows, while the mask and the groups start at the first row
        // of the shapes; both pointers are moved by the same number of rows.
        rasterisers[(size_t) t].fill (lines, band, mask.getLinePointer (band.getY() - rows.getY()), mask.lineStride,
                                      coverage.groups[toMake[taskShape[t]]].data() + (band.getY() - rows.getY()) * words);
    });
}

// Colours the masks over the panel into the envelope layer, touching as little as it can. If only
// the strokes changed, it redoes just the groups of columns they cover now or covered in the last
// picture; otherwise it redoes whole rows.
void FrameLayers::colourFromCoverage (juce::Colour colour, const float (&alphas)[5], const bool (&needed)[5],
                                      const Bands& bands)
{
    const auto width = envelopeLayer.getWidth();
    const auto top = coverage.top, rows = coverage.shapes[0].getHeight();

    const juce::Image::BitmapData out (envelopeLayer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData panel (panelLayer, juce::Image::BitmapData::readOnly);

    // As the renderer blends a solid colour: premultiplied, in full where covered, by
    // the coverage where partly covered; the shapes in the order they are drawn.
    BlendTable blends[5];
    std::optional<juce::Image::BitmapData> masks[5];
    const std::uint64_t* strokeGroups[5] {};
    int used = 0, strokes = 0;

    // Packs the needed shapes together but keeps their order, since a later one is blended over an
    // earlier one. The body is left out of the stroke groups: it covers wide areas, and a change
    // to it makes every row be coloured afresh.
    for (int shape = 0; shape < 5; ++shape)
    {
        if (! needed[shape])
            continue;

        makeBlendTable (colour.withAlpha (alphas[shape]).getPixelARGB(), blends[used]);
        masks[used].emplace (coverage.shapes[shape], juce::Image::BitmapData::readOnly);
        ++used;

        if (shape != 3)
            strokeGroups[strokes++] = coverage.groups[shape].data();
    }

    // The bands' rows are coloured afresh in every frame: their colour pulses.
    prepareBandRows (bands, envelopeLayer.getHeight());
    // Starts as an empty span turned inside out, so that without bands the jmin and jmax below
    // leave the shapes' own rows.
    int bandTop = envelopeLayer.getHeight(), bandBottom = 0;

    for (int y = 0; y < envelopeLayer.getHeight(); ++y)
        if (bandRows.reach (y))
        {
            bandTop = juce::jmin (bandTop, y);
            bandBottom = y + 1;
        }

    const auto coloured = juce::jmin (top, bandTop), colouredEnd = juce::jmax (top + rows, bandBottom);

    // Under the same body in the same colour as the last picture, only the columns the
    // strokes cover now or covered then can differ from it.
    const auto bodyColour = colour.withAlpha (alphas[3]).getPixelARGB().getNativeARGB();
    const auto words = CoverageRasteriser::groupWords (width);
    // Any condition that fails means pixels outside the strokes may differ. The size test also
    // guards the use of the earlier groups, which only fit a picture with the same rows and width.
    const bool strokesOnly = colouredBody == bodiesMade && colouredBodyColour == bodyColour && colouredBands == bands.count
                             && layerTop == coloured && layerBottom == colouredEnd && (int) colouredStrokes.size() == rows * words;

    colouredStrokes.resize ((size_t) (rows * words));

    // Rows the last picture drew on, and not this one, go back to the panel; those of
    // this one are the panel's with the shapes over them. Bands of rows side by side.
    const auto first = juce::jmin (layerTop, coloured), last = juce::jmax (layerBottom, colouredEnd);
    // At least 64 rows to a part, so that small areas are not split: 300 rows with three helpers
    // make four parts of 75, while 100 rows stay in one. The lower limit of 1 keeps the division
    // below valid when there are no rows.
    const auto parts = juce::jlimit (1, workers->helpers() + 1, (last - first) / 64);

    runTasks (parts, width * envelopeLayer.getHeight(), [&] (int part)
    {
        const juce::uint8* cover[5] {};

        for (int y = first + (last - first) * part / parts; y < first + (last - first) * (part + 1) / parts; ++y)
        {
            auto* line = out.getLinePointer (y);
            const auto* panelLine = panel.getLinePointer (y);

            // Over everything, the bands the row is in.
            const auto addBands = [&]
            {
                for (const auto& perRow : bandRows.blends)
                    if (const auto& blend = perRow[(size_t) y]; ! blend.changesNothing())
                        blendRow (line + bandRows.begin * out.pixelStride, out.pixelStride,
                                  bandRows.end - bandRows.begin, blend);
            };

            if (y < top || y >= top + rows)
            {
                std::memcpy (line, panelLine, (size_t) (width * out.pixelStride));
                addBands();
                continue;
            }

            const auto row = (size_t) (y - top);
            // A row under a band is redone in full, because the band is blended over its finished
            // pixels and would otherwise be added again on top of the last frame's.
            const auto rowStrokesOnly = strokesOnly && ! bandRows.reach (y);

            for (int s = 0; s < used; ++s)
                cover[s] = masks[s]->getLinePointer (y - top);

            // Colours columns x … x + n - 1 of the row afresh.
            const auto colourColumns = [&] (int x, int n)
            {
                const auto offset = (size_t) (x * out.pixelStride);
                // Starts from the panel's pixels, since blending over the last result would darken
                // or brighten it a little more with each frame.
                std::memcpy (line + offset, panelLine + offset, (size_t) (n * out.pixelStride));
                const juce::uint8* from[5];

                for (int s = 0; s < used; ++s)
                    from[s] = cover[s] + x;

                colourRow (line + offset, out.pixelStride, n, from, blends, used);
            };

            if (! rowStrokesOnly)
                colourColumns (0, width);

            for (int w = 0; w < words; ++w)
            {
                std::uint64_t covered = 0;

                for (int s = 0; s < strokes; ++s)
                    covered |= strokeGroups[s][row * (size_t) words + (size_t) w];

                // The groups are stored even when the whole row was coloured, so that the next
                // frame knows what to clear. With 0110 covered now and 0011 before, 0111 is
                // redone, which takes back the group the stroke has left.
                auto& before = colouredStrokes[row * (size_t) words + (size_t) w];
                auto todo = rowStrokesOnly ? (covered | before) : 0;
                before = covered;

                // Each run of groups at once.
                while (todo != 0)
                {
                    const auto start = __builtin_ctzll (todo);
                    const auto ones = ~(todo >> start);
                    // Counts the set bits from start on. For 1101100 start is 2 and length is 2,
                    // so columns 16 to 31 are coloured. All 64 bits set leave ones at zero, for
                    // which __builtin_ctzll has no defined result, hence the separate case.
                    const auto length = ones == 0 ? 64 - start : __builtin_ctzll (ones);
                    const auto x = (w * 64 + start) * 8;
                    // The last group may be cut off by the edge: at a width of 1003 the group from
                    // column 1000 has 3 columns.
                    colourColumns (x, juce::jmin (8 * length, width - x));
                    // Clears the run and everything below it. A run up to the top bit would need a
                    // shift by 64, which is undefined, so it clears the word directly.
                    todo &= length + start >= 64 ? 0 : ~std::uint64_t {} << (start + length);
                }
            }

            addBands();
        }
    });

    // Describes the picture just made; the next call compares with it and knows which rows to put
    // back to the panel.
    layerTop = coloured;
    layerBottom = colouredEnd;
    colouredBands = bands.count;
    colouredBody = bodiesMade;
    colouredBodyColour = bodyColour;
}

// Gives what to add to a pixel and how much of the pixel to keep, in 256ths. Opaque white at level
// 128 adds 127 to each channel and keeps 129. The colour must already be premultiplied. Two
// channels share one word, and the masks stop them running into each other.
FrameLayers::Blend FrameLayers::blendOf (juce::PixelARGB colour, juce::uint32 level)
{
    // PixelRGB::blend's arithmetic, the part that depends on the colour and the level
    // alone: blend (c) at full coverage, blend (c, level) below it.
    const auto odd = colour.getOddBytes(), even = colour.getEvenBytes();

    if (level >= 255)
        return { odd, even, 0x100u - colour.getAlpha() };

    const auto alphaGreen = (level * odd >> 8) & 0x00ff00ffu, redBlue = (level * even >> 8) & 0x00ff00ffu;
    return { alphaGreen, redBlue, 0x100u - (alphaGreen >> 16) };
}

// Works out all 256 levels of coverage once for a shape's colour, so that colourRow only looks
// them up.
void FrameLayers::makeBlendTable (juce::PixelARGB colour, BlendTable& table)
{
    for (juce::uint32 level = 0; level < 256; ++level)
        table[level] = blendOf (colour, level);
}

void FrameLayers::prepareBandRows (const Bands& bands, int height)
{
    // Both lists are emptied whatever the count, so a band shown in the last frame leaves nothing
    // behind when the view changes.
    for (auto& rowBlends : bandRows.blends)
        rowBlends.assign ((size_t) height, Blend {});

    for (int b = 0; b < bands.count; ++b)
    {
        // As the renderer fills a rectangle with a gradient: its rows' coverage as its
        // edge table gives it, and each row's colour from the gradient's table as its
        // linear iterator picks it, the gradient moved half a pixel up and left.
        const auto area = bands.areas[b];
        // Positions are counted in 256ths of a pixel from the band's first row. A band from 29.5
        // to 71.5 gives firstRow 29, y1 128 and y2 10880, so lastRow is 42.
        const auto firstRow = juce::roundToInt (area.getY() * 256.0f) / 256;
        const auto y1 = juce::roundToInt (area.getY() * 256.0f) - firstRow * 256;
        const auto y2 = juce::roundToInt (area.getBottom() * 256.0f) - firstRow * 256;
        // One pair of columns serves both bands, which works because bandsOf gives them the same
        // left edge and width.
        bandRows.begin = juce::roundToInt (area.getX() * 256.0f) / 256;
        bandRows.end = juce::roundToInt (area.getRight() * 256.0f) / 256;

        // An empty band has nothing to blend, and its gradient would have no height to divide by
        // below.
        if (y2 <= y1 || bandRows.end <= bandRows.begin)
            continue;

        auto gradient = bands.gradients[b];
        gradient.point1 += { -0.5f, -0.5f };
        gradient.point2 += { -0.5f, -0.5f };
        juce::HeapBlock<juce::PixelARGB> table;
        const auto entries = gradient.createLookupTable ({}, table) - 1;
        // Table entries per row, times 4096. With 420 entries over 42 rows it is 40960; for a
        // gradient starting at 28.5, row 50 then picks entry (50 - 28.5) * 10 = 215. The jlimit
        // below holds rows beyond either end to the table.
        const auto scale = juce::roundToInt ((double) ((juce::int64) entries << 12) / (double) (gradient.point2.y - gradient.point1.y));
        const auto start = juce::roundToInt (gradient.point1.y * (float) scale);

        const auto lastRow = y2 / 256; // y1 lies in the first

        for (int row = 0; row <= lastRow; ++row)
        {
            // In the example from 29.5 to 71.5 the first row gets 127, the rows between 255 and
            // the last 128. A band that ends exactly on a row gives 0 for its last one, which is
            // skipped.
            const auto level = lastRow == 0 ? y2 - y1
                             : row == 0 ? 255 - (y1 & 255)
                             : row < lastRow ? 255 : (y2 & 255);
            const auto y = firstRow + row;

            if (level <= 0 || y < 0 || y >= height)
                continue;

            const auto colour = table[juce::jlimit (0, entries, (y * scale - start) >> 12)];
            bandRows.blends[b][(size_t) y] = blendOf (colour, (juce::uint32) level);
        }
    }
}

// Blends one colour over a run of pixels. Equal neighbours, common along a row of the panel, take
// the result just worked out. The first key has bits above the 24 of a pixel, so the first pixel
// never matches it.
void FrameLayers::blendRow (juce::uint8* line, int pixelStride, int width, const Blend& blend)
{
    juce::uint32 lastKey = 0xffffffff;
    juce::PixelRGB lastResult;

    for (int x = 0; x < width; ++x)
    {
        auto* pixel = reinterpret_cast<juce::PixelRGB*> (line + x * pixelStride);
        const auto key = pixel->getNativeARGB() & 0xffffff;

        if (key == lastKey)
        {
            *pixel = lastResult;
            continue;
        }

        juce::uint32 green = pixel->getGreen(), redBlue = pixel->getEvenBytes();
        blend.apply (green, redBlue);
        pixel->setARGB (0xff, (juce::uint8) (redBlue >> 16), (juce::uint8) green, (juce::uint8) (redBlue & 0xff));
        lastKey = key;
        lastResult = *pixel;
    }
}

// Blends the shapes over one run of a row, which must already hold the panel's pixels: uncovered
// ones are left as they are. The cover pointers start at the run's first column, like line.
void FrameLayers::colourRow (juce::uint8* line, int pixelStride, int width, const juce::uint8* const* cover,
                             const BlendTable* blends, int used)
{
    // Inside the body a row repeats one panel colour under one coverage: a pixel
    // like the one before it is given that one's result.
    std::uint64_t lastKey = ~std::uint64_t {};
    juce::PixelRGB lastResult;

    for (int x = 0; x < width; ++x)
    {
        // Most of a stroke's rows are uncovered: eight pixels are passed over at once.
        if ((x & 7) == 0 && x + 8 <= width)
        {
            std::uint64_t any = 0;

            for (int s = 0; s < used; ++s)
            {
                std::uint64_t eight;
                // Copied rather than read through a wider pointer, as the mask's address need not
                // be aligned. The test of x + 8 against width keeps the read inside the run.
                std::memcpy (&eight, cover[s] + x, sizeof (eight));
                any |= eight;
            }

            if (any == 0)
            {
                // Seven here and one from the loop make the eight.
                x += 7;
                continue;
            }
        }

        auto* pixel = reinterpret_cast<juce::PixelRGB*> (line + x * pixelStride);
        std::uint64_t key = pixel->getNativeARGB() & 0xffffff;

        // The pixel takes 24 bits and each mask 8 more, so five shapes fill the 64 bits exactly. A
        // sixth would not fit, and different pixels would then pass for equal.
        for (int s = 0; s < used; ++s)
            key |= (std::uint64_t) cover[s][x] << (24 + 8 * s);

        if (key == lastKey)
        {
            *pixel = lastResult;
            continue;
        }

        juce::uint32 green = pixel->getGreen(), redBlue = pixel->getEvenBytes();

        for (int s = 0; s < used; ++s)
        {
            if (const auto level = cover[s][x]; level != 0)
                blends[s][level].apply (green, redBlue);
        }

        pixel->setARGB (0xff, (juce::uint8) (redBlue >> 16), (juce::uint8) green, (juce::uint8) (redBlue & 0xff));
        lastKey = key;
        lastResult = *pixel;
    }
}

// Draws the frame from the layer, making it first unless the frame prepared ahead, or the last one
// painted, has the same key. A wrong guess ahead costs time but does not show, because the keys
// then differ.
void FrameLayers::paintEnvelope (juce::Graphics& g, const EnvelopeFrame& frame)
{
    finishAhead();
    // Starts again the count of frames prepared since the last paint, which prepareAhead raises.
    unpaintedAhead = 0;
    preparePanel (frame.bounds, frame.panel);

    if (! (envelopeLayer.isValid() && frame.key == envelopeKey))
        prepareEnvelope (frame);

    g.drawImageAt (envelopeLayer, frame.bounds.getX(), frame.bounds.getY());
}

void FrameLayers::prepareAhead (const EnvelopeFrame& frame)
{
    finishAhead();

    if (! takesAhead())
        return;

    preparePanel (frame.bounds, frame.panel);

    // Nothing is started when the picture is already there, nor in a smaller window whose masks
    // still fit, where mostly colouring is left and the paint can do that itself.
    if ((envelopeLayer.isValid() && frame.key == envelopeKey)
        || (! helped (frame.bounds.getWidth() * frame.bounds.getHeight()) && coverage.fits (frame.key)))
        return;

    ++unpaintedAhead;
    // Kept as a member because the preparer reads it after this call, when the caller's frame may
    // be gone. It may be overwritten here only because finishAhead ran first.
    ahead = frame;

    if (preparer == nullptr)
        preparer = std::make_unique<FramePreparer>();

    // From here until finishAhead returns, the layers, the masks and ahead belong to the preparer.
    preparer->start ([this] { prepareEnvelope (ahead); });
}

// Called both by paintEnvelope and by the preparer's task, so it must not call finishAhead: the
// task would be waiting for itself. It needs a panel layer of the frame's size, which both callers
// prepare beforehand.
void FrameLayers::prepareEnvelope (const EnvelopeFrame& frame)
{
    if (! envelopeLayer.isValid())
    {
        // A copy has the panel's size and pixel format, so rows can be moved between the two as
        // plain bytes. No row is drawn on yet, and a body number of -1 matches no mask, which
        // makes the first colouring a full one.
        envelopeLayer = panelLayer.createCopy();
        layerTop = layerBottom = 0;
        colouredBody = -1;
    }

    const auto& look = frame.look;

    // The glow passes the drawing skips are skipped here too.
    const float alphas[] = { look.glow * glowPasses[0].second, look.glow * glowPasses[1].second,
                             look.glow * glowPasses[2].second, look.bodyAlpha, look.outlineAlpha };
    const bool needed[] = { alphas[0] > 0.001f, alphas[1] > 0.001f, alphas[2] > 0.001f, true, true };

    prepareCoverage (frame.key, frame.bounds, frame.outline, look, needed);
    colourFromCoverage (frame.colour, alphas, needed, frame.bands);
    // Set last, so that the key names a picture only once it is finished.
    envelopeKey = frame.key;
}

void FrameLayers::finishAhead()
{
    if (preparer != nullptr)
        preparer->finish();
}

FrameLayers::~FrameLayers()
{
    // The preparer's task uses this object's members, so it has to end before they are destroyed.
    finishAhead();
}
