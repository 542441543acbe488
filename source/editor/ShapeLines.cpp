/*
 * Keeps a path's lines in pieces and cuts an area's rows into bands of similar edge work. The
 * lines must be in place before countRows runs, and divide comes last because it adds up the
 * counts of every piece in use. Emptied pieces keep their storage for the next shape.
 */
#include "ShapeLines.h"

void ShapeLines::clear (int count)
{
    if ((int) pieceLines.size() < count)
        pieceLines.resize ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        pieceLines[(size_t) i].lines.clear();
        pieceLines[(size_t) i].rowWork.clear();
    }

    usedPieces = count;
    areas.clear();
}

void ShapeLines::flatten (const juce::Path& path)
{
    clear (1);
    juce::PathFlatteningIterator iter (path);

    while (iter.next())
        piece (0).push_back ({ iter.x1, iter.y1, iter.x2, iter.y2,
                               juce::roundToInt (iter.y1 * 256.0f), juce::roundToInt (iter.y2 * 256.0f) });
}

void ShapeLines::countRows (int index, juce::Rectangle<int> area)
{
    auto& p = pieceLines[(size_t) index];
    const auto top = 256 * area.getY(), rows = area.getHeight();
    // The extra entry takes the decrement of lines that reach the last row.
    p.rowWork.assign ((size_t) rows + 1, 0);
    p.total = 0;

    for (const auto& line : p.lines)
    {
        const auto low = juce::jmax (0, juce::jmin (line.subRow1, line.subRow2) - top);
        const auto high = juce::jmin (256 * rows, juce::jmax (line.subRow1, line.subRow2) - top);

        // high is exclusive: with top 0, a line from 300 to 700 gives first 1 and last 2, so entry
        // 1 goes up, entry 3 goes down and total grows by 2.
        if (low < high)
        {
            const auto first = low / 256, last = (high - 1) / 256;
            ++p.rowWork[(size_t) first];
            --p.rowWork[(size_t) last + 1];
            p.total += last - first + 1;
        }
    }
}

void ShapeLines::divide (juce::Rectangle<int> area, int count)
{
    const auto rows = area.getHeight();
    areas.clear();

    long total = 0;

    for (int i = 0; i < usedPieces; ++i)
    {
        if ((int) pieceLines[(size_t) i].rowWork.size() != rows + 1)
            count = 1;

        total += pieceLines[(size_t) i].total;
    }

    // Band edges where the running work passes each equal share.
    long running = 0, level = 0;
    int from = 0;

    for (int row = 0; row + 1 < rows && (int) areas.size() < count - 1; ++row)
    {
        for (int i = 0; i < usedPieces; ++i)
            level += pieceLines[(size_t) i].rowWork[(size_t) row];

        running += level;

        // With total 90 and count 3, bands end once running reaches 30 and then 60.
        if (running * count >= total * (long) (areas.size() + 1))
        {
            areas.push_back ({ area.getX(), area.getY() + from, area.getWidth(), row + 1 - from });
            from = row + 1;
        }
    }

    areas.push_back ({ area.getX(), area.getY() + from, area.getWidth(), rows - from });
}
