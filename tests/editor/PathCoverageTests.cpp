/*
 * Compares the coverage bytes of CoverageRasteriser with the levels JUCE's edge table gives for
 * the same path and area, and expects them to be equal byte for byte. One test fills whole paths
 * into an image mask, in one go and in two bands of rows. The other has StrokeOutline make the
 * lines of a stroke in pieces, deals them into bands through ShapeLines, and compares the result
 * with the path that JUCE's own stroker creates. The helpers above the tests make the shapes and
 * bring both sides into the same form, one byte per pixel, row after row.
 */
#include "editor/CoverageRasteriser.h"
#include "editor/StrokeOutline.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The coverage of a path, against the coverage JUCE's own edge table gives it.
namespace
{
    /** What JUCE's renderer would blend at each pixel of the area: the alpha levels
        its edge table hands to a fill. */
    struct JuceCoverage
    {
        // The levels are stored row by row without gaps; the row is counted from the top of the
        // area and holds until the edge table names the next one.
        juce::Rectangle<int> area;
        std::vector<juce::uint8> levels;
        int row = 0;

        void setEdgeTableYPos (int y) { row = y - area.getY(); }
        void handleEdgeTablePixel (int x, int alpha) { at (x) = (juce::uint8) alpha; }
        void handleEdgeTablePixelFull (int x) { at (x) = 255; }

        void handleEdgeTableLine (int x, int width, int level)
        {
            for (int i = 0; i < width; ++i)
                at (x + i) = (juce::uint8) level;
        }

