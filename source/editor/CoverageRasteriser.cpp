#include "CoverageRasteriser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
    // JUCE's edge table works in 256ths of a pixel, and a sub-row's level in 256ths of a row.
    constexpr int scale = 256;

    /** JUCE's sub-row step for an edge of slope k (whole pixels across a row): 256 / (1 + k). */
    constexpr auto stepSizes = []
    {
        std::array<std::int16_t, 256> steps {};

        for (int k = 0; k < 256; ++k)
            steps[(size_t) k] = (std::int16_t) juce::jmax (1, 256 / (1 + k));

        return steps;
    }();

    /** A winding level as the non-zero rule caps it: a whole row or more counts as 255. */
    inline int capped (int winding) noexcept
    {
        return juce::jmin (std::abs (winding), 255);
    }
}

void CoverageRasteriser::collectEdges (const ShapeLines& lines, juce::Rectangle<int> area)
{
    const auto topLimit = scale * area.getY();
    const auto heightLimit = scale * area.getHeight();
    const auto leftLimit = scale * area.getX(), rightLimit = scale * area.getRight();
    collected.clear();
    loose.clear();

    // The edge points JUCE's edge table makes of each flattened line, with its arithmetic.
    const auto take = [&] (const ShapeLines::Line& line)
    {
        auto y1 = line.subRow1, y2 = line.subRow2;

        if (y1 == y2 || juce::jmax (y1, y2) <= topLimit || juce::jmin (y1, y2) >= topLimit + heightLimit)
            return;

        y1 -= topLimit;
        y2 -= topLimit;

        const auto startY = y1;
        auto direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }

        y1 = juce::jmax (y1, 0);
        y2 = juce::jmin (y2, heightLimit);

        if (y1 >= y2)
            return;

        const double startX = 256.0f * line.x1;
        const double multiplier = (line.x2 - line.x1) / (line.y2 - line.y1);

        // Without the cast of a slope no int holds: from 255 on the step is 1.
        const auto slope = std::abs (multiplier);
        const auto stepSize = slope < 255.0 ? stepSizes[(size_t) slope] : std::int16_t { 1 };

        Edge e { startX, multiplier, startY, y1, y2, stepSize, (std::int16_t) direction };

        if (y1 / scale != (y2 - 1) / scale)
        {
            collected.push_back (e);
            return;
        }

        // Most edges of a stroke's joints lie within one row: their points are made
        // now, and never join the sweep.
        const auto row = y1 / scale;

        do
        {
            const auto step = juce::jmin ((int) e.stepSize, e.yEnd - e.y, 256 - (e.y & 255));
            loose.push_back ({ xOf (e, step, leftLimit, rightLimit), e.direction * step, row });
            e.y += step;
        }
        while (e.y < e.yEnd);
    };

    for (int piece = 0; piece < lines.pieces(); ++piece)
        for (const auto& line : lines.piece (piece))
            take (line);

    // The loose points by row.
    const auto rows = area.getHeight();
    rowFirstLoose.assign ((size_t) rows + 2, 0);

    for (const auto& p : loose)
        ++rowFirstLoose[(size_t) p.row + 2];

    for (size_t r = 2; r < rowFirstLoose.size(); ++r)
        rowFirstLoose[r] += rowFirstLoose[r - 1];

    looseByRow.resize (loose.size());

    for (const auto& p : loose)
        looseByRow[(size_t) rowFirstLoose[(size_t) p.row + 1]++] = { p.x, p.level };

    // The edges by the row they start in, each row's together, so that the sweep reads them in order.
    rowFirstEdge.assign ((size_t) rows + 2, 0);

    for (const auto& e : collected)
        ++rowFirstEdge[(size_t) (e.y / scale) + 2];

    for (size_t r = 2; r < rowFirstEdge.size(); ++r)
        rowFirstEdge[r] += rowFirstEdge[r - 1];

    edges.resize (collected.size());

    for (const auto& e : collected)
        edges[(size_t) rowFirstEdge[(size_t) (e.y / scale) + 1]++] = e;
}

forcedinline int CoverageRasteriser::xOf (const Edge& e, int step, int leftLimit, int rightLimit)
{
    // At the middle of the step, clamped into the area as JUCE clamps it; from the area's left.
    const auto x = juce::roundToInt (e.startX + e.multiplier * ((e.y + (step >> 1)) - e.startY));
    return juce::jlimit (leftLimit, rightLimit - 1, x) - leftLimit;
}

forcedinline void CoverageRasteriser::addPoint (RowPoint p)
{
    const auto cell = p.x / scale;

    if (cellCount[(size_t) cell]++ == 0)
        touched[(size_t) cell / 64] |= std::uint64_t { 1 } << (cell % 64);

    points[(size_t) pointCount++] = p;
}

forcedinline bool CoverageRasteriser::addRowPoints (Edge& e, int rowEnd, int leftLimit, int rightLimit)
{
    if (pointCount + 256 > (int) points.size())
        points.resize (points.size() * 2 + 512);

    do
    {
        const auto step = juce::jmin ((int) e.stepSize, e.yEnd - e.y, 256 - (e.y & 255));
        addPoint ({ xOf (e, step, leftLimit, rightLimit), e.direction * step });
        e.y += step;
    }
    while (e.y < e.yEnd && e.y < rowEnd);

    return e.y < e.yEnd;
}

void CoverageRasteriser::fill (const juce::Path& path, juce::Rectangle<int> area, juce::Image::BitmapData& mask)
{
    jassert (mask.width >= area.getWidth() && mask.height >= area.getHeight());
    pathLines.flatten (path);
    fill (pathLines, area, mask.getLinePointer (0), mask.lineStride);
}

