#pragma once

#include "ShapeLines.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Fills a path's coverage into a one-byte mask, as JUCE's software renderer covers
    it when it fills the path (non-zero winding) with the area as its clip: the same
    edge points, each sub-row's level capped at full, and the same per-pixel sums.

    JUCE keeps every edge point of a row in one list, sorts it and walks it. Here the
    rows are swept in order with the active edges, and a row's points are gathered by
    pixel: a pixel whose winding stays where the cap cannot bend it is summed in any
    order, and only the few points of a pixel where it can are put in order. That
    gives the same bytes with no sort of whole rows; for a stroke of a ragged envelope,
    a path of many short edges, it takes a little over half JUCE's time.

    The working memory is kept and reused; nothing is allocated once it has grown to
    the largest path seen. */
class CoverageRasteriser
{
public:
    /** Writes the coverage of every pixel of the area, a row of the mask for each of
        the area's rows. The mask must be at least as wide as the area, with at least
        as many rows; the area's left edge must not be negative. */
    void fill (const juce::Path&, juce::Rectangle<int> area, juce::Image::BitmapData& mask);

    /** The words of a row's groups: one bit for each eight columns of the area. */
    static int groupWords (int width) { return (width + 511) / 512; }

    /** The same from a path's flattened lines, into rows of lineStride bytes from firstRow:
        the area may be one band of the path's rows, covered apart from the others. With
        groups, each row's groupWords are written there too, a bit set for each eight
        columns from the area's left that hold any coverage. */
    void fill (const ShapeLines&, juce::Rectangle<int> area, std::uint8_t* firstRow, int lineStride,
               std::uint64_t* groups = nullptr);

private:
    struct Edge
    {
        double startX, multiplier;
        int startY, y, yEnd;
        std::int16_t stepSize, direction;
    };

    struct RowPoint
    {
        int x, level;
    };

    struct LoosePoint
    {
        int x, level, row;
    };

    void collectEdges (const ShapeLines&, juce::Rectangle<int> area);
    static int xOf (const Edge&, int step, int leftLimit, int rightLimit);
    void addPoint (RowPoint);

    /** The points an edge gives the current row, ending with the row or the edge;
        true while the edge goes on below it. */
    bool addRowPoints (Edge&, int rowEnd, int leftLimit, int rightLimit);
    void emitRow (int width, std::uint8_t* out);
    static void markGroups (const std::uint8_t* row, int width, std::uint64_t* groups);

    template <typename Visit>
    void forEachTouchedCell (Visit&&);

    // The edges by the row they start in, and those crossing the current row.
    std::vector<Edge> collected, edges, active;
    std::vector<int> rowFirstEdge;

    // The points of the edges that lie within one row, and the same by row.
    std::vector<LoosePoint> loose;
    std::vector<RowPoint> looseByRow;
    std::vector<int> rowFirstLoose;

    // The current row's points as they came, then gathered by pixel; for each pixel
    // of the row, how many it has, and where they end once gathered.
    std::vector<RowPoint> points, byCell;
    int pointCount = 0;
    std::vector<int> cellCount, cellEnd;
    std::vector<std::uint64_t> touched;
    ShapeLines pathLines;
};