        void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 255); }

        // Takes x in the path's coordinates. In the area at (37, 11), 300 wide, x = 40 on row 3 is
        // byte 3 * 300 + 40 - 37 = 903.
        juce::uint8& at (int x) { return levels[(size_t) (row * area.getWidth() + x - area.getX())]; }
    };

    std::vector<juce::uint8> juceCoverage (const juce::Path& path, juce::Rectangle<int> area)
    {
        // The bytes start at zero, which is what a pixel keeps when the edge table reports nothing
        // for it.
        JuceCoverage coverage { area, std::vector<juce::uint8> ((size_t) area.getWidth() * (size_t) area.getHeight()) };
        juce::EdgeTable table (area, path, {});
        table.iterate (coverage);
        return coverage.levels;
    }

    // The mask is larger than the area, so its lines are longer than a row of coverage, and only
    // the area's own part of each line is read back.
    std::vector<juce::uint8> ourCoverage (CoverageRasteriser& rasteriser, const juce::Path& path, juce::Rectangle<int> area)
    {
        // Filled with a pattern first: every byte of the area must be written.
        juce::Image mask (juce::Image::SingleChannel, area.getWidth() + 3, area.getHeight() + 2, false);
        mask.clear (mask.getBounds(), juce::Colour (0xabababab));

        {
            // The block ends the writing access before the mask is opened again for reading.
            juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
            rasteriser.fill (path, area, data);
        }

        const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
        std::vector<juce::uint8> levels;

        for (int y = 0; y < area.getHeight(); ++y)
            levels.insert (levels.end(), data.getLinePointer (y), data.getLinePointer (y) + area.getWidth());

        return levels;
    }

    /** The coverage of a stroke's outline made here in pieces, dealt into bands of rows
        and covered band by band. */
    std::vector<juce::uint8> strokeCoverage (const StrokeOutline& outline, juce::Rectangle<int> area, int pieces, int bands)
    {
        // The order of calls matters: clear sets the number of pieces, each piece gets its lines
        // and then counts its rows, and divide comes once all the pieces have been counted.
        ShapeLines lines;
        lines.clear (pieces);

        for (int p = 0; p < pieces; ++p)
        {
            // Neighbouring pieces share their boundary, so no joint is left out or made twice: ten
            // joints in three pieces are 0 to 3, 3 to 6 and 6 to 10.
            outline.addLines (outline.joints() * p / pieces, outline.joints() * (p + 1) / pieces, lines.piece (p));
            lines.countRows (p, area);
        }

        lines.divide (area, bands);

        const auto width = (size_t) area.getWidth();
        const auto words = (size_t) CoverageRasteriser::groupWords (area.getWidth());
        // Both buffers start with wrong contents, bytes of 0xab and group bits all set, so
        // anything the fill fails to write shows up below.
        std::vector<juce::uint8> levels (width * (size_t) area.getHeight(), 0xab);
        std::vector<std::uint64_t> groups (words * (size_t) area.getHeight(), ~std::uint64_t {});
        CoverageRasteriser rasteriser;

        // Goes by the number of bands the lines report, which need not be the number asked for.
        for (int b = 0; b < lines.bands(); ++b)
        {
            const auto band = lines.bandArea (b);
            // Each band writes into the shared buffers from its own first row, counted from the
            // top of the area.
            const auto row = (size_t) (band.getY() - area.getY());
            rasteriser.fill (lines, band, levels.data() + row * width, area.getWidth(), groups.data() + row * words);
        }

        // A group of eight columns is marked exactly when it holds coverage.
        for (size_t row = 0; row < (size_t) area.getHeight(); ++row)
            for (size_t x = 0; x < width; x += 8)
            {
                bool any = false;

                // The last group may be narrower than eight: at a width of 90 it holds columns 88
                // and 89 only.
                for (size_t i = x; i < juce::jmin (width, x + 8); ++i)
                    any = any || levels[row * width + i] != 0;

                // One bit stands for eight columns, so a word covers 512. Column 520 is group 65:
                // bit 1 of the row's second word.
                if (any != (((groups[row * words + x / 512] >> ((x / 8) % 64)) & 1) != 0))
                {
                    ADD_FAILURE() << "group at x " << x << ", row " << row << " marked wrongly";
                    return levels;
                }
            }

        return levels;
    }

    // Bytes that only the longer list has count as differences too, so lists of unequal length
    // never pass as equal.
    int countDifferences (const std::vector<juce::uint8>& a, const std::vector<juce::uint8>& b)
    {
        int differing = 0;

        for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
            differing += a[i] != b[i] ? 1 : 0;

        return differing + (int) (juce::jmax (a.size(), b.size()) - juce::jmin (a.size(), b.size()));
    }

    /** An envelope whose top and bottom jump from column to column, as peaks of a few
        samples a column make it. */
    juce::Path raggedEnvelope (int columns, float height, int seed)
    {
        // The fixed seed gives the same envelope on every run, so a failure can be repeated.
        juce::Random random (seed);
        std::vector<float> top ((size_t) columns), bottom ((size_t) columns);

        for (int i = 0; i < columns; ++i)
        {
            // The reach stays under 0.45 of the height on either side of the middle: at a height
            // of 180 the points lie between 9 and 171.
            const auto centre = height * 0.5f, reach = height * 0.45f * random.nextFloat();
            top[(size_t) i] = centre - reach * random.nextFloat();
            bottom[(size_t) i] = centre + reach * random.nextFloat();
        }

        juce::Path path;
        path.startNewSubPath (4.0f, bottom[0]);

        // Column i lies at x = 4 + i, so 392 columns end at 395, within the 400 pixels the cases
        // allow.
        for (int i = 1; i < columns; ++i)
            path.lineTo (4.0f + (float) i, bottom[(size_t) i]);

        for (int i = columns - 1; i >= 0; --i)
            path.lineTo (4.0f + (float) i, top[(size_t) i]);

        path.closeSubPath();
        return path;
    }

    juce::Path stroked (const juce::Path& path, float width, const juce::AffineTransform& placement = {})
    {
        // Placed before it is stroked: a stretch in the placement moves the line but does not
        // alter the stroke's width.
        auto placed = path;
        placed.applyTransform (placement);
        juce::Path stroke;
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, placed);
        return stroke;
    }

    juce::Path star()
    {
        juce::Path path;
        path.addStar ({ 40.3f, 30.7f }, 7, 8.2f, 28.9f, 0.3f);
        path.addStar ({ 52.1f, 33.4f }, 5, 3.0f, 25.0f, 1.1f); // overlapping the first: winding 2
        return path;
    }

    juce::Path slivers()
    {
        juce::Path path;
        // Rises by less than one pixel over 94 columns, so a single edge gives partial coverage to
        // a long run of pixels.
        path.addTriangle (1.0f, 10.0f, 95.0f, 10.7f, 95.0f, 10.9f);   // nearly level
        path.addTriangle (3.3f, 20.02f, 90.0f, 24.6f, 2.9f, 20.3f);
        path.addTriangle (50.0f, 1.0f, 50.6f, 59.0f, 50.2f, 59.0f);   // nearly upright
        return path;
    }

    juce::Path tinyCircles()
    {
        // Many edges inside one pixel, some of them crossing one another.
        juce::Path path;

        // The circles are 0.8 wide but only 0.37 apart, so neighbours overlap, and their heights
        // step through three offsets.
        for (int i = 0; i < 12; ++i)
            path.addEllipse (10.1f + (float) i * 0.37f, 10.2f + (float) (i % 3) * 0.21f, 0.8f, 0.7f);

        // Lies wholly inside the pixel at (30, 30), touching none of its sides.
        path.addEllipse (30.25f, 30.5f, 0.3f, 0.3f);
        return path;
    }

    juce::Path beyondTheArea()
    {
        juce::Path path;
        // Spans -20 to 130 across and -15 to 85 down, so the area used in the test lies wholly
        // inside it and none of its edges crosses a pixel there.
        path.addEllipse (-20.0f, -15.0f, 150.0f, 100.0f);
        path.addRectangle (-5.5f, 20.25f, 200.0f, 3.5f);
        return path;
    }
}