void CoverageRasteriser::fill (const ShapeLines& lines, juce::Rectangle<int> area,
                               std::uint8_t* firstRow, int lineStride, std::uint64_t* groups)
{
    jassert (area.getX() >= 0);

    const auto width = area.getWidth(), rows = area.getHeight();

    if (width <= 0 || rows <= 0)
        return;

    collectEdges (lines, area);

    const auto leftLimit = scale * area.getX();
    const auto rightLimit = scale * area.getRight();

    if ((int) cellCount.size() != width)
    {
        cellCount.assign ((size_t) width, 0);
        cellEnd.assign ((size_t) width, 0);
    }

    touched.assign ((size_t) (width + 63) / 64, 0);
    active.clear();

    for (int row = 0; row < rows; ++row)
    {
        const auto rowEnd = (row + 1) * scale;
        pointCount = 0;

        for (size_t a = 0; a < active.size();)
        {
            if (addRowPoints (active[a], rowEnd, leftLimit, rightLimit))
            {
                ++a;
            }
            else
            {
                active[a] = active.back();
                active.pop_back();
            }
        }

        const auto firstLoose = rowFirstLoose[(size_t) row], looseCount = rowFirstLoose[(size_t) row + 1] - firstLoose;

        if (pointCount + looseCount > (int) points.size())
            points.resize ((size_t) (pointCount + looseCount) * 2);

        for (auto i = firstLoose; i < firstLoose + looseCount; ++i)
            addPoint (looseByRow[(size_t) i]);

        for (auto i = rowFirstEdge[(size_t) row]; i < rowFirstEdge[(size_t) row + 1]; ++i)
            if (auto e = edges[(size_t) i]; addRowPoints (e, rowEnd, leftLimit, rightLimit))
                active.push_back (e);

        auto* const out = firstRow + (size_t) row * (size_t) lineStride;
        emitRow (width, out);

        if (groups != nullptr)
            markGroups (out, width, groups + (size_t) row * (size_t) groupWords (width));
    }
}

template <typename Visit>
void CoverageRasteriser::forEachTouchedCell (Visit&& visit)
{
    for (size_t word = 0; word < touched.size(); ++word)
        for (auto bits = touched[word]; bits != 0; bits &= bits - 1)
            visit ((int) word * 64 + __builtin_ctzll (bits));
}

void CoverageRasteriser::markGroups (const std::uint8_t* row, int width, std::uint64_t* groups)
{
    std::fill (groups, groups + groupWords (width), std::uint64_t {});

    for (int x = 0; x < width; x += 8)
    {
        std::uint64_t eight = 0;
        std::memcpy (&eight, row + x, (size_t) juce::jmin (8, width - x));

        if (eight != 0)
            groups[x / 512] |= std::uint64_t { 1 } << ((x / 8) % 64);
    }
}

void CoverageRasteriser::emitRow (int width, std::uint8_t* out)
{
    std::memset (out, 0, (size_t) width);

    // The row's points gathered by pixel, the pixels in order.
    if ((int) byCell.size() < pointCount)
        byCell.resize (points.size());

    int next = 0;
    forEachTouchedCell ([&] (int cell) { cellEnd[(size_t) cell] = next; next += cellCount[(size_t) cell]; });

    for (int i = 0; i < pointCount; ++i)
        byCell[(size_t) cellEnd[(size_t) (points[(size_t) i].x / scale)]++] = points[(size_t) i];

    // The winding left of the pixel in hand, and the last pixel written.
    int winding = 0, previous = -1;

    forEachTouchedCell ([&] (int cell)
    {
        const auto count = cellCount[(size_t) cell];
        auto* const first = byCell.data() + cellEnd[(size_t) cell] - count;
        cellCount[(size_t) cell] = 0;

        // The pixels between hold the level left of this one, as a run.
        if (const auto level = capped (winding); level > 0 && cell - previous > 1)
            std::memset (out + previous + 1, level, (size_t) (cell - previous - 1));

        previous = cell;

        if (count == 1)
        {
            // One point, the usual case: the level before it, then after it.
            const auto at = first->x & 255;
            const auto covered = capped (winding) * at + capped (winding + first->level) * (scale - at);
            out[cell] = (std::uint8_t) juce::jmin (255, covered / scale);
            winding += first->level;
            return;
        }

        // Their sum, how far up and down they can take the winding in any order, and
        // the area each adds while the cap stays away.
        int sum = 0, up = 0, down = 0, area = 0;

        for (auto* p = first; p != first + count; ++p)
        {
            sum += p->level;
            (p->level > 0 ? up : down) += p->level;
            area += p->level * (scale - (p->x & 255));
        }

        const auto low = winding + down, high = winding + up;
        int covered;

        if (low >= 0 && high <= 255)
        {
            covered = winding * scale + area;
        }
        else if (high <= 0 && low >= -255)
        {
            covered = -(winding * scale + area);
        }
        else if (low >= 255 || high <= -255)
        {
            covered = 255 * scale;
        }
        else
        {
            // The cap bends the level inside this pixel: its points in order.
            std::sort (first, first + count, [] (const RowPoint& a, const RowPoint& b) { return a.x < b.x; });

            covered = 0;
            auto level = winding, from = 0;

            for (auto* p = first; p != first + count; ++p)
            {
                covered += capped (level) * ((p->x & 255) - from);
                level += p->level;
                from = p->x & 255;
            }

            covered += capped (level) * (scale - from);
        }

        out[cell] = (std::uint8_t) juce::jmin (255, covered / scale);
        winding += sum;
    });

    std::fill (touched.begin(), touched.end(), 0);
}