TEST (PathCoverage, IsTheCoverageJuceGivesThePath)
{
    // The cases build their strokes from this one envelope; stroked works on a copy, so it stays
    // as it is.
    const auto envelope = raggedEnvelope (392, 180.0f, 7);
    const auto glow = juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f);

    struct Case
    {
        const char* name;
        std::function<juce::Path()> path;
        juce::Rectangle<int> area;
    };

    const Case cases[] = {
        { "a ragged envelope's body", [&] { return envelope; }, { 0, 0, 400, 190 } },
        { "its first glow stroke", [&] { return stroked (envelope, 2.0f, glow); }, { 0, 0, 400, 190 } },
        { "its second glow stroke", [&] { return stroked (envelope, 3.4f, glow.translated (0.0f, 0.08f)); }, { 0, 0, 400, 190 } },
        { "its widest glow stroke", [&] { return stroked (envelope, 5.0f, glow.translated (0.0f, 0.16f)); }, { 0, 0, 400, 190 } },
        { "its outline at a fractional width", [&] { return stroked (envelope, 1.37f, juce::AffineTransform::translation (0.0f, -0.1f)); }, { 0, 0, 400, 190 } },
        { "an envelope in an area off the origin", [&] { return stroked (envelope, 2.0f); }, { 37, 11, 300, 150 } },
        { "a smooth envelope", [] { return stroked (raggedEnvelope (300, 40.0f, 3).createPathWithRoundedCorners (0.0f), 1.2f); }, { 0, 0, 310, 60 } },
        { "overlapping stars", [] { return star(); }, { 0, 0, 90, 70 } },
        { "slivers, nearly level and nearly upright", [] { return slivers(); }, { 0, 0, 100, 60 } },
        { "many edges in one pixel", [] { return tinyCircles(); }, { 0, 0, 40, 40 } },
        { "a shape beyond every side of the area", [] { return beyondTheArea(); }, { 10, 5, 64, 48 } },
        { "an empty path", [] { return juce::Path(); }, { 0, 0, 20, 10 } },
        { "a level line", [] { juce::Path p; p.startNewSubPath (1.0f, 5.5f); p.lineTo (18.0f, 5.5f); p.closeSubPath(); return p; }, { 0, 0, 20, 10 } },
    };

    CoverageRasteriser rasteriser; // one for all: what it keeps must not leak from one path into the next

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.path();
        const auto expected = juceCoverage (path, c.area);
        const auto actual = ourCoverage (rasteriser, path, c.area);

        // Must hold before the loop below, which reads both lists by the same index.
        ASSERT_EQ (actual.size(), expected.size());
        int differing = 0;
        size_t first = 0;

        // The count goes up on every mismatch, but the index is stored only when the count was
        // still zero, so it names the first one.
        for (size_t i = 0; i < expected.size(); ++i)
            if (actual[i] != expected[i] && differing++ == 0)
                first = i;

        // Column and row count from the area's corner, not from the path's origin.
        EXPECT_EQ (differing, 0) << "first at x " << first % (size_t) c.area.getWidth() << ", row "
                                 << first / (size_t) c.area.getWidth() << ": " << (int) actual[first]
                                 << " where JUCE gives " << (int) expected[first];

        // In bands of rows, each band on its own, the same bytes.
        const auto split = c.area.getHeight() / 3 + 1;
        // A height of 190 is cut into 64 and 126 rows. The second call covers an area whose top
        // lies inside the shape, so edges that start above it must still count.
        auto banded = ourCoverage (rasteriser, path, c.area.withHeight (split));
        const auto rest = ourCoverage (rasteriser, path, c.area.withTrimmedTop (split));
        banded.insert (banded.end(), rest.begin(), rest.end());
        EXPECT_TRUE (banded == expected) << "in two bands";
    }
}

TEST (PathCoverage, OfAStrokeMadeInPiecesIsTheCoverageOfJucesStroke)
{
    const auto envelope = raggedEnvelope (392, 180.0f, 5);
    const auto glow = juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f);

    // Flat at both ends, where top and bottom meet: sections of no length.
    juce::Path flatEnds;
    flatEnds.startNewSubPath (4.0f, 30.0f);
    flatEnds.lineTo (5.0f, 30.0f);
    flatEnds.lineTo (6.0f, 41.5f);
    flatEnds.lineTo (7.0f, 30.0f);
    // Repeats the point before it, which makes a section of exactly no length. The closing line
    // does the same, as the path is already back at its start.
    flatEnds.lineTo (7.0f, 30.0f);
    flatEnds.lineTo (6.0f, 12.25f);
    // Just off the earlier point at x = 5, so the two nearly coincide without being equal.
    flatEnds.lineTo (5.00001f, 30.0f);
    flatEnds.lineTo (4.0f, 30.0f);
    flatEnds.closeSubPath();

    juce::Path closedShapes; // curves, several subpaths
    closedShapes.addStar ({ 40.3f, 30.7f }, 7, 8.2f, 28.9f, 0.3f);
    closedShapes.addEllipse (10.0f, 8.0f, 30.0f, 20.0f);

    struct Case
    {
        const char* name;
        juce::Path path;
        float thickness;
        juce::Rectangle<int> area;
    };

    // Takes the path by value, so the shared envelope is not moved from one case to the next.
    auto placed = [] (juce::Path p, const juce::AffineTransform& t) { p.applyTransform (t); return p; };

    // The placements and widths follow the editor's strokes: the widest glow lies 0.16 lower than
    // the first, after two shifts of 0.08.
    const Case cases[] = {
        { "a ragged envelope's widest glow", placed (envelope, glow.translated (0.0f, 0.16f)), 5.0f, { 0, 0, 400, 190 } },
        { "its first glow", placed (envelope, glow), 2.0f, { 0, 0, 400, 190 } },
        { "its outline at a fractional width", placed (envelope, juce::AffineTransform::translation (0.0f, -0.1f)), 1.37f, { 0, 0, 400, 190 } },
        { "in an area off the origin", envelope, 3.4f, { 37, 11, 300, 150 } },
        { "flat ends", flatEnds, 2.0f, { 0, 0, 20, 50 } },
        { "curves and several subpaths", closedShapes, 2.5f, { 0, 0, 90, 70 } },
        { "no thickness", envelope, 0.0f, { 0, 0, 400, 190 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Path stroke;
        juce::PathStrokeType (c.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (stroke, c.path, {}, 1.0f);
        const auto expected = juceCoverage (stroke, c.area);

        StrokeOutline outline;
        // Prepared once for each case; the four ways of splitting below all read the same outline.
        ASSERT_TRUE (outline.prepare (c.path, c.thickness));

        // From no split at all to seven pieces in five bands. Pieces and bands are also split
        // separately, so a failure tells which of the two alters the bytes.
        for (const auto [pieces, bands] : { std::pair { 1, 1 }, std::pair { 3, 1 }, std::pair { 1, 4 }, std::pair { 7, 5 } })
            EXPECT_EQ (countDifferences (strokeCoverage (outline, c.area, pieces, bands), expected), 0)
                << pieces << " pieces, " << bands << " bands";
    }

    // An open subpath's ends are capped with curves: not made here. JUCE strokes the
    // first line of a closed subpath of one line as open too.
    juce::Path open, oneColumn;
    open.startNewSubPath (1.0f, 1.0f);
    open.lineTo (10.0f, 5.0f);
    oneColumn.startNewSubPath (9.0f, 40.0f);
    oneColumn.lineTo (9.0f, 20.0f);
    oneColumn.closeSubPath();

    StrokeOutline outline;
    // A result of false says that the outline cannot be made for this path, so a caller has to
    // check it before asking for lines.
    EXPECT_FALSE (outline.prepare (open, 2.0f));
    EXPECT_FALSE (outline.prepare (oneColumn, 2.0f));
}
